// Colour-ramp and strip frames, frame pictures and the canvas with a drop shadow: sizes, rings and
// placement against hand-worked values.
#include "borders_test_util.h"

#include "engine/image_processor.h"
#include "ops/borders/border_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using namespace mirovex;
using namespace borderstest;

namespace {

/// The ring a pixel of a framed picture lies on (distance to the nearest edge).
int ringOf(int x, int y, int w, int h)
{
    // For a 7 x 6 framed picture, pixel (1, 4) gives min(1, 4, 5, 1) = 1, so it lies on ring 1;
    // ring 0 is the outermost row and column, and pixels at or past the frame width belong to the
    // image.
    return std::min({x, y, w - 1 - x, h - 1 - y});
}

/// Checks a picture framed by `rings` (outermost first) around `image`.
void expectFramed(const QImage& out, const QImage& image, const std::vector<Rgb>& rings)
{
    // s is the frame width: each ring adds one pixel on all four sides, so a 5 x 4 image with two
    // rings must come out 9 x 8.
    const int s = int(rings.size());
    ASSERT_EQ(out.size(), QSize(image.width() + 2 * s, image.height() + 2 * s));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const int ring = ringOf(x, y, out.width(), out.height());
            // Pixels on rings below s must equal that ring's colour, and the rest must equal the
            // image shifted by s; with s = 2, pixel (2, 2) is ring 2 and must equal image pixel
            // (0, 0).
            EXPECT_EQ(at(out, x, y), ring < s ? rings[size_t(ring)] : at(image, x - s, y - s));
        }
}

} // namespace

// Each row gives a frame size and the outer and inner colours, and lists the ring colours it
// expects, outermost first.
TEST(BordersFrame, RampsAndSizes)
{
    struct Row {
        const char* name;
        int size;
        int outer[3], inner[3];
        std::vector<Rgb> rings;
    } const rows[] = {
        // 255 / 2 = 127.5 goes to the even 128.
        {"BlackToWhiteSize2", 2, {0, 0, 0}, {255, 255, 255}, {{0, 0, 0}, {128, 128, 128}}},
        // Red: i x 255 / 4 = 0, 63.75, 127.5, 191.25 -> 0, 64, 128, 191. Green: the steps are
        // negative and rounded before the outer colour is added: -127.5 goes to the even -128, so
        // 255 - 128 = 127. The inner colour itself is never reached.
        {"Size4", 4, {0, 255, 7}, {255, 0, 7}, {{0, 255, 7}, {64, 191, 7}, {128, 127, 7}, {191, 64, 7}}},
        // Not clamped: red 0, 200, 400 -> 144; blue -20 -> 236, 80, 180 (low 8 bits).
        {"LowEightBits", 3, {0, 10, -20}, {600, 10, 280}, {{0, 10, 236}, {200, 10, 80}, {144, 10, 180}}},
        // Size 0 clamps to 1: one ring of the outer colour.
        {"SizeZeroIsOne", 0, {1, 2, 3}, {200, 200, 200}, {{1, 2, 3}}},
    };
    const QImage image = patternImage(5, 4);
    // Each row starts from a fresh processor, so nothing from one frame carries into the next.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(image);
        // ASSERT stops the row before expectFramed compares pixels of a picture that was never
        // framed.
        ASSERT_TRUE(Frame(p, r.size, r.outer[0], r.outer[1], r.outer[2], r.inner[0], r.inner[1], r.inner[2]));
        expectFramed(p.Picture(), image, r.rings);
    }
}

TEST(BordersFrame, SizeClampsTo100AndGrowthIsBounded)
{
    TImageProcessor p;
    p.setPicture(solidImage(1, 1, {9, 9, 9}));
    ASSERT_TRUE(Frame(p, 500, 0, 0, 0, 0, 0, 0));
    // Size 500 is held to 100 rings, so the 1 x 1 picture grows to 1 + 2 x 100 = 201 on each side.
    EXPECT_EQ(p.Picture().size(), QSize(201, 201));

    // 16300 + 2 x 42 = 16384 is the largest side an operation may create; one more is refused.
    const QImage wide = solidImage(16300, 1, {9, 9, 9});
    p.setPicture(wide);
    // 43 rings would make the width 16300 + 86 = 16386, which is past the limit, so the call
    // answers false.
    EXPECT_FALSE(Frame(p, 43, 0, 0, 0, 0, 0, 0));
    // A refused frame must leave the picture exactly as it was.
    EXPECT_EQ(p.Picture(), wide);
    EXPECT_TRUE(Frame(p, 42, 0, 0, 0, 0, 0, 0));
    // The height grows by the same 84: 1 + 84 = 85.
    EXPECT_EQ(p.Picture().size(), QSize(16384, 85));
}

