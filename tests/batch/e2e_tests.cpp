// The whole batch through the real main window offscreen: real Chromium behind the capture
// component, the real image processing, viewer and thumbnail controls, FreeImage, and a dozen
// pages served on loopback. The settings are the defaults of a first start, except the time-out
// (so that the late page costs seconds, not the default forty) and the output format.
#include "batch/batch_run.h"
#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "settings/registry_access.h"
#include "settings/settings.h"

#include "browser_pool.h"
#include "browser_watch.h"
#include "page_server.h"
#include "stall_watch.h"
#include "test_env.h"

#include "automation/component.h"
#include "lumivane_typelib.h"
#include "tessaro_typelib.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <unistd.h>

using namespace automation;

namespace {

using testenv::BrowserWatch;
using testenv::waitFor;

int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return int(std::lround(std::sqrt(double(dr * dr + dg * dg + db * db))));
}

// Pixels of `area` that stand out from the page colour.
int markedPixels(const QImage& image, const QRect& area, QRgb page)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += distance(image.pixel(x, y), page) > 60;
    return n;
}

QImage readImage(const QString& path, const QByteArray& expectedFormat)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    EXPECT_EQ(reader.format(), expectedFormat) << path.toStdString();
    return reader.read();
}

QByteArray pageOf(QRgb colour)
{
    const QByteArray c = QColor(colour).name().toLatin1();
    return "<!doctype html><html style='background:" + c + "'><body style='margin:0;background:" + c + ";color:" + c
        + ";height:1200px'>page</body></html>";
}

// Every page has a colour of its own, so that an output holding another row's page shows.
constexpr QRgb kPageColours[]
    = {0xff0000ff, 0xff008000, 0xffc00000, 0xff808000, 0xff008080, 0xff800080, 0xffff8000, 0xff4060c0, 0xffc04080};
constexpr QRgb kNotFoundColour = 0xff00c0c0;

constexpr uint32_t kGreen = 0x005E00, kOrange = 0x0075EA, kRed = 0x0000FF;

struct Row {
    QString url;
    const char* status;
    uint32_t colour;
    QRgb page; // 0: no output
};

