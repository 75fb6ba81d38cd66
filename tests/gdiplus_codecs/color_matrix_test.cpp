// The colour engine against hand-computed values on the channels 0, 1, 127, 128, 254, 255, and
// the grey and black-and-white conversions.
#include "codec_test_util.h"

#include "gdiplus/color_matrix.h"

#include <gtest/gtest.h>

using namespace gdiplus;

namespace {

// Scales red, green and blue on the diagonal and sets their offset in row 4, leaving alpha
// untouched; offsets are on the 0..1 scale, so 0.2 adds 51 to a 0..255 channel.
ColorMatrix diagonalWithOffset(float scale, float offset)
{
    ColorMatrix m = ColorMatrix::identity();
    for (size_t i = 0; i < 3; ++i) {
        m.m[i][i] = scale;
        m.m[4][i] = offset;
    }
    return m;
}

// One grey channel value through the attributes (red = green = blue = v, opaque).
int throughGrey(int v, const ImageAttributes& a)
{
    // A grey input gives all three colour channels the same value, so red alone is read back.
    return redOf(applyAttributes(makeArgb(255, v, v, v), a));
}

} // namespace

// Per-channel adjustments: expected outputs for inputs 0, 1, 127, 128, 254, 255, worked by hand.
TEST(ColorEngine, ChannelTablesWithinOne)
{
    struct Row {
        const char* name;
        ImageAttributes attributes;
        int expected[6];
    };
    ImageAttributes invert, contrast, lightness, darker, gamma, threshold, identity;
    invert.matrix = diagonalWithOffset(-1.0f, 1.0f);
    contrast.matrix = diagonalWithOffset(2.0f, (1.0f - 2.0f) * 0.5f); // 2v - 0.5
    lightness.matrix = diagonalWithOffset(1.0f, 0.2f); // +51
    darker.matrix = diagonalWithOffset(1.0f, -100.0f / 255.0f); // -100
    gamma.gamma = 2.2f;
    threshold.threshold = 0.5f;
    identity.matrix = ColorMatrix::identity();
    // Results clamp to 0..255 and may be off by 1 from rounding: contrast at 254 gives 2 x 254 -
    // 127.5 = 380.5, clamped to 255, and minus100 at 1 gives 0; the 0.5 threshold splits between
    // 127 and 128.
    const Row rows[] = {
        {"identity", identity, {0, 1, 127, 128, 254, 255}},
        {"invert", invert, {255, 254, 128, 127, 1, 0}},
        // 2 x 127 - 127.5 = 126.5; 2 x 128 - 127.5 = 128.5
        {"contrast2", contrast, {0, 0, 127, 129, 255, 255}},
        {"lightness02", lightness, {51, 52, 178, 179, 255, 255}},
        {"minus100", darker, {0, 0, 27, 28, 154, 155}},
        // 255 x (v / 255) ^ 2.2: 127 -> 55.0, 128 -> 56.0, 254 -> 252.8
        {"gamma22", gamma, {0, 0, 55, 56, 253, 255}},
        {"threshold05", threshold, {0, 0, 0, 255, 255, 255}},
    };
    // SCOPED_TRACE tags each failure with the row name and the input value.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(codectest::kChannels[i]);
            EXPECT_NEAR(throughGrey(codectest::kChannels[i], row.attributes), row.expected[i], 1);
        }
    }
}

