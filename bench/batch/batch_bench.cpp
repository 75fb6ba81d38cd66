// The batch run end to end through the main window (offscreen) with the real controls and the
// capture component, over a generated corpus served on loopback, with the program's own browser
// pool sizing (TAVRINE_CAPTURE_BROWSERS should not be set). Every run reports pages per second,
// the time of every step of a row, the UI thread's longest stall, the time from a capture's end
// to the next SnapUrl of its slot, peak memory (this process resident, the browsers
// proportional), read on threads of their own so that the UI thread does not pay for them, and
// this process's resident memory as the run starts and once it has ended. The browsers' memory is
// read only in runs where it is a figure: reading it costs them CPU time.
//
// Every mode that sets two runs against each other repeats the pair (--repeat, 3 by default: one
// pair's ratio moves by 10-15 % from one pair to the next) and reports the median of the pairs'
// ratios with the lowest and highest; each ratio is taken between runs made side by side.
//
//   batch_bench figures [--pages N] [--repeat N]
//       In each repetition: DelayTime 0 at ThreadsCount 8 with thumbnail and with full-size output,
//       the capture component driven directly with 8 captures in flight, and the raw DevTools
//       client with as many browsers as the pool started for the batch (one tab in each, so one
//       capture in flight per browser: fewer than the batch's 8 slots when the pool started fewer
//       browsers and gave some of them two tabs), all on the same pages; DelayTime 1000 at
//       ThreadsCount 16 and 32 with peak memory against the pool's bound; then every figure against
//       its target, marked pass or fail, among them this process's resident memory once the
//       full-size run has ended against before it. The clients run under the same instruments as
//       the batch runs beside them. Each batch run and each run of the component is preceded by an
//       unmeasured warm-up run of its own on 64 other pages (browsers started and run in, as in a
//       user's second run; browsers keep getting faster over their first pages).
//   batch_bench long [--pages N] [--threads N] [--delay MS]
//       One long run (2000 pages at ThreadsCount 8 by default, default settings): every row
//       successful, this process's resident memory as capture 1000 and capture 2000 end, and the
//       browser processes left 40 s after the run.
//   batch_bench sweep [--pages N] [--threads 1,4,8] [--delay MS] [--full | --both] [--effect NAME] [--repeat N]
//       Per ThreadsCount, N pairs of a batch run and the raw client: without a delay the raw client
//       has as many browsers as the pool started for the batch, one capture in each; with a delay,
//       a browser per slot waiting as long after each load (pages per second and the browsers' peak
//       memory). --both: per ThreadsCount, N rounds of thumbnails, full size, full size and
//       thumbnails, each run on browsers of its own (idle browsers end after a second), and full
//       size / thumbnails from each round's geometric means (no raw client). --effect ErodeBorder
//       or Melt: that effect or filter on in every run.
//   batch_bench pair [--pages N] [--repeat N] [--full]
//       DelayTime 0 at ThreadsCount 8 and the capture component with 8 captures in flight, in
//       turn, N times: the ratio of each pair, their median and spread.
#include "batch/batch_run.h"
#include "batch/pipeline.h"
#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/link_rows.h"
#include "settings/settings.h"

#include "browser_pool.h"
#include "component_client.h"
#include "page_server.h"
#include "proc_stats.h"
#include "raw_client.h"
#include "ui_stall.h"

#include "automation/component.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