TEST(BatchEndToEnd, ADozenLocalPagesWithFourSlots)
{
    const QString bin = testenv::binDir();
    for (const char* lib : {"mirovexlib.so", "lumivane.so", "tessaro.so", "pagegrab.so"}) {
        CreateError why;
        ASSERT_EQ(registerLibrary((bin + "/" + lib).toStdString(), &why), S_OK) << lib << ": " << why.message;
    }
    ASSERT_FALSE(app::ResolveFreeImagePath().isEmpty()) << "FreeImage is not installed";
    // Browsers left idle end quickly, so that the end of the test can see them gone.
    qputenv("TAVRINE_CAPTURE_IDLE_MS", "300");

    batchtest::PageServer server;
    for (int i = 0; i < 9; ++i)
        server.addPage("/p" + QByteArray::number(i + 1), pageOf(kPageColours[i]));
    server.addSlowPage("/late", pageOf(0xff000000), 20000); // answers after the time-out
    server.setNotFoundPage(pageOf(kNotFoundColour));
    ASSERT_TRUE(server.start());

    // A first start with only the time-out and the format stored; ten seconds leave room for a
    // browser starting on a busy machine.
    app::WriteAppSetting(QStringLiteral("Timeout"), Variant(int32_t(10000)));
    app::WriteAppSetting(QStringLiteral("ImageType"), Variant(int32_t(0)));

    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard(&dialogs);
    BrowserWatch browsers;
    auto form = std::make_unique<app::frmMain>();
    ASSERT_TRUE(form->Mirovex1);
    ASSERT_TRUE(form->Lumivane1);
    ASSERT_TRUE(form->Thumbnails);
    app::registerBatchRunner();

    const app::Settings& s = app::settings();
    ASSERT_EQ(s.ThreadsCount, 4);
    ASSERT_EQ(s.SnapTimeout, 10000);
    ASSERT_EQ(s.ImageWidth, 120);
    ASSERT_EQ(s.ImageHeight, 90);
    ASSERT_EQ(s.WatermarkText, "Quorrel");
    const QString folder = s.OutputFolder;
    ASSERT_EQ(QDir::cleanPath(folder), QDir::cleanPath(app::AppFolder() + "Snapshots"));

    std::vector<Row> rows;
    for (int i = 0; i < 9; ++i)
        rows.push_back({server.url("/p" + QByteArray::number(i + 1)), "Successfull snapshot", kGreen, kPageColours[i]});
    rows.push_back({server.url("/late"), "Time is out before taking a snapshot", kOrange, 0});
    rows.push_back({QStringLiteral("http://127.0.0.1:%1/").arg(batchtest::PageServer::closedPort()),
        "Fail to open the URL", kRed, 0});
    // A 404 is still a page the browser shows: the server's own one.
    rows.push_back({server.url("/missing"), "Successfull snapshot", kGreen, kNotFoundColour});
    for (size_t i = 0; i < rows.size(); ++i)
        app::AppendLinkRow(form->lvwLinks, QStringLiteral("r%1").arg(i + 1), rows[i].url);
    form->UpdateRowCount();

    QElapsedTimer runTime;
    runTime.start();
    form->cmdStart();
    const qint64 firstRunMs = runTime.elapsed();

    QStringList expectedFiles;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.url.toStdString());
        QTreeWidgetItem* item = form->lvwLinks->row(int(i + 1));
        EXPECT_EQ(item->text(app::kColStatus).toStdString(), row.status);
        EXPECT_EQ(item->foreground(app::kColStatus).color(), app::oleColor(row.colour));
        const QString path = folder + QStringLiteral("/r%1.jpg").arg(i + 1);
        if (!row.page) {
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }
        expectedFiles << QFileInfo(path).fileName();
        const QImage image = readImage(path, "jpeg");
        ASSERT_FALSE(image.isNull());
        // The thumbnail size of the settings, the row's own page, and the watermark text in the
        // top left corner only.
        EXPECT_EQ(image.size(), QSize(120, 90));
        EXPECT_LT(distance(image.pixel(90, 70), row.page), 40);
        EXPECT_GT(markedPixels(image, QRect(0, 0, 80, 26), row.page), 40);
        EXPECT_EQ(markedPixels(image, QRect(0, 45, 120, 45), row.page), 0);
        EXPECT_EQ(markedPixels(image, QRect(90, 0, 30, 45), row.page), 0);
    }
    // Only the final files: no capture file, no work file, nothing half written.
    QStringList written = QDir(folder).entryList(QDir::Files);
    written.sort();
    expectedFiles.sort();
    EXPECT_EQ(written, expectedFiles);

    EXPECT_EQ(form->lblSelectedLinks->text(), "12");
    EXPECT_EQ(form->lblDoneCount->text(), "12");
    EXPECT_EQ(form->lblSuccessCount->text(), "10");
    EXPECT_EQ(form->lblErrorsCount->text(), "2");
    EXPECT_EQ(form->lblProgress->text(), "100%");
    EXPECT_EQ(form->prgProgressBar->value(), 100);
    EXPECT_EQ(form->txtStartLinksFrom->text(), "1");

    // One thumbnail per written image, captioned with its address.
    Dispatch& strip = form->Thumbnails;
    ASSERT_EQ(strip.get(typelib::tessaro::id("ClipCount")).toInt32(), 10);
    QStringList clipPaths, clipCaptions, expectedPaths, expectedCaptions;
    for (int16_t i = 0; i < 10; ++i) {
        clipPaths << QFileInfo(
            QString::fromStdString(strip.call(typelib::tessaro::id("GetClipFilePath"), {Variant(i)}).toString()))
                         .fileName();
        clipCaptions << QString::fromStdString(
            strip.call(typelib::tessaro::id("GetClipCaption"), {Variant(i)}).toString());
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].page) {
            expectedPaths << QStringLiteral("r%1.jpg").arg(i + 1);
            expectedCaptions << rows[i].url;
        }
    for (QStringList* l : {&clipPaths, &clipCaptions, &expectedPaths, &expectedCaptions})
        l->sort();
    EXPECT_EQ(clipPaths, expectedPaths);
    EXPECT_EQ(clipCaptions, expectedCaptions);
    for (const auto& call : dialogs.log())
        ADD_FAILURE() << "box: " << call.text.toStdString();

    // A picture of the window after the run, when one is asked for: what the display shows
    // when there is one (a virtual X server), else the window drawn offscreen.
    if (const QString shot = qEnvironmentVariable("TAVRINE_BATCH_SCREENSHOT"); !shot.isEmpty()) {
        form->resize(1280, 860);
        form->show();
        form->raise();
        waitFor([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }, 3000);
        // Let the window manager and the thumbnails finish painting.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QImage picture;
        if (QGuiApplication::platformName() != QLatin1String("offscreen") && form->screen())
            picture = form->screen()->grabWindow(form->winId()).toImage();
        if (picture.isNull()) picture = form->grab().toImage();
        EXPECT_TRUE(picture.save(shot)) << shot.toStdString();
        std::cout << "screenshot of the main window: " << shot.toStdString() << " (" << firstRunMs
                  << " ms for the run)\n";
    }

    // Three rows again as PNG.
    app::WriteAppSetting(QStringLiteral("ImageType"), Variant(int32_t(2)));
    form->LoadSettings();
    ASSERT_EQ(app::settings().ImageType, 2);
    form->txtStartLinksFrom->setText("1");
    form->txtStartLinksTo->setText("3");
    form->cmdStart();
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const QImage image = readImage(folder + QStringLiteral("/r%1.png").arg(i), "png");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(120, 90));
        EXPECT_EQ(form->lvwLinks->row(i)->text(app::kColStatus), "Successfull snapshot");
        EXPECT_LT(distance(image.pixel(90, 70), kPageColours[i - 1]), 40);
        EXPECT_GT(markedPixels(image, QRect(0, 0, 80, 26), kPageColours[i - 1]), 40);
        EXPECT_EQ(markedPixels(image, QRect(0, 45, 120, 45), kPageColours[i - 1]), 0);
    }
    EXPECT_EQ(form->lblSelectedLinks->text(), "3");
    EXPECT_EQ(form->lblSuccessCount->text(), "3");
    EXPECT_EQ(form->lblErrorsCount->text(), "0");
    // A run starts with an empty strip.
    EXPECT_EQ(strip.get(typelib::tessaro::id("ClipCount")).toInt32(), 3);
    EXPECT_TRUE(dialogs.log().empty());

    // The browsers end once nothing is left to capture; none of their processes stays behind, and
    // neither do their profile folders.
    form.reset();
    browsers.sample();
    EXPECT_GT(browsers.groupsSeen(), 0);
    EXPECT_TRUE(waitFor([&] { return browsers.left().empty(); }, 15000))
        << browsers.left().size() << " browser processes left";
    const QStringList profiles
        = QDir(QDir::tempPath()).entryList({QStringLiteral("tavrine-capture-%1-*").arg(getpid())}, QDir::Dirs);
    EXPECT_TRUE(profiles.isEmpty()) << profiles.join(' ').toStdString();
}

