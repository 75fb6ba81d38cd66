// Edge cases of the colour members worked by hand, the whole-picture members (dithering,
// histogram stretching, gradients, intensity ranges) against models of their own, list parsing,
// invalid arguments, and the seeded colour replacement.
#include "colour_test_util.h"
#include "engine/random.h"
#include "ops/colour/colour_ops.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace mirovex;
using colourtest::at;
using colourtest::luma;
using colourtest::pictureOf;
using colourtest::Rgb;
using colourtest::toByte;

namespace {

using Member = std::function<bool(TImageProcessor&)>;

// Reads the first count pixels in row order, the same layout pictureOf writes, so the output lines
// up with its input list.
std::vector<Rgb> pixelsOf(const QImage& image, size_t count)
{
    std::vector<Rgb> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(at(image, int(i) % image.width(), int(i) / image.width()));
    return out;
}

std::vector<Rgb> greys(std::initializer_list<int> values)
{
    std::vector<Rgb> out;
    for (int v : values)
        out.push_back({v, v, v});
    return out;
}

// Joins the parts with commas, with no trailing comma; a count of 0 gives an empty string.
std::string listOf(int count, const std::function<std::string(int)>& part)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += (i ? "," : "") + part(i);
    return s;
}

// "0,1,...,255": a curve that maps every value to itself.
const std::string kIdentity = listOf(256, [](int i) { return std::to_string(i); });

// --- the edge cases, by hand --------------------------------------------------------------------

