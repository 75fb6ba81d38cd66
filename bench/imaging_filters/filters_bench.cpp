// Times each filter of the batch sequence on a page-sized picture, and ImageMagick's `convert`
// doing its nearest equivalent on the same pixels in the same run, both on one thread.
//
// Usage: imaging_filters_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per filter: our median and megapixels per second (the whole member: load, filter,
// commit), ImageMagick's median net of its own read and write of the same file (measured apart),
// and the ratio.
#include "engine/image_processor.h"
#include "engine/random.h"
#include "ops/filters/filter_ops.h"
#include "ops/filters/frame.h"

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

// The fastest run, where a shared machine's load shows least.
double g_bestMs = 0;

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
    g_bestMs = times.front();
    return times[times.size() / 2];
}

// A page-like picture: smooth gradients with text-like hard edges and flat areas.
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
    QStringList magick; // the operator between input and output; empty: no equivalent
};

QStringList kernel(const char* k)
{
    return {QStringLiteral("-morphology"), QStringLiteral("Convolve"), QString::fromLatin1(k)};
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

    const Case cases[] = {
        // The frame alone (load, source copy, a copy of every row back, commit): the floor under
        // every neighbourhood filter.
        {"(frame only)",
            [](TImageProcessor& p) {
                return filters::sourceRowsOp(
                    p, false, [](const SourceView& src, int32_t y, uint8_t* out, const uint8_t*) {
                        std::copy_n(src.row(y), 3 * static_cast<size_t>(src.width()), out);
                    });
            },
            {}},
        {"Antialias", [](TImageProcessor& p) { return Antialias(p, false); }, kernel("3x3:1,1,1,1,1,1,1,1,1")},
        {"ColorEmboss", [](TImageProcessor& p) { return ColorEmboss(p, TxEmbossDirection::edNorth, false); },
            kernel("3x3:-1,-1,-1,0,1,0,1,1,1")},
        {"EnhanceEdge", [](TImageProcessor& p) { return EnhanceEdge(p, false); }, kernel("3x3:0,-1,0,-1,5,-1,0,-1,0")},
        {"HighPass", [](TImageProcessor& p) { return HighPass(p, TxHighPassVersion::hp1, false); },
            kernel("3x3:-1,-1,-1,-1,9,-1,-1,-1,-1")},
        {"LowPass", [](TImageProcessor& p) { return LowPass(p, TxLowPassVersion::lp1, false); },
            kernel("3x3:1,2,1,2,4,2,1,2,1")},
        {"Sharpen", [](TImageProcessor& p) { return Sharpen(p, false); }, kernel("3x3:-1,-1,-1,-1,16,-1,-1,-1,-1")},
        {"SoftenLess", [](TImageProcessor& p) { return SoftenLess(p, false); }, kernel("3x3:0,1,0,1,2,1,0,1,0")},
        {"SoftenMore", [](TImageProcessor& p) { return SoftenMore(p, false); }, kernel("3x3:2,2,2,2,0,2,2,2,2")},
        {"Convolution3x3",
            [](TImageProcessor& p) { return Convolution3x3(p, 1, 2, 1, 0, 0, 0, -1, -2, -1, 1, 128, false); },
            kernel("3x3:1,2,1,0,0,0,-1,-2,-1")},
        {"Compress", [](TImageProcessor& p) { return Compress(p, TxMappingFunction::mfSQRT, false); },
            {QStringLiteral("-evaluate"), QStringLiteral("Pow"), QStringLiteral("0.5")}},
        {"Melt", [](TImageProcessor& p) { return Melt(p, false); }, {}},
    };

    double baseline = 0;
    if (haveConvert) {
        baseline = medianMs(
            runs, [] {},
            [&] {
                runConvert({in, out});
            });
        std::printf("%-16s %dx%d  imagemagick read+write alone %8.1f ms (taken off its figures)\n", "baseline", width,
            height, baseline);
    }
    std::printf("%-16s %10s %10s %10s   %10s %10s   %s\n", "filter", "ours ms", "Mpx/s", "best Mpx/s", "magick ms",
        "Mpx/s", "ratio");
    for (const Case& c : cases) {
        TImageProcessor p;
        bool ok = true;
        const double ours = medianMs(
            runs,
            [&] {
                p.setPicture(picture);
                SetRandomSeed(1);
            },
            [&] { ok = c.run(p) && ok; });
        const double oursBest = g_bestMs;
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
        if (theirs > 0)
            std::printf("%-16s %10.1f %10.1f %10.1f   %10.1f %10.1f   %5.2fx\n", c.name, ours, mpx / ours * 1000,
                mpx / oursBest * 1000, theirs, mpx / theirs * 1000, theirs / ours);
        else
            std::printf("%-16s %10.1f %10.1f %10.1f   %10s %10s   %s\n", c.name, ours, mpx / ours * 1000,
                mpx / oursBest * 1000, "n/a", "", "");
        std::fflush(stdout);
    }
    return 0;
}
