// Scramble, Tile and TileEx on position pictures (pixel (x, y) holds (x, y, 200)).
#include "distort_test_util.h"

#include "engine/random.h"
#include "ops/distortions/distortion_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace mirovex;
using namespace distorttest;

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();

/// The map of a position picture whose output (x, y) takes source(x, y).
std::string mapOf(int w, int h, const std::function<void(int, int, int&, int&)>& source)
{
    return mapText(makeImage(w, h, [&](int x, int y) {
        int sx = 0, sy = 0;
        source(x, y, sx, sy);
        return Rgb {sx, sy, 200};
    }));
}

} // namespace

TEST(DistortTile, TileRepeatsTheBlock)
{
    const struct {
        const char* name;
        int w, h;
        int32_t l, t, r, b;
        int left, top, dw, dh; // the block the output repeats
    } rows[] = {
        // The right and bottom edges are not part of the block: (0, 0, 10, 10) repeats 0..9.
        {"TenByTen", 25, 23, 0, 0, 10, 10, 0, 0, 10, 10},
        {"Reversed", 25, 23, 10, 10, 0, 0, 0, 0, 10, 10},
        {"Inner", 25, 23, 3, 4, 7, 6, 3, 4, 4, 2},
        // Clipped to the grid first: right 1000 becomes 19, so the last column is not in it.
        {"ClippedRight", 20, 20, 5, 5, 1000, 1000, 5, 5, 14, 14},
        {"ClippedLeft", 20, 20, -3, -3, 4, 4, 0, 0, 4, 4},
        {"Extremes", 20, 20, kMin, kMin, kMax, kMax, 0, 0, 19, 19},
        {"OneByOne", 6, 5, 2, 3, 3, 4, 2, 3, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        p.setPicture(positionImage(row.w, row.h));
        ASSERT_TRUE(Tile(p, row.l, row.t, row.r, row.b));
        EXPECT_EQ(mapText(result(p)), mapOf(row.w, row.h, [&](int x, int y, int& sx, int& sy) {
            sx = row.left + x % row.dw;
            sy = row.top + y % row.dh;
        }));
    }
}

TEST(DistortTile, EmptyBlockIsRefused)
{
    const struct {
        const char* name;
        int32_t l, t, r, b;
    } rows[] = {
        {"NoWidth", 3, 3, 3, 9},
        {"NoHeight", 3, 3, 9, 3},
        {"ClippedToACorner", -5, -5, 0, 0},
        {"RightOfTheGrid", 30, 0, 40, 5},
        {"BelowTheGrid", 0, 30, 5, 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        const QImage picture = levelsImage(20, 20);
        p.setPicture(picture);
        EXPECT_FALSE(Tile(p, row.l, row.t, row.r, row.b));
        EXPECT_EQ(p.Picture(), picture);
    }
}

TEST(DistortTile, TileExRepeatsAReducedCopy)
{
    // 10 x 8 to 5 x 4: fx = 4/9, fy = 3/7, so the reduced copy takes columns 0, 2, 4, 7, 9
    // (x / fx = 0, 2.25, 4.5 - a hair, 6.75, 9) and rows 0, 2, 5, 7.
    const int cols[] = {0, 2, 4, 7, 9}, rowsAt[] = {0, 2, 5, 7};
    for (auto size : {std::pair {5, 4}, std::pair {1000, 1000}, std::pair {kMax, 4}}) {
        SCOPED_TRACE(size.first);
        TImageProcessor p;
        p.setPicture(positionImage(10, 8));
        ASSERT_TRUE(TileEx(p, size.first, size.second));
        EXPECT_EQ(mapText(result(p)), mapOf(10, 8, [&](int x, int y, int& sx, int& sy) {
            sx = cols[x % 5];
            sy = rowsAt[y % 4];
        }));
    }
    // One pixel: fx = 1 / width, the copy is pixel (0, 0).
    for (auto size : {std::pair {1, 1}, std::pair {0, -4}, std::pair {kMin, kMin}}) {
        TImageProcessor p;
        p.setPicture(positionImage(10, 8));
        ASSERT_TRUE(TileEx(p, size.first, size.second));
        EXPECT_EQ(mapText(result(p)), mapOf(10, 8, [](int, int, int& sx, int& sy) { sx = sy = 0; }));
    }
}

TEST(DistortTile, OnePixelSides)
{
    // A 1-pixel side has no room for a tile of 1 or more: False, picture unchanged.
    const struct {
        const char* name;
        int w, h;
        bool scramble;
        int32_t a, b;
    } refused[] = {
        {"TileExNarrow", 1, 6, false, 1, 1},
        {"TileExLow", 6, 1, false, 2, 5},
        {"TileExDot", 1, 1, false, 1, 1},
        {"ScrambleNarrow", 1, 8, true, 5, 2},
        {"ScrambleLow", 8, 1, true, 2, 5},
        {"ScrambleHuge", 1, 1, true, kMax, kMax},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        const QImage picture = levelsImage(row.w, row.h);
        p.setPicture(picture);
        SetRandomSeed(5);
        EXPECT_FALSE(row.scramble ? Scramble(p, row.a, row.b) : TileEx(p, row.a, row.b));
        EXPECT_EQ(p.Picture(), picture);
        EXPECT_EQ(RandomSeed(), 5u);
    }
    // Sizes below the least are raised to it, which still fits: 1 x 6 with a 1 x 2 copy.
    TImageProcessor p;
    p.setPicture(positionImage(1, 6));
    ASSERT_TRUE(TileEx(p, 0, 2));
    EXPECT_EQ(mapText(result(p)), "0.0|0.5|0.0|0.5|0.0|0.5");
    // Scramble's tile of 2 on a 1-pixel column draws origin 0 across: every tile stays in its column.
    TImageProcessor q;
    q.setPicture(positionImage(1, 8));
    ASSERT_TRUE(Scramble(q, 1, 1));
    const QImage out = result(q);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(at(out, 0, y).r, 0);
}

TEST(DistortTile, ScrambleFollowsTheGenerator)
{
    // Tiles row by row; each draws sx = RandomInt(width - tw - 1), then sy = RandomInt(height - 1 - th).
    const struct {
        int w, h, tw, th;
        int32_t askW, askH;
    } rows[] = {
        {8, 6, 2, 2, 2, 2}, {9, 7, 3, 2, 3, 2}, {9, 7, 4, 3, 100, 100}, // clamped to width div 2, height div 2
        {12, 5, 2, 2, -1, 0}, // raised to 2
    };
    for (const auto& row : rows)
        for (uint32_t seed : {1u, 4242u, 0x80000000u}) {
            SCOPED_TRACE(testing::Message() << row.w << "x" << row.h << " seed " << seed);
            Lcg model {seed};
            std::vector<std::pair<int, int>> origins;
            for (int g = 0; g <= (row.h - 1) / row.th; ++g)
                for (int i = 0; i <= (row.w - 1) / row.tw; ++i) {
                    const int sx = model.nextInt(row.w - row.tw - 1);
                    origins.emplace_back(sx, model.nextInt(row.h - 1 - row.th));
                }
            const int across = (row.w - 1) / row.tw + 1;
            // A tile part whose source falls off the grid keeps the pixel that was there.
            const std::string expected = mapOf(row.w, row.h, [&](int x, int y, int& sx, int& sy) {
                const auto [ox, oy] = origins[size_t((y / row.th) * across + x / row.tw)];
                sx = ox + x % row.tw;
                sy = oy + y % row.th;
                if (sx >= row.w || sy >= row.h) {
                    sx = x;
                    sy = y;
                }
            });
            TImageProcessor p;
            p.setPicture(positionImage(row.w, row.h));
            SetRandomSeed(seed);
            ASSERT_TRUE(Scramble(p, row.askW, row.askH));
            EXPECT_EQ(mapText(result(p)), expected);
            EXPECT_EQ(RandomSeed(), model.seed);
        }
}

TEST(DistortTile, ScrambleSmallPictures)
{
    // 2 x 2 and 3 x 3: tiles of 1 (width div 2) whose origins can only be 0, so every tile takes
    // pixel (0, 0); two draws per tile all the same.
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        TImageProcessor p;
        p.setPicture(positionImage(n, n));
        SetRandomSeed(3);
        ASSERT_TRUE(Scramble(p, 2, 2));
        EXPECT_EQ(mapText(result(p)), mapOf(n, n, [](int, int, int& sx, int& sy) { sx = sy = 0; }));
        Lcg model {3};
        for (int i = 0; i < 2 * n * n; ++i)
            model.step();
        EXPECT_EQ(RandomSeed(), model.seed);
    }
}

TEST(DistortTile, SeededGoldenScramble)
{
    TImageProcessor p;
    p.setPicture(positionImage(9, 7));
    SetRandomSeed(20261212);
    ASSERT_TRUE(Scramble(p, 3, 2));
    EXPECT_EQ(mapText(result(p)),
        "3.3 4.3 5.3 1.3 2.3 3.3 0.2 1.2 2.2|3.4 4.4 5.4 1.4 2.4 3.4 0.3 1.3 2.3|0.0 1.0 2.0 2.2 3.2 4.2 2.1 3.1 "
        "4.1|0.1 1.1 2.1 2.3 3.3 4.3 2.2 3.2 4.2|4.1 5.1 6.1 3.0 4.0 5.0 0.3 1.3 2.3|4.2 5.2 6.2 3.1 4.1 5.1 0.4 1.4 "
        "2.4|4.0 5.0 6.0 0.3 1.3 2.3 1.2 2.2 3.2");
}
