// The 3x3 convolution and its fixed-kernel members: hand-computed pixels, the mirror edge rule on
// tiny pictures, refusals, the selection, and equality with the plain extended-precision form.
#include "engine/helpers.h"
#include "filters_test_util.h"
#include "ops/filters/filter_ops.h"
#include "ops/filters/kernel_rounding.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace mirovex;
using filtertest::Rgb;

namespace {

// Grey levels of the 3 x 3 test picture; its pixel is red v, green 255 - v, blue 3v mod 256.
constexpr int kLevels[3][3] = {{12, 40, 25}, {60, 100, 35}, {18, 70, 44}};

// Builds the fixed 3 × 3 picture from kLevels. For example, the centre level 100 gives Rgb {100,
// 155, 44}, since 300 mod 256 is 44.
QImage smallPicture()
{
    return filtertest::makeImage(3, 3, [](int x, int y) {
        // kLevels is indexed row first, so y picks the row and x the column.
        const int v = kLevels[y][x];
        return Rgb {v, 255 - v, (3 * v) % 256};
    });
}

using Member = std::function<bool(TImageProcessor&)>;

// One row per filter call. The three expected pixels meet the edge rule differently, so a wrong
// mirror shows even when the centre is right.
struct KernelCase {
    const char* name;
    Member run;
    Rgb centre; // (1, 1)
    Rgb corner; // (0, 0): every outer tap mirrored
    Rgb right; // (2, 1): the right column mirrored
};

// Worked by hand for the red channel of the centre, e.g.
//   Antialias: (12+40+25+60+100+35+18+70+44) / 9 = 404 / 9 = 44.9 -> 45
//   SoftenLess: (40+60+35+70 + 2*100) / 6 = 67.5 -> 68 (the tie goes to the even neighbour)
//   Sharpen: (16*100 - 304) / 8 = 162
//   Antialias at (0, 0): rows 1,0,1 and columns 1,0,1 -> (100+60+100 + 40+12+40 + 100+60+100) / 9 = 68
// and the rest the same way.
const KernelCase kKernelCases[] = {
    {"EnhanceEdge", [](TImageProcessor& p) { return EnhanceEdge(p, false); }, {255, 0, 0}, {0, 255, 0}, {0, 255, 230}},
    {"Sharpen", [](TImageProcessor& p) { return Sharpen(p, false); }, {162, 93, 0}, {0, 255, 0}, {9, 246, 91}},
    {"Antialias", [](TImageProcessor& p) { return Antialias(p, false); }, {45, 210, 106}, {68, 187, 90},
        {58, 197, 118}},
    {"SoftenLess", [](TImageProcessor& p) { return SoftenLess(p, false); }, {68, 188, 117}, {37, 218, 112},
        {56, 198, 84}},
    {"SoftenMore", [](TImageProcessor& p) { return SoftenMore(p, false); }, {38, 217, 114}, {75, 180, 97},
        {61, 194, 119}},
    {"HighPass1", [](TImageProcessor& p) { return HighPass(p, TxHighPassVersion::hp1, false); }, {255, 0, 0},
        {0, 255, 0}, {0, 255, 0}},
    {"HighPass2", [](TImageProcessor& p) { return HighPass(p, TxHighPassVersion::hp2, false); }, {255, 0, 0},
        {0, 255, 0}, {0, 255, 230}},
    {"HighPass3", [](TImageProcessor& p) { return HighPass(p, TxHighPassVersion::hp3, false); }, {189, 66, 0},
        {60, 195, 0}, {0, 255, 255}},
    {"LowPass1", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp1, false); }, {57, 198, 106},
        {53, 202, 95}, {56, 199, 104}},
    {"LowPass2", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp2, false); }, {45, 210, 106},
        {68, 187, 90}, {58, 197, 118}},
    {"LowPass3", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp3, false); }, {50, 205, 100},
        {62, 193, 85}, {56, 199, 116}},
    {"LowPass4", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp4, false); }, {59, 196, 91},
        {54, 201, 77}, {52, 203, 115}},
    {"LowPass5", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp5, false); }, {75, 180, 72},
        {37, 218, 60}, {45, 210, 111}},
    {"ColorEmbossNorth", [](TImageProcessor& p) { return ColorEmboss(p, TxEmbossDirection::edNorth, false); },
        {155, 100, 209}, {12, 243, 36}, {114, 141, 255}},
    {"ColorEmbossEast", [](TImageProcessor& p) { return ColorEmboss(p, TxEmbossDirection::edEast, false); },
        {86, 169, 2}, {12, 243, 36}, {35, 220, 105}},
    {"SobelHorizontal",
        [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfSobelHorizontal, 0, false); }, {0, 85, 0},
        {0, 0, 0}, {0, 98, 0}},
    {"SobelHorizontalBias128",
        [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfSobelHorizontal, 128, false); },
        {43, 213, 0}, {128, 128, 128}, {30, 226, 0}},
    {"SobelHorizontalBiasClamped",
        [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfSobelHorizontal, 300, false); },
        {170, 255, 0}, {255, 255, 255}, {157, 255, 0}},
    {"Laplace2", [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfLaplace2, 0, false); },
        {255, 0, 0}, {0, 255, 0}, {0, 209, 0}},
    {"ConvolutionAsSoftenLess",
        [](TImageProcessor& p) { return Convolution3x3(p, 0, 1, 0, 1, 2, 1, 0, 1, 0, 6, 0, false); }, {68, 188, 117},
        {37, 218, 112}, {56, 198, 84}},
};

