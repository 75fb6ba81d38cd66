// Times the colour operations of the batch (and a few more point operations) on a page-sized
// picture, and ImageMagick's `convert` doing its nearest equivalent on the same pixels in the same
// run, both on one thread.
//
// Usage: imaging_colour_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per operation: our fastest and median CPU time for the whole member (load, pass,
// commit), the pass alone (the member less the frame), ImageMagick's fastest CPU time net of its
// own read and write of the same file (an operation applied several times in one run where it
// costs the same on its own result, and given per application), and the ratio of the fastest
// times with its range over the passes (none where a figure is below its floor or the passes
// disagree). Ours and ImageMagick take turns, `runs` rounds in all and five passes over the
// operations (MagickBaseline::compare in bench_util.h says why).
#include "engine/image_processor.h"
#include "ops/colour/colour_driver.h"
#include "ops/colour/colour_ops.h"

#include "bench_util.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace mirovex;

namespace {

struct Case {
    const char* name;
    std::function<bool(TImageProcessor&)> run;
    QStringList magick; // the operators between input and output; empty: no equivalent
    int repeats = 1; // ImageMagick's applications in one run (bench_util.h: MagickCase)
};

QStringList args(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

int main(int argc, char** argv)
{
    const bench::PictureArgs setup = bench::pictureArgs(argc, argv, 9);
    const int runs = setup.runs;
    const QImage picture = bench::flatPagePicture(setup.width, setup.height);
    const bench::MagickBaseline magick(picture, setup.magick, [&](const std::function<void()>& work) {
        return bench::timeRuns(
            runs, [] {}, work, bench::Clock::Cpu)
            .best;
    });
    const double mpx = setup.mpx();

    // The batch: ColorCorrect and Negative of the filter sequence, Tint of the effects (with a
    // warm tint colour). The rest are point operations for comparison.
    const Case cases[] = {
        {"(frame only)", [](TImageProcessor& p) { return gridOp(p, [] { return true; }); }, {}},
        {"Negative", [](TImageProcessor& p) { return Negative(p, true, true, true, false); }, args("-negate"), 48},
        {"ColorCorrect", [](TImageProcessor& p) { return ColorCorrect(p, 47, 47, 47, 255, 255, 243, false); },
            args("-channel RG -level 18.43%,100% -channel B -level 18.43%,95.29% +channel")},
        {"Tint", [](TImageProcessor& p) { return Tint(p, 255, 200, 150, false); },
            args("-color-matrix 1,0,0,0,0.7843,0,0,0,0.5882"), 3},
        {"Brightness", [](TImageProcessor& p) { return Brightness(p, 30, false); }, args("-evaluate add 11.76%"), 3},
        // Applied once: ImageMagick looks each sample up in a table, and the more gamma has levelled
        // the picture the fewer places it reads, so a second application costs less.
        {"Gamma", [](TImageProcessor& p) { return Gamma(p, 2.2f, 2.2f, 2.2f, false); }, args("-gamma 2.2")},
        // Applied once: a grey picture is one channel to ImageMagick, so a second costs less.
        {"Grayscale", [](TImageProcessor& p) { return Grayscale(p, TxGrayscaleMode::gsWeighted, false); },
            args("-grayscale Rec601Luma")},
        {"HistogramStretch", [](TImageProcessor& p) { return HistogramStretch(p, false); },
            args("-channel RGB -auto-level +channel")},
        {"Saturation", [](TImageProcessor& p) { return Saturation(p, 50, false); }, args("-modulate 100,150"), 2},
        {"Sepia", [](TImageProcessor& p) { return Sepia(p, false); }, args("-sepia-tone 80%")},
    };

    if (magick.enabled())
        std::printf("%dx%d; imagemagick read+write alone %.1f ms (timed beside each case and taken off its figures)\n",
            setup.width, setup.height, magick.readWriteMs());
    const auto figures = bench::compareCases<TImageProcessor>(
        magick, runs, cases, "operation", [&picture](TImageProcessor& p, const Case&) { p.setPicture(picture); },
        [](TImageProcessor& p, const Case& c) { return c.run(p); });
    if (!figures) return 1;
    std::printf("%-16s %8s %8s %8s %10s   %9s %8s   %s\n", "operation", "best ms", "Mpx/s", "median", "pass Mpx/s",
        "magick ms", "Mpx/s", "ratio (range over the passes)");
    const double frame = figures->front().ours.best;
    for (size_t i = 0; i < figures->size(); ++i) {
        const bench::Timing& ours = (*figures)[i].ours;
        char passText[32] = "";
        if (i > 0) std::snprintf(passText, sizeof passText, "%.0f", mpx / std::max(ours.best - frame, 0.001) * 1000);
        // A time below the floor gives no rate: it would divide by the clock's noise.
        char rate[32] = "-";
        if (ours.best >= bench::kOursFloorMs) std::snprintf(rate, sizeof rate, "%.0f", mpx / ours.best * 1000);
        std::printf("%-16s %8.2f %8s %8.2f %10s ", cases[i].name, ours.best, rate, ours.median, passText);
        bench::printMagickColumns(mpx, (*figures)[i]);
        std::printf("\n");
    }
    return 0;
}
