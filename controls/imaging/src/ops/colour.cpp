// Colour and tone: brightness, contrast, channels, grey, thresholds, curves and gradients. The
// kernels live in colour/ (colour_ops.h lists them); this file is the family's rows.
#include "ops/colour/colour_ops.h"
#include "ops/families.h"

namespace mirovex {

namespace {
// Each operation name is paired with its kernel from colour_ops.h. The array has internal linkage,
// so colourRows is the only way other code reaches these rows.
constexpr MemberRow kRows[] = {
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
} // namespace

std::span<const MemberRow> colourRows()
{
    // The span refers to the static array itself, so it stays valid for the whole run and needs no
    // copy.
    return kRows;
}

} // namespace mirovex