TEST(FilterKernels, HandComputedPixels)
{
    // Another hand trace: SoftenMore weighs the centre 0 and every outer tap 2, so the centre red
    // is 2 × 304 / 16 = 38, where 304 is the sum of the eight outer levels.
    for (const KernelCase& c : kKernelCases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(smallPicture());
        ASSERT_TRUE(c.run(p));
        const QImage out = filtertest::result(p);
        ASSERT_EQ(out.size(), QSize(3, 3));
        EXPECT_EQ(filtertest::at(out, 1, 1), c.centre);
        // Sharpen's corner comes out as Rgb {0, 255, 0}. The mirrored outer reds sum to 600 and 16
        // × 12 - 600 = -408, giving -51, clamped to 0. The outer greens sum to 1440 and 16 × 243 -
        // 1440 = 2448, giving 306, clamped to 255.
        EXPECT_EQ(filtertest::at(out, 0, 0), c.corner);
        // The Sobel rows show the bias is added after the sum. The corner's mirrored taps cancel
        // to 0, so the corner shows the bias itself: 0, 128, or 300 clamped to 255.
        EXPECT_EQ(filtertest::at(out, 2, 1), c.right);
    }
}

// --- the plain form ----------------------------------------------------------------------------

int mirrored(int a, int size)
{
    // Reflects an index about the edge without repeating the edge pixel: -1 maps to 1, and size
    // maps to size - 2.
    if (a < 0) a = -a;
    if (a > size - 1) a = 2 * (size - 1) - a;
    // The final clamp covers pictures too small to reflect into. With size 1, -1 becomes 1, then 2
    // × 0 - 1 = -1, clamped to 0. With size 2, index 2 becomes 0.
    return a < 0 ? 0 : (a > size - 1 ? size - 1 : a);
}

// Every pixel, every channel: the nine taps times their weights summed in extended precision,
// divided, biased, held in single precision and taken to a byte.
QImage plainConvolution(const QImage& in, const std::array<float, 9>& c, float divisor, int32_t bias)
{
    return filtertest::makeImage(in.width(), in.height(), [&](int x, int y) {
        long double sum[3] = {0, 0, 0};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                // Tap (r, col) reads the neighbour at x + col - 1, y + r - 1, so c[0] is the upper
                // left, c[3] the left and c[4] the pixel itself.
                const Rgb n = filtertest::at(in, mirrored(x + col - 1, in.width()), mirrored(y + r - 1, in.height()));
                // Products and sums are kept in long double; only the final quotient plus bias is
                // narrowed to float.
                const long double weight = c[static_cast<size_t>(3 * r + col)];
                sum[0] += weight * n.r;
                sum[1] += weight * n.g;
                sum[2] += weight * n.b;
            }
        int out[3];
        for (int ch = 0; ch < 3; ++ch)
            out[ch] = FloatToByte(static_cast<float>(sum[ch] / static_cast<long double>(divisor) + bias));
        return Rgb {out[0], out[1], out[2]};
    });
}

