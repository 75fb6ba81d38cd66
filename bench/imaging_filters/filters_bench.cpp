// Times each filter of the batch sequence on a page-sized picture, and ImageMagick's `convert`
// doing its nearest equivalent on the same pixels in the same run, both on one thread.
//
// Usage: imaging_filters_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per filter: our median call and megapixels per second of it and of the fastest (the
// whole member: load, filter, commit) in this thread's CPU time, ImageMagick's fastest CPU time net
// of its own read and write of the same file (per application, where one run applies it several
// times), and the ratio of the fastest times with its range (MagickBaseline::compare in
// bench_util.h: turns between both, in passes over the filters; none below a floor).
#include "engine/image_processor.h"
#include "engine/random.h"
#include "ops/filters/filter_ops.h"
#include "ops/filters/frame.h"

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
    QStringList magick; // the operator between input and output; empty: no equivalent
    int repeats = 1; // ImageMagick's applications in one run (bench_util.h: MagickCase)
};

QStringList kernel(const char* k)
{
    return {QStringLiteral("-morphology"), QStringLiteral("Convolve"), QString::fromLatin1(k)};
}

} // namespace

int main(int argc, char** argv)
{
    const bench::PictureArgs args = bench::pictureArgs(argc, argv);
    const int runs = args.runs;
    const QImage picture = bench::flatPagePicture(args.width, args.height);
    const bench::MagickBaseline magick(picture, args.magick, [&](const std::function<void()>& work) {
        return bench::timeRuns(
            runs, [] {}, work, bench::Clock::Cpu)
            .best;
    });
    const double mpx = args.mpx();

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
        // Nearest: pixels moved at random a few places (ImageMagick has no melt).
        {"Melt", [](TImageProcessor& p) { return Melt(p, false); }, {QStringLiteral("-spread"), QStringLiteral("3")}},
    };

    if (magick.enabled()) bench::printMagickBaseline(16, args.width, args.height, magick.readWriteMs());
    const auto figures = bench::compareCases<TImageProcessor>(
        magick, runs, cases, "filter",

        [&picture](TImageProcessor& p, const Case&) {
            p.setPicture(picture);
            SetRandomSeed(1);
        },
        [](TImageProcessor& p, const Case& c) { return c.run(p); });
    if (!figures) return 1;
    std::printf("%-16s %10s %10s %10s   %10s %10s   %s\n", "filter", "ours ms", "Mpx/s", "best Mpx/s", "magick ms",
        "Mpx/s", "ratio (range over the passes)");
    for (size_t i = 0; i < figures->size(); ++i) {
        const bench::Timing& ours = (*figures)[i].ours;
        std::printf("%-16s %10.1f %10.1f %10.1f  ", cases[i].name, ours.median, mpx / ours.median * 1000,
            mpx / ours.best * 1000);
        bench::printMagickColumns(mpx, (*figures)[i]);
        std::printf("\n");
    }
    return 0;
}
