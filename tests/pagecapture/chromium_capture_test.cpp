// The capture component against headless Chromium and pages served on 127.0.0.1.
#include "capture_driver.h"
#include "loopback_server.h"

#include "browser_watch.h"
#include "log_capture.h"
#include "stall_watch.h"
#include "test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testcapture;
using automation::Variant;
using testpages::LoopbackServer;
using testpages::Route;
namespace tl = typelib::pagegrab;

namespace {

// Every capture of these tests must end with exactly one final status; progress never goes down.
void expectWellFormedEvents(const CaptureDriver& d)
{
    EXPECT_EQ(d.finalCount(), 1) << "final statuses";
    const auto& p = d.progress();
    for (size_t i = 1; i < p.size(); ++i)
        EXPECT_LE(p[i - 1], p[i]) << "progress went down at " << i;
    for (int v : p) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 100);
    }
    if (!d.statuses().empty()) {
        EXPECT_NE(d.statuses().back().code, 0) << "the final status comes last";
    }
}

std::vector<pid_t> browserLeaders()
{
    std::vector<pid_t> pids;
    for (const ChildProcess& c : childProcesses())
        if (c.state != 'Z') pids.push_back(c.pid);
    return pids;
}

int zombieCount()
{
    int n = 0;
    for (const ChildProcess& c : childProcesses())
        n += c.state == 'Z';
    return n;
}

// Waits until every driver has its final status, and a moment more that would show a second one.
bool waitForAllFinal(const std::vector<std::unique_ptr<CaptureDriver>>& drivers, int ms)
{
    const bool all = QTest::qWaitFor(
        [&] {
            for (const auto& d : drivers)
                if (d->finalCount() == 0) return false;
            return true;
        },
        ms);
    QTest::qWait(150);
    return all;
}

const QByteArray kScriptBox = "<!doctype html><body style='margin:0;background:#fff'>"
                              "<div id='box' style='width:300px;height:300px;background:#ffffff'></div>"
                              "<script>document.getElementById('box').style.background='#ff0000';</script></body>";

// A page whose load waits for a slow image: its text is on screen long before the load event.
const QByteArray kSlowPage = "<!doctype html><body style='margin:0;background:#00ff00'><h1>partly loaded</h1>"
                             "<img src='/slow.png'></body>";

class ChromiumCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TAVRINE_CAPTURE_BROWSERS", "2");
        m_server.addPage("/plain", testpages::tallPage(1500));
        m_server.addPage("/tall3000", testpages::tallPage(3000));
        m_server.addPage("/script", kScriptBox);
        m_server.addPage("/slow", kSlowPage);
        m_server.addRoute("/slow.png", Route {"x", "image/png", 200, 60000});
        m_server.addPage("/alert",
            "<!doctype html><body><p>before</p><script>alert('hi');confirm('sure?');"
            "document.body.style.background='#0000ff'</script></body>");
        m_server.addPage("/spin", "<!doctype html><body><p>spin</p><script>while(true){}</script></body>");
        m_server.addRoute("/missing", Route {"<h1>gone</h1>", "text/html", 404});
        // A download, sent by itself or started by a page's link.
        m_server.addRoute("/file.bin",
            Route {QByteArray(100000, 'z'), "application/octet-stream", 200, 0,
                {{"Content-Disposition", "attachment; filename=\"file.bin\""}}});
        m_server.addPage("/links",
            "<!doctype html><body><a id='a' href='/file.bin' download>get</a>"
            "<script>document.getElementById('a').click()</script></body>");
        ASSERT_TRUE(m_server.start());
    }

    // Starts `d` in the only browser this test allows, on the page whose load waits on a slow
    // image, and answers that browser's process id once the page is loading (0 if it never is).
    pid_t startHeldCapture(CaptureDriver& d)
    {
        qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
        d.setTimeout(20000);
        d.start(m_server.url("/slow"));
        if (!QTest::qWaitFor([&] { return m_server.hits("/slow.png") > 0; }, 15000)) return 0;
        const auto leaders = browserLeaders();
        return leaders.size() == 1 ? leaders[0] : 0;
    }

    LoopbackServer m_server;
};

} // namespace

TEST_F(ChromiumCapture, PlainPageGivesFullPageJpegOfViewportWidth)
{
    CaptureDriver d;
    d.setTimeout(20000);
    d.call(tl::id("SetJPEGQuality"), {Variant(int32_t(100))});
    ASSERT_EQ(d.capture(m_server.url("/plain")), 1) << d.finalText().toStdString();
    expectWellFormedEvents(d);
    EXPECT_EQ(d.errorCode(), 1);
    const QByteArray jpeg = d.imageBytes();
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    const QImage image = decode(jpeg);
    EXPECT_EQ(image.width(), 1024);
    EXPECT_EQ(image.height(), 1500); // fifteen 100-pixel blocks
    // Top block yellow, second blue: the page itself, not a blank surface.
    EXPECT_GT(qRed(image.pixel(500, 50)), 200);
    EXPECT_GT(qBlue(image.pixel(500, 150)), 150);
    // The in-memory note comes just before the final status; progress ends at 100.
    const auto& s = d.statuses();
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[s.size() - 2].text, QStringLiteral("Captured in memory succeeded"));
    EXPECT_EQ(s[s.size() - 2].code, 0);
    ASSERT_FALSE(d.progress().empty());
    EXPECT_EQ(d.progress().back(), 100);
    EXPECT_EQ(d.object().call(tl::id("GetImageWidth")).toInt32(), 1024);
    EXPECT_EQ(d.object().call(tl::id("GetImageHeight")).toInt32(), 1500);
}

