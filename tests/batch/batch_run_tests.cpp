// The batch run through the real main window, with real capture slots over the scripted capture
// component, stand-ins of the three controls, and a clock the test moves.
#include "batch/batch_run.h"
#include "batch/pipeline.h"
#include "batch/watermark_image.h"
#include "capture/html_snapshot.h"
#include "dialogs/dialog_provider.h"
#include "main/command.h"
#include "main/frm_main.h"
#include "main/frm_msg.h"
#include "main/globals.h"
#include "main/hooks.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "settings/settings.h"

#include "batch_support.h"
#include "failing_writes.h"
#include "fake_controls.h"
#include "log_capture.h"
#include "lumivane_typelib.h"
#include "mirovex_typelib.h"
#include "pump_clock.h"
#include "test_env.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace automation;
namespace lv = typelib::lumivane;
namespace mv = typelib::mirovex;

namespace {

TEST(BatchRange, BoxesBecomeARange)
{
    struct Row {
        const char* from;
        const char* to;
        int32_t rows;
        const char* fromAfter;
        const char* toAfter;
        bool valid;
    };
    const Row rows[] = {
        {"5", "5", 10, "5", "5", true},
        {"7", "3", 10, "7", "3", false},
        {"-3", "", 10, "3", "10", true},
        {"0", "4", 10, "1", "4", true},
        {"", "", 10, "1", "10", true},
        {" 2 ", "99", 10, "2", "10", true},
        {"4", "0", 10, "4", "1", false},
        {"2", "-4", 10, "2", "4", true},
        {"abc", "2", 10, "1", "2", true},
        {"2.5", "3.5", 10, "2", "4", true},
        {"99999999999", "5", 10, "1", "5", true},
        {"3", "1e300", 10, "3", "10", true},
        {"1", "1", 1, "1", "1", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " to " + row.to);
        const app::RangeResult r = app::computeRange(row.from, row.to, row.rows);
        EXPECT_EQ(r.fromText.toStdString(), row.fromAfter);
        EXPECT_EQ(r.toText.toStdString(), row.toAfter);
        EXPECT_EQ(r.valid, row.valid);
    }
}

TEST(BatchRange, WatchdogOutlastsTheCapturesOwnTimeOut)
{
    struct Row {
        int32_t snap, slot, delay, watchdog;
    };
    const Row rows[] = {
        {40000, 60, 1000, 60}, // "Timeout" never stored: the old 60 seconds
        {40000, 40000, 1000, 61}, // stored: 41 s of capture and delay, and 20 more
        {30000, 30000, 0, 50},
        {2000, 2000, 1000, 23},
        {1, 1, 0, 21}, // a part of a second counts as a whole one
        {2147483647, 2147483647, 2147483647, 4294988},
        // 0 or less is the component's default of 40 s, not "no time at all".
        {0, 0, 1000, 61},
        {-5, -5, 0, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.watchdog);
        app::Settings s;
        s.SnapTimeout = row.snap;
        s.SlotTimeout = row.slot;
        s.DelayTime = row.delay;
        EXPECT_EQ(app::slotWatchdogSeconds(s), std::min<int64_t>(row.watchdog, 2147483647));
    }
}

class BatchRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { batchtest::registerFakeCapture(); }

    void SetUp() override
    {
        m_saved = app::settings();
        app::HtmlSnapshot::setTickSource([this] { return clock; });
        form = std::make_unique<app::frmMain>();
        form->Mirovex1 = Dispatch(ComPtr<IDispatch>(mirovex));
        form->Lumivane1 = Dispatch(ComPtr<IDispatch>(lumivane));
        form->Thumbnails = Dispatch(ComPtr<IDispatch>(tessaro));
        folder = testenv::makeTempDir();
        app::Settings& s = app::settings();
        s.OutputFolder = folder;
        s.ThreadsCount = 4;
        s.ImageType = 0;
        s.SnapTimeout = 40000;
        s.SlotTimeout = 60;
        s.DelayTime = 1000;
        s.WatermarkText.clear();
        s.MaxViewerCount = 1000;
        m_savedFreeImage = app::FreeImagePath;
        app::FreeImagePath = batchtest::fakeFreeImagePath();
        heartbeat.start(1);
        hooks.pumpEvents = [this] {
            QCoreApplication::processEvents();
            if (onPump) onPump();
        };
        hooks.waitForEvents = [this] {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            clock += step;
            ++waits;
            if (onPump) onPump();
        };
        hooks.reloadWorkingControls = [this](app::frmMain& f) { reloads.push_back(f.lblDoneCount->text().toInt()); };
        app::setBatchRunner([this](app::frmMain& f) { app::StartSnapShots(f, hooks); });
        batchtest::clearFakeCaptureLog();
    }

    void TearDown() override
    {
        app::setBatchRunner({});
        form.reset();
        app::HtmlSnapshot::setTickSource({});
        app::settings() = m_saved;
        app::FreeImagePath = m_savedFreeImage;
    }

    void addRows(const QStringList& urls)
    {
        int n = form->lvwLinks->rowCount();
        for (const QString& url : urls)
            app::AppendLinkRow(form->lvwLinks, QStringLiteral("r%1").arg(++n), url);
        form->UpdateRowCount();
    }
    QString status(int row) const { return form->lvwLinks->row(row)->text(app::kColStatus); }
    QColor statusColor(int row) const { return form->lvwLinks->row(row)->foreground(app::kColStatus).color(); }
    QStringList capturedUrls() const
    {
        QStringList out;
        for (const QString& line : batchtest::fakeCaptureLog().split('\n'))
            if (line.startsWith("SnapUrl ")) out << line.mid(8);
        return out;
    }
    void touch(const QString& name)
    {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("existing");
    }