// The program's own components registered, FreeImage present, browsers that end soon when idle.
void useRealComponents()
{
    const QString bin = testenv::binDir();
    for (const char* lib : {"mirovexlib.so", "lumivane.so", "tessaro.so", "pagegrab.so"}) {
        CreateError why;
        ASSERT_EQ(registerLibrary((bin + "/" + lib).toStdString(), &why), S_OK) << lib << ": " << why.message;
    }
    ASSERT_FALSE(app::ResolveFreeImagePath().isEmpty()) << "FreeImage is not installed";
    qputenv("TAVRINE_CAPTURE_IDLE_MS", "300");
}

QStringList statuses(const app::frmMain& form)
{
    QStringList out;
    for (int n = 1; n <= form.lvwLinks->rowCount(); ++n)
        out << form.lvwLinks->row(n)->text(app::kColStatus);
    return out;
}

// The main window as a first start with these stored settings finds it, the batch run as its Start
// command, and a dialog provider that answers (and records) every box.
struct Program {
    explicit Program(std::initializer_list<std::pair<const char*, int32_t>> stored)
    {
        for (const auto& [key, value] : stored)
            app::WriteAppSetting(QString::fromLatin1(key), Variant(value));
        form = std::make_unique<app::frmMain>();
        app::registerBatchRunner();
    }
    void addRow(const QString& id, const QString& url) { app::AppendLinkRow(form->lvwLinks, id, url); }

    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard {&dialogs};
    std::unique_ptr<app::frmMain> form;
};

// A capture queued behind others for the one browser of the pool does not spend its time-out
// waiting: with 3 slots and pages that answer after 60 % of the time-out, every row succeeds.
TEST(BatchEndToEnd, QueuedCapturesTimeOnlyTheirOwnPage)
{
    useRealComponents();
    qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
    constexpr int kTimeoutMs = 5000;
    batchtest::PageServer server;
    for (int i = 0; i < 4; ++i)
        server.addSlowPage("/p" + QByteArray::number(i + 1), pageOf(kPageColours[i]), kTimeoutMs * 6 / 10);
    ASSERT_TRUE(server.start());
    Program program({{"Timeout", kTimeoutMs}, {"ThreadsCount", 3}, {"DelayTime", 0}});
    auto& form = program.form;
    ASSERT_EQ(app::settings().ThreadsCount, 3);
    for (int i = 0; i < 4; ++i)
        program.addRow(QStringLiteral("q%1").arg(i + 1), server.url("/p" + QByteArray::number(i + 1)));
    form->UpdateRowCount();
    QElapsedTimer runTime;
    runTime.start();
    form->cmdStart();
    const qint64 ms = runTime.elapsed();
    EXPECT_EQ(statuses(*form), QStringList(4, QStringLiteral("Successfull snapshot")));
    EXPECT_EQ(form->lblSuccessCount->text(), "4");
    // One browser took the pages one after the other: longer than any one time-out.
    EXPECT_GT(ms, 4 * kTimeoutMs * 6 / 10);
    EXPECT_TRUE(program.dialogs.log().empty());
}