TEST_F(ChromiumCapture, AddressesByScheme)
{
    struct Row {
        const char* name;
        QString url;
        int code;
    };
    const QString hostPort = QStringLiteral("127.0.0.1:%1/plain").arg(m_server.port());
    const Row rows[] = {
        {"noSchemeGetsHttp", hostPort, 1},
        {"closedPort", QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackServer::closedPort()), -3},
        {"javascript", QStringLiteral("javascript:alert(1)"), -3},
        {"data", QStringLiteral("data:text/html,<h1>x</h1>"), -3},
        {"ftp", QStringLiteral("ftp://127.0.0.1/x"), -3},
        {"browserInternal", QStringLiteral("chrome://version"), -3},
        {"empty", QString(), -3},
        {"httpErrorPageIsAPage", m_server.url("/missing"), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureDriver d;
        d.setTimeout(15000);
        EXPECT_EQ(d.capture(row.url), row.code) << d.finalText().toStdString();
        expectWellFormedEvents(d);
        if (row.code != 1) {
            EXPECT_TRUE(d.imageBytes().isEmpty());
        }
    }
}

TEST_F(ChromiumCapture, SlowPageTimesOutUnlessForced)
{
    // A warm browser first: the short time-outs below must not be spent starting one.
    CaptureDriver warm;
    warm.setTimeout(20000);
    ASSERT_EQ(warm.capture(m_server.url("/plain")), 1);
    {
        CaptureDriver d;
        d.setTimeout(2500);
        EXPECT_EQ(d.capture(m_server.url("/slow")), -4) << d.finalText().toStdString();
        expectWellFormedEvents(d);
        EXPECT_TRUE(d.imageBytes().isEmpty());
        EXPECT_TRUE(d.thumbBytes(QStringLiteral("*.jpg"), 120, 90, false).isEmpty());
    }
    {
        CaptureDriver d;
        d.setTimeout(2500);
        d.call(tl::id("SetForceSnap"), {Variant(int32_t(1))});
        ASSERT_EQ(d.capture(m_server.url("/slow")), 1) << d.finalText().toStdString();
        expectWellFormedEvents(d);
        const QImage image = decode(d.imageBytes());
        ASSERT_FALSE(image.isNull());
        // What had rendered: the page's green background.
        EXPECT_GT(qGreen(image.pixel(600, 400)), 200);
        EXPECT_LT(qRed(image.pixel(600, 400)), 60);
    }
}

