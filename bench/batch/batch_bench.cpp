// The batch run end to end through the main window (offscreen) with the real controls and the
// capture component, over a generated corpus served on loopback, at several slot counts and with
// default settings: pages per second, time per stage, peak memory; beside it a raw DevTools client
// capturing the same pages with as many browsers. The default settings wait "DelayTime" (1000 ms)
// on every page before it is taken, which the raw client does not; so each slot count also runs
// once with no delay, the like-for-like comparison. Then a long run's memory every 100 pages.
//   batch_bench [--pages N] [--long N] [--threads 1,4,8] [--no-delay-run] [--long-delay MS]
//               [--max-viewer N]
// --max-viewer sets "MaxViewerCount" for the long run: the thumbnail strip keeps that many images
// (1000 by default), which is most of the long run's growth.
#include "batch/batch_run.h"
#include "batch/pipeline.h"
#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/link_rows.h"
#include "settings/settings.h"

#include "page_server.h"
#include "raw_client.h"

#include "automation/component.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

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

long procStatusKb(const char* field, int pid = 0)
{
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Proportional memory (shared pages split among their users) of one process.
long pssKb(int pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Memory of the browsers this process started (its children and their children), as proportional
// set sizes: the browser's processes share most of their pages, so resident sizes would count
// them once per process. The process table is read once per call; reading the memory maps is
// slow on a busy machine, so runBatch samples on a thread of its own, away from the run.
long browsersKb()
{
    QHash<int, QList<int>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        children[text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toInt()].append(pid);
    }
    long total = 0;
    QList<int> pending = children.value(int(getpid()));
    while (!pending.isEmpty()) {
        const int pid = pending.takeLast();
        total += pssKb(pid);
        pending += children.value(pid);
    }
    return total;
}

void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

struct RunResult {
    double seconds = 0;
    int success = 0;
    int boxes = 0;
    app::PipelineTimings timings;
    long peakKb = 0;
    long browsersKb = 0;
};

RunResult runBatch(const QStringList& urls, int threads, const QString& folder, int delayMs = -1,
    const std::function<void(app::frmMain&)>& onPump = {}, int maxViewerCount = -1)
{
    app::ScriptedDialogProvider dialogs; // a box must not hold the run; they are counted
    app::ScopedDialogProvider guard(&dialogs);
    auto form = std::make_unique<app::frmMain>(); // loads the settings: the defaults
    app::settings().ThreadsCount = threads;
    app::settings().OutputFolder = folder;
    if (delayMs >= 0) app::settings().DelayTime = delayMs;
    if (maxViewerCount >= 0) app::settings().MaxViewerCount = maxViewerCount;
    for (int i = 0; i < urls.size(); ++i)
        app::AppendLinkRow(form->lvwLinks, QStringLiteral("p%1").arg(i), urls[i]);
    form->UpdateRowCount();

    RunResult r;
    app::BatchHooks hooks;
    hooks.timings = &r.timings;
    if (onPump) {
        app::frmMain* f = form.get();
        hooks.pumpEvents = [f, &onPump] {
            QCoreApplication::processEvents();
            onPump(*f);
        };
    }
    resetPeakMemory();
    // The browsers' memory is sampled during the run; they may be gone by its end.
    // On a thread of its own: reading the browsers' memory maps takes long enough (tens of
    // milliseconds per process on a busy machine) to hold up the run it measures.
    std::atomic<bool> sampling {true};
    std::atomic<long> sampledKb {0};
    std::thread browserSampler([&] {
        while (sampling) {
            sampledKb = std::max(sampledKb.load(), browsersKb());
            for (int i = 0; i < 10 && sampling; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    QElapsedTimer clock;
    clock.start();
    app::StartSnapShots(*form, hooks);
    r.seconds = clock.nsecsElapsed() / 1e9;
    sampling = false;
    browserSampler.join();
    r.browsersKb = std::max(sampledKb.load(), browsersKb());
    r.peakKb = procStatusKb("VmHWM:");
    r.success = form->lblSuccessCount->text().toInt();
    r.boxes = int(dialogs.log().size());
    if (qEnvironmentVariableIsSet("BATCH_BENCH_VERBOSE"))
        for (int i = 1; i <= form->lvwLinks->rowCount(); ++i)
            std::printf("  row %d %s: %s\n", i, qPrintable(form->lvwLinks->row(i)->text(app::kColUrl)),
                qPrintable(form->lvwLinks->row(i)->text(app::kColStatus)));
    return r;
}

double msPer(int64_t ns, int n)
{
    return n > 0 ? ns / 1e6 / n : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAVRINE_REGISTRY", (root.path() + "/registry").toLocal8Bit());
    qputenv("TAVRINE_APP_FOLDER", (root.path() + "/app/").toLocal8Bit());
    QApplication application(argc, argv);

    int pages = 200, longPages = 1000, longDelay = -1, maxViewer = -1;
    bool noDelayRun = true;
    QList<int> threadCounts {1, 4, 8};
    QStringList args = application.arguments();
    if (args.removeAll(QStringLiteral("--no-delay-run")) > 0) noDelayRun = false;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--pages")
            pages = args[i + 1].toInt();
        else if (args[i] == "--long")
            longPages = args[i + 1].toInt();
        else if (args[i] == "--long-delay")
            longDelay = args[i + 1].toInt();
        else if (args[i] == "--max-viewer")
            maxViewer = args[i + 1].toInt();
        else if (args[i] == "--threads") {
            threadCounts.clear();
            for (const QString& t : args[i + 1].split(',', Qt::SkipEmptyParts))
                if (t.toInt() > 0) threadCounts << t.toInt();
        }
    }

    const QString bin = QCoreApplication::applicationDirPath();
    for (const char* lib : {"mirovexlib.so", "lumivane.so", "tessaro.so", "pagegrab.so"}) {
        automation::CreateError why;
        if (automation::failed(automation::registerLibrary((bin + "/" + lib).toStdString(), &why))) {
            std::fprintf(stderr, "cannot register %s: %s\n", lib, why.message.c_str());
            return 1;
        }
    }

    batchtest::PageServer server;
    const int corpus = std::max(pages, longPages);
    for (int i = 0; i < corpus; ++i)
        server.addPage("/page/" + QByteArray::number(i), makePage(i));
    if (!server.start()) {
        std::fprintf(stderr, "no loopback server\n");
        return 1;
    }
    QStringList urls;
    for (int i = 0; i < corpus; ++i)
        urls << server.url("/page/" + QByteArray::number(i));
    const QStringList corpusUrls = urls.mid(0, pages);

    app::LoadSettings();
    const int defaultDelay = app::settings().DelayTime;
    std::printf(
        "batch run, %d pages, default settings (capture delay \"DelayTime\" %d ms per page)\n", pages, defaultDelay);
    auto report = [&](const char* what, int threads, const RunResult& r, double rawRate) {
        const double rate = pages / r.seconds;
        std::printf("  %-18s threads=%d  %7.2f s  %6.2f pages/s  ok %d  boxes %d  per image: capture %.0f ms, "
                    "filters+effects %.1f ms, watermark+save+thumbnail %.1f ms  peak %ld MB (browsers %ld MB)  "
                    "ratio to raw %.2f\n",
            what, threads, r.seconds, rate, r.success, r.boxes, msPer(r.timings.captureNs, pages),
            msPer(r.timings.effectsNs, r.timings.images), msPer(r.timings.outputNs, r.timings.images), r.peakKb / 1024,
            r.browsersKb / 1024, rawRate > 0 ? rate / rawRate : 0.0);
        std::fflush(stdout);
    };
    for (int threads : pages > 0 ? threadCounts : QList<int>()) {
        const capturebench::RawResult raw = capturebench::runRawClient(corpusUrls, threads, 100);
        const double rawRate = raw.seconds > 0 ? raw.pages / raw.seconds : 0;
        std::printf("  %-18s threads=%d  %7.2f s  %6.2f pages/s  (%d failed; no delay, browsers started beforehand)\n",
            "raw client", threads, raw.seconds, rawRate, raw.failures);
        std::fflush(stdout);
        const QString out = root.path() + QStringLiteral("/out-%1").arg(threads);
        report("batch, defaults", threads, runBatch(corpusUrls, threads, out), rawRate);
        if (noDelayRun && defaultDelay != 0)
            report("batch, delay 0", threads, runBatch(corpusUrls, threads, out + "-nodelay", 0), rawRate);
    }

    if (longPages > 0) {
        std::printf("long run, %d pages, 4 slots, delay %s, MaxViewerCount %s: resident memory after every 100 pages\n",
            longPages, longDelay < 0 ? "default" : qPrintable(QString::number(longDelay)),
            maxViewer < 0 ? "default" : qPrintable(QString::number(maxViewer)));
        int next = 100;
        const RunResult r = runBatch(
            urls.mid(0, longPages), 4, root.path() + "/out-long", longDelay,
            [&](app::frmMain& f) {
                const int done = f.lblDoneCount->text().toInt();
                if (done < next) return;
                std::printf("  after %d pages: %ld MB (browsers %ld MB)\n", done, procStatusKb("VmRSS:") / 1024,
                    browsersKb() / 1024);
                std::fflush(stdout);
                next += 100;
            },
            maxViewer);
        std::printf("long run: %.1f s, %.2f pages/s, ok %d, peak %ld MB, per image: capture %.0f ms, "
                    "watermark+save+thumbnail %.1f ms\n",
            r.seconds, longPages / r.seconds, r.success, r.peakKb / 1024, msPer(r.timings.captureNs, longPages),
            msPer(r.timings.outputNs, r.timings.images));
    }
    return 0;
}