TEST(ColourEdges, HandWorkedCases)
{
    struct Case {
        const char* name;
        std::vector<Rgb> in;
        Member run;
        std::vector<Rgb> expected;
    };
    const Case cases[] = {
        {"ProportionalGreyTakesWhiteTo254", {{255, 255, 255}, {0, 0, 0}, {3, 3, 3}},
            [](auto& p) { return Grayscale(p, TxGrayscaleMode::gsProportional, false); },
            // 0.333f x 9 = 2.997..., truncated to 2.
            {{254, 254, 254}, {0, 0, 0}, {2, 2, 2}}},
        {"Contrast100", greys({0, 127, 128, 255, 64}), [](auto& p) { return Contrast(p, 100, false); },
            greys({0, 127, 128, 255, 40})},
        {"ContrastMinus100", greys({255, 0, 64}), [](auto& p) { return Contrast(p, -100, false); },
            // 0 - (-100 x 127) div 256 = 0 + 49; 64 + 6300 div 256 = 64 + 24.
            greys({205, 49, 88})},
        {"BlackAndWhiteThreshold0", {{0, 0, 0}, {1, 2, 3}, {255, 0, 0}},
            [](auto& p) { return BlackAndWhite(p, 0, false); }, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}},
        {"TintWhiteKeeps", {{0, 1, 127}, {128, 254, 255}}, [](auto& p) { return Tint(p, 255, 255, 255, false); },
            {{0, 1, 127}, {128, 254, 255}}},
        {"TintBlackClears", {{0, 1, 127}, {128, 254, 255}}, [](auto& p) { return Tint(p, 0, 0, 0, false); },
            {{0, 0, 0}, {0, 0, 0}}},
        {"TintDoublesAndClamps", {{100, 200, 1}}, [](auto& p) { return Tint(p, 510, 510, 510, false); },
            {{200, 255, 2}}},
        {"CurvesIdentity", {{0, 1, 127}, {128, 254, 255}},
            [](auto& p) { return Curves(p, kIdentity, kIdentity, kIdentity, false); }, {{0, 1, 127}, {128, 254, 255}}},
        {"HistogramStretchRed50To150", {{50, 7, 0}, {100, 7, 255}, {150, 7, 128}},
            [](auto& p) { return HistogramStretch(p, false); },
            // k = 255 / 100 held as single = 2.54999995; k x 50 = 127.4999976 is 127.5 in single: 128.
            {{0, 7, 0}, {128, 7, 255}, {255, 7, 128}}},
        {"ColorThresholdExSevenValues", {{15, 15, 15}, {5, 5, 5}, {10, 20, 21}},
            [](auto& p) { return ColorThresholdEx(p, "10,10,10,20,20,20,5", 1, 1, 1, 9, 9, 9, false); },
            {{1, 1, 1}, {9, 9, 9}, {9, 9, 9}}},
        {"RGBAddClipped", {{200, 0, 0}}, [](auto& p) { return RGBAdd(p, 100, 0, 0, true, false); }, {{255, 0, 0}}},
        {"RGBAddWrapped", {{200, 0, 0}}, [](auto& p) { return RGBAdd(p, 100, 0, 0, false, false); }, {{44, 0, 0}}},
        {"RGBMultiplyHalvesToEven", {{1, 3, 5}}, [](auto& p) { return RGBMultiply(p, 0.5f, 0.5f, 0.5f, true, false); },
            {{0, 2, 2}}},
        {"ClampAverageHalvesToEven", {{0, 1, 2}, {0, 3, 4}},
            [](auto& p) { return ClampRed(p, TxColorClampMode::ccAverage, false); }, {{2, 1, 2}, {4, 3, 4}}},
        {"SepiaWhite", {{255, 255, 255}, {0, 0, 0}}, [](auto& p) { return Sepia(p, false); },
            // 1.351 x 255, 1.203 x 255 and 0.937 x 255 = 238.935.
            {{255, 255, 239}, {0, 0, 0}}},
        {"ColorCorrectBatchWhite", {{47, 47, 47}, {255, 255, 243}, {151, 151, 145}},
            [](auto& p) { return ColorCorrect(p, 47, 47, 47, 255, 255, 243, false); },
            // 104 / 208 x 255 = 127.5 -> 128; 98 / 196 x 255 = 127.5 -> 128.
            {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}}},
        {"FalseColorStopsShort", greys({255, 0, 128}),
            [](auto& p) { return FalseColor(p, 0, 255, 255, 0, 0, 0, false); },
            // Entry 255: 255 x 255 / 256 = 254.00390625 -> 254; entry 128: 127.5 -> 128 and 127.5 -> 128.
            {{254, 1, 0}, {0, 255, 0}, {128, 128, 0}}},
        {"SaturationHeldAsSingle", {{26, 1, 1}}, [](auto& p) { return Saturation(p, -99, false); },
            // m = 28 / 3 and k = -0.99 as singles; 26 + (26 - m) x k = 9.4999995, held in single as
            // 9.5, which rounds to the even 10; the others give 9.25.
            {{10, 9, 9}}},
        {"GammaHalf", greys({0, 1, 64, 255}), [](auto& p) { return Gamma(p, 0.5f, 0.5f, 0.5f, false); },
            // (v / 255)^2 x 255: 1 / 255 -> 0.0039 -> 0; 64^2 / 255 = 16.06 -> 16.
            greys({0, 0, 16, 255})},
    };
    // Each case puts all its colours in one row of a fresh picture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(pictureOf(c.in, int(c.in.size())));
        ASSERT_TRUE(c.run(p));
        EXPECT_EQ(pixelsOf(colourtest::result(p), c.in.size()), c.expected);
    }
}

// Each channel runs through all 256 values: red is v, green is 255 - v, and blue is 7v mod 256,
// which covers every value because 7 is odd. One bit must leave only 0 and 128.
TEST(ColourEdges, OneBitPosterizeLeaves0And128)
{
    std::vector<Rgb> all;
    for (int v = 0; v < 256; ++v)
        all.push_back({v, 255 - v, (v * 7) % 256});
    TImageProcessor p;
    p.setPicture(pictureOf(all, 16));
    ASSERT_TRUE(Posterize(p, 1, 1, 1, false));
    std::set<int> seen;
    for (const Rgb& c : pixelsOf(colourtest::result(p), all.size())) {
        seen.insert(c.r);
        seen.insert(c.g);
        seen.insert(c.b);
    }
    EXPECT_EQ(seen, (std::set<int> {0, 128}));
}