    // Rows whose Status is empty, and the counters the rows' statuses give.
    struct Tally {
        int done = 0, success = 0;
        QList<int> blank;
    };
    Tally tally() const
    {
        Tally t;
        for (int n = 1; n <= form->lvwLinks->rowCount(); ++n) {
            const QString text = status(n);
            if (text.isEmpty()) {
                t.blank << n;
                continue;
            }
            ++t.done;
            t.success += text == "Successfull snapshot" || text == "Snapshot Exists";
        }
        return t;
    }
    void expectCountersMatchTheRows()
    {
        const Tally t = tally();
        EXPECT_EQ(form->lblDoneCount->text(), QString::number(t.done));
        EXPECT_EQ(form->lblSuccessCount->text(), QString::number(t.success));
        EXPECT_EQ(form->lblErrorsCount->text(), QString::number(t.done - t.success));
    }

    app::Settings m_saved;
    QString m_savedFreeImage;
    uint32_t clock = 1000;
    uint32_t step = 100;
    int waits = 0;
    QTimer heartbeat;
    ComPtr<fakes::FakeMirovex> mirovex = makeObject<fakes::FakeMirovex>();
    ComPtr<fakes::FakeLumivane> lumivane = makeObject<fakes::FakeLumivane>();
    ComPtr<fakes::FakeTessaro> tessaro = makeObject<fakes::FakeTessaro>();
    std::unique_ptr<app::frmMain> form;
    QString folder;
    app::BatchHooks hooks;
    std::function<void()> onPump;
    std::vector<int> reloads;
    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard {&dialogs};
};

TEST_F(BatchRun, OneRowRangeCapturesThatRowOnly)
{
    for (int i = 1; i <= 8; ++i)
        addRows({QStringLiteral("fake://ok/%1").arg(i)});
    form->txtStartLinksFrom->setText("5");
    form->txtStartLinksTo->setText("5");
    form->cmdStart();
    EXPECT_EQ(capturedUrls(), QStringList {"fake://ok/5,*"});
    EXPECT_EQ(form->lblSelectedLinks->text(), "1");
    EXPECT_EQ(status(5), "Successfull snapshot");
    EXPECT_EQ(status(4), "");
    EXPECT_TRUE(QFile::exists(folder + "/r5.jpg"));
    // The capture got the run's settings.
    const QString log = batchtest::fakeCaptureLog();
    EXPECT_TRUE(log.contains("SetTimeOut 40000\n"));
    EXPECT_TRUE(log.contains("SetAsync 1\n"));
    EXPECT_TRUE(log.contains("SetDelayTime 1000\n"));
    EXPECT_EQ(log.count("SetForceSnap 0\n"), 2);
}

TEST_F(BatchRun, AReversedRangeIsRefused)
{
    for (int i = 1; i <= 8; ++i)
        addRows({"fake://ok"});
    form->txtStartLinksFrom->setText("7");
    form->txtStartLinksTo->setText("3");
    form->cmdStart();
    const auto boxes = dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No URL range selected!.");
    EXPECT_EQ(boxes[0].style, 16);
    EXPECT_EQ(boxes[0].title, "Database Error");
    EXPECT_EQ(form->statusText(), "Emtpy range selected");
    EXPECT_EQ(form->txtStartLinksFrom->text(), "7");
    EXPECT_EQ(form->txtStartLinksTo->text(), "3");
    EXPECT_TRUE(capturedUrls().isEmpty());
}

TEST_F(BatchRun, AnEmptyListDoesNothing)
{
    form->cmdStart();
    EXPECT_TRUE(dialogs.log().empty());
    EXPECT_TRUE(capturedUrls().isEmpty());
}

TEST_F(BatchRun, AMixedRunEndsWithTheRightCounts)
{
    struct Kind {
        const char* url;
        const char* status;
        uint32_t color;
    };
    const Kind kinds[] = {
        {"fake://ok", "Successfull snapshot", 0x005E00},
        {"fake://code/-4", "Time is out before taking a snapshot", 0x0075EA},
        {"fake://ok/3", "Successfull snapshot", 0x005E00},
        {"fake://code/-3", "Fail to open the URL", 0x0000FF},
        {"fake://empty", "Image save failed", 0xFF3399},
        {"fake://code/-2/2", "Fail to save to file", 0x9933CC},
        {"fake://garbage", "Image save failed", 0xFF3399},
        {"fake://code/-1", "Fail to take the snapshot", 0x9900FF},
    };
    QStringList urls;
    int successes = 0;
    for (int i = 0; i < 25; ++i) {
        urls << kinds[i % 8].url;
        if (QString(kinds[i % 8].status) == "Successfull snapshot") ++successes;
    }
    addRows(urls);
    form->cmdStart();
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(status(i + 1).toStdString(), kinds[i % 8].status);
        EXPECT_EQ(statusColor(i + 1), app::oleColor(kinds[i % 8].color));
    }
    EXPECT_EQ(form->lblDoneCount->text(), "25");
    EXPECT_EQ(form->lblSuccessCount->text(), QString::number(successes));
    EXPECT_EQ(form->lblErrorsCount->text(), QString::number(25 - successes));
    EXPECT_EQ(form->lblProgress->text(), "100%");
    EXPECT_EQ(tessaro->clips.size(), successes);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), successes);
    EXPECT_TRUE(dialogs.log().empty());
}

TEST_F(BatchRun, ACaptureThatCannotStartFailsItsRowAndTheRunGoesOn)
{
    app::settings().ThreadsCount = 2;
    addRows({"fake://ok", "fake://refuse", "fake://ok/2", "fake://refuse", "fake://ok"});
    form->cmdStart();
    EXPECT_EQ(status(1), "Successfull snapshot");
    EXPECT_EQ(status(2), "Fail to take the snapshot");
    EXPECT_EQ(statusColor(2), app::oleColor(0x9900FF));
    EXPECT_EQ(status(3), "Successfull snapshot");
    EXPECT_EQ(status(4), "Fail to take the snapshot");
    EXPECT_EQ(status(5), "Successfull snapshot");
    EXPECT_EQ(form->lblSuccessCount->text(), "3");
    EXPECT_EQ(form->lblErrorsCount->text(), "2");
    EXPECT_TRUE(dialogs.log().empty());
}