namespace {

using Step = app::PipelineTimings::Step;

// A deterministic page of text, blocks and a table, about 1500 CSS pixels tall.
QByteArray makePage(int index)
{
    uint32_t seed = uint32_t(index) * 2654435761u + 7;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    auto colour = [&] {
        return "rgb(" + QByteArray::number(rnd(256)) + "," + QByteArray::number(rnd(256)) + ","
            + QByteArray::number(rnd(256)) + ")";
    };
    QByteArray html = "<!doctype html><html><head><meta charset='utf-8'><title>Corpus " + QByteArray::number(index)
        + "</title></head><body style='margin:0;font-family:sans-serif'><h1 style='padding:20px;color:#fff;"
          "background:"
        + colour() + "'>Corpus page " + QByteArray::number(index) + "</h1>";
    for (int s = 0; s < 6; ++s) {
        html += "<p style='padding:0 20px'>";
        for (int w = 0; w < 60 + rnd(60); ++w)
            html += "word" + QByteArray::number(rnd(1000)) + " ";
        html
            += "</p><div style='height:" + QByteArray::number(80 + rnd(120)) + "px;background:" + colour() + "'></div>";
    }
    html += "<table>";
    for (int r = 0; r < 10; ++r) {
        html += "<tr>";
        for (int c = 0; c < 5; ++c)
            html += "<td>" + QByteArray::number(rnd(100000)) + "</td>";
        html += "</tr>";
    }
    return html + "</table></body></html>";
}

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const size_t low = size_t(at);
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

// The pool's size as it reports it (a debug line of the capture component each time its tabs or
// browsers change): the current size, and the peak since the last reset (a run's start).
class PoolSizeWatch {
public:
    static void install()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tavrine.pagecapture.browser.debug=true"));
        s_previous = qInstallMessageHandler(&PoolSizeWatch::handle);
    }
    static void resetPeak()
    {
        s_peakTabs = s_tabs;
        s_peakMostInOne = s_mostInOne;
    }
    static int peakTabs() { return s_peakTabs; }
    static int peakMostInOne() { return s_peakMostInOne; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        int tabs = 0, browsers = 0, most = 0;
        if (type == QtDebugMsg
            && std::sscanf(qPrintable(message), "capture pool: %d tabs in %d browsers, at most %d in one", &tabs,
                   &browsers, &most)
                == 3) {
            s_tabs = tabs;
            s_mostInOne = most;
            s_peakTabs = std::max(s_peakTabs, tabs);
            s_peakMostInOne = std::max(s_peakMostInOne, most);
            return;
        }
        if (type == QtDebugMsg
            && QLatin1String(context.category ? context.category : "") == QLatin1String("tavrine.pagecapture.browser"))
            return; // the category's other debug lines are not figures
        if (s_previous) s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline int s_tabs = 0, s_mostInOne = 0, s_peakTabs = 0, s_peakMostInOne = 0;
};

// The browsers (and tabs in each) the pool may use, and the memory its sizing allows them: its
// own rule, with the memory it reckons a browser and each rendered page need. The pool reports its
// bound as a count of browsers, or as browsers and tabs; both forms are read here.
struct PoolBound {
    int browsers = 0;
    int tabsPerBrowser = 1;
    long kb = 0;
};
template <class Pool> PoolBound boundOf()
{
    PoolBound bound;
    if constexpr (requires { Pool::configuredBound().tabsPerBrowser; }) {
        constexpr long kBrowserKb = 200 * 1024, kTabKb = 100 * 1024;
        const auto b = Pool::configuredBound();
        bound.browsers = b.browsers;
        bound.tabsPerBrowser = b.tabsPerBrowser;
        bound.kb = b.browsers * (kBrowserKb + b.tabsPerBrowser * kTabKb);
    } else {
        constexpr long kKbPerBrowser = 300 * 1024;
        bool set = false;
        bound.browsers = qEnvironmentVariableIntValue("TAVRINE_CAPTURE_BROWSERS", &set);
        if (!set || bound.browsers <= 0) bound.browsers = Pool::defaultMaxBrowsers();
        bound.kb = bound.browsers * kKbPerBrowser;
    }
    return bound;
}
PoolBound poolBound()
{
    return boundOf<pagecapture::BrowserPool>();
}

// Per slot: when its capture ended, and the time from then to its next SnapUrl.
class SlotGaps {
public:
    void ended(int slot)
    {
        grow(slot);
        m_endedNs[size_t(slot)] = nowNs();
    }
    void started(int slot)
    {
        grow(slot);
        if (const int64_t ended = std::exchange(m_endedNs[size_t(slot)], 0))
            m_gapsMs.push_back((nowNs() - ended) / 1e6);
    }
    const std::vector<double>& gapsMs() const { return m_gapsMs; }

private:
    void grow(int slot)
    {
        if (size_t(slot) >= m_endedNs.size()) m_endedNs.resize(size_t(slot) + 1, 0);
    }
    std::vector<int64_t> m_endedNs;
    std::vector<double> m_gapsMs;
};

struct RunConfig {
    int threads = 8;
    int delayMs = -1; ///< -1: the default setting
    bool fullSize = false;
    int maxViewerCount = -1; ///< -1: the default setting
    QString effect; ///< "ErodeBorder" or "Melt": switched on; empty: the default settings
    /// How often the browsers' proportional memory is read (0: never). Reading it walks every page
    /// they map, a quarter of a CPU second each time at eight browsers, taken from them: runs whose
    /// pages per second are set beside the clients (which read no memory) and the long run (which
    /// judges this process's memory) do not read it; the others twice a second (the browsers'
    /// memory rises to a level and stays there).
    int browserMemoryEveryMs = 500;
    /// Called on the UI thread as the n-th capture of the run (1-based) reports its end.
    std::function<void(int n)> onCaptureEnded;
};

RunConfig runConfig(int threads, int delayMs, bool fullSize = false)
{
    RunConfig c;
    c.threads = threads;
    c.delayMs = delayMs;
    c.fullSize = fullSize;
    if (delayMs == 0) c.browserMemoryEveryMs = 0;
    return c;
}

struct RunResult {
    int rows = 0;
    double seconds = 0;
    int success = 0;
    int boxes = 0;
    app::PipelineTimings timings;
    double stallMs = 0, stallP99Ms = 0;
    double stallAtSeconds = 0; ///< when the longest stall began, from the run's start
    int stallsOver50 = 0;
    std::vector<double> gapsMs;
    long peakOwnKb = 0, peakBrowsersKb = 0, peakTotalKb = 0;
    int peakBrowsers = 0; ///< browser processes started by the pool, at once
    int peakRenderers = 0; ///< their renderer processes, at once
    int peakTabs = 0, peakTabsInOne = 0; ///< the pool's tabs, and the most in one browser, at once
    QSet<int> browserPids;
    double processCpu = 0, uiCpu = 0, browserCpu = 0; ///< CPU seconds: this process, its UI thread, the browsers
    double samplerCpu = 0; ///< CPU seconds of the memory sampler's thread (part of processCpu)
    double cpusBusy = 0; ///< share of the usable CPUs' time at work over the run, whoever worked
    /// This process's resident memory as the run starts and once it has ended (the window still
    /// open), and the heap's data in use then: what a user's process holds between two runs.
    long ownBeforeKb = 0, ownAfterKb = 0;
    long ownBeforeWarmUpKb = 0; ///< resident before the run's warm-up run (0: none)
    double heapInUseAfterMb = 0;

    double rate() const { return seconds > 0 ? rows / seconds : 0; }
    double gapMedian() const { return quantile(gapsMs, 0.5); }
    double gapP95() const { return quantile(gapsMs, 0.95); }
};

// Clock ticks of the CPUs this process may use (from /proc/stat): at work (user, nice, system,
// irq, softirq, steal) and in all (those and idle, iowait).
struct CpuTicks {
    quint64 busy = 0, total = 0;
};
CpuTicks machineCpu()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    cpu_set_t set;
    CPU_ZERO(&set);
    const bool mask = sched_getaffinity(0, sizeof set, &set) == 0;
    CpuTicks ticks;
    for (const QByteArray& line : stat.readAll().split('\n')) {
        if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 9 || (mask && !CPU_ISSET(f[0].mid(3).toInt(), &set))) continue;
        const quint64 busy = f[1].toULongLong() + f[2].toULongLong() + f[3].toULongLong() + f[6].toULongLong()
            + f[7].toULongLong() + f[8].toULongLong();
        ticks.busy += busy;
        ticks.total += busy + f[4].toULongLong() + f[5].toULongLong();
    }
    return ticks;
}

