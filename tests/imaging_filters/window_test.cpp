// The window filters against their direct forms (every cell of every window visited) for radii 1,
// 2, 7 and 100, and the hand-worked cases of each.
#include "filters_test_util.h"
#include "ops/filters/filter_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace mirovex;
using filtertest::at;
using filtertest::makeImage;
using filtertest::Rgb;

namespace {

int channel(const Rgb& c, int ch)
{
    return ch == 0 ? c.r : (ch == 1 ? c.g : c.b);
}

// Applies `cell(ch, value)` to every cell of the window of radius r around (x, y) that lies in
// the picture (and in the circle when asked), per channel.
void forWindow(const QImage& in, int x, int y, int r, bool circle, const std::function<void(int, int)>& cell)
{
    for (int yy = std::max(0, y - r); yy <= std::min(in.height() - 1, y + r); ++yy)
        for (int xx = std::max(0, x - r); xx <= std::min(in.width() - 1, x + r); ++xx) {
            if (circle && (xx - x) * (xx - x) + (yy - y) * (yy - y) > r * r) continue;
            const Rgb c = at(in, xx, yy);
            for (int ch = 0; ch < 3; ++ch)
                cell(ch, channel(c, ch));
        }
}

QImage directBlur(const QImage& in, int r)
{
    return makeImage(in.width(), in.height(), [&](int x, int y) {
        int sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
        forWindow(in, x, y, r, false, [&](int ch, int v) {
            sum[ch] += v;
            ++count[ch];
        });
        return Rgb {sum[0] / count[0], sum[1] / count[1], sum[2] / count[2]};
    });
}

QImage directRank(const QImage& in, int r, bool circle, bool maximum)
{
    return makeImage(in.width(), in.height(), [&](int x, int y) {
        int v[3];
        std::fill(v, v + 3, maximum ? 0 : 255);
        forWindow(in, x, y, r, circle,
            [&](int ch, int value) { v[ch] = maximum ? std::max(v[ch], value) : std::min(v[ch], value); });
        return Rgb {v[0], v[1], v[2]};
    });
}

QImage directOil(const QImage& in, int r)
{
    return makeImage(in.width(), in.height(), [&](int x, int y) {
        std::array<std::array<int, 256>, 3> hist {};
        forWindow(in, x, y, r, false, [&](int ch, int v) { ++hist[static_cast<size_t>(ch)][static_cast<size_t>(v)]; });
        int mode[3];
        for (size_t ch = 0; ch < 3; ++ch)
            mode[ch] = static_cast<int>(std::max_element(hist[ch].begin(), hist[ch].end()) - hist[ch].begin());
        return Rgb {mode[0], mode[1], mode[2]};
    });
}

struct WindowCase {
    const char* name;
    std::function<bool(TImageProcessor&, int)> run;
    std::function<QImage(const QImage&, int)> direct;
};

const WindowCase kWindowCases[] = {
    {"Blur", [](TImageProcessor& p, int r) { return Blur(p, r, false); }, directBlur},
    {"MaximumSquare", [](TImageProcessor& p, int r) { return Maximum(p, TxBlockShape::bsSquare, r, false); },
        [](const QImage& in, int r) { return directRank(in, r, false, true); }},
    {"MaximumCircle", [](TImageProcessor& p, int r) { return Maximum(p, TxBlockShape::bsCircle, r, false); },
        [](const QImage& in, int r) { return directRank(in, r, true, true); }},
    {"MinimumSquare", [](TImageProcessor& p, int r) { return Minimum(p, TxBlockShape::bsSquare, r, false); },
        [](const QImage& in, int r) { return directRank(in, r, false, false); }},
    {"MinimumCircle", [](TImageProcessor& p, int r) { return Minimum(p, TxBlockShape::bsCircle, r, false); },
        [](const QImage& in, int r) { return directRank(in, r, true, false); }},
    {"MinimumOtherShape", [](TImageProcessor& p, int r) { return Minimum(p, static_cast<TxBlockShape>(7), r, false); },
        [](const QImage& in, int r) { return directRank(in, r, false, false); }},
    {"OilPainting", [](TImageProcessor& p, int r) { return OilPainting(p, r, false); }, directOil},
};

TEST(FilterWindows, EqualToTheDirectForm)
{
    // 205 columns let the 201-wide window slide; the few-valued pictures give the oil painting ties.
    const QSize sizes[] = {{23, 17}, {205, 3}, {3, 205}, {1, 1}, {2, 2}, {1, 9}};
    for (const WindowCase& c : kWindowCases)
        for (int r : {1, 2, 7, 100})
            for (const QSize& size : sizes)
                for (bool few : {false, true}) {
                    // Ties matter to the oil painting only.
                    if (few && std::string(c.name) != "OilPainting") continue;
                    SCOPED_TRACE(testing::Message()
                        << c.name << " r " << r << " " << size.width() << "x" << size.height() << (few ? " few" : ""));
                    const QImage in = few ? filtertest::fewValuesImage(size.width(), size.height(), 3 + r)
                                          : filtertest::randomImage(size.width(), size.height(), 9 + r);
                    TImageProcessor p;
                    p.setPicture(in);
                    ASSERT_TRUE(c.run(p, r));
                    ASSERT_EQ(filtertest::result(p), c.direct(in, r));
                }
}

TEST(FilterWindows, HandWorkedPixels)
{
    // The 3 x 3 picture: red 10 * (1 + x + 3y), green 0 but 200 at the corners, blue 7 but 1 at (1, 0).
    const QImage in = makeImage(3, 3, [](int x, int y) {
        const bool corner = (x != 1) && (y != 1);
        return Rgb {10 * (1 + x + 3 * y), corner ? 200 : 0, (x == 1 && y == 0) ? 1 : 7};
    });
    struct Case {
        const char* name;
        std::function<bool(TImageProcessor&)> run;
        int x, y;
        Rgb expected;
    };
    const Case cases[] = {
        // A corner averages the 4 pixels of the window in the grid: (10+20+40+50)/4, 200/4, (7+1+7+7)/4.
        {"BlurCorner", [](TImageProcessor& p) { return Blur(p, 1, false); }, 0, 0, {30, 50, 5}},
        // The centre averages all 9: 450/9, 800/9 = 88.9 truncated, 57/9 = 6.3.
        {"BlurCentre", [](TImageProcessor& p) { return Blur(p, 1, false); }, 1, 1, {50, 88, 6}},
        // The circle of radius 1 is the centre and its four neighbours: no corner's 200.
        {"MaximumCircle", [](TImageProcessor& p) { return Maximum(p, TxBlockShape::bsCircle, 1, false); }, 1, 1,
            {80, 0, 7}},
        {"MaximumSquare", [](TImageProcessor& p) { return Maximum(p, TxBlockShape::bsSquare, 1, false); }, 1, 1,
            {90, 200, 7}},
        {"MinimumCircle", [](TImageProcessor& p) { return Minimum(p, TxBlockShape::bsCircle, 1, false); }, 2, 2,
            {60, 0, 7}},
        // Green in the window of the centre: five 0s against four 200s; blue: eight 7s.
        {"OilPaintingCentre", [](TImageProcessor& p) { return OilPainting(p, 1, false); }, 1, 1, {10, 0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(in);
        ASSERT_TRUE(c.run(p));
        EXPECT_EQ(at(filtertest::result(p), c.x, c.y), c.expected);
    }
}

TEST(FilterWindows, OilPaintingTieGoesToTheLowerValue)
{
    // Two pixels, both in each other's window: every value counted once, so the lowest wins.
    TImageProcessor p;
    p.setPicture(makeImage(2, 1, [](int x, int) { return x == 0 ? Rgb {9, 200, 4} : Rgb {3, 201, 250}; }));
    ASSERT_TRUE(OilPainting(p, 1, false));
    const QImage out = filtertest::result(p);
    EXPECT_EQ(at(out, 0, 0), (Rgb {3, 200, 4}));
    EXPECT_EQ(at(out, 1, 0), (Rgb {3, 200, 4}));
}

TEST(FilterWindows, WindStreaks)
{
    // A bright pixel at (5, 5) on black, amount 3: a pixel sees 4 samples and the mean counts one
    // more, 255 / 5 = 51, wherever the bright pixel is among its samples.
    auto bright = [](int x, int y) { return x == 5 && y == 5 ? Rgb {255, 255, 255} : Rgb {0, 0, 0}; };
    struct Case {
        const char* name;
        float direction;
        int x, y;
        int red;
    };
    const Case cases[] = {
        {"EastNext", 0, 6, 5, 51},
        {"EastLast", 0, 8, 5, 51},
        {"EastBeyond", 0, 9, 5, 0},
        {"EastNotBehind", 0, 4, 5, 0},
        {"EastSource", 0, 5, 5, 255},
        {"NorthNext", 90, 5, 4, 51},
        {"NorthLast", 90, 5, 2, 51},
        {"NorthNotBelow", 90, 5, 6, 0},
        {"RoundedDirection", 89.6f, 5, 3, 51},
        {"LimitedDirection", 450, 6, 5, 51}, // limited to 360: east
        {"LimitedDirectionNotNorth", 450, 5, 4, 0},
        {"WestNext", -180, 4, 5, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(makeImage(11, 11, bright));
        ASSERT_TRUE(Wind(p, 3, c.direction, false));
        const QImage out = filtertest::result(p);
        EXPECT_EQ(at(out, c.x, c.y).r, c.red);
    }
}

TEST(FilterWindows, WindKeepsUniformGreyAndRefusesNaN)
{
    const QImage grey = makeImage(6, 4, [](int, int) { return Rgb {128, 128, 128}; });
    TImageProcessor p;
    p.setPicture(grey);
    ASSERT_TRUE(Wind(p, 100, 33, false));
    EXPECT_EQ(filtertest::result(p), grey);
    EXPECT_FALSE(Wind(p, 3, std::numeric_limits<float>::quiet_NaN(), false));
}

TEST(FilterWindows, Emboss)
{
    // Pixel p = (100, 50, 200) at (2, 2) of a 5 x 5 picture whose other pixels are (40, 60, 10);
    // the neighbour at the offset of the direction is then (40, 60, 10) or p itself at the border.
    auto picture = [](int x, int y) { return x == 2 && y == 2 ? Rgb {100, 50, 200} : Rgb {40, 60, 10}; };
    struct Case {
        const char* name;
        TxEmbossDirection direction;
        int amount, bias;
        bool monochrome;
        int x, y;
        Rgb expected;
    };
    // Colour: bias + p - n clamped: 128 + 100 - 40, 128 + 50 - 60, 128 + 200 - 10 -> (188, 118, 255).
    // Monochrome against the west neighbour: 0.299*100 + 0.587*50 + 0.114*200 = 82.05 -> 82 and
    // 0.299*40 + 0.587*60 + 0.114*10 = 48.32 -> 48.
    const Case cases[] = {
        {"North", TxEmbossDirection::edNorth, 1, 128, false, 2, 2, {188, 118, 255}},
        {"NorthReadsBelow", TxEmbossDirection::edNorth, 1, 128, false, 2, 1, {68, 138, 0}},
        {"SouthWestFar", TxEmbossDirection::edSouthWest, 2, 128, false, 2, 2, {188, 118, 255}},
        {"BorderClampsToItself", TxEmbossDirection::edEast, 10, 7, false, 4, 0, {7, 7, 7}},
        {"Monochrome", TxEmbossDirection::edWest, 1, 0, true, 2, 2, {34, 34, 34}},
        {"BiasClamped", TxEmbossDirection::edWest, 1, 999, false, 0, 0, {255, 255, 255}},
        {"OtherDirectionIsNoOffset", static_cast<TxEmbossDirection>(9), 1, 20, false, 2, 2, {20, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(makeImage(5, 5, picture));
        ASSERT_TRUE(Emboss(p, c.direction, c.amount, c.bias, c.monochrome, false));
        EXPECT_EQ(at(filtertest::result(p), c.x, c.y), c.expected);
    }
}

TEST(FilterWindows, Mosaic)
{
    const QImage in = makeImage(5, 4, [](int x, int y) { return Rgb {x, y, 10 * x + y}; });
    {
        // Cells of 2 x 2 take their pixel (1, 1); the fifth column's centre (5, y) is outside.
        TImageProcessor p;
        p.setPicture(in);
        ASSERT_TRUE(Mosaic(p, 2, 2, false));
        const QImage out = filtertest::result(p);
        EXPECT_EQ(at(out, 0, 0), (Rgb {1, 1, 11}));
        EXPECT_EQ(at(out, 3, 2), (Rgb {3, 3, 33}));
        EXPECT_EQ(at(out, 4, 3), (Rgb {4, 3, 43}));
    }
    {
        // cellWidth is limited to width div 2 = 2.
        TImageProcessor p;
        p.setPicture(in);
        ASSERT_TRUE(Mosaic(p, 50, 1, false));
        EXPECT_EQ(at(filtertest::result(p), 2, 0), (Rgb {3, 0, 30}));
    }
    // One pixel wide: the limit is 0 and the member fails.
    const QImage column = makeImage(1, 6, [](int, int y) { return Rgb {y, y, y}; });
    TImageProcessor p;
    p.setPicture(column);
    EXPECT_FALSE(Mosaic(p, 1, 1, false));
    EXPECT_EQ(p.Picture(), column);
    EXPECT_TRUE(Mosaic(p, 0, 2, false)); // below 1: cell width 1
}

TEST(FilterWindows, PolarFilters)
{
    // Red x * 10 along a 5 x 1 strip; the centre at (2, 0).
    const QImage strip = makeImage(5, 1, [](int x, int) { return Rgb {10 * x, 0, 0}; });
    struct Case {
        const char* name;
        std::function<bool(TImageProcessor&)> run;
        std::array<int, 5> reds;
    };
    const Case cases[] = {
        // Radius 2 around (4, 0) samples radii 1, 2, 3 on the ray: 30 and 40 in the grid -> 35;
        // at (0, 0) the ray points left: 10 and 0 -> 5; at the centre radii -1, 0, 1 -> 20.
        {"Radial", [](TImageProcessor& p) { return BlurRadial(p, 2, 0, 1, false); }, {5, 10, 20, 30, 35}},
        // Turning by 0.005 radians per step moves no sample on so short a radius.
        {"Tangential", [](TImageProcessor& p) { return BlurTangential(p, 2, 0, 1, false); }, {0, 10, 20, 30, 40}},
        // Rings of width 2 around (0, 0): radius 1 -> 0, 3 -> 2.
        {"Concentric", [](TImageProcessor& p) { return MosaicConcentric(p, 0, 0, 2); }, {0, 0, 20, 20, 40}},
        // Size limited to 2 from below.
        {"ConcentricSmallSize", [](TImageProcessor& p) { return MosaicConcentric(p, 0, 0, -5); }, {0, 0, 20, 20, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(strip);
        ASSERT_TRUE(c.run(p));
        const QImage out = filtertest::result(p);
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(at(out, x, 0).r, c.reds[static_cast<size_t>(x)]) << x;
    }
    // Far from the centre a turn of 0.005 radians moves the samples off a 1-row strip: each pixel
    // keeps its own value.
    TImageProcessor p;
    p.setPicture(strip);
    ASSERT_TRUE(BlurTangential(p, 1000, 1000, 2, false));
    EXPECT_EQ(filtertest::result(p), strip);
}

TEST(FilterWindows, GradientBlurReadsTheGridItRewrites)
{
    // 3 x 1, centre (0, 0): the farthest corner (3, 1) is sqrt(10) -> 3 away. Amount 3 gives radius
    // 0 at x = 0, 1 at x = 1 and 2 at x = 2. x = 1: (0 + 90 + 30) / 3 = 40; x = 2 sees the new 40:
    // (0 + 40 + 30) / 3 = 23 (from the unfiltered copy it would be 40).
    const QImage in = makeImage(3, 1, [](int x, int) { return Rgb {x == 1 ? 90 : 30 * (x / 2), 0, 0}; });
    TImageProcessor p;
    p.setPicture(in);
    ASSERT_TRUE(BlurGradient(p, 0, 0, 3, false));
    QImage out = filtertest::result(p);
    EXPECT_EQ(at(out, 0, 0).r, 0);
    EXPECT_EQ(at(out, 1, 0).r, 40);
    EXPECT_EQ(at(out, 2, 0).r, 23);
    // Reversed: radius (1 - d / 3) * 3 = 3, 2, 1: x = 0 -> 40, x = 1 -> (40 + 90 + 30) / 3 = 53,
    // x = 2 -> (53 + 30) / 2 = 41.
    p.setPicture(in);
    ASSERT_TRUE(BlurGradient(p, 0, 0, 3, true));
    out = filtertest::result(p);
    EXPECT_EQ(at(out, 0, 0).r, 40);
    EXPECT_EQ(at(out, 1, 0).r, 53);
    EXPECT_EQ(at(out, 2, 0).r, 41);
}

TEST(FilterWindows, OutOfRangeArgumentsAreClamped)
{
    // Never an error: a value outside its range acts as the nearest end of it.
    struct Case {
        const char* name;
        std::function<bool(TImageProcessor&)> outside, nearest;
    };
    const Case cases[] = {
        {"BlurZero", [](TImageProcessor& p) { return Blur(p, 0, false); },
            [](TImageProcessor& p) { return Blur(p, 1, false); }},
        {"BlurHuge", [](TImageProcessor& p) { return Blur(p, 1 << 30, false); },
            [](TImageProcessor& p) { return Blur(p, 100, false); }},
        {"MaximumZero", [](TImageProcessor& p) { return Maximum(p, TxBlockShape::bsCircle, 0, false); },
            [](TImageProcessor& p) { return Maximum(p, TxBlockShape::bsCircle, 1, false); }},
        {"OilNegative", [](TImageProcessor& p) { return OilPainting(p, -5, false); },
            [](TImageProcessor& p) { return OilPainting(p, 1, false); }},
        {"EmbossZero", [](TImageProcessor& p) { return Emboss(p, TxEmbossDirection::edEast, 0, -9, false, false); },
            [](TImageProcessor& p) { return Emboss(p, TxEmbossDirection::edEast, 1, 0, false, false); }},
        {"EmbossFar", [](TImageProcessor& p) { return Emboss(p, TxEmbossDirection::edEast, 99, 5, false, false); },
            [](TImageProcessor& p) { return Emboss(p, TxEmbossDirection::edEast, 10, 5, false, false); }},
        {"WindZero", [](TImageProcessor& p) { return Wind(p, 0, 10, false); },
            [](TImageProcessor& p) { return Wind(p, 1, 10, false); }},
        {"ConcentricOne", [](TImageProcessor& p) { return MosaicConcentric(p, 3, 2, 1); },
            [](TImageProcessor& p) { return MosaicConcentric(p, 3, 2, 2); }},
        {"RadialZero", [](TImageProcessor& p) { return BlurRadial(p, 3, 2, 0, false); },
            [](TImageProcessor& p) { return BlurRadial(p, 3, 2, 1, false); }},
        {"GradientHuge", [](TImageProcessor& p) { return BlurGradient(p, 3, 2, 500, false); },
            [](TImageProcessor& p) { return BlurGradient(p, 3, 2, 100, false); }},
    };
    const QImage in = filtertest::randomImage(9, 7, 41);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor a, b;
        a.setPicture(in);
        b.setPicture(in);
        ASSERT_TRUE(c.outside(a));
        ASSERT_TRUE(c.nearest(b));
        EXPECT_EQ(filtertest::result(a), filtertest::result(b));
        EXPECT_NE(filtertest::result(a), in);
    }
}

TEST(FilterWindows, CentresAtTheEndsOfTheRange)
{
    // Offsets from a centre near the ends of the long range do not overflow (the sanitizers watch).
    const std::array<int32_t, 2> ends[]
        = {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {-2147483000, 2147483000}, {INT32_MIN, INT32_MIN}};
    const QImage in = filtertest::randomImage(4, 3, 2);
    for (const auto& [c, d] : ends) {
        SCOPED_TRACE(testing::Message() << c << " " << d);
        TImageProcessor p;
        p.setPicture(in);
        EXPECT_TRUE(BlurRadial(p, c, d, 3, false));
        EXPECT_TRUE(BlurTangential(p, d, c, 3, false));
        EXPECT_TRUE(MosaicConcentric(p, c, d, 5));
        EXPECT_TRUE(BlurGradient(p, c, c, 5, true));
        EXPECT_EQ(p.Picture().size(), in.size());
    }
}

TEST(FilterWindows, SelectionKeepsUnselectedPixels)
{
    const QImage in = filtertest::randomImage(8, 7, 99);
    const std::function<bool(TImageProcessor&)> members[] = {
        [](TImageProcessor& p) { return Blur(p, 2, true); },
        [](TImageProcessor& p) { return Maximum(p, TxBlockShape::bsCircle, 2, true); },
        [](TImageProcessor& p) { return Minimum(p, TxBlockShape::bsSquare, 2, true); },
        [](TImageProcessor& p) { return OilPainting(p, 2, true); },
        [](TImageProcessor& p) { return Wind(p, 4, 30, true); },
        [](TImageProcessor& p) { return Emboss(p, TxEmbossDirection::edEast, 2, 128, true, true); },
        [](TImageProcessor& p) { return Mosaic(p, 3, 3, true); },
        [](TImageProcessor& p) { return BlurRadial(p, 3, 3, 4, true); },
    };
    int index = 0;
    for (const auto& run : members) {
        SCOPED_TRACE(index++);
        TImageProcessor whole;
        whole.setPicture(in);
        ASSERT_TRUE(run(whole)); // selection empty until checkered below: nothing changes
        EXPECT_EQ(filtertest::result(whole), in);
        TImageProcessor p;
        p.setPicture(in);
        filtertest::selectChecker(p);
        ASSERT_TRUE(run(p));
        const QImage out = filtertest::result(p);
        int changed = 0;
        for (int y = 0; y < in.height(); ++y)
            for (int x = 0; x < in.width(); ++x) {
                if ((x + y) % 2 != 0)
                    EXPECT_EQ(at(out, x, y), at(in, x, y)) << x << "," << y;
                else
                    changed += at(out, x, y) != at(in, x, y);
            }
        EXPECT_GT(changed, 0);
    }
}

} // namespace
