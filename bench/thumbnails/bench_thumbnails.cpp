// The thumbnail pane under load, each case in a process of its own so that its peak memory is its own:
//   jpeg: adding large JPEG files: thumbnails per second and peak memory, beside ImageMagick making the
//         same 100 x 100 thumbnails from a sample of the files;
//   tiff: adding one multi-page TIFF file: time to add, time until every page shows, and the longest
//         time the UI thread did not get back to its event loop;
//   psd:  decoding a large run-length RGB PSD file, beside ImageMagick reading the same file.
//
// bench_thumbnails                         every case with its defaults
// bench_thumbnails jpeg [count=1000] [width=1280] [height=8000]
// bench_thumbnails tiff [pages=1000] [side=64]
// bench_thumbnails psd [width=4000] [height=3000] [runs=5]
#include "bench_util.h"
#include "ctrl/tessaro_ctrl.h"
#include "io/psd_reader.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <tiffio.h>
#include <vector>

namespace {

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int argOr(int argc, char** argv, int index, int fallback)
{
    return argc > index ? std::max(1, atoi(argv[index])) : fallback;
}

/// Runs the event loop until `done` or `timeoutMs`; returns the longest gap between two turns of the
/// loop (a 1 ms timer), in milliseconds.
double longestStall(QApplication& app, const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - last) / 1e6);
        last = now;
    });
    tick.start();
    while (!done() && clock.elapsed() < timeoutMs)
        app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    return worst;
}

int benchJpeg(QApplication& app, int count, int width, int height)
{
    QTemporaryDir dir;
    // A few distinct pictures, copied to `count` files: the decoder reads every file anew.
    constexpr int kDistinct = 8;
    std::vector<QByteArray> encoded;
    for (int i = 0; i < kDistinct; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, width, height);
        g.setColorAt(0, QColor::fromHsv(i * 45, 200, 220));
        g.setColorAt(1, QColor::fromHsv((i * 45 + 90) % 360, 150, 90));
        p.fillRect(image.rect(), g);
        p.setPen(QPen(Qt::white, 20));
        p.drawEllipse(QRect(width / 8, height / 8, width * 3 / 4, height * 3 / 4));
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        encoded.push_back(bytes);
    }
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.path() + QStringLiteral("/shot%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(encoded[size_t(i % kDistinct)]);
        files << path;
    }
    encoded.clear();
    const double baseMb = peakMegabytes();

    tessaro::CTessaroCtrl ctrl;
    ctrl.resize(800, 600);
    ctrl.show();
    app.processEvents();
    std::vector<double> perClip;
    perClip.reserve(size_t(count));
    QElapsedTimer total;
    total.start();
    for (const QString& f : files) {
        QElapsedTimer t;
        t.start();
        ctrl.AddClip(f, f);
        perClip.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double addSeconds = double(total.nsecsElapsed()) / 1e9;
    ctrl.pane()->waitForDecodes();
    app.processEvents();
    const double seconds = double(total.nsecsElapsed()) / 1e9;

    // ImageMagick making the same thumbnails (decode, stretch into 100 x 100) for a sample of the
    // files, in one process so that its start-up hardly counts.
    QString reference = QStringLiteral("n/a");
    const QString mogrify = QStandardPaths::findExecutable(QStringLiteral("mogrify"));
    if (!mogrify.isEmpty()) {
        const int sample = std::min(count, 100);
        const QString out = dir.path() + QStringLiteral("/ref");
        QDir().mkpath(out);
        // Its decoder may scale down while it decodes too, as ours does.
        QStringList args = {QStringLiteral("-define"), QStringLiteral("jpeg:size=100x100"), QStringLiteral("-path"),
            out, QStringLiteral("-resize"), QStringLiteral("100x100!"), QStringLiteral("-format"),
            QStringLiteral("png")};
        for (int i = 0; i < sample; ++i)
            args << files[i];
        QElapsedTimer t;
        t.start();
        QProcess::execute(mogrify, args);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        reference = QStringLiteral("ImageMagick mogrify %1 files: %2 thumbnails/s")
                        .arg(sample)
                        .arg(sample * 1000.0 / std::max(ms, 1e-9), 0, 'f', 1);
    }

    std::printf("add_clip_jpeg  %d files %dx%d  median AddClip %.2f ms (UI thread, %.2f s in all)  "
                "all decoded after %.2f s  %.1f thumbnails/s  peak memory %.1f MB (before the pane: %.1f MB)  "
                "reference: %s\n",
        count, width, height, median(perClip), addSeconds, seconds, count / seconds, peakMegabytes(), baseMb,
        qPrintable(reference));
    return 0;
}

