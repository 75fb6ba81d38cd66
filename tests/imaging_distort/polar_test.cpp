// Polar distortions, the loupe, the sine wave and the twirls: hand-computed mappings on position
// pictures (pixel (x, y) holds (x, y, 200)), identities at zero amount, seeded outputs.
#include "distort_test_util.h"

#include "engine/random.h"
#include "ops/distortions/distortion_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace mirovex;
using namespace distorttest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kBg = 9; // background grey: its blue is not 200, so it reads back as "#"

using Op = std::function<bool(TImageProcessor&)>;

/// The map after op; the seed is set after the engine is made (making one seeds from the clock).
std::string mapAfter(const QImage& picture, const Op& op, bool* ok = nullptr, uint32_t seed = 1)
{
    TImageProcessor p;
    p.setPicture(picture);
    SetRandomSeed(seed);
    const bool done = op(p);
    if (ok) *ok = done;
    return mapText(result(p));
}

} // namespace

TEST(DistortPolar, FishEyeOnFiveByFiveByHand)
{
    // Centre (2, 2), e = 2, rho' = rho^2 / 2. Next to the centre rho' = 0.5 rounds to 0 (half to
    // even), so the four neighbours take the centre; the corners map to (-1, -1) and beyond.
    bool ok = false;
    EXPECT_EQ(mapAfter(
                  positionImage(5, 5), [](TImageProcessor& p) { return FishEye(p, kBg, kBg, kBg); }, &ok),
        "# 1.0 2.0 3.0 #|0.1 1.1 2.2 3.1 4.1|0.2 2.2 2.2 2.2 4.2|0.3 1.3 2.2 3.3 4.3|# 1.4 2.4 3.4 #");
    EXPECT_TRUE(ok);
}

TEST(DistortPolar, FishEyeOnOnePixelSideIsRefused)
{
    const QSize sizes[] = {{1, 1}, {1, 9}, {9, 1}};
    for (const QSize& s : sizes) {
        SCOPED_TRACE(s.width() * 100 + s.height());
        TImageProcessor p;
        const QImage picture = levelsImage(s.width(), s.height());
        p.setPicture(picture);
        EXPECT_FALSE(FishEye(p, 0, 0, 0));
        EXPECT_EQ(p.Picture(), picture);
    }
    // Two pixels are enough: e = 1, and every pixel maps to itself ((0, 0): rho' = 2 at 135 degrees).
    TImageProcessor p;
    p.setPicture(positionImage(2, 2));
    EXPECT_TRUE(FishEye(p, kBg, kBg, kBg));
    EXPECT_EQ(mapText(result(p)), "0.0 1.0|0.1 1.1");
}