// A hundred slots over two hundred pages: the extra captures wait for the pool's browsers, every
// row succeeds, and memory follows the pool, not the slot count.
TEST(BatchEndToEnd, AHundredSlotsOverTwoHundredPages)
{
    useRealComponents();
    batchtest::PageServer server;
    constexpr int kPages = 200;
    for (int i = 0; i < kPages; ++i)
        server.addPage("/p" + QByteArray::number(i), pageOf(kPageColours[i % 9]));
    ASSERT_TRUE(server.start());
    Program program({{"ThreadsCount", 100}, {"Timeout", 40000}, {"DelayTime", 0}});
    auto& form = program.form;
    ASSERT_EQ(app::settings().ThreadsCount, 100);
    for (int i = 0; i < kPages; ++i)
        program.addRow(QStringLiteral("h%1").arg(i), server.url("/p" + QByteArray::number(i)));
    form->UpdateRowCount();

    // Samples while the run goes on: browsers alive at once, and memory.
    BrowserWatch browsers;
    browsers.measureMemory(true);
    QElapsedTimer runTime;
    runTime.start();
    form->cmdStart();
    const qint64 ms = runTime.elapsed();
    browsers.measureMemory(false);
    const int mostBrowsers = browsers.mostAtOnce();
    const qint64 peakBrowsersKb = browsers.peakBrowsersKb(), peakProgramKb = browsers.peakSelfKb();

    EXPECT_EQ(statuses(*form), QStringList(kPages, QStringLiteral("Successfull snapshot")));
    EXPECT_EQ(form->lblSuccessCount->text(), QString::number(kPages));
    EXPECT_EQ(form->lblErrorsCount->text(), "0");
    EXPECT_TRUE(program.dialogs.log().empty());
    // The pool's bound: at most 16 browsers and never more than the machine's cores.
    const int cores = std::max(1, QThread::idealThreadCount());
    EXPECT_GE(mostBrowsers, 1);
    EXPECT_LE(mostBrowsers, std::min(16, cores));
    // The pool plans 200 MB a browser and 100 MB a tab, with as many tabs a browser as its bound
    // allows; the program itself holds at most one image per slot in flight, far below that.
    const int tabsPerBrowser = pagecapture::BrowserPool::configuredBound().tabsPerBrowser;
    EXPECT_LE(peakBrowsersKb, qint64(mostBrowsers) * (200 + tabsPerBrowser * 100) * 1024);
    EXPECT_LT(peakProgramKb, 1536 * 1024);
    std::cout << kPages << " pages, 100 slots: " << ms << " ms, " << mostBrowsers << " browsers at most, program "
              << peakProgramKb / 1024 << " MB, browsers " << peakBrowsersKb / 1024 << " MB at most\n";
}

// With "Timeout" 0 the component waits its default of 40 s: a page answering after 30 s is
// captured, and the run's watchdog waits for it.
TEST(BatchEndToEnd, TimeoutZeroCapturesAPageAnsweringAfterThirtySeconds)
{
    useRealComponents();
    batchtest::PageServer server;
    server.addSlowPage("/slow", pageOf(kPageColours[0]), 30000);
    server.addPage("/quick", pageOf(kPageColours[1]));
    ASSERT_TRUE(server.start());
    Program program({{"Timeout", 0}, {"ThreadsCount", 1}, {"DelayTime", 0}});
    auto& form = program.form;
    ASSERT_EQ(app::settings().SnapTimeout, 0);
    program.addRow("slow", server.url("/slow"));
    program.addRow("quick", server.url("/quick"));
    form->UpdateRowCount();
    form->cmdStart();
    EXPECT_EQ(statuses(*form), (QStringList {"Successfull snapshot", "Successfull snapshot"}));
    EXPECT_TRUE(QFileInfo(app::ResolveOutputFolder(app::settings().OutputFolder) + "/slow.jpg").isFile());
}

