// The per-image pipeline. Controls that take and give images in memory need no intermediate file;
// with others the intermediate JPEG and the viewer's save happen in a private work folder. Either
// way only a checked, complete final file is moved onto the output path (through a temporary file
// in the output folder and a rename), so a failed step never leaves a partial file there and never
// destroys one that was there.
#include "batch/pipeline.h"

#include "batch/watermark_image.h"

#include "capture/html_snapshot.h"
#include "dialogs/dialog_provider.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "module/picture_from_array.h"
#include "settings/settings.h"
#include "vb/vb_conv.h"
#include "vb/vb_error.h"

#include "files/safe_save_qt.h"
#include "jpegdecode/jpeg_decode.h"

#include "image_buffers.h"
#include "lumivane_typelib.h"
#include "mirovex_typelib.h"
#include "tessaro_typelib.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <optional>
#include <utility>

Q_LOGGING_CATEGORY(lcPipeline, "tavrine.batch.pipeline")

namespace app {

using automation::Dispatch;
using automation::Variant;
namespace lv = typelib::lumivane;
namespace tv = typelib::tessaro;

namespace {

/// The error box of the pipeline: every risky statement runs through it; Retry runs the statement
/// again, Cancel leaves the procedure.
class Guard {
public:
    explicit Guard(ErrorQuestion ask)
        : m_ask(std::move(ask))
    {
    }