struct PlainCase {
    const char* name;
    std::array<float, 9> c;
    float divisor;
    int32_t bias;
};

// These kernels go beyond the fixed members: negative and fractional divisors, a divisor just
// above the refused one millionth, sums far past a byte, fractional and huge taps, and a bias with
// no taps.
const PlainCase kPlainCases[] = {
    {"Sharpen", {-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8, 0},
    {"LowPass1", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0},
    {"SoftenLess", {0, 1, 0, 1, 2, 1, 0, 1, 0}, 6, 0},
    {"SoftenMore", {2, 2, 2, 2, 0, 2, 2, 2, 2}, 16, 0},
    {"ColorEmbossSouthWest", {0, 1, 1, -1, 1, 1, -1, -1, 0}, 1, 0},
    {"SobelBiased", {1, 0, -1, 2, 0, -2, 1, 0, -1}, 1, 128},
    {"NegativeDivisor", {1, 1, 1, 1, 1, 1, 1, 1, 1}, -9, 255},
    {"FractionalDivisor", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 7.3f, -20},
    {"TinyDivisor", {0, 0, 0, 0, 1, 0, 0, 0, -1}, 0.0000011f, 0},
    {"WideSums", {300, -200, 100, 50, 1000, -1000, 7, 8, 9}, 1000, 3},
    {"FractionalTaps", {0.1f, 0.2f, 0.1f, 0.2f, 0.4f, 0.2f, 0.1f, 0.2f, 0.1f}, 1.6f, 0},
    {"HugeTaps", {1e6f, -1e6f, 0, 0, 3, 0, 0, 0, 0}, 3, 0},
    {"BiasOnly", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 77},
};

TEST(FilterKernels, EqualToThePlainFormOnRandomPictures)
{
    // The sizes include 1 × 1, single rows, single columns and two-wide pictures, where the mirror
    // rule needs its clamp.
    const QSize sizes[] = {{37, 23}, {1, 1}, {2, 2}, {1, 5}, {5, 1}, {2, 7}};
    // The seed is bumped before each picture, so every kernel and size pair gets its own random
    // picture, the same on every run.
    uint32_t seed = 11;
    for (const PlainCase& c : kPlainCases)
        for (const QSize& size : sizes) {
            SCOPED_TRACE(testing::Message() << c.name << " " << size.width() << "x" << size.height());
            const QImage in = filtertest::randomImage(size.width(), size.height(), ++seed);
            TImageProcessor p;
            p.setPicture(in);
            ASSERT_TRUE(Convolution3x3(
                p, c.c[0], c.c[1], c.c[2], c.c[3], c.c[4], c.c[5], c.c[6], c.c[7], c.c[8], c.divisor, c.bias, false));
            // The member's output must equal the plain form exactly, pixel for pixel, not just
            // within a tolerance.
            EXPECT_EQ(filtertest::result(p), plainConvolution(in, c.c, c.divisor, c.bias));
        }
}

// Every fixed-kernel member against the plain form with its kernel as written in the member table.
struct MemberCase {
    const char* name;
    std::function<bool(TImageProcessor&)> run;
    std::array<float, 9> c;
    float divisor;
    int32_t bias;
};

// Each entry restates the member's kernel, divisor and bias, so a member that used another kernel
// or divisor would fail against the plain form.
const MemberCase kMemberCases[] = {
    {"EnhanceEdge", [](TImageProcessor& p) { return EnhanceEdge(p, false); }, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0},
    {"Sharpen", [](TImageProcessor& p) { return Sharpen(p, false); }, {-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8, 0},
    {"Antialias", [](TImageProcessor& p) { return Antialias(p, false); }, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},
    {"SoftenLess", [](TImageProcessor& p) { return SoftenLess(p, false); }, {0, 1, 0, 1, 2, 1, 0, 1, 0}, 6, 0},
    {"SoftenMore", [](TImageProcessor& p) { return SoftenMore(p, false); }, {2, 2, 2, 2, 0, 2, 2, 2, 2}, 16, 0},
    {"hp1", [](TImageProcessor& p) { return HighPass(p, TxHighPassVersion::hp1, false); },
        {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0},
    {"hp3", [](TImageProcessor& p) { return HighPass(p, TxHighPassVersion::hp3, false); },
        {1, -2, 1, -2, 5, -2, 1, -2, 1}, 1, 0},
    {"lp1", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp1, false); }, {1, 2, 1, 2, 4, 2, 1, 2, 1},
        16, 0},
    {"lp3", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp3, false); }, {1, 1, 1, 1, 2, 1, 1, 1, 1},
        10, 0},
    {"lp4", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp4, false); }, {1, 1, 1, 1, 4, 1, 1, 1, 1},
        12, 0},
    {"lp5", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp5, false); }, {1, 1, 1, 1, 12, 1, 1, 1, 1},
        20, 0},
    {"edNorthEast", [](TImageProcessor& p) { return ColorEmboss(p, TxEmbossDirection::edNorthEast, false); },
        {0, -1, -1, 1, 1, -1, 1, 1, 0}, 1, 0},
    {"edSouthEast", [](TImageProcessor& p) { return ColorEmboss(p, TxEmbossDirection::edSouthEast, false); },
        {1, 1, 0, 1, 1, -1, 0, -1, -1}, 1, 0},
    {"edWest", [](TImageProcessor& p) { return ColorEmboss(p, TxEmbossDirection::edWest, false); },
        {-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1, 0},
    {"edNorthWest", [](TImageProcessor& p) { return ColorEmboss(p, TxEmbossDirection::edNorthWest, false); },
        {-1, -1, 0, -1, 1, 1, 0, 1, 1}, 1, 0},
    {"sfGradientE", [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfGradientE, 3, false); },
        {-1, 1, 1, -1, -2, 1, -1, 1, 1}, 1, 3},
    {"sfGradientW", [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfGradientW, 128, false); },
        {1, 1, -1, 1, -2, -1, 1, 1, -1}, 1, 128},
    {"sfLaplace3", [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfLaplace3, 255, false); },
        {1, -2, 1, -2, 4, -2, 1, -2, 1}, 1, 255},
    {"sfLaplaceDiagonal",
        [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfLaplaceDiagonal, -7, false); },
        {-1, 0, -1, 0, 4, 0, -1, 0, -1}, 1, 0},
    {"sfPrewittVertical",
        [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfPrewittVertical, 64, false); },
        {1, 0, -1, 1, 0, -1, 1, 0, -1}, 1, 64},
    {"sfShiftAndDifferenceVertical",
        [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfShiftAndDifferenceVertical, 100, false); },
        {0, 0, 0, -1, 1, 0, 0, 0, 0}, 1, 100},
    {"sfSobelVertical", [](TImageProcessor& p) { return SpecialFilter(p, TxSpecialFilter::sfSobelVertical, 1, false); },
        {1, 0, -1, 2, 0, -2, 1, 0, -1}, 1, 1},
};