// --- dithering ----------------------------------------------------------------------------------

TEST(ColourDither, MidGreyAlternatesAlongEachRow)
{
    // A 6 x 4 picture of grey 128, whose luma is 128.
    TImageProcessor p;
    p.setPicture(pictureOf(std::vector<Rgb>(24, Rgb {128, 128, 128}), 6));
    ASSERT_TRUE(BlackAndWhiteDithered(p, 0, false));
    const QImage out = colourtest::result(p);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(at(out, x, y).r, x % 2 == 0 ? 255 : 0) << x << "," << y;
}

/// The error value carried in scan order over the processed pixels.
std::vector<Rgb> ditherModel(const std::vector<Rgb>& in, int width, int bias, bool checker)
{
    // A positive bias lowers the divisor: bias 100 makes it 156, so each pixel adds more error and
    // more pixels turn white. Bias is held to -100..100.
    const int b = -std::clamp(bias, -100, 100);
    float e = 0;
    std::vector<Rgb> out = in;
    for (size_t i = 0; i < in.size(); ++i) {
        const int x = int(i) % width, y = int(i) / width;
        // Pixels off the checker keep their colour and leave the error unchanged.
        if (checker && (x + y) % 2 != 0) continue;
        // The sum is taken in double and then held as single, as the model expects of the member.
        e = float(double(e) + luma(in[i]) / double(b + 256));
        const int v = e >= 0.5f ? 255 : 0;
        if (v) e -= 1;
        out[i] = {v, v, v};
    }
    return out;
}

TEST(ColourDither, FollowsTheCarriedError)
{
    const std::vector<Rgb> colours = colourtest::testColours();
    const int width = 31;
    // 500 checks that the bias is held at 100.
    for (int bias : {0, -100, 37, 100, 500}) {
        for (bool checker : {false, true}) {
            SCOPED_TRACE(testing::Message() << "bias " << bias << " checker " << checker);
            TImageProcessor p;
            p.setPicture(pictureOf(colours, width));
            if (checker) colourtest::selectChecker(p);
            ASSERT_TRUE(BlackAndWhiteDithered(p, bias, checker));
            EXPECT_EQ(pixelsOf(colourtest::result(p), colours.size()), ditherModel(colours, width, bias, checker));
        }
    }
}

TEST(ColourDither, PositiveBiasGivesMoreWhite)
{
    auto whites = [](int bias) {
        TImageProcessor p;
        p.setPicture(pictureOf(std::vector<Rgb>(400, Rgb {100, 100, 100}), 20));
        EXPECT_TRUE(BlackAndWhiteDithered(p, bias, false));
        int n = 0;
        for (const Rgb& c : pixelsOf(colourtest::result(p), 400))
            n += c.r == 255;
        return n;
    };
    // 100 / 156, 100 / 256 and 100 / 356 of the pixels.
    EXPECT_EQ(whites(100), 256);
    EXPECT_EQ(whites(0), 156);
    EXPECT_EQ(whites(-100), 112);
}

// --- histogram stretch --------------------------------------------------------------------------

