// Times the colour operations of the batch (and a few more point operations) on a page-sized
// picture, and ImageMagick's `convert` doing its nearest equivalent on the same pixels in the same
// run, both on one thread.
//
// Usage: imaging_colour_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per operation: our best and median time for the whole member (load, pass, commit), the
// pass alone (the member less the frame), ImageMagick's best net of its own read and write of the
// same file (measured apart; below 0.1 ms it shows as 0.1), and the ratio of the whole members.
#include "engine/image_processor.h"
#include "ops/colour/colour_driver.h"
#include "ops/colour/colour_ops.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace mirovex;

namespace {

struct Timing {
    double best = 0; // the fastest run: what one core does when the machine leaves it alone
    double median = 0;
};

/// One untimed run first (first-touch of the grid and the picture), then `runs` timed ones.
Timing timeRuns(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    prepare();
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

/// A page-like picture: smooth gradients with text-like hard edges and flat areas.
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
            const int r = ink ? 20 : (flat ? 240 : (x * 255) / width);
            const int g = ink ? 20 : (flat ? 240 : (y * 255) / height);
            const int b = ink ? 30 : (flat ? 240 : 200 + int((noise >> 24) % 40));
            line[0] = uchar(b);
            line[1] = uchar(g);
            line[2] = uchar(r);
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
    std::function<bool(TImageProcessor&)> run;
    QStringList magick; // the operators between input and output; empty: no equivalent
};

QStringList args(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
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

    // The batch: ColorCorrect and Negative of the filter sequence, Tint of the effects (with a
    // warm tint colour). The rest are point operations for comparison.
    const Case cases[] = {
        {"(frame only)", [](TImageProcessor& p) { return gridOp(p, [] { return true; }); }, {}},
        {"Negative", [](TImageProcessor& p) { return Negative(p, true, true, true, false); }, args("-negate")},
        {"ColorCorrect", [](TImageProcessor& p) { return ColorCorrect(p, 47, 47, 47, 255, 255, 243, false); },
            args("-channel RG -level 18.43%,100% -channel B -level 18.43%,95.29% +channel")},
        {"Tint", [](TImageProcessor& p) { return Tint(p, 255, 200, 150, false); },
            args("-color-matrix 1,0,0,0,0.7843,0,0,0,0.5882")},
        {"Brightness", [](TImageProcessor& p) { return Brightness(p, 30, false); }, args("-evaluate add 11.76%")},
        {"Gamma", [](TImageProcessor& p) { return Gamma(p, 2.2f, 2.2f, 2.2f, false); }, args("-gamma 2.2")},
        {"Grayscale", [](TImageProcessor& p) { return Grayscale(p, TxGrayscaleMode::gsWeighted, false); },
            args("-grayscale Rec601Luma")},
        {"HistogramStretch", [](TImageProcessor& p) { return HistogramStretch(p, false); },
            args("-channel RGB -auto-level +channel")},
        {"Saturation", [](TImageProcessor& p) { return Saturation(p, 50, false); }, args("-modulate 100,150")},
        {"Sepia", [](TImageProcessor& p) { return Sepia(p, false); }, args("-sepia-tone 80%")},
    };

    double baseline = 0;
    if (haveConvert) {
        baseline = timeRuns(
            runs, [] {},
            [&] {
                runConvert({in, out});
            }).best;
        std::printf("%dx%d, best of %d runs; imagemagick read+write alone %.1f ms (taken off its figures)\n", width,
            height, runs, baseline);
    }
    std::printf("%-16s %8s %8s %8s %10s   %9s %8s   %s\n", "operation", "best ms", "Mpx/s", "median", "pass Mpx/s",
        "magick ms", "Mpx/s", "ratio");
    double frame = 0;
    for (const Case& c : cases) {
        TImageProcessor p;
        bool ok = true;
        const Timing ours = timeRuns(
            runs, [&] { p.setPicture(picture); }, [&] { ok = c.run(p) && ok; });
        if (!ok) {
            std::fprintf(stderr, "%s failed\n", c.name);
            return 1;
        }
        char passText[32] = "";
        if (frame == 0)
            frame = ours.best;
        else
            std::snprintf(passText, sizeof passText, "%.0f", mpx / std::max(ours.best - frame, 0.001) * 1000);
        double theirs = 0;
        if (haveConvert && !c.magick.isEmpty()) {
            bool fine = true;
            const double gross = timeRuns(
                runs, [] {},
                [&] {
                    fine = runConvert(QStringList {in} + c.magick + QStringList {out}) && fine;
                }).best;
            if (fine) theirs = std::max(gross - baseline, 0.1);
        }
        std::printf("%-16s %8.2f %8.0f %8.2f %10s", c.name, ours.best, mpx / ours.best * 1000, ours.median, passText);
        if (theirs > 0)
            std::printf("   %9.1f %8.0f   %5.1fx\n", theirs, mpx / theirs * 1000, theirs / ours.best);
        else
            std::printf("   %9s\n", "n/a");
        std::fflush(stdout);
    }
    return 0;
}
