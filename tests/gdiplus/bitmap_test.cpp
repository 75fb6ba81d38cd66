// Bitmap operations: the empty image, creation bounds, pixel access, copies, rotation and flips,
// conversions.
#include "gdiplus/bitmap.h"

#include <gtest/gtest.h>

using namespace gdiplus;

namespace {

// A 3 x 2 image with a distinct grey per pixel: 32 * (y * 3 + x) + 16, exact even in 5-bit
// channels, so (x, y) can be recovered from any pixel after a rotation.
Bitmap numbered(PixelFormat format)
{
    // The image is built as RGB32 and then converted by fromImage, so every format in these tests
    // starts from the same six greys. For (2, 1) the grey is 32 * 5 + 16 = 176.
    QImage image(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const int v = 32 * (y * 3 + x) + 16;
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return Bitmap::fromImage(image, format);
}

// Recovers the index from the red channel: 176 / 32 = 5. The +16 margin means a channel that a
// format moves by up to 15 either way still gives the same index. A failed getPixel gives -1,
// which no table row expects, so a pixel outside the image shows up as a mismatch.
int cell(const Bitmap& b, int x, int y)
{
    Argb c = 0;
    if (b.getPixel(x, y, &c) != Status::Ok) return -1;
    return redOf(c) / 32;
}

} // namespace

TEST(Bitmap, EmptyImageRefusesEverything)
{
    // A default-constructed Bitmap is the empty image. Every query gives zero or Undefined, every
    // operation gives InvalidParameter, and every image derived from it is empty again.
    Bitmap empty;
    Argb c = 0;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
    EXPECT_EQ(empty.pixelFormat(), PixelFormat::Undefined);
    EXPECT_EQ(empty.horizontalResolution(), 0.0);
    EXPECT_EQ(empty.getPixel(0, 0, &c), Status::InvalidParameter);
    EXPECT_EQ(empty.setPixel(0, 0, 0), Status::InvalidParameter);
    EXPECT_EQ(empty.rotateFlip(RotateFlipType::Rotate90FlipNone), Status::InvalidParameter);
    EXPECT_EQ(empty.selectActiveFrame(FrameDimension::Page, 0), Status::InvalidParameter);
    EXPECT_TRUE(empty.clone(0, 0, 1, 1).isEmpty());
    EXPECT_TRUE(empty.convertedTo(PixelFormat::Rgb24).isEmpty());
    EXPECT_TRUE(empty.thumbnail(4, 4).isEmpty());
    EXPECT_TRUE(empty.toArgb32().isNull());
}

TEST(Bitmap, CreationIsBounded)
{
    struct Row {
        const char* name;
        int w, h;
        PixelFormat format;
        Status status;
    };
    // Zero, negative and Undefined inputs give InvalidParameter, while a side past 16384 gives
    // OutOfMemory; 16384 itself is accepted. Indexed1 keeps the largest accepted case at one bit
    // per pixel.
    const Row rows[] = {
        {"OneByOne", 1, 1, PixelFormat::Rgb24, Status::Ok},
        {"MaxSide", 16384, 1, PixelFormat::Indexed1, Status::Ok},
        {"ZeroWidth", 0, 5, PixelFormat::Rgb24, Status::InvalidParameter},
        {"Negative", 5, -1, PixelFormat::Rgb24, Status::InvalidParameter},
        {"UndefinedFormat", 5, 5, PixelFormat::Undefined, Status::InvalidParameter},
        {"SideTooLarge", 16385, 1, PixelFormat::Rgb24, Status::OutOfMemory},
        {"TooManyPixels", 16384, 16385, PixelFormat::Indexed1, Status::OutOfMemory},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bitmap b(r.w, r.h, r.format);
        EXPECT_EQ(b.lastStatus(), r.status);
        // A failed construction leaves the empty image, so isEmpty must be true for exactly the
        // rows whose status is not Ok.
        EXPECT_EQ(b.isEmpty(), r.status != Status::Ok);
        if (r.status == Status::Ok) {
            EXPECT_EQ(b.pixelFormat(), r.format);
            EXPECT_EQ(b.horizontalResolution(), 96.0);
            EXPECT_EQ(b.rawFormat(), ImageFormat::MemoryBmp);
        }
    }
    const Bitmap mono(8, 1, PixelFormat::Indexed1);
    // A fresh Indexed1 image gets a two-entry palette: index 0 is opaque black and index 1 is
    // opaque white. RotateOneBitImage relies on this when it writes index 1.
    EXPECT_EQ(mono.palette(), (QList<Argb> {0xFF000000, 0xFFFFFFFF}));
}

TEST(Bitmap, RotateFlipMovesPixelsAsHandComputed)
{
    // Source cells (x, y) -> index y * 3 + x:
    //   0 1 2
    //   3 4 5
    struct Row {
        const char* name;
        RotateFlipType type;
        int w, h;
        std::vector<int> cells; // destination row by row
    };
    // Rotations turn clockwise. The 2 x 3 result of Rotate90 starts with 3 because destination (0,
    // 0) takes source (0, h - 1) = (0, 1), which is 1 * 3 + 0 = 3.
    const Row rows[] = {
        {"None", RotateFlipType::RotateNoneFlipNone, 3, 2, {0, 1, 2, 3, 4, 5}},
        {"Rotate90", RotateFlipType::Rotate90FlipNone, 2, 3, {3, 0, 4, 1, 5, 2}},
        {"Rotate180", RotateFlipType::Rotate180FlipNone, 3, 2, {5, 4, 3, 2, 1, 0}},
        {"Rotate270", RotateFlipType::Rotate270FlipNone, 2, 3, {2, 5, 1, 4, 0, 3}},
        {"FlipX", RotateFlipType::RotateNoneFlipX, 3, 2, {2, 1, 0, 5, 4, 3}},
        {"FlipY", RotateNoneFlipY, 3, 2, {3, 4, 5, 0, 1, 2}},
        {"Rotate90FlipX", RotateFlipType::Rotate90FlipX, 2, 3, {0, 3, 1, 4, 2, 5}},
    };
    // Each format is rotated in its own storage, and the format must survive the rotation. Rgb565
    // still yields exact indices because every grey in numbered is a multiple of 16.
    for (PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Argb32, PixelFormat::Indexed8, PixelFormat::Rgb565}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + " " + pixelFormatName(format));
            // A fresh image is made per row, because rotateFlip changes the bitmap in place.
            Bitmap b = numbered(format);
            ASSERT_EQ(b.rotateFlip(r.type), Status::Ok);
            ASSERT_EQ(b.width(), r.w);
            ASSERT_EQ(b.height(), r.h);
            EXPECT_EQ(b.pixelFormat(), format);
            std::vector<int> got;
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x)
                    got.push_back(cell(b, x, y));
            EXPECT_EQ(got, r.cells);
        }
    }
}