TEST(BordersFrame, ProgressPerImageRow)
{
    TImageProcessor p;
    ProgressLog log(p);
    p.setPicture(solidImage(2, 3, {9, 9, 9}));
    ASSERT_TRUE(Frame(p, 1, 0, 0, 0, 0, 0, 0));
    // The 2 x 3 picture has three image rows, so the log reads 0 / 3, 1 / 3 and 2 / 3 truncated to
    // percentages (0, 33, 66), then 100 at the end.
    EXPECT_EQ(log.values(), (std::vector<int32_t> {0, 33, 66, 100}));
}

// Each strip pixel, in order, becomes one ring, outermost first. A column strip is read top to
// bottom and a row strip left to right, and reverse flips the order. A one-pixel strip gives a
// frame of one ring.
TEST(BordersFrameEx, StripPixelsAreTheRings)
{
    const Rgb c0 {255, 0, 1}, c1 {127, 128, 254}, c2 {0, 255, 128};
    const QImage column = makeImage(1, 3, [&](int, int y) { return y == 0 ? c0 : y == 1 ? c1 : c2; });
    const QImage row = makeImage(3, 1, [&](int x, int) { return x == 0 ? c0 : x == 1 ? c1 : c2; });
    struct Row {
        const char* name;
        QImage strip;
        bool reverse;
        std::vector<Rgb> rings;
    } const rows[] = {
        {"Column", column, false, {c0, c1, c2}},
        {"ColumnReversed", column, true, {c2, c1, c0}},
        {"Row", row, false, {c0, c1, c2}},
        {"RowReversed", row, true, {c2, c1, c0}},
        {"OnePixel", solidImage(1, 1, c1), false, {c1}},
    };
    const QImage image = patternImage(4, 2);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(image);
        p.setSecondaryPicture(r.strip);
        ASSERT_TRUE(FrameEx(p, r.reverse));
        expectFramed(p.Picture(), image, r.rings);
    }
}

