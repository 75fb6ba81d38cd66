// Times each distortion of the batch's effect sequence on a page-sized picture, and ImageMagick's
// `convert` doing its nearest equivalent on the same pixels in the same run, both on one thread.
//
// Usage: imaging_distort_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per effect: our fastest call and megapixels per second (the whole member: load, map,
// commit), ImageMagick's fastest net of its own read and write of the same file (per application:
// one run applies it several times), and the ratio of the fastest times with its range (theirs /
// ours: above 1 means we are faster; MagickBaseline::compare in bench_util.h: turns between both,
// in passes over the effects; none below a floor). Times are CPU time (ours: this thread's;
// ImageMagick's: the child's user + system time), so a busy machine skews them less.
#include "engine/image_processor.h"
#include "engine/random.h"
#include "ops/distortions/distortion_ops.h"

#include "bench_util.h"

#include <QImage>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mirovex;

namespace {

struct Case {
    const char* name;
    std::function<bool(TImageProcessor&, int, int)> run;
    QStringList magick; // the operator between input and output; empty: no equivalent
    int repeats = 1; // ImageMagick's applications in one run (bench_util.h: MagickCase)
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
        return bench::timeRuns(
            runs, [] {}, work, bench::Clock::Cpu)
            .best;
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
            op("-roll", "+20+0"), 6},
    };

    if (magick.enabled()) bench::printMagickBaseline(18, width, height, magick.readWriteMs());
    const auto figures = bench::compareCases<TImageProcessor>(
        magick, runs, cases, "effect",

        [&picture](TImageProcessor& p, const Case&) {
            p.setPicture(picture);
            SetRandomSeed(1);
        },
        [width, height](TImageProcessor& p, const Case& c) { return c.run(p, width, height); });
    if (!figures) return 1;
    std::printf("%-18s %10s %10s   %-16s %10s %10s   %s\n", "effect", "ours ms", "Mpx/s", "magick", "ms", "Mpx/s",
        "ratio (range over the passes)");
    for (size_t i = 0; i < figures->size(); ++i) {
        const double ours = (*figures)[i].ours.best;
        const std::string what = cases[i].magick.join(QLatin1Char(' ')).toStdString();
        std::printf("%-18s %10.1f %10.1f   %-16s", cases[i].name, ours, mpx / ours * 1000, what.c_str());
        bench::printMagickColumns(mpx, (*figures)[i]);
        std::printf("\n");
    }
    return 0;
}
