// The enumerations of the control's interface. An enumeration argument reaches the engine as its
// low byte, so a value outside the list is possible and every operation must treat it as the
// operation's row says (usually: change nothing and answer False).
#pragma once

#include <cstdint>

namespace mirovex {

enum class TxMagicWandMode : uint8_t { mwRGB, mwWeightedIntensity, mwIntensity, mwHue };
enum class TxColorClampMode : uint8_t { ccWeak, ccAverage, ccStrong };
enum class TxEmbossDirection : uint8_t {
    edNorth,
    edNorthEast,
    edEast,
    edSouthEast,
    edSouth,
    edSouthWest,
    edWest,
    edNorthWest
};
enum class TxImageFileFormat : uint8_t {
    ffBMP_1BPP_DITHER,
    ffBMP_1BPP_THRESHOLD,
    ffBMP_8BPP,
    ffBMP_16BPP,
    ffBMP_24BPP,
    ffBMP_32BPP,
    ffGIF,
    ffICO,
    ffJPG_AVERAGE,
    ffJPG_BAD,
    ffJPG_GOOD,
    ffJPG_NORMAL,
    ffJPG_VERYGOOD,
    ffPBM,
    ffPGM,
    ffPNG,
    ffPPM,
    ffTGA,
    ffTIF_ADOBEDEFLATE,
    ffTIF_DEFLATE,
    ffTIF_PACKBITS,
    ffTIF_UNCOMPRESSED,
    ffWBMP_DITHER,
    ffWBMP_THRESHOLD,
    ffXPM
};
enum class TxGrayscaleMode : uint8_t { gsProportional, gsWeighted };
enum class TxHighPassVersion : uint8_t { hp1, hp2, hp3 };
enum class TxLogicalOperation : uint8_t {
    loABSDIFF,
    loAND,
    loDIFF,
    loMAX,
    loMIN,
    loNAND,
    loNOR,
    loNOT,
    loNXOR,
    loOR,
    loSHL,
    loSHR,
    loSUM,
    loXOR
};
enum class TxLowPassVersion : uint8_t { lp1, lp2, lp3, lp4, lp5 };
enum class TxBlockShape : uint8_t { bsCircle, bsSquare };
enum class TxReflectionMode : uint8_t { rmTop, rmRight, rmBottom, rmLeft };
enum class TxColorReplaceMode : uint8_t { crDirect, crRandomized, crAveraged, crHueAveraged };
enum class TxResamplingFilter : uint8_t {
    rfNone,
    rfBox,
    rfBilinearNarrow,
    rfBilinearWide,
    rfBSpline,
    rfBell,
    rfHermite,
    rfGaussian
};
enum class TxSpecialFilter : uint8_t {
    sfGradientE,
    sfGradientN,
    sfGradientS,
    sfGradientW,
    sfLaplace1,
    sfLaplace2,
    sfLaplace3,
    sfLaplaceDiagonal,
    sfLaplaceHorizontal,
    sfLaplaceVertical,
    sfPrewittHorizontal,
    sfPrewittVertical,
    sfShiftAndDifferenceDiagonal,
    sfShiftAndDifferenceHorizontal,
    sfShiftAndDifferenceVertical,
    sfSobelHorizontal,
    sfSobelVertical
};
enum class TxChannelSwapMode : uint8_t { csGreenBlue, csRedBlue, csRedGreen };
enum class TxTextureMode : uint8_t { tmStretched, tmTiled };
enum class TxConcatenationEdge : uint8_t { ceLeft, ceTop, ceRight, ceBottom };
enum class TxLayerBlendMode : uint8_t {
    lbAdditive,
    lbAverage,
    lbBurn,
    lbDarken,
    lbDifference,
    lbDodge,
    lbExclusion,
    lbHardLight,
    lbLighten,
    lbMultiply,
    lbOverlay,
    lbScreen,
    lbSoftLight,
    lbSubtractive
};
enum class TxMappingFunction : uint8_t { mfSQRT, mfLOG };

/// What a save into memory must hold: the whole file, or (for a caller that hands the bytes on
/// only with their decoded pixels) a JPEG's markers alone where the pixels come with them. The
/// markers through the scan's header say all a reader learns besides the pixels: size, sampling,
/// density and the other markers.
enum class BytesWanted { Whole, MarkersWithPixels };

} // namespace mirovex