TEST(FilterKernels, MembersEqualToThePlainForm)
{
    const QSize sizes[] = {{41, 9}, {1, 1}, {2, 2}, {1, 4}, {6, 1}, {2, 5}};
    uint32_t seed = 500;
    for (const MemberCase& c : kMemberCases)
        for (const QSize& size : sizes)
            for (bool few : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << " " << size.width() << "x" << size.height());
                const QImage in = few ? filtertest::fewValuesImage(size.width(), size.height(), ++seed)
                                      : filtertest::randomImage(size.width(), size.height(), ++seed);
                TImageProcessor p;
                p.setPicture(in);
                ASSERT_TRUE(c.run(p));
                EXPECT_EQ(filtertest::result(p), plainConvolution(in, c.c, c.divisor, c.bias));
            }
}

// Checks filters::roundedQuotient<D> against the plain path for divisor D. The integer sum t
// already includes bias × D and must round to the same byte as FloatToByte of s / D + bias in
// single precision.
template <int D> void checkQuotients()
{
    SCOPED_TRACE(D);
    // Every sum the fixed kernels can make, with the biases at the ends and the middle.
    for (int32_t bias : {0, 1, 127, 128, 255})
        for (int32_t s = -6200; s <= 6200; ++s) {
            const int32_t t = s + bias * D;
            // Pairs where 2t + D would reach 32768 are skipped, since t is passed as int16_t. For
            // example, D 20, bias 255 and s 6200 give t 11300 and 2t + D 22620, which is checked.
            if (2 * t + D >= 32768) continue;
            const uint8_t plain = FloatToByte(static_cast<float>(static_cast<long double>(s) / D + bias));
            ASSERT_EQ(filters::roundedQuotient<D>(static_cast<int16_t>(t)), plain) << s << " + " << bias;
        }
}