RunResult runBatch(const QStringList& urls, const RunConfig& config, const QString& folder)
{
    app::ScriptedDialogProvider dialogs; // a box must not hold the run; they are counted
    app::ScopedDialogProvider guard(&dialogs);
    auto form = std::make_unique<app::frmMain>(); // loads the settings: the defaults
    app::settings().ThreadsCount = config.threads;
    app::settings().OutputFolder = folder;
    app::settings().FullSnapshot = config.fullSize ? 1 : 0;
    if (config.delayMs >= 0) app::settings().DelayTime = config.delayMs;
    if (config.maxViewerCount >= 0) app::settings().MaxViewerCount = config.maxViewerCount;
    if (config.effect == QLatin1String("ErodeBorder")) app::settings().EffectErodeBorder = 1;
    if (config.effect == QLatin1String("Melt")) app::settings().FilterMelt = 1;
    for (int i = 0; i < urls.size(); ++i)
        app::AppendLinkRow(form->lvwLinks, QStringLiteral("p%1").arg(i), urls[i]);
    form->UpdateRowCount();

    RunResult r;
    r.rows = int(urls.size());
    SlotGaps gaps;
    int ended = 0;
    app::BatchHooks hooks;
    hooks.timings = &r.timings;
    hooks.captureStarted = [&gaps](int slot) { gaps.started(slot); };
    hooks.captureEnded = [&](int slot) {
        gaps.ended(slot);
        if (config.onCaptureEnded) config.onCaptureEnded(++ended);
    };

    bench::resetPeakResident();
    PoolSizeWatch::resetPeak();
    bench::ProcessSampler sampler(200, config.browserMemoryEveryMs);
    bench::UiStallMonitor stalls;
    QElapsedTimer clock;
    const double cpu0 = bench::cpuSeconds(RUSAGE_SELF), ui0 = bench::cpuSeconds(RUSAGE_THREAD);
    const double browsers0 = bench::descendantsCpu();
    const CpuTicks machine0 = machineCpu();
    r.ownBeforeKb = bench::statusKb("VmRSS:");
    clock.start();
    app::StartSnapShots(*form, hooks);
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.ownAfterKb = bench::statusKb("VmRSS:");
    const struct mallinfo2 heap = mallinfo2();
    r.heapInUseAfterMb = double(heap.uordblks + heap.hblkhd) / (1 << 20);
    const CpuTicks machine1 = machineCpu();
    if (machine1.total > machine0.total)
        r.cpusBusy = double(machine1.busy - machine0.busy) / double(machine1.total - machine0.total);
    r.processCpu = bench::cpuSeconds(RUSAGE_SELF) - cpu0;
    r.uiCpu = bench::cpuSeconds(RUSAGE_THREAD) - ui0;
    r.browserCpu = bench::descendantsCpu() - browsers0;
    stalls.stop();
    sampler.stop();

    r.stallMs = stalls.longestMs();
    r.stallAtSeconds = stalls.longestAtSeconds();
    r.stallP99Ms = stalls.quantileMs(0.99);
    r.stallsOver50 = stalls.countOver(50);
    r.gapsMs = gaps.gapsMs();
    r.samplerCpu = sampler.cpuSeconds();
    r.peakOwnKb = std::max(bench::statusKb("VmHWM:"), sampler.peakOwnKb());
    r.peakBrowsersKb = sampler.peakChildrenKb();
    r.peakTotalKb = sampler.peakTotalKb();
    r.peakBrowsers = sampler.peakDirectChildren();
    r.peakRenderers = sampler.peakRenderers();
    r.peakTabs = PoolSizeWatch::peakTabs();
    r.peakTabsInOne = PoolSizeWatch::peakMostInOne();
    r.browserPids = sampler.directChildrenSeen();
    r.success = form->lblSuccessCount->text().toInt();
    r.boxes = int(dialogs.log().size());
    if (qEnvironmentVariableIsSet("BATCH_BENCH_VERBOSE"))
        for (int i = 1; i <= form->lvwLinks->rowCount(); ++i)
            std::printf("  row %d %s: %s\n", i, qPrintable(form->lvwLinks->row(i)->text(app::kColUrl)),
                qPrintable(form->lvwLinks->row(i)->text(app::kColStatus)));
    return r;
}

QString describe(const RunConfig& c)
{
    return QStringLiteral("ThreadsCount %1, DelayTime %2, %3%4")
        .arg(c.threads)
        .arg(c.delayMs < 0 ? QStringLiteral("default") : QString::number(c.delayMs))
        .arg(c.fullSize ? QStringLiteral("full size") : QStringLiteral("thumbnails"))
        .arg(c.effect.isEmpty() ? QString() : QStringLiteral(", ") + c.effect + QStringLiteral(" on"));
}

// CPU per page, from the run's CPU seconds: this process (its UI thread apart) and the browsers.
void printCpu(double processCpu, double uiCpu, double browserCpu, int pages)
{
    if (pages <= 0) return;
    std::printf("    CPU per page: this process %.1f ms (UI thread %.1f ms), browsers %.1f ms\n",
        processCpu * 1e3 / pages, uiCpu * 1e3 / pages, browserCpu * 1e3 / pages);
}