TEST(DistortPolar, HandComputedPixels)
{
    // Each row: the operation on a position picture, one output pixel and the source it takes
    // ("#" for the background).
    const struct {
        const char* name;
        int w, h;
        Op op;
        int x, y;
        const char* source;
    } rows[] = {
        // Twist about (0, 5) by 100: 1 degree per pixel of radius; at radius 10 the angle is 10
        // degrees: (10 cos, 10 sin) = (9.85, 1.74) -> (10, 2), so the source is (10, 5 - 2).
        {"TwistCentre", 12, 8, [](TImageProcessor& p) { return Twist(p, 0, 5, 100, kBg, kBg, kBg); }, 0, 5, "0.5"},
        {"TwistRadius10", 12, 8, [](TImageProcessor& p) { return Twist(p, 0, 5, 100, kBg, kBg, kBg); }, 10, 5, "10.3"},
        {"TwistBackwards", 12, 8, [](TImageProcessor& p) { return Twist(p, 0, 5, -100, kBg, kBg, kBg); }, 10, 5,
            "10.7"},
        {"TwistClamped", 12, 8, [](TImageProcessor& p) { return Twist(p, 0, 5, 5000, kBg, kBg, kBg); }, 10, 5, "10.3"},
        {"TwistOffGrid", 12, 8, [](TImageProcessor& p) { return Twist(p, 0, 0, 100, kBg, kBg, kBg); }, 10, 0, "#"},
        // Punch, k = -0.002: rho 10 -> 10 (1 - e^-0.2) = 1.81 -> 2.
        {"Punch", 30, 5, [](TImageProcessor& p) { return Punch(p, 5, 2, 1); }, 15, 2, "7.2"},
        // amount 100: k = -0.00002, rho' = 0.02 -> the centre.
        {"PunchWeak", 30, 5, [](TImageProcessor& p) { return Punch(p, 5, 2, 100); }, 15, 2, "5.2"},
        // Pinch: rho 10 -> 10 (e^-0.2 + 1) = 18.19 -> 18.
        {"Pinch", 30, 5, [](TImageProcessor& p) { return Pinch(p, 5, 2, 1, kBg, kBg, kBg); }, 15, 2, "23.2"},
        {"PinchOffGrid", 30, 5, [](TImageProcessor& p) { return Pinch(p, 5, 2, 1, kBg, kBg, kBg); }, 20, 2, "#"},
        // Loupe about (5, 5), radius 10, strength 3: f = 3 / distance, source = offset / f.
        {"LoupeAtStrength", 11, 11, [](TImageProcessor& p) { return Loupe(p, 5, 5, 10, 3); }, 8, 5, "8.5"},
        {"LoupeNear", 11, 11, [](TImageProcessor& p) { return Loupe(p, 5, 5, 10, 3); }, 6, 5, "5.5"},
        {"LoupeTwo", 11, 11, [](TImageProcessor& p) { return Loupe(p, 5, 5, 10, 3); }, 7, 5, "6.5"},
        {"LoupeFour", 11, 11, [](TImageProcessor& p) { return Loupe(p, 5, 5, 10, 3); }, 9, 5, "10.5"},
        {"LoupeLimited", 11, 11, [](TImageProcessor& p) { return Loupe(p, 5, 5, 10, 3); }, 10, 5, "10.5"},
        {"LoupeOutsideRadius", 11, 11, [](TImageProcessor& p) { return Loupe(p, 5, 5, 2, 1); }, 8, 5, "8.5"},
        {"LoupeCentre", 11, 11, [](TImageProcessor& p) { return Loupe(p, 5, 5, 10, 3); }, 5, 5, "5.5"},
        // Twirl about (0, 0) by 90 degrees on 10 x 10: R = 10. (0, 3): phi = 0, l = 0.3,
        // phi' = 0.7 x pi/2 = 1.0996: (3 sin, 3 cos) = (2.67, 1.36) -> (3, 1).
        {"TwirlInside", 10, 10, [](TImageProcessor& p) { return Twirl(p, 0, 0, 90); }, 0, 3, "3.1"},
        // (3, 0): phi = pi/2 -> phi' = 2.67: (1.36, -2.67) -> (1, -3), off the grid: Twirl keeps
        // the pixel, TwirlEx paints the background.
        {"TwirlKeeps", 10, 10, [](TImageProcessor& p) { return Twirl(p, 0, 0, 90); }, 3, 0, "3.0"},
        {"TwirlExPaints", 10, 10, [](TImageProcessor& p) { return TwirlEx(p, 0, 0, 90, kBg, kBg, kBg); }, 3, 0, "#"},
        // Negative angles turn the other way: phi' = -1.0996: (-2.67, 1.36) -> off the grid.
        {"TwirlNegative", 10, 10, [](TImageProcessor& p) { return TwirlEx(p, 0, 0, -90, kBg, kBg, kBg); }, 0, 3, "#"},
        // Farther than R from the centre nothing moves.
        {"TwirlFar", 10, 10, [](TImageProcessor& p) { return Twirl(p, 0, 0, 90); }, 9, 9, "9.9"},
        {"TwirlExFar", 10, 10, [](TImageProcessor& p) { return TwirlEx(p, 0, 0, 720, kBg, kBg, kBg); }, 8, 7, "8.7"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        p.setPicture(positionImage(row.w, row.h));
        ASSERT_TRUE(row.op(p));
        const Rgb c = at(result(p), row.x, row.y);
        const std::string got = c.b == 200 ? std::to_string(c.r) + "." + std::to_string(c.g) : "#";
        EXPECT_EQ(got, row.source);
    }
}

TEST(DistortPolar, SineWaveByHand)
{
    // 90 degrees per row: row 1 takes x + 10, row 2 stays (sin 180 is 0), row 3 takes x - 10.
    const auto wave
        = [](float fx) { return [fx](TImageProcessor& p) { return SineWave(p, 10, 0, fx, 0, kBg, kBg, kBg); }; };
    TImageProcessor p;
    p.setPicture(positionImage(20, 4));
    ASSERT_TRUE(wave(90)(p));
    const QImage out = result(p);
    for (int x = 0; x < 20; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(out, x, 0), (Rgb {x, 0, 200}));
        EXPECT_EQ(at(out, x, 1), x < 10 ? (Rgb {x + 10, 1, 200}) : (Rgb {kBg, kBg, kBg}));
        EXPECT_EQ(at(out, x, 2), (Rgb {x, 2, 200}));
        EXPECT_EQ(at(out, x, 3), x >= 10 ? (Rgb {x - 10, 3, 200}) : (Rgb {kBg, kBg, kBg}));
    }
    // Frequencies are rounded and limited to 0..100 before use.
    const std::string ninety = mapAfter(positionImage(20, 4), wave(90));
    EXPECT_EQ(mapAfter(positionImage(20, 4), wave(90.4f)), ninety);
    EXPECT_EQ(mapAfter(positionImage(20, 4), wave(1e9f)), mapAfter(positionImage(20, 4), wave(100)));
    EXPECT_EQ(mapAfter(positionImage(20, 4), wave(-7)), mapText(positionImage(20, 4)));
    // Vertical: column 1 at 90 degrees per column takes y + amplitude (limited to 100).
    TImageProcessor q;
    q.setPicture(positionImage(3, 120));
    ASSERT_TRUE(SineWave(q, 0, 500, 0, 90, kBg, kBg, kBg));
    EXPECT_EQ(at(result(q), 1, 0), (Rgb {1, 100, 200}));
    EXPECT_EQ(at(result(q), 1, 19), (Rgb {1, 119, 200}));
    EXPECT_EQ(at(result(q), 1, 20), (Rgb {kBg, kBg, kBg}));
}

