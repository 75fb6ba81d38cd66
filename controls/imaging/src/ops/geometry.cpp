// Geometry: resizing, quarter turns, flips, rotation, skews, perspective and cropping. The kernels
// live in geometry/ (geometry_ops.h lists them); this file is the family's rows.
#include "ops/families.h"
#include "ops/geometry/geometry_ops.h"

namespace mirovex {

namespace {
constexpr MemberRow kRows[] = {
    row<"AutoCrop", &AutoCrop>(),
    row<"CropPicture", &CropPicture>(),
    row<"Flip", &Flip>(),
    row<"PerspectiveHorizontal", &PerspectiveHorizontal>(),
    row<"PerspectiveVertical", &PerspectiveVertical>(),
    row<"Reflect", &Reflect>(),
    row<"Resample", &Resample>(),
    row<"ResizePicture", &ResizePicture>(),
    row<"Reverse", &Reverse>(),
    row<"RotatePicture", &RotatePicture>(),
    row<"RotatePictureEx", &RotatePictureEx>(),
    row<"Rotate90", &Rotate90>(),
    row<"Rotate180", &Rotate180>(),
    row<"Rotate270", &Rotate270>(),
    row<"SkewHorizontally", &SkewHorizontally>(),
    row<"SkewVertically", &SkewVertically>(),
};
} // namespace

std::span<const MemberRow> geometryRows()
{
    return kRows;
}

} // namespace mirovex
