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

#include "bench_util.h"

#include <QImage>

#include <cstdio>
#include <functional>
#include <string>

using namespace mirovex;

namespace {

double medianCpuMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    return bench::timeRuns(runs, prepare, work, bench::Clock::Cpu).median;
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
    const bench::PictureArgs args = bench::pictureArgs(argc, argv);
    const int runs = args.runs;
    const int width = args.width;
    const int height = args.height;
    const QImage picture = bench::flatPagePicture(width, height);
    const bench::MagickBaseline magick(picture, args.magick, [&](const std::function<void()>& work) {
        return medianCpuMs(
            runs, [] {}, work);
    });
    const double mpx = args.mpx();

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
    if (magick.enabled()) {
        baseline = magick.readWriteMs();
        bench::printMagickBaseline(18, width, height, baseline);
    }
    std::printf(
        "%-18s %10s %10s   %-16s %10s %10s   %s\n", "effect", "ours ms", "Mpx/s", "magick", "ms", "Mpx/s", "ratio");
    for (const Case& c : cases) {
        TImageProcessor p;
        bool ok = true;
        const double ours = medianCpuMs(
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
        const double theirs = magick.netMs(c.magick, baseline);
        const std::string what = c.magick.join(QLatin1Char(' ')).toStdString();
        std::printf("%-18s %10.1f %10.1f   %-16s", c.name, ours, mpx / ours * 1000, what.c_str());
        bench::printMagickColumns(mpx, ours, theirs);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
