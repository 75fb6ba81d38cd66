// Type library of the image processing control (MirovexLib): identifiers, the IMirovex table,
// its enumerations and the IMirovexEvents table.
#pragma once

#include "automation/typeinfo.h"

namespace typelib::mirovex {

using namespace automation;

// Identity of MirovexLib, carried into the descriptors only by kCoClass. These constants live in
// namespace typelib::mirovex, so they can share names such as kIid and kEvents with the other
// library's constants without clashing.
inline constexpr Guid kLibId = guid("{F63F7706-A547-433D-8B29-FE4EE11B3F97}");
// Identity of the IMirovex interface, paired with kMembers in kInterface below.
inline constexpr Guid kIid = guid("{25287F86-0EF1-4FFB-BCA3-F201E9D335BA}");
// Identity of IMirovexEvents, paired with kEvents in kEventInterface below. It must differ from
// kIid, because the two identities describe different tables.
inline constexpr Guid kEventsIid = guid("{6C537A80-D80C-4258-8034-5828E416E99C}");
// Class identity passed to kCoClass. It and kProgId name the same class, one by number and one by
// text.
inline constexpr Guid kClsid = guid("{BA5D1C4B-58CA-4B2A-ABA6-814BE43E3242}");
// Text name of the class. No separate description or library-name constant is declared in this
// namespace. kCoClass receives those texts as literals, so renaming means editing them there.
inline constexpr std::string_view kProgId = "MirovexLib.Mirovex";

/// The enumerations, each a long with values from 0 in the order listed.
inline constexpr EnumDesc kEnums[] = {
    {"TxMagicWandMode", "mwRGB mwWeightedIntensity mwIntensity mwHue"},
    {"TxColorClampMode", "ccWeak ccAverage ccStrong"},
    {"TxEmbossDirection", "edNorth edNorthEast edEast edSouthEast edSouth edSouthWest edWest edNorthWest"},
    {"TxImageFileFormat",
        "ffBMP_1BPP_DITHER ffBMP_1BPP_THRESHOLD ffBMP_8BPP ffBMP_16BPP ffBMP_24BPP ffBMP_32BPP ffGIF ffICO "
        "ffJPG_AVERAGE ffJPG_BAD ffJPG_GOOD ffJPG_NORMAL ffJPG_VERYGOOD ffPBM ffPGM ffPNG ffPPM ffTGA "
        "ffTIF_ADOBEDEFLATE ffTIF_DEFLATE ffTIF_PACKBITS ffTIF_UNCOMPRESSED ffWBMP_DITHER ffWBMP_THRESHOLD ffXPM"},
    {"TxGrayscaleMode", "gsProportional gsWeighted"},
    {"TxHighPassVersion", "hp1 hp2 hp3"},
    {"TxLogicalOperation", "loABSDIFF loAND loDIFF loMAX loMIN loNAND loNOR loNOT loNXOR loOR loSHL loSHR loSUM loXOR"},
    {"TxLowPassVersion", "lp1 lp2 lp3 lp4 lp5"},
    {"TxBlockShape", "bsCircle bsSquare"},
    {"TxReflectionMode", "rmTop rmRight rmBottom rmLeft"},
    {"TxColorReplaceMode", "crDirect crRandomized crAveraged crHueAveraged"},
    {"TxResamplingFilter", "rfNone rfBox rfBilinearNarrow rfBilinearWide rfBSpline rfBell rfHermite rfGaussian"},
    {"TxSpecialFilter",
        "sfGradientE sfGradientN sfGradientS sfGradientW sfLaplace1 sfLaplace2 sfLaplace3 sfLaplaceDiagonal "
        "sfLaplaceHorizontal sfLaplaceVertical sfPrewittHorizontal sfPrewittVertical sfShiftAndDifferenceDiagonal "
        "sfShiftAndDifferenceHorizontal sfShiftAndDifferenceVertical sfSobelHorizontal sfSobelVertical"},
    {"TxChannelSwapMode", "csGreenBlue csRedBlue csRedGreen"},
    {"TxTextureMode", "tmStretched tmTiled"},
    {"TxConcatenationEdge", "ceLeft ceTop ceRight ceBottom"},
    {"TxLayerBlendMode",
        "lbAdditive lbAverage lbBurn lbDarken lbDifference lbDodge lbExclusion lbHardLight lbLighten lbMultiply "
        "lbOverlay lbScreen lbSoftLight lbSubtractive"},
    {"TxMappingFunction", "mfSQRT mfLOG"},
};

/// IMirovex, in DISPID order. Picture and SecondaryPicture are read-write properties (a get and a
/// put each); every other member is a method.
inline constexpr MemberDesc kMembers[] = {
    {"Picture", DISPID_PICTURE, kProperty, "", "picture"},
    {"SecondaryPicture", 0x1, kProperty, "", "picture"},
    {"GetSelectionBoundingRectangle", 0x2, kMethod, "delimiter: text", "text"},
    {"SelectionCount", 0x3, kMethod, "", "long"},
    {"SelectEllipse", 0x4, kMethod, "eLeft: long, eTop: long, eRight: long, eBottom: long", "long"},
    {"SelectPixel", 0x5, kMethod, "x: long, y: long, selected: bool", "bool"},
    {"SelectionPresent", 0x6, kMethod, "x: long, y: long", "bool"},
    {"SelectRectangle", 0x7, kMethod, "rLeft: long, rTop: long, rRight: long, rBottom: long", "long"},
    {"SelectionInvert", 0x8, kMethod, "", "bool"},
    {"SelectNone", 0x9, kMethod, "", "bool"},
    {"SelectAll", 0xa, kMethod, "", "bool"},
    {"SelectUsingGlobalMagicWand", 0xb, kMethod, "x: long, y: long, tolerance: long, mode: TxMagicWandMode", "long"},
    {"SelectUsingLocalMagicWand", 0xc, kMethod, "x: long, y: long, tolerance: long, mode: TxMagicWandMode", "long"},
    {"AddNoise", 0xd, kMethod, "amount: long, monochrome: bool, selection: bool", "bool"},
    {"Antialias", 0xe, kMethod, "selection: bool", "bool"},
    {"AutoCrop", 0xf, kMethod, "R: long, G: long, B: long, tolerance: long", "bool"},
    {"BlackAndWhite", 0x10, kMethod, "threshold: long, selection: bool", "bool"},
    {"BlackAndWhiteDithered", 0x11, kMethod, "bias: long, selection: bool", "bool"},
    {"Blend", 0x12, kMethod, "amount: long, selection: bool", "bool"},
    {"Blur", 0x13, kMethod, "amount: long, selection: bool", "bool"},
    {"BlurRadial", 0x14, kMethod, "cx: long, cy: long, amount: long, selection: bool", "bool"},
    {"BlurTangential", 0x15, kMethod, "cx: long, cy: long, amount: long, selection: bool", "bool"},
    {"Brightness", 0x16, kMethod, "amount: long, selection: bool", "bool"},
    {"BrightnessGradient", 0x17, kMethod, "cx: long, cy: long, amount: long, Reverse: bool", "bool"},
    {"ClampBlue", 0x18, kMethod, "mode: TxColorClampMode, selection: bool", "bool"},
    {"ClampGreen", 0x19, kMethod, "mode: TxColorClampMode, selection: bool", "bool"},
    {"ClampRed", 0x1a, kMethod, "mode: TxColorClampMode, selection: bool", "bool"},
    {"ClearPicture", 0x1b, kMethod, "R: long, G: long, B: long", "bool"},
    {"ClearSecondaryPicture", 0x1c, kMethod, "", "bool"},
    {"ColorEmboss", 0x1d, kMethod, "direction: TxEmbossDirection, selection: bool", "bool"},
    {"ColorFill", 0x1e, kMethod, "R: long, G: long, B: long, selection: bool", "bool"},
    {"Colorize", 0x1f, kMethod, "R: long, G: long, B: long, selection: bool", "bool"},
    {"Convolution3x3", 0x20, kMethod,
        "c11: single, c12: single, c13: single, c21: single, c22: single, c23: single, c31: single, c32: single, c33: "
        "single, divisor: single, bias: long, selection: bool",
        "bool"},
    {"Contrast", 0x21, kMethod, "amount: long, selection: bool", "bool"},
    {"GetHistogram", 0x22, kMethod, "selection: bool, delimiter: text", "text"},
    {"CropPicture", 0x23, kMethod, "cLeft: long, cTop: long, cRight: long, cBottom: long", "bool"},
    {"Decrypt", 0x24, kMethod, "password: text", "bool"},
    {"DrawGrid", 0x25, kMethod, "gridsize: long, continuous: bool, selection: bool", "bool"},
    {"Emboss", 0x26, kMethod,
        "direction: TxEmbossDirection, amount: long, bias: long, monochrome: bool, selection: bool", "bool"},
    {"Encrypt", 0x27, kMethod, "password: text", "bool"},
    {"EnhanceEdge", 0x28, kMethod, "selection: bool", "bool"},
    {"ErodeBorder", 0x29, kMethod, "size: long, R: long, G: long, B: long", "bool"},
    {"Explode", 0x2a, kMethod, "cx: long, cy: long, amount: long", "bool"},
    {"FalseColor", 0x2b, kMethod,
        "Rinitial: long, Rfinal: long, Ginitial: long, Gfinal: long, Binitial: long, Bfinal: long, selection: bool",
        "bool"},
    {"fi_FileConvert", 0x2c, kMethod, "fiDLL: text, infile: text, outfile: text, outformat: TxImageFileFormat", "bool"},
    {"fi_FileLoad", 0x2d, kMethod, "fiDLL: text, filename: text", "bool"},
    {"fi_FileSave", 0x2e, kMethod, "fiDLL: text, filename: text, outformat: TxImageFileFormat", "bool"},
    {"FishEye", 0x2f, kMethod, "R: long, G: long, B: long", "bool"},
    {"Flip", 0x30, kMethod, "", "bool"},
    {"Frame", 0x31, kMethod,
        "size: long, outerR: long, outerG: long, outerB: long, innerR: long, innerG: long, innerB: long", "bool"},
    {"Gamma", 0x32, kMethod, "R: single, G: single, B: single, selection: bool", "bool"},
    {"GetBlue", 0x33, kMethod, "colorref: long", "long"},
    {"GetColorCount", 0x34, kMethod, "", "long"},
    {"GetGreen", 0x35, kMethod, "colorref: long", "long"},
    {"GetRed", 0x36, kMethod, "colorref: long", "long"},
    {"GetFileChecksum", 0x37, kMethod, "filename: text", "text"},
    {"GetHistogramEx", 0x38, kMethod, "selection: bool, delimiter: text, filename: text", "bool"},
    {"PasteIntoImage", 0x39, kMethod, "x: long, y: long", "bool"},
    {"GetPictureHeight", 0x3a, kMethod, "", "long"},
    {"GetPictureWidth", 0x3b, kMethod, "", "long"},
    {"GetPictureHandle", 0x3c, kMethod, "", "ulong"},
    {"GetSecondaryPictureHandle", 0x3d, kMethod, "", "ulong"},
    {"GetVersion", 0x3e, kMethod, "", "text"},
    {"ColorGradient", 0x3f, kMethod, "cx: long, cy: long, R: long, G: long, B: long", "bool"},
    {"Concatenate", 0x40, kMethod, "edge: TxConcatenationEdge, R: long, G: long, B: long", "bool"},
    {"Grayscale", 0x41, kMethod, "mode: TxGrayscaleMode, selection: bool", "bool"},
    {"HighPass", 0x42, kMethod, "version: TxHighPassVersion, selection: bool", "bool"},
    {"Implode", 0x43, kMethod, "cx: long, cy: long, amount: long, R: long, G: long, B: long", "bool"},
    {"LogicalOperation", 0x44, kMethod, "operation: TxLogicalOperation, clipped: bool, selection: bool", "bool"},
    {"Loupe", 0x45, kMethod, "cx: long, cy: long, radius: long, strength: long", "bool"},
    {"LowPass", 0x46, kMethod, "version: TxLowPassVersion, selection: bool", "bool"},
    {"MaskNotSelected", 0x47, kMethod, "maskR: long, maskG: long, maskB: long", "bool"},
    {"MaskSelected", 0x48, kMethod, "maskR: long, maskG: long, maskB: long", "bool"},
    {"Maximum", 0x49, kMethod, "blockshape: TxBlockShape, blocksize: long, selection: bool", "bool"},
    {"Melt", 0x4a, kMethod, "selection: bool", "bool"},
    {"Minimum", 0x4b, kMethod, "blockshape: TxBlockShape, blocksize: long, selection: bool", "bool"},
    {"Mosaic", 0x4c, kMethod, "cellWidth: long, cellHeight: long, selection: bool", "bool"},
    {"MosaicConcentric", 0x4d, kMethod, "cx: long, cy: long, size: long", "bool"},
    {"Negative", 0x4e, kMethod, "R: bool, G: bool, B: bool, selection: bool", "bool"},
    {"OilPainting", 0x4f, kMethod, "blocksize: long, selection: bool", "bool"},
    {"PaintOnCanvas", 0x50, kMethod,
        "canvasWidth: long, canvasHeight: long, imageLeft: long, imageTop: long, canvasRed: long, canvasGreen: long, "
        "canvasBlue: long, shadowXoffset: long, shadowYoffset: long, shadowBlur: long, shadowRed: long, shadowGreen: "
        "long, shadowBlue: long",
        "bool"},
    {"PasteAsNew", 0x51, kMethod, "", "bool"},
    {"CopyToClipboardAll", 0x52, kMethod, "", "bool"},
    {"PerspectiveHorizontal", 0x53, kMethod, "amount: long, R: long, G: long, B: long", "bool"},
    {"PerspectiveVertical", 0x54, kMethod, "amount: long, R: long, G: long, B: long", "bool"},
    {"Pinch", 0x55, kMethod, "cx: long, cy: long, amount: long, R: long, G: long, B: long", "bool"},
    {"Posterize", 0x56, kMethod, "Rbits: long, Gbits: long, Bbits: long, selection: bool", "bool"},
    {"Punch", 0x57, kMethod, "cx: long, cy: long, amount: long", "bool"},
    {"Reflect", 0x58, kMethod, "mode: TxReflectionMode", "bool"},
    {"RGBAdd", 0x59, kMethod, "R: long, G: long, B: long, clipped: bool, selection: bool", "bool"},
    {"RGBMix", 0x5a, kMethod,
        "Rr: single, Rg: single, Rb: single, Gr: single, Gg: single, Gb: single, Br: single, Bg: single, Bb: single, "
        "clipped: bool, selection: bool",
        "bool"},
    {"RGBMultiply", 0x5b, kMethod, "R: single, G: single, B: single, clipped: bool, selection: bool", "bool"},
    {"ReplaceColor", 0x5c, kMethod,
        "oldR: long, oldG: long, oldB: long, newR: long, newG: long, newB: long, tolerance: long, mode: "
        "TxColorReplaceMode, selection: bool",
        "bool"},
    {"Resample", 0x5d, kMethod, "filter: TxResamplingFilter", "bool"},
    {"ResizePicture", 0x5e, kMethod, "newWidth: long, newHeight: long, filter: TxResamplingFilter", "bool"},
    {"Reverse", 0x5f, kMethod, "", "bool"},
    {"RotatePicture", 0x60, kMethod, "cx: long, cy: long, angle: single, R: long, G: long, B: long", "bool"},
    {"RotatePictureEx", 0x61, kMethod, "angle: single, R: long, G: long, B: long", "bool"},
    {"Rotate90", 0x62, kMethod, "", "bool"},
    {"Rotate180", 0x63, kMethod, "", "bool"},
    {"Rotate270", 0x64, kMethod, "", "bool"},
    {"Saturation", 0x65, kMethod, "amount: long, selection: bool", "bool"},
    {"SaturationGradient", 0x66, kMethod, "cx: long, cy: long, amount: long, Reverse: bool", "bool"},
    {"Scramble", 0x67, kMethod, "tileWidth: long, tileHeight: long", "bool"},
    {"SelectionShowHide", 0x68, kMethod, "solid: bool", "bool"},
    {"SetPictureHandle", 0x69, kMethod, "handle: ulong", "bool"},
    {"SetSecondaryPictureHandle", 0x6a, kMethod, "handle: ulong", "bool"},
    {"Sharpen", 0x6b, kMethod, "selection: bool", "bool"},
    {"SineWave", 0x6c, kMethod,
        "amplitudeX: long, amplitudeY: long, frequencyX: single, frequencyY: single, R: long, G: long, B: long",
        "bool"},
    {"SkewHorizontally", 0x6d, kMethod, "angle: single, R: long, G: long, B: long", "bool"},
    {"SkewVertically", 0x6e, kMethod, "angle: single, R: long, G: long, B: long", "bool"},
    {"SoftenLess", 0x6f, kMethod, "selection: bool", "bool"},
    {"SoftenMore", 0x70, kMethod, "selection: bool", "bool"},
    {"Solarize", 0x71, kMethod, "Rthreshold: long, Gthreshold: long, Bthreshold: long, Reverse: bool, selection: bool",
        "bool"},
    {"SpecialFilter", 0x72, kMethod, "filter: TxSpecialFilter, bias: long, selection: bool", "bool"},
    {"Spray", 0x73, kMethod, "amount: long, selection: bool", "bool"},
    {"SwapChannels", 0x74, kMethod, "mode: TxChannelSwapMode, selection: bool", "bool"},
    {"Texture", 0x75, kMethod, "amount: long, mode: TxTextureMode, selection: bool", "bool"},
    {"Tile", 0x76, kMethod, "sourceLeft: long, sourceTop: long, sourceRight: long, sourceBottom: long", "bool"},
    {"TileEx", 0x77, kMethod, "sourceWidth: long, sourceHeight: long", "bool"},
    {"Tint", 0x78, kMethod, "R: long, G: long, B: long, selection: bool", "bool"},
    {"Twirl", 0x79, kMethod, "cx: long, cy: long, angle: long", "bool"},
    {"TwirlEx", 0x7a, kMethod, "cx: long, cy: long, angle: long, R: long, G: long, B: long", "bool"},
    {"Twist", 0x7b, kMethod, "cx: long, cy: long, amount: long, R: long, G: long, B: long", "bool"},
    {"UndoLoad", 0x7c, kMethod, "filename: text", "bool"},
    {"UndoSave", 0x7d, kMethod, "filename: text", "bool"},
    {"FadeBorder", 0x7f, kMethod, "size: long, R: long, G: long, B: long", "bool"},
    {"IrregularBorder", 0x80, kMethod, "size: long, R: long, G: long, B: long", "bool"},
    {"Sepia", 0x81, kMethod, "selection: bool", "bool"},
    {"SepiaEx", 0x82, kMethod, "amount: long, selection: bool", "bool"},
    {"ContrastGradient", 0x83, kMethod, "cx: long, cy: long, amount: long, Reverse: bool", "bool"},
    {"Blobs", 0x84, kMethod, "blobWidth: long, blobHeight: long, selection: bool", "bool"},
    {"BlurGradient", 0x85, kMethod, "cx: long, cy: long, amount: long, Reverse: bool", "bool"},
    {"ExtractIntensityRange", 0x86, kMethod, "lower: long, upper: long, maskR: long, maskG: long, maskB: long", "bool"},
    {"HistogramStretch", 0x87, kMethod, "selection: bool", "bool"},
    {"RandomColumnShear", 0x88, kMethod, "amount: long, R: long, G: long, B: long", "bool"},
    {"RandomRowShear", 0x89, kMethod, "amount: long, R: long, G: long, B: long", "bool"},
    {"RefreshImageData", 0x8a, kMethod, "", "bool"},
    {"Scroll", 0x8b, kMethod, "amountX: long, amountY: long", "bool"},
    {"SelectIntensityRange", 0x8c, kMethod, "lower: long, upper: long", "long"},
    {"BlendEx", 0x8d, kMethod, "mode: TxLayerBlendMode, amount: long, selection: bool", "bool"},
    {"ColorThreshold", 0x8e, kMethod,
        "loR: long, loG: long, loB: long, hiR: long, hiG: long, hiB: long, hitR: long, hitG: long, hitB: long, missR: "
        "long, missG: long, missB: long, selection: bool",
        "bool"},
    {"GetPixelRGB", 0x8f, kMethod, "x: long, y: long, delimiter: text", "text"},
    {"CopyToClipboardSelection", 0x90, kMethod, "", "bool"},
    {"Wind", 0x91, kMethod, "amount: long, direction: single, selection: bool", "bool"},
    {"Compress", 0x92, kMethod, "mapping: TxMappingFunction, selection: bool", "bool"},
    {"InitiateAction", 0x93, kMethod, "", "", kHidden},
    {"PixelsInColumns", 0x94, kMethod,
        "startColumn: long, stopColumn: long, step: long, loR: long, loG: long, loB: long, hiR: long, hiG: long, hiB: "
        "long, separator: text",
        "text"},
    {"PixelsInRows", 0x95, kMethod,
        "startRow: long, stopRow: long, step: long, loR: long, loG: long, loB: long, hiR: long, hiG: long, hiB: long, "
        "separator: text",
        "text"},
    {"ColorThresholdEx", 0x96, kMethod,
        "colorRangesCSV: text, hitR: long, hitG: long, hitB: long, missR: long, missG: long, missB: long, selection: "
        "bool",
        "bool"},
    {"SelectPolygon", 0x97, kMethod, "polygonCSV: text", "long"},
    {"CopyToClipboardSelectionMasked", 0x98, kMethod, "maskR: long, maskG: long, maskB: long", "bool"},
    {"PasteIntoImageMasked", 0x99, kMethod, "x: long, y: long, maskR: long, maskG: long, maskB: long, tolerance: long",
        "bool"},
    {"DeInterlaceColumns", 0x9a, kMethod, "odd: bool", "bool"},
    {"DeInterlaceRows", 0x9b, kMethod, "odd: bool", "bool"},
    {"FuzzyMask", 0x9c, kMethod, "R: long, G: long, B: long", "bool"},
    {"FrameEx", 0x9d, kMethod, "Reverse: bool", "bool"},
    {"FrameExEx", 0x9e, kMethod, "", "bool"},
    {"ColorCorrect", 0x9f, kMethod,
        "blackR: long, blackG: long, blackB: long, whiteR: long, whiteG: long, whiteB: long, selection: bool", "bool"},
    {"Curves", 0xa0, kMethod, "redCSV: text, greenCSV: text, blueCSV: text, selection: bool", "bool"},
    {"DisplaceColumns", 0xa1, kMethod, "distancesCSV: text, R: long, G: long, B: long", "bool"},
    {"DisplaceRows", 0xa2, kMethod, "distancesCSV: text, R: long, G: long, B: long", "bool"},

};
// Picture and SecondaryPicture are get and put each: 164 functions in the library.
static_assert(std::size(kMembers) == 162);
// Counts callable entries, not rows. The row identities run from 0x1 to 0xa2 with 0x7e skipped,
// which gives 161 rows; Picture adds one more, for 162. The 2 property rows each add a get and a
// put, so 160 methods + 2 × 2 = 164. A new read-write property raises the row count by 1 and this
// count by 2.
static_assert(functionCount(kMembers) == 164);

// Joins the name, kIid, the member rows and all 18 enumerations. Parameters such as mode:
// TxMagicWandMode or outformat: TxImageFileFormat refer to those enumerations by name, so renaming
// an enumeration in kEnums means renaming it in every parameter text that uses it.
inline constexpr InterfaceDesc kInterface {"IMirovex", kIid, kMembers, kEnums};

/// IMirovexEvents; a position in this table is the event's position. Only OnProgress is visible.
inline constexpr MemberDesc kEvents[] = {
    {"OnProgress", 0x1, kMethod, "progress: long", ""},
    {"OnCanResize", 0x2, kMethod, "newWidth: long*, newHeight: long*, Resize: bool*", "", kHidden},
    {"OnClick", 0x3, kMethod, "", "", kHidden},
    {"OnConstrainedResize", 0x4, kMethod, "MinWidth: long*, MinHeight: long*, MaxWidth: long*, MaxHeight: long*", "",
        kHidden},
    {"OnDblClick", 0x8, kMethod, "", "", kHidden},
    {"OnResize", 0x11, kMethod, "", "", kHidden},
};

// Event descriptor with no enumeration list. The event identities run 0x1 to 0x4, then 0x8 and
// 0x11. From the fifth row on, a row's position and its identity therefore no longer follow each
// other.
inline constexpr InterfaceDesc kEventInterface {"IMirovexEvents", kEventsIid, kEvents};

// Joins the class identity and text name, a description, both interface descriptors by address,
// the library name, kLibId and two trailing numbers. The description and library name are literals
// here, not named constants, so no other declaration in this namespace holds the same text.
inline constexpr CoClassDesc kCoClass {
    "Mirovex", kClsid, kProgId, "Mirovex Control", &kInterface, &kEventInterface, "MirovexLib", kLibId, 6, 3};

/// Help strings of the library's items.
inline constexpr std::string_view kInterfaceHelp = "Dispatch interface for Mirovex Control";
// Describes kEventInterface, just as kInterfaceHelp above describes kInterface. Neither help
// string is passed to the descriptors. As namespace-scope constants they can be used even though
// they are declared after kCoClass.
inline constexpr std::string_view kEventsHelp = "Events interface for Mirovex Control";

/// Registration items of a window control that have no meaning here, kept as data: the toolbox
/// bitmap resource, the MiscStatus bits and the one verb.
inline constexpr int kToolboxBitmap = 1;
// Stored in hex as an unsigned 32-bit value. kMiscStatusRegistered on the next line is a different
// value written in decimal. Both are kept, and no declaration here chooses between them.
inline constexpr uint32_t kMiscStatus = 0x12400;
inline constexpr uint32_t kMiscStatusRegistered = 206225;
// Kept as one string, commas included. No declaration in this namespace splits it into parts.
inline constexpr std::string_view kPropertiesVerb = "Properties,0,2";

/// Compile-time lookups by name: `id("FishEye")`, `eventId("OnProgress")`, `eventPosition(...)`.
consteval DispId id(std::string_view name)
{
    // The function is consteval, so the name must be a compile-time constant and the result can
    // serve as a case label. For example, id("FishEye") finds the row with 0x2f. id("Picture")
    // yields DISPID_PICTURE, the only row in kMembers whose identity is a named constant rather
    // than a number.
    return idIn(kMembers, name);
}
// Searches kEvents instead of kMembers. For example, eventId("OnProgress") finds 0x1 and
// eventId("OnResize") finds 0x11.
consteval DispId eventId(std::string_view name)
{
    return idIn(kEvents, name);
}
// Returns a place in kEvents, not an identity. OnDblClick is the fifth row while its identity is
// 0x8, and OnResize is the sixth with 0x11. Inserting a row moves every later position a host
// binds to, while eventId results stay the same.
consteval int eventPosition(std::string_view name)
{
    return positionIn(kEvents, name);
}
// Looks up in two steps: enumName picks the list in kEnums, then the constant's place in that list
// gives its value, counting from 0. For example, enumValue("TxImageFileFormat", "ffPNG") gives 15
// and enumValue("TxLayerBlendMode", "lbMultiply") gives 9. Because the list is chosen first, a
// constant name only needs to be unique within its own enumeration.
consteval int32_t enumValue(std::string_view enumName, std::string_view constant)
{
    // The result type is int32_t, matching the long that every enumeration here is declared as.
    // Like the other lookups, it is evaluated only during compilation.
    return enumValueIn(kEnums, enumName, constant);
}

} // namespace typelib::mirovex