TEST_F(ChromiumCapture, ScriptSwitchDecidesWhetherScriptDrawnBoxAppears)
{
    struct Row {
        const char* name;
        int script;
        bool red;
    };
    const Row rows[] = {{"scriptOn", 1, true}, {"scriptOff", 0, false}, {"scriptOnAsVbTrue", -1, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureDriver d;
        d.setTimeout(15000);
        d.call(tl::id("EnableScript"), {Variant(int32_t(row.script))});
        ASSERT_EQ(d.capture(m_server.url("/script")), 1);
        const QImage image = decode(d.imageBytes());
        ASSERT_FALSE(image.isNull());
        const QRgb px = image.pixel(150, 150);
        if (row.red) {
            EXPECT_GT(qRed(px), 200);
            EXPECT_LT(qGreen(px), 60);
        } else {
            EXPECT_GT(qGreen(px), 200);
            EXPECT_GT(qBlue(px), 200);
        }
    }
}

TEST_F(ChromiumCapture, SnapDimensionSetsViewportAndImageSize)
{
    struct Row {
        const char* name;
        int cx, cy, asImageSize;
        int width, height;
    };
    const Row rows[] = {
        {"exactImageSize", 800, 600, 1, 800, 600},
        {"viewportWidthFullHeight", 800, 600, 0, 800, 3000},
        {"pageOwnSizeExact", 0, 0, 1, 1024, 768},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureDriver d;
        d.setTimeout(15000);
        d.call(tl::id("SetSnapDimension"), {Variant(int32_t(row.cx)), Variant(int32_t(row.cy))});
        d.call(tl::id("EnableSnapDimensionAsImageSize"), {Variant(int32_t(row.asImageSize))});
        ASSERT_EQ(d.capture(m_server.url("/tall3000")), 1);
        const QImage image = decode(d.imageBytes());
        EXPECT_EQ(image.width(), row.width);
        EXPECT_EQ(image.height(), row.height);
    }
}

TEST_F(ChromiumCapture, ThumbnailsHaveTheAskedSize)
{
    CaptureDriver d;
    d.setTimeout(15000);
    ASSERT_EQ(d.capture(m_server.url("/plain")), 1);
    struct Row {
        const char* name;
        QString format;
        int cx, cy;
        bool keepRatio;
        const char* magic;
    };
    const Row rows[] = {
        {"jpegStretched", QStringLiteral("*.jpg"), 120, 90, false, "\xFF\xD8"},
        {"jpegKeepRatio", QStringLiteral("*.jpg"), 120, 90, true, "\xFF\xD8"},
        {"png", QStringLiteral("*.png"), 120, 90, false, "\x89PNG"},
        {"bmp", QStringLiteral("*.bmp"), 64, 48, true, "BM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = d.thumbBytes(row.format, row.cx, row.cy, row.keepRatio);
        EXPECT_TRUE(bytes.startsWith(row.magic));
        const QImage thumb = decode(bytes);
        EXPECT_EQ(thumb.size(), QSize(row.cx, row.cy));
    }
    // Kept proportions show the top of the page: its yellow first block fills the top rows.
    const QImage kept = decode(d.thumbBytes(QStringLiteral("*.png"), 120, 90, true));
    EXPECT_GT(qRed(kept.pixel(60, 2)), 200);
    EXPECT_GT(qGreen(kept.pixel(60, 2)), 180);
    // A format with no encoder and impossible sizes give nothing.
    EXPECT_TRUE(d.thumbBytes(QStringLiteral("*.xyz"), 120, 90, false).isEmpty());
    EXPECT_TRUE(d.thumbBytes(QStringLiteral("*.jpg"), 0, 90, false).isEmpty());
    EXPECT_TRUE(d.thumbBytes(QStringLiteral("*.jpg"), 120, -5, false).isEmpty());
}

TEST_F(ChromiumCapture, DialogsAreDismissedAndThePageCompletes)
{
    CaptureDriver d;
    d.setTimeout(15000);
    ASSERT_EQ(d.capture(m_server.url("/alert")), 1) << d.finalText().toStdString();
    expectWellFormedEvents(d);
    const QImage image = decode(d.imageBytes());
    EXPECT_GT(qBlue(image.pixel(500, 500)), 200); // the script ran on past both dialogs
}

TEST_F(ChromiumCapture, EndlessScriptTimesOutAndTheSameBrowserCarriesOn)
{
    qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
    CaptureDriver warm;
    warm.setTimeout(15000);
    ASSERT_EQ(warm.capture(m_server.url("/plain")), 1);
    const auto before = browserLeaders();
    ASSERT_EQ(before.size(), 1u);

    CaptureDriver spin;
    spin.setTimeout(2500);
    EXPECT_EQ(spin.capture(m_server.url("/spin")), -4);
    expectWellFormedEvents(spin);

    CaptureDriver next;
    next.setTimeout(15000);
    EXPECT_EQ(next.capture(m_server.url("/plain")), 1) << next.finalText().toStdString();
    expectWellFormedEvents(next);
    EXPECT_EQ(browserLeaders(), before);
}

TEST_F(ChromiumCapture, DownloadLinkWritesNothing)
{
    const QString home = testenv::makeTempDir(QStringLiteral("home"));
    qputenv("HOME", home.toLocal8Bit());
    const QDir cwd = QDir::current();
    const auto cwdBefore = cwd.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    {
        CaptureDriver d;
        d.setTimeout(10000);
        const int code = d.capture(m_server.url("/file.bin"));
        EXPECT_TRUE(code == -3 || code == 1) << code;
        expectWellFormedEvents(d);
    }
    {
        CaptureDriver d;
        d.setTimeout(10000);
        EXPECT_EQ(d.capture(m_server.url("/links")), 1);
        expectWellFormedEvents(d);
    }
    QTest::qWait(500);
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList written;
    while (it.hasNext()) {
        const QString f = it.next();
        if (QFileInfo(f).size() >= 100000 || f.endsWith(QLatin1String(".bin"))
            || f.contains(QLatin1String("crdownload")))
            written << f;
    }
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(cwd.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), cwdBefore);
}

// Old profiles are swept without touching anything through a link named like one; the profiles
// live in a folder only this user can enter; when the browsers end, nothing of theirs stays in
// the temporary folder, and a download never creates ~/Downloads.
TEST_F(ChromiumCapture, ProfilesArePrivateAndNothingIsLeftOutsideThem)
{
    const QString home = testenv::makeTempDir(QStringLiteral("home"));
    const QString tmp = testenv::makeTempDir(QStringLiteral("tmp"));
    const QString victim = testenv::makeTempDir(QStringLiteral("victim"));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("TMPDIR", tmp.toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CACHE_HOME");
    qputenv("TAVRINE_CAPTURE_IDLE_MS", "300");
    ASSERT_TRUE(QDir(victim).mkpath("sub"));
    for (const char* name : {"/a.txt", "/sub/b.txt"}) {
        QFile f(victim + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // A process id that no longer runs: a finished, reaped child of ours.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const QString stale = QStringLiteral("tavrine-capture-%1-").arg(gone);
    const QString root = expectedProfileRoot();
    ASSERT_EQ(root, home + "/.cache/tavrine-pro/capture-profiles");
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QFile::setPermissions(root,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther));
    ASSERT_TRUE(QFile::link(victim, tmp + "/" + stale + "decoy1"));
    ASSERT_TRUE(QFile::link(victim, root + "/" + stale + "decoy2"));
    ASSERT_TRUE(QDir(root).mkpath(stale + "old/Default"));
    const QStringList tmpBefore
        = QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);

    {
        CaptureDriver d;
        d.setTimeout(10000);
        EXPECT_EQ(d.capture(m_server.url("/plain")), 1);
        EXPECT_EQ(d.capture(m_server.url("/links")), 1);
        const int code = d.capture(m_server.url("/file.bin"));
        EXPECT_TRUE(code == -3 || code == 1) << code;
        EXPECT_GE(profileFolderCount(), 1);
        QTest::qWait(500);
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return childProcesses().empty(); }, 10000));

    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(root).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
        QStringList {stale + "decoy2"});
    EXPECT_EQ(profileFolderCount(), 0);
    for (const char* name : {"/a.txt", "/sub/b.txt"}) {
        QFile f(victim + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    }
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System), tmpBefore);
    EXPECT_FALSE(QFileInfo::exists(home + "/Downloads"));
}

TEST_F(ChromiumCapture, KilledBrowserFailsItsCaptureAndTheNextOneWorks)
{
    CaptureDriver d;
    // Wait until the page is loading in a browser, then kill it.
    const pid_t leader = startHeldCapture(d);
    ASSERT_GT(leader, 0);
    ::kill(leader, SIGKILL);
    ASSERT_TRUE(d.waitFinal(10000));
    QTest::qWait(150);
    EXPECT_EQ(d.finalCode(), -1) << d.finalText().toStdString();
    expectWellFormedEvents(d);
    EXPECT_TRUE(d.imageBytes().isEmpty());

    CaptureDriver next;
    next.setTimeout(20000);
    EXPECT_EQ(next.capture(m_server.url("/plain")), 1) << next.finalText().toStdString();
    EXPECT_EQ(zombieCount(), 0);
    const auto now = browserLeaders();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], leader);
}

TEST_F(ChromiumCapture, FileTargetsAreWrittenOrFailWithSaveError)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("out"));
    struct Row {
        const char* name;
        QString target;
        int code;
        const char* magic;
    };
    const Row rows[] = {
        {"jpegFile", dir + QStringLiteral("/a.jpg"), 1, "\xFF\xD8"},
        {"pngFile", dir + QStringLiteral("/b.png"), 1, "\x89PNG"},
        {"missingFolder", dir + QStringLiteral("/no/such/folder/c.jpg"), -2, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureDriver d;
        d.setTimeout(15000);
        EXPECT_EQ(d.capture(m_server.url("/plain"), row.target), row.code) << d.finalText().toStdString();
        expectWellFormedEvents(d);
        QFile f(row.target);
        if (row.magic) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            EXPECT_TRUE(bytes.startsWith(row.magic));
            EXPECT_EQ(decode(bytes).size(), QSize(1024, 1500));
        } else {
            EXPECT_FALSE(f.exists());
        }
    }
}

