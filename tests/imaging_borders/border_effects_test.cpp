// Eroded, faded and irregular borders: seeded golden outputs, models of the draws built from the
// generator's definition, and rings worked out with exact fractions.
#include "borders_test_util.h"

#include "engine/image_processor.h"
#include "engine/random.h"
#include "ops/borders/border_ops.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirovex;
using namespace borderstest;

namespace {

constexpr Rgb kColour {255, 0, 128};

/// The eroded border drawn from the model generator: '#' where the pixel takes the colour.
std::vector<std::string> erodeModel(int w, int h, int s, uint32_t seed)
{
    Lcg rnd {seed};
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool keep = rnd.nextInt(s) < x;
            if (keep) keep = x < w - rnd.nextInt(s) - 1;
            if (keep) keep = rnd.nextInt(s) < y;
            if (keep) keep = y < h - rnd.nextInt(s) - 1;
            if (!keep) rows[size_t(y)][size_t(x)] = '#';
        }
    return rows;
}

/// The irregular border drawn from the model generator.
std::vector<std::string> irregularModel(int w, int h, int s, uint32_t seed)
{
    Lcg rnd {seed};
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
    auto paint = [&](int x, int y) {
        if (x >= 0 && x < w && y >= 0 && y < h) rows[size_t(y)][size_t(x)] = '#';
    };
    auto step = [&](int d) { return std::clamp(rnd.nextFloat() >= 0.5 ? d + 1 : d - 1, 0, s); };
    int d = s / 2;
    for (int x = 0; x <= w / 2; ++x) {
        d = step(d);
        for (int k = 0; k <= d; ++k) {
            paint(x, k);
            paint(w - 1 - x, k);
            paint(x, h - 1 - k);
            paint(w - 1 - x, h - 1 - k);
        }
    }
    d = s / 2;
    for (int y = 0; y <= h / 2; ++y) {
        d = step(d);
        for (int k = 0; k <= d; ++k) {
            paint(k, y);
            paint(k, h - 1 - y);
            paint(w - 1 - k, y);
            paint(w - 1 - k, h - 1 - y);
        }
    }
    return rows;
}

/// Runs a border operation from a seed on a pattern picture (which never holds kColour) and
/// answers its colour mask; pixels off the mask must keep the picture.
std::vector<std::string> runBorder(
    bool (*op)(TImageProcessor&, int32_t, int32_t, int32_t, int32_t), int w, int h, int size, uint32_t seed)
{
    const QImage image = patternImage(w, h);
    TImageProcessor p;
    p.setPicture(image);
    SetRandomSeed(seed);
    EXPECT_TRUE(op(p, size, kColour.r, kColour.g, kColour.b));
    const QImage out = p.Picture();
    EXPECT_EQ(out.size(), image.size());
    const std::vector<std::string> mask = maskOf(out, kColour);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask[size_t(y)][size_t(x)] == '.') {
                EXPECT_EQ(at(out, x, y), at(image, x, y)) << x << "," << y;
            }
    return mask;
}

} // namespace

TEST(BordersErodeBorder, SeededGolden)
{
    // Generated once from seed 2024 on a 12 x 9 picture with size 3.
    const std::vector<std::string> golden = {
        "############",
        "#####.#.####",
        "##.#.#.#..##",
        "##.........#",
        "##........##",
        "###......###",
        "###.#...####",
        "############",
        "############",
    };
    EXPECT_EQ(runBorder(&ErodeBorder, 12, 9, 3, 2024), golden);
    EXPECT_EQ(erodeModel(12, 9, 3, 2024), golden);
}

