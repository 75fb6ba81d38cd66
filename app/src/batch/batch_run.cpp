// The batch run over capture slots.
#include "batch/batch_run.h"

#include "batch/effects.h"
#include "batch/pipeline.h"
#include "batch/watermark_image.h"
#include "capture/html_snapshot.h"
#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/frm_msg.h"
#include "main/globals.h"
#include "main/hooks.h"
#include "main/link_rows.h"
#include "module/event_pump.h"
#include "module/general.h"
#include "urllist/output_name.h"
#include "vb/vb_conv.h"

#include "lumivane_typelib.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcBatch, "tavrine.batch")

namespace app {

namespace {

constexpr int32_t kMaxLong = std::numeric_limits<int32_t>::max();

// A snapshot that exists is a file with bytes in it; an empty file (left by a full disk, or made
// by hand) is captured again.
bool SnapshotExists(const QString& path)
{
    const QFileInfo info(path);
    return FileExists(path) && info.isFile() && info.size() > 0;
}

int32_t rangeNumber(const QString& text)
{
    const double v = std::fabs(vb::Val(text));
    if (!(v < double(kMaxLong))) return kMaxLong; // also NaN
    return int32_t(std::nearbyint(v));
}

QString trimmedOr(const QString& text, const QString& whenEmpty)
{
    const QString t = vb::Trim(text);
    return t.isEmpty() ? whenEmpty : t;
}

} // namespace

RangeResult computeRange(const QString& fromText, const QString& toText, int32_t rowCount)
{
    RangeResult r;
    r.fromText = trimmedOr(fromText, QStringLiteral("1"));
    r.toText = trimmedOr(toText, QString::number(rowCount));
    r.from = rangeNumber(r.fromText);
    r.to = rangeNumber(r.toText);
    if (r.from < 1 || r.from > rowCount) r.from = 1;
    if (r.to > rowCount) r.to = rowCount;
    if (r.to < 1) r.to = 1;
    r.fromText = QString::number(r.from);
    r.toText = QString::number(r.to);
    r.valid = r.from <= r.to;
    return r;
}

int32_t slotWatchdogSeconds(const Settings& s)
{
    if (s.SnapTimeout != s.SlotTimeout) return s.SlotTimeout;
    const int64_t timeout = s.SnapTimeout > 0 ? s.SnapTimeout : kCaptureDefaultTimeoutMs;
    const int64_t ms = timeout + std::max(s.DelayTime, 0);
    const int64_t seconds = (ms + 999) / 1000 + 20;
    return int32_t(std::min<int64_t>(seconds, kMaxLong));
}

namespace {

/// What a run takes from the settings once, at its start: changing them during the run (the
/// settings dialog stays open to the user) must not address slots that do not exist or save one
/// row under two extensions.
struct RunSettings {
    int32_t threads = 1;
    int32_t snapTimeout = 0;
    int32_t watchdog = 0;
    QString outputFolder;
    QString extension;
    int32_t enableActiveX = 0, enableJava = 0, enableScript = 0, forceSnap = 0, delayTime = 0;
    int32_t snapWidth = 0, snapHeight = 0, snapDimension = 0;
};

RunSettings takeRunSettings()
{
    const Settings& s = settings();
    RunSettings r;
    // Slots beyond the browser pool only queue their captures; any count in range works.
    r.threads = std::clamp(s.ThreadsCount, 1, kMaxThreadsCount);
    r.snapTimeout = s.SnapTimeout;
    r.watchdog = slotWatchdogSeconds(s);
    r.outputFolder = ResolveOutputFolder(s.OutputFolder);
    const int type = s.ImageType >= 0 && s.ImageType < int(ImageExtensions.size()) ? s.ImageType : 0;
    r.extension = ImageExtensions[size_t(type)];
    r.enableActiveX = s.EnableActiveX;
    r.enableJava = s.EnableJava;
    r.enableScript = s.EnableScript;
    r.forceSnap = s.SetForceSnap;
    r.delayTime = s.DelayTime;
    r.snapWidth = s.SnapWidth;
    r.snapHeight = s.SnapHeight;
    r.snapDimension = s.SnapDimension;
    return r;
}

class BatchRun {
public:
    BatchRun(frmMain& form, const BatchHooks& hooks)
        : m_form(form)
        , m_hooks(hooks)
    {
        if (!m_hooks.pumpEvents) m_hooks.pumpEvents = [] { QCoreApplication::processEvents(); };
        if (!m_hooks.waitForEvents) {
            // The heartbeat bounds each wait, so the loop polls its slots at least this often
            // without spinning while nothing happens.
            m_heartbeat.setInterval(10);
            m_heartbeat.start();
            m_hooks.waitForEvents = [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); };
        }
        if (!m_hooks.reloadWorkingControls)
            m_hooks.reloadWorkingControls = [](frmMain& f) { f.ReloadWorkingControls(); };
        if (!m_hooks.workerControls) m_hooks.workerControls = createWindowlessControls;
        m_pipeline.mirovex = &form.Mirovex1;
        m_pipeline.lumivane = &form.Lumivane1;
        m_pipeline.thumbnails = &form.Thumbnails;
        m_pipeline.values = &m_values;
        m_pipeline.effects = &effectState();
        m_pipeline.owner = &form;
        m_pipeline.timings = m_hooks.timings;
    }