void printRun(const QString& what, const RunResult& r, const PoolBound& bound)
{
    std::printf("  %s: %d rows, ok %d, boxes %d, %.2f s, %.2f pages/s\n", qPrintable(what), r.rows, r.success, r.boxes,
        r.seconds, r.rate());
    std::printf("    UI thread: longest stall %.1f ms at %.1f s (%d over 50 ms, p99 %.1f ms); capture end to next "
                "SnapUrl: median %.2f ms, p95 %.2f ms (%zu)\n",
        r.stallMs, r.stallAtSeconds, r.stallsOver50, r.stallP99Ms, r.gapMedian(), r.gapP95(), r.gapsMs.size());
    if (r.peakBrowsersKb > 0)
        std::printf("    peak memory: batch process %ld MB resident, browsers %ld MB proportional (%d browser "
                    "processes; pool bound %d browsers x %d tabs, %ld MB), together %ld MB\n",
            r.peakOwnKb / 1024, r.peakBrowsersKb / 1024, r.peakBrowsers, bound.browsers, bound.tabsPerBrowser,
            bound.kb / 1024, r.peakTotalKb / 1024);
    else
        std::printf("    peak memory: batch process %ld MB resident (%d browser processes; the browsers' memory is not "
                    "read in this run)\n",
            r.peakOwnKb / 1024, r.peakBrowsers);
    if (r.ownBeforeWarmUpKb > 0)
        std::printf("    batch process resident: %.1f MB before the warm-up run, %.1f MB as the run started, %.1f MB "
                    "once it ended (heap in use %.1f MB)\n",
            r.ownBeforeWarmUpKb / 1024.0, r.ownBeforeKb / 1024.0, r.ownAfterKb / 1024.0, r.heapInUseAfterMb);
    else
        std::printf("    batch process resident: %.1f MB as the run started, %.1f MB once it ended (heap in use %.1f "
                    "MB)\n",
            r.ownBeforeKb / 1024.0, r.ownAfterKb / 1024.0, r.heapInUseAfterMb);
    printCpu(r.processCpu, r.uiCpu, r.browserCpu, r.rows);
    // How busy the CPUs this process may use were, and whether captures could spread over more tabs.
    const int cpus = bench::usableCpus();
    std::printf("    CPUs: %d usable, %.0f %% busy over the run (every process; this process and its live browsers "
                "%.0f %%); pool at its peak: %d tabs in %d browsers, at most %d in one (%d renderer processes)\n",
        cpus, 100 * r.cpusBusy, r.seconds > 0 ? 100 * (r.processCpu + r.browserCpu) / (r.seconds * cpus) : 0.0,
        r.peakTabs, r.peakBrowsers, r.peakTabsInOne, r.peakRenderers);
    std::printf("    memory sampler: %.1f ms CPU per page\n", r.samplerCpu * 1e3 / std::max(r.rows, 1));
    const app::PipelineTimings& t = r.timings;
    std::printf("    ms per row and step:");
    double pipelineMs = 0;
    for (int s = 0; s < app::PipelineTimings::kStepCount; ++s) {
        const int n = t.count[size_t(s)];
        const double ms = n > 0 ? t.ns[size_t(s)] / 1e6 / n : 0.0;
        if (s >= Step::ImageBytes) pipelineMs += ms;
        std::printf("%s %s %.1f", s == 0 ? "" : ",", app::PipelineTimings::stepName(Step(s)), ms);
    }
    std::printf("; image bytes to row end %.1f\n", pipelineMs);
    std::fflush(stdout);
}

// Runs `config` on the warm-up part of the corpus first (unmeasured), then on `urls`.
RunResult measuredRun(const QStringList& urls, const QStringList& warmUp, const RunConfig& config,
    const QString& folder, const PoolBound& bound, const QString& label)
{
    RunConfig quiet = config;
    quiet.onCaptureEnded = nullptr;
    const long beforeKb = bench::statusKb("VmRSS:");
    runBatch(warmUp, quiet, folder + QStringLiteral("-warm"));
    RunResult r = runBatch(urls, config, folder);
    r.ownBeforeWarmUpKb = beforeKb;
    printRun(label + QStringLiteral(" (") + describe(config) + QLatin1Char(')'), r, bound);
    return r;
}

// Runs a client (the component driven directly, the raw DevTools client) under the instruments a
// batch run at DelayTime 0 carries (this process's memory read every 200 ms, the UI-thread stall
// monitor), so that both sides of a ratio pay for the same measuring.
template <class Run> auto underInstruments(Run run)
{
    bench::ProcessSampler sampler(200, 0);
    bench::UiStallMonitor stalls;
    auto result = run();
    stalls.stop();
    sampler.stop();
    return result;
}

// The capture component driven directly at 8 captures in flight on `urls`, measured under the
// instruments after an unmeasured warm-up of its own on `warmUp`.
capturebench::ComponentResult measuredComponentRun(const QStringList& urls, const QStringList& warmUp)
{
    capturebench::runComponentClient(warmUp, 8, 100);
    return underInstruments([&] { return capturebench::runComponentClient(urls, 8, 100); });
}

double rateOf(const capturebench::ComponentResult& c)
{
    return c.seconds > 0 ? c.pages / c.seconds : 0;
}

// The raw client beside a batch run without a delay: as many browsers as the pool started for the
// batch, one tab (one capture in flight) in each, so fewer captures in flight than the batch's
// slots when the pool started fewer browsers and gave some of them more tabs. Under the same
// instruments as the batch run.
struct RawBeside {
    int browsers = 0;
    capturebench::RawResult result;
    double rate = 0;
};
RawBeside rawBesideThePool(const QStringList& corpus, const RunResult& batch)
{
    RawBeside raw;
    raw.browsers = std::max(batch.peakBrowsers, 1);
    raw.result = underInstruments([&] { return capturebench::runRawClient(corpus, raw.browsers, 100); });
    raw.rate = raw.result.seconds > 0 ? raw.result.pages / raw.result.seconds : 0;
    return raw;
}

double median(std::vector<double> v)
{
    return quantile(std::move(v), 0.5);
}