TEST_F(ChromiumCapture, DelayLetsLateDrawingIntoTheShot)
{
    m_server.addPage("/late",
        "<!doctype html><body style='margin:0;background:#fff'>"
        "<script>setTimeout(function(){document.body.style.background='#ff0000'},1500)</script></body>");
    struct Row {
        const char* name;
        int delay;
        bool red;
    };
    const Row rows[] = {{"noDelay", 0, false}, {"delayed", 3000, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureDriver d;
        d.setTimeout(15000);
        d.call(tl::id("SetDelayTime"), {Variant(int32_t(row.delay))});
        ASSERT_EQ(d.capture(m_server.url("/late")), 1);
        const QImage image = decode(d.imageBytes());
        EXPECT_EQ(qGreen(image.pixel(300, 300)) < 60, row.red);
    }
}

TEST_F(ChromiumCapture, ReleasingAtAnyMomentStopsEventsAndLeavesNothingBehind)
{
    qputenv("TAVRINE_CAPTURE_IDLE_MS", "400");
    int completed = 0;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        auto d = std::make_unique<CaptureDriver>();
        d->setTimeout(15000);
        d->start(m_server.url(i % 5 == 4 ? QByteArray("/slow") : QByteArray("/plain")));
        switch (i % 5) {
        case 0: // released at once, mid-capture
            break;
        case 1: // released a moment later
            QTest::qWait(30);
            break;
        default: // released after its outcome (the slow page: mid-load)
            if (i % 5 != 4) {
                ASSERT_TRUE(d->waitFinal());
                EXPECT_EQ(d->finalCode(), 1);
                ++completed;
            } else {
                QTest::qWait(200);
            }
            break;
        }
        const int eventsAtRelease = d->eventCount();
        // Keep the recorder, drop the object: whatever arrives now would be counted.
        d->object().reset();
        QTest::qWait(20);
        EXPECT_EQ(d->eventCount(), eventsAtRelease);
        EXPECT_LE(d->finalCount(), 1);
    }
    EXPECT_EQ(completed, 20);
    // With nothing to do the pool ends its browsers; nothing of theirs stays.
    EXPECT_TRUE(QTest::qWaitFor([] { return childProcesses().empty(); }, 10000));
    EXPECT_EQ(zombieCount(), 0);
    EXPECT_EQ(profileFolderCount(), 0);
}

// Captures waiting for the pool's one browser do not spend their time-out in the queue: three
// pages that each answer after 60 % of the time-out all succeed one after the other.
TEST_F(ChromiumCapture, QueuedCapturesTimeOnlyTheirOwnPage)
{
    qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
    constexpr int kTimeoutMs = 4000;
    std::vector<std::unique_ptr<CaptureDriver>> drivers;
    for (int i = 0; i < 3; ++i) {
        const QByteArray path = "/late" + QByteArray::number(i);
        m_server.addRoute(path, Route {testpages::tallPage(800), "text/html; charset=utf-8", 200, kTimeoutMs * 6 / 10});
        auto d = std::make_unique<CaptureDriver>();
        d->setTimeout(kTimeoutMs);
        d->start(m_server.url(path));
        drivers.push_back(std::move(d));
    }
    ASSERT_TRUE(waitForAllFinal(drivers, 40000));
    EXPECT_EQ(browserLeaders().size(), 1u);
    for (auto& d : drivers) {
        EXPECT_EQ(d->finalCode(), 1) << d->finalText().toStdString();
        expectWellFormedEvents(*d);
    }
}

TEST_F(ChromiumCapture, EightTallPagesAtOnceAllSucceed)
{
    qputenv("TAVRINE_CAPTURE_BROWSERS", "8");
    std::vector<std::unique_ptr<CaptureDriver>> drivers;
    for (int i = 0; i < 8; ++i) {
        auto d = std::make_unique<CaptureDriver>();
        d->setTimeout(25000);
        d->call(tl::id("SetJPEGQuality"), {Variant(int32_t(100))});
        d->start(m_server.url("/tall3000") + QStringLiteral("?n=%1").arg(i));
        drivers.push_back(std::move(d));
    }
    ASSERT_TRUE(waitForAllFinal(drivers, 28000));
    for (auto& d : drivers) {
        EXPECT_EQ(d->finalCode(), 1) << d->finalText().toStdString();
        expectWellFormedEvents(*d);
        EXPECT_EQ(decode(d->imageBytes()).size(), QSize(1024, 3000));
    }
}

TEST_F(ChromiumCapture, VeryTallPageIsCutAtTheLimit)
{
    m_server.addPage("/tall20000", testpages::tallPage(20000));
    CaptureDriver d;
    d.setTimeout(25000);
    ASSERT_EQ(d.capture(m_server.url("/tall20000")), 1) << d.finalText().toStdString();
    const QImage image = decode(d.imageBytes());
    EXPECT_EQ(image.size(), QSize(1024, 16384));
    // Still the page near the cut: block 163 (blue, odd) spans 16300-16399.
    EXPECT_GT(qBlue(image.pixel(500, 16350)), 150);
    EXPECT_LT(qRed(image.pixel(500, 16350)), 120);
}

namespace {

// Processes of a browser's process group (its renderers and helpers) that are still running.
std::vector<pid_t> liveGroupMembers(pid_t group, const QByteArray& argument = {})
{
    std::vector<pid_t> out;
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = e.toInt(&ok);
        if (!ok) continue;
        QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!statFile.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = statFile.readAll();
        const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 3 || rest[2].toInt() != group || rest[0] == "Z") continue;
        if (!argument.isEmpty()) {
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!cmd.open(QIODevice::ReadOnly) || !cmd.readAll().contains(argument)) continue;
        }
        out.push_back(pid);
    }
    return out;
}

} // namespace

