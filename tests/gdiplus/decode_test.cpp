// Decoding: format from content, reported pixel format and resolution, frames, size bounds,
// failures, exact pixels.
#include "decode_bombs.h"
#include "gdiplus/bitmap.h"
#include "sample_files.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace gdiplus;

namespace {

// The directory is made once, on the first call, and shared by every test in this file, so each
// file name used here must be distinct across tests.
QString tempFile(const QString& name)
{
    static const QString dir = testenv::makeTempDir(QStringLiteral("decode"));
    return dir + "/" + name;
}

// A 6 x 1 RGB image whose channels take the values that expose swapped channels and rounding.
QImage probeImage()
{
    // Red runs through the six values, green runs through them backwards and blue is shifted by
    // two. x = 0 gives (0, 255, 127) and x = 5 gives (255, 0, 1), so swapped channels or
    // off-by-one rounding change some pixel.
    QImage image(6, 1, QImage::Format_RGB888);
    const int values[6] = {0, 1, 127, 128, 254, 255};
    for (int x = 0; x < 6; ++x)
        image.setPixel(x, 0, qRgb(values[x], values[5 - x], values[(x + 2) % 6]));
    return image;
}

QImage indexedImage(int colours)
{
    // Table entry i is (i * 13 % 256, 255 - i, i * 7 % 256), and pixel (x, y) takes index (x + 8 *
    // y) % colours. With 16 colours each of the 16 pixels uses a different entry. With 200 colours
    // only entries 0 to 15 appear, although the table holds all 200.
    QImage image(8, 2, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table.append(qRgb(i * 13 % 256, 255 - i, i * 7 % 256));
    image.setColorTable(table);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, uint((x + 8 * y) % colours));
    return image;
}

QImage greyImage()
{
    // The four columns are grey 0, 60, 120 and 180, the same in every row.
    QImage image(4, 4, QImage::Format_Grayscale8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(x * 60, x * 60, x * 60));
    return image;
}

QImage alphaImage()
{
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 128));
    return image;
}

