// Capture throughput: a generated corpus of pages served on loopback, captured full-page as JPEG
// at quality 100 by the component at several concurrencies, and by a raw DevTools client with as
// many browsers in the same run. One line per case.
#include "loopback_server.h"
#include "raw_client.h"

#include "pagegrab_typelib.h"

#include "automation/client.h"
#include "automation/component.h"
#include "automation/events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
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
};

struct ComponentResult {
    int pages = 0;
    int failures = 0;
    qint64 bytes = 0;
    double seconds = 0;
    double processCpu = 0; ///< CPU seconds of this process (not the browsers): UI thread and pipe readers
    double uiCpu = 0; ///< of the UI thread alone
    double browserCpu = 0; ///< of the browsers
};

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

ComponentResult runComponent(const QStringList& urls, int concurrency)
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

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    qputenv("TAVRINE_REGISTRY", (scratch.path() + QStringLiteral("/registry")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("TAVRINE_CAPTURE_BROWSERS")) qputenv("TAVRINE_CAPTURE_BROWSERS", "8");
    QCoreApplication app(argc, argv);

    std::vector<int> concurrencies = {1, 4, 8};
    if (argc > 1) {
        concurrencies.clear();
        for (int i = 1; i < argc; ++i)
            concurrencies.push_back(std::max(1, atoi(argv[i])));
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
    std::printf("corpus: %d pages, 600-3500 px tall, full page JPEG q%d, 1024 wide\n", kPages, kQuality);
    for (int c : concurrencies) {
        // Warm-up (browsers started, tabs ready) is not measured, for either client.
        runComponent(urls.mid(0, c), c);
        const ComponentResult comp = runComponent(urls, c);
        // CAPTURE_BENCH_SKIP_RAW=1 measures the component alone (for quick comparisons of its own variants).
        const double rawCpu0 = cpuSeconds(RUSAGE_SELF);
        const capturebench::RawResult raw = qEnvironmentVariableIsSet("CAPTURE_BENCH_SKIP_RAW")
            ? capturebench::RawResult {}
            : capturebench::runRawClient(urls, c, kQuality);
        const double rawCpu = cpuSeconds(RUSAGE_SELF) - rawCpu0;
        const double compRate = comp.pages / comp.seconds;
        const double rawRate = raw.seconds > 0 ? raw.pages / raw.seconds : 0.0;
        std::printf("capture concurrency=%d pages=%d  component %.1f pages/s (%.2f s, %d failed, %.1f MB)"
                    "  raw client %.1f pages/s (%.2f s, %d failed)  ratio %.2f\n",
            c, kPages, compRate, comp.seconds, comp.failures, comp.bytes / 1048576.0, rawRate, raw.seconds,
            raw.failures, rawRate > 0 ? compRate / rawRate : 0.0);
        // CPU of this process only (browsers not included; the page server's thread is in both).
        std::printf("  own CPU per page: component %.2f ms (UI thread %.2f ms), raw client %.2f ms;"
                    " browsers' CPU per page: component %.1f ms, raw client %.1f ms\n",
            1000 * comp.processCpu / kPages, 1000 * comp.uiCpu / kPages, 1000 * rawCpu / kPages,
            1000 * comp.browserCpu / kPages, 1000 * raw.browserCpu / kPages);
        std::fflush(stdout);
    }
    return 0;
}
