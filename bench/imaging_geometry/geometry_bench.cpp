// Times resizing with every kernel and the geometric effects of the batch sequence on a page-sized
// picture, and ImageMagick's `convert` doing its nearest equivalent on the same pixels in the same
// run, both on one thread.
//
// Usage: imaging_geometry_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per case: our fastest call and megapixels (of the source) per second for the whole
// member (load, work, commit), ImageMagick's fastest net of its own read and write of the same
// file (per application, where one run applies it several times), and the ratio of the fastest
// times with its range (theirs / ours: above 1 means we are faster; MagickBaseline::compare in
// bench_util.h: turns between both, in passes over the cases; none below a floor). Times are CPU
// time (ours: this thread's; ImageMagick's: the child's user + system time), so a busy machine
// skews them less.
#include "engine/image_processor.h"
#include "ops/geometry/geometry_ops.h"

#include "bench_util.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mirovex;

namespace {

struct Case {
    std::string name;
    std::function<bool(TImageProcessor&)> run;
    QStringList magick; // the operators between input and output; empty: no equivalent
    int repeats = 1; // ImageMagick's applications in one run (bench_util.h: MagickCase)
};

QStringList words(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
    const int halfW = width / 2, halfH = height / 2;
    const QString half = QStringLiteral("%1x%2!").arg(halfW).arg(halfH);

    using F = TxResamplingFilter;
    struct Kernel {
        const char* name;
        F filter;
        const char* magick;
    };
    // ImageMagick's resize is separable and widens its kernels when it shrinks, so its figures
    // are for the nearest filter of the same shape, not the same arithmetic.
    const Kernel kernels[] = {{"rfNone", F::rfNone, "Point"}, {"rfBox", F::rfBox, "Box"},
        {"rfBilinearNarrow", F::rfBilinearNarrow, "Triangle"}, {"rfBilinearWide", F::rfBilinearWide, "Triangle"},
        {"rfBSpline", F::rfBSpline, "Spline"}, {"rfBell", F::rfBell, "Quadratic"},
        {"rfHermite", F::rfHermite, "Hermite"}, {"rfGaussian", F::rfGaussian, "Gaussian"}};

    std::vector<Case> cases;
    for (const Kernel& k : kernels)
        cases.push_back({std::string("Resize/2 ") + k.name,
            [f = k.filter, halfW, halfH](TImageProcessor& p) { return ResizePicture(p, halfW, halfH, f); },
            {QStringLiteral("-filter"), QString::fromLatin1(k.magick), QStringLiteral("-resize"), half}});
    cases.push_back({"Resample rfBSpline", [](TImageProcessor& p) { return Resample(p, F::rfBSpline); },
        {QStringLiteral("-filter"), QStringLiteral("Spline"), QStringLiteral("-resize"), QStringLiteral("100%")}});

    // The batch's effects at their default settings (20), turned about the middle.
    const QString nearest = QStringLiteral("-filter Point -interpolate Nearest -virtual-pixel background "
                                           "-background white ");
    cases.push_back({"RotatePicture 20",
        [halfW, halfH](TImageProcessor& p) { return RotatePicture(p, halfW, halfH, 20.0f, 255, 255, 255); },
        words(nearest + QStringLiteral("-distort SRT 20"))});
    cases.push_back(
        {"SkewHorizontally 20", [](TImageProcessor& p) { return SkewHorizontally(p, 20.0f, 255, 255, 255); },
            words(QStringLiteral("-background white -shear 20x0"))});
    cases.push_back({"SkewVertically 20", [](TImageProcessor& p) { return SkewVertically(p, 20.0f, 255, 255, 255); },
        words(QStringLiteral("-background white -shear 0x20"))});
    // Amount 20: the far edge shrinks to 80 percent about the centre line.
    const double w = width, h = height;
    const QString vertical = QStringLiteral("-distort Perspective 0,0,0,0,%1,0,%1,0,0,%2,%3,%2,%1,%2,%4,%2")
                                 .arg(w)
                                 .arg(h)
                                 .arg(0.1 * w)
                                 .arg(0.9 * w);
    const QString horizontal = QStringLiteral("-distort Perspective 0,0,0,0,0,%2,0,%2,%1,0,%1,%3,%1,%2,%1,%4")
                                   .arg(w)
                                   .arg(h)
                                   .arg(0.1 * h)
                                   .arg(0.9 * h);
    cases.push_back({"PerspectiveVertical 20",
        [](TImageProcessor& p) { return PerspectiveVertical(p, 20, 255, 255, 255); }, words(nearest + vertical)});
    cases.push_back({"PerspectiveHorizontal 20",
        [](TImageProcessor& p) { return PerspectiveHorizontal(p, 20, 255, 255, 255); }, words(nearest + horizontal)});
    cases.push_back(
        {"Rotate90", [](TImageProcessor& p) { return Rotate90(p); }, words(QStringLiteral("-rotate 90")), 4});
    cases.push_back(
        {"Rotate270", [](TImageProcessor& p) { return Rotate270(p); }, words(QStringLiteral("-rotate 270")), 4});
    cases.push_back(
        {"Rotate180", [](TImageProcessor& p) { return Rotate180(p); }, words(QStringLiteral("-rotate 180")), 6});

    if (magick.enabled())
        std::printf("%dx%d; imagemagick's read and write of the file alone is timed beside each case and taken "
                    "off its figures\n",
            width, height);
    const auto figures = bench::compareCases<TImageProcessor>(
        magick, runs, cases, "case", [&picture](TImageProcessor& p, const Case&) { p.setPicture(picture); },
        [](TImageProcessor& p, const Case& c) { return c.run(p); });
    if (!figures) return 1;
    std::printf("%-26s %10s %10s   %10s %10s   %s\n", "case", "ours ms", "Mpx/s", "magick ms", "Mpx/s",
        "ratio (range over the passes)");
    for (size_t i = 0; i < figures->size(); ++i) {
        const double ours = (*figures)[i].ours.best;
        std::printf("%-26s %10.1f %10.1f  ", cases[i].name.c_str(), ours, mpx / ours * 1000);
        bench::printMagickColumns(mpx, (*figures)[i]);
        std::printf("\n");
    }
    return 0;
}
