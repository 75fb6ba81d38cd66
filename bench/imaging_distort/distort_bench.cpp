// Times each distortion of the batch's effect sequence on a page-sized picture, and ImageMagick's
// `convert` doing its nearest equivalent on the same pixels in the same run, both on one thread.
//
// Usage: imaging_distort_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per effect: our median and megapixels per second (the whole member: load, map,
// commit), ImageMagick's median net of its own read and write of the same file (measured apart),
// and the ratio (theirs / ours: above 1 means we are faster). Times are CPU time (ours: this
// thread's; ImageMagick's: the child's user + system time), so a busy machine skews them less.
#include "engine/image_processor.h"
#include "engine/random.h"
#include "ops/distortions/distortion_ops.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace mirovex;

namespace {

/// CPU milliseconds of this thread plus those of every child that has finished.
double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6 + ms(children.ru_utime) + ms(children.ru_stime);
}

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const double start = cpuMs();
        work();
        times.push_back(cpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/// A page-like picture: gradients with text-like hard edges and flat areas.
QImage pagePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_BGR888);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x, line += 3) {
            noise = noise * 1103515245u + 12345u;
            const bool ink = ((x / 7 + y / 11) % 5 == 0) && ((noise >> 16) & 3);
            const bool flat = y > height / 2 && x < width / 3;
            line[0] = uchar(ink ? 30 : (flat ? 240 : 200 + int((noise >> 24) % 40)));
            line[1] = uchar(ink ? 20 : (flat ? 240 : (y * 255) / height));
            line[2] = uchar(ink ? 20 : (flat ? 240 : (x * 255) / width));
        }
    }
    return image;
}

bool runConvert(const QStringList& args)
{
    QProcess proc;
    proc.start(QStringLiteral("convert"),
        QStringList {QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1")} + args);
    return proc.waitForFinished(600000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

struct Case {
    const char* name;
    std::function<bool(TImageProcessor&, int, int)> run;
    QStringList magick; // the operator between input and output; empty: no equivalent
};

QStringList op(const char* name, const char* value)
{
    return {QString::fromLatin1(name), QString::fromLatin1(value)};
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int width = argc > 2 ? std::atoi(argv[2]) : 1280;
    const int height = argc > 3 ? std::atoi(argv[3]) : 2000;
    const bool haveConvert = !(argc > 4 && std::string(argv[4]) == "ours")
        && !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    const QImage picture = pagePicture(width, height);
    const QString in = dir.filePath(QStringLiteral("in.ppm"));
    const QString out = dir.filePath(QStringLiteral("out.ppm"));
    picture.save(in, "PPM");
    const double mpx = double(width) * height / 1e6;

    // The batch's settings: centre of the picture, moderate amounts.
    const Case cases[] = {
        {"FishEye", [](TImageProcessor& p, int, int) { return FishEye(p, 255, 255, 255); }, op("-implode", "-1")},
        {"TwirlEx", [](TImageProcessor& p, int w, int h) { return TwirlEx(p, w / 2, h / 2, 90, 255, 255, 255); },
            op("-swirl", "90")},
        {"Twist", [](TImageProcessor& p, int w, int h) { return Twist(p, w / 2, h / 2, 10, 255, 255, 255); },
            op("-swirl", "180")},
        {"Implode", [](TImageProcessor& p, int w, int h) { return Implode(p, w / 2, h / 2, 50, 255, 255, 255); },
            op("-implode", "0.5")},
        {"RandomColumnShear", [](TImageProcessor& p, int, int) { return RandomColumnShear(p, 20, 255, 255, 255); },
            op("-spread", "3")},
        {"RandomRowShear", [](TImageProcessor& p, int, int) { return RandomRowShear(p, 20, 255, 255, 255); },
            op("-roll", "+20+0")},
    };

    double baseline = 0;
    if (haveConvert) {
        baseline = medianMs(
            runs, [] {},
            [&] {
                runConvert({in, out});
            });
        std::printf("%-18s %dx%d  imagemagick read+write alone %8.1f ms (taken off its figures)\n", "baseline", width,
            height, baseline);
    }
    std::printf(
        "%-18s %10s %10s   %-16s %10s %10s   %s\n", "effect", "ours ms", "Mpx/s", "magick", "ms", "Mpx/s", "ratio");
    for (const Case& c : cases) {
        TImageProcessor p;
        bool ok = true;
        const double ours = medianMs(
            runs,
            [&] {
                p.setPicture(picture);
                SetRandomSeed(1);
            },
            [&] { ok = c.run(p, width, height) && ok; });
        if (!ok) {
            std::fprintf(stderr, "%s failed\n", c.name);
            return 1;
        }
        double theirs = 0;
        if (haveConvert && !c.magick.isEmpty()) {
            bool fine = true;
            const double gross = medianMs(
                runs, [] {}, [&] { fine = runConvert(QStringList {in} + c.magick + QStringList {out}) && fine; });
            if (fine) theirs = std::max(gross - baseline, 0.001);
        }
        const std::string what = c.magick.join(QLatin1Char(' ')).toStdString();
        if (theirs > 0)
            std::printf("%-18s %10.1f %10.1f   %-16s %10.1f %10.1f   %5.2fx\n", c.name, ours, mpx / ours * 1000,
                what.c_str(), theirs, mpx / theirs * 1000, theirs / ours);
        else
            std::printf(
                "%-18s %10.1f %10.1f   %-16s %10s %10s\n", c.name, ours, mpx / ours * 1000, what.c_str(), "n/a", "");
        std::fflush(stdout);
    }
    return 0;
}
