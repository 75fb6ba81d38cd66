// The numeric helpers and the random generator of the image engine.
#include "engine/helpers.h"
#include "engine/image_processor.h"
#include "engine/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mirovex;

// Each row pairs an input with what RoundHalfEven must give. Exact halves go to the even neighbour
// for both signs: 2.5 gives 2, 255.5 gives 256 and -1.5 gives -2. Values just off a half round
// normally. 1e12 lies above the int32 range and saturates to its maximum, and NaN gives 0.
TEST(ImagingHelpers, RoundingTiesGoToEven)
{
    const struct {
        double in;
        int32_t out;
    } rows[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {254.5, 254},
        {255.5, 256},
        {2.4999, 2},
        {2.5001, 3},
        {1e12, std::numeric_limits<int32_t>::max()},
        {NAN, 0},
    };
    // SCOPED_TRACE prints the row's input with any failure, since inside a loop the EXPECT alone
    // reports only its line.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(RoundHalfEven(r.in), r.out);
    }
}

// FloatToByte rounds ties to even and then clamps to 0..255. So 253.5 gives 254 and 254.5 also
// gives 254, while 255.5 rounds to 256 and is clamped back to 255. Negative values and negative
// infinity give 0, positive infinity gives 255 and NaN gives 0.
TEST(ImagingHelpers, FloatToByte)
{
    const struct {
        float in;
        int out;
    } rows[] = {
        {255.5f, 255},
        {255.0f, 255},
        {254.5f, 254},
        {253.5f, 254},
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {1e-7f, 0},
        {-3.0f, 0},
        {300.0f, 255},
        {127.49f, 127},
        {127.5f, 128},
        {128.5f, 128},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(FloatToByte(r.in), r.out);
    }
}

// ClampInt takes low, high and then the value, and tests low first. When high is below low, the
// answer depends on that order.
TEST(ImagingHelpers, ClampIntTestsLowFirst)
{
    const struct {
        int32_t low, high, value, out;
    } rows[] = {
        {0, 255, -1, 0},
        {0, 255, 256, 255},
        {0, 255, 17, 17},
        {0, 255, 0, 0},
        {0, 255, 255, 255},
        // high below low: a value under low gives low, one above high (and not under low) gives high
        {10, 5, 3, 10},
        {10, 5, 7, 10},
        {10, 5, 12, 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.low << " " << r.high << " " << r.value);
        EXPECT_EQ(ClampInt(r.low, r.high, r.value), r.out);
    }
}

TEST(ImagingHelpers, ClampRoundAndClampByte)
{
    // The third argument is the lower bound, and it is rounded as well: -3 is raised to 0.5, which
    // rounds half to even to 0.
    EXPECT_EQ(ClampRound(300.5f, 255.0f, 0.0f), 255);
    EXPECT_EQ(ClampRound(-3.0f, 255.0f, 0.5f), 0); // Round(0.5) is 0
    // 2.5 giving 2 and 3.5 giving 4 show that ClampRound rounds ties to even, as RoundHalfEven
    // does.
    EXPECT_EQ(ClampRound(2.5f, 255.0f, 0.0f), 2);
    EXPECT_EQ(ClampRound(3.5f, 255.0f, 0.0f), 4);
    const struct {
        int32_t in;
        int out;
    } bytes[] = {{-1, 0}, {0, 0}, {255, 255}, {256, 255}, {-2147483647, 0}, {77, 77}};
    for (const auto& b : bytes)
        EXPECT_EQ(ClampByte(b.in), b.out) << b.in;
}

TEST(ImagingHelpers, LuminanceOfEveryGreyIsTheGrey)
{
    // A grey whose three channels are all g must come back as exactly g, for every byte value.
    for (int g = 0; g < 256; ++g)
        EXPECT_EQ(Luminance(packRgb(g, g, g)), g) << g;
    // Hand-computed: 0.299 x 255 = 76.245, 0.587 x 255 = 149.685, 0.114 x 255 = 29.07.
    EXPECT_EQ(Luminance(packRgb(255, 0, 0)), 76);
    // 149.685 gives 149 and 103.804 gives 103, so the weighted sum is truncated, not rounded.
    EXPECT_EQ(Luminance(packRgb(0, 255, 0)), 149);
    EXPECT_EQ(Luminance(packRgb(0, 0, 255)), 29);
    EXPECT_EQ(Luminance(packRgb(1, 127, 254)), 103); // 0.299 + 74.549 + 28.956 = 103.804
}

TEST(ImagingHelpers, AllFinite)
{
    // Very large finite values such as 3e38 pass. A list that holds any NaN, or an infinity of
    // either sign, fails.
    EXPECT_TRUE(allFinite({0.0f, -1.5f, 3e38f}));
    EXPECT_FALSE(allFinite({1.0f, std::numeric_limits<float>::quiet_NaN()}));
    EXPECT_FALSE(allFinite({std::numeric_limits<float>::infinity()}));
    EXPECT_FALSE(allFinite({-std::numeric_limits<float>::infinity(), 0.0f}));
}