TEST_F(ChromiumCapture, RendererCrashFailsTheCaptureAndTheBrowserCarriesOn)
{
    CaptureDriver d;
    const pid_t leader = startHeldCapture(d);
    ASSERT_GT(leader, 0);
    const auto renderers = liveGroupMembers(leader, "--type=renderer");
    ASSERT_FALSE(renderers.empty());
    for (pid_t r : renderers)
        ::kill(r, SIGKILL);
    ASSERT_TRUE(d.waitFinal(10000));
    QTest::qWait(150);
    EXPECT_EQ(d.finalCode(), -1) << d.finalText().toStdString();
    expectWellFormedEvents(d);

    CaptureDriver next;
    next.setTimeout(20000);
    EXPECT_EQ(next.capture(m_server.url("/plain")), 1) << next.finalText().toStdString();
    EXPECT_EQ(browserLeaders(), std::vector<pid_t> {leader});
}

// A capture window's address bar is never used: its suggestion popups, which the browser preloads
// as pages of their own for every window, are not made (they were a third of a browser's memory).
TEST_F(ChromiumCapture, CaptureWindowsRunNoAddressBarPages)
{
    CaptureDriver d;
    const pid_t leader = startHeldCapture(d);
    ASSERT_GT(leader, 0);
    EXPECT_FALSE(liveGroupMembers(leader, "--type=renderer").empty());
    // Given a moment: the popups were preloaded once the window was shown.
    QTest::qWait(500);
    EXPECT_EQ(liveGroupMembers(leader, "--top-chrome-webui").size(), 0u);
}

// The browsers run below the program's priority and may not raise theirs (they do where they can,
// and then stall the window while every core renders): no right to it and no nice allowance.
TEST_F(ChromiumCapture, BrowsersRunBelowTheProgramAndCannotRaiseTheirPriority)
{
    CaptureDriver d;
    const pid_t leader = startHeldCapture(d);
    ASSERT_GT(leader, 0);
    const auto members = liveGroupMembers(leader);
    ASSERT_FALSE(members.empty());
    errno = 0;
    const int ownNice = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    for (pid_t pid : members) {
        SCOPED_TRACE(pid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly) || !limits.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        // The nice value is the 19th field, the 17th after the parenthesised name.
        const QByteArray statText = stat.readAll();
        const QList<QByteArray> fields = statText.mid(statText.lastIndexOf(')') + 2).split(' ');
        ASSERT_GT(fields.size(), 16);
        EXPECT_GT(fields[16].toInt(), ownNice);
        const QByteArray statusText = status.readAll();
        const int at = statusText.indexOf("CapBnd:");
        ASSERT_GE(at, 0);
        const quint64 bounding
            = statusText.mid(at + 7, statusText.indexOf('\n', at) - at - 7).trimmed().toULongLong(nullptr, 16);
        EXPECT_EQ(bounding & (quint64(1) << 23), 0u) << "CAP_SYS_NICE";
        const QList<QByteArray> lines = limits.readAll().split('\n');
        const auto nice = std::find_if(
            lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("Max nice priority"); });
        ASSERT_NE(nice, lines.end());
        EXPECT_EQ(nice->simplified(), "Max nice priority 0 0");
    }
}

// Run only as the helper process of BrowsersDieWithTheProgram: holds a browser busy and says which.
TEST_F(ChromiumCapture, DISABLED_HelperHoldsABrowser)
{
    CaptureDriver d;
    d.setTimeout(60000);
    d.start(m_server.url("/slow"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.hits("/slow.png") > 0; }, 20000));
    const auto leaders = browserLeaders();
    ASSERT_EQ(leaders.size(), 1u);
    std::printf("BROWSER %d\n", int(leaders[0]));
    std::fflush(stdout);
    QTest::qWait(30000);
}

TEST_F(ChromiumCapture, BrowsersDieWithTheProgram)
{
    QProcess helper;
    // The helper is killed outright: what it leaves in its temporary folder stays inside ours.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), testenv::makeTempDir(QStringLiteral("helper")));
    helper.setProcessEnvironment(env);
    helper.setProgram(QCoreApplication::applicationFilePath());
    helper.setArguments({QStringLiteral("--gtest_filter=ChromiumCapture.DISABLED_HelperHoldsABrowser"),
        QStringLiteral("--gtest_also_run_disabled_tests")});
    helper.start();
    ASSERT_TRUE(helper.waitForStarted(5000));
    pid_t browser = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            helper.waitForReadyRead(50);
            const QByteArray out = helper.peek(1 << 16);
            const int at = out.indexOf("BROWSER ");
            if (at < 0) return false;
            browser = out.mid(at + 8).split('\n').first().toInt();
            return out.indexOf('\n', at) > 0;
        },
        25000));
    ASSERT_GT(browser, 0);
    ASSERT_FALSE(liveGroupMembers(browser).empty());
    ::kill(pid_t(helper.processId()), SIGKILL); // no clean-up code of the helper runs
    helper.waitForFinished(5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return liveGroupMembers(browser).empty(); }, 10000))
        << liveGroupMembers(browser).size() << " processes of the browser still run";
}

// ---- several captures per browser: each in a tab of its own

namespace {

// CPU time used so far by a process, in clock ticks.
qint64 cpuTicks(pid_t pid)
{
    QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!statFile.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = statFile.readAll();
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 12 ? rest[11].toLongLong() + rest[12].toLongLong() : 0;
}

std::vector<std::unique_ptr<CaptureDriver>> startCaptures(const QStringList& urls, int timeoutMs, int delayMs = 0)
{
    std::vector<std::unique_ptr<CaptureDriver>> drivers;
    for (const QString& url : urls) {
        auto d = std::make_unique<CaptureDriver>();
        d->setTimeout(timeoutMs);
        if (delayMs > 0) d->call(tl::id("SetDelayTime"), {Variant(int32_t(delayMs))});
        d->start(url);
        drivers.push_back(std::move(d));
    }
    return drivers;
}

int finishedCount(const std::vector<std::unique_ptr<CaptureDriver>>& drivers)
{
    int n = 0;
    for (const auto& d : drivers)
        n += d->finalCount() > 0;
    return n;
}

} // namespace

