// Times the colour operations of the batch (and a few more point operations) on a page-sized
// picture, and ImageMagick's `convert` doing its nearest equivalent on the same pixels in the same
// run, both on one thread.
//
// Usage: imaging_colour_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per operation: our best and median time for the whole member (load, pass, commit), the
// pass alone (the member less the frame), ImageMagick's best net of its own read and write of the
// same file (measured apart), and the ratio of the whole members (none where a figure is below
// its measuring floor).
#include "engine/image_processor.h"
#include "ops/colour/colour_driver.h"
#include "ops/colour/colour_ops.h"

#include "bench_util.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace mirovex;

namespace {

/// One untimed run first (first-touch of the grid and the picture), then `runs` timed ones.
bench::Timing timeRuns(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    prepare();
    work();
    return bench::timeRuns(runs, prepare, work);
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
    const bench::PictureArgs setup = bench::pictureArgs(argc, argv, 9);
    const int runs = setup.runs;
    const QImage picture = bench::flatPagePicture(setup.width, setup.height);
    const bench::MagickBaseline magick(picture, setup.magick, [&](const std::function<void()>& work) {
        return timeRuns(
            runs, [] {}, work)
            .best;
    });
    const double mpx = setup.mpx();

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
    if (magick.enabled()) {
        baseline = magick.readWriteMs();
        std::printf("%dx%d, best of %d runs; imagemagick read+write alone %.1f ms (taken off its figures)\n",
            setup.width, setup.height, runs, baseline);
    }
    std::printf("%-16s %8s %8s %8s %10s   %9s %8s   %s\n", "operation", "best ms", "Mpx/s", "median", "pass Mpx/s",
        "magick ms", "Mpx/s", "ratio");
    double frame = 0;
    for (const Case& c : cases) {
        TImageProcessor p;
        bool ok = true;
        const bench::Timing ours = timeRuns(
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
        const double theirs = magick.netMs(c.magick, baseline);
        // A time below the floor gives no rate: it would divide by the clock's noise.
        char rate[32] = "-";
        if (ours.best >= bench::kOursFloorMs) std::snprintf(rate, sizeof rate, "%.0f", mpx / ours.best * 1000);
        std::printf("%-16s %8.2f %8s %8.2f %10s", c.name, ours.best, rate, ours.median, passText);
        if (theirs >= bench::kMagickFloorMs)
            std::printf(
                "   %9.1f %8.0f   %s\n", theirs, mpx / theirs * 1000, bench::ratioText(ours.best, theirs).c_str());
        else if (theirs >= 0)
            std::printf("   %9s %8s   %s\n", "<1.0", "", bench::ratioText(ours.best, theirs).c_str());
        else
            std::printf("   %9s\n", "n/a");
        std::fflush(stdout);
    }
    return 0;
}
