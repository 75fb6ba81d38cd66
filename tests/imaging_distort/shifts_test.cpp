// Random shears, scrolling and displacement by lists, on position pictures (pixel (x, y) holds
// (x, y, 200), the background reads back as "#").
#include "distort_test_util.h"

#include "engine/random.h"
#include "ops/distortions/distortion_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace mirovex;
using namespace distorttest;

namespace {

// Background channel value passed to the ops as r, g and b; expectedMap fills unreachable pixels
// with the same triple, so both sides print them as "#".
constexpr int32_t kBg = 9;
// Extremes of int32_t, used to show that distances and amounts at the limits neither overflow nor
// throw.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();

/// The expected map of a position picture where output (x, y) takes source(x, y) or nothing.
std::string expectedMap(int w, int h, const std::function<bool(int, int, int&, int&)>& source)
{
    // Each expected pixel stores its own source coordinates, so the map text can be compared with
    // the op's output pixel by pixel.
    return mapText(makeImage(w, h, [&](int x, int y) {
        int sx = 0, sy = 0;
        // A source that returns false or lands off the grid gives background. For example, x = 0
        // with a row offset of -1 asks for sx = -1.
        if (!source(x, y, sx, sy) || sx < 0 || sy < 0 || sx >= w || sy >= h) return Rgb {kBg, kBg, kBg};
        return Rgb {sx, sy, 200};
    }));
}

/// The running offsets of a shear, from the generator's definition: one step per line.
std::vector<int> shearOffsets(uint32_t seed, int lines, int amount)
{
    // The model must start from the same state as the engine. Callers therefore compute the
    // offsets from the same seed and call SetRandomSeed(seed) right before the op.
    Lcg model {seed};
    std::vector<int> f;
    int v = 0;
    for (int i = 0; i < lines; ++i) {
        // The offset is a running walk: one draw per line moves it by +1 or -1, then it is clamped
        // to [-amount, amount]. With amount 1 and v = 1, a draw of 0.5 or more gives 2, which is
        // clamped back to 1. The first line already takes a step, so it is never 0.
        v = std::clamp(model.nextFloat() >= 0.5 ? v + 1 : v - 1, -amount, amount);
        f.push_back(v);
    }
    return f;
}

} // namespace