// More captures than browsers run at once, several to a browser, never more than the pool's
// browsers x tabs: the capture beyond that bound waits until one of them has finished.
TEST_F(ChromiumCapture, CapturesBeyondTheBrowsersShareThemUpToTheBound)
{
    qputenv("TAVRINE_CAPTURE_BROWSERS", "2");
    qputenv("TAVRINE_CAPTURE_TABS", "3");
    constexpr int kBound = 2 * 3;
    // Each page holds its load for a while on an image: all in flight together if the pool lets them.
    m_server.addRoute("/held.png", Route {"x", "image/png", 200, 2500});
    QStringList urls;
    for (int i = 0; i <= kBound; ++i) {
        const QByteArray path = "/held" + QByteArray::number(i);
        m_server.addPage(path, "<!doctype html><body style='background:#00f'><img src='/held.png'></body>");
        urls << m_server.url(path);
    }
    testenv::BrowserWatch watch;
    auto drivers = startCaptures(urls, 30000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.hits("/held.png") >= kBound; }, 25000));
    QTest::qWait(300);
    // The bound's captures are all loading while the one beyond it has not been sent yet.
    int pagesAsked = 0;
    for (int i = 0; i <= kBound; ++i)
        pagesAsked += m_server.hits("/held" + QByteArray::number(i)) > 0;
    EXPECT_EQ(pagesAsked, kBound);
    EXPECT_EQ(finishedCount(drivers), 0);
    EXPECT_EQ(m_server.hits("/held.png"), kBound);
    ASSERT_TRUE(waitForAllFinal(drivers, 40000));
    for (auto& d : drivers) {
        EXPECT_EQ(d->finalCode(), 1) << d->finalText().toStdString();
        expectWellFormedEvents(*d);
        EXPECT_GT(qBlue(decode(d->imageBytes()).pixel(500, 500)), 200);
    }
    EXPECT_EQ(m_server.hits("/held.png"), kBound + 1);
    EXPECT_GE(watch.mostAtOnce(), 1);
    EXPECT_LE(watch.mostAtOnce(), 2);
}

// The delays of captures sharing one browser overlap: six captures with a 2 s delay take far less
// than the 12 s they would take one after the other.
TEST_F(ChromiumCapture, DelaysOfCapturesInOneBrowserOverlap)
{
    qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
    qputenv("TAVRINE_CAPTURE_TABS", "6");
    constexpr int kCaptures = 6, kDelayMs = 2000;
    CaptureDriver warm;
    warm.setTimeout(20000);
    ASSERT_EQ(warm.capture(m_server.url("/plain")), 1);
    QStringList urls;
    for (int i = 0; i < kCaptures; ++i)
        urls << m_server.url("/plain") + QStringLiteral("?n=%1").arg(i);
    QElapsedTimer clock;
    clock.start();
    auto drivers = startCaptures(urls, 30000, kDelayMs);
    ASSERT_TRUE(waitForAllFinal(drivers, 40000));
    const qint64 ms = clock.elapsed();
    for (auto& d : drivers) {
        EXPECT_EQ(d->finalCode(), 1) << d->finalText().toStdString();
        expectWellFormedEvents(*d);
    }
    EXPECT_LT(ms, kCaptures * kDelayMs * 6 / 10);
    EXPECT_EQ(browserLeaders().size(), 1u);
}

// Eight tall pages in the eight tabs of one browser, twice (the second round in reused tabs): the
// browser's screenshots take turns and none of them stalls.
TEST_F(ChromiumCapture, EightTallPagesInTheTabsOfOneBrowserAllSucceed)
{
    qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
    qputenv("TAVRINE_CAPTURE_TABS", "8");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QStringList urls;
        for (int i = 0; i < 8; ++i)
            urls << m_server.url("/tall3000") + QStringLiteral("?r=%1&n=%2").arg(round).arg(i);
        auto drivers = startCaptures(urls, 25000);
        ASSERT_TRUE(waitForAllFinal(drivers, 40000));
        for (auto& d : drivers) {
            EXPECT_EQ(d->finalCode(), 1) << d->finalText().toStdString();
            expectWellFormedEvents(*d);
            const QImage image = decode(d->imageBytes());
            EXPECT_EQ(image.size(), QSize(1024, 3000));
            // The last block is drawn, not a blank surface: block 29 (odd) is blue.
            EXPECT_GT(qBlue(image.pixel(500, 2950)), 150);
        }
        EXPECT_EQ(browserLeaders().size(), 1u);
    }
}

// A renderer crash in one tab fails that tab's capture only; its neighbour in the same browser
// finishes its page.
TEST_F(ChromiumCapture, RendererCrashFailsOnlyTheCaptureOfItsTab)
{
    qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
    qputenv("TAVRINE_CAPTURE_TABS", "2");
    m_server.addRoute("/held.png", Route {"x", "image/png", 200, 6000});
    m_server.addPage("/neighbour", "<!doctype html><body style='background:#00f'><img src='/held.png'></body>");
    auto drivers = startCaptures({m_server.url("/spin"), m_server.url("/neighbour")}, 30000);
    CaptureDriver& spin = *drivers[0];
    CaptureDriver& neighbour = *drivers[1];
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.hits("/held.png") > 0 && m_server.hits("/spin") > 0; }, 20000));
    const auto leaders = browserLeaders();
    ASSERT_EQ(leaders.size(), 1u);
    // The spinning page's renderer is the one burning a core: the most CPU over 1.5 s, once the
    // start-up of the others is over.
    QTest::qWait(1500);
    std::map<pid_t, qint64> before;
    for (pid_t r : liveGroupMembers(leaders[0], "--type=renderer"))
        before[r] = cpuTicks(r);
    QTest::qWait(1500);
    pid_t busiest = 0;
    qint64 most = -1;
    for (const auto& [r, ticks] : before) {
        const qint64 used = cpuTicks(r) - ticks;
        if (used > most) {
            most = used;
            busiest = r;
        }
    }
    ASSERT_GT(busiest, 0);
    ::kill(busiest, SIGKILL);
    ASSERT_TRUE(spin.waitFinal(10000));
    EXPECT_EQ(spin.finalCode(), -1) << spin.finalText().toStdString();
    EXPECT_EQ(neighbour.finalCount(), 0); // still waiting for its image
    ASSERT_TRUE(neighbour.waitFinal(20000));
    QTest::qWait(150);
    EXPECT_EQ(neighbour.finalCode(), 1) << neighbour.finalText().toStdString();
    expectWellFormedEvents(spin);
    expectWellFormedEvents(neighbour);
    EXPECT_GT(qBlue(decode(neighbour.imageBytes()).pixel(500, 500)), 200);
    EXPECT_EQ(browserLeaders(), leaders);
}