TEST(BordersFrameEx, WrongStripAnswersFalse)
{
    const QImage image = patternImage(2, 2);
    // 2 x 3 and 2 x 2 are neither one pixel wide nor one pixel tall; 1 x 9000 has the right shape
    // but would pass the size limit.
    for (QSize size : {QSize(2, 3), QSize(2, 2), QSize(1, 9000)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        TImageProcessor p;
        p.setPicture(image);
        p.setSecondaryPicture(solidImage(size.width(), size.height(), {1, 2, 3}));
        EXPECT_FALSE(FrameEx(p, false)); // 1 x 9000 would grow the picture to 18002 x 18002
        // A refused call must leave the picture exactly as it was.
        EXPECT_EQ(p.Picture(), image);
    }
}

// The frame picture becomes the result. The image is pasted over it at round((fw - iw) / 2),
// round((fh - ih) / 2), with halves going to even. For "Exact", (6 - 2) / 2 = 2 and (5 - 1) / 2 =
// 2.
TEST(BordersFrameExEx, ImageCentredOnTheFramePicture)
{
    struct Row {
        const char* name;
        int iw, ih, fw, fh, ox, oy;
    } const rows[] = {
        {"HalvesToEven", 1, 1, 4, 6, 2, 2}, // round(1.5) = 2, round(2.5) = 2
        {"HalfDown", 2, 2, 7, 3, 2, 0}, // round(2.5) = 2, round(0.5) = 0
        {"SameSize", 3, 2, 3, 2, 0, 0},
        {"Exact", 2, 1, 6, 5, 2, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each frame pixel carries its own coordinates, so any frame pixel that ends up in the
        // wrong place fails. Blue 200 keeps the frame apart from the image colour.
        const QImage frame = makeImage(r.fw, r.fh, [](int x, int y) { return Rgb {x, y, 200}; });
        TImageProcessor p;
        p.setPicture(solidImage(r.iw, r.ih, {255, 254, 1}));
        p.setSecondaryPicture(frame);
        ASSERT_TRUE(FrameExEx(p));
        const QImage out = p.Picture();
        ASSERT_EQ(out.size(), QSize(r.fw, r.fh));
        for (int y = 0; y < r.fh; ++y)
            for (int x = 0; x < r.fw; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const bool inside = x >= r.ox && x < r.ox + r.iw && y >= r.oy && y < r.oy + r.ih;
                EXPECT_EQ(at(out, x, y), inside ? (Rgb {255, 254, 1}) : at(frame, x, y));
            }
    }
}

TEST(BordersFrameExEx, FramePictureSmallerThanTheImageAnswersFalse)
{
    const QImage image = patternImage(2, 3);
    // The image is 2 x 3: a 3 x 2 frame is too short, 1 x 3 is too narrow, and 1 x 1 is both.
    for (QSize size : {QSize(3, 2), QSize(1, 3), QSize(1, 1)}) {
        TImageProcessor p;
        p.setPicture(image);
        p.setSecondaryPicture(solidImage(size.width(), size.height(), {1, 2, 3}));
        EXPECT_FALSE(FrameExEx(p));
        EXPECT_EQ(p.Picture(), image);
    }
}

namespace {
// The canvas and shadow colours differ in every channel, so a shadow pixel can never pass for
// canvas.
constexpr Rgb kCanvas {10, 128, 254};
constexpr Rgb kShadow {1, 127, 255};
} // namespace

// The call gives a canvas of 8 x 6, the image at (2, 1), the canvas colour, shadow offsets (0, 0),
// 20 smoothing passes and the shadow colour. Because both offsets are zero, no shadow is painted
// even though a colour is given.
TEST(BordersPaintOnCanvas, NoShadowWhenBothOffsetsAreZero)
{
    const QImage image = patternImage(3, 2);
    TImageProcessor p;
    ProgressLog log(p);
    p.setPicture(image);
    ASSERT_TRUE(
        PaintOnCanvas(p, 8, 6, 2, 1, kCanvas.r, kCanvas.g, kCanvas.b, 0, 0, 20, kShadow.r, kShadow.g, kShadow.b));
    const QImage out = p.Picture();
    ASSERT_EQ(out.size(), QSize(8, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The 3 x 2 image covers x 2..4 and y 1..2; every other pixel must be plain canvas.
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(at(out, x, y), inside ? at(image, x - 2, y - 1) : kCanvas);
        }
    // Progress over 20 + 3 steps: 0 / 23 and 1 / 23, then the end.
    EXPECT_EQ(log.values(), (std::vector<int32_t> {0, 4, 100}));
}

// No smoothing passes here. The canvas red 266 and shadow blue 300 are passed out of range, and
// the expected values show them limited to 255. The image is painted over the shadow, and any part
// outside the canvas is dropped.
TEST(BordersPaintOnCanvas, ShadowWithoutBlurAndClipping)
{
    struct Row {
        const char* name;
        int left, top, dx, dy;
    } const rows[] = {
        {"DownRight", 1, 1, 2, 1},
        {"UpLeftClipped", 0, 0, -1, -1},
        {"ImagePartlyOutside", -1, 3, 1, 1},
        {"OffsetClampsTo100", 0, 0, 500, -500}, // shadow at (100, -100): off the canvas
        {"FarAway", INT_MAX, INT_MIN, 3, 3},
    };
    const QImage image = solidImage(3, 2, {200, 100, 50});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(image);
        ASSERT_TRUE(PaintOnCanvas(p, 6, 5, r.left, r.top, 266, 128, 254, r.dx, r.dy, 0, 1, 127, 300));
        const QImage out = p.Picture();
        ASSERT_EQ(out.size(), QSize(6, 5));
        // Offsets beyond 100 either way are held at 100, as the OffsetClampsTo100 row expects.
        const long dx = std::clamp(r.dx, -100, 100), dy = std::clamp(r.dy, -100, 100);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                // The sums use long because x - INT_MIN and x - INT_MAX in the FarAway row would
                // overflow int.
                const long ix = long(x) - r.left, iy = long(y) - r.top;
                Rgb expected = {255, 128, 254}; // the canvas colour, clamped
                // The order of these two checks matters: the image test comes second, so where the
                // image covers the shadow, the image wins.
                if (ix - dx >= 0 && ix - dx < 3 && iy - dy >= 0 && iy - dy < 2) expected = {1, 127, 255};
                if (ix >= 0 && ix < 3 && iy >= 0 && iy < 2) expected = {200, 100, 50};
                EXPECT_EQ(at(out, x, y), expected);
            }
    }
}

TEST(BordersPaintOnCanvas, OneSmoothingPassInPlace)
{
    // Worked by hand: a 4 x 3 black canvas, the shadow pixel 200 at (1, 1), one pass in place
    // (rows top to bottom, the upper neighbours already smoothed, coordinates limited to the grid):
    //   row 0: 200/4 = 50, 50/4 = 12, (12 + 200)/4 = 53, 53/4 = 13
    //   row 1: (50 + 12)/4 = 15, (50 + 53)/4 = 25, (12 + 13)/4 = 6, (53 + 13)/4 = 16
    //   row 2: (15 + 25)/4 = 10, (15 + 6 + 10)/4 = 7, (25 + 16 + 7)/4 = 12, (6 + 16 + 12)/4 = 8
    // then the 1 x 1 image at (0, 0).
    TImageProcessor p;
    ProgressLog log(p);
    p.setPicture(solidImage(1, 1, {1, 2, 3}));
    // Canvas 4 x 3 in black, the image at (0, 0), shadow offset (1, 1), one pass, shadow colour
    // 200.
    ASSERT_TRUE(PaintOnCanvas(p, 4, 3, 0, 0, 0, 0, 0, 1, 1, 1, 200, 200, 200));
    // -1 marks (0, 0), where the image is painted over the smoothed value 50.
    const int expected[3][4] = {{-1, 12, 53, 13}, {15, 25, 6, 16}, {10, 7, 12, 8}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const int v = expected[y][x];
            EXPECT_EQ(at(p.Picture(), x, y), v < 0 ? (Rgb {1, 2, 3}) : (Rgb {v, v, v}));
        }
    // One pass plus the three further steps seen in the zero-offset test makes four steps, so the
    // log reads 0, 25, 50 and 75, then 100.
    EXPECT_EQ(log.values(), (std::vector<int32_t> {0, 25, 50, 75, 100}));
}

// The canvas must be strictly larger than the image in both width and height, and no side may pass
// 16384. Equal, smaller and negative sizes are refused, as are 16385-pixel sides.
TEST(BordersPaintOnCanvas, CanvasMustBeLargerAndBounded)
{
    struct Row {
        const char* name;
        int cw, ch;
    } const rows[] = {
        {"SameWidth", 3, 9},
        {"SameHeight", 9, 2},
        {"Smaller", 1, 1},
        {"Negative", -5, -5},
        {"TooWide", 16385, 10},
        {"TooTall", 200, 16385},
    };
    const QImage image = patternImage(3, 2);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(image);
        EXPECT_FALSE(PaintOnCanvas(p, r.cw, r.ch, 0, 0, 0, 0, 0, 1, 1, 3, 0, 0, 0));
        EXPECT_EQ(p.Picture(), image);
    }
}