QImage monoImage()
{
    // A 9-pixel width makes each row spill one bit into a second byte. The only white pixel, (8,
    // 2), sits in that spilled bit of the last row.
    QImage image(9, 3, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(0);
    image.setPixel(8, 2, 1);
    return image;
}

std::vector<uint8_t> packedBits(int w, int h, bool (*on)(int, int))
{
    // Rows are packed most significant bit first and padded to whole bytes. For w = 10 a row takes
    // 2 bytes, and x = 9 sets bit 0x80 >> 1 = 0x40 of the row's second byte.
    const int rowBytes = (w + 7) / 8;
    std::vector<uint8_t> rows(size_t(rowBytes * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (on(x, y)) rows[size_t(y * rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
    return rows;
}

// Files that declare more pixels than the limits are refused from their header: quickly, and
// without the memory their pixels would take. A large image within the limits still loads.
TEST(DecodeLimits, BombsFailFastWithoutTheirMemory)
{
    // A bomb must not decode at all: any image it gives counts as a load (size -1 x -1).
    testsupport::expectBombsRefusedAndLargeImagesLoaded("viewer", [](const QString& path, int w, int h) {
        // The size check is skipped when the helper passes a negative width, so any non-empty
        // result then counts as a load.
        const Bitmap b = Bitmap::fromFile(path);
        return !b.isEmpty() && (w < 0 || (b.width() == w && b.height() == h));
    });
    // An image wholly off its screen: the screen's picture (its palette indices), nothing decoded.
    testsupport::expectImageOffScreenCostsNothing(
        "viewer", 1000, 1.15 * 16000 * 16000 / 1048576 + 32, [](const QString& path) {
            const Bitmap b = Bitmap::fromFile(path);
            // Only the reported width and height are read here, never a pixel.
            return b.width() == 16000 && b.height() == 16000;
        });
}

} // namespace

// One row of the parameterized decode table. write produces the file at the given path and reports
// success; the other fields are the format, pixel format and size the decoder must report for it.
struct DecodeCase {
    const char* name;
    std::function<bool(const QString&)> write;
    ImageFormat raw;
    PixelFormat pixel;
    int width;
    int height;
};

class DecodeFormats : public testing::TestWithParam<DecodeCase> { };

TEST_P(DecodeFormats, ReportsFormatSizeFromContent)
{
    const DecodeCase& c = GetParam();
    // A misleading extension: the format must come from the bytes.
    const QString path = tempFile(QString::fromLatin1(c.name) + ".png");
    ASSERT_TRUE(c.write(path));
    const Bitmap b = Bitmap::fromFile(path);
    ASSERT_EQ(b.lastStatus(), Status::Ok);
    EXPECT_FALSE(b.isEmpty());
    EXPECT_EQ(b.rawFormat(), c.raw) << imageFormatName(b.rawFormat());
    EXPECT_EQ(b.pixelFormat(), c.pixel) << pixelFormatName(b.pixelFormat());
    EXPECT_EQ(b.width(), c.width);
    EXPECT_EQ(b.height(), c.height);
}

// Grey PNGs and grey JPEGs are expected as indexed formats, and a 2-bit palette PNG as Indexed4. A
// 32-bit BMP is expected as Rgb32 and a GIF as Indexed8, and a 200-entry palette still gives
// Indexed8.
const DecodeCase kDecodeCases[] = {
    {"PngRgb", [](const QString& p) { return samples::writeFile(p, samples::encodeWithQt(probeImage(), "PNG")); },
        ImageFormat::Png, PixelFormat::Rgb24, 6, 1},
    {"PngAlpha", [](const QString& p) { return samples::writeFile(p, samples::encodeWithQt(alphaImage(), "PNG")); },
        ImageFormat::Png, PixelFormat::Argb32, 3, 3},
    {"PngPalette4Bit",
        [](const QString& p) {
            return samples::writeFile(p,
                samples::png(3, 1, 4, 3, {0x12, 0xF0},
                    {0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0}));
        },
        ImageFormat::Png, PixelFormat::Indexed4, 3, 1},
    {"PngPalette2Bit",
        [](const QString& p) {
            return samples::writeFile(p, samples::png(4, 1, 2, 3, {0x1B}, {0, 0x10, 0x20, 0x30}));
        },
        ImageFormat::Png, PixelFormat::Indexed4, 4, 1},
    {"PngPalette8BitFewColours",
        [](const QString& p) { return samples::writeFile(p, samples::encodeWithQt(indexedImage(16), "PNG")); },
        ImageFormat::Png, PixelFormat::Indexed8, 8, 2},
    {"PngGrey1Bit",
        [](const QString& p) {
            return samples::writeFile(p, samples::png(9, 1, 1, 0, {0x80, 0x80}));
        },
        ImageFormat::Png, PixelFormat::Indexed1, 9, 1},
    {"PngGrey8Bit",
        [](const QString& p) {
            return samples::writeFile(p, samples::png(2, 1, 8, 0, {0, 200}));
        },
        ImageFormat::Png, PixelFormat::Indexed8, 2, 1},
    {"PngPalette200",
        [](const QString& p) { return samples::writeFile(p, samples::encodeWithQt(indexedImage(200), "PNG")); },
        ImageFormat::Png, PixelFormat::Indexed8, 8, 2},
    {"PngMono", [](const QString& p) { return samples::writeFile(p, samples::encodeWithQt(monoImage(), "PNG")); },
        ImageFormat::Png, PixelFormat::Indexed1, 9, 3},
    {"JpegColour", [](const QString& p) { return samples::writeFile(p, samples::encodeWithQt(probeImage(), "JPEG")); },
        ImageFormat::Jpeg, PixelFormat::Rgb24, 6, 1},
    {"JpegGrey", [](const QString& p) { return samples::writeFile(p, samples::encodeWithQt(greyImage(), "JPEG")); },
        ImageFormat::Jpeg, PixelFormat::Indexed8, 4, 4},
    {"Bmp1",
        [](const QString& p) {
            return samples::writeFile(p, samples::bmp(3, 2, 1, {1, 0, 1, 0, 1, 0}, {0x000000, 0xFFFFFF}));
        },
        ImageFormat::Bmp, PixelFormat::Indexed1, 3, 2},
    {"Bmp4",
        [](const QString& p) {
            return samples::writeFile(p, samples::bmp(3, 2, 4, {1, 2, 3, 4, 5, 15}, {0, 0x10, 0x20, 0x30, 0x40, 0x50}));
        },
        ImageFormat::Bmp, PixelFormat::Indexed4, 3, 2},
    {"Bmp8",
        [](const QString& p) {
            return samples::writeFile(p, samples::bmp(5, 1, 8, {0, 1, 2, 3, 200}, {0x102030, 0x405060}));
        },
        ImageFormat::Bmp, PixelFormat::Indexed8, 5, 1},
    {"Bmp24",
        [](const QString& p) {
            return samples::writeFile(p, samples::bmp(2, 2, 24, {0x010203, 0xFF8000, 0, 0xFFFFFF}));
        },
        ImageFormat::Bmp, PixelFormat::Rgb24, 2, 2},
    {"Bmp32",
        [](const QString& p) {
            return samples::writeFile(p, samples::bmp(2, 1, 32, {0x010203, 0xFF8000}));
        },
        ImageFormat::Bmp, PixelFormat::Rgb32, 2, 1},
    {"Gif",
        [](const QString& p) {
            return samples::writeGif(
                p, 4, 3, {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
        },
        ImageFormat::Gif, PixelFormat::Indexed8, 4, 3},
    {"Tiff1",
        [](const QString& p) {
            // Photometric 0 is WhiteIsZero in TIFF. Bits are set where (x + y) % 3 == 0, in
            // 10-pixel rows of 2 bytes each.
            samples::TiffPage page {.width = 10,
                .height = 3,
                .bits = 1,
                .samples = 1,
                .photometric = 0,
                .rows = packedBits(10, 3, [](int x, int y) { return (x + y) % 3 == 0; })};
            return samples::writeTiff(p, {page});
        },
        ImageFormat::Tiff, PixelFormat::Indexed1, 10, 3},
    {"TiffPalette8",
        [](const QString& p) {
            // Photometric 3 is the TIFF palette form; indices 0, 1 and 2 pick the three palette
            // entries.
            samples::TiffPage page {.width = 3,
                .height = 1,
                .bits = 8,
                .samples = 1,
                .photometric = 3,
                .rows = {0, 1, 2},
                .palette = {0xFF0000, 0x00FF00, 0x0000FF}};
            return samples::writeTiff(p, {page});
        },
        ImageFormat::Tiff, PixelFormat::Indexed8, 3, 1},
    {"TiffGrey4",
        [](const QString& p) {
            // Photometric 1 is BlackIsZero. 4-bit samples pack two pixels per byte, so three
            // pixels need two bytes.
            samples::TiffPage page {
                .width = 3, .height = 1, .bits = 4, .samples = 1, .photometric = 1, .rows = {0x0F, 0x80}};
            return samples::writeTiff(p, {page});
        },
        ImageFormat::Tiff, PixelFormat::Indexed4, 3, 1},
    {"TiffRgb",
        [](const QString& p) {
            samples::TiffPage page {
                .width = 2, .height = 1, .bits = 8, .samples = 3, .photometric = 2, .rows = {1, 2, 3, 250, 251, 252}};
            return samples::writeTiff(p, {page});
        },
        ImageFormat::Tiff, PixelFormat::Rgb24, 2, 1},
    {"TiffRgbTiled",
        [](const QString& p) {
            // Every byte is 77, so this row checks only that tiles are put together into the
            // stated 20 x 17 size and RGB format.
            samples::TiffPage page {.width = 20,
                .height = 17,
                .bits = 8,
                .samples = 3,
                .photometric = 2,
                .rows = std::vector<uint8_t>(20 * 17 * 3, 77),
                .tiled = true};
            return samples::writeTiff(p, {page});
        },
        ImageFormat::Tiff, PixelFormat::Rgb24, 20, 17},
};

// Each test name is its case's name, so names must be unique and use only letters, digits and
// underscores, as gtest requires for parameter names.
INSTANTIATE_TEST_SUITE_P(Files, DecodeFormats, testing::ValuesIn(kDecodeCases),
    [](const auto& info) { return std::string(info.param.name); });

// PNG and BMP are lossless, so the decoded pixels must equal probeImage exactly. JPEG is lossy and
// is therefore not in this table.
TEST(Decode, PixelsAreExact)
{
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"png", samples::encodeWithQt(probeImage(), "PNG")},
        {"bmp", samples::encodeWithQt(probeImage(), "BMP")},
    };
    const QImage expected = probeImage();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bitmap b = Bitmap::fromData(r.bytes);
        ASSERT_EQ(b.width(), 6);
        for (int x = 0; x < 6; ++x) {
            Argb c = 0;
            ASSERT_EQ(b.getPixel(x, 0, &c), Status::Ok);
            EXPECT_EQ(c, expected.pixel(x, 0)) << "x=" << x;
        }
    }
}

TEST(Decode, IndexedPixelsAndPalettes)
{
    // 1-bit min-is-white TIFF: a 0 bit is white.
    const QString tiff = tempFile("miniswhite.tif");
    // Row byte 0x0F sets the last four bits, so pixels 0 to 3 are white and 4 to 7 black.
    samples::TiffPage page {.width = 8, .height = 1, .bits = 1, .samples = 1, .photometric = 0, .rows = {0x0F}};
    ASSERT_TRUE(samples::writeTiff(tiff, {page}));
    const QString gif = tempFile("colours.gif");
    ASSERT_TRUE(samples::writeGif(gif, 3, 1, {2, 1, 0}, {0x112233, 0x445566, 0x778899}));
    const QString bmp4 = tempFile("four.bmp");
    ASSERT_TRUE(samples::writeFile(bmp4, samples::bmp(2, 1, 4, {3, 1}, {0, 0xAA0000, 0, 0x00BB00})));
    const QString png4 = tempFile("four.png");
    QList<uint32_t> greens;
    for (int i = 0; i < 16; ++i)
        greens.append(uint32_t(i) << 12);
    // Four-bit pixels are packed high nibble first, so {0x12, 0xF0} holds indices 1, 2 and 15 for
    // the three pixels.
    ASSERT_TRUE(samples::writeFile(png4, samples::png(3, 1, 4, 3, {0x12, 0xF0}, greens)));
    const QString pngGrey = tempFile("grey.png");
    ASSERT_TRUE(samples::writeFile(pngGrey, samples::png(2, 1, 8, 0, {0, 200})));

    struct Row {
        const char* name;
        QString path;
        int x;
        Argb expected;
    };
    // Png4BitIndex2 expects green 2 * 16 = 0x20, and PngGrey200 expects 200 = 0xC8 in each
    // channel.
    const Row rows[] = {
        {"TiffBit0White", tiff, 0, 0xFFFFFFFF},
        {"TiffBit1Black", tiff, 7, 0xFF000000},
        {"GifIndex2", gif, 0, 0xFF778899},
        {"GifIndex0", gif, 2, 0xFF112233},
        {"Bmp4Index3", bmp4, 0, 0xFF00BB00},
        {"Bmp4Index1", bmp4, 1, 0xFFAA0000},
        {"Png4BitIndex2", png4, 1, 0xFF002000},
        {"Png4BitIndex15", png4, 2, 0xFF00F000},
        {"PngGrey200", pngGrey, 1, 0xFFC8C8C8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bitmap b = Bitmap::fromFile(r.path);
        Argb c = 0;
        ASSERT_EQ(b.getPixel(r.x, 0, &c), Status::Ok);
        EXPECT_EQ(c, r.expected);
    }
}

TEST(Decode, ResolutionDefaultsTo96WhenTheFileStatesNone)
{
    // 11811 dots per metre times 0.0254 metres per inch is 299.99 dpi.
    QImage dpi300 = probeImage();
    dpi300.setDotsPerMeterX(11811); // 300 dpi
    dpi300.setDotsPerMeterY(11811);
    const QString tiff200 = tempFile("dpi200.tif");
    const QString tiffNone = tempFile("dpinone.tif");
    const QString gif = tempFile("dpi.gif");
    samples::TiffPage page {
        .width = 1, .height = 1, .bits = 8, .samples = 1, .photometric = 1, .rows = {9}, .dpi = 200};
    ASSERT_TRUE(samples::writeTiff(tiff200, {page}));
    // The same page is reused with its resolution cleared, so the two TIFFs differ only in whether
    // a resolution is stored.
    page.dpi = 0;
    ASSERT_TRUE(samples::writeTiff(tiffNone, {page}));
    ASSERT_TRUE(samples::writeGif(gif, 1, 1, {0}, {0}));
    struct Row {
        const char* name;
        Bitmap bitmap;
        double dpi;
    };
    // BmpPpm3937 gives 3937 * 0.0254 = 99.9998 dpi, reported as 100. Files stating nothing, or
    // zero pixels per metre, fall back to 96.
    const Row rows[] = {
        {"PngPhys300", Bitmap::fromData(samples::encodeWithQt(dpi300, "PNG")), 300.0},
        {"BmpNoPpm", Bitmap::fromData(samples::bmp(1, 1, 24, {0}, {}, 0)), 96.0},
        {"BmpPpm3937", Bitmap::fromData(samples::bmp(1, 1, 24, {0}, {}, 3937)), 100.0},
        {"Tiff200", Bitmap::fromFile(tiff200), 200.0},
        {"TiffNone", Bitmap::fromFile(tiffNone), 96.0},
        {"Gif", Bitmap::fromFile(gif), 96.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.bitmap.isEmpty());
        // The 0.05 tolerance absorbs the rounding of metre-based values into dots per inch.
        EXPECT_NEAR(r.bitmap.horizontalResolution(), r.dpi, 0.05);
        EXPECT_NEAR(r.bitmap.verticalResolution(), r.dpi, 0.05);
    }
}

// Pixels handed with a JPEG's bytes become the picture's own: a page-sized copy per page was a
// tenth of the batch's work on full-size captures. The resolution still comes from the file.
TEST(Decode, PixelsHandedWithAJpegAreTakenWithoutACopy)
{
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(QColor(200, 40, 90));
    picture.setDotsPerMeterX(5906); // 150 dpi
    picture.setDotsPerMeterY(5906);
    const QByteArray jpeg = samples::encodeWithQt(picture, "JPEG");
    // The pixel address is read from the converted image, which is the one handed to fromData.
    QImage decoded = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(decoded.isNull());
    const uchar* pixels = decoded.constBits();
    const Bitmap b = Bitmap::fromData(jpeg, 0, &decoded);
    ASSERT_FALSE(b.isEmpty());
    // Equal addresses mean the bitmap holds the handed buffer itself; a copy would live elsewhere.
    EXPECT_EQ(b.image().constBits(), pixels);
    // 5906 dots per metre is 150.01 dpi.
    EXPECT_NEAR(b.horizontalResolution(), 150.0, 0.05);
    EXPECT_NEAR(b.verticalResolution(), 150.0, 0.05);
}

// Three one-row grey pages: page i is 2 + i pixels wide, every pixel grey 100 + i.
static std::vector<samples::TiffPage> greyPages()
{
    // Page 0 is 2 pixels of grey 100 (0x64), page 1 is 3 pixels of 101 (0x65) and page 2 is 4
    // pixels of 102 (0x66). These are the values OnePageDecodedAlone expects.
    std::vector<samples::TiffPage> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back({.width = 2 + i,
            .height = 1,
            .bits = 8,
            .samples = 1,
            .photometric = 1,
            .rows = std::vector<uint8_t>(size_t(2 + i), uint8_t(100 + i))});
    return pages;
}

TEST(Decode, TiffPagesAreSelectable)
{
    const QString path = tempFile("pages.tif");
    std::vector<samples::TiffPage> pages = greyPages();
    // The third page becomes a 9 x 2 one-bit page whose only set bits are at x = 8. With
    // photometric 1 a set bit is white, so (8, 1) reads as white.
    pages[2]
        = {.width = 9, .height = 2, .bits = 1, .samples = 1, .photometric = 1, .rows = packedBits(9, 2, [](int x, int) {
               return x == 8;
           })};
    ASSERT_TRUE(samples::writeTiff(path, pages));
    Bitmap b = Bitmap::fromFile(path);
    // A TIFF counts its pages in the Page dimension and has no Time frames; the bitmap starts on
    // page 0, which is 2 wide.
    ASSERT_EQ(b.frameCount(FrameDimension::Page), 3);
    EXPECT_EQ(b.frameCount(FrameDimension::Time), 0);
    EXPECT_EQ(b.width(), 2);

    ASSERT_EQ(b.selectActiveFrame(FrameDimension::Page, 1), Status::Ok);
    EXPECT_EQ(b.width(), 3);
    Argb c = 0;
    ASSERT_EQ(b.getPixel(2, 0, &c), Status::Ok);
    EXPECT_EQ(c, 0xFF656565u); // grey 101

    ASSERT_EQ(b.selectActiveFrame(FrameDimension::Page, 2), Status::Ok);
    EXPECT_EQ(b.pixelFormat(), PixelFormat::Indexed1);
    EXPECT_EQ(b.width(), 9);
    ASSERT_EQ(b.getPixel(8, 1, &c), Status::Ok);
    EXPECT_EQ(c, 0xFFFFFFFFu);

    // Index 3 is one past the last of three pages, and -1 is below the first.
    EXPECT_EQ(b.selectActiveFrame(FrameDimension::Page, 3), Status::InvalidParameter);
    EXPECT_EQ(b.selectActiveFrame(FrameDimension::Page, -1), Status::InvalidParameter);
    EXPECT_EQ(b.width(), 9); // a refused selection changes nothing
}

// The PNG text chunks reach the bitmap from its one decode, those after the image data too.
TEST(Decode, PngTextsBeforeAndAfterTheImageData)
{
    // Bit-by-bit CRC-32 with the reflected polynomial 0xEDB88320, as PNG chunks require. 0u - (c &
    // 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is applied
    // without a branch.
    const auto crc = [](const QByteArray& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            c ^= uint8_t(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // A PNG chunk is the big-endian data length, the four-letter type, the data, then the CRC over
    // type and data; the length excludes the type and the CRC.
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        QByteArray out;
        const auto be32 = [&](uint32_t v) {
            for (int i = 3; i >= 0; --i)
                out.append(char((v >> (8 * i)) & 0xFF));
        };
        be32(uint32_t(data.size()));
        out += type + data;
        be32(crc(type + data));
        return out;
    };
    QImage picture(5, 4, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    picture.setText(QStringLiteral("Copyright"), QStringLiteral("Me"));
    QByteArray png = samples::encodeWithQt(picture, "PNG");
    // The IEND chunk's length field comes 4 bytes before its type, so inserting there puts the new
    // chunk after all image data and before IEND.
    const qsizetype iend = png.lastIndexOf("IEND") - 4;
    ASSERT_GT(iend, 0);
    // The explicit size of 10 keeps the NUL that tEXt uses to separate the keyword from the text;
    // a plain literal would stop at it.
    png.insert(iend, chunk("tEXt", QByteArray("Author\0Ann", 10)));
    const QString path = tempFile("texts.png");
    samples::writeFile(path, png);
    const Bitmap b = Bitmap::fromFile(path);
    ASSERT_EQ(b.width(), 5);
    EXPECT_EQ(b.properties().text(PropertyTag::Copyright), "Me");
    EXPECT_EQ(b.properties().text(PropertyTag::Artist), "Ann");
    EXPECT_EQ(b.properties().count(), 2);
}

// One page decoded alone is the page that selecting it would give; a page the file lacks is
// told apart (InvalidParameter) from a file that does not decode.
TEST(Decode, OnePageDecodedAlone)
{
    const QString path = tempFile("alone.tif");
    ASSERT_TRUE(samples::writeTiff(path, greyPages()));
    const QString png = tempFile("alone.png");
    ASSERT_TRUE(QImage(4, 3, QImage::Format_RGB32).save(png, "PNG"));
    const QString junk = tempFile("alone.junk");
    // Bytes with no image signature.
    samples::writeFile(junk, "no picture at all");
    // A page past the first is InvalidParameter for every file, junk included, while page 0 of
    // junk reports UnknownImageFormat.
    const struct {
        const char* name;
        QString file;
        int page;
        Status status;
        int width; ///< 0: the empty image
        uint32_t pixel; ///< of (0, 0)
    } rows[] = {
        {"first", path, 0, Status::Ok, 2, 0xFF646464u},
        {"second", path, 1, Status::Ok, 3, 0xFF656565u},
        {"last", path, 2, Status::Ok, 4, 0xFF666666u},
        {"beyond", path, 3, Status::InvalidParameter, 0, 0},
        {"negative", path, -1, Status::InvalidParameter, 0, 0},
        {"pngFirst", png, 0, Status::Ok, 4, 0},
        {"pngSecond", png, 1, Status::InvalidParameter, 0, 0},
        {"junkSecond", junk, 1, Status::InvalidParameter, 0, 0},
        {"junkFirst", junk, 0, Status::UnknownImageFormat, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The second argument asks for one page. For rows with a nonzero pixel, the result must
        // also know its page and the file's page count.
        const Bitmap b = Bitmap::fromFile(r.file, r.page);
        EXPECT_EQ(b.lastStatus(), r.status);
        EXPECT_EQ(b.width(), r.width);
        // Failed rows have nothing more to check. pngFirst, with pixel 0, stops here too, so the
        // page count of 3 below is checked only for TIFF rows.
        if (r.width == 0 || r.pixel == 0) continue;
        EXPECT_EQ(b.activeFrame(), r.page);
        EXPECT_EQ(b.frameCount(FrameDimension::Page), 3);
        Argb c = 0;
        ASSERT_EQ(b.getPixel(0, 0, &c), Status::Ok);
        EXPECT_EQ(c, r.pixel);
        // The same as decoding the file and selecting the page.
        Bitmap selected = Bitmap::fromFile(r.file);
        ASSERT_EQ(selected.selectActiveFrame(FrameDimension::Page, r.page), Status::Ok);
        // QImage equality compares size, format and pixels, so the page decoded alone must match
        // the selected page exactly.
        EXPECT_EQ(selected.image(), b.image());
    }
}

TEST(Decode, FrameCountsByKind)
{
    const QString gif = tempFile("anim.gif");
    // The test expects three frames from this file, counted as Time frames, with no pages.
    ASSERT_TRUE(samples::writeGif(gif, 2, 2, {0, 1, 1, 0}, {0, 0xFFFFFF}, 3));
    const Bitmap animated = Bitmap::fromFile(gif);
    EXPECT_EQ(animated.frameCount(FrameDimension::Time), 3);
    EXPECT_EQ(animated.frameCount(FrameDimension::Page), 0);
    // Frames are selected on a copy; the last pixel check shows that selecting there does not move
    // the frame of animated.
    Bitmap frames = animated;
    Argb c = 0;
    ASSERT_EQ(frames.getPixel(0, 0, &c), Status::Ok);
    EXPECT_EQ(c, 0xFF000000u);
    ASSERT_EQ(frames.selectActiveFrame(FrameDimension::Time, 1), Status::Ok);
    ASSERT_EQ(frames.getPixel(0, 0, &c), Status::Ok);
    EXPECT_EQ(c, 0xFFFFFFFFu); // index 0 + 1
    EXPECT_EQ(frames.pixelFormat(), PixelFormat::Indexed8);
    // A GIF has no Page frames, so page 0 is refused, and Time index 3 is one past the last of
    // three frames.
    EXPECT_EQ(frames.selectActiveFrame(FrameDimension::Page, 0), Status::InvalidParameter);
    EXPECT_EQ(frames.selectActiveFrame(FrameDimension::Time, 3), Status::InvalidParameter);
    ASSERT_EQ(animated.getPixel(0, 0, &c), Status::Ok);
    EXPECT_EQ(c, 0xFF000000u); // the copy it came from keeps its frame
    // A single-image PNG counts one page and no time frames, while the empty image counts none.
    const Bitmap png = Bitmap::fromData(samples::encodeWithQt(probeImage(), "PNG"));
    EXPECT_EQ(png.frameCount(FrameDimension::Page), 1);
    EXPECT_EQ(png.frameCount(FrameDimension::Time), 0);
    EXPECT_EQ(Bitmap().frameCount(FrameDimension::Page), 0);
}

TEST(Decode, SizesAreBoundedBeforeDecoding)
{
    const QString tiffWide = tempFile("wide.tif");
    const QString tiffLimit = tempFile("limit.tif");
    samples::TiffPage page {
        .width = 30001, .height = 1, .bits = 1, .samples = 1, .photometric = 1, .rows = std::vector<uint8_t>(3751, 0)};
    ASSERT_TRUE(samples::writeTiff(tiffWide, {page}));
    page.width = 30000;
    page.rows.resize(3750);
    // 30000 wide must load and 30001 must be refused, so the decode limit lies between them.
    ASSERT_TRUE(samples::writeTiff(tiffLimit, {page}));
    struct Row {
        const char* name;
        Bitmap bitmap;
        Status status;
    };
    // Header-only files state sizes but carry no pixel data, so ValueOverflow must come from the
    // header. A height of 40000 is refused like a width of 30001, and the all-ones PNG sizes
    // exceed a signed int.
    const Row rows[] = {
        {"BmpWide", Bitmap::fromData(samples::bmpHeaderOnly(30001, 1)), Status::ValueOverflow},
        {"BmpTall", Bitmap::fromData(samples::bmpHeaderOnly(1, 40000)), Status::ValueOverflow},
        {"BmpHuge", Bitmap::fromData(samples::bmpHeaderOnly(0x7FFFFFFF, 0x7FFFFFFF)), Status::ValueOverflow},
        {"PngWide", Bitmap::fromData(samples::pngHeaderOnly(40000, 2)), Status::ValueOverflow},
        {"PngHuge", Bitmap::fromData(samples::pngHeaderOnly(0xFFFFFFFF, 0xFFFFFFFF)), Status::ValueOverflow},
        {"TiffWide", Bitmap::fromFile(tiffWide), Status::ValueOverflow},
        {"TiffAtLimit", Bitmap::fromFile(tiffLimit), Status::Ok},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.bitmap.lastStatus(), r.status);
        // A refused size leaves the empty image.
        EXPECT_EQ(r.bitmap.isEmpty(), r.status != Status::Ok);
    }
}

TEST(Decode, FailuresGiveTheEmptyImage)
{
    const QString missing = tempFile("missing.png");
    // A directory with an image name exists but cannot be read as a file, which is expected as
    // AccessDenied rather than FileNotFound.
    const QString folder = testenv::makeTempDir(QStringLiteral("folder.png"));
    const QString garbage = tempFile("garbage.jpg");
    const QString truncated = tempFile("truncated.png");
    const QString emptyFile = tempFile("empty.bmp");
    ASSERT_TRUE(samples::writeFile(garbage, QByteArray("this is not an image at all")));
    // The first 30 bytes hold the 8-byte PNG signature and part of the 25-byte IHDR chunk, so the
    // header itself is cut.
    ASSERT_TRUE(samples::writeFile(truncated, samples::encodeWithQt(probeImage(), "PNG").left(30)));
    ASSERT_TRUE(samples::writeFile(emptyFile, QByteArray()));
    struct Row {
        const char* name;
        QString path;
        Status status;
    };
    // /dev/zero never reaches end of file and is expected to be refused with AccessDenied.
    const Row rows[] = {
        {"Missing", missing, Status::FileNotFound},
        {"EmptyPath", QString(), Status::FileNotFound},
        {"Folder", folder, Status::AccessDenied},
        {"DeviceNeverEnds", "/dev/zero", Status::AccessDenied},
        {"Garbage", garbage, Status::UnknownImageFormat},
        {"EmptyFile", emptyFile, Status::UnknownImageFormat},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bitmap b = Bitmap::fromFile(r.path);
        EXPECT_EQ(b.lastStatus(), r.status);
        EXPECT_TRUE(b.isEmpty());
        EXPECT_EQ(b.width(), 0);
        EXPECT_EQ(b.pixelFormat(), PixelFormat::Undefined);
    }
    // A cut file must fail, but any status other than Ok is accepted.
    const Bitmap cut = Bitmap::fromFile(truncated);
    EXPECT_TRUE(cut.isEmpty());
    EXPECT_NE(cut.lastStatus(), Status::Ok);
}

TEST(Decode, SniffsSignatures)
{
    struct Row {
        const char* name;
        QByteArray head;
        ImageFormat format;
    };
    // A QByteArray built from a plain literal stops at the first NUL, so the Bmp row passes only
    // BM, while the arrays given a length keep their NULs. Only the 87a and 89a GIF versions are
    // recognised, and a PNG signature cut to 6 of its 8 bytes is not.
    const Row rows[] = {
        {"Bmp", "BM\0\0", ImageFormat::Bmp},
        {"Gif87", "GIF87a", ImageFormat::Gif},
        {"Gif89", "GIF89a", ImageFormat::Gif},
        {"Gif90", "GIF90a", ImageFormat::Undefined},
        {"Jpeg", QByteArray("\xFF\xD8\xFF\xE0", 4), ImageFormat::Jpeg},
        {"Png", QByteArray("\x89PNG\r\n\x1A\n", 8), ImageFormat::Png},
        {"PngCut", QByteArray("\x89PNG\r\n", 6), ImageFormat::Undefined},
        {"TiffLe", QByteArray("II*\0", 4), ImageFormat::Tiff},
        {"TiffBe", QByteArray("MM\0*", 4), ImageFormat::Tiff},
        {"Text", "hello", ImageFormat::Undefined},
        {"Empty", QByteArray(), ImageFormat::Undefined},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Bitmap::sniffFormat(r.head), r.format);
    }
}

// Every prefix length class of every format: decoding a cut or damaged file must fail cleanly or
// give a whole image, never touch memory outside its buffers (run under the address sanitizer).
TEST(Decode, CutAndDamagedFilesAreSafe)
{
    // Two pages of a 33 x 9 RGB picture, so the damaged-file loop can also select page 1.
    const QString tiffPath = tempFile("cut.tif");
    samples::TiffPage page {.width = 33,
        .height = 9,
        .bits = 8,
        .samples = 3,
        .photometric = 2,
        .rows = std::vector<uint8_t>(33 * 9 * 3, 200)};
    ASSERT_TRUE(samples::writeTiff(tiffPath, {page, page}));
    // The written TIFF and GIF are read back as bytes for the table below.
    QFile tiffFile(tiffPath);
    ASSERT_TRUE(tiffFile.open(QIODevice::ReadOnly));
    const QString gifPath = tempFile("cut.gif");
    // A 5 x 5 GIF with every index 1 and two frames.
    ASSERT_TRUE(samples::writeGif(gifPath, 5, 5, std::vector<uint8_t>(25, 1), {0, 0xFFFFFF}, 2));
    QFile gifFile(gifPath);
    ASSERT_TRUE(gifFile.open(QIODevice::ReadOnly));
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"png", samples::encodeWithQt(probeImage(), "PNG")},
        {"jpeg", samples::encodeWithQt(probeImage(), "JPEG")},
        {"bmp", samples::bmp(5, 3, 4, std::vector<uint32_t>(15, 3), {0, 0x10, 0x20, 0x30})},
        {"tiff", tiffFile.readAll()},
        {"gif", gifFile.readAll()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each whole file must decode, so any failure below comes from the cut or the damage.
        ASSERT_FALSE(Bitmap::fromData(r.bytes).isEmpty());
        // The step is a fortieth of the file size, at least 1, so about 40 prefixes are tried: a
        // 2000-byte file is cut at 1, 51, 101 and so on.
        for (qsizetype cut = 1; cut < r.bytes.size(); cut += std::max<qsizetype>(1, r.bytes.size() / 40)) {
            const Bitmap b = Bitmap::fromData(r.bytes.left(cut));
            if (!b.isEmpty()) {
                EXPECT_GT(b.width(), 0);
                Argb c = 0;
                // Reading the bottom-right pixel checks that a partial decode still returns a
                // complete buffer of the reported size.
                EXPECT_EQ(b.getPixel(b.width() - 1, b.height() - 1, &c), Status::Ok);
            }
        }
        // Flipped bytes in the middle of the file.
        for (qsizetype at = 8; at < r.bytes.size(); at += std::max<qsizetype>(1, r.bytes.size() / 25)) {
            QByteArray damaged = r.bytes;
            damaged[at] = char(~damaged[at]);
            Bitmap b = Bitmap::fromData(damaged);
            // Selecting page 1 also decodes the second page of a damaged multipage file, here the
            // two-page TIFF. The status is not checked; only that the call completes.
            if (!b.isEmpty() && b.frameCount(FrameDimension::Page) > 1) b.selectActiveFrame(FrameDimension::Page, 1);
        }
    }
}

// A large image is held once: the decoder's own pixels become the stored ones, converted where
// they lie, not copied beside them.
TEST(DecodeMemory, LargeImagesTakeAboutOneCopy)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("onecopy"));
    struct Row {
        const char* name;
        QString file;
        QSize size;
        QImage::Format written; // what the file is made of
        const char* writer;
        double storedMB; // the kept pixels: 8-bit indices for grey, 24-bit for colour
    };
    // 16000 * 16000 one-byte indices is 256000000 bytes, about 244.1 MiB.
    const Row rows[] = {
        {"GreyJpeg", dir + QStringLiteral("/grey.jpg"), {16000, 16000}, QImage::Format_Grayscale8, "jpeg",
            16000.0 * 16000 / 1048576},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Written in a child: Qt's image threads started here would be missing in the children below.
        ASSERT_TRUE(testsupport::runInChild([&] {
            QImage image(r.size, r.written);
            image.fill(QColor(90, 140, 200));
            QImageWriter writer(r.file, r.writer);
            return !image.isNull() && writer.write(image);
        }).result);
        // The load runs in a separate child, so its peak memory growth is measured apart from this
        // process.
        const testsupport::ChildRun run = testsupport::runInChild([&] {
            const Bitmap b = Bitmap::fromFile(r.file);
            return !b.isEmpty() && b.width() == r.size.width() && b.height() == r.size.height();
        });
        // The child must exit normally before its result and peak mean anything.
        ASSERT_TRUE(run.exited);
        EXPECT_TRUE(run.result);
        // The cap is 1.5 * 244.1, about 366.2 MiB; a second full copy beside the first would need
        // about 488.3 and fail.
        EXPECT_LT(run.peakGrowthMB, 1.5 * r.storedMB);
        std::printf("[ one copy ] viewer %s: peak +%.1f MB, kept %.1f MB\n", r.name, run.peakGrowthMB, r.storedMB);
    }
}