/// A figure over the repetitions: its median, lowest and highest value.
struct Spread {
    double median = 0, low = 0, high = 0;
    size_t count = 0;
};
Spread spreadOf(const std::vector<double>& values)
{
    Spread s;
    s.count = values.size();
    if (values.empty()) return s;
    s.median = median(values);
    s.low = *std::min_element(values.begin(), values.end());
    s.high = *std::max_element(values.begin(), values.end());
    return s;
}
/// "1.02x (0.97-1.08x, 11 % apart, 3 pairs)"; a value of one repetition alone says so.
QString spreadText(const Spread& s, const char* unit, const char* of)
{
    if (s.count <= 1) return QString::asprintf("%.2f%s (one repetition: no spread)", s.median, unit);
    return QString::asprintf("%.2f%s (%.2f-%.2f%s, %.0f %% apart, %zu %s)", s.median, unit, s.low, s.high, unit,
        s.median > 0 ? 100 * (s.high - s.low) / s.median : 0.0, s.count, of);
}
double ratio(double a, double b)
{
    return b > 0 ? a / b : 0.0;
}
/// The ratio of each pair run side by side, a[i] / b[i].
std::vector<double> pairRatios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        r.push_back(ratio(a[i], b[i]));
    return r;
}
std::vector<double> ratesOf(const std::vector<RunResult>& runs)
{
    std::vector<double> v;
    for (const RunResult& r : runs)
        v.push_back(r.rate());
    return v;
}
/// The raw client's browsers over the repetitions: "6", or "5-6" when the pool started a different
/// number in some of them.
QString browsersText(const std::vector<int>& browsers)
{
    if (browsers.empty()) return QStringLiteral("0");
    const auto [low, high] = std::minmax_element(browsers.begin(), browsers.end());
    return *low == *high ? QString::number(*low) : QStringLiteral("%1-%2").arg(*low).arg(*high);
}

QString gapText(const RunResult& r)
{
    return r.gapsMs.empty() ? QStringLiteral("no samples")
                            : QString::asprintf("%.2f ms (p95 %.1f)", r.gapMedian(), r.gapP95());
}

struct Verdicts {
    int failed = 0;
    void row(const char* figure, const QString& value, const char* target, bool pass)
    {
        if (!pass) ++failed;
        std::printf("  %-6s %-14s %-44s %s\n", pass ? "pass" : "FAIL", target, qPrintable(value), figure);
    }
};

int figures(const QStringList& corpus, const QStringList& warmUp, const QString& root, int repeat)
{
    const PoolBound bound = poolBound();
    std::printf("figures: %lld pages each run, %d repeat(s), pool sizing of the program (bound %d browsers x %d "
                "tabs, %ld MB)\n",
        qlonglong(corpus.size()), repeat, bound.browsers, bound.tabsPerBrowser, bound.kb / 1024);
    std::fflush(stdout);
    std::vector<RunResult> thumbs, full, delay16, delay32;
    std::vector<double> componentRates, rawRates;
    std::vector<int> rawBrowsers;
    for (int rep = 1; rep <= repeat; ++rep) {
        const QString run = QStringLiteral("run %1").arg(rep);
        const QString out = root + QStringLiteral("/out-%1").arg(rep);
        thumbs.push_back(measuredRun(corpus, warmUp, runConfig(8, 0), out + "-t8", bound, run));

        const capturebench::ComponentResult comp = measuredComponentRun(corpus, warmUp);
        componentRates.push_back(rateOf(comp));
        std::printf("  %s: capture component driven directly, 8 in flight, same pages: %d ok, %d failed, %.2f s, "
                    "%.2f pages/s\n",
            qPrintable(run), comp.pages, comp.failures, comp.seconds, componentRates.back());
        printCpu(comp.processCpu, comp.uiCpu, comp.browserCpu, comp.pages);

        const RawBeside raw = rawBesideThePool(corpus, thumbs.back());
        rawRates.push_back(raw.rate);
        rawBrowsers.push_back(raw.browsers);
        std::printf("  %s: raw DevTools client, %d browsers with one tab each (%d captures in flight; as many browsers "
                    "as the pool started for the batch's 8 slots), same pages: %d ok, %d failed, %.2f s, %.2f "
                    "pages/s\n",
            qPrintable(run), raw.browsers, raw.browsers, raw.result.pages, raw.result.failures, raw.result.seconds,
            raw.rate);
        std::fflush(stdout);

        full.push_back(measuredRun(corpus, warmUp, runConfig(8, 0, true), out + "-f8", bound, run));
        delay16.push_back(measuredRun(corpus, warmUp, runConfig(16, 1000), out + "-d16", bound, run));
        delay32.push_back(measuredRun(corpus, warmUp, runConfig(32, 1000), out + "-d32", bound, run));
    }

    // Each ratio is taken within a repetition (its runs side by side), then the median of those.
    const std::vector<double> thumbRates = ratesOf(thumbs), fullRates = ratesOf(full);
    const Spread toComponent = spreadOf(pairRatios(thumbRates, componentRates));
    const Spread toRaw = spreadOf(pairRatios(thumbRates, rawRates));
    const Spread fullToThumbs = spreadOf(pairRatios(fullRates, thumbRates));
    const Spread d16 = spreadOf(ratesOf(delay16)), d32 = spreadOf(ratesOf(delay32));
    const QString rawName = browsersText(rawBrowsers);

    std::printf("\nsummary over %d repetition(s): each value is the median, with the lowest and highest and how far "
                "apart they are; a ratio is taken within each repetition\n",
        repeat);
    std::printf("  pages/s: batch thumbnails %s, full size %s; capture component at 8 in flight %s; raw client with "
                "%s browsers, one capture in each, %s\n",
        qPrintable(spreadText(spreadOf(thumbRates), "", "runs")),
        qPrintable(spreadText(spreadOf(fullRates), "", "runs")),
        qPrintable(spreadText(spreadOf(componentRates), "", "runs")), qPrintable(rawName),
        qPrintable(spreadText(spreadOf(rawRates), "", "runs")));
    std::printf("  %-6s %-14s %-44s %s\n", "result", "target", "value", "figure");
    Verdicts v;
    v.row("DelayTime 0, ThreadsCount 8: batch / capture component with 8 captures in flight",
        spreadText(toComponent, "x", "pairs"), ">= 0.95x", toComponent.median >= 0.95);
    v.row(qPrintable(QStringLiteral("DelayTime 0, ThreadsCount 8: batch / raw client with %1 browsers, one tab each "
                                    "(%1 captures in flight against the batch's 8)")
                         .arg(rawName)),
        spreadText(toRaw, "x", "pairs"), ">= 1.00x", toRaw.median >= 1.0);
    v.row("DelayTime 0, ThreadsCount 8: full size / thumbnails", spreadText(fullToThumbs, "x", "pairs"), ">= 0.80x",
        fullToThumbs.median >= 0.8);
    v.row("DelayTime 1000, ThreadsCount 16: pages/s", spreadText(d16, "", "runs"), ">= 10", d16.median >= 10);
    v.row("DelayTime 1000, ThreadsCount 32: pages/s", spreadText(d32, "", "runs"), ">= 16", d32.median >= 16);
    // Once a full-size run is over its pages' memory is the system's again: the process holds about
    // what it held before (the thumbnail run before it had already loaded everything else).
    for (size_t i = 0; i < full.size(); ++i) {
        const RunResult& r = full[i];
        v.row(qPrintable(QStringLiteral("batch process resident once the full-size run has ended, against before its "
                                        "warm-up run (run %1)")
                             .arg(i + 1)),
            QString::asprintf("%.0f / %.0f MB", r.ownAfterKb / 1024.0, r.ownBeforeWarmUpKb / 1024.0), "within 32 MB",
            r.ownAfterKb - r.ownBeforeWarmUpKb <= 32 * 1024);
    }
    for (const auto& [name, runs] : {std::pair {"ThreadsCount 16", &delay16}, std::pair {"ThreadsCount 32", &delay32}})
        for (const RunResult& r : *runs)
            v.row(qPrintable(QStringLiteral("DelayTime 1000, %1: browsers' peak memory / pool bound").arg(name)),
                QString::asprintf("%ld / %ld MB", r.peakBrowsersKb / 1024, bound.kb / 1024), "under bound",
                r.peakBrowsersKb <= bound.kb);
    const std::pair<const char*, const std::vector<RunResult>*> all[]
        = {{"ThreadsCount 8, DelayTime 0, thumbnails", &thumbs}, {"ThreadsCount 8, DelayTime 0, full size", &full},
            {"ThreadsCount 16, DelayTime 1000", &delay16}, {"ThreadsCount 32, DelayTime 1000", &delay32}};
    for (const auto& [name, runs] : all) {
        for (size_t i = 0; i < runs->size(); ++i) {
            const RunResult& r = (*runs)[i];
            const QString label = QStringLiteral("%1 (run %2)").arg(QLatin1String(name)).arg(i + 1);
            v.row(qPrintable(QStringLiteral("rows successful, ") + label),
                QStringLiteral("%1 / %2").arg(r.success).arg(r.rows), "all", r.success == r.rows);
            v.row(qPrintable(QStringLiteral("UI thread's longest stall, ") + label),
                QString::asprintf("%.1f ms", r.stallMs), "< 50 ms", r.stallMs < 50);
            v.row(qPrintable(QStringLiteral("capture end to next SnapUrl median, ") + label), gapText(r), "< 5 ms",
                !r.gapsMs.empty() && r.gapMedian() < 5);
        }
    }
    std::printf("%d figure(s) short of target\n", v.failed);
    std::fflush(stdout);
    return 0;
}