TEST_F(BatchRun, WorkingControlsAreRecreatedEveryTenthCountedRow)
{
    struct Row {
        bool skipTenth;
        std::vector<int> reloads;
    };
    for (const Row& row : {Row {false, {10, 20}}, Row {true, {20}}}) {
        SCOPED_TRACE(row.skipTenth);
        reloads.clear();
        form->lvwLinks->clear();
        QStringList urls;
        for (int i = 0; i < 25; ++i)
            urls << "fake://ok";
        addRows(urls);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (row.skipTenth) touch("r10.jpg");
        form->chkSkipExisting->setChecked(row.skipTenth);
        form->cmdStart();
        EXPECT_EQ(reloads, row.reloads);
        EXPECT_EQ(form->lblSuccessCount->text(), "25");
    }
}

TEST_F(BatchRun, PassingOverManyExistingOutputsLetsEventsThrough)
{
    // Rows whose output exists leave every slot free, so the loop never waited or pumped while it
    // passed over them: the window froze through a long Skip Existing start.
    constexpr int kRows = 4000;
    QStringList urls;
    for (int i = 1; i <= kRows; ++i) {
        urls << "fake://ok";
        touch(QStringLiteral("r%1.jpg").arg(i));
    }
    addRows(urls);
    form->chkSkipExisting->setChecked(true);
    int pumpsWhileHandingOut = 0;
    onPump = [&] {
        if (status(kRows).isEmpty()) ++pumpsWhileHandingOut;
    };
    form->cmdStart();
    onPump = nullptr;
    EXPECT_GE(pumpsWhileHandingOut, 1);
    EXPECT_EQ(status(1), "Snapshot Exists");
    EXPECT_EQ(status(kRows), "Snapshot Exists");
    EXPECT_EQ(form->lblSuccessCount->text(), QString::number(kRows));
    EXPECT_TRUE(capturedUrls().isEmpty());
}

// Rows passed over because their outputs exist are shown (the list scrolled to them, the counters,
// the progress) as time passes, not one by one: each scroll moves the window's whole picture, and
// a Skip Existing start over 100,000 rows took 3.7 s. With the pumps' clock standing still
// nothing moves while they are handed out, however many there are; a clock that moves a frame's
// time at each reading shows them as they go. Afterwards the list shows the last row and the
// counters are whole.
TEST_F(BatchRun, RowsPassedOverAreShownByTimeNotByRows)
{
    const testenv::PumpCase cases[] = {{1000, 0, false}, {4000, 0, false}, {500, 20, true}};
    form->resize(800, 600);
    form->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.msPerReading << " ms a reading");
        form->lvwLinks->clear();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QStringList urls;
        for (int i = 1; i <= c.rows; ++i) {
            urls << "fake://ok";
            touch(QStringLiteral("r%1.jpg").arg(i));
        }
        addRows(urls);
        form->lvwLinks->scrollToTop();
        form->chkSkipExisting->setChecked(true);
        int scrolls = 0, progress = 0;
        // Counted while rows are handed out: until the last row has its status.
        const auto handingOut = [&] { return status(c.rows).isEmpty(); };
        const QMetaObject::Connection a = QObject::connect(
            form->lvwLinks->verticalScrollBar(), &QScrollBar::valueChanged, [&] { scrolls += handingOut(); });
        const QMetaObject::Connection b = QObject::connect(
            form->prgProgressBar, &QProgressBar::valueChanged, [&](int v) { progress += handingOut() && v > 0; });
        {
            testenv::ScopedPumpClock clock(c.msPerReading);
            form->cmdStart();
        }
        QObject::disconnect(a);
        QObject::disconnect(b);
        if (c.moves) {
            EXPECT_GE(scrolls, c.rows / 10);
            EXPECT_GE(progress, 10);
        } else {
            EXPECT_EQ(scrolls, 0);
            EXPECT_EQ(progress, 0);
        }
        EXPECT_EQ(status(c.rows), "Snapshot Exists");
        EXPECT_EQ(form->lblDoneCount->text(), QString::number(c.rows));
        EXPECT_EQ(form->lblSuccessCount->text(), QString::number(c.rows));
        EXPECT_EQ(form->lblProgress->text(), "100%");
        QTreeWidgetItem* last = form->lvwLinks->row(c.rows);
        EXPECT_TRUE(form->lvwLinks->viewport()->rect().intersects(form->lvwLinks->visualItemRect(last)));
        EXPECT_TRUE(capturedUrls().isEmpty());
    }
}

TEST_F(BatchRun, AHungCaptureIsProcessedAfterTheWatchdog)
{
    struct Row {
        int32_t snap, slot;
        double seconds; // the watchdog
    };
    for (const Row& row : {Row {40000, 60, 60}, Row {2000, 2000, 23}, Row {0, 0, 61}}) {
        SCOPED_TRACE(row.seconds);
        app::settings().ThreadsCount = 1;
        app::settings().SnapTimeout = row.snap;
        app::settings().SlotTimeout = row.slot;
        form->lvwLinks->clear();
        addRows({"fake://never", "fake://ok"});
        const uint32_t start = clock;
        uint32_t secondStarted = 0;
        onPump = [&] {
            if (!secondStarted && !status(2).isEmpty()) secondStarted = clock;
        };
        form->cmdStart();
        onPump = nullptr;
        const double elapsed = (secondStarted - start) / 1000.0;
        EXPECT_GT(elapsed, row.seconds);
        EXPECT_LT(elapsed, row.seconds + 1.0);
        // The row the watchdog ended says so; the next one was captured.
        EXPECT_EQ(status(1), "Time is out before taking a snapshot");
        EXPECT_EQ(statusColor(1), app::oleColor(0x0075EA));
        EXPECT_EQ(status(2), "Successfull snapshot");
        EXPECT_EQ(form->lblSuccessCount->text(), "1");
        EXPECT_EQ(form->lblErrorsCount->text(), "1");
    }
}