TEST(BordersErodeBorder, FirstDrawsByHand)
{
    // Seed 0, size 2. Pixel (0, 0): the seed steps to 1 and r1 = (2 x 1) >> 32 = 0 fails 0 < 0.
    // Pixel (1, 0): the seed steps to 134775814, r1 = 0 passes 0 < 1; then to 134775814 x 134775813
    // + 1 = 3698175007 (mod 2^32), r2 = (2 x 3698175007) >> 32 = 1 passes 1 < 4 - 1 - 1; the third
    // draw fails r3 < 0 at y = 0. So the model's third draw is 1 and row 0 is all border.
    Lcg model {0};
    EXPECT_EQ(model.nextInt(2), 0);
    EXPECT_EQ(model.nextInt(2), 0);
    EXPECT_EQ(model.nextInt(2), 1);
    TImageProcessor p;
    p.setPicture(patternImage(4, 4));
    SetRandomSeed(0);
    ASSERT_TRUE(ErodeBorder(p, 2, 1, 2, 3));
    const auto mask = maskOf(p.Picture(), {1, 2, 3});
    EXPECT_EQ(mask[0], "####");
    EXPECT_EQ(mask, erodeModel(4, 4, 2, 0));

    // A 1 x 1 picture takes exactly one draw: the seed goes from 0 to 1.
    p.setPicture(patternImage(1, 1));
    SetRandomSeed(0);
    ASSERT_TRUE(ErodeBorder(p, 2, 1, 2, 3));
    EXPECT_EQ(RandomSeed(), 1u);
}

TEST(BordersErodeBorder, SizeClampAndNarrowPictures)
{
    struct Row {
        const char* name;
        int w, h, size, modelSize;
    } const rows[] = {
        {"BelowTwo", 9, 7, -4, 2}, {"AboveHalf", 9, 7, 100, 3}, // min(9 div 2, 7 div 2)
        {"Narrow", 3, 7, 1, 2}, // the limit 1 is below 2: small sizes answer 2
        {"NarrowLarge", 3, 7, 5, 1}, // ... and larger ones the limit
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(runBorder(&ErodeBorder, r.w, r.h, r.size, 99), erodeModel(r.w, r.h, r.modelSize, 99));
    }
    // A one-pixel-wide picture is border all through (x = 0 fails the first test).
    EXPECT_EQ(runBorder(&ErodeBorder, 1, 5, 2, 5), (std::vector<std::string>(5, "#")));
}

TEST(BordersIrregularBorder, SeededGolden)
{
    // Generated once from seed 77 on a 12 x 10 picture with size 4.
    const std::vector<std::string> golden = {
        "############",
        "############",
        "##.######.##",
        "#...#..#...#",
        "#..........#",
        "#..........#",
        "#...#..#...#",
        "##.######.##",
        "############",
        "############",
    };
    EXPECT_EQ(runBorder(&IrregularBorder, 12, 10, 4, 77), golden);
    EXPECT_EQ(irregularModel(12, 10, 4, 77), golden);
}

