// One finished capture into an output image: filters and effects in the image processing control,
// watermarks and the final format in the picture viewer control, a thumbnail in the strip, and the
// row's status. The work is in three parts so that the middle one can run on any thread: taking
// the capture's image (the thread of the capture slot), rendering the output file (any thread, with
// controls of its own), finishing the row (the thread of the list and the strip).
#pragma once

#include "automation/client.h"
#include "batch/effects.h"
#include "settings/settings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTreeWidgetItem;
class QWidget;

namespace jpegdecode {
struct Coefficients;
}

namespace app {

class HtmlSnapshot;

/// Time spent per step of a row, summed over the rows (for measurements; optional). One thread
/// adds to one instance: work timed on another thread keeps a share of its own, added (+=) later.
struct PipelineTimings {
    enum Step : int {
        Capture, ///< from SnapUrl until the capture reported its end
        HandOver, ///< from that report until the pipeline took the capture
        ImageBytes, ///< the image's bytes from the capture
        Decode, ///< those bytes into the image processing control's picture
        Filters,
        Effects,
        IntermediateEncode, ///< the processed picture as the intermediate JPEG
        ViewerLoad, ///< the intermediate JPEG into the picture viewer
        Watermarks, ///< conversions and watermarks in the viewer
        FinalEncode, ///< the final format
        Save, ///< the output file written
        Thumbnail, ///< the thumbnail strip
        RowEnd, ///< the row's status, the slot and the viewer made ready for the next row
        kStepCount
    };
    static const char* stepName(Step step);

    std::array<int64_t, kStepCount> ns {};
    std::array<int32_t, kStepCount> count {};

    void add(Step step, int64_t elapsedNs)
    {
        ns[size_t(step)] += elapsedNs;
        ++count[size_t(step)];
    }
    PipelineTimings& operator+=(const PipelineTimings& other)
    {
        for (size_t i = 0; i < kStepCount; ++i) {
            ns[i] += other.ns[i];
            count[i] += other.count[i];
        }
        return *this;
    }
};

/// Adds the time since the previous lap (or since it was made) to one step of `timings` at each
/// lap; does nothing when `timings` is null.
class StepClock {
public:
    explicit StepClock(PipelineTimings* timings)
        : m_timings(timings)
    {
        if (m_timings) m_clock.start();
    }
    void lap(PipelineTimings::Step step)
    {
        if (!m_timings) return;
        m_timings->add(step, m_clock.nsecsElapsed());
        m_clock.start();
    }

private:
    PipelineTimings* m_timings;
    QElapsedTimer m_clock;
};

/// What ProcessSnapshot works on. The control handles are read at each call, so a caller that
/// re-creates its controls between images keeps passing the same context.
class WatermarkImages;

struct PipelineContext {
    automation::Dispatch* mirovex = nullptr;
    automation::Dispatch* lumivane = nullptr;
    automation::Dispatch* thumbnails = nullptr;
    const EffectValues* values = nullptr;
    EffectState* effects = nullptr;
    /// The FreeImage library handed to the image processing control.
    QString freeImagePath;
    /// A private folder for the intermediate files of one image (never the output folder).
    QString workFolder;
    /// Owner of the error box.
    QWidget* owner = nullptr;
    /// Captures written successfully.
    int32_t successCount = 0;
    /// Filled when set.
    PipelineTimings* timings = nullptr;
    /// The run's watermark images, made once; without it every page draws the settings' file.
    std::shared_ptr<WatermarkImages> watermarks;
};

enum class SnapshotOutcome {
    Saved, ///< the output file was written; counted as a success
    CaptureFailed, ///< the capture reported -4 to -1; the row shows its text
    ImageSaveFailed, ///< no usable image, or a step of writing it failed; the row says so
    NoResult, ///< the capture ended with no final code (the slot watchdog); nothing written
    Cancelled, ///< an error box was answered with Cancel; the slot was left as it was
};

/// Handles the capture slot `slot` has finished (or given up on): TakeSnapshot, RenderPage and
/// FinishPage in a row, on the calling thread.
SnapshotOutcome ProcessSnapshot(HtmlSnapshot& slot, PipelineContext& context);

/// One captured page on its way to its output file: all that rendering needs, so that it can run
/// away from the slot, the list and the settings.
struct PageJob {
    std::vector<uint8_t> bytes; ///< the captured JPEG
    /// When set (and `bytes` empty), the capture object whose finished capture RenderPage reads
    /// the JPEG from, in the size `fullSize`, `cx`, `cy`, `keepRatio` say.
    automation::Dispatch capture;
    bool fullSize = false;
    int32_t cx = 0, cy = 0, keepRatio = 0;
    QString outputFile, url;
    QTreeWidgetItem* item = nullptr; ///< the row (touched only by FinishPage)
    std::shared_ptr<const Settings> settings; ///< as they were at the hand-over
    std::vector<int32_t> effects; ///< the effects to run, in order (the rotation is decided here)
    PipelineTimings timings; ///< this page's share
    /// Set by RenderPage where the output is a JPEG the viewer wrote straight from its pixels: the
    /// output's bytes and the units its writer coded, from which the thumbnail strip makes the
    /// output's thumbnail without decoding it again.
    QByteArray written;
    std::shared_ptr<const jpegdecode::Coefficients> writtenUnits;
};

/// Takes the finished capture's result. An outcome when the page ends here (its row then shows
/// it and the slot is reset, as ProcessSnapshot does); nothing when `job` is ready for rendering.
/// With `leaveBytes` the image is not read here: the caller hands the capture object to the job.
std::optional<SnapshotOutcome> TakeSnapshot(
    HtmlSnapshot& slot, PipelineContext& context, PageJob& job, bool leaveBytes = false);

/// Asks the error box's question (text) and gives the answer (vbRetry or vbCancel).
using ErrorQuestion = std::function<int(const QString& text)>;

/// What RenderPage renders with: the controls are the caller's and used by nobody else meanwhile.
struct RenderContext {
    automation::Dispatch* mirovex = nullptr;
    automation::Dispatch* lumivane = nullptr;
    /// Filter and effect values; those of the job's settings when null.
    const EffectValues* values = nullptr;
    QString freeImagePath;
    QString workFolder;
    ErrorQuestion ask;
    /// The run's watermark images, shared by every worker; without it every page draws the
    /// settings' file.
    std::shared_ptr<WatermarkImages> watermarks;
};

/// Writes the job's output file: Saved, ImageSaveFailed (nothing written, or an earlier file kept)
/// or Cancelled. The viewer keeps the image; the caller clears it.
SnapshotOutcome RenderPage(PageJob& job, const RenderContext& context);

/// The row and the strip after RenderPage: Saved adds the thumbnail, marks the row and counts it;
/// ImageSaveFailed marks the row. Cancelled when the strip's error box was cancelled.
SnapshotOutcome FinishPage(PageJob& job, SnapshotOutcome rendered, PipelineContext& context);

/// The error box of the pipeline on the calling thread: "Error Processing", Retry and Cancel.
int AskErrorProcessing(QWidget* owner, const QString& text);

} // namespace app