TEST(ColourStretch, EachChannelFromItsOwnRange)
{
    const std::vector<Rgb> in = {{20, 0, 77}, {30, 255, 77}, {120, 128, 77}, {21, 1, 77}, {119, 254, 77}};
    for (bool checker : {false, true}) {
        SCOPED_TRACE(checker ? "checker" : "all");
        TImageProcessor p;
        p.setPicture(pictureOf(in, 5));
        if (checker) colourtest::selectChecker(p);
        // With the checker, pixels 1 and 3 (x odd, y 0) are unselected. They keep their colours
        // and take no part in the ranges.
        ASSERT_TRUE(HistogramStretch(p, checker));
        // Red runs 20..120 (selected: 20, 120, 119), green 0..255 (selected: 0, 128, 254), blue
        // stays. k = 2.55 as single; 30 - 20 = 10 gives 25.5 -> 26. Selected green runs 0..254:
        // 128 x 255 / 254 = 128.504 -> 129.
        const std::vector<Rgb> expected = checker
            ? std::vector<Rgb> {{0, 0, 77}, {30, 255, 77}, {255, 129, 77}, {21, 1, 77}, {252, 255, 77}}
            : std::vector<Rgb> {{0, 0, 77}, {26, 255, 77}, {255, 128, 77}, {3, 1, 77}, {252, 254, 77}};
        EXPECT_EQ(pixelsOf(colourtest::result(p), in.size()), expected);
    }
}

// --- gradients ----------------------------------------------------------------------------------

struct GradientCase {
    const char* name;
    int cx, cy;
    std::function<bool(TImageProcessor&, int cx, int cy)> run;
    std::function<Rgb(const Rgb&, double d, double far)> model; // d: distance, far: corner distance
};

// Corners are taken at w and h, the outer edges of the picture, not at w - 1 and h - 1. The
// largest distance is rounded to the nearest integer: for (0, 0) in 5 x 3, sqrt(34) = 5.83 gives
// 6.
double farthest(int cx, int cy, int w, int h)
{
    double best = 0;
    for (int x : {0, w})
        for (int y : {0, h})
            best = std::max(best, std::hypot(double(x - cx), double(y - cy)));
    return std::nearbyint(best);
}

