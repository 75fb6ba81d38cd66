// Hatch patterns: our own table of 53 monochrome 8 x 8 tiles, one per hatch style.
#pragma once

#include "gdiplus/types.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <span>

namespace gdiplus {

/// Hatch styles in the classic order (value n is the n-th pattern of the table).
enum class HatchStyle : int {
    Horizontal = 0,
    Vertical = 1,
    ForwardDiagonal = 2,
    BackwardDiagonal = 3,
    Cross = 4,
    DiagonalCross = 5,
    Percent05 = 6,
    Percent10 = 7,
    Percent20 = 8,
    Percent25 = 9,
    Percent30 = 10,
    Percent40 = 11,
    Percent50 = 12,
    Percent60 = 13,
    Percent70 = 14,
    Percent75 = 15,
    Percent80 = 16,
    Percent90 = 17,
    LightDownwardDiagonal = 18,
    LightUpwardDiagonal = 19,
    DarkDownwardDiagonal = 20,
    DarkUpwardDiagonal = 21,
    WideDownwardDiagonal = 22,
    WideUpwardDiagonal = 23,
    LightVertical = 24,
    LightHorizontal = 25,
    NarrowVertical = 26,
    NarrowHorizontal = 27,
    DarkVertical = 28,
    DarkHorizontal = 29,
    DashedDownwardDiagonal = 30,
    DashedUpwardDiagonal = 31,
    DashedHorizontal = 32,
    DashedVertical = 33,
    SmallConfetti = 34,
    LargeConfetti = 35,
    ZigZag = 36,
    Wave = 37,
    DiagonalBrick = 38,
    HorizontalBrick = 39,
    Weave = 40,
    Plaid = 41,
    Divot = 42,
    DottedGrid = 43,
    DottedDiamond = 44,
    Shingle = 45,
    Trellis = 46,
    Sphere = 47,
    SmallGrid = 48,
    SmallCheckerBoard = 49,
    LargeCheckerBoard = 50,
    OutlinedDiamond = 51,
    SolidDiamond = 52,
};
inline constexpr int kHatchStyleCount = 53;

/// One tile: eight rows, the most significant bit of each byte the leftmost pixel; a set bit is
/// drawn in the hatch (foreground) colour, a clear bit in the background colour.
struct HatchPattern {
    const char* name;
    std::array<uint8_t, 8> rows;
};

/// The whole table, indexed by HatchStyle.
std::span<const HatchPattern> hatchPatterns();
/// The tile of a style; nullptr for a value outside 0 to 52.
const HatchPattern* hatchPattern(int style);
/// The tile as an 8 x 8 ARGB32 image in the given colours; a null image for an unknown style.
QImage hatchTile(int style, Argb foreground, Argb background);

} // namespace gdiplus
