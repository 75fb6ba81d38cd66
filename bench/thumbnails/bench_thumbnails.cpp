// Adding large JPEG files to the thumbnail pane: thumbnails per second and peak memory, beside
// ImageMagick making the same 100 x 100 thumbnails from a sample of the files.
//
// bench_thumbnails [count=1000] [width=1280] [height=2000]
#include "ctrl/tessaro_ctrl.h"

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

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int width = argc > 2 ? atoi(argv[2]) : 1280;
    const int height = argc > 3 ? atoi(argv[3]) : 2000;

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
    const long baseKb = peakKilobytes();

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
        QStringList args = {QStringLiteral("-path"), out, QStringLiteral("-resize"), QStringLiteral("100x100!"),
            QStringLiteral("-format"), QStringLiteral("png")};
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
        count, width, height, median(perClip), addSeconds, seconds, count / seconds, double(peakKilobytes()) / 1024.0,
        double(baseKb) / 1024.0, qPrintable(reference));
    return 0;
}
