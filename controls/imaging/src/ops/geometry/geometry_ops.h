// The geometric operations: resizing with the resampling kernels, quarter turns, flips,
// reflections, rotations, skews, perspectives and crops.
//
// Common rules (beyond those of engine/image_processor.h):
// - Every output pixel is one source pixel chosen by a map from output to source (the weighed
//   resampling and the perspectives aside); an output pixel that no source pixel reaches keeps the
//   background, or what the grid held when the operation has no background. The selection never
//   limits them; a change of size resizes the selection too (kept cells stay, new cells clear).
// - R, G, B of a background are clamped to 0..255. Angles in degrees become radians held in single
//   precision. Non-finite single arguments answer False.
// - Operations that make the picture larger refuse, with False and the picture unchanged, a result
//   wider or higher than 16384 (unless no larger than the picture already is) or of more than
//   256 M pixels.
#pragma once

#include "engine/enums.h"
#include "engine/member_rows.h"

#include <cstdint>

namespace mirovex {

class TImageProcessor;

/// The resampling kernel of a filter at x, in single precision; 0 for rfNone and unknown values.
float ResampleKernel(TxResamplingFilter filter, float x);

/// Scales by (new - 1) / (old - 1) per axis (1 / old for a new side of 1). rfNone takes the nearest
/// pixel; the kernels weigh the 5 x 5 pixels around it (taps outside mirrored, then clamped), with
/// no division by the sum of the weights. False for a size below 1, an unknown filter, or a
/// picture 1 pixel wide (high) stretched to more (the scale would divide by zero).
bool ResizePicture(TImageProcessor& p, int32_t newWidth, int32_t newHeight, TxResamplingFilter filter);
/// ResizePicture to the current size.
bool Resample(TImageProcessor& p, TxResamplingFilter filter);

/// The right edge becomes the top edge.
bool Rotate90(TImageProcessor& p);
bool Rotate180(TImageProcessor& p);
/// The left edge becomes the top edge.
bool Rotate270(TImageProcessor& p);
/// Upside down.
bool Flip(TImageProcessor& p);
/// Mirrored left to right.
bool Reverse(TImageProcessor& p);
/// One half mirrored onto the other, so the result is symmetric: rmTop copies the top half onto
/// the bottom, rmBottom the bottom onto the top, rmRight the right onto the left, rmLeft the left
/// onto the right. Another mode changes nothing (still True).
bool Reflect(TImageProcessor& p, TxReflectionMode mode);

/// Turns by angle degrees clockwise about (cx, cy), nearest pixel; the size is kept.
bool RotatePicture(TImageProcessor& p, int32_t cx, int32_t cy, float angle, int32_t R, int32_t G, int32_t B);
/// Turns clockwise about the centre into the bounding box of the turned picture.
bool RotatePictureEx(TImageProcessor& p, float angle, int32_t R, int32_t G, int32_t B);
/// Shifts each row by tan(angle) per row (angle limited to -89..89 and rounded to whole degrees);
/// the picture widens by round(tan x height).
bool SkewHorizontally(TImageProcessor& p, float angle, int32_t R, int32_t G, int32_t B);
/// Shifts each column likewise; the picture grows by round(tan x width) rows.
bool SkewVertically(TImageProcessor& p, float angle, int32_t R, int32_t G, int32_t B);
/// Rows shrink linearly toward the bottom (amount > 0) or the top (amount < 0) about the vertical
/// centre line; amount -100..100, 0 copies the picture.
bool PerspectiveVertical(TImageProcessor& p, int32_t amount, int32_t R, int32_t G, int32_t B);
/// The same with rows and columns exchanged: columns shrink toward the right (amount > 0) or left.
bool PerspectiveHorizontal(TImageProcessor& p, int32_t amount, int32_t R, int32_t G, int32_t B);

/// Keeps the rectangle (corners inclusive, any order) clipped to the picture; False, picture
/// unchanged, when nothing of it lies on the picture.
bool CropPicture(TImageProcessor& p, int32_t cLeft, int32_t cTop, int32_t cRight, int32_t cBottom);
/// Crops to the bounding box of the pixels that differ from the colour (R, G, B) by more than
/// tolerance percent (0..99) in some channel; a picture of background only is kept whole.
bool AutoCrop(TImageProcessor& p, int32_t R, int32_t G, int32_t B, int32_t tolerance);

/// The family's member rows: one per operation, beside its declaration above.
inline constexpr MemberRow kGeometryRows[] = {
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

} // namespace mirovex