// On a 4 x 3 picture each map entry is "x.y" of the source pixel, with "|" between rows. Positive
// ax moves content right with wraparound. UpTwo equals DownOne because -2 and 1 wrap to the same
// row on height 3, and multiples of the width or height leave the picture as it was.
TEST(DistortShift, ScrollTable)
{
    const struct {
        const char* name;
        int32_t ax, ay;
        const char* map;
    } rows[] = {
        {"ByWidth", 4, 0, "0.0 1.0 2.0 3.0|0.1 1.1 2.1 3.1|0.2 1.2 2.2 3.2"},
        {"ByOne", 1, 0, "3.0 0.0 1.0 2.0|3.1 0.1 1.1 2.1|3.2 0.2 1.2 2.2"},
        {"BackOne", -1, 0, "1.0 2.0 3.0 0.0|1.1 2.1 3.1 0.1|1.2 2.2 3.2 0.2"},
        {"DownOne", 0, 1, "0.2 1.2 2.2 3.2|0.0 1.0 2.0 3.0|0.1 1.1 2.1 3.1"},
        {"UpTwo", 0, -2, "0.2 1.2 2.2 3.2|0.0 1.0 2.0 3.0|0.1 1.1 2.1 3.1"},
        {"Diagonal", 1, 1, "3.2 0.2 1.2 2.2|3.0 0.0 1.0 2.0|3.1 0.1 1.1 2.1"},
        // Wrapped once only: beyond one width a destination is not written and keeps its pixel.
        {"PastOneWidth", 5, 0, "0.0 0.0 1.0 2.0|0.1 0.1 1.1 2.1|0.2 0.2 1.2 2.2"},
        {"BackPastOneWidth", -5, 0, "1.0 2.0 3.0 3.0|1.1 2.1 3.1 3.1|1.2 2.2 3.2 3.2"},
        {"TwoWidths", 8, 0, "0.0 1.0 2.0 3.0|0.1 1.1 2.1 3.1|0.2 1.2 2.2 3.2"},
        {"Largest", kMax, kMax, "0.0 1.0 2.0 3.0|0.1 1.1 2.1 3.1|0.2 1.2 2.2 3.2"},
        {"Smallest", kMin, kMin, "0.0 1.0 2.0 3.0|0.1 1.1 2.1 3.1|0.2 1.2 2.2 3.2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        p.setPicture(positionImage(4, 3));
        // ASSERT ends the whole test on the first refused row, so the rows after it are not
        // checked.
        ASSERT_TRUE(Scroll(p, row.ax, row.ay));
        EXPECT_EQ(mapText(result(p)), row.map);
    }
}

// List entry i is the distance for column or row i. Positive moves down or right, and vacated
// pixels get the fill colour. On height 6, column 0 with 3 puts 0.0 at y = 3.
TEST(DistortShift, DisplaceByHand)
{
    // 3,-2 on four columns: column 0 moves down by 3, column 1 up by 2, columns 2 and 3 are
    // background.
    TImageProcessor p;
    p.setPicture(positionImage(4, 6));
    ASSERT_TRUE(DisplaceColumns(p, "3,-2", kBg, kBg, kBg));
    EXPECT_EQ(mapText(result(p)), "# 1.2 # #|# 1.3 # #|# 1.4 # #|0.0 1.5 # #|0.1 # # #|0.2 # # #");

    TImageProcessor q;
    q.setPicture(positionImage(6, 3));
    // Spaces around entries are accepted. Row 0 moves left by 1, row 1 right by 2, row 2 stays,
    // and the fourth entry has no row on height 3.
    ASSERT_TRUE(DisplaceRows(q, " -1 , 2 ,0,9", kBg, kBg, kBg));
    EXPECT_EQ(mapText(result(q)), "1.0 2.0 3.0 4.0 5.0 #|# # 0.1 1.1 2.1 3.1|0.2 1.2 2.2 3.2 4.2 5.2");

    // Distances of any size, and lists longer than the picture.
    TImageProcessor r;
    r.setPicture(positionImage(2, 2));
    // Distances at the int32_t limits push both columns wholly off the grid, so only background
    // remains. The three extra entries have no column.
    ASSERT_TRUE(DisplaceColumns(r, "2147483647,-2147483648,5,5,5", kBg, kBg, kBg));
    EXPECT_EQ(mapText(result(r)), "# #|# #");
}

TEST(DistortShift, UnreadableListsAreRefusedWithoutLoading)
{
    // Refused lists include empty input, empty or trailing entries, non-digits, fractions, a value
    // just past int32_t max, a sign split from its digits, and entries without a comma. " -1 "
    // above passes, but "- 1" does not.
    const char* lists[] = {"", ",", "1,,2", "1,2,", "a", "3,x", "1.5", "2147483648", "- 1", "1 2"};
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        for (bool rows : {false, true}) {
            TImageProcessor p;
            const QImage picture = levelsImage(5, 4);
            p.setPicture(picture);
            // Both directions share the parser, so each list is checked through DisplaceRows and
            // DisplaceColumns.
            EXPECT_FALSE(rows ? DisplaceRows(p, list, 1, 2, 3) : DisplaceColumns(p, list, 1, 2, 3));
            EXPECT_EQ(p.Picture(), picture);
            EXPECT_EQ(p.width(), 80); // the grid was not loaded
        }
    }
}

TEST(DistortShift, ShearsFollowTheGenerator)
{
    // Seeds 0 and 0xFFFFFFFF cover the generator's boundary states.
    for (uint32_t seed : {0u, 7u, 2026u, 0xFFFFFFFFu}) {
        for (int amount : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " amount " << amount);
            const int w = 9, h = 7;
            const std::vector<int> rowsF = shearOffsets(seed, h, amount);
            TImageProcessor p;
            p.setPicture(positionImage(w, h));
            SetRandomSeed(seed);
            ASSERT_TRUE(RandomRowShear(p, amount, kBg, kBg, kBg));
            EXPECT_EQ(mapText(result(p)), expectedMap(w, h, [&](int x, int y, int& sx, int& sy) {
                // Output (x, y) reads source x plus its row's offset, so a positive offset moves
                // that row's content left. Anything past the edge becomes background through
                // expectedMap.
                sx = x + rowsF[size_t(y)];
                sy = y;
                return true;
            }));

            // The column model restarts from the same seed, because q is also seeded afresh before
            // its shear.
            const std::vector<int> colsF = shearOffsets(seed, w, amount);
            TImageProcessor q;
            q.setPicture(positionImage(w, h));
            SetRandomSeed(seed);
            ASSERT_TRUE(RandomColumnShear(q, amount, kBg, kBg, kBg));
            EXPECT_EQ(mapText(result(q)), expectedMap(w, h, [&](int x, int y, int& sx, int& sy) {
                sx = x;
                sy = y + colsF[size_t(x)];
                return true;
            }));
        }
    }
}