// Matrices that mix channels: luminance grey, saturation, one channel offset, alpha factor.
TEST(ColorEngine, MixingMatricesWithinOne)
{
    ImageAttributes grey, saturation0, saturationHalf, redPlus, opacity;
    grey.matrix = ColorMatrix::grayScale();
    // Row i gives what input channel i adds to each output: s times itself plus (1 - s) times the
    // weights 0.3086, 0.6094 and 0.082, so s = 0 is pure grey and s = 1 is the identity.
    const auto sat = [](float s) {
        const float u = 1.0f - s;
        ColorMatrix m = ColorMatrix::identity();
        m.m[0] = {s + 0.3086f * u, 0.3086f * u, 0.3086f * u, 0, 0};
        m.m[1] = {0.6094f * u, s + 0.6094f * u, 0.6094f * u, 0, 0};
        m.m[2] = {0.082f * u, 0.082f * u, s + 0.082f * u, 0, 0};
        return m;
    };
    saturation0.matrix = sat(0.0f);
    saturationHalf.matrix = sat(0.5f);
    redPlus.matrix = ColorMatrix::identity();
    // Only red's offset is set: 128 + 50 = 178, and 254 + 50 clamps to 255, while green and blue
    // pass through.
    redPlus.matrix->m[4][0] = 50.0f / 255.0f;
    // The expected rows show that opacity scales only alpha and leaves red, green and blue as they
    // were.
    opacity.matrix = ColorMatrix::opacity(0.3f);
    struct Row {
        const char* name;
        const ImageAttributes* attributes;
        Argb in;
        Argb expected;
    };
    const Row rows[] = {
        // 0.299 x 255 = 76.2; 0.587 x 255 = 149.7; 0.114 x 255 = 29.1
        {"greyRed", &grey, makeArgb(255, 255, 0, 0), makeArgb(255, 76, 76, 76)},
        {"greyGreen", &grey, makeArgb(255, 0, 255, 0), makeArgb(255, 150, 150, 150)},
        {"greyBlue", &grey, makeArgb(255, 0, 0, 255), makeArgb(255, 29, 29, 29)},
        // 0.299 x 127 + 0.587 x 128 + 0.114 x 254 = 142.07
        {"greyMixed", &grey, makeArgb(255, 127, 128, 254), makeArgb(255, 142, 142, 142)},
        {"greyKeepsAlpha", &grey, makeArgb(128, 1, 254, 1), makeArgb(128, 150, 150, 150)},
        // 0.3086 x 255 = 78.7
        {"saturation0Red", &saturation0, makeArgb(255, 255, 0, 0), makeArgb(255, 79, 79, 79)},
        // red: 0.6543 x 254 = 166.2 (only red contributes); green 0.1543 x 254 = 39.2
        {"saturationHalf", &saturationHalf, makeArgb(255, 254, 0, 0), makeArgb(255, 166, 39, 39)},
        {"redPlus50", &redPlus, makeArgb(255, 128, 127, 1), makeArgb(255, 178, 127, 1)},
        {"redPlus50Clamps", &redPlus, makeArgb(255, 254, 254, 254), makeArgb(255, 255, 254, 254)},
        // alpha 255 x 0.3 = 76.5; 128 x 0.3 = 38.4
        {"opacity255", &opacity, makeArgb(255, 1, 127, 254), makeArgb(77, 1, 127, 254)},
        {"opacity128", &opacity, makeArgb(128, 0, 128, 255), makeArgb(38, 0, 128, 255)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Argb got = applyAttributes(row.in, *row.attributes);
        // Each channel is compared on its own, within 1, so a failure names the channel.
        EXPECT_NEAR(alphaOf(got), alphaOf(row.expected), 1);
        EXPECT_NEAR(redOf(got), redOf(row.expected), 1);
        EXPECT_NEAR(greenOf(got), greenOf(row.expected), 1);
        EXPECT_NEAR(blueOf(got), blueOf(row.expected), 1);
    }
}

TEST(ColorEngine, RemapComesBeforeMatrixAndMatchesExactly)
{
    ImageAttributes a;
    a.remap.append({makeArgb(255, 10, 20, 30), makeArgb(255, 200, 0, 0)});
    a.matrix = diagonalWithOffset(-1.0f, 1.0f);
    // An exact match remaps 10, 20, 30 to 200, 0, 0 first; the inverting matrix then gives 255 -
    // 200 = 55, 255, 255.
    EXPECT_EQ(applyAttributes(makeArgb(255, 10, 20, 30), a), makeArgb(255, 55, 255, 255));
    // One unit off in blue means no remap, so only the inversion applies, giving 245, 235, 224.
    EXPECT_EQ(applyAttributes(makeArgb(255, 10, 20, 31), a), makeArgb(255, 245, 235, 224));
    // Transparency colour to fully transparent black.
    ImageAttributes logo;
    // Remapping to 0 makes that exact colour transparent black; a green of 1 instead of 0 leaves
    // the pixel alone.
    logo.remap.append({makeArgb(255, 255, 0, 255), 0});
    EXPECT_EQ(applyAttributes(makeArgb(255, 255, 0, 255), logo), 0u);
    EXPECT_EQ(applyAttributes(makeArgb(255, 255, 1, 255), logo), makeArgb(255, 255, 1, 255));
    ImageAttributes badGamma;
    badGamma.gamma = 0.0f;
    // A gamma of 0 is refused: transformed returns a null image.
    EXPECT_TRUE(transformed(QImage(2, 2, QImage::Format_RGB32), badGamma).isNull());
}

// Drawing one image over another at 30 per cent opacity: out = 0.3 src + 0.7 dst.
TEST(ColorEngine, ImageWatermarkAtThirtyPercent)
{
    Bitmap target = Bitmap::fromImage(QImage(40, 30, QImage::Format_RGB888), PixelFormat::Rgb24);
    target.mutableImage().fill(QColor(200, 0, 254));
    QImage mark(10, 10, QImage::Format_ARGB32);
    mark.fill(qRgb(100, 255, 0));
    ImageAttributes a;
    a.matrix = ColorMatrix::opacity(0.3f);
    // The 10 x 10 mark is stretched over the 20 x 10 rectangle at (5, 5), covering x 5 to 24 and y
    // 5 to 14; the checks below probe inside, to the left, the last covered pixel and just beyond
    // it.
    ASSERT_EQ(drawImage(target, QRect(5, 5, 20, 10), mark, a), Status::Ok);
    const QImage out = target.toArgb32();
    const QRgb inside = out.pixel(15, 10), outside = out.pixel(30, 20);
    EXPECT_NEAR(qRed(inside), 170, 2); // 30 + 140
    EXPECT_NEAR(qGreen(inside), 77, 2); // 76.5
    EXPECT_NEAR(qBlue(inside), 178, 2); // 177.8
    EXPECT_EQ(outside, qRgb(200, 0, 254));
    EXPECT_EQ(out.pixel(4, 10), qRgb(200, 0, 254));
    EXPECT_NE(out.pixel(24, 14), qRgb(200, 0, 254));
    EXPECT_EQ(out.pixel(25, 15), qRgb(200, 0, 254));
    // Opacity 0 leaves the pixels as they were.
    Bitmap untouched = target;
    a.matrix = ColorMatrix::opacity(0.0f);
    ASSERT_EQ(drawImage(untouched, QRect(0, 0, 40, 30), mark, a), Status::Ok);
    // Comparing the result with out shows that opacity 0 changes no pixel.
    EXPECT_EQ(codectest::maxDifference(untouched.toArgb32(), out), 0);
    // Indexed targets are not drawn into.
    Bitmap indexed(4, 4, PixelFormat::Indexed8);
    EXPECT_EQ(drawImage(indexed, QRect(0, 0, 4, 4), mark), Status::InvalidParameter);
}

// Grey through the matrix on each pixel format: which change and into what.
TEST(Conversions, GrayScaledByPixelFormat)
{
    struct Row {
        const char* name;
        PixelFormat in;
        Status status;
        PixelFormat out;
    };
    // 1-bit, 4-bit and Gray16 are refused with WrongState and keep their format; Indexed8 and
    // Argb1555 become Rgb24; the rest keep their own format.
    const Row rows[] = {
        {"Indexed1", PixelFormat::Indexed1, Status::WrongState, PixelFormat::Indexed1},
        {"Indexed4", PixelFormat::Indexed4, Status::WrongState, PixelFormat::Indexed4},
        {"Gray16", PixelFormat::Gray16, Status::WrongState, PixelFormat::Gray16},
        {"Indexed8", PixelFormat::Indexed8, Status::Ok, PixelFormat::Rgb24},
        {"Argb1555", PixelFormat::Argb1555, Status::Ok, PixelFormat::Rgb24},
        {"Rgb24", PixelFormat::Rgb24, Status::Ok, PixelFormat::Rgb24},
        {"Rgb32", PixelFormat::Rgb32, Status::Ok, PixelFormat::Rgb32},
        {"Argb32", PixelFormat::Argb32, Status::Ok, PixelFormat::Argb32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 12 x 18 = 216 pixels, one full period of channelImage, so every red, green, blue triple
        // of kChannels is checked.
        Bitmap b = Bitmap::fromImage(codectest::channelImage(12, 18), row.in);
        const QImage before = b.toArgb32();
        EXPECT_EQ(convertToGrayScaled(b), row.status);
        EXPECT_EQ(b.pixelFormat(), row.out);
        const QImage after = b.toArgb32();
        // A refused conversion must leave the pixels unchanged as well as the format.
        if (row.status != Status::Ok) {
            EXPECT_EQ(codectest::maxDifference(after, before), 0);
            continue;
        }
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                const QRgb src = before.pixel(x, y), got = after.pixel(x, y);
                // The grey must lie within about 1 of the 0.299, 0.587, 0.114 luminance, with all
                // three channels equal.
                const double lum = 0.299 * qRed(src) + 0.587 * qGreen(src) + 0.114 * qBlue(src);
                ASSERT_NEAR(qRed(got), lum, 1.01) << x << "," << y;
                ASSERT_EQ(qRed(got), qGreen(got));
                ASSERT_EQ(qGreen(got), qBlue(got));
            }
    }
}

// Colours in grayScaleKeptColours() stay as they are; the rest turn grey with the weighted sum
// truncated, so a blue of 254 instead of 255 gives 148.
TEST(Conversions, GrayScaledKeepingFiveColours)
{
    struct Row {
        QRgb in;
        QRgb expected;
    };
    const Row rows[] = {
        {qRgb(0, 204, 255), qRgb(0, 204, 255)}, // kept
        {qRgb(0, 204, 254), qRgb(148, 148, 148)}, // 119.748 + 28.956 = 148.7 truncated
        {qRgb(221, 255, 204), qRgb(221, 255, 204)}, // kept
        {qRgb(255, 0, 51), qRgb(255, 0, 51)}, {qRgb(255, 245, 66), qRgb(255, 245, 66)},
        {qRgb(255, 102, 255), qRgb(255, 102, 255)}, {qRgb(255, 255, 255), qRgb(255, 255, 255)},
        {qRgb(1, 1, 1), qRgb(1, 1, 1)}, // 0.299 + 0.587 + 0.114 = 1.0 (in doubles: 0.99999..)
        {qRgb(128, 127, 1), qRgb(112, 112, 112)}, // 38.272 + 74.549 + 0.114 = 112.9
    };
    // A one-row image in which pixel i holds rows[i].in.
    QImage img(int(std::size(rows)), 1, QImage::Format_RGB32);
    for (int i = 0; i < int(std::size(rows)); ++i)
        img.setPixel(i, 0, rows[i].in);
    Bitmap b = Bitmap::fromImage(img, PixelFormat::Rgb24);
    ASSERT_EQ(convertToGrayScaledKeeping(b, grayScaleKeptColours()), Status::Ok);
    EXPECT_EQ(b.pixelFormat(), PixelFormat::Rgb24);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        Argb c = 0;
        ASSERT_EQ(b.getPixel(i, 0, &c), Status::Ok);
        // Index 7 is the (1, 1, 1) pixel.
        if (i == 7)
            EXPECT_NEAR(redOf(c), 1, 1); // the truncation of a sum that lands on 1.0 may go either way
        else
            EXPECT_EQ(c & 0xFFFFFFu, rows[i].expected & 0xFFFFFFu);
    }
    // An indexed image becomes 24-bit so that the grey lands.
    Bitmap indexed = Bitmap::fromImage(img, PixelFormat::Indexed8);
    ASSERT_EQ(convertToGrayScaledKeeping(indexed, grayScaleKeptColours()), Status::Ok);
    EXPECT_EQ(indexed.pixelFormat(), PixelFormat::Rgb24);
    Argb c = 0;
    indexed.getPixel(1, 0, &c);
    // Pixel 1 is (0, 204, 254), whose grey of 148 is 0x94; getting 0x949494 shows that the exact
    // grey survived in 24 bits.
    EXPECT_EQ(c & 0xFFFFFFu, 0x949494u);
}

