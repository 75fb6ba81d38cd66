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

#include "bench_util.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace mirovex;

namespace {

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
    const bench::PictureArgs args = bench::pictureArgs(argc, argv);
    const int runs = args.runs;
    const QImage picture = bench::flatPagePicture(args.width, args.height);
    const bench::MagickBaseline magick(
        picture, args.magick, [&](const std::function<void()>& work) { return bench::medianMs(runs, work); });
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

    double baseline = 0;
    if (magick.enabled()) {
        baseline = magick.readWriteMs();
        bench::printMagickBaseline(16, args.width, args.height, baseline);
    }
    std::printf("%-16s %10s %10s %10s   %10s %10s   %s\n", "filter", "ours ms", "Mpx/s", "best Mpx/s", "magick ms",
        "Mpx/s", "ratio");
    for (const Case& c : cases) {
        TImageProcessor p;
        bool ok = true;
        const bench::Timing ours = bench::timeRuns(
            runs,
            [&] {
                p.setPicture(picture);
                SetRandomSeed(1);
            },
            [&] { ok = c.run(p) && ok; });
        if (!ok) {
            std::fprintf(stderr, "%s failed\n", c.name);
            return 1;
        }
        const double theirs = magick.netMs(c.magick, baseline);
        std::printf(
            "%-16s %10.1f %10.1f %10.1f  ", c.name, ours.median, mpx / ours.median * 1000, mpx / ours.best * 1000);
        bench::printMagickColumns(mpx, ours.median, theirs);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