// Each row checks only the size of the result, its 24-bit format, and that the grid size reported
// by the processor agrees with the picture.
TEST(BordersBatchEffects, ResultSizes)
{
    // The effects the batch runs, on a 7 x 5 picture with the secondary each one reads.
    struct Row {
        const char* name;
        QImage secondary;
        bool (*run)(TImageProcessor&);
        QSize size;
    } const rows[] = {
        {"ErodeBorder", {}, [](TImageProcessor& p) { return ErodeBorder(p, 2, 0, 0, 0); }, {7, 5}},
        {"FadeBorder", {}, [](TImageProcessor& p) { return FadeBorder(p, 2, 0, 0, 0); }, {7, 5}},
        {"IrregularBorder", {}, [](TImageProcessor& p) { return IrregularBorder(p, 2, 0, 0, 0); }, {7, 5}},
        {"Frame", {}, [](TImageProcessor& p) { return Frame(p, 3, 0, 0, 0, 255, 255, 255); }, {13, 11}},
        {"FrameExColumn", solidImage(1, 4, {1, 2, 3}), [](TImageProcessor& p) { return FrameEx(p, false); }, {15, 13}},
        {"FrameExRow", solidImage(6, 1, {1, 2, 3}), [](TImageProcessor& p) { return FrameEx(p, true); }, {19, 17}},
        {"FrameExEx", solidImage(9, 9, {1, 2, 3}), [](TImageProcessor& p) { return FrameExEx(p); }, {9, 9}},
        {"PaintOnCanvas", {},
            [](TImageProcessor& p) { return PaintOnCanvas(p, 20, 12, 3, 3, 255, 255, 255, 4, 4, 2, 0, 0, 0); },
            {20, 12}},
        {"FuzzyMask", solidImage(7, 5, {128, 128, 128}), [](TImageProcessor& p) { return FuzzyMask(p, 0, 0, 0); },
            {7, 5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(patternImage(7, 5));
        // Rows whose effect reads no second picture pass an empty one.
        p.setSecondaryPicture(r.secondary);
        ASSERT_TRUE(r.run(p));
        EXPECT_EQ(p.Picture().size(), r.size);
        EXPECT_EQ(p.Picture().format(), QImage::Format_BGR888);
        // The grid the processor reports must have the same size as the picture it returns.
        EXPECT_EQ(QSize(p.GetPictureWidth(), p.GetPictureHeight()), r.size);
    }
}