// A browser killed with captures in three tabs fails each of them once; the next captures get a
// new browser and succeed.
TEST_F(ChromiumCapture, KilledBrowserFailsEachCaptureInItsTabsAndTheNextOnesWork)
{
    qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
    qputenv("TAVRINE_CAPTURE_TABS", "3");
    QStringList urls;
    for (int i = 0; i < 3; ++i)
        urls << m_server.url("/slow") + QStringLiteral("?n=%1").arg(i);
    auto drivers = startCaptures(urls, 30000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.hits("/slow.png") >= 3; }, 20000));
    const auto leaders = browserLeaders();
    ASSERT_EQ(leaders.size(), 1u);
    ::kill(leaders[0], SIGKILL);
    ASSERT_TRUE(waitForAllFinal(drivers, 10000));
    for (auto& d : drivers) {
        EXPECT_EQ(d->finalCode(), -1) << d->finalText().toStdString();
        expectWellFormedEvents(*d);
        EXPECT_TRUE(d->imageBytes().isEmpty());
    }
    auto next = startCaptures({m_server.url("/plain"), m_server.url("/plain?again")}, 20000);
    ASSERT_TRUE(waitForAllFinal(next, 25000));
    for (auto& d : next)
        EXPECT_EQ(d->finalCode(), 1) << d->finalText().toStdString();
    EXPECT_EQ(zombieCount(), 0);
    const auto now = browserLeaders();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], leaders[0]);
}

// Capture objects released while their pages still run: the pages stop at once (their tabs are
// closed, not left loading until the next capture), and the browser carries on.
TEST_F(ChromiumCapture, ReleasedCapturesLeaveNoPageRunningInTheirTabs)
{
    qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
    qputenv("TAVRINE_CAPTURE_TABS", "3");
    m_server.addPage("/beat", "ok");
    m_server.addPage("/beating",
        "<!doctype html><body><script>setInterval(function(){fetch('/beat')},40)</script>"
        "<img src='/slow.png'></body>");
    auto drivers = startCaptures(QStringList(3, m_server.url("/beating")), 30000);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_server.hits("/slow.png") >= 3 && m_server.hits("/beat") >= 20; }, 20000));
    const auto leaders = browserLeaders();
    for (auto& d : drivers)
        d->object().reset();
    QTest::qWait(300);
    const int beatsAfterRelease = m_server.hits("/beat");
    // Less than the time after which an idle tab would leave its page by itself.
    QTest::qWait(600);
    EXPECT_EQ(m_server.hits("/beat"), beatsAfterRelease);
    for (auto& d : drivers)
        EXPECT_EQ(d->finalCount(), 0);

    CaptureDriver next;
    next.setTimeout(20000);
    EXPECT_EQ(next.capture(m_server.url("/plain")), 1) << next.finalText().toStdString();
    EXPECT_EQ(browserLeaders(), leaders);
}

// ---- a browser that cannot start, the browser's descriptors and what it writes outside its folders

namespace {

// A folder only this user can enter, as a session's runtime folder is.
QString makePrivateDir(const QString& name)
{
    const QString dir = testenv::makeTempDir(name);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

// Everything below `folder`, relative paths sorted, one per line.
std::string entriesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(folder.size() + 1);
    out.sort();
    return out.join(QLatin1Char('\n')).toStdString();
}

struct StartFailureCase {
    const char* name;
    bool fileAtProfileFolder; ///< else CHROMIUM is /bin/false
    const char* reason; ///< part of the reason the captures give
};

const StartFailureCase kStartFailures[] = {
    {"BrowserExitsAtOnce", false, "browser exited"},
    {"FileAtTheProfileFolder", true, "is not a folder of this user"},
};

class BrowserThatCannotStart : public ChromiumCapture, public ::testing::WithParamInterface<StartFailureCase> { };

} // namespace

