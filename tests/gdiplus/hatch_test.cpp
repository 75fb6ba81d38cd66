// The hatch table: names in the classic order, densities, and the symmetries the style
// descriptions imply (vertical = transposed horizontal, upward = mirrored downward).
#include "gdiplus/hatch.h"

#include <gtest/gtest.h>

#include <set>

using namespace gdiplus;

namespace {

using Tile = std::array<uint8_t, 8>;

// Row y of a tile is byte y, and x = 0 is the high bit 0x80. For example, a row of 0x80 sets only
// x = 0, and 0x01 sets only x = 7.
bool bit(const Tile& t, int x, int y)
{
    return (t[size_t(y)] & (0x80 >> x)) != 0;
}

// Counts the set pixels of the 64 in a tile, from 0 to 64.
int density(const Tile& t)
{
    int n = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            n += bit(t, x, y);
    return n;
}

// Swaps x and y: out(x,y) = t(y,x). For example, a full first row 0xFF becomes 0x80 in every row,
// a line in column 0.
Tile transposed(const Tile& t)
{
    Tile out {};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (bit(t, y, x)) out[size_t(y)] |= uint8_t(0x80 >> x);
    return out;
}

// Reflects left to right: out(x,y) = t(7-x,y). For example, a row of 0x80 becomes 0x01.
Tile mirrored(const Tile& t)
{
    Tile out {};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (bit(t, 7 - x, y)) out[size_t(y)] |= uint8_t(0x80 >> x);
    return out;
}

const Tile& tile(HatchStyle s)
{
    return hatchPattern(int(s))->rows;
}

} // namespace

// The style's integer value is its index in the table, which holds 53 entries. Indexes -1 and 53
// fall outside the table and give nullptr, and hatchTile gives a null image for them.
TEST(Hatch, TableHoldsTheStylesInOrder)
{
    const char* kNames[] = {"Horizontal", "Vertical", "ForwardDiagonal", "BackwardDiagonal", "Cross", "DiagonalCross",
        "Percent05", "Percent10", "Percent20", "Percent25", "Percent30", "Percent40", "Percent50", "Percent60",
        "Percent70", "Percent75", "Percent80", "Percent90", "LightDownwardDiagonal", "LightUpwardDiagonal",
        "DarkDownwardDiagonal", "DarkUpwardDiagonal", "WideDownwardDiagonal", "WideUpwardDiagonal", "LightVertical",
        "LightHorizontal", "NarrowVertical", "NarrowHorizontal", "DarkVertical", "DarkHorizontal",
        "DashedDownwardDiagonal", "DashedUpwardDiagonal", "DashedHorizontal", "DashedVertical", "SmallConfetti",
        "LargeConfetti", "ZigZag", "Wave", "DiagonalBrick", "HorizontalBrick", "Weave", "Plaid", "Divot", "DottedGrid",
        "DottedDiamond", "Shingle", "Trellis", "Sphere", "SmallGrid", "SmallCheckerBoard", "LargeCheckerBoard",
        "OutlinedDiamond", "SolidDiamond"};
    ASSERT_EQ(hatchPatterns().size(), std::size(kNames));
    for (size_t i = 0; i < std::size(kNames); ++i)
        EXPECT_STREQ(hatchPatterns()[i].name, kNames[i]) << i;
    EXPECT_EQ(hatchPattern(-1), nullptr);
    EXPECT_EQ(hatchPattern(53), nullptr);
    EXPECT_TRUE(hatchTile(53, 0, 0).isNull());
}

// The density checks rule out any blank or fully set tile. A failed insertion into the set counts
// a tile already seen, and exactly one such repeat is allowed.
TEST(Hatch, EveryTileIsDistinctButTheFiftyPercentChecks)
{
    std::set<Tile> seen;
    int duplicates = 0;
    for (const HatchPattern& p : hatchPatterns()) {
        EXPECT_GT(density(p.rows), 0) << p.name;
        EXPECT_LT(density(p.rows), 64) << p.name;
        if (!seen.insert(p.rows).second) ++duplicates;
    }
    // Half of the pixels evenly spread is the one-pixel checkerboard.
    EXPECT_EQ(duplicates, 1);
    EXPECT_EQ(tile(HatchStyle::Percent50), tile(HatchStyle::SmallCheckerBoard));
}