// Loading FreeImage puts its TIFF tag hook into libtiff, which the viewer and Qt's reader share:
// the library must stay loaded once loaded, or the next TIFF written or read calls code that is
// gone. Each case is a whole run through Start, then the TIFFs read back; its page colour shows the
// row's own page.
TEST(BatchEndToEnd, TiffOutputThroughStart)
{
    useRealComponents();
    batchtest::PageServer server;
    for (int i = 0; i < 3; ++i)
        server.addPage("/t" + QByteArray::number(i + 1), pageOf(kPageColours[i]));
    ASSERT_TRUE(server.start());
    Program program({{"Timeout", 10000}, {"ImageType", 4}});
    auto& form = program.form;
    ASSERT_EQ(app::settings().ImageType, 4);
    for (int i = 0; i < 3; ++i)
        program.addRow(QStringLiteral("t%1").arg(i + 1), server.url("/t" + QByteArray::number(i + 1)));
    form->UpdateRowCount();
    form->cmdStart();
    EXPECT_EQ(statuses(*form), QStringList(3, QStringLiteral("Successfull snapshot")));
    const QString folder = app::ResolveOutputFolder(app::settings().OutputFolder);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const QImage image = readImage(folder + QStringLiteral("/t%1.tiff").arg(i), "tiff");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(120, 90));
        EXPECT_LT(distance(image.pixel(90, 70), kPageColours[i - 1]), 40);
    }
    EXPECT_EQ(form->lblSuccessCount->text(), "3");
    EXPECT_TRUE(program.dialogs.log().empty());
}

TEST(BatchEndToEnd, TiffOpensInTheViewerAfterARun)
{
    useRealComponents();
    // A TIFF of a known size and colour, written before anything loaded FreeImage.
    const QString tiff = testenv::makeTempDir(QStringLiteral("tiff")) + QStringLiteral("/known.tiff");
    QImage known(37, 23, QImage::Format_RGB32);
    known.fill(kPageColours[2]);
    ASSERT_TRUE(known.save(tiff, "TIFF"));
    batchtest::PageServer server;
    server.addPage("/j", pageOf(kPageColours[0]));
    ASSERT_TRUE(server.start());
    Program program({{"Timeout", 10000}, {"ImageType", 0}});
    auto& form = program.form;
    program.addRow(QStringLiteral("j"), server.url("/j"));
    form->UpdateRowCount();
    form->cmdStart();
    ASSERT_EQ(statuses(*form), QStringList {QStringLiteral("Successfull snapshot")});

    namespace lv = typelib::lumivane;
    Dispatch& viewer = form->Lumivane1;
    viewer.call(lv::id("LoadImage"), {Variant(tiff.toStdString())});
    EXPECT_EQ(viewer.call(lv::id("GetWidth"), {}).toInt32(), 37);
    EXPECT_EQ(viewer.call(lv::id("GetHeight"), {}).toInt32(), 23);
    EXPECT_TRUE(program.dialogs.log().empty());
}

// A browser that cannot start: Start returns once every row has failed, each row saying why, and
// the window answers throughout. A guard presses Stop and Abort should the run not end by itself.
TEST(BatchEndToEnd, BrowserThatCannotStartEndsTheRunWithTheReason)
{
    useRealComponents();
    qputenv("CHROMIUM", "/bin/false");
    batchtest::PageServer server;
    server.addPage("/p", pageOf(kPageColours[0]));
    ASSERT_TRUE(server.start());
    Program program({{"Timeout", 10000}, {"ThreadsCount", 2}});
    auto& form = program.form;
    for (int i = 0; i < 5; ++i)
        program.addRow(QStringLiteral("b%1").arg(i + 1), server.url("/p"));
    form->UpdateRowCount();
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        form->runState().StopRequested = true;
        form->runState().AbortRequested = true;
    });
    guard.start(30000);
    testenv::StallWatch stalls;
    form->cmdStart();
    guard.stop();
    EXPECT_FALSE(guardFired) << "the run did not end by itself";
    for (const QString& status : statuses(*form))
        EXPECT_TRUE(
            status.startsWith(QLatin1String("Fail to take the snapshot (the browser does not start: browser exited")))
            << status.toStdString();
    EXPECT_EQ(form->lblDoneCount->text(), "5");
    EXPECT_EQ(form->lblErrorsCount->text(), "5");
    EXPECT_TRUE(program.dialogs.log().empty());
    EXPECT_LT(stalls.longestMs(), 1000);
}

} // namespace