TEST_F(BatchRun, StopLeavesTheFirstRowNotHandedOutInTheFromBox)
{
    // One slot: the run waits for it before every row, so Stop arrives exactly before row 40.
    app::settings().ThreadsCount = 1;
    QStringList urls;
    for (int i = 0; i < 100; ++i)
        urls << "fake://ok";
    addRows(urls);
    bool stopped = false;
    onPump = [&] {
        if (!stopped && form->lblDoneCount->text() == "39") {
            stopped = true;
            form->cmdStop();
        }
    };
    form->cmdStart();
    EXPECT_EQ(form->txtStartLinksFrom->text(), "40");
    EXPECT_EQ(form->lblDoneCount->text(), "39");
    EXPECT_EQ(capturedUrls().size(), 39);
    EXPECT_EQ(status(39), "Successfull snapshot"); // in flight at Stop, finished in the wind-down
    EXPECT_EQ(status(40), "");
}

TEST_F(BatchRun, StopDuringTheWindDownKeepsTheFromBox)
{
    addRows({"fake://ok/20", "fake://ok/20", "fake://ok/20"});
    bool stopped = false;
    onPump = [&] {
        if (!stopped && form->lblDoneCount->text() == "3") {
            stopped = true;
            form->cmdStop();
        }
    };
    form->cmdStart();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(form->txtStartLinksFrom->text(), "1");
    EXPECT_EQ(form->lblSuccessCount->text(), "3");
}

TEST_F(BatchRun, AbortEndsTheWaitForACaptureThatNeverEnds)
{
    addRows({"fake://never", "fake://ok", "fake://never"});
    int waitsAtAbort = -1;
    onPump = [&] {
        app::frmMsg* notice = form->waitNotice();
        if (waitsAtAbort < 0 && notice->isVisible() && waits > 50) {
            waitsAtAbort = waits;
            notice->cmdAbort->click();
        }
    };
    form->cmdStart();
    ASSERT_GE(waitsAtAbort, 0);
    EXPECT_LE(waits - waitsAtAbort, 1);
    // The rows still capturing were not captured: blank, not counted, and next in line.
    EXPECT_EQ(status(1), "");
    EXPECT_EQ(status(2), "Successfull snapshot");
    EXPECT_EQ(status(3), "");
    EXPECT_EQ(form->lblDoneCount->text(), "1");
    EXPECT_EQ(form->lblErrorsCount->text(), "0");
    EXPECT_EQ(form->txtStartLinksFrom->text(), "1");
    EXPECT_TRUE(form->button(app::Command::Start)->isEnabled());
}

TEST_F(BatchRun, PauseHoldsAndResumeContinues)
{
    app::settings().ThreadsCount = 1;
    QStringList urls;
    for (int i = 0; i < 6; ++i)
        urls << "fake://ok";
    addRows(urls);
    int pausedWaits = 0;
    QString doneAtPause;
    int capturedAtPause = -1;
    bool resumed = false;
    onPump = [&] {
        if (!form->runState().PauseRequested && !resumed && form->lblDoneCount->text() == "2") {
            form->cmdPause();
            return;
        }
        if (form->runState().PauseRequested) {
            // The row being looked for when Pause came is still handed out; then the run holds.
            if (++pausedWaits == 5) {
                capturedAtPause = int(capturedUrls().size());
                doneAtPause = form->lblDoneCount->text();
            }
            if (pausedWaits == 40) {
                EXPECT_EQ(form->lblDoneCount->text(), doneAtPause);
                EXPECT_EQ(int(capturedUrls().size()), capturedAtPause);
                resumed = true;
                form->cmdPause();
            }
        }
    };
    form->cmdStart();
    EXPECT_TRUE(resumed);
    EXPECT_EQ(capturedAtPause, 3);
    EXPECT_EQ(doneAtPause, "3");
    EXPECT_EQ(form->lblSuccessCount->text(), "6");
    EXPECT_EQ(form->button(app::Command::Pause)->iconText(), "Pause");
}

TEST_F(BatchRun, RetryCapturesOnlyTheMissingOutputs)
{
    addRows({"fake://ok/1", "fake://ok/2", "fake://ok/3", "fake://ok/4", "fake://ok/5"});
    touch("r1.jpg");
    touch("r3.jpg");
    touch("r5.jpg");
    form->cmdRetry();
    EXPECT_EQ(capturedUrls(), (QStringList {"fake://ok/2,*", "fake://ok/4,*"}));
    for (int row : {1, 3, 5}) {
        EXPECT_EQ(status(row), "Snapshot Exists");
        EXPECT_EQ(statusColor(row), app::oleColor(0x996600));
    }
    EXPECT_EQ(status(2), "Successfull snapshot");
    EXPECT_EQ(form->lblSuccessCount->text(), "5");
    EXPECT_EQ(form->lblErrorsCount->text(), "0");
    EXPECT_FALSE(form->chkSkipExisting->isChecked());
}

// A disk that fills during a run: every row whose image could not be written says so, none says
// success, no empty file is left and an older file of the same name is kept as it was.
TEST_F(BatchRun, AFullDiskFailsTheRowsAndKeepsTheOlderFiles)
{
    addRows({"fake://ok/1", "fake://ok/2", "fake://ok/3"});
    QFile older(folder + "/r2.jpg");
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an earlier run's capture");
    older.close();
    {
        FailingWrites full(folder.toStdString(), 0);
        form->cmdStart();
    }
    for (int row : {1, 2, 3})
        EXPECT_EQ(status(row), "Image save failed");
    EXPECT_EQ(form->lblSuccessCount->text(), "0");
    EXPECT_EQ(form->lblErrorsCount->text(), "3");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {"r2.jpg"});
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("an earlier run's capture"));
}

// Skip Existing counts only real snapshots: an empty file at an output's name is captured again.
TEST_F(BatchRun, AnEmptyFileIsNotASnapshotThatExists)
{
    addRows({"fake://ok/1", "fake://ok/2", "fake://ok/3"});
    ASSERT_TRUE(QFile(folder + "/r1.jpg").open(QIODevice::WriteOnly)); // 0 bytes
    touch("r2.jpg");
    form->cmdRetry();
    EXPECT_EQ(capturedUrls(), (QStringList {"fake://ok/1,*", "fake://ok/3,*"}));
    EXPECT_EQ(status(1), "Successfull snapshot");
    EXPECT_EQ(status(2), "Snapshot Exists");
    EXPECT_GT(QFileInfo(folder + "/r1.jpg").size(), 0);
}