    void run();

private:
    struct Slot {
        std::unique_ptr<HtmlSnapshot> snap;
        bool failed = false; ///< finished by an error of the run itself, not by its capture
        QElapsedTimer started; ///< since the capture was started (for measurements)
        QElapsedTimer ended; ///< since the capture reported its end (for measurements)
    };

    bool loadSlot(size_t i);
    /// After a row: a slot whose capture ended keeps its capture object for the next row; one the
    /// watchdog gave up on, or that failed, gets a fresh one.
    void recycleSlot(size_t i, bool fresh);
    void processSlot(size_t i, bool endedByWatchdog = false);
    /// The completion event of slot i's capture: its image goes to rendering and the slot takes
    /// the next row at once.
    void onCaptureDone(size_t i);
    bool anySlotReady() const;
    /// Hands out row n: captured by a ready slot, or ended without a capture (claimed output,
    /// skipped existing file).
    void handOutRow(int32_t n);
    void startWorkers();
    /// Finishes the rows of the pages the workers are done with.
    void finishRendered();
    void waitForRendering();
    void drainReports();
    void failSlot(size_t i, const char* step, const std::exception& e);
    bool setUpSlot(size_t i, QTreeWidgetItem* row, const QString& id, const QString& url);
    void clearViewer();
    void showCounts();
    void showProgress();
    /// The list scrolled to the row last handed out, the counters and the progress.
    void showHandOut(QTreeWidgetItem* row);
    /// showHandOut for rows ended without a capture that are not shown yet.
    void showPassedOver();
    int busyCount() const;

