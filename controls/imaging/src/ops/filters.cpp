// Filters: convolutions, blurs, rank filters, embossing and the per-pixel effects of the same
// family. The kernels live in filters/ (filter_ops.h lists them); this file is the family's rows.
#include "ops/families.h"
#include "ops/filters/filter_ops.h"

namespace mirovex {

namespace {
constexpr MemberRow kRows[] = {
    bind<&AddNoise>(0xd),
    bind<&Antialias>(0xe),
    bind<&Blur>(0x13),
    bind<&BlurRadial>(0x14),
    bind<&BlurTangential>(0x15),
    bind<&ColorEmboss>(0x1d),
    bind<&Convolution3x3>(0x20),
    bind<&DrawGrid>(0x25),
    bind<&Emboss>(0x26),
    bind<&EnhanceEdge>(0x28),
    bind<&HighPass>(0x42),
    bind<&LowPass>(0x46),
    bind<&Maximum>(0x49),
    bind<&Melt>(0x4a),
    bind<&Minimum>(0x4b),
    bind<&Mosaic>(0x4c),
    bind<&MosaicConcentric>(0x4d),
    bind<&OilPainting>(0x4f),
    bind<&Sharpen>(0x6b),
    bind<&SoftenLess>(0x6f),
    bind<&SoftenMore>(0x70),
    bind<&SpecialFilter>(0x72),
    bind<&Spray>(0x73),
    bind<&Texture>(0x75),
    bind<&Blobs>(0x84),
    bind<&BlurGradient>(0x85),
    bind<&Wind>(0x91),
    bind<&Compress>(0x92),
    bind<&DeInterlaceColumns>(0x9a),
    bind<&DeInterlaceRows>(0x9b),
};
} // namespace

std::span<const MemberRow> filterRows()
{
    return kRows;
}

} // namespace mirovex
