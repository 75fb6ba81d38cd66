// Colour and tone: brightness, contrast, channels, grey, thresholds, curves and gradients. The
// kernels live in colour/ (colour_ops.h lists them); this file is the family's rows.
#include "ops/colour/colour_ops.h"
#include "ops/families.h"

namespace mirovex {

namespace {
constexpr MemberRow kRows[] = {
    bind<&BlackAndWhite>(0x10),
    bind<&BlackAndWhiteDithered>(0x11),
    bind<&Brightness>(0x16),
    bind<&BrightnessGradient>(0x17),
    bind<&ClampBlue>(0x18),
    bind<&ClampGreen>(0x19),
    bind<&ClampRed>(0x1a),
    bind<&ColorFill>(0x1e),
    bind<&Colorize>(0x1f),
    bind<&Contrast>(0x21),
    bind<&FalseColor>(0x2b),
    bind<&Gamma>(0x32),
    bind<&ColorGradient>(0x3f),
    bind<&Grayscale>(0x41),
    bind<&Negative>(0x4e),
    bind<&Posterize>(0x56),
    bind<&RGBAdd>(0x59),
    bind<&RGBMix>(0x5a),
    bind<&RGBMultiply>(0x5b),
    bind<&ReplaceColor>(0x5c),
    bind<&Saturation>(0x65),
    bind<&SaturationGradient>(0x66),
    bind<&Solarize>(0x71),
    bind<&SwapChannels>(0x74),
    bind<&Tint>(0x78),
    bind<&Sepia>(0x81),
    bind<&SepiaEx>(0x82),
    bind<&ContrastGradient>(0x83),
    bind<&ExtractIntensityRange>(0x86),
    bind<&HistogramStretch>(0x87),
    bind<&ColorThreshold>(0x8e),
    bind<&ColorThresholdEx>(0x96),
    bind<&ColorCorrect>(0x9f),
    bind<&Curves>(0xa0),
};
} // namespace

std::span<const MemberRow> colourRows()
{
    return kRows;
}

} // namespace mirovex
