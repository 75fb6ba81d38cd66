// The program's settings: one module variable per stored setting, filled by LoadSettings.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

namespace app {

/// The module variables of the settings, named after their keys ("Timeout" is read twice: as
/// milliseconds into SnapTimeout and as seconds into SlotTimeout).
struct Settings {
    int32_t SnapTimeout = 0;
    int32_t EnableJava = 0;
    int32_t EnableActiveX = 0;
    int32_t EnableScript = 0;
    int32_t ThreadsCount = 0;
    QString IgnoreFiles;
    int32_t SlotTimeout = 0;
    int32_t DelayTime = 0;
    int32_t SnapWidth = 0;
    int32_t SnapHeight = 0;
    int32_t SnapDimension = 0;
    int32_t MaxViewerCount = 0;
    int32_t MaxListingCount = 0;
    int32_t SetForceSnap = 0;
    int32_t ImageType = 0;
    int32_t ImageColors = 0;
    int32_t JpegQuality = 0;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    QString WatermarkText;
    int32_t WatermarkX = 0;
    int32_t WatermarkY = 0;
    QString WatermarkFontname;
    int32_t WatermarkFontSize = 0;
    int32_t WatermarkForeColor = 0;
    bool WatermarkFontBold = false;
    bool WatermarkFontItalic = false;
    int32_t WatermarkStyleColor = 0;
    int32_t WatermarkStyle = 0;
    int32_t WatermarkGray = 0;
    int32_t WatermarkBlackWhite = 0;
    int32_t WatermarkBlend = 0;
    int32_t WatermarkBlendAmount = 0;
    QString WatermarkImage;
    QString WatermarkDrawImage;
    int32_t WatermarkImageLeft = 0;
    int32_t WatermarkImageTop = 0;
    int32_t WatermarkImageWidth = 0;
    int32_t WatermarkImageHeight = 0;
    int32_t FilterAntialias = 0;
    int32_t FilterColorCorrect = 0;
    int32_t FilterColorEmboss = 0;
    int32_t FilterEnhanceEdge = 0;
    int32_t FilterHighPass = 0;
    int32_t FilterLowPass = 0;
    int32_t FilterMelt = 0;
    int32_t FilterNegative = 0;
    int32_t FilterSharpen = 0;
    int32_t FilterSoften = 0;
    int32_t FilterSoftenMore = 0;
    int32_t FilterCompress = 0;
    int32_t FilterConvolution = 0;
    int32_t EffectErodeBorder = 0;
    int32_t EffectFadeBorder = 0;
    int32_t EffectFishEye = 0;
    int32_t EffectFrameSolid = 0;
    int32_t EffectFrame = 0;
    int32_t EffectIrregularBorder = 0;
    int32_t EffectShadowCanvas = 0;
    int32_t EffectPerspectiveHorizontal = 0;
    int32_t EffectPerspectiveVertical = 0;
    int32_t EffectRandomShear = 0;
    int32_t EffectRotate = 0;
    int32_t EffectSkewHorizontally = 0;
    int32_t EffectSkewVertically = 0;
    int32_t EffectTint = 0;
    int32_t EffectTwirl = 0;
    int32_t EffectTwist = 0;
    int32_t EffectVignette = 0;
    int32_t ErodeBorderColor = 0;
    int32_t FadeBorderColor = 0;
    int32_t FishEyeColor = 0;
    int32_t FrameSolidColor = 0;
    int32_t FrameSolidColor1 = 0;
    int32_t IrregularBorderColor = 0;
    int32_t ShadowCanvasColor = 0;
    int32_t ShadowCanvasShadow = 0;
    int32_t PerspectiveHorizontalColor = 0;
    int32_t PerspectiveVerticalColor = 0;
    int32_t RandomShearColor = 0;
    int32_t RotateColor = 0;
    int32_t SkewHorizontallyColor = 0;
    int32_t SkewVerticallyColor = 0;
    int32_t TintColor = 0;
    int32_t TwirlColor = 0;
    int32_t TwistColor = 0;
    int32_t VignetteColor = 0;
    int32_t ErodeBorderSize = 0;
    int32_t FadeBorderSize = 0;
    int32_t FrameSolidSize = 0;
    int32_t IrregularBorderSize = 0;
    int32_t ShadowCanvasSize = 0;
    int32_t ShadowCanvasBlur = 0;
    int32_t PerspectiveHorizontalSize = 0;
    int32_t PerspectiveVerticalSize = 0;
    int32_t RandomShearSize = 0;
    int32_t RotateAngle = 0;
    int32_t SkewHorizontallyAngle = 0;
    int32_t SkewVerticallyAngle = 0;
    int32_t TwirlAngle = 0;
    int32_t TwistAngle = 0;
    QString FrameEffectSliceFile;
    QString VignetteEffectFile;
    int32_t RotateEffects = 0;
    int32_t ImageAspect = 0;
    QString ViewerFolder;
    int32_t ViewerPageSize = 0;
    QString TavrineAddress;
    int32_t TavrineWidth = 0;
    int32_t TavrineHeight = 0;
    QString OutputFolder;
    int32_t OutputGenerator = 0;
    int32_t OutputGenerator1 = 0;
    int32_t FullSnapshot = 0;
};

/// The settings of the running program.
Settings& settings();

/// How a row's variable is typed and how its default is passed.
enum class SettingKind { Long, Boolean, String };
enum class DefaultKind { Integer, Long, String };

/// One read of LoadSettings. `defaultText` "{app}" stands for AppFolder().
struct SettingRow {
    int row;
    const char* key;
    const char* variable;
    SettingKind kind;
    DefaultKind defaultKind;
    const char* defaultText;
    int32_t Settings::*longField;
    bool Settings::*boolField;
    QString Settings::*textField;
};

/// The reads of LoadSettings in their order (114 rows, 113 keys).
std::span<const SettingRow> settingRows();

/// The most capture slots a run uses (the settings dialog's slider ends there too); slots beyond
/// the browser pool's size only queue their captures.
inline constexpr int32_t kMaxThreadsCount = 100;

/// Reads every setting into settings(), in table order. A stored text that does not convert to its
/// variable's type gives the row's default (and a log line). "ImageType" outside 0-5 reads as 0 and
/// "ThreadsCount" is held to 1..kMaxThreadsCount.
void LoadSettings();
/// The same into another Settings (used by LoadSettings).
void LoadSettingsInto(Settings& target);

} // namespace app