bool writeTiff(const QString& path, int pages, int side)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) return false;
    std::vector<uint8_t> row(size_t(side) * 3);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(side));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(side));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(side));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                row[size_t(3 * x)] = uint8_t(page);
                row[size_t(3 * x + 1)] = uint8_t(x * 4);
                row[size_t(3 * x + 2)] = uint8_t(y * 4);
            }
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

int benchTiff(QApplication& app, int pages, int side)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.tif"));
    if (!writeTiff(path, pages, side)) {
        std::printf("add_clip_tiff  could not write the file\n");
        return 1;
    }
    const double baseMb = peakMegabytes();
    tessaro::CTessaroCtrl ctrl;
    ctrl.resize(800, 600);
    ctrl.show();
    app.processEvents();
    tessaro::CClipAreaWnd& pane = *ctrl.pane();

    QElapsedTimer total;
    total.start();
    ctrl.AddClip(path, QStringLiteral("pages"));
    const double addMs = double(total.nsecsElapsed()) / 1e6;
    const int clips = ctrl.clipCount();
    const auto allShown = [&]() {
        for (int i = 0; i < pane.count(); ++i)
            if (pane.clip(i)->cache().isNull()) return false;
        return true;
    };
    const double stallMs = longestStall(app, allShown, 600000);
    const double doneMs = double(total.nsecsElapsed()) / 1e6;
    std::printf("add_clip_tiff  %d pages of %dx%d (%.1f MB file)  AddClip %.1f ms on the UI thread, %d thumbnails, "
                "all pages shown after %.1f ms  longest UI stall while decoding %.1f ms  peak memory %.1f MB "
                "(before the pane: %.1f MB)\n",
        pages, side, side, double(QFileInfo(path).size()) / 1e6, addMs, clips, doneMs, stallMs, peakMegabytes(),
        baseMb);
    return allShown() ? 0 : 1;
}

int benchPsd(int width, int height, int runs)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("picture.png"));
    const QString psd = dir.filePath(QStringLiteral("picture.psd"));
    if (!bench::pagePicture(width, height).convertToFormat(QImage::Format_RGB888).save(png)
        || !bench::runConvert({png, QStringLiteral("-compress"), QStringLiteral("RLE"), psd})) {
        std::printf("psd_decode  ImageMagick could not write the file\n");
        return 1;
    }
    QFile file(psd);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    bool ok = true;
    const double ours = bench::medianMs(runs, [&]() {
        tessaro::CPsdReader reader;
        ok = ok && reader.load(bytes) == tessaro::CPsdReader::kOk && reader.image().size() == QSize(width, height);
    });
    const double oursWithRead = bench::medianMs(runs, [&]() {
        tessaro::CPsdReader reader;
        ok = ok && reader.Load(psd) == tessaro::CPsdReader::kOk;
    });
    // ImageMagick reading the composite image of the same file, writing nothing.
    const double theirs = bench::convertMedianMs(runs, {psd + QStringLiteral("[0]"), QStringLiteral("null:")});
    const double mpx = double(width) * height / 1e6;
    std::printf("psd_decode  %dx%d RGB run-length (%.1f MB file)  ours %.1f ms (%.1f Mpx/s; %.1f ms with the file "
                "read)  ImageMagick %s  ours/theirs %s  %s\n",
        width, height, double(bytes.size()) / 1e6, ours, bench::mpxPerSecond(double(width) * height, ours),
        oursWithRead,
        theirs > 0 ? qPrintable(
            QStringLiteral("%1 ms (%2 Mpx/s)").arg(theirs, 0, 'f', 1).arg(mpx / (theirs / 1000), 0, 'f', 1))
                   : "n/a",
        theirs > 0 ? qPrintable(QString::number(ours / theirs, 'f', 2)) : "n/a", ok ? "" : "DECODE FAILED");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode.isEmpty()) {
        // Every case in its own process: peak memory is per process.
        int failed = 0;
        for (const char* each : {"psd", "tiff", "jpeg"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(each)});
            child.waitForFinished(-1);
            failed += child.exitCode() != 0;
        }
        return failed;
    }
    QApplication app(argc, argv);
    if (mode == QLatin1String("jpeg"))
        return benchJpeg(app, argOr(argc, argv, 2, 1000), argOr(argc, argv, 3, 1280), argOr(argc, argv, 4, 8000));
    if (mode == QLatin1String("tiff")) return benchTiff(app, argOr(argc, argv, 2, 1000), argOr(argc, argv, 3, 64));
    if (mode == QLatin1String("psd"))
        return benchPsd(argOr(argc, argv, 2, 4000), argOr(argc, argv, 3, 3000), argOr(argc, argv, 4, 5));
    std::fprintf(stderr, "usage: bench_thumbnails [jpeg|tiff|psd] [arguments]\n");
    return 2;
}
