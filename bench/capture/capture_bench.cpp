// Capture throughput: a generated corpus of pages served on loopback, captured full-page as JPEG
// at quality 100 by the component at several captures in flight (with or without a delay after
// each load), under the program's own pool sizing, and by a raw DevTools client with as many
// browsers as the pool started in the same run. One line per case, with the browsers and
// renderers seen at once and the peak memory.
#include "loopback_server.h"
#include "raw_client.h"

#include "pagegrab_typelib.h"

#include "browser_pool.h"

#include "automation/client.h"
#include "automation/component.h"
#include "automation/events.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace automation;
namespace tl = typelib::pagegrab;

namespace {

constexpr int kPages = 200;
constexpr int kQuality = 100;

// A deterministic page: header, gradients, an SVG, a table, a little script; `height` pixels tall.
QByteArray makePage(int index, int height)
{
    uint32_t seed = uint32_t(index) * 2654435761u + 1;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    auto colour = [&] {
        return QByteArray("rgb(") + QByteArray::number(rnd(256)) + "," + QByteArray::number(rnd(256)) + ","
            + QByteArray::number(rnd(256)) + ")";
    };
    QByteArray html = "<!doctype html><html><head><meta charset='utf-8'><title>Page " + QByteArray::number(index)
        + "</title><style>body{margin:0;font-family:sans-serif}"
          "header{height:120px;color:#fff;font-size:40px;padding:20px;background:linear-gradient(90deg,"
        + colour() + "," + colour()
        + ")}"
          "section{padding:16px}td{border:1px solid #888;padding:4px}</style></head><body>"
          "<div style='height:"
        + QByteArray::number(height)
        + "px;overflow:hidden'>"
          "<header>Generated page "
        + QByteArray::number(index)
        + "</header><section>"
          "<svg width='600' height='200'>";
    for (int i = 0; i < 12; ++i)
        html += "<circle cx='" + QByteArray::number(rnd(600)) + "' cy='" + QByteArray::number(rnd(200)) + "' r='"
            + QByteArray::number(10 + rnd(50)) + "' fill='" + colour() + "' fill-opacity='0.6'/>";
    html += "</svg><div id='note'></div><table>";
    const int rows = 5 + rnd(40);
    for (int r = 0; r < rows; ++r) {
        html += "<tr>";
        for (int c = 0; c < 6; ++c)
            html += "<td>cell " + QByteArray::number(r) + "." + QByteArray::number(c) + "</td>";
        html += "</tr>";
    }
    html += "</table>";
    for (int s = 0; s < 8; ++s)
        html += "<div style='height:" + QByteArray::number(150 + rnd(200))
            + "px;margin:8px 0;background:linear-gradient(" + QByteArray::number(rnd(360)) + "deg," + colour() + ","
            + colour() + ")'></div>";
    html += "</section></div><script>document.getElementById('note').textContent='rendered ' + "
            "(6*7);</script></body></html>";
    return html;
}

struct Capture {
    Dispatch object;
    EventBinding events;
    int code = 0;
    std::string text;
    QElapsedTimer since; ///< from SnapUrl
};

// Samples the process table from a thread of its own (never the thread whose captures are
// measured): browsers (children of this process) and renderers alive at once, and the peak memory
// of all descendants together (proportional set sizes, about once a second) and of this process
// (resident). Its CPU counts in the component's "own CPU" figures.
class ProcessSampler {
public:
    explicit ProcessSampler(int intervalMs = 250)
        : m_thread([this, intervalMs] {
            std::unique_lock lock(m_mutex);
            while (!m_stop) {
                lock.unlock();
                sample();
                lock.lock();
                m_wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_stop; });
            }
        })
    {
    }
    ~ProcessSampler()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    int mostBrowsers() const { return m_mostBrowsers; }
    int mostRenderers() const { return m_mostRenderers; }
    double peakChildrenMb() const { return double(m_peakChildrenKb) / 1024; }
    double peakSelfMb() const { return double(m_peakSelfKb) / 1024; }

