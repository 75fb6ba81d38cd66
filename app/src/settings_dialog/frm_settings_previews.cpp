// The settings dialog's previews: what the batch would make of a page, shown on the sample image
// with the values the dialog holds. Every edit asks for a run; the runs asked for before the event
// loop gets to them are made once, with the latest values, so typing never waits on a preview.
#include "batch/effects.h"
#include "batch/watermark_image.h"
#include "lumivane_typelib.h"
#include "main/globals.h"
#include "mirovex_typelib.h"
#include "module/general.h"
#include "module/hosted_control.h"
#include "settings/settings.h"
#include "settings_dialog/dialog_values.h"
#include "settings_dialog/frm_settings.h"
#include "vb/vb_conv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

#include <limits>

Q_LOGGING_CATEGORY(lcPreviews, "tavrine.settings.previews")

namespace app {

using automation::Dispatch;
using automation::Variant;
namespace lv = typelib::lumivane;
namespace mv = typelib::mirovex;

namespace {

// A preview is a picture to glance at, drawn with every edit: beyond 2048 x 2048 pixels (16 MB a
// copy, of which the viewers keep several) it is the sample at its own size, however large the
// thumbnail is.
constexpr int64_t kMaxPreviewSide = 16384;
constexpr int64_t kMaxPreviewPixels = int64_t(2048) * 2048;

bool fits16(int32_t v)
{
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

} // namespace

bool previewSizeFits(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxPreviewSide && height <= kMaxPreviewSide
        && width * height <= kMaxPreviewPixels;
}

// ---- scheduling ---------------------------------------------------------------------------------

void frmSettings::ShowThumbnailSample()
{
    if (!Loaded) return;
    m_pending |= kThumbnail;
    m_previewTimer.start();
}

void frmSettings::ShowWatermarkSample()
{
    if (!Loaded) return;
    m_pending |= kWatermark;
    m_previewTimer.start();
}

void frmSettings::ShowEffectsSample()
{
    if (!Loaded) return;
    m_pending |= kEffects;
    m_previewTimer.start();
}

void frmSettings::ShowFilterSample()
{
    if (!Loaded) return;
    m_pending |= kFilter;
    m_previewTimer.start();
}

void frmSettings::flushPreviews()
{
    m_previewTimer.stop();
    runPendingPreviews();
}

int frmSettings::previewRuns(int kind) const
{
    return kind > 0 && kind < 9 ? m_runs[kind] : 0;
}

void frmSettings::runPendingPreviews()
{
    // A preview may ask for another (a box it rewrites); that one runs on the next turn.
    const int pending = m_pending;
    m_pending = 0;
    if (pending & kThumbnail) runThumbnailSample();
    if (pending & kWatermark) runWatermarkSample();
    if (pending & kEffects) runEffectsSample();
    if (pending & kFilter) runFilterSample();
}

// ---- the four previews --------------------------------------------------------------------------

void frmSettings::viewerSetUp(Dispatch& viewer)
{
    putProperty(viewer, lv::id("ForeColor"), Variant(int32_t(0xE0E0E0)));
    putProperty(viewer, lv::id("BackColor"), Variant(int32_t(0xFFFFFF)));
    putProperty(viewer, lv::id("BackStyle"), Variant(int32_t(50))); // SmallCheckerBoard
}

namespace {

// The sample at the thumbnail size in a viewer. A thumbnail size that could not be made leaves the
// sample at its own size.
void loadResized(Dispatch& viewer, const QString& sample, const Settings& s)
{
    putProperty(viewer, lv::id("ScrollBarMode"), Variant(false));
    callMember(viewer, lv::id("LoadImage"), {Variant(sample)});
    if (previewSizeFits(s.ImageWidth, s.ImageHeight))
        callMember(viewer, lv::id("Resize"), {Variant(s.ImageWidth), Variant(s.ImageHeight)});
    putProperty(viewer, lv::id("ScrollBarMode"), Variant(true));
}

void convertColours(Dispatch& viewer, const Settings& s)
{
    if (s.WatermarkGray != 0) callMember(viewer, lv::id("ConvertImageToGrayScaled2"), {});
    if (s.WatermarkBlackWhite != 0) callMember(viewer, lv::id("ConvertImageToBlackWhite"), {});
}

} // namespace

void frmSettings::runThumbnailSample()
{
    ++m_runs[kThumbnail];
    if (!ThumbnailSample) return;
    const Settings& s = settings();
    viewerSetUp(ThumbnailSample);
    loadResized(ThumbnailSample, SampleImagePath, s);
    convertColours(ThumbnailSample, s);
}

void frmSettings::runWatermarkSample()
{
    ++m_runs[kWatermark];
    if (!WatermarkSample) return;
    Settings& s = settings();
    viewerSetUp(WatermarkSample);
    loadResized(WatermarkSample, SampleImagePath, s);

    putProperty(WatermarkSample, lv::id("TextFont"), Variant(s.WatermarkFontname));
    if (fits16(s.WatermarkFontSize))
        putProperty(WatermarkSample, lv::id("TextSize"), Variant(int16_t(s.WatermarkFontSize)));
    putProperty(WatermarkSample, lv::id("TextBold"), Variant(s.WatermarkFontBold));
    putProperty(WatermarkSample, lv::id("TextItalic"), Variant(s.WatermarkFontItalic));
    putProperty(WatermarkSample, lv::id("TextColor"), Variant(s.WatermarkForeColor));
    // The text is drawn at a 16-bit position; one that does not fit draws no text.
    if (fits16(s.WatermarkX) && fits16(s.WatermarkY)) {
        const Variant text(s.WatermarkText);
        const Variant styleColor(s.WatermarkStyleColor);
        switch (s.WatermarkStyle) {
        case 0:
            callMember(WatermarkSample, lv::id("DrawText"),
                {Variant(int16_t(s.WatermarkX)), Variant(int16_t(s.WatermarkY)), text});
            break;
        case 1:
            callMember(
                WatermarkSample, lv::id("DrawOutlineText"), {Variant(s.WatermarkX), Variant(s.WatermarkY), text});
            break;
        case 2:
            callMember(WatermarkSample, lv::id("DrawFillOutlineText"),
                {Variant(s.WatermarkX), Variant(s.WatermarkY), text, styleColor});
            break;
        case 3:
            callMember(WatermarkSample, lv::id("DrawShadowText"),
                {Variant(s.WatermarkX), Variant(s.WatermarkY), text, styleColor});
            break;
        case 4:
            callMember(
                WatermarkSample, lv::id("DrawWaterMarkText"), {Variant(s.WatermarkX), Variant(s.WatermarkY), text});
            break;
        default:
            break;
        }
    }
    convertColours(WatermarkSample, s);

    // The image at its own pixel size, which the settings keep from now on.
    if (!s.WatermarkImage.isEmpty() && loadWatermarkImageSize()) drawWatermarkImage(s);
}

void frmSettings::drawWatermarkImage(const Settings& s)
{
    if (!m_watermarks) {
        m_watermarkFolder = std::make_unique<QTemporaryDir>();
        m_watermarks
            = std::make_shared<WatermarkImages>(m_watermarkFolder->isValid() ? m_watermarkFolder->path() : QString());
    }
    const QString path = s.WatermarkImage;
    const int32_t width = s.WatermarkImageWidth, height = s.WatermarkImageHeight;
    std::optional<DrawnWatermark> mark = m_watermarks->made(path, width, height);
    if (!mark && WatermarkImages::needsReduction(path, width, height)) {
        // Decoding a large image takes seconds: it is made on the pool and the preview drawn again
        // once it is there (if the dialog is still open).
        const QString key
            = path + QLatin1Char('\n') + QString::number(width) + QLatin1Char('x') + QString::number(height);
        if (m_makingWatermark == key) return;
        m_makingWatermark = key;
        QPointer<frmSettings> self(this);
        QThreadPool::globalInstance()->start([self, images = m_watermarks, path, width, height] {
            images->drawn(path, width, height);
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (!self) return;
                    self->m_makingWatermark.clear();
                    self->ShowWatermarkSample();
                },
                Qt::QueuedConnection);
        });
        return;
    }
    if (!mark) mark = m_watermarks->drawn(path, width, height); // its own file: nothing is decoded
    callMember(WatermarkSample, lv::id("DrawWaterMarkImage"),
        {Variant(mark->path), Variant(s.WatermarkImageLeft), Variant(s.WatermarkImageTop), Variant(mark->width),
            Variant(mark->height)});
}