TEST(DistortShift, ShearAmountsAreClamped)
{
    // Every run uses the same seed and picture, so outputs can differ only through the clamped
    // amount.
    const auto run = [](bool columns, int32_t amount) {
        TImageProcessor p;
        p.setPicture(positionImage(150, 150));
        SetRandomSeed(31);
        EXPECT_TRUE(columns ? RandomColumnShear(p, amount, 1, 2, 3) : RandomRowShear(p, amount, 1, 2, 3));
        return result(p);
    };
    for (bool columns : {false, true}) {
        SCOPED_TRACE(columns);
        // 0 and kMin act like 1, and 1000 acts like 100, so the amount is clamped to [1, 100]. On
        // a 150-pixel side, 1 and 100 must still differ, which shows the upper clamp is not a
        // no-op.
        EXPECT_EQ(run(columns, 0), run(columns, 1));
        EXPECT_EQ(run(columns, kMin), run(columns, 1));
        EXPECT_EQ(run(columns, 1000), run(columns, 100));
        EXPECT_NE(run(columns, 1), run(columns, 100));
    }
}

TEST(DistortShift, SeededGoldenShears)
{
    const struct {
        const char* name;
        std::function<bool(TImageProcessor&)> op;
        const char* golden;
    } rows[] = {
        {"RandomColumnShear", [](TImageProcessor& p) { return RandomColumnShear(p, 3, kBg, kBg, kBg); },
            "# # # # # # #|0.0 # # # # 5.0 #|0.1 1.0 # # 4.0 5.1 6.0|0.2 1.1 2.0 3.0 4.1 5.2 6.1|0.3 1.2 2.1 3.1 4.2 "
            "5.3 6.2|0.4 1.3 2.2 3.2 4.3 5.4 6.3"},
        {"RandomRowShear", [](TImageProcessor& p) { return RandomRowShear(p, 3, kBg, kBg, kBg); },
            "# 0.0 1.0 2.0 3.0 4.0 5.0|# # 0.1 1.1 2.1 3.1 4.1|# # # 0.2 1.2 2.2 3.2|# # # 0.3 1.3 2.3 3.3|# # 0.4 1.4 "
            "2.4 3.4 4.4|# 0.5 1.5 2.5 3.5 4.5 5.5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        p.setPicture(positionImage(7, 6));
        // The goldens hold only for seed 555 on a 7 x 6 picture; any change to the generator or to
        // the order of draws changes them.
        SetRandomSeed(555);
        ASSERT_TRUE(row.op(p));
        EXPECT_EQ(mapText(result(p)), row.golden);
    }
}

TEST(DistortShift, ProgressFollowsTheWalk)
{
    // Shears and displacements walk columns or rows; Scramble and Tile walk rows of tiles.
    const struct {
        const char* name;
        std::function<bool(TImageProcessor&)> op;
        // On a 4 x 3 picture, column walks report 0 and then k * 100 / 4 per column. Row walks
        // report k * 100 / 3 truncated, giving 33 and 66.
        std::vector<int32_t> progress;
    } rows[] = {
        {"ColumnShear", [](TImageProcessor& p) { return RandomColumnShear(p, 1, 0, 0, 0); }, {0, 25, 50, 75, 100}},
        {"RowShear", [](TImageProcessor& p) { return RandomRowShear(p, 1, 0, 0, 0); }, {0, 33, 66, 100}},
        {"DisplaceColumns", [](TImageProcessor& p) { return DisplaceColumns(p, "1", 0, 0, 0); }, {0, 25, 50, 75, 100}},
        {"DisplaceRows", [](TImageProcessor& p) { return DisplaceRows(p, "1", 0, 0, 0); }, {0, 33, 66, 100}},
        {"Scroll", [](TImageProcessor& p) { return Scroll(p, 1, 1); }, {0, 33, 66, 100}},
        // Tiles at most height div 2 = 1 high: three tile rows of total 3 div 1.
        {"Scramble", [](TImageProcessor& p) { return Scramble(p, 2, 2); }, {0, 33, 66, 100}},
        // Blocks 2 high: tile rows 0 and 1 of total 3 div 2 = 1.
        {"TileTwoHigh", [](TImageProcessor& p) { return Tile(p, 0, 0, 1, 2); }, {0, 100, 100}},
        {"Tile", [](TImageProcessor& p) { return Tile(p, 0, 0, 1, 1); }, {0, 33, 66, 100}},
        {"TileEx", [](TImageProcessor& p) { return TileEx(p, 1, 1); }, {0, 33, 66, 100}},
        {"Twirl", [](TImageProcessor& p) { return Twirl(p, 1, 1, 10); }, {0, 33, 66, 100}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        p.setPicture(levelsImage(4, 3));
        std::vector<int32_t> seen;
        // The callback must be a captureless lambda to pass as a plain function pointer; the
        // vector reaches it through the context pointer and outlives the op.
        p.setOnProgress(
            [](void* context, int32_t v) { static_cast<std::vector<int32_t>*>(context)->push_back(v); }, &seen);
        ASSERT_TRUE(row.op(p));
        EXPECT_EQ(seen, row.progress);
    }
}