private:
    static qint64 fieldKb(const QString& file, const QByteArray& key)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
        return 0;
    }
    void sample()
    {
        // Proportional set sizes cost a walk of every mapping: read every fourth sample only, so
        // the sampler takes little CPU from the browsers it measures.
        const bool withMemory = m_samples++ % 4 == 0;
        const std::map<int, capturebench::ProcessInfo> table = capturebench::processTable();
        const int self = int(getpid());
        int browsers = 0, renderers = 0;
        qint64 childrenKb = 0;
        for (const auto& [pid, info] : table) {
            if (info.zombie || !capturebench::isDescendant(table, pid)) continue;
            browsers += info.parent == self;
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains("--type=renderer")) ++renderers;
            if (withMemory) childrenKb += fieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
        }
        m_mostBrowsers = std::max(m_mostBrowsers.load(), browsers);
        m_mostRenderers = std::max(m_mostRenderers.load(), renderers);
        m_peakChildrenKb = std::max(m_peakChildrenKb.load(), childrenKb);
        m_peakSelfKb = std::max(m_peakSelfKb.load(), fieldKb(QStringLiteral("/proc/self/status"), "VmRSS:"));
    }

    std::atomic<int> m_mostBrowsers {0}, m_mostRenderers {0};
    std::atomic<qint64> m_peakChildrenKb {0}, m_peakSelfKb {0};
    int m_samples = 0; ///< on the sampling thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

struct ComponentResult {
    int pages = 0;
    int failures = 0;
    qint64 bytes = 0;
    double seconds = 0;
    double processCpu = 0; ///< CPU seconds of this process (not the browsers): UI thread and pipe readers
    double uiCpu = 0; ///< of the UI thread alone
    double browserCpu = 0; ///< of the browsers
    double slowestMs = 0; ///< the longest capture, SnapUrl to its outcome (a stalled tab shows here)
};

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

