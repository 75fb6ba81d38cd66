// Opening the folder viewer on a folder of JPEG captures: how long the window takes to show its
// page, and the longest time the UI thread did not answer while the thumbnails loaded (measured by
// a 2 ms timer: the longest gap between its ticks, less the interval).
//
// bench_folder_viewer [count=2000] [pageSize=500] [width=1024] [height=1400]
#include "bench_util.h"

#include "main/startup.h"
#include "module/general.h"
#include "settings/settings.h"
#include "toolwindows/frm_viewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    bench::usePrivateProgramFolders(scratch);
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int pageSize = argc > 2 ? std::atoi(argv[2]) : 500;
    const int width = argc > 3 ? std::atoi(argv[3]) : 1024;
    const int height = argc > 4 ? std::atoi(argv[4]) : 1400;
    if (app::registerComponentLibraries(QCoreApplication::applicationDirPath()) < 2) {
        std::fprintf(stderr, "the thumbnail and viewer controls are not beside the benchmark\n");
        return 1;
    }

    // The captures: page-like pictures as the batch writes them, each a little different.
    const QString folder = scratch.path() + QStringLiteral("/captures/");
    QDir().mkpath(folder);
    const QImage base = bench::pagePicture(width, height);
    for (int i = 0; i < count; ++i) {
        QImage page = base.copy();
        page.setPixel(i % width, 0, qRgb(i % 256, 0, 0));
        page.save(folder + QStringLiteral("www.example.com-%1.jpg").arg(i, 5, 10, QLatin1Char('0')), "JPG", 85);
    }

    app::settings().ViewerFolder = folder;
    app::settings().ViewerPageSize = pageSize;

    std::vector<qint64> ticks;
    ticks.reserve(100000);
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });

    clock.start();
    probe.start();
    app::frmViewer viewer;
    viewer.show();
    qint64 shownNs = -1;
    // The page is in when its page text appears; the thumbnails go on decoding after that.
    while (clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (shownNs < 0 && viewer.lblStatusBar2->text().startsWith(QLatin1String("Page")))
            shownNs = clock.nsecsElapsed();
        if (shownNs >= 0 && clock.nsecsElapsed() - shownNs > 8'000'000'000LL) break;
    }
    probe.stop();

    // Stalls while the page fills, and after it is in while the thumbnails decode.
    double fill = 0, decode = 0;
    std::vector<double> gaps;
    for (size_t i = 1; i < ticks.size(); ++i) {
        const double gap = (ticks[i] - ticks[i - 1]) / 1e6 - 2.0;
        gaps.push_back(gap);
        (ticks[i] <= shownNs ? fill : decode) = std::max(ticks[i] <= shownNs ? fill : decode, gap);
    }
    std::sort(gaps.begin(), gaps.end());
    const double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    std::printf("folder_viewer  files=%d page=%d picture=%dx%d  page shown after %.0f ms  files listed=%d  "
                "longest UI stall %.1f ms (filling the page %.1f, decoding after %.1f)  99th percentile gap %.1f ms\n",
        count, pageSize, width, height, shownNs / 1e6, viewer.FileCount(), std::max(fill, decode), fill, decode, p99);
    return 0;
}