int longRun(const QStringList& urls, const QString& root, int threads, int delayMs)
{
    const int pages = int(urls.size());
    const int middle = pages / 2;
    std::printf("long run: %d pages, ThreadsCount %d, DelayTime %s, otherwise default settings\n", pages, threads,
        delayMs < 0 ? "default" : qPrintable(QString::number(delayMs)));
    std::fflush(stdout);
    long rssMiddleKb = 0, rssEndKb = 0;
    RunConfig config = runConfig(threads, delayMs);
    config.browserMemoryEveryMs = 0;
    const int every = std::max(pages / 8, 1);
    QElapsedTimer since;
    since.start();
    config.onCaptureEnded = [&](int n) {
        // One small file read on the UI thread, a handful of times in the run.
        if (n != middle && n != pages && n % every != 0) return;
        const long rss = bench::statusKb("VmRSS:");
        if (n == middle) rssMiddleKb = rss;
        if (n == pages) rssEndKb = rss;
        // The heap's own account tells data still held from memory the allocator keeps free.
        const struct mallinfo2 heap = mallinfo2();
        std::printf("    capture %d ended at %.0f s: batch process %.1f MB resident (heap: %.1f MB in use, %.1f MB "
                    "free in its arenas)\n",
            n, since.elapsed() / 1000.0, rss / 1024.0, double(heap.uordblks + heap.hblkhd) / (1 << 20),
            double(heap.fordblks) / (1 << 20));
        std::fflush(stdout);
    };
    const PoolBound bound = poolBound();
    const RunResult r = runBatch(urls, config, root + QStringLiteral("/out-long"));
    const long afterRunKb = bench::statusKb("VmRSS:");
    printRun(QStringLiteral("long run"), r, bound);
    std::printf("    after the run: batch process %.1f MB resident\n", afterRunKb / 1024.0);

    // The pool ends idle browsers on its own timer: the event loop runs while we wait.
    std::printf("  waiting 40 s for the browsers to end...\n");
    std::fflush(stdout);
    QEventLoop wait;
    QTimer::singleShot(40000, &wait, &QEventLoop::quit);
    wait.exec();
    const int left = bench::leftoverProcesses(r.browserPids);

    const double growthMb = (rssEndKb - rssMiddleKb) / 1024.0;
    Verdicts v;
    std::printf("\nsummary\n  %-6s %-14s %-44s %s\n", "result", "target", "value", "figure");
    v.row("rows successful", QStringLiteral("%1 / %2").arg(r.success).arg(pages), "all", r.success == pages);
    v.row(qPrintable(QStringLiteral("resident memory, capture %1 -> capture %2").arg(middle).arg(pages)),
        QString::asprintf("%.1f -> %.1f MB (%+.1f)", rssMiddleKb / 1024.0, rssEndKb / 1024.0, growthMb), "within 10 MB",
        rssMiddleKb > 0 && rssEndKb > 0 && std::abs(growthMb) <= 10);
    v.row("browser processes left 40 s after the run", QString::number(left), "0", left == 0);
    v.row("UI thread's longest stall", QString::asprintf("%.1f ms", r.stallMs), "< 50 ms", r.stallMs < 50);
    v.row("capture end to next SnapUrl median", gapText(r), "< 5 ms", !r.gapsMs.empty() && r.gapMedian() < 5);
    std::printf("%d figure(s) short of target\n", v.failed);
    std::fflush(stdout);
    return 0;
}

