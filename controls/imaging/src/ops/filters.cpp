// Filters: convolutions, blurs, rank filters, embossing and the per-pixel effects of the same
// family. The kernels live in filters/ (filter_ops.h lists them); this file is the family's rows.
#include "ops/families.h"
#include "ops/filters/filter_ops.h"

namespace mirovex {

namespace {
constexpr MemberRow kRows[] = {
    row<"AddNoise", &AddNoise>(),
    row<"Antialias", &Antialias>(),
    row<"Blur", &Blur>(),
    row<"BlurRadial", &BlurRadial>(),
    row<"BlurTangential", &BlurTangential>(),
    row<"ColorEmboss", &ColorEmboss>(),
    row<"Convolution3x3", &Convolution3x3>(),
    row<"DrawGrid", &DrawGrid>(),
    row<"Emboss", &Emboss>(),
    row<"EnhanceEdge", &EnhanceEdge>(),
    row<"HighPass", &HighPass>(),
    row<"LowPass", &LowPass>(),
    row<"Maximum", &Maximum>(),
    row<"Melt", &Melt>(),
    row<"Minimum", &Minimum>(),
    row<"Mosaic", &Mosaic>(),
    row<"MosaicConcentric", &MosaicConcentric>(),
    row<"OilPainting", &OilPainting>(),
    row<"Sharpen", &Sharpen>(),
    row<"SoftenLess", &SoftenLess>(),
    row<"SoftenMore", &SoftenMore>(),
    row<"SpecialFilter", &SpecialFilter>(),
    row<"Spray", &Spray>(),
    row<"Texture", &Texture>(),
    row<"Blobs", &Blobs>(),
    row<"BlurGradient", &BlurGradient>(),
    row<"Wind", &Wind>(),
    row<"Compress", &Compress>(),
    row<"DeInterlaceColumns", &DeInterlaceColumns>(),
    row<"DeInterlaceRows", &DeInterlaceRows>(),
};
} // namespace

std::span<const MemberRow> filterRows()
{
    return kRows;
}

} // namespace mirovex