TEST_F(BatchRun, OutputNamesStayInsideTheOutputFolder)
{
    const QString outer = folder;
    app::settings().OutputFolder = folder + "/out";
    app::AppendLinkRow(form->lvwLinks, "../escape", "fake://ok");
    app::AppendLinkRow(form->lvwLinks, "a/b", "fake://ok");
    app::AppendLinkRow(form->lvwLinks, "..", "fake://ok");
    form->UpdateRowCount();
    form->cmdStart();
    QStringList inside = QDir(folder + "/out").entryList(QDir::Files | QDir::Hidden);
    inside.sort();
    EXPECT_EQ(inside, (QStringList {".._escape.jpg", "_.jpg", "a_b.jpg"}));
    EXPECT_EQ(QDir(outer).entryList(QDir::Files | QDir::Hidden), QStringList {});
    EXPECT_EQ(form->lblSuccessCount->text(), "3");
}

TEST_F(BatchRun, AnOutputFolderThatCannotBeMadeEndsTheRunFirst)
{
    touch("plainfile");
    app::settings().OutputFolder = folder + "/plainfile/sub";
    addRows({"fake://ok"});
    form->cmdStart();
    EXPECT_EQ(dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox).size(), 1u);
    EXPECT_TRUE(capturedUrls().isEmpty());
    EXPECT_EQ(status(1), "");
}

TEST_F(BatchRun, AMissingCaptureComponentEndsTheRunWithAMessage)
{
    addRows({"fake://ok", "fake://ok"});
    batchtest::unregisterFakeCapture();
    form->cmdStart();
    batchtest::registerFakeCapture();
    const auto boxes = dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("The page capture component could not be created."));
    EXPECT_EQ(status(1), "");
    EXPECT_EQ(form->lblDoneCount->text(), "-");
}

TEST_F(BatchRun, SettingsChangedDuringARunDoNotChangeIt)
{
    QStringList urls;
    for (int i = 0; i < 6; ++i)
        urls << "fake://ok/5";
    addRows(urls);
    onPump = [&] {
        app::settings().ImageType = 2;
        app::settings().ThreadsCount = 9;
        app::settings().OutputFolder = folder + "/elsewhere";
    };
    form->cmdStart();
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList {"r1.jpg", "r2.jpg", "r3.jpg", "r4.jpg", "r5.jpg", "r6.jpg"}));
    EXPECT_FALSE(QDir(folder + "/elsewhere").exists());
}

// With "Timeout" 0 the capture waits the component's default of 40 s; a page that answers after
// 30 s is captured, not ended by the watchdog at 21 s.
TEST_F(BatchRun, TimeoutZeroWaitsForAPageAnsweringAfterThirtySeconds)
{
    app::settings().ThreadsCount = 1;
    app::settings().SnapTimeout = 0;
    app::settings().SlotTimeout = 0;
    addRows({"fake://hold", "fake://ok"});
    uint32_t started = 0;
    bool released = false;
    onPump = [&] {
        if (!started && capturedUrls().size() == 1) started = clock;
        if (started && !released && clock - started >= 30000) {
            released = true;
            batchtest::releaseHeldCaptures();
        }
    };
    form->cmdStart();
    EXPECT_TRUE(released);
    EXPECT_EQ(batchtest::fakeCaptureLog().count("SetTimeOut 0\n"), 2);
    EXPECT_EQ(status(1), "Successfull snapshot");
    EXPECT_EQ(status(2), "Successfull snapshot");
    EXPECT_EQ(form->lblSuccessCount->text(), "2");
}

// The loop was busy for longer than the watchdog while the capture's final report waited in the
// event queue: the report is taken, not thrown away with the slot.
TEST_F(BatchRun, AFinishedReportWaitingInTheQueueIsNotDiscarded)
{
    app::settings().ThreadsCount = 1;
    addRows({"fake://ok", "fake://ok"});
    bool busy = false;
    const auto normalWait = hooks.waitForEvents;
    hooks.waitForEvents = [&] {
        if (!busy && capturedUrls().size() == 1) {
            // Ten minutes pass without the event loop running (the report is posted, not delivered).
            busy = true;
            clock += 600000;
            return;
        }
        normalWait();
    };
    form->cmdStart();
    EXPECT_TRUE(busy);
    EXPECT_EQ(status(1), "Successfull snapshot");
    EXPECT_EQ(status(2), "Successfull snapshot");
    EXPECT_EQ(form->lblSuccessCount->text(), "2");
    EXPECT_TRUE(QFile::exists(folder + "/r1.jpg"));
}

// IDs that name the same output file: the first row keeps it, every later one fails without a
// capture, and the log names the row it collides with.
TEST_F(BatchRun, CollidingIdsNeverWriteOneFileTwice)
{
    struct Row {
        const char* id;
        const char* status;
        int collidesWith; // 0: none
    };
    const Row rows[] = {
        {"a/b", "Successfull snapshot", 0},
        {"a_b", "Fail to save to file", 1},
        {"a\\b", "Fail to save to file", 1},
        {"", "Successfull snapshot", 0},
        {".", "Fail to save to file", 4},
        {"..", "Fail to save to file", 4},
        {"dup", "Successfull snapshot", 0},
        {"dup", "Fail to save to file", 7},
        {"x", "Successfull snapshot", 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        app::AppendLinkRow(form->lvwLinks, rows[i].id, QStringLiteral("fake://ok/%1?row=%2").arg(i % 3).arg(i + 1));
    form->UpdateRowCount();
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { warnings << m; });
    form->cmdStart();
    qInstallMessageHandler(previous);

    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(status(int(i + 1)).toStdString(), rows[i].status);
        if (!rows[i].collidesWith) continue;
        const QString row = QStringLiteral("row %1 ").arg(i + 1);
        const QString other = QStringLiteral("is row %1 ").arg(rows[i].collidesWith);
        EXPECT_EQ(warnings.filter(row).filter(other).size(), 1) << warnings.join('\n').toStdString();
    }
    // Only the first rows were captured, one file each.
    QStringList urls = capturedUrls();
    EXPECT_EQ(urls,
        (QStringList {"fake://ok/0?row=1,*", "fake://ok/0?row=4,*", "fake://ok/0?row=7,*", "fake://ok/2?row=9,*"}));
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files, (QStringList {"_.jpg", "a_b.jpg", "dup.jpg", "x.jpg"}));
    // The strip shows each file once, with the address of the row that wrote it.
    QStringList clips;
    for (int i = 0; i < tessaro->clips.size(); ++i)
        clips << QFileInfo(tessaro->clips[i]).fileName() + " " + tessaro->captions[i];
    clips.sort();
    EXPECT_EQ(clips,
        (QStringList {"_.jpg fake://ok/0?row=4", "a_b.jpg fake://ok/0?row=1", "dup.jpg fake://ok/0?row=7",
            "x.jpg fake://ok/2?row=9"}));
    EXPECT_EQ(form->lblDoneCount->text(), "9");
    EXPECT_EQ(form->lblSuccessCount->text(), "4");
    EXPECT_EQ(form->lblErrorsCount->text(), "5");
    expectCountersMatchTheRows();
}

