// Colour and tone: per-pixel operations that rewrite each pixel from its own values.
//
// Common rules (beyond those of engine/image_processor.h):
// - No operation reads neighbours, so none makes a source copy; each pixel is rewritten in place.
// - Colour components among the arguments are limited to 0..255 unless an operation says "not
//   limited"; the other limits are given per operation.
// - Quantities the operations name as single are held as float; other real intermediates are
//   worked in long double (the x87 extended format), so a result that lands near a half rounds as
//   the control always rounded it. Integer quotients are truncated toward zero.
// - Non-finite single arguments answer False without touching the picture, as do the list and
//   mode checks that an operation makes before loading the grid.
// - The gradients and ExtractIntensityRange have no selection argument: they change every pixel.
#pragma once

#include "engine/enums.h"
#include "engine/member_rows.h"

#include <cstdint>
#include <string>

namespace mirovex {

class TImageProcessor;

// --- brightness, contrast, gamma, saturation ------------------------------------------------
/// clamped(v + amount), amount -100..100.
bool Brightness(TImageProcessor& p, int32_t amount, bool selection);
/// A 256-entry table stretching away from 127 (amount -100..100; quotients by 256 truncated).
bool Contrast(TImageProcessor& p, int32_t amount, bool selection);
/// to a byte((v / 255)^(1 / g) x 255) per channel, g raised to 0.000001; 0 stays 0.
bool Gamma(TImageProcessor& p, float R, float G, float B, bool selection);
/// to a byte(v + (v - m) x k), k = amount / 100 (-100..100), m the single mean of the pixel.
bool Saturation(TImageProcessor& p, int32_t amount, bool selection);

// --- grey and black and white ---------------------------------------------------------------
/// gsProportional: trunc of the single 0.333 times each channel, summed; any other mode the
/// luminance.
bool Grayscale(TImageProcessor& p, TxGrayscaleMode mode, bool selection);
/// Black below the threshold (0..255) in luminance, else white.
bool BlackAndWhite(TImageProcessor& p, int32_t threshold, bool selection);
/// One single error value carried in scan order over the selected pixels; bias -100..100, a
/// positive bias gives more white.
bool BlackAndWhiteDithered(TImageProcessor& p, int32_t bias, bool selection);

// --- channels -------------------------------------------------------------------------------
/// 255 - v in each channel whose flag is set.
bool Negative(TImageProcessor& p, bool R, bool G, bool B, bool selection);
/// clamped((T x v) div 255), T not limited (worked in 64 bits).
bool Tint(TImageProcessor& p, int32_t R, int32_t G, int32_t B, bool selection);
/// Every pixel the colour.
bool ColorFill(TImageProcessor& p, int32_t R, int32_t G, int32_t B, bool selection);
/// The pixel takes the colour's hue and keeps its saturation and value.
bool Colorize(TImageProcessor& p, int32_t R, int32_t G, int32_t B, bool selection);
/// The named channel from the other two: ccWeak max, ccAverage rounded mean, ccStrong min; any
/// other mode changes nothing (and still answers True).
bool ClampRed(TImageProcessor& p, TxColorClampMode mode, bool selection);
bool ClampGreen(TImageProcessor& p, TxColorClampMode mode, bool selection);
bool ClampBlue(TImageProcessor& p, TxColorClampMode mode, bool selection);
/// Keeps the top Rbits, Gbits, Bbits (1..8) bits of each channel.
bool Posterize(TImageProcessor& p, int32_t Rbits, int32_t Gbits, int32_t Bbits, bool selection);
/// 255 - v where v >= threshold (v <= threshold with Reverse); thresholds 0..255.
bool Solarize(
    TImageProcessor& p, int32_t Rthreshold, int32_t Gthreshold, int32_t Bthreshold, bool Reverse, bool selection);
/// v + A, A not limited; clipped: clamped, else the low 8 bits.
bool RGBAdd(TImageProcessor& p, int32_t R, int32_t G, int32_t B, bool clipped, bool selection);
/// p = rounded(F x v); clipped: to a byte(p), else the low 8 bits of p.
bool RGBMultiply(TImageProcessor& p, float R, float G, float B, bool clipped, bool selection);
/// A 3x3 matrix over the old channels; coefficients below 0.000001 in magnitude become 0, above 1
/// become 1 (negatives are kept). clipped: to a byte, else the low 8 bits of the rounded value.
bool RGBMix(TImageProcessor& p, float Rr, float Rg, float Rb, float Gr, float Gg, float Gb, float Br, float Bg,
    float Bb, bool clipped, bool selection);
/// Exchanges two channels; an unknown mode answers False without loading the grid.
bool SwapChannels(TImageProcessor& p, TxChannelSwapMode mode, bool selection);

// --- sepia and false colour ------------------------------------------------------------------
bool Sepia(TImageProcessor& p, bool selection);
/// (l + 2a, l + a, l) clamped, l the luminance, amount 0..100.
bool SepiaEx(TImageProcessor& p, int32_t amount, bool selection);
/// Each pixel takes entry luminance of a 256-colour ramp from the initial towards the final colour.
bool FalseColor(TImageProcessor& p, int32_t Rinitial, int32_t Rfinal, int32_t Ginitial, int32_t Gfinal,
    int32_t Binitial, int32_t Bfinal, bool selection);

// --- replacement and thresholds --------------------------------------------------------------
/// Pixels within the tolerance (0..99 percent) of the old colour become the new one as the mode
/// says; crRandomized draws red, green, blue for every matching pixel; any other mode changes
/// nothing.
bool ReplaceColor(TImageProcessor& p, int32_t oldR, int32_t oldG, int32_t oldB, int32_t newR, int32_t newG,
    int32_t newB, int32_t tolerance, TxColorReplaceMode mode, bool selection);
/// Inside the box lo..hi (inclusive, every channel): the hit colour, else the miss colour.
bool ColorThreshold(TImageProcessor& p, int32_t loR, int32_t loG, int32_t loB, int32_t hiR, int32_t hiG, int32_t hiB,
    int32_t hitR, int32_t hitG, int32_t hitB, int32_t missR, int32_t missG, int32_t missB, bool selection);
/// The boxes are complete groups of six integers (lo RGB, hi RGB, each its low 8 bits) of the
/// list; a trailing partial group is ignored; a part that is no integer answers False.
bool ColorThresholdEx(TImageProcessor& p, const std::string& colorRangesCSV, int32_t hitR, int32_t hitG, int32_t hitB,
    int32_t missR, int32_t missG, int32_t missB, bool selection);
/// Grey of its luminance where that lies in lower..upper (upper 0..255, lower 0..upper), else the
/// mask colour.
bool ExtractIntensityRange(
    TImageProcessor& p, int32_t lower, int32_t upper, int32_t maskR, int32_t maskG, int32_t maskB);

// --- levels ----------------------------------------------------------------------------------
/// Each channel from its own minimum and maximum over the processed pixels to 0..255, the factor
/// held as single; a channel with one value stays.
bool HistogramStretch(TImageProcessor& p, bool selection);
/// Each channel from black..white to 0..255; False before loading when any pair is equal.
bool ColorCorrect(TImageProcessor& p, int32_t blackR, int32_t blackG, int32_t blackB, int32_t whiteR, int32_t whiteG,
    int32_t whiteB, bool selection);
/// Three lists of exactly 256 integers (each clamped) as lookup tables; False before loading for
/// the first list that is not one.
bool Curves(TImageProcessor& p, const std::string& redCSV, const std::string& greenCSV, const std::string& blueCSV,
    bool selection);

// --- radial gradients (every pixel) ----------------------------------------------------------
// h is the single distance from (cx, cy) over the farthest corner's distance, or 1 minus that
// with Reverse; amount -100..100.
bool BrightnessGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool Reverse);
bool SaturationGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool Reverse);
bool ContrastGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool Reverse);
/// Fades from the image at (cx, cy) to the colour (not limited) at the farthest corner.
bool ColorGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t R, int32_t G, int32_t B);

