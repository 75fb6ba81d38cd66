// Apply: the dialog's values into the module variables and the settings store, then every setting
// read again. Each statement stands alone: one that fails is passed over and the rest go on; a value
// that could not be stored is reported once, naming the store.
#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "module/general.h"
#include "settings/c_registry.h"
#include "settings/registry_access.h"
#include "settings/settings.h"
#include "settings_dialog/color_box.h"
#include "settings_dialog/dialog_values.h"
#include "settings_dialog/frm_settings.h"
#include "vb/vb_conv.h"
#include "vb/vb_error.h"

#include "registry/store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSlider>

#include <algorithm>
#include <functional>
#include <vector>

Q_LOGGING_CATEGORY(lcApply, "tavrine.settings.apply")

namespace app {

using automation::Variant;

QString NormalizeIgnoreFiles(const QString& text)
{
    QString s = vb::Trim(text).toLower();
    s.replace(QLatin1Char(','), QLatin1Char(' '));
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    QString result;
    for (const QString& token : s.split(QLatin1Char(' '))) {
        QString t = vb::Trim(token);
        if (t.isEmpty()) continue;
        if (!t.startsWith(QLatin1Char('.'))) t.prepend(QLatin1Char('.'));
        if (!result.isEmpty()) result += QLatin1Char(',');
        result += t;
    }
    return result;
}

namespace {

// One stored value: the key and how its value is taken from the dialog.
struct Write {
    const char* key;
    std::function<Variant()> value;
};

Variant number(int32_t v)
{
    return Variant(v);
}

// The largest thumbnail side the page capture makes.
constexpr int32_t kMaxThumbnailSide = 16384;
// The viewer takes watermark positions as 16-bit integers.
constexpr int32_t kMaxPosition = 32767;
// The longest a capture waits for its page: ten minutes. Each slot of a run waits that long at
// most, however many rows fail.
constexpr int32_t kMaxTimeout = 600000;
// The largest browser window a page is laid out in: a side of the largest screens (8K). A screenshot
// of a 16384 x 16384 window is a gigabyte the browser composites for seconds, several at once in a
// run, and the captures then fail or the program runs out of memory.
constexpr int32_t kMaxBrowserSide = 8192;

// Whether a box reads as `value` (a number beyond a double reads as none).
bool boxShows(const QLineEdit* box, int32_t value)
{
    try {
        return vb::Val(box->text()) == double(value);
    } catch (const VbError&) {
        return false;
    }
}

} // namespace

void frmSettings::boundValuesForTheBatch()
{
    Settings& s = settings();
    // Values no row could be made with are brought to the nearest one it can; the boxes show them.
    s.ImageWidth = std::clamp(s.ImageWidth, int32_t(1), kMaxThumbnailSide);
    s.ImageHeight = std::clamp(s.ImageHeight, int32_t(1), kMaxThumbnailSide);
    for (int32_t* position : {&s.WatermarkX, &s.WatermarkY, &s.WatermarkImageLeft, &s.WatermarkImageTop})
        *position = std::clamp(*position, int32_t(1), kMaxPosition);
    s.SnapTimeout = std::min(s.SnapTimeout, kMaxTimeout);
    s.SnapWidth = std::clamp(s.SnapWidth, int32_t(0), kMaxBrowserSide);
    s.SnapHeight = std::clamp(s.SnapHeight, int32_t(0), kMaxBrowserSide);
    // The page is taken within its time-out, so a longer wait after loading only ends in a time-out.
    s.DelayTime = std::min(s.DelayTime, s.SnapTimeout);
    // A watermark image that could not be read has no size: the size in force stays.
    if (s.WatermarkImageWidth < 1 || s.WatermarkImageHeight < 1) {
        s.WatermarkImageWidth = m_kept.WatermarkImageWidth;
        s.WatermarkImageHeight = m_kept.WatermarkImageHeight;
    }
    const std::pair<QLineEdit*, int32_t> shown[] = {{txtImageWidth, s.ImageWidth}, {txtImageHeight, s.ImageHeight},
        {txtWatermarkX, s.WatermarkX}, {txtWatermarkY, s.WatermarkY}, {txtWatermarkImageLeft, s.WatermarkImageLeft},
        {txtWatermarkImageTop, s.WatermarkImageTop}, {txtTimeout, s.SnapTimeout}, {txtDelayTime, s.DelayTime},
        {txtSnapWidth, s.SnapWidth}, {txtSnapHeight, s.SnapHeight}};
    for (const auto& [box, value] : shown)
        if (!boxShows(box, value)) box->setText(QString::number(value));
}

bool frmSettings::cmpApply_Click()
{
    Settings& s = settings();
    auto step = [](const char* what, const std::function<void()>& statement) {
        try {
            statement();
        } catch (const std::exception& e) {
            qCInfo(lcApply) << what << "kept:" << e.what();
        }
    };
    auto boxLong = [](QLineEdit* box) { return boxWholeNumber(box->text()); };
    // What is being typed is taken as its box corrects it.
    finishNumberBoxes();

    // Step 1: the controls into the module variables.
    step("EnableActiveX", [&] { s.EnableActiveX = checkValue(chkEnableActiveX); });
    step("EnableJava", [&] { s.EnableJava = checkValue(chkEnableJava); });
    step("EnableScript", [&] { s.EnableScript = checkValue(chkEnableScript); });
    step("ThreadsCount", [&] { s.ThreadsCount = ThreadsCountSlider->value(); });
    step("SetForceSnap", [&] { s.SetForceSnap = checkValue(chkSetForceSnap); });
    step("SnapWidth", [&] { s.SnapWidth = boxLong(txtSnapWidth); });
    step("SnapHeight", [&] { s.SnapHeight = boxLong(txtSnapHeight); });
    step("SnapDimension", [&] { s.SnapDimension = checkValue(chkSnapDimension); });
    step("IgnoreFiles", [&] { s.IgnoreFiles = NormalizeIgnoreFiles(txtIgnoreFiles->text()); });
    step("WatermarkGray", [&] { s.WatermarkGray = checkValue(chkImageGray); });
    step("WatermarkBlackWhite", [&] { s.WatermarkBlackWhite = checkValue(chkImageBlackAndWhite); });
    step("Timeout", [&] {
        const int32_t v = boxLong(txtTimeout);
        s.SnapTimeout = v < 1 ? 30000 : v;
    });
    step("DelayTime", [&] {
        const int32_t v = boxLong(txtDelayTime);
        s.DelayTime = v < 0 ? 0 : v;
    });
    step("ImageWidth", [&] { s.ImageWidth = boxWholeNumber(txtImageWidth->text(), true); });
    step("ImageHeight", [&] { s.ImageHeight = boxWholeNumber(txtImageHeight->text(), true); });
    // No type chosen (a stored index the list does not hold) keeps the one in force.
    step("ImageType", [&] {
        if (cboImageType->currentIndex() >= 0) s.ImageType = cboImageType->currentIndex();
    });
    step("JpegQuality", [&] { s.JpegQuality = JpegSlider->value(); });
    step("OutputFolder",
        [&] { s.OutputFolder = OutputFolderFromBox(vb::Trim(txtOutputFolder->text()), s.OutputFolder); });
    step("WatermarkText", [&] { s.WatermarkText = vb::Trim(txtWatermarkText->text()); });
    step("WatermarkX", [&] { s.WatermarkX = boxWholeNumber(txtWatermarkX->text(), true); });
    step("WatermarkY", [&] { s.WatermarkY = boxWholeNumber(txtWatermarkY->text(), true); });
    step("WatermarkImage", [&] { s.WatermarkImage = vb::Trim(txtWatermarkImage->text()); });
    step("ImageAspect", [&] { s.ImageAspect = checkValue(chkImageAspect); });
    boundValuesForTheBatch();

    // Step 2: the writes, in their order.
    auto check = [](QCheckBox* box) { return Variant(int16_t(checkValue(box))); };
    auto color = [this](const char* key) { return Variant(int32_t(colorBox(QString::fromLatin1(key))->BackColor())); };
    auto val = [this](const char* key) { return Variant(vb::Val(sizeBox(QString::fromLatin1(key))->text())); };
    std::vector<Write> writes = {
        {"ThreadsCount", [&] { return number(s.ThreadsCount); }},
        {"Timeout", [&] { return number(s.SnapTimeout); }},
        {"DelayTime", [&] { return number(s.DelayTime); }},
        {"EnableJava", [&] { return number(s.EnableJava); }},
        {"EnableActiveX", [&] { return number(s.EnableActiveX); }},
        {"EnableScript", [&] { return number(s.EnableScript); }},
        {"SetForceSnap", [&] { return number(s.SetForceSnap); }},
        {"IgnoreFiles", [&] { return Variant(s.IgnoreFiles); }},
        {"SnapWidth", [&] { return number(s.SnapWidth); }},
        {"SnapHeight", [&] { return number(s.SnapHeight); }},
        {"SnapDimension", [&] { return number(s.SnapDimension); }},
        {"ImageWidth", [&] { return number(s.ImageWidth); }},
        {"ImageHeight", [&] { return number(s.ImageHeight); }},
        {"ImageType", [&] { return number(s.ImageType); }},
        {"JpegQuality", [&] { return number(s.JpegQuality); }},
        {"ImageAspect", [&] { return number(s.ImageAspect); }},
        {"OutputFolder", [&] { return Variant(s.OutputFolder); }},
        {"WatermarkText", [&] { return Variant(s.WatermarkText); }},
        {"WatermarkX", [&] { return number(s.WatermarkX); }},
        {"WatermarkY", [&] { return number(s.WatermarkY); }},
        {"WatermarkFontname", [&] { return Variant(s.WatermarkFontname); }},
        {"WatermarkFontSize", [&] { return number(s.WatermarkFontSize); }},
        {"WatermarkForeColor", [&] { return number(s.WatermarkForeColor); }},
        {"WatermarkFontBold", [&] { return Variant(s.WatermarkFontBold); }},
        {"WatermarkFontItalic", [&] { return Variant(s.WatermarkFontItalic); }},
        {"WatermarkStyleColor", [&] { return number(s.WatermarkStyleColor); }},
        {"WatermarkStyle", [&] { return number(s.WatermarkStyle); }},
        {"WatermarkGray", [&] { return number(s.WatermarkGray); }},
        {"WatermarkBlackWhite", [&] { return number(s.WatermarkBlackWhite); }},
        {"WatermarkImage", [&] { return Variant(s.WatermarkImage); }},
        {"WatermarkImageLeft", [&] { return number(s.WatermarkImageLeft); }},
        {"WatermarkImageTop", [&] { return number(s.WatermarkImageTop); }},
        {"WatermarkImageWidth", [&] { return number(s.WatermarkImageWidth); }},
        {"WatermarkImageHeight", [&] { return number(s.WatermarkImageHeight); }},
    };
    const char* const filters[] = {"Antialias", "ColorCorrect", "ColorEmboss", "EnhanceEdge", "HighPass", "LowPass",
        "Melt", "Negative", "Sharpen", "Soften", "SoftenMore", "Compress", "Convolution"};
    const char* const filterKeys[] = {"FilterAntialias", "FilterColorCorrect", "FilterColorEmboss", "FilterEnhanceEdge",
        "FilterHighPass", "FilterLowPass", "FilterMelt", "FilterNegative", "FilterSharpen", "FilterSoften",
        "FilterSoftenMore", "FilterCompress", "FilterConvolution"};
    for (size_t i = 0; i < std::size(filters); ++i) {
        const char* f = filters[i];
        writes.push_back({filterKeys[i], [this, check, f] { return check(filterCheck(QString::fromLatin1(f))); }});
    }
    const char* const effects[] = {"ErodeBorder", "FadeBorder", "FishEye", "FrameSolid", "Frame", "IrregularBorder",
        "ShadowCanvas", "PerspectiveHorizontal", "PerspectiveVertical", "RandomShear", "Rotate", "SkewHorizontally",
        "SkewVertically", "Tint", "Twirl", "Twist", "Vignette"};
    const char* const effectKeys[] = {"EffectErodeBorder", "EffectFadeBorder", "EffectFishEye", "EffectFrameSolid",
        "EffectFrame", "EffectIrregularBorder", "EffectShadowCanvas", "EffectPerspectiveHorizontal",
        "EffectPerspectiveVertical", "EffectRandomShear", "EffectRotate", "EffectSkewHorizontally",
        "EffectSkewVertically", "EffectTint", "EffectTwirl", "EffectTwist", "EffectVignette"};
    for (size_t i = 0; i < std::size(effects); ++i) {
        const char* e = effects[i];
        writes.push_back({effectKeys[i], [this, check, e] { return check(effectCheck(QString::fromLatin1(e))); }});
    }
    for (const char* c : {"ErodeBorderColor", "FadeBorderColor", "FishEyeColor", "FrameSolidColor", "FrameSolidColor1",
             "IrregularBorderColor", "ShadowCanvasColor", "ShadowCanvasShadow", "PerspectiveHorizontalColor",
             "PerspectiveVerticalColor", "RandomShearColor", "RotateColor", "SkewHorizontallyColor",
             "SkewVerticallyColor", "TintColor", "TwirlColor", "TwistColor", "VignetteColor"})
        writes.push_back({c, [color, c] { return color(c); }});
    for (const char* b :
        {"ErodeBorderSize", "FadeBorderSize", "FrameSolidSize", "IrregularBorderSize", "ShadowCanvasSize",
            "ShadowCanvasBlur", "PerspectiveHorizontalSize", "PerspectiveVerticalSize", "RandomShearSize",
            "RotateAngle", "SkewHorizontallyAngle", "SkewVerticallyAngle", "TwirlAngle", "TwistAngle"})
        writes.push_back({b, [val, b] { return val(b); }});
    writes.push_back({"FrameEffectSliceFile", [this] { return Variant(vb::Trim(txtFrameEffectSliceFile->text())); }});
    writes.push_back({"VignetteEffectFile", [this] { return Variant(vb::Trim(txtVignetteEffectFile->text())); }});
    writes.push_back({"RotateEffects", [this, check] { return check(chkRotateEffects); }});
    writes.push_back({"MaxViewerCount", [this] { return Variant(vb::Val(txtMaxViewerCount->text())); }});
    writes.push_back({"ViewerPageSize", [this] { return Variant(vb::Val(txtViewerPageSize->text())); }});
    writes.push_back({"FullSnapshot", [this, check] { return check(chkFullSnapshot); }});

    QStringList failedKeys;
    QString firstFailure;
    for (const Write& w : writes) {
        const QString key = QString::fromLatin1(w.key);
        Variant value;
        try {
            value = w.value();
        } catch (const std::exception& e) {
            // A value that does not convert is not written; the stored one stays.
            qCInfo(lcApply) << key << "not written:" << e.what();
            continue;
        }
        try {
            WriteAppSetting(key, value);
        } catch (const VbError& e) {
            if (failedKeys.isEmpty()) firstFailure = e.description();
            failedKeys << key;
        }
    }
    if (!failedKeys.isEmpty()) qCWarning(lcApply) << "not stored:" << failedKeys.join(QLatin1Char(' '));

    // Step 3: every setting read again, as the program reads them at start.
    if (MainForm)
        MainForm->LoadSettings();
    else
        LoadSettings();
    // What was applied is what a later Cancel goes back to.
    m_kept = settings();

    if (!failedKeys.isEmpty()) {
        const QString store = QString::fromStdString(settingsStore().path());
        dialogs().msgBox(this,
            QStringLiteral("%1 of %2 settings could not be saved to the settings store\n%3\n\n%4")
                .arg(failedKeys.size())
                .arg(writes.size())
                .arg(store, firstFailure),
            vbOKOnly | vbExclamation, QStringLiteral("Settings"));
        return false;
    }
    return true;
}

} // namespace app