// Waits (up to half a minute) until none of this process's browsers is left: the pool ends idle
// ones after the short limit main sets for --both.
void awaitNoBrowsers()
{
    QElapsedTimer waited;
    waited.start();
    while (!bench::liveDescendants(bench::processTable(), int(getpid())).isEmpty() && waited.elapsed() < 30000) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

int sweep(const QStringList& corpus, const QStringList& warmUp, const QString& root, const QList<int>& threadCounts,
    int delayMs, bool fullSize, bool both, const QString& effect, int repeat)
{
    const PoolBound bound = poolBound();
    std::vector<std::pair<int, double>> rates;
    Verdicts v;
    for (int threads : threadCounts) {
        RunConfig config = runConfig(threads, delayMs, fullSize);
        config.effect = effect;
        if (both) {
            // Thumbnails, full size, full size, thumbnails, each on browsers started for it: of two
            // runs in one process the second goes slower, with fresh browsers as well, so each kind
            // takes each place once. Each round gives one ratio, of the geometric means of its pairs.
            std::vector<double> ratios;
            for (int rep = 1; rep <= repeat; ++rep) {
                double thumbs[2] = {}, full[2] = {};
                int at = 0;
                for (const bool fullSize : {false, true, true, false}) {
                    awaitNoBrowsers();
                    config.fullSize = fullSize;
                    const RunResult r = measuredRun(corpus, warmUp, config,
                        root + QStringLiteral("/out-%1-%2-%3").arg(threads).arg(rep).arg(at), bound,
                        QStringLiteral("round %1").arg(rep));
                    (fullSize ? full : thumbs)[at / 2] = r.rate();
                    ++at;
                }
                ratios.push_back(ratio(std::sqrt(full[0] * full[1]), std::sqrt(thumbs[0] * thumbs[1])));
                std::printf("  ThreadsCount %d, round %d: full size / thumbnails %.2fx (full size second %.2fx, first "
                            "%.2fx)\n",
                    threads, rep, ratios.back(), ratio(full[0], thumbs[0]), ratio(full[1], thumbs[1]));
                std::fflush(stdout);
            }
            std::printf("ThreadsCount %d: full size / thumbnails %s\n", threads,
                qPrintable(spreadText(spreadOf(ratios), "x", "rounds")));
            continue;
        }
        std::vector<double> batchRates, rawRates;
        std::vector<long> batchBrowsersKb, rawBrowsersKb;
        std::vector<int> rawBrowsers;
        for (int rep = 1; rep <= repeat; ++rep) {
            const RunResult r = measuredRun(corpus, warmUp, config,
                root + QStringLiteral("/out-%1-%2").arg(threads).arg(rep), bound, QStringLiteral("run %1").arg(rep));
            batchRates.push_back(r.rate());
            if (delayMs > 0) {
                // With a delay the peer gives every slot a browser of its own, waiting as long after
                // each load; its memory is read as often as the batch run's.
                const capturebench::RawResult raw = underInstruments([&] {
                    return capturebench::runRawClient(corpus, threads, 100, delayMs, config.browserMemoryEveryMs);
                });
                rawRates.push_back(raw.seconds > 0 ? raw.pages / raw.seconds : 0);
                rawBrowsers.push_back(threads);
                batchBrowsersKb.push_back(r.peakBrowsersKb);
                rawBrowsersKb.push_back(raw.peakBrowsersKb);
                std::printf(
                    "  run %d: raw client, %d browsers with one tab each (a browser per slot), %d ms after each "
                    "load: %.2f pages/s (%d failed), browsers %ld MB proportional; batch / raw %.2fx\n",
                    rep, threads, delayMs, rawRates.back(), raw.failures, raw.peakBrowsersKb / 1024,
                    ratio(r.rate(), rawRates.back()));
            } else {
                const RawBeside raw = rawBesideThePool(corpus, r);
                rawRates.push_back(raw.rate);
                rawBrowsers.push_back(raw.browsers);
                std::printf("  run %d: raw client, %d browsers with one tab each (%d captures in flight against the "
                            "batch's %d slots; as many browsers as the pool started), no delay: %.2f pages/s (%d "
                            "failed); batch / raw %.2fx\n",
                    rep, raw.browsers, raw.browsers, threads, raw.rate, raw.result.failures, ratio(r.rate(), raw.rate));
            }
            std::fflush(stdout);
        }
        const Spread toRaw = spreadOf(pairRatios(batchRates, rawRates));
        rates.emplace_back(threads, median(batchRates));
        const QString rawName = browsersText(rawBrowsers);
        std::printf("ThreadsCount %d: batch %s pages/s; raw client with %s browsers, one tab each, %s pages/s; batch / "
                    "raw %s\n",
            threads, qPrintable(spreadText(spreadOf(batchRates), "", "runs")), qPrintable(rawName),
            qPrintable(spreadText(spreadOf(rawRates), "", "runs")), qPrintable(spreadText(toRaw, "x", "pairs")));
        if (delayMs > 0) {
            const QString name = QStringLiteral("ThreadsCount %1, DelayTime %2").arg(threads).arg(delayMs);
            v.row(qPrintable(name + QStringLiteral(": batch / raw client with a browser per slot")),
                spreadText(toRaw, "x", "pairs"), ">= 1.00x", toRaw.median >= 1.0);
            std::vector<double> memoryRatios;
            for (size_t i = 0; i < batchBrowsersKb.size(); ++i)
                memoryRatios.push_back(
                    rawBrowsersKb[i] > 0 ? double(batchBrowsersKb[i]) / double(rawBrowsersKb[i]) : 0.0);
            const Spread memory = spreadOf(memoryRatios);
            v.row(qPrintable(name + QStringLiteral(": browsers' peak memory, batch / raw client")),
                spreadText(memory, "x", "pairs"), "< 1.00x", memory.median > 0 && memory.median < 1.0);
        }
        std::fflush(stdout);
    }
    // Pages per second of each ThreadsCount against the first (the scaling of the run), from the medians.
    for (size_t i = 1; i < rates.size(); ++i)
        std::printf("ThreadsCount %d / ThreadsCount %d: %.2fx (medians)\n", rates[i].first, rates[0].first,
            ratio(rates[i].second, rates[0].second));
    if (delayMs > 0 && !both) std::printf("%d figure(s) short of target\n", v.failed);
    return 0;
}

int pair(const QStringList& corpus, const QStringList& warmUp, const QString& root, int repeat, bool fullSize)
{
    const PoolBound bound = poolBound();
    std::vector<double> ratios;
    for (int rep = 1; rep <= repeat; ++rep) {
        const QString run = QStringLiteral("run %1").arg(rep);
        const RunResult r = measuredRun(
            corpus, warmUp, runConfig(8, 0, fullSize), root + QStringLiteral("/out-pair-%1").arg(rep), bound, run);
        const capturebench::ComponentResult comp = measuredComponentRun(corpus, warmUp);
        const double compRate = rateOf(comp);
        ratios.push_back(ratio(r.rate(), compRate));
        std::printf("  %s: capture component with 8 captures in flight: %.2f pages/s; batch / component %.2fx\n",
            qPrintable(run), compRate, ratios.back());
        printCpu(comp.processCpu, comp.uiCpu, comp.browserCpu, comp.pages);
        std::fflush(stdout);
    }
    std::printf("batch / component: %s\n", qPrintable(spreadText(spreadOf(ratios), "x", "pairs")));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAVRINE_REGISTRY", (root.path() + "/registry").toLocal8Bit());
    qputenv("TAVRINE_APP_FOLDER", (root.path() + "/app/").toLocal8Bit());
    QApplication application(argc, argv);
    PoolSizeWatch::install();

    QStringList args = application.arguments().mid(1);
    const QString mode
        = args.isEmpty() || args.first().startsWith(QLatin1String("--")) ? QStringLiteral("figures") : args.takeFirst();
    const bool fullSize = args.removeAll(QStringLiteral("--full")) > 0;
    const bool both = args.removeAll(QStringLiteral("--both")) > 0;
    // Browsers idle for a second end, so that each run of a pair starts its own.
    if (both && !qEnvironmentVariableIsSet("TAVRINE_CAPTURE_IDLE_MS")) qputenv("TAVRINE_CAPTURE_IDLE_MS", "1000");
    QString effect;
    if (const qsizetype at = args.indexOf(QStringLiteral("--effect")); at >= 0 && at + 1 < args.size()) {
        effect = args[at + 1];
        args.remove(at, 2);
        if (effect != QLatin1String("ErodeBorder") && effect != QLatin1String("Melt")) {
            std::fprintf(stderr, "--effect takes ErodeBorder or Melt\n");
            return 2;
        }
    }
    int pages = mode == QLatin1String("long") ? 2000 : 200;
    // Three repetitions: the ratio of one pair of runs moves by 10-15 % from one pair to the next.
    int repeat = 3, delay = -1;
    QList<int> threadCounts {mode == QLatin1String("long") ? 8 : 1};
    if (mode == QLatin1String("sweep")) threadCounts = {1, 4, 8};
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--pages"))
            pages = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--repeat"))
            repeat = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--delay"))
            delay = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--threads")) {
            threadCounts.clear();
            for (const QString& t : args[i + 1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (t.toInt() > 0) threadCounts << t.toInt();
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (mode != QLatin1String("figures") && mode != QLatin1String("long") && mode != QLatin1String("sweep")
        && mode != QLatin1String("pair")) {
        std::fprintf(stderr,
            "usage: batch_bench [figures|long|sweep|pair] [--pages N] [--repeat N (3)] [--threads a,b] "
            "[--delay MS] [--full | --both] [--effect ErodeBorder|Melt]\n");
        return 2;
    }
    if (qEnvironmentVariableIsSet("TAVRINE_CAPTURE_BROWSERS"))
        std::printf("note: TAVRINE_CAPTURE_BROWSERS is set; the pool does not use the program's own sizing\n");

    const QString bin = QCoreApplication::applicationDirPath();
    for (const char* lib : {"mirovexlib.so", "lumivane.so", "tessaro.so", "pagegrab.so"}) {
        automation::CreateError why;
        if (automation::failed(automation::registerLibrary((bin + "/" + lib).toStdString(), &why))) {
            std::fprintf(stderr, "cannot register %s: %s\n", lib, why.message.c_str());
            return 1;
        }
    }

    // The measured pages, then as many others for the warm-up runs.
    batchtest::PageServer server;
    const int warmPages = 64;
    for (int i = 0; i < pages + warmPages; ++i)
        server.addPage("/page/" + QByteArray::number(i), makePage(i));
    if (!server.start()) {
        std::fprintf(stderr, "no loopback server\n");
        return 1;
    }
    QStringList corpus, warmUp;
    for (int i = 0; i < pages + warmPages; ++i)
        (i < pages ? corpus : warmUp) << server.url("/page/" + QByteArray::number(i));

    app::LoadSettings();
    std::printf("batch run over %d generated pages on loopback; default settings except where named "
                "(default DelayTime %d ms)\n",
        pages, app::settings().DelayTime);
    if (mode == QLatin1String("figures")) return figures(corpus, warmUp, root.path(), repeat);
    if (mode == QLatin1String("pair")) return pair(corpus, warmUp, root.path(), repeat, fullSize);
    if (mode == QLatin1String("long")) return longRun(corpus, root.path(), threadCounts.value(0, 8), delay);
    return sweep(corpus, warmUp, root.path(), threadCounts, delay, fullSize, both, effect, repeat);
}
