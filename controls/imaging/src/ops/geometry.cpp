// Geometry: resizing, quarter turns, flips, rotation, skews, perspective and cropping. The kernels
// live in geometry/ (geometry_ops.h lists them); this file is the family's rows.
#include "ops/families.h"
#include "ops/geometry/geometry_ops.h"

namespace mirovex {

namespace {
constexpr MemberRow kRows[] = {
    bind<&AutoCrop>(0xf),
    bind<&CropPicture>(0x23),
    bind<&Flip>(0x30),
    bind<&PerspectiveHorizontal>(0x53),
    bind<&PerspectiveVertical>(0x54),
    bind<&Reflect>(0x58),
    bind<&Resample>(0x5d),
    bind<&ResizePicture>(0x5e),
    bind<&Reverse>(0x5f),
    bind<&RotatePicture>(0x60),
    bind<&RotatePictureEx>(0x61),
    bind<&Rotate90>(0x62),
    bind<&Rotate180>(0x63),
    bind<&Rotate270>(0x64),
    bind<&SkewHorizontally>(0x6d),
    bind<&SkewVertically>(0x6e),
};
} // namespace

std::span<const MemberRow> geometryRows()
{
    return kRows;
}

} // namespace mirovex