// The divisors are those of the fixed kernels in kMemberCases: EnhanceEdge 1, SoftenLess 6,
// Sharpen 8, Antialias 9, lp3 10, lp4 12, lp1 and SoftenMore 16, and lp5 20.
TEST(FilterKernels, IntegerRoundingEqualsTheSinglePrecisionByte)
{
    checkQuotients<1>();
    checkQuotients<6>();
    checkQuotients<8>();
    checkQuotients<9>();
    checkQuotients<10>();
    checkQuotients<12>();
    checkQuotients<16>();
    checkQuotients<20>();
}

// --- edges -------------------------------------------------------------------------------------

TEST(FilterKernels, MirrorEdgeOnTinyPictures)
{
    // Weight only on the left tap: each pixel shows its left neighbour.
    struct Case {
        const char* name;
        int width;
        int height;
        std::array<int, 4> reds; // red of the pixels (0,0), (1,0), (0,1), (1,1) that exist, after
    };
    // On two columns the left of column 0 is column 1; on one column it is the pixel itself.
    const Case cases[] = {
        {"TwoByTwo", 2, 2, {20, 10, 40, 30}},
        {"TwoByOne", 2, 1, {20, 10, 0, 0}},
        {"OneByTwo", 1, 2, {10, 0, 30, 0}},
        {"OneByOne", 1, 1, {10, 0, 0, 0}},
    };
    // Red is 10 + 10x + 20y. In TwoByTwo, (0, 0) reads column 1 and gets 20, while (1, 0) reads
    // column 0 and gets 10. Slots for pixels a size lacks stay 0 and are never read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(filtertest::makeImage(c.width, c.height, [](int x, int y) {
            return Rgb {10 + 10 * x + 20 * y, 0, 0};
        }));
        // With c[3] = 1 and divisor 1, each output pixel copies its left neighbour, so the edge
        // rule can be read straight from red.
        ASSERT_TRUE(Convolution3x3(p, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, false));
        const QImage out = filtertest::result(p);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(filtertest::at(out, x, y).r, c.reds[static_cast<size_t>(2 * y + x)]) << x << "," << y;
    }
}

TEST(FilterKernels, SmoothingKeepsAOnePixelPicture)
{
    // Every tap of a 1 x 1 picture is the pixel itself, so a kernel summing to its divisor keeps it.
    const Member members[] = {
        [](TImageProcessor& p) { return Antialias(p, false); },
        [](TImageProcessor& p) { return SoftenLess(p, false); },
        [](TImageProcessor& p) { return SoftenMore(p, false); },
        [](TImageProcessor& p) { return Sharpen(p, false); },
        [](TImageProcessor& p) { return EnhanceEdge(p, false); },
        [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp5, false); },
    };
    // For each kernel here the weights sum to the divisor: Antialias 9, SoftenLess 6, SoftenMore
    // 16, Sharpen 16 - 8 = 8, EnhanceEdge 5 - 4 = 1, and lp5 12 + 8 = 20.
    for (const Member& run : members) {
        TImageProcessor p;
        p.setPicture(filtertest::makeImage(1, 1, [](int, int) { return Rgb {1, 128, 255}; }));
        ASSERT_TRUE(run(p));
        EXPECT_EQ(filtertest::at(filtertest::result(p), 0, 0), (Rgb {1, 128, 255}));
    }
}

// --- refusals ----------------------------------------------------------------------------------