TEST(Conversions, BlackWhiteThresholdAndFormats)
{
    struct Row {
        QRgb in;
        bool white;
    };
    // White needs each of red, green and blue to be above 128: grey 129 is white, and any channel
    // at 128 makes black.
    const Row rows[] = {
        {qRgb(129, 129, 129), true}, {qRgb(128, 255, 255), false}, {qRgb(255, 128, 255), false},
        {qRgb(255, 255, 128), false}, {qRgb(255, 255, 255), true}, {qRgb(0, 0, 0), false},
        {qRgba(200, 200, 200, 0), true}, // alpha is not blended in
    };
    // 9 pixels wide so the row crosses a byte.
    QImage img(9, 1, QImage::Format_ARGB32);
    img.fill(qRgb(0, 0, 0));
    for (int i = 0; i < int(std::size(rows)); ++i)
        img.setPixel(i, 0, rows[i].in);
    // Pixel 7 keeps the black fill, and pixel 8, in the second byte, must come out white.
    img.setPixel(8, 0, qRgb(250, 250, 250));
    const Bitmap bw = toBlackWhite(Bitmap::fromImage(img, PixelFormat::Argb32));
    ASSERT_EQ(bw.pixelFormat(), PixelFormat::Indexed1);
    // Index 0 is opaque black and index 1 opaque white.
    EXPECT_EQ(bw.palette(), (QList<Argb> {0xFF000000u, 0xFFFFFFFFu}));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        Argb c = 0;
        ASSERT_EQ(bw.getPixel(i, 0, &c), Status::Ok);
        EXPECT_EQ(c, rows[i].white ? 0xFFFFFFFFu : 0xFF000000u);
    }
    Argb last = 0;
    bw.getPixel(8, 0, &last);
    EXPECT_EQ(last, 0xFFFFFFFFu);
    // Already 1-bit: the same image comes back.
    const Bitmap again = toBlackWhite(bw);
    EXPECT_EQ(again.image(), bw.image());
    // Gray then black-and-white, as the batch does.
    Bitmap grey = Bitmap::fromImage(codectest::channelImage(12, 18), PixelFormat::Rgb24);
    ASSERT_EQ(convertToGrayScaled(grey), Status::Ok);
    const Bitmap greyBw = toBlackWhite(grey);
    const QImage g = grey.toArgb32();
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 12; ++x) {
            Argb c = 0;
            greyBw.getPixel(x, y, &c);
            // After greying, each pixel is white exactly when its grey exceeds 128.
            ASSERT_EQ(c == 0xFFFFFFFFu, qRed(g.pixel(x, y)) > 128) << x << "," << y;
        }
}