/// The family's member rows: one per operation, beside its declaration above.
inline constexpr MemberRow kColourRows[] = {
    row<"BlackAndWhite", &BlackAndWhite>(),
    row<"BlackAndWhiteDithered", &BlackAndWhiteDithered>(),
    row<"Brightness", &Brightness>(),
    row<"BrightnessGradient", &BrightnessGradient>(),
    row<"ClampBlue", &ClampBlue>(),
    row<"ClampGreen", &ClampGreen>(),
    row<"ClampRed", &ClampRed>(),
    row<"ColorFill", &ColorFill>(),
    row<"Colorize", &Colorize>(),
    row<"Contrast", &Contrast>(),
    row<"FalseColor", &FalseColor>(),
    row<"Gamma", &Gamma>(),
    row<"ColorGradient", &ColorGradient>(),
    row<"Grayscale", &Grayscale>(),
    row<"Negative", &Negative>(),
    row<"Posterize", &Posterize>(),
    row<"RGBAdd", &RGBAdd>(),
    row<"RGBMix", &RGBMix>(),
    row<"RGBMultiply", &RGBMultiply>(),
    row<"ReplaceColor", &ReplaceColor>(),
    row<"Saturation", &Saturation>(),
    row<"SaturationGradient", &SaturationGradient>(),
    row<"Solarize", &Solarize>(),
    row<"SwapChannels", &SwapChannels>(),
    row<"Tint", &Tint>(),
    row<"Sepia", &Sepia>(),
    row<"SepiaEx", &SepiaEx>(),
    row<"ContrastGradient", &ContrastGradient>(),
    row<"ExtractIntensityRange", &ExtractIntensityRange>(),
    row<"HistogramStretch", &HistogramStretch>(),
    row<"ColorThreshold", &ColorThreshold>(),
    row<"ColorThresholdEx", &ColorThresholdEx>(),
    row<"ColorCorrect", &ColorCorrect>(),
    row<"Curves", &Curves>(),
};

} // namespace mirovex