// Abort, Esc on the notice, and closing the main window while slow captures are in flight: those
// rows go back to blank, the counters agree with the rows, and "Start from" points at the first
// of them so that continuing captures them.
TEST_F(BatchRun, RowsInFlightWhenTheRunIsAbortedStayNotCaptured)
{
    enum class How { AbortButton, Escape, CloseNotice, CloseWindowDuringTheRun };
    struct Row {
        const char* name;
        How how;
        QList<int> blank;
        const char* from;
    };
    const Row table[] = {
        {"AbortButton", How::AbortButton, {2, 4}, "2"},
        {"Escape", How::Escape, {2, 4}, "2"},
        {"CloseNotice", How::CloseNotice, {2, 4}, "2"},
        // Rows 5 and 6 were never handed out; row 2 is the first not captured.
        {"CloseWindowDuringTheRun", How::CloseWindowDuringTheRun, {2, 4, 5, 6}, "2"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        form = std::make_unique<app::frmMain>();
        form->Mirovex1 = Dispatch(ComPtr<IDispatch>(mirovex));
        form->Lumivane1 = Dispatch(ComPtr<IDispatch>(lumivane));
        form->Thumbnails = Dispatch(ComPtr<IDispatch>(tessaro));
        app::settings().ThreadsCount = 2;
        QStringList urls {"fake://ok", "fake://never", "fake://ok/3", "fake://never"};
        if (row.how == How::CloseWindowDuringTheRun)
            urls << "fake://ok"
                 << "fake://ok";
        addRows(urls);
        int waitsAtEnd = -1;
        onPump = [&] {
            if (waitsAtEnd >= 0 || waits < 50) return;
            if (row.how == How::CloseWindowDuringTheRun) {
                // Both slots hold a capture that never ends; the loop waits for one to be free.
                if (form->lblDoneCount->text() != "4") return;
                waitsAtEnd = waits;
                form->close();
                return;
            }
            app::frmMsg* notice = form->waitNotice();
            if (!notice->isVisible()) return;
            waitsAtEnd = waits;
            if (row.how == How::AbortButton) notice->cmdAbort->click();
            if (row.how == How::Escape) QTest::keyClick(notice, Qt::Key_Escape);
            if (row.how == How::CloseNotice) notice->close();
        };
        form->cmdStart();
        onPump = nullptr;
        ASSERT_GE(waitsAtEnd, 0);
        EXPECT_LE(waits - waitsAtEnd, 1); // promptly
        EXPECT_EQ(tally().blank, row.blank);
        EXPECT_EQ(status(1), "Successfull snapshot");
        EXPECT_EQ(status(3), "Successfull snapshot");
        EXPECT_EQ(statusColor(2), form->lvwLinks->row(2)->foreground(app::kColNumber).color());
        expectCountersMatchTheRows();
        EXPECT_EQ(form->txtStartLinksFrom->text(), row.from);
        EXPECT_TRUE(form->button(app::Command::Start)->isEnabled());
        EXPECT_FALSE(form->waitNotice()->isVisible());
        form->unloadWaitNotice();
    }
}

// Pause pressed while the run winds down does not carry over: the next run starts with the caption
// "Pause" and is not paused.
TEST_F(BatchRun, PauseDuringTheWindDownDoesNotCarryOver)
{
    addRows({"fake://ok/20", "fake://ok/20"});
    bool pressed = false;
    onPump = [&] {
        if (pressed || !form->waitNotice()->isVisible()) return;
        pressed = true;
        EXPECT_FALSE(form->button(app::Command::Pause)->isEnabled());
        form->cmdPause(); // a press that got through all the same
    };
    form->cmdStart();
    onPump = nullptr;
    ASSERT_TRUE(pressed);
    EXPECT_EQ(form->button(app::Command::Pause)->iconText(), "Pause");

    bool sawResume = false, sawPaused = false;
    onPump = [&] {
        sawResume |= form->button(app::Command::Pause)->iconText() != "Pause";
        sawPaused |= form->runState().PauseRequested;
    };
    form->txtStartLinksFrom->setText("1");
    form->cmdStart();
    EXPECT_FALSE(sawResume);
    EXPECT_FALSE(sawPaused);
    EXPECT_EQ(form->lblSuccessCount->text(), "2");
}

// Any slot count from 1 to 100 works; a larger stored count is read as 100.
TEST_F(BatchRun, AnyThreadsCountWorks)
{
    for (int32_t threads : {1, 7, 100, 101, 2147483647}) {
        SCOPED_TRACE(threads);
        app::settings().ThreadsCount = threads;
        form->lvwLinks->clear();
        QStringList urls;
        for (int i = 0; i < 12; ++i)
            urls << QStringLiteral("fake://ok/%1").arg(i % 4);
        addRows(urls);
        batchtest::clearFakeCaptureLog();
        form->cmdStart();
        EXPECT_EQ(form->lblSuccessCount->text(), "12");
        EXPECT_EQ(capturedUrls().size(), 12);
    }
}

// The measurement hooks: every capture is seen starting and ending once, on its slot and in that
// order, and every step of a row is timed once per row that reaches it.
TEST_F(BatchRun, MeasurementHooksSeeEveryCaptureAndEveryStep)
{
    app::settings().ThreadsCount = 3;
    QStringList urls;
    for (int i = 0; i < 10; ++i)
        urls << (i % 3 == 1 ? QStringLiteral("fake://code/-3/%1").arg(i) : QStringLiteral("fake://ok/%1").arg(i % 4));
    addRows(urls);
    app::PipelineTimings timings;
    std::map<int, QString> perSlot; // "S" and "E" in the order the hooks were called
    hooks.timings = &timings;
    hooks.captureStarted = [&](int slot) { perSlot[slot] += 'S'; };
    hooks.captureEnded = [&](int slot) { perSlot[slot] += 'E'; };
    form->cmdStart();
    ASSERT_EQ(form->lblSuccessCount->text(), "7");

    int started = 0;
    for (const auto& [slot, calls] : perSlot) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(slot >= 0 && slot < 3);
        EXPECT_EQ(calls, QString("SE").repeated(calls.size() / 2));
        started += int(calls.size() / 2);
    }
    EXPECT_EQ(started, 10);
    using Step = app::PipelineTimings::Step;
    for (int step = 0; step < Step::kStepCount; ++step) {
        SCOPED_TRACE(app::PipelineTimings::stepName(Step(step)));
        // Failed captures end before the image is taken; the capture and its hand-over count for every row.
        EXPECT_EQ(timings.count[size_t(step)], step <= Step::HandOver ? 10 : 7);
        EXPECT_GE(timings.ns[size_t(step)], 0);
        EXPECT_STRNE(app::PipelineTimings::stepName(Step(step)), "");
    }
}

