// The filters: 3x3 convolutions with fixed kernels, box, radial and gradient blurs, rank filters,
// oil painting, mosaics, embossing, wind, and the per-pixel effects of the same family.
//
// Common rules (beyond those of engine/image_processor.h):
// - Neighbourhood filters read the copy of the grid made before the pass and write the working grid;
//   the 3x3 kernels mirror a tap outside the grid about the border pixel (-1 reads 1), then clamp,
//   so on a 1-pixel-wide or -high picture the missing neighbour is the pixel itself.
// - A window "of radius r" is the square x-r..x+r by y-r..y+r; cells outside the grid are not
//   counted. Means are truncated.
// - Enumeration values outside their list answer False without touching the picture, unless the
//   operation says otherwise. Non-finite single arguments answer False.
// - Random filters draw from engine/random.h in a fixed order per processed pixel, so a seed pins
//   the result.
#pragma once

#include "engine/enums.h"
#include "engine/member_rows.h"

#include <cstdint>

namespace mirovex {

class TImageProcessor;

// --- 3x3 kernels -----------------------------------------------------------------------------
/// value = to a byte(sum of c_rc x neighbour / divisor + bias) per channel, in extended precision;
/// False when |divisor| <= 0.000001.
bool Convolution3x3(TImageProcessor& p, float c11, float c12, float c13, float c21, float c22, float c23, float c31,
    float c32, float c33, float divisor, int32_t bias, bool selection);
bool Antialias(TImageProcessor& p, bool selection);
bool EnhanceEdge(TImageProcessor& p, bool selection);
bool Sharpen(TImageProcessor& p, bool selection);
bool SoftenLess(TImageProcessor& p, bool selection);
bool SoftenMore(TImageProcessor& p, bool selection);
bool HighPass(TImageProcessor& p, TxHighPassVersion version, bool selection);
bool LowPass(TImageProcessor& p, TxLowPassVersion version, bool selection);
bool ColorEmboss(TImageProcessor& p, TxEmbossDirection direction, bool selection);
/// bias clamped to 0..255.
bool SpecialFilter(TImageProcessor& p, TxSpecialFilter filter, int32_t bias, bool selection);

// --- windows ---------------------------------------------------------------------------------
/// Mean of the window of radius amount (1..100).
bool Blur(TImageProcessor& p, int32_t amount, bool selection);
/// Mean of 2 x amount + 1 samples along the radius (angle) through (cx, cy); a pixel with no
/// sample in the grid keeps its value.
bool BlurRadial(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool selection);
bool BlurTangential(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool selection);
/// Mean of a window whose radius grows with the distance from (cx, cy) (shrinks with Reverse),
/// read from the grid being rewritten; every pixel.
bool BlurGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool Reverse);
/// Per-channel extreme of the window of radius blocksize (1..100); bsCircle keeps dx^2+dy^2 <= r^2.
bool Maximum(TImageProcessor& p, TxBlockShape blockshape, int32_t blocksize, bool selection);
bool Minimum(TImageProcessor& p, TxBlockShape blockshape, int32_t blocksize, bool selection);
/// Per-channel most frequent value of the window of radius blocksize (1..100), lowest on ties.
bool OilPainting(TImageProcessor& p, int32_t blocksize, bool selection);
/// Cells of cellWidth x cellHeight (1..width div 2, 1..height div 2) take their centre pixel;
/// False when a limit is 0 (a 1-pixel side).
bool Mosaic(TImageProcessor& p, int32_t cellWidth, int32_t cellHeight, bool selection);
/// Rings of width size (2..100) around (cx, cy) take the pixel at their inner radius; every pixel.
bool MosaicConcentric(TImageProcessor& p, int32_t cx, int32_t cy, int32_t size);
/// clamped(bias + p - n) with n the pixel amount (1..10) steps toward direction, clamped into the
/// grid; monochrome uses the rounded luminances.
bool Emboss(
    TImageProcessor& p, TxEmbossDirection direction, int32_t amount, int32_t bias, bool monochrome, bool selection);
/// Each channel becomes the larger of itself and the mean of amount + 1 samples trailing against
/// direction (degrees, counter-clockwise from +x, limited to -360..360).
bool Wind(TImageProcessor& p, int32_t amount, float direction, bool selection);

// --- per-pixel effects -----------------------------------------------------------------------
/// Offsets RandomInt(amount) - amount div 2 (amount 2..100) on red, green, blue (one for all three
/// when monochrome).
bool AddNoise(TImageProcessor& p, int32_t amount, bool monochrome, bool selection);
/// Each pixel copies a random pixel up to amount (2..100) away, from the grid as it stands.
bool Spray(TImageProcessor& p, int32_t amount, bool selection);
/// Pixels sink through darker ones above them, width x height + 1 random times; unselected pixels
/// keep their values.
bool Melt(TImageProcessor& p, bool selection);
/// (width div w) x 5 x (height div h) + 1 random ellipses of w x h (1..100) in the colour at their
/// centre; a centre must be selected, the ellipse then paints over anything.
bool Blobs(TImageProcessor& p, int32_t blobWidth, int32_t blobHeight, bool selection);
/// Inverts grid lines (or only their crossings) every gridsize (3..min(width, height) div 2)
/// pixels; False when that limit is 0.
bool DrawGrid(TImageProcessor& p, int32_t gridsize, bool continuous, bool selection);
/// Scales each pixel by luminance(texture) / (128 - amount), amount -100..100; the texture is
/// SecondaryPicture, as is, tiled or stretched. False without a SecondaryPicture.
bool Texture(TImageProcessor& p, int32_t amount, TxTextureMode mode, bool selection);
/// Maps channels by the square root or the logarithm, scaled so the brightest channel stays near
/// 255; another mapping value changes nothing. False for mfLOG on an all-black picture.
bool Compress(TImageProcessor& p, TxMappingFunction mapping, bool selection);
/// Rebuilds the odd (even) columns or rows from their two neighbours; the border lines stay.
bool DeInterlaceColumns(TImageProcessor& p, bool odd);
bool DeInterlaceRows(TImageProcessor& p, bool odd);

/// The family's member rows: one per operation, beside its declaration above.
inline constexpr MemberRow kFilterRows[] = {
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

} // namespace mirovex
