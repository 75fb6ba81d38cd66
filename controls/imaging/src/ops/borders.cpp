// Borders and composition: frames, borders, blends, logical operations, masks and canvases. The
// kernels live in borders/ (border_ops.h lists them); this file is the family's rows.
#include "ops/borders/border_ops.h"
#include "ops/families.h"

namespace mirovex {

namespace {
constexpr MemberRow kRows[] = {
    bind<&Blend>(0x12),
    bind<&ErodeBorder>(0x29),
    bind<&Frame>(0x31),
    bind<&Concatenate>(0x40),
    bind<&LogicalOperation>(0x44),
    bind<&PaintOnCanvas>(0x50),
    bind<&FadeBorder>(0x7f),
    bind<&IrregularBorder>(0x80),
    bind<&BlendEx>(0x8d),
    bind<&FuzzyMask>(0x9c),
    bind<&FrameEx>(0x9d),
    bind<&FrameExEx>(0x9e),
};
} // namespace

std::span<const MemberRow> borderRows()
{
    return kRows;
}

} // namespace mirovex
