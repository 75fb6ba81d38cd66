// The settings table: every read of LoadSettings, in order, with its default.
#include "settings/settings.h"

#include <array>

namespace app {

namespace {
using K = SettingKind;
using D = DefaultKind;
// Builds the constant table that maps each stored setting to one field of Settings: row number,
// stored key, variable name, value kind, default kind, default text and a member pointer. Three
// constexpr helpers each build one row, setting exactly one of the three member pointers and
// leaving the other two null, so a reader can tell where a row is stored from which pointer is
// set. The rows sit in a std::array of 114 in row-number order. settingRows() hands the whole
// array out as a read-only span.
constexpr SettingRow L(int row, const char* key, const char* var, D dk, const char* def, int32_t Settings::*f)
{
    // A row for a 32-bit field. The kind is always Long, while the caller chooses D::Long or
    // D::Integer as the default kind; that choice only changes the stored default kind, not the
    // field's type. Example: L(5, "ThreadsCount", "ThreadsCount", D::Integer, "4",
    // &Settings::ThreadsCount) gives {5, "ThreadsCount", "ThreadsCount", K::Long, D::Integer, "4",
    // &Settings::ThreadsCount, nullptr, nullptr}. Key and variable name are separate arguments
    // because they can differ: the key "Timeout" belongs to both row 1 (SnapTimeout) and row 7
    // (SlotTimeout).
    return {row, key, var, K::Long, dk, def, f, nullptr, nullptr};
}
// A row for a bool field, with the same layout. The default kind is still the caller's choice, and
// the table passes D::Integer with the texts "1" and "0" for the two watermark font flags, so the
// default text is a number even though the field is a bool. Only a bool member matches the
// parameter, so a row cannot point at a field of another type.
constexpr SettingRow B(int row, const char* key, const char* var, D dk, const char* def, bool Settings::*f)
{
    // The order of these arguments must match SettingRow's member order: long pointer, then bool
    // pointer, then text pointer. The bool pointer therefore goes second of the three and the
    // others stay nullptr. A lookup that accepts a row when any of the three pointers is set, as
    // the dialog's settingRow does, accepts every row these helpers build.
    return {row, key, var, K::Boolean, dk, def, nullptr, f, nullptr};
}
// A string row takes no default-kind argument: its default kind is always D::String, and the
// default text is stored exactly as given, including texts that contain {app}.
constexpr SettingRow S(int row, const char* key, const char* var, const char* def, QString Settings::*f)
{
    // Example: S(6, "IgnoreFiles", ...) gives a row with K::String, D::String, the extension list
    // as its default text and &Settings::IgnoreFiles in the last slot, with the long and bool
    // pointers null.
    return {row, key, var, K::String, D::String, def, nullptr, nullptr, f};
}

// clang-format off
const std::array<SettingRow, 114> kRows{{
    L(1, "Timeout", "SnapTimeout", D::Long, "40000", &Settings::SnapTimeout),
    L(2, "EnableJava", "EnableJava", D::Integer, "0", &Settings::EnableJava),
    L(3, "EnableActiveX", "EnableActiveX", D::Integer, "0", &Settings::EnableActiveX),
    L(4, "EnableScript", "EnableScript", D::Integer, "0", &Settings::EnableScript),
    L(5, "ThreadsCount", "ThreadsCount", D::Integer, "4", &Settings::ThreadsCount),
    S(6, "IgnoreFiles", "IgnoreFiles", ".exe,.zip,.tar,.gz,.tgz,.rar,.gif,.jpg,.JIF,.JPEG,.JPE,.jng,.bmp,.ico,.png,.tif,.tiff,.tiff,.pcd,.pcx,.psd,.wbmp,.xbm,.xpm,.ras,.sgi,.tga,.ppm,.pgm,.pbm,.mng,.koa,.iff,.lbm,.hdr,.g3,.dds,.cut", &Settings::IgnoreFiles),
    L(7, "Timeout", "SlotTimeout", D::Integer, "60", &Settings::SlotTimeout),
    L(8, "DelayTime", "DelayTime", D::Integer, "1000", &Settings::DelayTime),
    L(9, "SnapWidth", "SnapWidth", D::Integer, "0", &Settings::SnapWidth),
    L(10, "SnapHeight", "SnapHeight", D::Integer, "0", &Settings::SnapHeight),
    L(11, "SnapDimension", "SnapDimension", D::Integer, "0", &Settings::SnapDimension),
    L(12, "MaxViewerCount", "MaxViewerCount", D::Integer, "1000", &Settings::MaxViewerCount),
    L(13, "MaxListingCount", "MaxListingCount", D::Long, "1000000", &Settings::MaxListingCount),
    L(14, "SetForceSnap", "SetForceSnap", D::Integer, "0", &Settings::SetForceSnap),
    L(15, "ImageType", "ImageType", D::Integer, "0", &Settings::ImageType),
    L(16, "ImageColors", "ImageColors", D::Integer, "0", &Settings::ImageColors),
    L(17, "JpegQuality", "JpegQuality", D::Integer, "80", &Settings::JpegQuality),
    L(18, "ImageWidth", "ImageWidth", D::Integer, "120", &Settings::ImageWidth),
    L(19, "ImageHeight", "ImageHeight", D::Integer, "90", &Settings::ImageHeight),
    S(20, "WatermarkText", "WatermarkText", "Quorrel", &Settings::WatermarkText),
    L(21, "WatermarkX", "WatermarkX", D::Integer, "4", &Settings::WatermarkX),
    L(22, "WatermarkY", "WatermarkY", D::Integer, "4", &Settings::WatermarkY),
    S(23, "WatermarkFontname", "WatermarkFontname", "Arial", &Settings::WatermarkFontname),
    L(24, "WatermarkFontSize", "WatermarkFontSize", D::Integer, "9", &Settings::WatermarkFontSize),
    L(25, "WatermarkForeColor", "WatermarkForeColor", D::Long, "255", &Settings::WatermarkForeColor),
    B(26, "WatermarkFontBold", "WatermarkFontBold", D::Integer, "1", &Settings::WatermarkFontBold),
    B(27, "WatermarkFontItalic", "WatermarkFontItalic", D::Integer, "0", &Settings::WatermarkFontItalic),
    L(28, "WatermarkStyleColor", "WatermarkStyleColor", D::Long, "65535", &Settings::WatermarkStyleColor),
    L(29, "WatermarkStyle", "WatermarkStyle", D::Integer, "4", &Settings::WatermarkStyle),
    L(30, "WatermarkGray", "WatermarkGray", D::Integer, "0", &Settings::WatermarkGray),
    L(31, "WatermarkBlackWhite", "WatermarkBlackWhite", D::Integer, "0", &Settings::WatermarkBlackWhite),
    L(32, "WatermarkBlend", "WatermarkBlend", D::Integer, "10", &Settings::WatermarkBlend),
    L(33, "WatermarkBlendAmount", "WatermarkBlendAmount", D::Integer, "70", &Settings::WatermarkBlendAmount),
    S(34, "WatermarkImage", "WatermarkImage", "", &Settings::WatermarkImage),
    S(35, "WatermarkDrawImage", "WatermarkDrawImage", "", &Settings::WatermarkDrawImage),
    L(36, "WatermarkImageLeft", "WatermarkImageLeft", D::Integer, "1", &Settings::WatermarkImageLeft),
    L(37, "WatermarkImageTop", "WatermarkImageTop", D::Integer, "1", &Settings::WatermarkImageTop),
    L(38, "WatermarkImageWidth", "WatermarkImageWidth", D::Integer, "30", &Settings::WatermarkImageWidth),
    L(39, "WatermarkImageHeight", "WatermarkImageHeight", D::Integer, "25", &Settings::WatermarkImageHeight),
    L(40, "FilterAntialias", "FilterAntialias", D::Integer, "0", &Settings::FilterAntialias),
    L(41, "FilterColorCorrect", "FilterColorCorrect", D::Integer, "0", &Settings::FilterColorCorrect),
    L(42, "FilterColorEmboss", "FilterColorEmboss", D::Integer, "0", &Settings::FilterColorEmboss),
    L(43, "FilterEnhanceEdge", "FilterEnhanceEdge", D::Integer, "0", &Settings::FilterEnhanceEdge),
    L(44, "FilterHighPass", "FilterHighPass", D::Integer, "0", &Settings::FilterHighPass),
    L(45, "FilterLowPass", "FilterLowPass", D::Integer, "0", &Settings::FilterLowPass),
    L(46, "FilterMelt", "FilterMelt", D::Integer, "0", &Settings::FilterMelt),
    L(47, "FilterNegative", "FilterNegative", D::Integer, "0", &Settings::FilterNegative),
    L(48, "FilterSharpen", "FilterSharpen", D::Integer, "0", &Settings::FilterSharpen),
    L(49, "FilterSoften", "FilterSoften", D::Integer, "0", &Settings::FilterSoften),
    L(50, "FilterSoftenMore", "FilterSoftenMore", D::Integer, "0", &Settings::FilterSoftenMore),
    L(51, "FilterCompress", "FilterCompress", D::Integer, "0", &Settings::FilterCompress),
    L(52, "FilterConvolution", "FilterConvolution", D::Integer, "0", &Settings::FilterConvolution),
    L(53, "EffectErodeBorder", "EffectErodeBorder", D::Integer, "0", &Settings::EffectErodeBorder),
    L(54, "EffectFadeBorder", "EffectFadeBorder", D::Integer, "0", &Settings::EffectFadeBorder),
    L(55, "EffectFishEye", "EffectFishEye", D::Integer, "0", &Settings::EffectFishEye),
    L(56, "EffectFrameSolid", "EffectFrameSolid", D::Integer, "0", &Settings::EffectFrameSolid),
    L(57, "EffectFrame", "EffectFrame", D::Integer, "0", &Settings::EffectFrame),
    L(58, "EffectIrregularBorder", "EffectIrregularBorder", D::Integer, "0", &Settings::EffectIrregularBorder),
    L(59, "EffectShadowCanvas", "EffectShadowCanvas", D::Integer, "0", &Settings::EffectShadowCanvas),
    L(60, "EffectPerspectiveHorizontal", "EffectPerspectiveHorizontal", D::Integer, "0", &Settings::EffectPerspectiveHorizontal),
    L(61, "EffectPerspectiveVertical", "EffectPerspectiveVertical", D::Integer, "0", &Settings::EffectPerspectiveVertical),
    L(62, "EffectRandomShear", "EffectRandomShear", D::Integer, "0", &Settings::EffectRandomShear),
    L(63, "EffectRotate", "EffectRotate", D::Integer, "0", &Settings::EffectRotate),
    L(64, "EffectSkewHorizontally", "EffectSkewHorizontally", D::Integer, "0", &Settings::EffectSkewHorizontally),
    L(65, "EffectSkewVertically", "EffectSkewVertically", D::Integer, "0", &Settings::EffectSkewVertically),
    L(66, "EffectTint", "EffectTint", D::Integer, "0", &Settings::EffectTint),
    L(67, "EffectTwirl", "EffectTwirl", D::Integer, "0", &Settings::EffectTwirl),
    L(68, "EffectTwist", "EffectTwist", D::Integer, "0", &Settings::EffectTwist),
    L(69, "EffectVignette", "EffectVignette", D::Integer, "0", &Settings::EffectVignette),
    L(70, "ErodeBorderColor", "ErodeBorderColor", D::Long, "16777215", &Settings::ErodeBorderColor),
    L(71, "FadeBorderColor", "FadeBorderColor", D::Long, "16777215", &Settings::FadeBorderColor),
    L(72, "FishEyeColor", "FishEyeColor", D::Long, "16777215", &Settings::FishEyeColor),
    L(73, "FrameSolidColor", "FrameSolidColor", D::Long, "5197647", &Settings::FrameSolidColor),
    L(74, "FrameSolidColor1", "FrameSolidColor1", D::Long, "13619151", &Settings::FrameSolidColor1),
    L(75, "IrregularBorderColor", "IrregularBorderColor", D::Long, "16777215", &Settings::IrregularBorderColor),
    L(76, "ShadowCanvasColor", "ShadowCanvasColor", D::Long, "14671839", &Settings::ShadowCanvasColor),
    L(77, "ShadowCanvasShadow", "ShadowCanvasShadow", D::Long, "4144959", &Settings::ShadowCanvasShadow),
    L(78, "PerspectiveHorizontalColor", "PerspectiveHorizontalColor", D::Long, "16777215", &Settings::PerspectiveHorizontalColor),
    L(79, "PerspectiveVerticalColor", "PerspectiveVerticalColor", D::Long, "16777215", &Settings::PerspectiveVerticalColor),
    L(80, "RandomShearColor", "RandomShearColor", D::Long, "16777215", &Settings::RandomShearColor),
    L(81, "RotateColor", "RotateColor", D::Long, "16777215", &Settings::RotateColor),
    L(82, "SkewHorizontallyColor", "SkewHorizontallyColor", D::Long, "16777215", &Settings::SkewHorizontallyColor),
    L(83, "SkewVerticallyColor", "SkewVerticallyColor", D::Long, "16777215", &Settings::SkewVerticallyColor),
    L(84, "TintColor", "TintColor", D::Long, "4144959", &Settings::TintColor),
    L(85, "TwirlColor", "TwirlColor", D::Long, "16777215", &Settings::TwirlColor),
    L(86, "TwistColor", "TwistColor", D::Long, "16777215", &Settings::TwistColor),
    L(87, "VignetteColor", "VignetteColor", D::Long, "16777215", &Settings::VignetteColor),
    L(88, "ErodeBorderSize", "ErodeBorderSize", D::Integer, "8", &Settings::ErodeBorderSize),
    L(89, "FadeBorderSize", "FadeBorderSize", D::Integer, "6", &Settings::FadeBorderSize),
    L(90, "FrameSolidSize", "FrameSolidSize", D::Integer, "6", &Settings::FrameSolidSize),
    L(91, "IrregularBorderSize", "IrregularBorderSize", D::Integer, "10", &Settings::IrregularBorderSize),
    L(92, "ShadowCanvasSize", "ShadowCanvasSize", D::Integer, "4", &Settings::ShadowCanvasSize),
    L(93, "ShadowCanvasBlur", "ShadowCanvasBlur", D::Integer, "8", &Settings::ShadowCanvasBlur),
    L(94, "PerspectiveHorizontalSize", "PerspectiveHorizontalSize", D::Integer, "20", &Settings::PerspectiveHorizontalSize),
    L(95, "PerspectiveVerticalSize", "PerspectiveVerticalSize", D::Integer, "20", &Settings::PerspectiveVerticalSize),
    L(96, "RandomShearSize", "RandomShearSize", D::Integer, "20", &Settings::RandomShearSize),
    L(97, "RotateAngle", "RotateAngle", D::Integer, "20", &Settings::RotateAngle),
    L(98, "SkewHorizontallyAngle", "SkewHorizontallyAngle", D::Integer, "20", &Settings::SkewHorizontallyAngle),
    L(99, "SkewVerticallyAngle", "SkewVerticallyAngle", D::Integer, "20", &Settings::SkewVerticallyAngle),
    L(100, "TwirlAngle", "TwirlAngle", D::Integer, "10", &Settings::TwirlAngle),
    L(101, "TwistAngle", "TwistAngle", D::Integer, "10", &Settings::TwistAngle),
    S(102, "FrameEffectSliceFile", "FrameEffectSliceFile", "{app}FrameEffectSlice.jpg", &Settings::FrameEffectSliceFile),
    S(103, "VignetteEffectFile", "VignetteEffectFile", "{app}VignetteEffect.jpg", &Settings::VignetteEffectFile),
    L(104, "RotateEffects", "RotateEffects", D::Integer, "0", &Settings::RotateEffects),
    L(105, "ImageAspect", "ImageAspect", D::Integer, "0", &Settings::ImageAspect),
    S(106, "ViewerFolder", "ViewerFolder", "{app}", &Settings::ViewerFolder),
    L(107, "ViewerPageSize", "ViewerPageSize", D::Integer, "500", &Settings::ViewerPageSize),
    S(108, "TavrineAddress", "TavrineAddress", "https://www.example.com/", &Settings::TavrineAddress),
    L(109, "TavrineWidth", "TavrineWidth", D::Integer, "120", &Settings::TavrineWidth),
    L(110, "TavrineHeight", "TavrineHeight", D::Integer, "90", &Settings::TavrineHeight),
    S(111, "OutputFolder", "OutputFolder", "{app}Snapshots", &Settings::OutputFolder),
    L(112, "OutputGenerator", "OutputGenerator", D::Integer, "0", &Settings::OutputGenerator),
    L(113, "OutputGenerator1", "OutputGenerator1", D::Integer, "0", &Settings::OutputGenerator1),
    L(114, "FullSnapshot", "FullSnapshot", D::Integer, "0", &Settings::FullSnapshot),
}};
// clang-format on
} // namespace

// Returns a view over the table, so callers walk the rows in row-number order without copying them
// and cannot change them. kRows has static storage duration, so the span stays valid for the whole
// run. The array declares 114 elements and exactly 114 rows are listed, so no value-initialised
// trailing row with three null pointers is present.
std::span<const SettingRow> settingRows()
{
    // The array converts implicitly to the span from its data and size; nothing is copied, and
    // size() reports 114.
    return kRows;
}

} // namespace app