TEST(Bitmap, RotateOneBitImage)
{
    // 10 x 3 bilevel image with one white pixel at (9, 0); the rows are not byte aligned.
    Bitmap b(10, 3, PixelFormat::Indexed1);
    // Writes palette index 1, which is white in the default Indexed1 palette.
    b.mutableImage().setPixel(9, 0, 1);
    ASSERT_EQ(b.rotateFlip(RotateFlipType::Rotate90FlipNone), Status::Ok);
    ASSERT_EQ(b.width(), 3);
    ASSERT_EQ(b.height(), 10);
    EXPECT_EQ(b.pixelFormat(), PixelFormat::Indexed1);
    // Counting white pixels makes a stray bit from the unaligned row ends fail the test instead of
    // passing unnoticed.
    int white = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 3; ++x) {
            Argb c = 0;
            b.getPixel(x, y, &c);
            if (c == 0xFFFFFFFF) {
                ++white;
                EXPECT_EQ(x, 2); // source (9, 0) -> (h - 1 - 0, 9)
                EXPECT_EQ(y, 9);
            }
        }
    EXPECT_EQ(white, 1);
}

TEST(Bitmap, CopiesAreIndependent)
{
    Bitmap a = numbered(PixelFormat::Rgb24);
    // If the copy shared pixels with a, the red write would show in a as 255 / 32 = 7 instead of
    // 0.
    Bitmap b = a;
    ASSERT_EQ(b.setPixel(0, 0, 0xFFFF0000), Status::Ok);
    EXPECT_EQ(cell(a, 0, 0), 0);
    // The clone is taken before a is rotated 180 degrees, a rotation that would move cell 5 to (0,
    // 0) in any shared buffer.
    Bitmap c = a.clone(0, 0, 3, 2);
    a.rotateFlip(RotateFlipType::Rotate180FlipNone);
    EXPECT_EQ(cell(c, 0, 0), 0);
}