TEST(ColourGradients, FollowTheDistanceFromTheCentre)
{
    auto ratio = [](double d, double far, bool reverse) {
        // The distance is held as single, and so is the ratio; reverse gives 1 minus the ratio.
        const float ds = float(d);
        return double(float(reverse ? 1 - double(ds) / far : double(ds) / far));
    };
    auto brightness = [=](int amount, bool reverse) {
        return [=](const Rgb& c, double d, double far) {
            const double h = ratio(d, far, reverse);
            // Adds amount x ratio to each channel, then applies the byte rule.
            return Rgb {toByte(c.r + amount * h), toByte(c.g + amount * h), toByte(c.b + amount * h)};
        };
    };
    auto contrast = [=](int amount, bool reverse) {
        return [=](const Rgb& c, double d, double far) {
            // k = amount x ratio / 100 held as single, applied to each channel's distance from
            // 127.
            const double k = float(amount * ratio(d, far, reverse) / 100);
            return Rgb {toByte(c.r + k * (c.r - 127)), toByte(c.g + k * (c.g - 127)), toByte(c.b + k * (c.b - 127))};
        };
    };
    auto saturation = [=](int amount, bool reverse) {
        return [=](const Rgb& c, double d, double far) {
            const double k = float(amount * ratio(d, far, reverse) / 100);
            // As for contrast, but around the mean of the three channels, held as single.
            const double m = float((c.r + c.g + c.b) / 3.0);
            return Rgb {toByte(c.r + k * (c.r - m)), toByte(c.g + k * (c.g - m)), toByte(c.b + k * (c.b - m))};
        };
    };
    auto colour = [=](long double r, long double g, long double b) {
        return [=](const Rgb& c, double d, double far) {
            // f weights the pixel and is 1 at the centre; rest weights the gradient colour. long
            // double carries colours such as 2147483647 through the mix without overflow, and the
            // byte rule then limits the result.
            const float f = float(ratio(d, far, true));
            const float rest = float(1 - double(f));
            auto mixed = [&](int v, long double to) { return toByte(double(f * (long double)v + rest * to)); };
            return Rgb {mixed(c.r, r), mixed(c.g, g), mixed(c.b, b)};
        };
    };
    const GradientCase cases[] = {
        {"Brightness", 10, 4, [](auto& p, int x, int y) { return BrightnessGradient(p, x, y, 100, false); },
            brightness(100, false)},
        {"BrightnessReverse", -3, 20, [](auto& p, int x, int y) { return BrightnessGradient(p, x, y, -60, true); },
            brightness(-60, true)},
        {"BrightnessLimited", 0, 0, [](auto& p, int x, int y) { return BrightnessGradient(p, x, y, 900, false); },
            brightness(100, false)},
        {"Contrast", 31, 0, [](auto& p, int x, int y) { return ContrastGradient(p, x, y, 80, false); },
            contrast(80, false)},
        {"ContrastReverse", 15, 8, [](auto& p, int x, int y) { return ContrastGradient(p, x, y, -100, true); },
            contrast(-100, true)},
        {"Saturation", 5, 5, [](auto& p, int x, int y) { return SaturationGradient(p, x, y, 100, false); },
            saturation(100, false)},
        {"SaturationReverse", 40, -9, [](auto& p, int x, int y) { return SaturationGradient(p, x, y, -45, true); },
            saturation(-45, true)},
        {"Colour", 12, 9, [](auto& p, int x, int y) { return ColorGradient(p, x, y, 255, 0, 128); },
            colour(255, 0, 128)},
        {"ColourNotLimited", 0, 16,
            [](auto& p, int x, int y) { return ColorGradient(p, x, y, 1000, -1000, 2147483647); },
            colour(1000, -1000, 2147483647)},
    };
    const std::vector<Rgb> colours = colourtest::testColours();
    const int width = 31;
    const QImage in = pictureOf(colours, width);
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(in);
        p.SelectRectangle(0, 0, 3, 3); // no selection argument: every pixel changes regardless
        ASSERT_TRUE(c.run(p, c.cx, c.cy));
        const QImage out = colourtest::result(p);
        // far depends only on the centre and the picture size, so it is worked out once per case.
        const double far = farthest(c.cx, c.cy, in.width(), in.height());
        int wrong = 0;
        for (int y = 0; y < in.height(); ++y)
            for (int x = 0; x < in.width(); ++x) {
                const double d = std::sqrt(double(y - c.cy) * (y - c.cy) + double(x - c.cx) * (x - c.cx));
                const Rgb expected = c.model(at(in, x, y), d, far);
                // At most five mismatches are printed so the output stays short; the count of all
                // of them is checked after the loop.
                if (at(out, x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") " << at(in, x, y) << " gave " << at(out, x, y)
                                  << ", expected " << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ColourGradients, CentreAndCornerByHand)
{
    // 5 x 3 grey 100, centre (0, 0): the farthest corner (5, 3) is sqrt(34) = 5.83 -> 6 away.
    // Pixel (0, 0): h = 0; pixel (4, 2): d = sqrt(20) = 4.472, h = 0.745, 100 + 74.5 -> 175.
    TImageProcessor p;
    p.setPicture(pictureOf(std::vector<Rgb>(15, Rgb {100, 100, 100}), 5));
    ASSERT_TRUE(BrightnessGradient(p, 0, 0, 100, false));
    EXPECT_EQ(at(colourtest::result(p), 0, 0), (Rgb {100, 100, 100}));
    EXPECT_EQ(at(colourtest::result(p), 4, 2), (Rgb {175, 175, 175}));
    // ColorGradient: the centre keeps its colour, (4, 2) is 0.255 image and 0.745 colour:
    // 25.46 + 0.745 x 200 = 174.5 -> 175 (not a half in single).
    p.setPicture(pictureOf(std::vector<Rgb>(15, Rgb {100, 100, 100}), 5));
    ASSERT_TRUE(ColorGradient(p, 0, 0, 200, 0, 100));
    EXPECT_EQ(at(colourtest::result(p), 0, 0), (Rgb {100, 100, 100}));
    EXPECT_EQ(at(colourtest::result(p), 4, 2), (Rgb {175, 25, 100}));
}

// Pixels whose luma lies in the range become that grey. All others become the out-of-range colour
// (300, 7, -1), which is limited to (255, 7, 0). The 1 x 1 selection plays no part.
TEST(ColourRanges, ExtractIntensityRangeChangesEveryPixel)
{
    struct Case {
        const char* name;
        int lower, upper;
        int lo, hi; // after the limits
    };
    // The lo and hi columns give the range after limiting: 300 and 100 become 100..100, and -5
    // becomes 0.
    const Case cases[] = {{"Middle", 50, 200, 50, 200}, {"LowerAboveUpper", 300, 100, 100, 100},
        {"Negative", -5, -5, 0, 0}, {"Whole", 0, 255, 0, 255}};
    const std::vector<Rgb> colours = colourtest::testColours();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(pictureOf(colours, 32));
        p.SelectRectangle(0, 0, 1, 1);
        ASSERT_TRUE(ExtractIntensityRange(p, c.lower, c.upper, 300, 7, -1));
        std::vector<Rgb> expected;
        for (const Rgb& in : colours) {
            const int m = luma(in);
            expected.push_back(m >= c.lo && m <= c.hi ? Rgb {m, m, m} : Rgb {255, 7, 0});
        }
        EXPECT_EQ(pixelsOf(colourtest::result(p), colours.size()), expected);
    }
}

// --- lists --------------------------------------------------------------------------------------

TEST(ColourLists, CurvesTakeExactly256Integers)
{
    // Reversed maps (0, 1, 255) to (255, 1, 0) when green is kept as identity.
    const std::string reversed = listOf(256, [](int i) { return std::to_string(255 - i); });
    // Parts carry spaces and out-of-range values. Entry 0 is -40, limited to 0; entry 1 is 300,
    // limited to 255; all the others are 7.
    const std::string clamped = listOf(256, [](int i) { return i == 0 ? " -40" : (i == 1 ? "300 " : " 7 "); });
    struct Case {
        const char* name;
        std::string red, green, blue;
        bool ok;
        Rgb onePixel; // the result for (0, 1, 255) when ok
    };
    const Case cases[] = {
        {"Reversed", reversed, kIdentity, reversed, true, {255, 1, 0}},
        {"PartsClampedAndTrimmed", clamped, clamped, clamped, true, {0, 255, 7}},
        {"RedShort", listOf(255, [](int) { return "1"; }), kIdentity, kIdentity, false, {}},
        {"GreenLong", kIdentity, listOf(257, [](int) { return "1"; }), kIdentity, false, {}},
        {"BlueFarTooLong", kIdentity, kIdentity, listOf(5000, [](int) { return "1"; }), false, {}},
        {"BadPart", kIdentity, kIdentity, listOf(256, [](int i) { return i == 200 ? "2x" : "1"; }), false, {}},
        {"EmptyPart", listOf(256, [](int i) { return i == 0 ? "" : "1"; }), kIdentity, kIdentity, false, {}},
        {"DecimalPart", kIdentity, listOf(256, [](int i) { return i == 9 ? "1.5" : "1"; }), kIdentity, false, {}},
        {"Empty", "", kIdentity, kIdentity, false, {}},
        {"TrailingComma", kIdentity + ",", kIdentity, kIdentity, false, {}},
    };
    // A 32-bit picture, unlike the 24-bit result of a run, so a refusal can be seen to leave even
    // the format unchanged.
    const QImage in = pictureOf({{0, 1, 255}}, 1).convertToFormat(QImage::Format_RGB32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(in);
        EXPECT_EQ(Curves(p, c.red, c.green, c.blue, false), c.ok);
        if (c.ok) {
            EXPECT_EQ(at(colourtest::result(p), 0, 0), c.onePixel);
        } else {
            // Refused before the grid was loaded: the picture is the very same image and the grid
            // still has the size of a new control.
            EXPECT_EQ(p.Picture(), in);
            EXPECT_EQ(p.Picture().format(), QImage::Format_RGB32);
            EXPECT_EQ(p.GetPictureWidth(), 80);
        }
    }
}

// The list is read in groups of six, a low and a high colour; a pixel inside any range, ends
// included, takes the hit colour. A last group of fewer than six is ignored, but its parts must
// still parse.
TEST(ColourLists, ThresholdRangesAreGroupsOfSix)
{
    const Rgb hit {1, 2, 3}, miss {250, 251, 252};
    const std::vector<Rgb> in = {{0, 0, 0}, {10, 20, 30}, {255, 255, 255}, {128, 128, 128}};
    struct Case {
        const char* name;
        std::string csv;
        bool ok;
        std::vector<Rgb> expected;
    };
    const Case cases[] = {
        {"OneRange", "0,0,0,10,20,30", true, {hit, hit, miss, miss}},
        {"TooFewForAnyRange", "0,0,0,255,255", true, {miss, miss, miss, miss}},
        {"TrailingPartialIgnored", "255,255,255,255,255,255,0,0,0,255,255", true, {miss, miss, hit, miss}},
        {"TwoRanges", "0,0,0,0,0,0, 128 ,128, 128,255,255,255", true, {hit, miss, hit, hit}},
        {"LowEightBits", "-256,256,512,-1,-1,-1", true, {hit, hit, hit, hit}},
        {"EmptyRangeWhenLowAboveHigh", "10,10,10,0,0,0", true, {miss, miss, miss, miss}},
        {"BadPart", "0,0,0,255,x,255", false, {}},
        {"BadPartInPartialGroup", "0,0,0,255,255,255,7,y", false, {}},
        {"Empty", "", false, {}},
        {"Overflow", "0,0,0,255,255,99999999999", false, {}},
    };
    const QImage picture = pictureOf(in, 2).convertToFormat(QImage::Format_RGB32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(picture);
        EXPECT_EQ(ColorThresholdEx(p, c.csv, 1, 2, 3, 250, 251, 252, false), c.ok);
        if (c.ok) {
            EXPECT_EQ(pixelsOf(colourtest::result(p), in.size()), c.expected);
        } else {
            EXPECT_EQ(p.Picture(), picture);
            EXPECT_EQ(p.Picture().format(), QImage::Format_RGB32);
            EXPECT_EQ(p.GetPictureWidth(), 80);
        }
    }
}

// --- refusals -----------------------------------------------------------------------------------

TEST(ColourRefusals, FalseWithThePictureUntouched)
{
    // NaN and infinite factors are refused, as are colour corrections whose black and white points
    // are equal in a channel (300 is limited to 255, which equals the white 255), unknown swap
    // modes, and lists that do not parse.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Member run;
    };
    const Case cases[] = {
        {"GammaNaN", [=](auto& p) { return Gamma(p, 1, nan, 1, false); }},
        {"GammaInfinite", [=](auto& p) { return Gamma(p, inf, 1, 1, false); }},
        {"MultiplyNaN", [=](auto& p) { return RGBMultiply(p, 1, 1, nan, true, false); }},
        {"MultiplyMinusInfinite", [=](auto& p) { return RGBMultiply(p, -inf, 1, 1, false, false); }},
        {"MixNaN", [=](auto& p) { return RGBMix(p, 1, 0, 0, 0, 1, 0, 0, 0, nan, true, false); }},
        {"MixInfinite", [=](auto& p) { return RGBMix(p, 1, inf, 0, 0, 1, 0, 0, 0, 1, false, false); }},
        {"CorrectEqualRed", [](auto& p) { return ColorCorrect(p, 5, 0, 0, 5, 255, 255, false); }},
        {"CorrectEqualBlue", [](auto& p) { return ColorCorrect(p, 0, 0, 9, 255, 255, 9, false); }},
        {"CorrectEqualAfterLimits", [](auto& p) { return ColorCorrect(p, 0, 300, 0, 255, 255, 255, false); }},
        {"SwapUnknownMode", [](auto& p) { return SwapChannels(p, TxChannelSwapMode(3), false); }},
        {"SwapMode255", [](auto& p) { return SwapChannels(p, TxChannelSwapMode(255), true); }},
        {"CurvesRejected", [](auto& p) { return Curves(p, "1,2", kIdentity, kIdentity, false); }},
        {"ThresholdListRejected", [](auto& p) { return ColorThresholdEx(p, "a", 0, 0, 0, 0, 0, 0, false); }},
    };
    // A 32-bit picture, so any write would also show as a change of format.
    const QImage picture = pictureOf(colourtest::testColours(), 16).convertToFormat(QImage::Format_RGB32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(picture);
        EXPECT_FALSE(c.run(p));
        EXPECT_EQ(p.Picture(), picture);
        EXPECT_EQ(p.Picture().format(), QImage::Format_RGB32);
    }
}

// --- random replacement -------------------------------------------------------------------------

TEST(ColourReplace, RandomizedDrawsRedGreenBlueForEachMatch)
{
    // Old (60, 60, 60) at 10 %: t = 0.1f, 1 - t = 0.89999998f, 1 + t = 1.10000002f, so a channel
    // matches in 53..66. New (100, 50, 200): spreads trunc(110.0000024) - trunc(89.9999976) = 21,
    // 55 - 44 = 11 and 220 - 179 = 41.
    // By hand from seed 12345: seed' = 12345 x 134775813 + 1 mod 2^32 = 1655067934, and
    // RandomInt(21) = 21 x 1655067934 div 2^32 = 8 <= 10.5, so red is 100 - 8 = 92.
    const std::vector<Rgb> in = {
        {60, 60, 60},
        {52, 60, 60},
        {53, 66, 60},
        {60, 67, 60},
        {0, 0, 0},
        {66, 53, 66},
        {60, 60, 60},
        {200, 60, 60},
    };
    TImageProcessor p;
    p.setPicture(pictureOf(in, 4));
    // The seed is set just before the call, so the first draw is the one worked by hand above.
    SetRandomSeed(12345);
    ASSERT_TRUE(ReplaceColor(p, 60, 60, 60, 100, 50, 200, 10, TxColorReplaceMode::crRandomized, false));
    const std::vector<Rgb> out = pixelsOf(colourtest::result(p), in.size());
    EXPECT_EQ(out[0], (Rgb {92, 47, 197}));
    // The seeded output, generated once.
    const std::vector<Rgb> golden = {
        {92, 47, 197},
        {52, 60, 60},
        {111, 56, 186},
        {60, 67, 60},
        {0, 0, 0},
        {91, 50, 199},
        {119, 60, 187},
        {200, 60, 60},
    };
    EXPECT_EQ(out, golden);
}

TEST(ColourReplace, RandomizedDrawsOnlyForSelectedMatches)
{
    // The same picture with the first match unselected: the second match now takes the first draws.
    const std::vector<Rgb> in = {{60, 60, 60}, {53, 66, 60}};
    TImageProcessor p;
    p.setPicture(pictureOf(in, 2));
    // Only the second pixel is selected, so the first match is skipped and draws nothing.
    p.RefreshImageData();
    p.SelectPixel(1, 0, true);
    SetRandomSeed(12345);
    ASSERT_TRUE(ReplaceColor(p, 60, 60, 60, 100, 50, 200, 10, TxColorReplaceMode::crRandomized, true));
    // The second pixel gets (92, 47, 197), the colour the first pixel got in the test above.
    EXPECT_EQ(pixelsOf(colourtest::result(p), 2), (std::vector<Rgb> {{60, 60, 60}, {92, 47, 197}}));
}

} // namespace