TEST(ImagingHelpers, RectanglesAndPolar)
{
    // NormalizeRect orders each axis on its own. In {1, 9, 4, 3} only the second and fourth fields
    // swap, because the first pair is already in order.
    EXPECT_EQ(NormalizeRect({5, 5, 2, 2}), (Rect {2, 2, 5, 5}));
    EXPECT_EQ(NormalizeRect({1, 9, 4, 3}), (Rect {1, 3, 4, 9}));
    const struct {
        int x, y;
        float radius, angle;
    } polar[] = {
        {0, 5, 5.0f, float(M_PI / 2)},
        {0, -5, 5.0f, float(-M_PI / 2)},
        {0, 0, 0.0f, 0.0f},
        {3, 4, 5.0f, float(std::atan2(4.0, 3.0))},
        {-2, 0, 2.0f, float(M_PI)},
    };
    for (const auto& p : polar) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        // The outputs start at -1, so a call that left them unset fails the checks.
        float r = -1, a = -1;
        CartesianToPolar(p.x, p.y, r, a);
        EXPECT_FLOAT_EQ(r, p.radius);
        EXPECT_FLOAT_EQ(a, p.angle);
    }
    int32_t x = 0, y = 0;
    PolarToCartesian(2.5f, 0.0f, x, y); // 2.5 rounds to the even 2
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 0);
    // Radius 2 at 45 degrees gives about 1.414 on each axis, which rounds to 1.
    PolarToCartesian(2.0f, float(M_PI / 4), x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
}

// Each row converts to HSV and back. Hue is in degrees, and saturation and value lie in 0..1. The
// round trip must give back the exact bytes. Grey and black get hue 0 and saturation 0. For
// 255,128,0 the hue is 60 x 128/255, about 30.12.
TEST(ImagingHelpers, HsvConversions)
{
    const struct {
        int r, g, b;
        float h, s, v;
    } rows[] = {
        {255, 0, 0, 0, 1, 1},
        {0, 255, 0, 120, 1, 1},
        {0, 0, 255, 240, 1, 1},
        {255, 0, 255, 300, 1, 1},
        {128, 128, 128, 0, 0, 128 / 255.0f},
        {0, 0, 0, 0, 0, 0},
        {255, 128, 0, 60 * (128 / 255.0f), 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.r << "," << row.g << "," << row.b);
        float h = -1, s = -1, v = -1;
        RGBToHSV(packRgb(row.r, row.g, row.b), h, s, v);
        // Hue spans 0..360 while s and v span 0..1, so hue is checked with the wider tolerance.
        EXPECT_NEAR(h, row.h, 1e-3);
        EXPECT_NEAR(s, row.s, 1e-6);
        EXPECT_NEAR(v, row.v, 1e-6);
        uint8_t r = 0, g = 0, b = 0;
        HSVToRGB(h, s, v, r, g, b);
        EXPECT_EQ(r, row.r);
        EXPECT_EQ(g, row.g);
        EXPECT_EQ(b, row.b);
    }
    uint8_t r = 0, g = 0, b = 0;
    HSVToRGB(360.0f, 1.0f, 1.0f, r, g, b); // 360 counts as 0: red
    EXPECT_EQ((std::array<int, 3> {r, g, b}), (std::array<int, 3> {255, 0, 0}));
    HSVToRGB(200.0f, 0.0f, 0.5f, r, g, b); // no saturation: grey; 127.5 rounds to the even 128
    EXPECT_EQ((std::array<int, 3> {r, g, b}), (std::array<int, 3> {128, 128, 128}));
}