TEST(DistortPolar, ZeroAmountIsIdentity)
{
    const QImage picture = levelsImage(13, 9);
    const struct {
        const char* name;
        Op op;
    } rows[] = {
        {"Twist", [](TImageProcessor& p) { return Twist(p, 6, 4, 0, 1, 2, 3); }},
        {"TwistFarCentre", [](TImageProcessor& p) { return Twist(p, -300, 700, 0, 1, 2, 3); }},
        {"Twirl", [](TImageProcessor& p) { return Twirl(p, 6, 4, 0); }},
        {"TwirlEx", [](TImageProcessor& p) { return TwirlEx(p, 3, 2, 0, 1, 2, 3); }},
        {"TwirlExFullTurn", [](TImageProcessor& p) { return TwirlEx(p, 6, 4, 0, 1, 2, 3); }},
        {"SineWaveNoAmplitude", [](TImageProcessor& p) { return SineWave(p, 0, 0, 45, 30, 1, 2, 3); }},
        {"SineWaveNoFrequency", [](TImageProcessor& p) { return SineWave(p, 100, 100, 0, 0, 1, 2, 3); }},
        {"SineWaveNegativeAmplitude", [](TImageProcessor& p) { return SineWave(p, -5, -5, 45, 30, 1, 2, 3); }},
        {"LoupeStrengthAtRadius1", [](TImageProcessor& p) { return Loupe(p, 6, 4, 1, 1); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        p.setPicture(picture);
        ASSERT_TRUE(row.op(p));
        EXPECT_EQ(result(p), picture);
    }
}

TEST(DistortPolar, ExplodeAndImplodeDrawOnceForEveryPixel)
{
    // Pixel (0, 0) about (2, 2): rho = 2 sqrt 2 at 135 degrees, so the source is
    // (2 + round(-2 k), 2 - round(2 k)) with k = 1 - r (Explode) or 1 + r (Implode), r the first
    // draw of the generator.
    for (uint32_t seed : {1u, 99u, 123456789u, 4000000000u}) {
        SCOPED_TRACE(seed);
        Lcg model {seed};
        const double r = model.nextFloat();
        const int shrink = int(std::nearbyint(2.0 * (1.0 - r))), grow = int(std::nearbyint(2.0 * (1.0 + r)));
        TImageProcessor p;
        p.setPicture(positionImage(5, 5));
        SetRandomSeed(seed);
        ASSERT_TRUE(Explode(p, 2, 2, 100));
        EXPECT_EQ(at(result(p), 0, 0), (Rgb {2 - shrink, 2 - shrink, 200}));
        // 25 pixels, one draw each.
        for (int i = 1; i < 25; ++i)
            model.step();
        EXPECT_EQ(RandomSeed(), model.seed);

        TImageProcessor q;
        q.setPicture(positionImage(5, 5));
        SetRandomSeed(seed);
        ASSERT_TRUE(Implode(q, 2, 2, 100, kBg, kBg, kBg));
        const Rgb expected = grow > 2 ? Rgb {kBg, kBg, kBg} : Rgb {2 - grow, 2 - grow, 200};
        EXPECT_EQ(at(result(q), 0, 0), expected);
    }
}

TEST(DistortPolar, SeededGoldenOutputs)
{
    // Checked once against a separate model of the formulas (singles for rho and theta, the
    // generator's definition) written in Python; a change of draw order or precision shows here.
    const struct {
        const char* name;
        Op op;
        const char* golden;
    } rows[] = {
        {"Explode", [](TImageProcessor& p) { return Explode(p, 3, 2, 60); },
            "1.1 2.1 2.0 3.1 4.0 4.1 6.0|0.1 2.1 2.1 3.1 4.1 4.2 6.1|1.2 1.2 2.2 3.2 3.2 5.2 6.2|1.3 1.3 2.3 3.3 4.3 "
            "4.2 5.3|1.3 1.4 2.3 3.3 4.3 5.4 5.3"},
        {"Implode", [](TImageProcessor& p) { return Implode(p, 3, 2, 60, kBg, kBg, kBg); },
            "# # 2.0 # 4.0 # 6.0|0.1 0.1 2.1 3.1 4.1 6.0 6.1|# 1.2 2.2 3.2 5.2 5.2 6.2|# 1.3 2.3 3.3 4.3 6.4 #|# 1.4 # "
            "# # 5.4 #"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mapAfter(positionImage(7, 5), row.op, nullptr, 20261212), row.golden);
    }
}

TEST(DistortPolar, NonFiniteFrequencyIsRefused)
{
    const float bad[] = {kNaN, kInf, -kInf};
    for (float f : bad) {
        SCOPED_TRACE(f);
        TImageProcessor p;
        const QImage picture = levelsImage(4, 3);
        p.setPicture(picture);
        EXPECT_FALSE(SineWave(p, 10, 10, f, 1, 0, 0, 0));
        EXPECT_FALSE(SineWave(p, 10, 10, 1, f, 0, 0, 0));
        EXPECT_EQ(p.Picture(), picture);
    }
}

TEST(DistortPolar, ExtremeCentresStayInTheGrid)
{
    // Offsets are computed in 64 bits: the extreme centres map every pixel off the grid (or, for
    // the loupe, onto a border) without overflow.
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const Op ops[] = {
        [&](TImageProcessor& p) { return Twist(p, lo, hi, 100, kBg, kBg, kBg); },
        [&](TImageProcessor& p) { return Explode(p, hi, lo, 100); },
        [&](TImageProcessor& p) { return Implode(p, lo, lo, 100, kBg, kBg, kBg); },
        [&](TImageProcessor& p) { return Punch(p, hi, hi, 1); },
        [&](TImageProcessor& p) { return Pinch(p, lo, hi, 1, kBg, kBg, kBg); },
        [&](TImageProcessor& p) { return Loupe(p, lo, hi, 250, 1); },
        [&](TImageProcessor& p) { return Twirl(p, lo, hi, lo); },
        [&](TImageProcessor& p) { return TwirlEx(p, hi, lo, hi, kBg, kBg, kBg); },
    };
    for (size_t i = 0; i < std::size(ops); ++i) {
        SCOPED_TRACE(i);
        TImageProcessor p;
        p.setPicture(positionImage(4, 3));
        EXPECT_TRUE(ops[i](p));
        EXPECT_EQ(result(p).size(), QSize(4, 3));
    }
}