TEST(FilterKernels, RefusalsLeaveThePictureAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Member run;
    };
    // Divisors of zero, plus or minus one millionth and NaN, an infinite tap, and enum values
    // outside the listed members must each return false.
    const Case cases[] = {
        {"DivisorZero", [](TImageProcessor& p) { return Convolution3x3(p, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, false); }},
        {"DivisorMillionth",
            [](TImageProcessor& p) { return Convolution3x3(p, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.000001f, 0, false); }},
        {"DivisorMinusMillionth",
            [](TImageProcessor& p) { return Convolution3x3(p, 1, 1, 1, 1, 1, 1, 1, 1, 1, -0.000001f, 0, false); }},
        {"DivisorNaN", [&](TImageProcessor& p) { return Convolution3x3(p, 1, 1, 1, 1, 1, 1, 1, 1, 1, nan, 0, false); }},
        {"TapInfinite",
            [&](TImageProcessor& p) { return Convolution3x3(p, 1, 1, 1, 1, inf, 1, 1, 1, 1, 9, 0, false); }},
        {"HighPassOutside", [](TImageProcessor& p) { return HighPass(p, static_cast<TxHighPassVersion>(3), false); }},
        {"LowPassOutside", [](TImageProcessor& p) { return LowPass(p, static_cast<TxLowPassVersion>(5), false); }},
        {"SpecialOutside",
            [](TImageProcessor& p) { return SpecialFilter(p, static_cast<TxSpecialFilter>(17), 0, false); }},
        {"EmbossOutside", [](TImageProcessor& p) { return ColorEmboss(p, static_cast<TxEmbossDirection>(8), false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        // A 32-bit picture of another size than the grid: a load or a commit would show.
        const QImage before = smallPicture().convertToFormat(QImage::Format_RGB32);
        p.setPicture(before);
        EXPECT_FALSE(c.run(p));
        // Format, pixels and grid width are all checked, so a refused call may not even convert
        // the picture.
        EXPECT_EQ(p.Picture().format(), QImage::Format_RGB32);
        EXPECT_EQ(p.Picture(), before);
        EXPECT_EQ(p.GetPictureWidth(), 80);
    }
}

// --- selection ---------------------------------------------------------------------------------

TEST(FilterKernels, SelectionLimitsTheKernel)
{
    // One member of each form: a fixed kernel, an integer kernel through its table, a fractional one.
    const std::pair<const char*, Member> members[] = {
        {"Sharpen", [](TImageProcessor& p) { return Sharpen(p, false); }},
        {"IntegerTaps", [](TImageProcessor& p) { return Convolution3x3(p, 1, 2, 3, 4, -5, 6, 7, 8, 9, 11, 4, false); }},
        {"FractionalTaps",
            [](TImageProcessor& p) { return Convolution3x3(p, 0.5f, 1, 0, 1, 0, 1, 0, 1, 0.5f, 3.5f, 0, false); }},
    };
    // The same three calls with the selection flag set, listed in the same order so index m pairs
    // each with its whole-picture run.
    const std::pair<const char*, Member> selected[] = {
        {"Sharpen", [](TImageProcessor& p) { return Sharpen(p, true); }},
        {"IntegerTaps", [](TImageProcessor& p) { return Convolution3x3(p, 1, 2, 3, 4, -5, 6, 7, 8, 9, 11, 4, true); }},
        {"FractionalTaps",
            [](TImageProcessor& p) { return Convolution3x3(p, 0.5f, 1, 0, 1, 0, 1, 0, 1, 0.5f, 3.5f, 0, true); }},
    };
    const QImage in = filtertest::randomImage(9, 6, 5);
    for (size_t m = 0; m < std::size(members); ++m) {
        SCOPED_TRACE(members[m].first);
        TImageProcessor whole;
        whole.setPicture(in);
        ASSERT_TRUE(members[m].second(whole));
        const QImage all = filtertest::result(whole);

        TImageProcessor p;
        p.setPicture(in);
        // selectChecker selects the pixels where x + y is even, which is what the check below
        // assumes.
        filtertest::selectChecker(p);
        ASSERT_TRUE(selected[m].second(p));
        const QImage out = filtertest::result(p);
        int changed = 0;
        for (int y = 0; y < in.height(); ++y)
            for (int x = 0; x < in.width(); ++x) {
                // Selected pixels as without a selection (the taps read the unfiltered copy), the rest kept.
                const bool on = (x + y) % 2 == 0;
                // Selected pixels must equal the whole-picture result, which holds only if the
                // taps near unselected pixels read unfiltered values.
                EXPECT_EQ(filtertest::at(out, x, y), on ? filtertest::at(all, x, y) : filtertest::at(in, x, y))
                    << x << "," << y;
                changed += on && filtertest::at(out, x, y) != filtertest::at(in, x, y);
            }
        // More than 10 selected pixels must actually change, so the equality above cannot pass on
        // an untouched picture.
        EXPECT_GT(changed, 10);
    }
}

} // namespace