QString frmSettings::saveEngineJpeg(const QString& name)
{
    // The engine's save replaces the file whole or not at all, so a viewer never reads half a file
    // and a failed write keeps the previous sample.
    const QString target = CleanFolderPath(AppFolder()) + name;
    Variant saved;
    if (!callMember(Mirovex, mv::id("fi_FileSave"),
            {Variant(FreeImagePath), Variant(target),
                Variant(int32_t(mv::enumValue("TxImageFileFormat", "ffJPG_VERYGOOD")))},
            &saved)
        || !saved.toBool())
        return {};
    return target;
}

void frmSettings::runEffectsSample()
{
    ++m_runs[kEffects];
    if (!EffectsSample || !Mirovex) return;
    const Settings& s = settings();
    viewerSetUp(EffectsSample);
    callMember(Mirovex, mv::id("fi_FileLoad"), {Variant(FreeImagePath), Variant(SampleImagePath)});
    if (previewSizeFits(s.ImageWidth, s.ImageHeight))
        callMember(Mirovex, mv::id("ResizePicture"),
            {Variant(s.ImageWidth), Variant(s.ImageHeight),
                Variant(int32_t(mv::enumValue("TxResamplingFilter", "rfBSpline")))});

    // The effects in the preview's order: the frames last, so that they frame what the others did.
    static constexpr int kOrder[] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 3, 4};
    for (const int index : kOrder) {
        QCheckBox* box = effectCheck(QString::fromLatin1(effectSettingKey(index).substr(6)));
        if (!box || checkValue(box) != 1) continue;
        if (index == 6) {
            for (QLineEdit* size :
                {sizeBox(QStringLiteral("ShadowCanvasBlur")), sizeBox(QStringLiteral("ShadowCanvasSize"))})
                try {
                    rewrite(size, vb::CStr(vb::Val(size->text())));
                } catch (const std::exception&) {
                    // A number beyond a double: the box keeps its text.
                }
            // A canvas that could not be made is not asked for.
            try {
                const int64_t grow = 2 * int64_t(m_values->number("ShadowCanvasSize"));
                if (!previewSizeFits(s.ImageWidth + grow, s.ImageHeight + grow)) continue;
            } catch (const std::exception&) {
                continue;
            }
        } else if (index == 4) {
            rewrite(txtFrameEffectSliceFile, vb::Trim(txtFrameEffectSliceFile->text()));
        } else if (index == 16) {
            rewrite(txtVignetteEffectFile, vb::Trim(txtVignetteEffectFile->text()));
        }
        ProcessEffect(index, Mirovex, *m_values);
    }

    const QString file = saveEngineJpeg(QStringLiteral("EffectsSample.jpg"));
    putProperty(EffectsSample, lv::id("ScrollBarMode"), Variant(false));
    callMember(EffectsSample, lv::id("LoadImage"),
        {Variant(file.isEmpty() ? CleanFolderPath(AppFolder()) + QStringLiteral("EffectsSample.jpg") : file)});
    putProperty(EffectsSample, lv::id("ScrollBarMode"), Variant(true));
}

void frmSettings::runFilterSample()
{
    ++m_runs[kFilter];
    if (!FilterSample || !Mirovex) return;
    const Settings& s = settings();
    viewerSetUp(FilterSample);
    callMember(Mirovex, mv::id("fi_FileLoad"), {Variant(FreeImagePath), Variant(SampleImagePath)});
    try {
        ProcessFilters(Mirovex, *m_values);
    } catch (const std::exception& e) {
        qCInfo(lcPreviews) << "filters ended:" << e.what();
    }
    const QString file = saveEngineJpeg(QStringLiteral("FilterSample.jpg"));
    putProperty(FilterSample, lv::id("ScrollBarMode"), Variant(false));
    callMember(FilterSample, lv::id("LoadImage"),
        {Variant(file.isEmpty() ? CleanFolderPath(AppFolder()) + QStringLiteral("FilterSample.jpg") : file)});
    if (previewSizeFits(s.ImageWidth, s.ImageHeight))
        callMember(FilterSample, lv::id("Resize"), {Variant(s.ImageWidth), Variant(s.ImageHeight)});
    putProperty(FilterSample, lv::id("ScrollBarMode"), Variant(true));
}

} // namespace app