ComponentResult runComponent(const QStringList& urls, int concurrency, int delayMs)
{
    ComponentResult result;
    std::vector<std::unique_ptr<Capture>> inFlight(static_cast<size_t>(concurrency));
    int next = 0;
    auto startSlot = [&](size_t i) {
        inFlight[i].reset();
        if (next >= urls.size()) return;
        auto c = std::make_unique<Capture>();
        c->object = Dispatch::create(tl::kProgId);
        Capture* raw = c.get();
        c->events.onPosition(1, [raw](std::span<Variant> a) {
            if (a[1].toInt32() == 0) return;
            raw->code = a[1].toInt32();
            raw->text = a[0].toString();
        });
        c->events.connect(c->object.get());
        c->object.call(tl::id("SetAsync"), {Variant(int32_t(1))});
        c->object.call(tl::id("SetTimeOut"), {Variant(int32_t(40000))});
        c->object.call(tl::id("SetJPEGQuality"), {Variant(int32_t(kQuality))});
        c->object.call(tl::id("SetDelayTime"), {Variant(int32_t(delayMs))});
        c->since.start();
        c->object.call(tl::id("SnapUrl"), {Variant(urls[next++]), Variant("*")});
        inFlight[i] = std::move(c);
    };
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = cpuSeconds(RUSAGE_SELF), ui0 = cpuSeconds(RUSAGE_THREAD),
                 browsers0 = capturebench::descendantsCpu();
    for (size_t i = 0; i < inFlight.size(); ++i)
        startSlot(i);
    for (;;) {
        bool any = false;
        for (size_t i = 0; i < inFlight.size(); ++i) {
            if (!inFlight[i]) continue;
            any = true;
            if (inFlight[i]->code == 0) continue;
            result.slowestMs = std::max(result.slowestMs, inFlight[i]->since.nsecsElapsed() / 1e6);
            if (inFlight[i]->code == 1) {
                ++result.pages;
                result.bytes
                    += qint64(inFlight[i]->object.call(tl::id("GetImageBytes"), {Variant("*.jpg")}).bytes().size());
            } else {
                if (result.failures++ == 0) std::fprintf(stderr, "first failure: %s\n", inFlight[i]->text.c_str());
            }
            inFlight[i]->events.disconnect();
            startSlot(i);
        }
        if (!any) break;
        // Blocks until something arrives, as the program's run loop does. (The overload with a
        // time limit drops WaitForMoreEvents and would spin a core that the browsers need.)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    result.seconds = timer.elapsed() / 1000.0;
    result.processCpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    result.uiCpu = cpuSeconds(RUSAGE_THREAD) - ui0;
    result.browserCpu = capturebench::descendantsCpu() - browsers0;
    return result;
}

struct Case {
    int inFlight;
    int delayMs;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    qputenv("TAVRINE_REGISTRY", (scratch.path() + QStringLiteral("/registry")).toLocal8Bit());
    QCoreApplication app(argc, argv);

    // Arguments: captures in flight, optionally with a delay after each load ("32:1000").
    std::vector<Case> cases = {{8, 0}, {16, 1000}, {32, 1000}};
    if (argc > 1) {
        cases.clear();
        for (int i = 1; i < argc; ++i) {
            const QList<QByteArray> parts = QByteArray(argv[i]).split(':');
            cases.push_back({std::max(1, parts[0].toInt()), parts.size() > 1 ? std::max(0, parts[1].toInt()) : 0});
        }
    }
    CreateError why;
    if (failed(registerLibrary(
            (QCoreApplication::applicationDirPath() + QStringLiteral("/pagegrab.so")).toStdString(), &why))) {
        std::fprintf(stderr, "cannot register pagegrab.so: %s\n", why.message.c_str());
        return 1;
    }

    testpages::LoopbackServer server;
    QStringList urls;
    for (int i = 0; i < kPages; ++i) {
        const int height = 600 + (i * 2900) / (kPages - 1); // 600 to 3500 px
        const QByteArray path = "/p" + QByteArray::number(i) + ".html";
        server.addPage(path, makePage(i, height));
    }
    if (!server.start()) return 1;
    for (int i = 0; i < kPages; ++i)
        urls << server.url("/p" + QByteArray::number(i) + ".html");

    {
        // What creating and releasing one capture object costs (the program does it per capture).
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kPages; ++i)
            Dispatch::create(tl::kProgId);
        std::printf("create+release of a capture object: %.3f ms\n", t.nsecsElapsed() / 1e6 / kPages);
    }
    const pagecapture::BrowserPool::Bound bound = pagecapture::BrowserPool::configuredBound();
    std::printf("corpus: %d pages, 600-3500 px tall, full page JPEG q%d, 1024 wide; pool bound %d browsers x %d tabs"
                " (%d cores)\n",
        kPages, kQuality, bound.browsers, bound.tabsPerBrowser, QThread::idealThreadCount());
    for (const Case& k : cases) {
        const int c = k.inFlight;
        // Warm-up (browsers started, tabs ready) is not measured, for either client.
        runComponent(urls.mid(0, c), c, 0);
        ComponentResult comp;
        int browsersSeen = 0, renderersSeen = 0;
        double childrenMb = 0, selfMb = 0;
        {
            ProcessSampler sampler;
            comp = runComponent(urls, c, k.delayMs);
            browsersSeen = sampler.mostBrowsers();
            renderersSeen = sampler.mostRenderers();
            childrenMb = sampler.peakChildrenMb();
            selfMb = sampler.peakSelfMb();
        }
        const double compRate = comp.pages / comp.seconds;
        std::printf(
            "capture in-flight=%d delay=%d ms pages=%d  component %.1f pages/s (%.2f s, %d failed, %.1f MB)"
            " slowest %.0f ms; browsers %d, renderers %d at most; peak memory: browsers %.0f MB (PSS), bench %.0f MB\n",
            c, k.delayMs, kPages, compRate, comp.seconds, comp.failures, comp.bytes / 1048576.0, comp.slowestMs,
            browsersSeen, renderersSeen, childrenMb, selfMb);
        std::printf("  own CPU per page: component %.2f ms (UI thread %.2f ms); browsers' CPU per page %.1f ms\n",
            1000 * comp.processCpu / kPages, 1000 * comp.uiCpu / kPages, 1000 * comp.browserCpu / kPages);
        // The reference without a delay, with as many browsers as the pool started
        // (CAPTURE_BENCH_SKIP_RAW=1 measures the component alone).
        if (k.delayMs == 0 && !qEnvironmentVariableIsSet("CAPTURE_BENCH_SKIP_RAW")) {
            const int rawBrowsers = std::max(1, std::min(browsersSeen, c));
            const double rawCpu0 = cpuSeconds(RUSAGE_SELF);
            const capturebench::RawResult raw = capturebench::runRawClient(urls, rawBrowsers, kQuality);
            const double rawCpu = cpuSeconds(RUSAGE_SELF) - rawCpu0;
            const double rawRate = raw.seconds > 0 ? raw.pages / raw.seconds : 0.0;
            std::printf("  raw client with %d browsers: %.1f pages/s (%.2f s, %d failed)  component/raw %.2f;"
                        " own CPU per page %.2f ms, browsers' %.1f ms\n",
                rawBrowsers, rawRate, raw.seconds, raw.failures, rawRate > 0 ? compRate / rawRate : 0.0,
                1000 * rawCpu / kPages, 1000 * raw.browserCpu / kPages);
        }
        std::fflush(stdout);
    }
    return 0;
}
