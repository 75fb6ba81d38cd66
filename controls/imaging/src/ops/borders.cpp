// Borders and composition: frames, borders, blends, logical operations, masks and canvases. The
// kernels live in borders/ (border_ops.h lists them); this file is the family's rows.
#include "ops/borders/border_ops.h"
#include "ops/families.h"

namespace mirovex {

namespace {
constexpr MemberRow kRows[] = {
    row<"Blend", &Blend>(),
    row<"ErodeBorder", &ErodeBorder>(),
    row<"Frame", &Frame>(),
    row<"Concatenate", &Concatenate>(),
    row<"LogicalOperation", &LogicalOperation>(),
    row<"PaintOnCanvas", &PaintOnCanvas>(),
    row<"FadeBorder", &FadeBorder>(),
    row<"IrregularBorder", &IrregularBorder>(),
    row<"BlendEx", &BlendEx>(),
    row<"FuzzyMask", &FuzzyMask>(),
    row<"FrameEx", &FrameEx>(),
    row<"FrameExEx", &FrameExEx>(),
};
} // namespace

std::span<const MemberRow> borderRows()
{
    return kRows;
}

} // namespace mirovex