// Waiting captures end within the pool's back-off with the reason (the log says it too), a capture
// asked for just after fails at once, and the event loop runs throughout: two browsers start side
// by side and both keep failing.
TEST_P(BrowserThatCannotStart, CapturesFailWithTheReasonAndTheLoopStaysResponsive)
{
    const StartFailureCase& c = GetParam();
    const QString runtime = makePrivateDir(QStringLiteral("runtime"));
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    if (c.fileAtProfileFolder) {
        QFile planted(runtime + QStringLiteral("/tavrine-capture"));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    } else {
        qputenv("CHROMIUM", "/bin/false");
    }
    LogCapture log;
    testenv::StallWatch stalls;
    const auto drivers
        = startCaptures({m_server.url("/plain"), m_server.url("/tall3000"), m_server.url("/script")}, 20000);
    ASSERT_TRUE(waitForAllFinal(drivers, 10000)) << finishedCount(drivers) << " of 3 captures ended";
    const QString expected = QStringLiteral("the browser does not start: ");
    for (const auto& d : drivers) {
        EXPECT_EQ(d->finalCode(), -1);
        EXPECT_TRUE(d->finalText().contains(expected)) << d->finalText().toStdString();
        EXPECT_TRUE(d->finalText().contains(QLatin1String(c.reason))) << d->finalText().toStdString();
        expectWellFormedEvents(*d);
    }
    EXPECT_TRUE(log.text().contains(expected)) << log.text().toStdString();

    CaptureDriver late;
    late.setTimeout(20000);
    late.start(m_server.url("/plain"));
    ASSERT_TRUE(late.waitFinal(1000));
    EXPECT_EQ(late.finalCode(), -1);
    EXPECT_TRUE(late.finalText().contains(expected)) << late.finalText().toStdString();
    EXPECT_EQ(m_server.hits("/plain"), 0);
    EXPECT_GT(stalls.ticks(), 0);
    EXPECT_LT(stalls.longestMs(), 1000);
    EXPECT_TRUE(QTest::qWaitFor([] { return childProcesses().empty(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowserThatCannotStart, ::testing::ValuesIn(kStartFailures),
    [](const ::testing::TestParamInfo<StartFailureCase>& i) { return std::string(i.param.name); });

namespace {

// The descriptors the helper process frees before it captures (it starts with 3 and 4 on /dev/null).
struct FreeDescriptorsCase {
    const char* name;
    const char* free;
};

const FreeDescriptorsCase kFreeDescriptors[] = {
    {"ThreeAndFour", "3,4"},
    {"OnlyFour", "4"},
    {"OnlyThree", "3"},
};

class FreeDescriptors : public ChromiumCapture, public ::testing::WithParamInterface<FreeDescriptorsCase> { };

} // namespace

// Run only as the helper process of StartsAndCapturesWithThemFree: frees the descriptors named in
// TAVRINE_TEST_FREE_FDS, then captures through a browser that first says where its standard
// streams go and writes a line on each, as browsers' log lines do.
TEST_F(ChromiumCapture, DISABLED_HelperCapturesWithDescriptorsFree)
{
    const QString report = qEnvironmentVariable("TAVRINE_TEST_FD_REPORT");
    ASSERT_FALSE(report.isEmpty());
    for (const QByteArray& fd : qgetenv("TAVRINE_TEST_FREE_FDS").split(',')) {
        ASSERT_EQ(QFileInfo(QStringLiteral("/proc/self/fd/") + fd).symLinkTarget(), "/dev/null") << fd.constData();
        ::close(fd.toInt());
    }
    const QString browser
        = QStandardPaths::findExecutable(QStringLiteral("chromium"), {QStringLiteral("/usr/lib/chromium")});
    const QString wrapper = testenv::makeTempDir(QStringLiteral("wrapper")) + QStringLiteral("/browser");
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nstreams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                 "printf '%s\\n' \"$streams\" > \"$TAVRINE_TEST_FD_REPORT\"\n"
                 "echo 'a line on standard output'\necho 'a line on standard error' >&2\n"
                 "exec '"
        + QFile::encodeName(browser.isEmpty() ? QStringLiteral("/usr/lib/chromium/chromium") : browser) + "' \"$@\"\n");
    script.close();
    ASSERT_TRUE(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("CHROMIUM", QFile::encodeName(wrapper));
    qputenv("TAVRINE_CAPTURE_BROWSERS", "1");
    CaptureDriver d;
    d.setTimeout(20000);
    EXPECT_EQ(d.capture(m_server.url("/plain")), 1) << d.finalText().toStdString();
    EXPECT_FALSE(decode(d.imageBytes()).isNull());
}

TEST_P(FreeDescriptors, StartsAndCapturesWithThemFree)
{
    const QString report = testenv::makeTempDir(QStringLiteral("fds")) + QStringLiteral("/streams");
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRINE_TEST_FREE_FDS"), QLatin1String(GetParam().free));
    env.insert(QStringLiteral("TAVRINE_TEST_FD_REPORT"), report);
    helper.setProcessEnvironment(env);
    helper.setProgram(QCoreApplication::applicationFilePath());
    helper.setArguments({QStringLiteral("--gtest_filter=ChromiumCapture.DISABLED_HelperCapturesWithDescriptorsFree"),
        QStringLiteral("--gtest_also_run_disabled_tests")});
    helper.setProcessChannelMode(QProcess::MergedChannels);
    // The helper starts with 3 and 4 taken, so that nothing of its own lands there before it frees them.
    helper.setChildProcessModifier([] {
        const int fd = ::open("/dev/null", O_RDWR);
        ::dup2(fd, 3);
        ::dup2(fd, 4);
        if (fd > 4) ::close(fd);
    });
    helper.start();
    ASSERT_TRUE(helper.waitForStarted(5000));
    ASSERT_TRUE(helper.waitForFinished(50000));
    const QByteArray out = helper.readAll();
    EXPECT_EQ(helper.exitCode(), 0) << out.constData();
    QFile streams(report);
    ASSERT_TRUE(streams.open(QIODevice::ReadOnly)) << out.constData();
    EXPECT_EQ(streams.readAll().toStdString(), "/dev/null\n/dev/null\n/dev/null\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeDescriptors, ::testing::ValuesIn(kFreeDescriptors),
    [](const ::testing::TestParamInfo<FreeDescriptorsCase>& i) { return std::string(i.param.name); });

// Everything a capture browser writes stays inside its private profile folder: nothing appears in
// the user's configuration, cache, home or runtime folders (crash report folders, settings
// databases), and the profile goes with the browser.
TEST_F(ChromiumCapture, NothingIsWrittenOutsideThePrivateFolders)
{
    const QString config = testenv::makeTempDir(QStringLiteral("config"));
    const QString cache = testenv::makeTempDir(QStringLiteral("cache"));
    const QString home = testenv::makeTempDir(QStringLiteral("home"));
    const QString runtime = makePrivateDir(QStringLiteral("runtime"));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("TAVRINE_CAPTURE_IDLE_MS", "300");
    {
        CaptureDriver d;
        d.setTimeout(20000);
        EXPECT_EQ(d.capture(m_server.url("/plain")), 1) << d.finalText().toStdString();
        EXPECT_EQ(d.capture(m_server.url("/script")), 1) << d.finalText().toStdString();
        ASSERT_EQ(profileFolderCount(), 1);
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return childProcesses().empty(); }, 10000));
    EXPECT_EQ(entriesBelow(config), "");
    EXPECT_EQ(entriesBelow(cache), "");
    EXPECT_EQ(entriesBelow(home), "");
    EXPECT_EQ(entriesBelow(runtime), "tavrine-capture");
}