// The test runs three checks. Each percent style must lie within one pixel's share (100/64, about
// 1.56) of its nominal value, and the styles must be strictly increasing. For example, 5% of 64 is
// 3.2, so 3 or 4 set pixels pass but 2 fails.
TEST(Hatch, PercentStylesCoverTheirShare)
{
    struct Row {
        HatchStyle style;
        int percent;
    };
    const Row rows[] = {{HatchStyle::Percent05, 5}, {HatchStyle::Percent10, 10}, {HatchStyle::Percent20, 20},
        {HatchStyle::Percent25, 25}, {HatchStyle::Percent30, 30}, {HatchStyle::Percent40, 40},
        {HatchStyle::Percent50, 50}, {HatchStyle::Percent60, 60}, {HatchStyle::Percent70, 70},
        {HatchStyle::Percent75, 75}, {HatchStyle::Percent80, 80}, {HatchStyle::Percent90, 90}};
    int previous = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.percent);
        const int n = density(tile(r.style));
        EXPECT_NEAR(n * 100.0 / 64.0, r.percent, 100.0 / 64.0);
        EXPECT_GT(n, previous);
        previous = n;
        // Ordered dithering nests: every pixel of a lighter share is in the darker one.
        if (r.style != HatchStyle::Percent05) {
            // Percent05 through Percent90 are consecutive in the table, so value - 1 is the next
            // lighter share.
            const Tile& lighter = tile(HatchStyle(int(r.style) - 1));
            for (int y = 0; y < 8; ++y)
                EXPECT_EQ(lighter[size_t(y)] & ~tile(r.style)[size_t(y)], 0);
        }
    }
}

// Horizontal families must transpose into their vertical partners, and downward diagonals must
// mirror into upward ones.
TEST(Hatch, OrientationPairsMatch)
{
    struct Pair {
        const char* name;
        HatchStyle a, b;
        bool transpose; // else mirror left to right
    };
    const Pair pairs[] = {
        {"Lines", HatchStyle::Horizontal, HatchStyle::Vertical, true},
        {"Light", HatchStyle::LightHorizontal, HatchStyle::LightVertical, true},
        {"Narrow", HatchStyle::NarrowHorizontal, HatchStyle::NarrowVertical, true},
        {"Dark", HatchStyle::DarkHorizontal, HatchStyle::DarkVertical, true},
        {"Dashed", HatchStyle::DashedHorizontal, HatchStyle::DashedVertical, true},
        {"Diagonal", HatchStyle::ForwardDiagonal, HatchStyle::BackwardDiagonal, false},
        {"LightDiagonal", HatchStyle::LightDownwardDiagonal, HatchStyle::LightUpwardDiagonal, false},
        {"DarkDiagonal", HatchStyle::DarkDownwardDiagonal, HatchStyle::DarkUpwardDiagonal, false},
        {"WideDiagonal", HatchStyle::WideDownwardDiagonal, HatchStyle::WideUpwardDiagonal, false},
        {"DashedDiagonal", HatchStyle::DashedDownwardDiagonal, HatchStyle::DashedUpwardDiagonal, false},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.transpose ? transposed(tile(p.a)) : mirrored(tile(p.a)), tile(p.b));
    }
    // Spacing and width pin the families apart: a line every 8, 4 and 2 pixels, 1 or 2 wide.
    EXPECT_EQ(density(tile(HatchStyle::Horizontal)), 8);
    EXPECT_EQ(density(tile(HatchStyle::LightHorizontal)), 16);
    EXPECT_EQ(density(tile(HatchStyle::NarrowHorizontal)), 32);
    EXPECT_EQ(density(tile(HatchStyle::DarkHorizontal)), 32);
    // Row 0 being the full line is what makes the second tile's first row red in the graphics fill
    // test.
    EXPECT_EQ(tile(HatchStyle::Horizontal)[0], 0xFF);
    // The forward diagonal runs from (0,0) down to (7,7).
    EXPECT_EQ(tile(HatchStyle::ForwardDiagonal)[0], 0x80); // starts at the upper left
    EXPECT_EQ(tile(HatchStyle::ForwardDiagonal)[7], 0x01);
}

// hatchTile builds an 8 x 8 image. Set bits take the first colour (red) and clear bits the second
// (blue). Horizontal's row 0 is all set and row 1 all clear.
TEST(Hatch, TileColoursSetBitsInTheForeground)
{
    const QImage t = hatchTile(int(HatchStyle::Horizontal), 0xFFFF0000, 0xFF0000FF);
    ASSERT_EQ(t.size(), QSize(8, 8));
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(t.pixel(x, 0), 0xFFFF0000u);
        EXPECT_EQ(t.pixel(x, 1), 0xFF0000FFu);
    }
}
