// The batch run: the rows of a range captured several at a time through capture slots, each
// finished capture handed to the per-image pipeline, with Pause, Stop and Abort honoured between
// message pumps.
#pragma once

#include "batch/page_workers.h"
#include "settings/settings.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace app {

class frmMain;
struct PipelineTimings;

/// What the run does between polls and every tenth row; replaceable so that a test can drive time.
struct BatchHooks {
    /// Handles pending events without waiting.
    std::function<void()> pumpEvents;
    /// Waits for the next event (at most a short while) and handles it; never spins a core.
    std::function<void()> waitForEvents;
    /// Re-creates the working image processing and picture viewer instances.
    std::function<void(frmMain&)> reloadWorkingControls;
    /// Time per step, when set (measurements).
    PipelineTimings* timings = nullptr;
    /// Makes the working controls of one rendering worker (default: windowless instances of the
    /// two components). When they cannot be made the pages are rendered on the window's thread
    /// with the window's own controls.
    WorkerControlsFactory workerControls;
    /// When set, called on the UI thread as slot `slot` (0-based) has issued SnapUrl, and as the
    /// slot's capture reports its end (success or failure); for measurements.
    std::function<void(int slot)> captureStarted;
    std::function<void(int slot)> captureEnded;
};

/// The range a run covers, from the texts of the two range boxes.
struct RangeResult {
    QString fromText, toText; ///< what the boxes show afterwards
    int32_t from = 0, to = 0;
    bool valid = false; ///< false: From beyond To, the run is refused
};
/// Trims both texts (an empty From is "1", an empty To the row count), takes the absolute value of
/// each number rounded to a whole one (saturating at the largest Long), and then: From below 1 or
/// beyond the rows is 1, To beyond the rows is the row count, To below 1 is 1.
RangeResult computeRange(const QString& fromText, const QString& toText, int32_t rowCount);

/// The time-out the capture component uses when it is given 0 or less.
inline constexpr int32_t kCaptureDefaultTimeoutMs = 40000;

/// Seconds after which the run gives up on a capture slot. While "Timeout" has never been stored
/// the two readings differ (milliseconds and seconds) and the second is the watchdog; once stored,
/// the watchdog outlasts the capture's own time-out (as the component reads it: 0 or less is its
/// default) and delay, so that the capture's own failure code always comes first. A capture waiting
/// for a free browser has no time-out of its own: the watchdog bounds that wait too.
int32_t slotWatchdogSeconds(const Settings& s);

/// Runs one batch over the range in the main window's boxes; returns when the run is over.
void StartSnapShots(frmMain& form, const BatchHooks& hooks = {});

/// Installs StartSnapShots as the main window's Start command.
void registerBatchRunner();

} // namespace app