// Relative output folders lie under the program folder and "~" under the home folder, whatever
// folder the program was started from; Skip Existing looks in the same place.
TEST_F(BatchRun, OutputFoldersResolveAgainstTheProgramAndHomeFolders)
{
    const QString home = testenv::makeTempDir("home");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    const QString savedCurrent = QDir::currentPath();
    const QString elsewhere = testenv::makeTempDir("started-here");
    QDir::setCurrent(elsewhere);
    const QString app = app::AppFolder();
    const struct {
        const char* typed;
        QString lands;
    } rows[] = {
        {"snapshots", app + "snapshots"},
        {"./out", app + "out"},
        {"nested/deeper/", app + "nested/deeper"},
        {"~/shots", home + "/shots"},
        {"~", home},
        {nullptr, folder + "/absolute"},
    };
    addRows({"fake://ok", "fake://ok/2"});
    for (const auto& row : rows) {
        const QString typed = row.typed ? QString::fromUtf8(row.typed) : row.lands;
        SCOPED_TRACE(typed.toStdString());
        app::settings().OutputFolder = typed;
        batchtest::clearFakeCaptureLog();
        form->txtStartLinksFrom->setText("1");
        form->cmdStart();
        EXPECT_TRUE(QFileInfo(row.lands + "/r1.jpg").isFile());
        EXPECT_TRUE(QFileInfo(row.lands + "/r2.jpg").isFile());
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {});
        // Retry finds both outputs where the run put them.
        batchtest::clearFakeCaptureLog();
        form->cmdRetry();
        EXPECT_TRUE(capturedUrls().isEmpty());
        EXPECT_EQ(status(1), "Snapshot Exists");
        EXPECT_EQ(status(2), "Snapshot Exists");
    }
    QDir::setCurrent(savedCurrent);
    qputenv("HOME", savedHome);
}

// Without a usable FreeImage library every image would fail to save: the run says so once, names
// the library and what to install, and does not start.
TEST_F(BatchRun, AMissingFreeImageLibraryStopsTheRunBeforeItStarts)
{
    const QString notALibrary = folder + "/libfreeimage.so.3";
    touch("libfreeimage.so.3");
    for (const QString& path : {QString(), QStringLiteral("/nowhere/libfreeimage.so.3"), notALibrary}) {
        SCOPED_TRACE(path.toStdString());
        app::FreeImagePath = path;
        form->lvwLinks->clear();
        addRows({"fake://ok", "fake://ok"});
        form->lblDoneCount->setText("-");
        batchtest::clearFakeCaptureLog();
        dialogs.clearLog();
        form->cmdStart();
        const auto boxes = dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains("FreeImage")) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains("libfreeimage3")) << boxes[0].text.toStdString();
        EXPECT_TRUE(capturedUrls().isEmpty());
        EXPECT_EQ(status(1), "");
        EXPECT_EQ(status(2), "");
        EXPECT_EQ(form->lblDoneCount->text(), "-");
        EXPECT_TRUE(form->button(app::Command::Start)->isEnabled());
    }
}

// The same run with the pages rendered on worker threads, each worker with stand-in controls of
// its own (the window's stand-ins then render nothing).
class BatchRunOnWorkers : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        hooks.workerControls = [this] {
            auto m = makeObject<fakes::FakeMirovex>();
            auto l = makeObject<fakes::FakeLumivane>();
            if (made.empty() && failFirstWorker > 0) m->failNext(DISPID_PICTURE, failFirstWorker);
            made.push_back({m, l});
            return app::WorkerControls {Dispatch(ComPtr<IDispatch>(m)), Dispatch(ComPtr<IDispatch>(l))};
        };
    }

    size_t callsOnWorkers(DispId member) const
    {
        size_t n = 0;
        for (const auto& [m, l] : made)
            n += m->callsOf(member).size() + l->callsOf(member).size();
        return n;
    }

    int failFirstWorker = 0;
    std::vector<std::pair<ComPtr<fakes::FakeMirovex>, ComPtr<fakes::FakeLumivane>>> made;
};