// Indexed, Argb1555 and Gray16 copies become Rgb24, while Rgb565, Rgb24 and PArgb32 keep their
// format; in every row the pixels must match exactly, and an empty Bitmap gives an empty copy.
TEST(Conversions, DrawableCopyRule)
{
    struct Row {
        PixelFormat in;
        PixelFormat out;
    };
    const Row rows[] = {
        {PixelFormat::Indexed1, PixelFormat::Rgb24},
        {PixelFormat::Indexed4, PixelFormat::Rgb24},
        {PixelFormat::Indexed8, PixelFormat::Rgb24},
        {PixelFormat::Argb1555, PixelFormat::Rgb24},
        {PixelFormat::Gray16, PixelFormat::Rgb24},
        {PixelFormat::Rgb565, PixelFormat::Rgb565},
        {PixelFormat::Rgb24, PixelFormat::Rgb24},
        {PixelFormat::PArgb32, PixelFormat::PArgb32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(pixelFormatName(row.in));
        const Bitmap b = Bitmap::fromImage(codectest::channelImage(3, 2), row.in);
        EXPECT_EQ(drawableCopy(b).pixelFormat(), row.out);
        EXPECT_EQ(codectest::maxDifference(drawableCopy(b).toArgb32(), b.toArgb32()), 0);
    }
    EXPECT_TRUE(drawableCopy(Bitmap()).isEmpty());
}