    template <class F> bool operator()(F&& statement)
    {
        for (;;) {
            QString text;
            try {
                statement();
                return true;
            } catch (const automation::AutomationError& e) {
                text = QString::fromStdString(e.displayText());
            } catch (const VbError& e) {
                text = QStringLiteral("Error: ") + e.description() + QLatin1Char(' ') + e.source();
            } catch (const std::exception& e) {
                text = QStringLiteral("Error: ") + QString::fromUtf8(e.what()) + QLatin1Char(' ');
            }
            if (m_ask(text) != vbRetry) return false;
        }
    }

private:
    ErrorQuestion m_ask;
};

ErrorQuestion askOn(QWidget* owner)
{
    return [owner](const QString& text) { return AskErrorProcessing(owner, text); };
}

Dispatch& control(Dispatch* d)
{
    static Dispatch none;
    return d ? *d : none;
}

// Writes the finished image onto the output path: all of it or nothing. On failure `reason` says
// why.
bool writeOutput(const QByteArray& data, const QString& outputFile, QString* reason)
{
    if (data.isEmpty()) {
        *reason = QStringLiteral("the processed image is empty");
        return false;
    }
    return files::saveFile(outputFile, data, reason);
}

// Copies the finished work file onto the output path, as writeOutput.
bool commitOutput(const QString& workFile, const QString& outputFile, QString* reason)
{
    QFile in(workFile);
    if (!in.open(QIODevice::ReadOnly)) {
        *reason = in.errorString();
        return false;
    }
    return writeOutput(in.readAll(), outputFile, reason);
}

// Why a row's capture gave no image to work on, for the log (the row itself only says
// "Image save failed").
QString noImageReason(const PageJob& job, size_t bytes)
{
    // The capture makes thumbnails of 1 to 16384 pixels a side.
    constexpr int32_t kMaxThumbnailSide = 16384;
    if (!job.fullSize && (job.cx < 1 || job.cy < 1 || job.cx > kMaxThumbnailSide || job.cy > kMaxThumbnailSide))
        return QStringLiteral("the thumbnail size %1 x %2 is outside 1 to %3 pixels a side")
            .arg(job.cx)
            .arg(job.cy)
            .arg(kMaxThumbnailSide);
    if (bytes == 0) return QStringLiteral("the capture gave no image");
    return QStringLiteral("the captured image (%1 bytes) does not decode").arg(bytes);
}

void logNoImage(const PageJob& job, const QString& url, size_t bytes)
{
    qCWarning(lcPipeline).noquote() << "no image could be made for" << url << "-" << noImageReason(job, bytes);
}

} // namespace

const char* PipelineTimings::stepName(Step step)
{
    static constexpr const char* kNames[kStepCount]
        = {"capture", "hand-over", "image bytes", "decode", "filters", "effects", "intermediate encode", "viewer load",
            "watermarks", "final encode", "save", "thumbnail strip", "row end"};
    return step >= 0 && step < kStepCount ? kNames[step] : "";
}

int AskErrorProcessing(QWidget* owner, const QString& text)
{
    return dialogs().msgBox(owner, text, vbRetryCancel + vbCritical, QStringLiteral("Error Processing"));
}

std::optional<SnapshotOutcome> TakeSnapshot(HtmlSnapshot& slot, PipelineContext& ctx, PageJob& job, bool leaveBytes)
{
    StepClock clock(ctx.timings);
    Guard guard(askOn(ctx.owner));
    const Settings& s = settings();
    QTreeWidgetItem* const item = slot.ListItem();
    Dispatch& lumivane = control(ctx.lumivane);

    auto endWith = [&](std::optional<LinkStatus> status, SnapshotOutcome outcome) {
        if (status && item) SetLinkStatus(item, *status, slot.FailureReason());
        if (!guard([&] { slot.Reset(); })) return SnapshotOutcome::Cancelled;
        if (!guard([&] { lumivane.call(lv::id("ClearImage")); })) return SnapshotOutcome::Cancelled;
        return outcome;
    };

    // 1. The capture's result.
    int32_t code = 0;
    if (!guard([&] { code = slot.GetErrorCode(); })) return SnapshotOutcome::Cancelled;
    if (const auto failure = LinkStatusForCode(code)) return endWith(failure, SnapshotOutcome::CaptureFailed);
    if (code != 1) return endWith(std::nullopt, SnapshotOutcome::NoResult);

    // 2. The image's bytes (or where to read them).
    const bool fullSize = s.FullSnapshot == 1;
    job.fullSize = fullSize;
    job.cx = s.ImageWidth;
    job.cy = s.ImageHeight;
    job.keepRatio = s.ImageAspect;
    if (leaveBytes) {
        // Read by the renderer; the capture object goes with the job.
    } else if (!guard([&] {
                   if (fullSize)
                       slot.GetImageBytes(job.bytes, QStringLiteral("*.jpg"));
                   else
                       slot.GetThumbImageBytes(
                           job.bytes, QStringLiteral("*.jpg"), s.ImageWidth, s.ImageHeight, s.ImageAspect);
               }))
        return SnapshotOutcome::Cancelled;
    if (!leaveBytes) clock.lap(PipelineTimings::ImageBytes);
    if (!leaveBytes && IsByteArrayEmpty(job.bytes) < 0) {
        logNoImage(job, slot.LinkURL(), 0);
        return endWith(LinkStatus::ImageSaveFailed, SnapshotOutcome::ImageSaveFailed);
    }

    // What rendering needs, as it is now: the settings, and the effects of this image (the
    // rotation goes on in the order the captures are taken).
    job.outputFile = slot.OutputFile();
    job.url = slot.LinkURL();
    job.item = item;
    job.settings = std::make_shared<const Settings>(s);
    EffectState& effects = ctx.effects ? *ctx.effects : effectState();
    job.effects = PlanEffects(effects, s.RotateEffects != 0);
    return std::nullopt;
}

SnapshotOutcome RenderPage(PageJob& job, const RenderContext& ctx)
{
    // Timed into the job's own record: it may run on another thread than the one that adds it up.
    StepClock clock(&job.timings);
    Guard guard(ctx.ask ? ctx.ask : askOn(nullptr));
    const Settings& s = *job.settings;
    Dispatch& mirovex = control(ctx.mirovex);
    Dispatch& lumivane = control(ctx.lumivane);

    // 3-4. The image, as a picture in the image processing control. Bytes that do not decode are
    // no image either: the control would otherwise keep the previous capture's picture.
    if (job.bytes.empty() && job.capture) {
        job.bytes = HtmlSnapshot::capturedBytes(job.capture, job.fullSize, job.cx, job.cy, job.keepRatio);
        clock.lap(PipelineTimings::ImageBytes);
    }
    {
        // A plain JPEG goes straight into the layout the image processing keeps its pixels in.
        QImage plain = jpegdecode::decodePlain(job.bytes.data(), job.bytes.size(), jpegdecode::Layout::Bgr888);
        automation::ComPtr<automation::Picture> picture
            = plain.isNull() ? PictureFromByteArray(job.bytes) : automation::Picture::fromImage(std::move(plain));
        const size_t bytes = job.bytes.size();
        std::vector<uint8_t>().swap(job.bytes);
        if (!picture) {
            logNoImage(job, job.url, bytes);
            return SnapshotOutcome::ImageSaveFailed;
        }
        const Variant value(static_cast<automation::IDispatch*>(picture.get()));
        if (!guard([&] { mirovex.put(typelib::mirovex::id("Picture"), value); })) return SnapshotOutcome::Cancelled;
    }
    clock.lap(PipelineTimings::Decode);

    // 5. Where the image goes: the output path, and (for controls without images in memory) the
    // private work file that stands in for it until the final file is complete. In memory the
    // same encoders and decoders run, so the bytes are the same.
    const QString& outputFile = job.outputFile;
    const int dot = outputFile.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? outputFile.mid(dot + 1) : QString();
    const auto mirovexBuffers = mirovex.object().query<typelib::IMirovexBuffers>(typelib::IID_IMirovexBuffers);
    const auto lumivaneBuffers = lumivane.object().query<typelib::ILumivaneBuffers>(typelib::IID_ILumivaneBuffers);
    const bool inMemory = mirovexBuffers && lumivaneBuffers;
    QByteArray image;
    std::optional<QTemporaryDir> ownFolder;
    QString folder = ctx.workFolder;
    if (folder.isEmpty() && !inMemory) {
        ownFolder.emplace();
        folder = ownFolder->path();
    }
    const QString workBase = folder + QStringLiteral("/image");
    const QString workFile = workBase + QLatin1Char('.') + (extension.isEmpty() ? QStringLiteral("jpg") : extension);
    struct RemoveOnExit {
        QString path;
        ~RemoveOnExit()
        {
            if (!path.isEmpty()) QFile::remove(path);
        }
    } workFileGuard {inMemory ? QString() : workFile};
    if (!inMemory) QFile::remove(workFile);

    // 6-7. Filters, then the effects.
    const SettingsEffectValues jobValues(&s);
    const EffectValues& values = ctx.values ? *ctx.values : jobValues;
    if (!guard([&] { ProcessFilters(mirovex, values); })) return SnapshotOutcome::Cancelled;
    clock.lap(PipelineTimings::Filters);
    for (const int32_t effect : job.effects)
        ProcessEffect(effect, mirovex, values);
    clock.lap(PipelineTimings::Effects);

    // The final format, chosen by the output file's own extension; without one the JPEG below is
    // the output.
    const QString upper = extension.toUpper();
    struct FinalSave {
        const char* extension;
        automation::DispId member;
        const char* dataExtension;
    };
    static constexpr FinalSave kFinalSaves[] = {{"JPG", lv::id("SaveAsJpg"), "jpg"},
        {"BMP", lv::id("SaveAsBmp"), "bmp"}, {"GIF", lv::id("SaveAsGif"), "gif"}, {"PNG", lv::id("SaveAsPng"), "png"},
        {"TIFF", lv::id("SaveAsTif"), "tiff"}};
    const FinalSave* finalSave = nullptr;
    for (const FinalSave& f : kFinalSaves)
        if (upper == QLatin1String(f.extension)) finalSave = &f;

    // 8. The processed picture as a JPEG through FreeImage. In memory the control may also give the
    // pixels a reader gets from that JPEG, which the viewer then takes instead of decoding it; where
    // the viewer's save makes the output, the JPEG's coded data is then not needed and not made.
    bool saved = false;
    QImage decoded;
    if (!guard([&] {
            const Variant format(typelib::mirovex::enumValue("TxImageFileFormat", "ffJPG_VERYGOOD"));
            if (inMemory)
                saved = mirovexBuffers->fileSaveToMemoryDecoded(
                    ctx.freeImagePath.toStdString(), format.toInt32(), image, decoded, finalSave != nullptr);
            else
                saved = mirovex
                            .call(typelib::mirovex::id("fi_FileSave"),
                                {Variant(ctx.freeImagePath), Variant(workFile), format})
                            .toBool();
        }))
        return SnapshotOutcome::Cancelled;
    if (!saved) {
        qCWarning(lcPipeline) << "the processed image could not be written for" << outputFile;
        return SnapshotOutcome::ImageSaveFailed;
    }
    clock.lap(PipelineTimings::IntermediateEncode);

    // 9. Conversions and watermarks in the picture viewer.
    int32_t loadedWidth = 0;
    if (!guard([&] {
            if (inMemory && !decoded.isNull())
                lumivaneBuffers->loadImageDecoded(image, std::exchange(decoded, QImage()));
            else if (inMemory)
                lumivaneBuffers->loadImageData(image);
            else
                lumivane.call(lv::id("LoadImage"), {Variant(workFile)});
            loadedWidth = lumivane.call(lv::id("GetWidth")).toInt32();
        }))
        return SnapshotOutcome::Cancelled;
    clock.lap(PipelineTimings::ViewerLoad);
    // Without a final save the JPEG stands as it is; with one, a viewer that holds no image would
    // save nothing or something stale.
    if (finalSave && loadedWidth <= 0) {
        qCWarning(lcPipeline) << "the picture viewer could not load" << workFile;
        return SnapshotOutcome::ImageSaveFailed;
    }
    if (s.WatermarkGray != 0 && !guard([&] { lumivane.call(lv::id("ConvertImageToGrayScaled2")); }))
        return SnapshotOutcome::Cancelled;
    if (s.WatermarkBlackWhite != 0 && !guard([&] { lumivane.call(lv::id("ConvertImageToBlackWhite")); }))
        return SnapshotOutcome::Cancelled;
    if (!s.WatermarkImage.isEmpty() && !guard([&] {
            const DrawnWatermark mark = ctx.watermarks
                ? ctx.watermarks->drawn(s.WatermarkImage, s.WatermarkImageWidth, s.WatermarkImageHeight)
                : DrawnWatermark {s.WatermarkImage, s.WatermarkImageWidth, s.WatermarkImageHeight};
            lumivane.call(lv::id("DrawWaterMarkImage"),
                {Variant(mark.path), Variant(s.WatermarkImageLeft), Variant(s.WatermarkImageTop), Variant(mark.width),
                    Variant(mark.height)});
        }))
        return SnapshotOutcome::Cancelled;
    if (!s.WatermarkText.isEmpty()) {
        if (!guard([&] {
                lumivane.put(lv::id("TextFont"), Variant(s.WatermarkFontname));
                lumivane.put(lv::id("TextSize"), Variant(s.WatermarkFontSize));
                lumivane.put(lv::id("TextBold"), Variant(s.WatermarkFontBold));
                lumivane.put(lv::id("TextItalic"), Variant(s.WatermarkFontItalic));
                lumivane.put(lv::id("TextColor"), Variant(s.WatermarkForeColor));
            }))
            return SnapshotOutcome::Cancelled;
        if (!guard([&] {
                // The position travels as 16-bit integers; a position beyond them is an overflow.
                const Variant x(vb::CInt(double(s.WatermarkX)));
                const Variant y(vb::CInt(double(s.WatermarkY)));
                const Variant text(s.WatermarkText);
                const Variant styleColor(s.WatermarkStyleColor);
                switch (s.WatermarkStyle) {
                case 0:
                    lumivane.call(lv::id("DrawText"), {x, y, text});
                    break;
                case 1:
                    lumivane.call(lv::id("DrawOutlineText"), {x, y, text});
                    break;
                case 2:
                    lumivane.call(lv::id("DrawFillOutlineText"), {x, y, text, styleColor});
                    break;
                case 3:
                    lumivane.call(lv::id("DrawShadowText"), {x, y, text, styleColor});
                    break;
                case 4:
                    lumivane.call(lv::id("DrawWaterMarkText"), {x, y, text});
                    break;
                default:
                    break;
                }
            }))
            return SnapshotOutcome::Cancelled;
    }
    clock.lap(PipelineTimings::Watermarks);

    // 10. The final format, chosen by the output file's own extension. The viewer appends the
    // extension itself, so the work base name gives the work file again.
    if (finalSave) {
        bool ok = false;
        if (!guard([&] {
                if (finalSave->member == lv::id("SaveAsJpg"))
                    lumivane.put(lv::id("JpgQuality"), Variant(s.JpegQuality));
                if (inMemory && finalSave->member == lv::id("SaveAsJpg")) {
                    auto units = std::make_shared<jpegdecode::Coefficients>();
                    ok = lumivaneBuffers->saveImageDataCoded(QLatin1String(finalSave->dataExtension), image, *units);
                    if (ok && !units->values.empty()) job.writtenUnits = std::move(units);
                } else if (inMemory)
                    ok = lumivaneBuffers->saveImageData(QLatin1String(finalSave->dataExtension), image);
                else
                    ok = lumivane.call(finalSave->member, {Variant(workBase)}).toBool();
            }))
            return SnapshotOutcome::Cancelled;
        if (!ok) {
            qCWarning(lcPipeline) << "the final image could not be saved for" << outputFile;
            return SnapshotOutcome::ImageSaveFailed;
        }
    }
    clock.lap(PipelineTimings::FinalEncode);
    if (QString reason;
        !(inMemory ? writeOutput(image, outputFile, &reason) : commitOutput(workFile, outputFile, &reason))) {
        qCWarning(lcPipeline).noquote() << "the output file could not be written:" << reason;
        return SnapshotOutcome::ImageSaveFailed;
    }
    if (job.writtenUnits) job.written = image;
    clock.lap(PipelineTimings::Save);

    return SnapshotOutcome::Saved;
}

SnapshotOutcome FinishPage(PageJob& job, SnapshotOutcome rendered, PipelineContext& ctx)
{
    if (ctx.timings) *ctx.timings += job.timings;
    StepClock clock(ctx.timings);
    if (rendered == SnapshotOutcome::ImageSaveFailed && job.item) SetLinkStatus(job.item, LinkStatus::ImageSaveFailed);
    if (rendered != SnapshotOutcome::Saved) return rendered;

    // 11. The thumbnail strip, the row and the counter. A strip that could not be created shows
    // nothing; the image is written all the same.
    Guard guard(askOn(ctx.owner));
    Dispatch& thumbnails = control(ctx.thumbnails);
    if (thumbnails) {
        const Settings& s = settings();
        if (!guard([&] {
                if (thumbnails.get(tv::id("ClipCount")).toInt32() > s.MaxViewerCount)
                    thumbnails.call(tv::id("DeleteClipByIndex"), {Variant(int32_t(0))});
                const auto buffers = thumbnails.object().query<typelib::ITessaroBuffers>(typelib::IID_ITessaroBuffers);
                if (buffers && job.writtenUnits)
                    buffers->addClipWithUnits(job.outputFile, job.url, job.written, std::move(job.writtenUnits));
                else
                    thumbnails.call(tv::id("AddClip"), {Variant(job.outputFile), Variant(job.url)});
                thumbnails.call(tv::id("VScroll"), {Variant(int32_t(7))});
            }))
            return SnapshotOutcome::Cancelled;
    }
    clock.lap(PipelineTimings::Thumbnail);
    if (job.item) SetLinkStatus(job.item, LinkStatus::Success);
    ++ctx.successCount;
    clock.lap(PipelineTimings::RowEnd);
    return SnapshotOutcome::Saved;
}

SnapshotOutcome ProcessSnapshot(HtmlSnapshot& slot, PipelineContext& ctx)
{
    PageJob job;
    if (const auto ended = TakeSnapshot(slot, ctx, job)) return *ended;
    RenderContext render;
    render.mirovex = ctx.mirovex;
    render.lumivane = ctx.lumivane;
    render.values = ctx.values;
    render.freeImagePath = ctx.freeImagePath;
    render.workFolder = ctx.workFolder;
    render.ask = askOn(ctx.owner);
    render.watermarks = ctx.watermarks;
    const SnapshotOutcome rendered = RenderPage(job, render);
    if (rendered == SnapshotOutcome::Cancelled) return rendered;
    const SnapshotOutcome finished = FinishPage(job, rendered, ctx);
    if (finished == SnapshotOutcome::Cancelled) return finished;

    // 12.
    Guard guard(askOn(ctx.owner));
    if (!guard([&] { slot.Reset(); })) return SnapshotOutcome::Cancelled;
    Dispatch& lumivane = control(ctx.lumivane);
    if (!guard([&] { lumivane.call(lv::id("ClearImage")); })) return SnapshotOutcome::Cancelled;
    return finished;
}

} // namespace app
