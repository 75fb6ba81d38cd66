// Capture throughput: a generated corpus of pages served on loopback, captured full-page as JPEG
// at quality 100 by the component at several captures in flight (with or without a delay after
// each load), under the program's own pool sizing, and by a raw DevTools client with as many
// browsers as the pool started in the same run. One line per case, with the browsers seen at once
// and the peak memory.
#include "component_client.h"
#include "loopback_server.h"
#include "proc_stats.h"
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

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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
        capturebench::runComponentClient(urls.mid(0, c), c, kQuality);
        capturebench::ComponentResult comp;
        int browsersSeen = 0;
        double childrenMb = 0, selfMb = 0;
        {
            // Memory is read on the sampler's own thread; its CPU counts in "own CPU" below.
            bench::ProcessSampler sampler(500);
            comp = capturebench::runComponentClient(urls, c, kQuality, k.delayMs);
            sampler.stop();
            browsersSeen = sampler.peakDirectChildren();
            childrenMb = sampler.peakChildrenKb() / 1024.0;
            selfMb = sampler.peakOwnKb() / 1024.0;
        }
        const double compRate = comp.pages / comp.seconds;
        std::printf("capture in-flight=%d delay=%d ms pages=%d  component %.1f pages/s (%.2f s, %d failed, %.1f MB)"
                    " slowest %.0f ms; browsers %d at most; peak memory: browsers %.0f MB (PSS), bench %.0f MB\n",
            c, k.delayMs, kPages, compRate, comp.seconds, comp.failures, comp.bytes / 1048576.0, comp.slowestMs,
            browsersSeen, childrenMb, selfMb);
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