TEST(BordersIrregularBorder, ModelOnOtherSizes)
{
    struct Row {
        const char* name;
        int w, h, size, modelSize;
        uint32_t seed;
    } const rows[] = {
        {"Wide", 31, 12, 6, 6, 5},
        {"Tall", 9, 40, 100, 4, 6},
        {"Tiny", 2, 3, 9, 1, 7},
        {"OnePixel", 1, 1, 2, 2, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto mask = runBorder(&IrregularBorder, r.w, r.h, r.size, r.seed);
        EXPECT_EQ(mask, irregularModel(r.w, r.h, r.modelSize, r.seed));
        // The outermost line is always painted, whatever the draws.
        for (int x = 0; x < r.w; ++x) {
            EXPECT_EQ(mask.front()[size_t(x)], '#');
            EXPECT_EQ(mask.back()[size_t(x)], '#');
        }
        for (const std::string& line : mask) {
            EXPECT_EQ(line.front(), '#');
            EXPECT_EQ(line.back(), '#');
        }
    }
}

TEST(BordersIrregularBorder, FirstStepByHand)
{
    // Seed 0: the first RandomFloat steps the seed to 1, 1 / 2^32 < 0.5, so the depth goes from
    // size div 2 = 1 down to 0: column 0 is painted in rows 0 and height - 1 only by the first
    // phase. The second draw (seed 134775814, 0.031...) lowers it again (limited to 0).
    Lcg model {0};
    EXPECT_LT(model.nextFloat(), 0.5);
    EXPECT_LT(model.nextFloat(), 0.5);
    const auto mask = runBorder(&IrregularBorder, 8, 8, 2, 0);
    EXPECT_EQ(mask, irregularModel(8, 8, 2, 0));
    EXPECT_EQ(mask[0], "########");
}

TEST(BordersIrregularBorder, ProgressNeverPasses100)
{
    // 8 x 8: 5 columns and 5 rows of draws, the counter at 2, 4, ..., 20 over 16; it reports at 10
    // (62) and at 20, which stops at 16 / 16, then the end.
    TImageProcessor p;
    ProgressLog log(p);
    p.setPicture(patternImage(8, 8));
    ASSERT_TRUE(IrregularBorder(p, 2, 0, 0, 0));
    EXPECT_EQ(log.values(), (std::vector<int32_t> {62, 100, 100}));
}

TEST(BordersFadeBorder, RingsAreExactFractions)
{
    // With size 2 and 4 the fractions i / size are exact, so ring i holds
    // (i x pixel + (size - i) x colour) / size rounded with halves to even.
    for (int size : {2, 4}) {
        SCOPED_TRACE(size);
        const QImage image = patternImage(10, 9);
        TImageProcessor p;
        p.setPicture(image);
        ASSERT_TRUE(FadeBorder(p, size, 300, -1, 128)); // the colour clamps to (255, 0, 128)
        const QImage out = p.Picture();
        ASSERT_EQ(out.size(), image.size());
        const int colour[3] = {255, 0, 128};
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 10; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const int ring = std::min({x, y, 9 - x, 8 - y});
                const Rgb in = at(image, x, y);
                if (ring >= size) {
                    EXPECT_EQ(at(out, x, y), in);
                    continue;
                }
                const int ch[3] = {in.r, in.g, in.b};
                int v[3];
                for (int c = 0; c < 3; ++c) {
                    const int num = ring * ch[c] + (size - ring) * colour[c];
                    const int q = num / size, twice = 2 * (num % size);
                    v[c] = twice > size || (twice == size && q % 2 == 1) ? q + 1 : q;
                }
                EXPECT_EQ(at(out, x, y), (Rgb {v[0], v[1], v[2]}));
            }
    }
}

TEST(BordersFadeBorder, SizeTwoIsColourThenMean)
{
    TImageProcessor p;
    p.setPicture(solidImage(5, 5, {0, 255, 3}));
    ASSERT_TRUE(FadeBorder(p, 2, 255, 0, 0));
    EXPECT_EQ(at(p.Picture(), 0, 2), (Rgb {255, 0, 0}));
    EXPECT_EQ(at(p.Picture(), 1, 1), (Rgb {128, 128, 2})); // 127.5, 127.5, 1.5 to even
    EXPECT_EQ(at(p.Picture(), 2, 2), (Rgb {0, 255, 3}));
}

TEST(BordersBorders, NarrowPicturesStayInTheGrid)
{
    // The sanitizers watch the writes; the pictures keep their size and the outer pixels change.
    for (QSize size : {QSize(1, 1), QSize(1, 6), QSize(6, 1), QSize(2, 7), QSize(3, 3)})
        for (int border : {-1, 2, 3, 50}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " size " << border);
            for (auto op : {&ErodeBorder, &FadeBorder, &IrregularBorder}) {
                TImageProcessor p;
                p.setPicture(patternImage(size.width(), size.height()));
                SetRandomSeed(3);
                ASSERT_TRUE(op(p, border, kColour.r, kColour.g, kColour.b));
                EXPECT_EQ(p.Picture().size(), size);
                // With a limit of 0 (a side of 1) a size of 2 or more clamps to 0: no ring to fade.
                const bool noRing = op == &FadeBorder && std::min(size.width(), size.height()) < 2 && border >= 2;
                EXPECT_EQ(at(p.Picture(), 0, 0) == kColour, !noRing);
            }
        }
}
