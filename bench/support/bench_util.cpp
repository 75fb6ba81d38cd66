// Helpers shared by the benchmarks.
#include "bench_util.h"

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

double medianMs(int runs, const std::function<void()>& work)
{
    return medianMs(runs, [] {}, work);
}

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

QImage pagePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const bool ink = ((x / 7 + y / 11) % 5 == 0) && ((noise >> 16) & 3);
            line[x] = ink ? qRgb(20, 20, 30) : qRgb((x * 255) / width, (y * 255) / height, 200 + int((noise >> 24) % 40));
        }
    }
    return image;
}

bool runConvert(const QStringList& args)
{
    QProcess proc;
    proc.start(QStringLiteral("convert"), args);
    return proc.waitForFinished(120000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

double convertMedianMs(int runs, const QStringList& args)
{
    bool ok = true;
    const double ms = medianMs(runs, [&] { ok = runConvert(args) && ok; });
    return ok ? ms : -1;
}

} // namespace bench