    frmMain& m_form;
    BatchHooks m_hooks;
    QTimer m_heartbeat;
    SettingsEffectValues m_values;
    PipelineContext m_pipeline;
    RunSettings m_settings;
    QTemporaryDir m_workFolder;
    std::vector<Slot> m_slots;
    /// Receives the workers' wake-ups and error boxes on this thread; outlives m_workers.
    QObject m_wake;
    /// Capture objects back from the workers, for the slots' next rows.
    std::vector<automation::Dispatch> m_spareCaptures;
    /// Null while pages are rendered on this thread.
    std::unique_ptr<PageWorkers> m_workers;
    /// Output files handed to a capture in this run, with the row that writes each.
    QHash<QString, int32_t> m_claimedOutputs;
    int32_t m_doneCount = 0;
    int32_t m_selected = 0;
    /// The next row to hand out and the last one; rows are handed out while m_handingOut.
    int32_t m_next = 0, m_last = 0;
    bool m_handingOut = false;
    bool m_inHandOut = false;
    /// Paces the events let through, and the showing of rows passed over, while rows are handed out.
    EventPump m_pump;
    /// The last row ended without a capture whose place in the list and counts are not shown yet.
    QTreeWidgetItem* m_unshownRow = nullptr;
};

bool BatchRun::loadSlot(size_t i)
{
    Slot& slot = m_slots[i];
    // Unloading a slot releases its capture object (and a capture still in flight with it).
    slot.snap.reset();
    slot.failed = false;
    auto snap = std::make_unique<HtmlSnapshot>();
    QObject::connect(snap.get(), &HtmlSnapshot::OnStatus, snap.get(), [s = snap.get()](const QString& text, int) {
        if (QTreeWidgetItem* item = s->ListItem()) SetLinkProgress(item, s->Progress(), text);
    });
    // Queued: the slot is taken outside the capture component's own event.
    QObject::connect(
        snap.get(), &HtmlSnapshot::Done, snap.get(), [this, i] { onCaptureDone(i); }, Qt::QueuedConnection);
    QObject::connect(snap.get(), &HtmlSnapshot::OnStatus, snap.get(), [this, i](const QString&, int code) {
        if (code == 0) return;
        m_slots[i].ended.start();
        if (m_hooks.captureEnded) m_hooks.captureEnded(int(i));
    });
    const bool ok = bool(snap->captureObject());
    slot.snap = std::move(snap);
    return ok;
}

void BatchRun::recycleSlot(size_t i, bool fresh)
{
    Slot& slot = m_slots[i];
    if (fresh || !slot.snap || slot.failed || !slot.snap->captureObject()) {
        loadSlot(i);
        return;
    }
    try {
        slot.snap->Recycle();
    } catch (const std::exception& e) {
        qCWarning(lcBatch) << "slot" << i + 1 << "could not be recycled:" << e.what();
        loadSlot(i);
    }
}

bool BatchRun::anySlotReady() const
{
    for (const Slot& slot : m_slots)
        if (slot.snap && slot.snap->Ready()) return true;
    return false;
}

void BatchRun::onCaptureDone(size_t i)
{
    // Outside the hand-out (the wind-down, or a hand-out in progress) the run's loop takes it.
    if (!m_handingOut || m_inHandOut || i >= m_slots.size()) return;
    Slot& slot = m_slots[i];
    if (!slot.snap || !slot.snap->Finished() || slot.failed) return;
    m_inHandOut = true;
    processSlot(i);
    recycleSlot(i, false);
    const RunState& state = m_form.runState();
    while (!state.PauseRequested && !state.StopRequested && m_next <= m_last && anySlotReady()) {
        handOutRow(m_next++);
        // Rows passed over leave the slots free and can follow by the thousand: once a frame's
        // time has gone, the run's loop, which lets events through, hands out the rest.
        if (m_unshownRow && m_pump.due()) break;
    }
    m_inHandOut = false;
}

void BatchRun::failSlot(size_t i, const char* step, const std::exception& e)
{
    Slot& slot = m_slots[i];
    qCWarning(lcBatch) << "slot" << i + 1 << step << "failed:" << e.what();
    if (!slot.snap) return;
    if (QTreeWidgetItem* item = slot.snap->ListItem()) SetLinkStatus(item, LinkStatus::SnapshotFailed);
    slot.failed = true;
    slot.snap->setFinished(true);
}

void BatchRun::drainReports()
{
    // A report travels through a few queued hops (the pipe's reader, the capture, its object);
    // each pump delivers what was queued before it.
    for (int round = 0; round < 4; ++round)
        m_hooks.pumpEvents();
}

void BatchRun::processSlot(size_t i, bool endedByWatchdog)
{
    Slot& slot = m_slots[i];
    if (!slot.snap || slot.failed) return;
    QTreeWidgetItem* const item = slot.snap->ListItem();
    if (!slot.snap->captureObject()) {
        // A slot that lost its capture object has nothing to hand over; its row, if any, failed.
        if (item) SetLinkStatus(item, LinkStatus::SnapshotFailed);
        return;
    }
    if (m_pipeline.timings && slot.started.isValid()) {
        const int64_t handOver = slot.ended.isValid() ? slot.ended.nsecsElapsed() : 0;
        m_pipeline.timings->add(PipelineTimings::Capture, slot.started.nsecsElapsed() - handOver);
        if (slot.ended.isValid()) m_pipeline.timings->add(PipelineTimings::HandOver, handOver);
        slot.started.invalidate();
        slot.ended.invalidate();
    }
    SnapshotOutcome outcome = SnapshotOutcome::NoResult;
    try {
        if (m_workers) {
            // The page's image is taken here; a worker renders it while the slot captures on.
            // Reading the image (a thumbnail is decoded, scaled and encoded) is the worker's too:
            // the capture object goes with the page and the slot takes a spare one.
            PageJob job;
            if (const auto ended = TakeSnapshot(*slot.snap, m_pipeline, job, true))
                outcome = *ended;
            else {
                automation::Dispatch spare;
                if (!m_spareCaptures.empty()) {
                    spare = std::move(m_spareCaptures.back());
                    m_spareCaptures.pop_back();
                }
                job.capture = slot.snap->HandOverCaptureObject(std::move(spare));
                m_workers->submit(std::move(job));
                return;
            }
        } else {
            outcome = ProcessSnapshot(*slot.snap, m_pipeline);
        }
    } catch (const std::exception& e) {
        failSlot(i, "processing", e);
        return;
    }
    // A capture the watchdog gave up on reported no code of its own; its row still ends.
    if (endedByWatchdog && outcome == SnapshotOutcome::NoResult && item) {
        qCWarning(lcBatch) << "row" << item->text(kColNumber) << "gave no result within" << m_settings.watchdog
                           << "seconds";
        SetLinkStatus(item, LinkStatus::TimedOut);
    }
}

void BatchRun::startWorkers()
{
    // As many workers as the slots can keep busy and the machine can run side by side.
    const int count = std::clamp(std::min(m_settings.threads, QThread::idealThreadCount()), 1, m_settings.threads);
    RenderContext base;
    base.values = nullptr; // each page's own settings
    base.freeImagePath = m_pipeline.freeImagePath;
    base.workFolder = m_pipeline.workFolder;
    base.watermarks = m_pipeline.watermarks;
    auto workers = std::make_unique<PageWorkers>(m_hooks.workerControls, base, &m_form, &m_wake);
    if (workers->start(count))
        m_workers = std::move(workers);
    else
        qCInfo(lcBatch) << "the working controls cannot be made for workers; pages are rendered here";
}

void BatchRun::finishRendered()
{
    if (!m_workers) return;
    for (PageWorkers::Done& done : m_workers->takeDone()) {
        // Its capture object takes another row.
        if (done.job.capture) m_spareCaptures.push_back(std::move(done.job.capture));
        try {
            FinishPage(done.job, done.outcome, m_pipeline);
        } catch (const std::exception& e) {
            qCWarning(lcBatch) << "finishing" << done.job.outputFile << "failed:" << e.what();
        }
    }
}

void BatchRun::waitForRendering()
{
    while (m_workers && m_workers->pending() > 0) {
        finishRendered();
        if (m_workers->pending() > 0) m_hooks.waitForEvents();
    }
    finishRendered();
}

void BatchRun::clearViewer()
{
    // A viewer that refuses to clear fails no row: the pipeline loads every image afresh.
    if (!*m_pipeline.lumivane) return;
    try {
        m_pipeline.lumivane->call(typelib::lumivane::id("ClearImage"));
    } catch (const std::exception& e) {
        qCWarning(lcBatch) << "the picture viewer did not clear:" << e.what();
    }
}

bool BatchRun::setUpSlot(size_t i, QTreeWidgetItem* row, const QString& id, const QString& url)
{
    HtmlSnapshot& s = *m_slots[i].snap;
    const RunSettings& r = m_settings;
    try {
        s.Recycle();
        s.setReady(false);
        s.setListItem(row);
        clearViewer();
        s.setID(int32_t(i + 1));
        s.setLinkID(id);
        s.setLinkURL(url);
        s.setImageFile(urllist::outputFilePath(r.outputFolder, id, QStringLiteral(".temp.") + r.extension));
        s.setOutputFile(urllist::outputFilePath(r.outputFolder, id, QStringLiteral(".") + r.extension));
        s.SetTimeOut(r.snapTimeout);
        s.SetAsync(1);
        s.SetJPEGQuality(100);
        s.EnableActiveX(r.enableActiveX);
        s.EnableJava(r.enableJava);
        s.EnableScript(r.enableScript);
        s.SetForceSnap(r.forceSnap);
        s.SetForceSnap(r.forceSnap);
        s.SetDelayTime(r.delayTime);
        s.SetSnapDimension(r.snapWidth, r.snapHeight);
        s.EnableSnapDimensionAsImageSize(r.snapDimension);
        s.SnapUrl(url, QStringLiteral("*"));
        m_slots[i].started.start();
        m_slots[i].ended.invalidate();
        if (m_hooks.captureStarted) m_hooks.captureStarted(int(i));
        return true;
    } catch (const std::exception& e) {
        // The row fails alone; the slot is recycled at the next poll.
        if (!s.ListItem()) s.setListItem(row);
        failSlot(i, "start", e);
        return false;
    }
}

int BatchRun::busyCount() const
{
    int busy = 0;
    for (const Slot& slot : m_slots)
        if (slot.snap && slot.snap->Busy()) ++busy;
    return busy;
}

void BatchRun::showCounts()
{
    m_form.lblDoneCount->setText(QString::number(m_doneCount));
    m_form.lblSuccessCount->setText(QString::number(m_pipeline.successCount));
    m_form.lblErrorsCount->setText(QString::number(m_doneCount - m_pipeline.successCount));
}

void BatchRun::showProgress()
{
    const double share = m_selected > 0 ? double(m_doneCount) / m_selected * 100.0 : 0.0;
    const int percent = std::min(int(std::nearbyint(share)), 100);
    m_form.prgProgressBar->setValue(percent);
    m_form.lblProgress->setText(QString::number(percent) + QLatin1Char('%'));
}

void BatchRun::showHandOut(QTreeWidgetItem* row)
{
    m_form.lvwLinks->scrollToItem(row);
    showCounts();
    showProgress();
    m_unshownRow = nullptr;
}

void BatchRun::showPassedOver()
{
    if (m_unshownRow) showHandOut(m_unshownRow);
}

void BatchRun::handOutRow(int32_t n)
{
    frmMain& f = m_form;
    LinkListView* list = f.lvwLinks;
    QTreeWidgetItem* row = list->row(n);
    const QString id = row->text(kColId);
    const QString url = row->text(kColUrl);

    ++m_doneCount;
    // A row ended here without a capture (its output is another row's, or exists) can be one of
    // thousands: each scroll of the list moves the window's whole picture, so such rows are shown
    // (scrolled to, counted) when events are next let through, not one by one.
    m_unshownRow = row;

    // Two rows of one run never write one file (IDs such as "a/b" and "a_b", or a repeated
    // ID, name the same output): the first keeps it, a later one fails without a capture.
    const QString outputFile
        = urllist::outputFilePath(m_settings.outputFolder, id, QStringLiteral(".") + m_settings.extension);
    if (const auto claimed = m_claimedOutputs.constFind(outputFile); claimed != m_claimedOutputs.cend()) {
        qCWarning(lcBatch).noquote() << "row" << n << "(ID" << id << ") is not captured: its output" << outputFile
                                     << "is row" << *claimed << "'s in this run";
        SetLinkStatus(row, LinkStatus::SaveFailed);
        return;
    }

    if (f.chkSkipExisting->isChecked() && SnapshotExists(outputFile)) {
        SetLinkStatus(row, LinkStatus::Exists);
        ++m_pipeline.successCount;
        return;
    }

    showHandOut(row);
    if (m_doneCount % 10 == 0) {
        m_hooks.reloadWorkingControls(f);
        if (m_workers) m_workers->renewControls();
    }

    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i].snap || !m_slots[i].snap->Ready()) continue;
        setUpSlot(i, row, id, url);
        m_claimedOutputs.insert(outputFile, n);
        return;
    }
}