TEST_F(BatchRunOnWorkers, PagesAreRenderedByTheWorkersAndFinishedInTheWindow)
{
    const char* const kinds[] = {"fake://ok", "fake://garbage", "fake://ok/3", "fake://code/-3", "fake://empty"};
    QStringList urls;
    for (int i = 0; i < 20; ++i)
        urls << kinds[i % 5];
    addRows(urls);
    form->cmdStart();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i + 1);
        const QString expected = i % 5 == 0 || i % 5 == 2 ? "Successfull snapshot"
            : i % 5 == 3                                  ? "Fail to open the URL"
                                                          : "Image save failed";
        EXPECT_EQ(status(i + 1), expected);
    }
    expectCountersMatchTheRows();
    EXPECT_EQ(form->lblSuccessCount->text(), "8");
    EXPECT_EQ(tessaro->clips.size(), 8);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 8);
    // The workers' controls drew every picture; the window's drew none.
    EXPECT_TRUE(mirovex->callsOf(DISPID_PICTURE).empty());
    EXPECT_EQ(callsOnWorkers(DISPID_PICTURE), 8u);
    EXPECT_EQ(callsOnWorkers(lv::id("SaveAsJpg")), 8u);
    EXPECT_TRUE(dialogs.log().empty());
}

TEST_F(BatchRunOnWorkers, AWorkersErrorIsAskedInTheWindowAndRetryOrCancelHold)
{
    struct Row {
        int answer;
        int successes;
    };
    app::settings().ThreadsCount = 1; // one worker: the failing one
    for (const Row& row : {Row {app::vbRetry, 6}, Row {app::vbCancel, 5}}) {
        SCOPED_TRACE(row.answer);
        made.clear();
        dialogs.clearLog();
        form->lvwLinks->clear();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        failFirstWorker = 1;
        dialogs.pushMsgBox(row.answer);
        addRows({"fake://ok", "fake://ok", "fake://ok", "fake://ok", "fake://ok", "fake://ok"});
        form->cmdStart();
        const auto boxes = dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Error Processing"));
        EXPECT_EQ(form->lblSuccessCount->text(), QString::number(row.successes));
        EXPECT_EQ(form->lblDoneCount->text(), "6");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), row.successes);
    }
}

TEST_F(BatchRunOnWorkers, WorkersTakeFreshControlsEveryTenthCountedRow)
{
    app::settings().ThreadsCount = 2;
    QStringList urls;
    for (int i = 0; i < 25; ++i)
        urls << "fake://ok";
    addRows(urls);
    form->cmdStart();
    EXPECT_EQ(reloads, (std::vector<int> {10, 20}));
    const size_t workers = made.size() / 3;
    ASSERT_GE(workers, 1u);
    EXPECT_EQ(made.size(), workers * 3); // the first pairs, and fresh ones at rows 10 and 20
    EXPECT_EQ(form->lblSuccessCount->text(), "25");
}

TEST_F(BatchRunOnWorkers, EffectRotationTakesEveryPageInTurn)
{
    app::Settings& s = app::settings();
    s.RotateEffects = 1;
    s.EffectTint = 1;
    s.EffectTwist = 1;
    QStringList urls;
    for (int i = 0; i < 10; ++i)
        urls << "fake://ok";
    addRows(urls);
    form->cmdStart();
    EXPECT_EQ(form->lblSuccessCount->text(), "10");
    EXPECT_EQ(callsOnWorkers(mv::id("Tint")), 5u);
    EXPECT_EQ(callsOnWorkers(mv::id("Twist")), 5u);
}

} // namespace

TEST_F(BatchRunOnWorkers, TheWatermarkImageIsDecodedOncePerRunNearItsDrawnSize)
{
    const QString images = testenv::makeTempDir(QStringLiteral("marks"));
    const auto picture = [&](const char* name, QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(qRgba(200, 30, 60, 160));
        const QString path = images + QLatin1Char('/') + QLatin1String(name);
        return image.save(path) ? path : QString();
    };
    struct Row {
        const char* name;
        QString file;
        int32_t width, height; // as stored
        int32_t drawnWidth, drawnHeight;
        bool ownFile; // drawn from a file of the run's own, decoded once for the whole run
        bool logged; // the log says the image is drawn smaller
    };
    const Row rows[] = {
        // Ten times the drawn size: decoded once, to a size covering the drawn one.
        {"MuchLargerThanDrawn", picture("large.png", {3000, 2000}), 300, 200, 300, 200, true, false},
        // Near its drawn size: each page draws the file itself.
        {"AsLargeAsDrawn", picture("small.png", {300, 200}), 300, 200, 300, 200, false, false},
        // A drawn size beyond the limit is scaled down to it, keeping the proportions, and says so.
        {"DrawnBeyondTheLimit", picture("wide.png", {1000, 500}), 10000, 5000, app::kMaxWatermarkSide,
            app::kMaxWatermarkSide / 2, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.file.isEmpty());
        app::Settings& s = app::settings();
        s.WatermarkImage = r.file;
        s.WatermarkImageLeft = 3;
        s.WatermarkImageTop = 4;
        s.WatermarkImageWidth = r.width;
        s.WatermarkImageHeight = r.height;
        form->lvwLinks->clear();
        made.clear();
        addRows(QStringList(12, QStringLiteral("fake://ok")));
        const int decodesBefore = app::watermarkDecodeCount();
        LogCapture log;
        form->cmdStart();
        EXPECT_EQ(form->lblSuccessCount->text(), "12");
        // Decoded once for the run when it is reduced, else never outside the viewer.
        EXPECT_EQ(app::watermarkDecodeCount() - decodesBefore, r.ownFile ? 1 : 0);
        QStringList paths;
        for (const auto& [m, l] : made)
            for (const fakes::Call& c : l->callsOf(lv::id("DrawWaterMarkImage"))) {
                ASSERT_EQ(c.args.size(), 5u);
                paths << c.args[0].toQString();
                EXPECT_EQ(c.args[1].toInt32(), 3);
                EXPECT_EQ(c.args[2].toInt32(), 4);
                EXPECT_EQ(c.args[3].toInt32(), r.drawnWidth);
                EXPECT_EQ(c.args[4].toInt32(), r.drawnHeight);
            }
        ASSERT_EQ(paths.size(), 12);
        EXPECT_EQ(paths.count(paths.front()), 12); // one file for every page
        EXPECT_EQ(paths.front() != r.file, r.ownFile);
        EXPECT_EQ(log.text().contains(QStringLiteral("at most 4096 x 4096")), r.logged) << log.text().toStdString();
    }
}
