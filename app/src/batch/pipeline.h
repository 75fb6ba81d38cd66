// One finished capture into an output image: filters and effects in the image processing control,
// watermarks and the final format in the picture viewer control, a thumbnail in the strip, and the
// row's status.
#pragma once

#include "automation/client.h"
#include "batch/effects.h"

#include <QString>
#include <cstdint>

class QWidget;

namespace app {

class HtmlSnapshot;

/// Time spent per stage, summed over the images (for measurements; optional).
struct PipelineTimings {
    int64_t captureNs = 0; ///< from the start of each capture until it was handed over
    int64_t effectsNs = 0; ///< filters and effects
    int64_t outputNs = 0; ///< JPEG, viewer steps, final save and thumbnail
    int images = 0; ///< images that reached the filters
};

/// What ProcessSnapshot works on. The control handles are read at each call, so a caller that
/// re-creates its controls between images keeps passing the same context.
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
};

enum class SnapshotOutcome {
    Saved, ///< the output file was written; counted as a success
    CaptureFailed, ///< the capture reported -4 to -1; the row shows its text
    ImageSaveFailed, ///< no usable image, or a step of writing it failed; the row says so
    NoResult, ///< the capture ended with no final code (the slot watchdog); nothing written
    Cancelled, ///< an error box was answered with Cancel; the slot was left as it was
};

/// Handles the capture slot `slot` has finished (or given up on).
SnapshotOutcome ProcessSnapshot(HtmlSnapshot& slot, PipelineContext& context);

} // namespace app