// ParseIntList accepts comma-separated integers with spaces and a leading plus. On failure it
// returns false but keeps the values parsed before the bad item: "1,,2" leaves {1} and "1,2,"
// leaves {1, 2}. Empty text fails with nothing parsed. The whole int32 range parses, and one past
// its maximum fails.
TEST(ImagingHelpers, ParseIntList)
{
    const struct {
        const char* text;
        bool ok;
        std::vector<int32_t> values;
    } rows[] = {
        {" 1, -2 ,3", true, {1, -2, 3}},
        {"5", true, {5}},
        {"+7,0", true, {7, 0}},
        {"1,,2", false, {1}},
        {"1,a", false, {1}},
        {"1,2,", false, {1, 2}},
        {"", false, {}},
        {"2147483647,-2147483648", true, {2147483647, -2147483647 - 1}},
        {"2147483648", false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // out starts as {99}, so every row also checks that the list is cleared, not appended to.
        std::vector<int32_t> out {99};
        EXPECT_EQ(ParseIntList(r.text, out), r.ok);
        EXPECT_EQ(out, r.values);
    }
}

TEST(ImagingRandom, FirstValuesForFixedSeeds)
{
    // Computed apart from the engine: seed := seed x 134775813 + 1 mod 2^32, result = (n x seed) >> 32.
    SetRandomSeed(0);
    // Worked: seed 0 steps to 1, and (100 x 1) >> 32 is 0. The next seed is 134775814, and 100 x
    // 134775814 = 13477581400, which over 2^32 is about 3.14, so the draw is 3.
    const int32_t fromZero[] = {0, 3, 86, 20, 27};
    for (int32_t expected : fromZero)
        EXPECT_EQ(RandomInt(100), expected);

    SetRandomSeed(12345);
    EXPECT_EQ(RandomInt(256), 98);
    EXPECT_EQ(RandomInt(256), 74);
    EXPECT_EQ(RandomInt(256), 20);
    EXPECT_EQ(RandomInt(1000), 553);
    EXPECT_EQ(RandomInt(7), 4);

    // 0xFFFFFFFF x 134775813 + 1 wraps to 4160191484, and 4160191484 / 2^32 is the first expected
    // float.
    SetRandomSeed(0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(RandomFloat(), 0.9686200609430671);
    EXPECT_DOUBLE_EQ(RandomFloat(), 0.2017114118207246);
    EXPECT_DOUBLE_EQ(RandomFloat(), 0.519515969324857);
}

TEST(ImagingRandom, DerivedDraws)
{
    // From seed 0 RandomInt(100) draws 0, 3, 86: RandomOffset negates draws up to half the range.
    SetRandomSeed(0);
    EXPECT_EQ(RandomOffset(100), 0);
    EXPECT_EQ(RandomOffset(100), -3);
    EXPECT_EQ(RandomOffset(100), 86);
    SetRandomSeed(0);
    EXPECT_EQ(RandomInRange(10, 0, 100), 10);
    // RandomFloat from 0xFFFFFFFF: 0.97 (up), 0.20 (down), 0.52 (up).
    SetRandomSeed(0xFFFFFFFFu);
    EXPECT_EQ(RandomStep(5, 10), 6);
    EXPECT_EQ(RandomStep(0, 10), 0); // down from 0 is clamped to 0
    EXPECT_EQ(RandomStep(10, 3, 10), 10); // up from 10 is clamped to 10
}

// RandomJump::of(n).apply(seed) must equal stepping n times. The seeds include 0, a lone top bit
// and all ones.
TEST(ImagingRandom, JumpAheadEqualsStepping)
{
    // Distances around the powers of two the jump squares through, and runs of a border's rows.
    const uint64_t distances[]
        = {0, 1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 1000, 4 * 1240, 4 * 1239, 123457, (uint64_t(1) << 20) + 3, 3000001};
    for (const uint32_t seed : {0u, 7u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
        for (const uint64_t n : distances) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << n << " steps");
            RandomGenerator stepped {seed};
            for (uint64_t i = 0; i < n; ++i)
                stepped.step();
            EXPECT_EQ(RandomJump::of(n).apply(seed), stepped.seed);
        }
    }
    // Past 2^32 steps the sequence repeats: its period is 2^32.
    EXPECT_EQ(RandomJump::of(uint64_t(1) << 32).apply(99u), 99u);
    EXPECT_EQ(RandomJump::of((uint64_t(1) << 32) + 5).apply(99u), RandomJump::of(5).apply(99u));
}

// A RandomScope makes the global draws use the given engine's generator until the scope ends, and
// a nested scope hands the outer one back afterwards. first draws once and second twice, so they
// end one and two steps past 5. The thread's generator stays at 100.
TEST(ImagingRandom, AnEngineDrawsFromItsOwnGeneratorWhileItsScopeLasts)
{
    TImageProcessor first, second;
    first.random().seed = 5;
    second.random().seed = 5;
    SetRandomSeed(100);
    {
        RandomScope scope(first.random());
        EXPECT_EQ(RandomSeed(), 5u);
        RandomInt(10);
        {
            RandomScope inner(second.random());
            RandomInt(10);
            RandomInt(10);
        }
        // Once the inner scope ends, RandomSeed reads first's generator again, advanced only by
        // its own single draw.
        EXPECT_EQ(RandomSeed(), RandomJump::of(1).apply(5));
    }
    EXPECT_EQ(first.random().seed, RandomJump::of(1).apply(5));
    EXPECT_EQ(second.random().seed, RandomJump::of(2).apply(5));
    EXPECT_EQ(RandomSeed(), 100u); // the thread's own generator, untouched meanwhile

    // Each engine starts from the time of day, as the shared seed did.
    EXPECT_LT(TImageProcessor().random().seed, 24u * 60 * 60 * 1000);
}

TEST(ImagingRandom, RandomizeUsesTimeOfDay)
{
    // The seed is checked to be below the number of milliseconds in a day.
    Randomize();
    EXPECT_LT(RandomSeed(), 24u * 60 * 60 * 1000);
}