TEST(Bitmap, CloneChecksTheRectangle)
{
    const Bitmap b = numbered(PixelFormat::Rgb24);
    struct Row {
        const char* name;
        int x, y, w, h;
        bool ok;
        int firstCell;
    };
    // A rectangle must lie wholly inside the 3 x 2 image and have a positive size. Inner starts at
    // (1, 1), so its first cell is 1 * 3 + 1 = 4.
    const Row rows[] = {
        {"Whole", 0, 0, 3, 2, true, 0},
        {"Inner", 1, 1, 2, 1, true, 4},
        {"PastRight", 2, 0, 2, 1, false, -1},
        {"PastBottom", 0, 1, 1, 2, false, -1},
        {"ZeroWidth", 0, 0, 0, 1, false, -1},
        {"NegativeX", -1, 0, 1, 1, false, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bitmap c = b.clone(r.x, r.y, r.w, r.h);
        EXPECT_EQ(!c.isEmpty(), r.ok);
        if (r.ok) {
            EXPECT_EQ(c.width(), r.w);
            EXPECT_EQ(cell(c, 0, 0), r.firstCell);
        }
    }
}

TEST(Bitmap, SetPixelIsRefusedOnIndexedImages)
{
    for (PixelFormat f : {PixelFormat::Indexed1, PixelFormat::Indexed4, PixelFormat::Indexed8}) {
        SCOPED_TRACE(pixelFormatName(f));
        Bitmap b(4, 4, f);
        // setPixel is refused for every indexed format, even with a colour the palette holds.
        EXPECT_EQ(b.setPixel(1, 1, 0xFFFFFFFF), Status::InvalidParameter);
    }
    Bitmap rgb(4, 4, PixelFormat::Rgb24);
    // x equals the width of 4, one past the last column.
    EXPECT_EQ(rgb.setPixel(4, 0, 0), Status::InvalidParameter);
    EXPECT_EQ(rgb.setPixel(3, 3, 0xFF102030), Status::Ok);
    Argb c = 0;
    rgb.getPixel(3, 3, &c);
    EXPECT_EQ(c, 0xFF102030u);
}

TEST(Bitmap, ConversionsKeepExactColoursWherePossible)
{
    Bitmap b(4, 1, PixelFormat::Rgb24);
    const Argb colours[4] = {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF};
    for (int x = 0; x < 4; ++x)
        b.setPixel(x, 0, colours[x]);
    // Black and white have exact forms in all these formats, including the one-bit palette and the
    // 5-bit channels of Rgb555 and Argb1555, so each pixel must come back unchanged.
    for (PixelFormat f : {PixelFormat::Indexed1, PixelFormat::Indexed4, PixelFormat::Indexed8, PixelFormat::Rgb32,
             PixelFormat::Argb32, PixelFormat::Rgb555, PixelFormat::Argb1555}) {
        SCOPED_TRACE(pixelFormatName(f));
        const Bitmap c = b.convertedTo(f);
        ASSERT_EQ(c.pixelFormat(), f);
        ASSERT_EQ(c.width(), 4);
        for (int x = 0; x < 4; ++x) {
            Argb got = 0;
            c.getPixel(x, 0, &got);
            EXPECT_EQ(got, colours[x]);
        }
    }
    // With more than two colours, a bilevel conversion picks the nearer of black and white.
    Bitmap grey(3, 1, PixelFormat::Rgb24);
    grey.setPixel(0, 0, 0xFF7F7F7F);
    grey.setPixel(1, 0, 0xFF818181);
    grey.setPixel(2, 0, 0xFF202020);
    // 0x7F is 127 and 0x81 is 129, one step either side of the midpoint, so they must land on
    // black and white respectively.
    const Bitmap mono = grey.convertedTo(PixelFormat::Indexed1);
    Argb c0 = 0, c1 = 0;
    mono.getPixel(0, 0, &c0);
    mono.getPixel(1, 0, &c1);
    EXPECT_EQ(c0, 0xFF000000u);
    EXPECT_EQ(c1, 0xFFFFFFFFu);
}

TEST(Bitmap, ThumbnailHasTheExactSize)
{
    const Bitmap b = numbered(PixelFormat::Indexed8);
    // A thumbnail may enlarge, here from 3 x 2, and comes out as Argb32 from this Indexed8 source.
    // A zero side, or a width past the 16384 accepted at construction, gives the empty image.
    const Bitmap t = b.thumbnail(7, 5);
    EXPECT_EQ(t.width(), 7);
    EXPECT_EQ(t.height(), 5);
    EXPECT_EQ(t.pixelFormat(), PixelFormat::Argb32);
    EXPECT_TRUE(b.thumbnail(0, 5).isEmpty());
    EXPECT_TRUE(b.thumbnail(20000, 5).isEmpty());
}