void BatchRun::run()
{
    frmMain& f = m_form;
    LinkListView* list = f.lvwLinks;
    const int32_t rows = list->rowCount();
    if (rows == 0) return;

    // Every image is written through FreeImage: without it each row would end "Image save failed".
    if (const QString why = FreeImageProblem(FreeImagePath); !why.isEmpty()) {
        qCWarning(lcBatch) << "FreeImage cannot be used:" << why;
        dialogs().msgBox(&f,
            QStringLiteral("The image library FreeImage could not be loaded (") + why
                + QStringLiteral(").\nInstall the package libfreeimage3 (for example: sudo apt-get install "
                                 "libfreeimage3) and start the run again."),
            vbOKOnly + vbCritical, QString());
        return;
    }

    f.ClearView();
    DelayWithEvents(5);
    f.SetViewerOptions();
    PrepareEffects(m_values, effectState());
    RunState& state = f.runState();
    state.clear();

    const RangeResult range = computeRange(f.txtStartLinksFrom->text(), f.txtStartLinksTo->text(), rows);
    f.txtStartLinksFrom->setText(range.fromText);
    f.txtStartLinksTo->setText(range.toText);
    if (!range.valid) {
        dialogs().msgBox(
            &f, QStringLiteral("No URL range selected!."), vbOKOnly + vbCritical, QStringLiteral("Database Error"));
        f.setStatusText(QStringLiteral("Emtpy range selected"));
        return;
    }
    m_selected = range.to - range.from + 1;

    m_settings = takeRunSettings();
    m_doneCount = 0;
    m_pipeline.successCount = 0;
    f.lblDoneCount->setText(QStringLiteral("-"));
    f.lblSuccessCount->setText(QStringLiteral("-"));
    f.lblErrorsCount->setText(QStringLiteral("-"));
    f.lblProgress->clear();
    f.prgProgressBar->setRange(0, 100);
    f.prgProgressBar->setValue(0);
    // No capture starts unless its output has somewhere to go.
    if (m_settings.outputFolder.trimmed().isEmpty() || !EnsureFolder(m_settings.outputFolder)) {
        dialogs().msgBox(&f, QStringLiteral("The output folder could not be created: ") + m_settings.outputFolder,
            vbOKOnly + vbCritical, QString());
        return;
    }
    if (!m_workFolder.isValid()) {
        dialogs().msgBox(&f, QStringLiteral("No temporary folder could be created for the images."),
            vbOKOnly + vbCritical, QString());
        return;
    }
    m_pipeline.workFolder = m_workFolder.path();
    m_pipeline.freeImagePath = FreeImagePath;
    // The watermark image is made once for the whole run, by whichever page first needs it.
    m_pipeline.watermarks = std::make_shared<WatermarkImages>(m_workFolder.path());
    f.lblSelectedLinks->setText(QString::number(m_selected));
    startWorkers();

    m_slots.resize(size_t(m_settings.threads));
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (loadSlot(i)) continue;
        // Without a capture component no row can be captured: say so once and end the run.
        QString why;
        try {
            m_slots[i].snap->Reset();
        } catch (const automation::AutomationError& e) {
            why = QString::fromStdString(e.displayText());
        }
        m_slots.clear();
        dialogs().msgBox(&f, QStringLiteral("The page capture component could not be created.\n") + why,
            vbOKOnly + vbCritical, QString());
        return;
    }

    // Main loop. Rows are also handed out from each capture's completion event (onCaptureDone);
    // the loop hands out the rest, runs the watchdog and honours Pause and Stop.
    m_next = range.from;
    m_last = range.to;
    m_handingOut = true;
    bool leftEarly = false;
    m_pump = EventPump();
    while (m_next <= m_last) {
        if (state.PauseRequested) showPassedOver();
        while (state.PauseRequested && !state.StopRequested)
            m_hooks.waitForEvents();

        bool haveFree = false;
        while (!haveFree) {
            if (state.StopRequested) break;
            for (size_t i = 0; i < m_slots.size(); ++i) {
                HtmlSnapshot* s = m_slots[i].snap.get();
                if (s && !s->Finished() && s->ElapsedTime() > m_settings.watchdog) {
                    // The loop may have been busy (a large image) for longer than the watchdog
                    // while the capture's final report waited in the event queue: take it first.
                    drainReports();
                    s = m_slots[i].snap.get();
                }
                if (!s || s->Finished() || s->ElapsedTime() > m_settings.watchdog) {
                    const bool endedByWatchdog = s && !s->Finished();
                    processSlot(i, endedByWatchdog);
                    recycleSlot(i, endedByWatchdog);
                    m_hooks.pumpEvents();
                }
            }
            finishRendered();
            haveFree = anySlotReady();
            if (haveFree) break;
            showPassedOver();
            m_hooks.waitForEvents();
        }
        if (state.StopRequested) {
            leftEarly = true;
            break;
        }
        // The completion events may have handed out the remaining rows meanwhile.
        if (m_next > m_last) break;
        m_inHandOut = true;
        handOutRow(m_next++);
        m_inHandOut = false;
        // Rows passed over (their output exists) leave every slot free, so the loop neither waits
        // nor pumps for them: events go through once a frame's time has passed, or the window
        // freezes and what each row queues (its status, the counters) piles up, each new event
        // searching the growing queue.
        m_pump.poll([this] {
            showPassedOver();
            m_hooks.pumpEvents();
        });
    }
    m_handingOut = false;
    showPassedOver();
    const int32_t n = m_next;

    // Wind-down: no watchdog; the notice stays until every busy slot has finished, or Abort.
    f.showWaitNotice();
    int busy = 0;
    do {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (!m_slots[i].snap || !m_slots[i].snap->Finished()) continue;
            processSlot(i);
            try {
                m_slots[i].snap->Reset();
            } catch (const std::exception& e) {
                qCWarning(lcBatch) << "slot" << i + 1 << "reset failed:" << e.what();
            }
            m_slots[i].failed = false;
            m_hooks.pumpEvents();
        }
        finishRendered();
        busy = busyCount();
        if (state.AbortRequested) break;
        if (frmMsg* msg = f.waitNotice()) msg->setWorkingThreads(busy);
        if (busy > 0 || (m_workers && m_workers->pending() > 0)) showCounts();
        m_hooks.waitForEvents();
    } while ((busy > 0 || (m_workers && m_workers->pending() > 0)) && !state.AbortRequested);

    if (state.AbortRequested) drainReports();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i].snap || !m_slots[i].snap->Finished()) continue;
        processSlot(i);
        try {
            m_slots[i].snap->Reset();
        } catch (const std::exception&) {
        }
        m_hooks.pumpEvents();
    }

    // Pages taken are rendered to the end, also after Abort: their captures are complete.
    waitForRendering();
    m_workers.reset();

    // Rows still capturing when the run was aborted were not captured: they go back to blank, are
    // counted neither as done nor as errors, and the next run starts at the first of them.
    int32_t firstAbandoned = 0;
    for (const Slot& slot : m_slots) {
        if (!slot.snap || slot.failed || slot.snap->Finished()) continue;
        QTreeWidgetItem* item = slot.snap->ListItem();
        if (!item) continue;
        ClearLinkStatus(item);
        --m_doneCount;
        const int32_t number = int32_t(list->indexOfTopLevelItem(item)) + 1;
        if (number > 0 && (firstAbandoned == 0 || number < firstAbandoned)) firstAbandoned = number;
    }

    showCounts();
    // Only a loop left early has a first row that was not handed out.
    int32_t continueFrom = state.StopRequested && leftEarly ? n : 0;
    if (firstAbandoned > 0 && (continueFrom == 0 || firstAbandoned < continueFrom)) continueFrom = firstAbandoned;
    if (continueFrom > 0) f.txtStartLinksFrom->setText(QString::number(continueFrom));
    showProgress();

    f.unloadWaitNotice();
    m_slots.clear();
}

} // namespace

void StartSnapShots(frmMain& form, const BatchHooks& hooks)
{
    BatchRun run(form, hooks);
    run.run();
}

void registerBatchRunner()
{
    setBatchRunner([](frmMain& form) { StartSnapShots(form); });
}

} // namespace app
