// Times each border effect of the batch on a page-sized picture, and ImageMagick's `convert`
// doing its nearest equivalent on the same pixels in the same run, both on one thread.
//
// Usage: imaging_borders_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per effect: our fastest call in this thread's CPU time and megapixels per second (the
// whole member: load, effect, commit), ImageMagick's fastest CPU time net of its own read and write
// of the same file (per application, where one run applies it several times), and the ratio of the
// fastest times with its range (theirs / ours: above 1 means we are faster; MagickBaseline::compare
// in bench_util.h: turns between both, in passes over the effects; none below a floor).
#include "engine/image_processor.h"
#include "engine/random.h"
#include "ops/borders/border_ops.h"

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

/// A vignette-like mask of the picture's size: white in the middle, darker to the edges.
QImage maskPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x, line += 3) {
            const int edge = std::min({x, y, width - 1 - x, height - 1 - y});
            line[0] = line[1] = line[2] = uchar(std::min(255, edge * 2));
        }
    }
    return image;
}

/// A one-pixel strip of 24 colours, as the batch's frame slice.
QImage stripPicture()
{
    QImage image(1, 24, QImage::Format_BGR888);
    for (int y = 0; y < 24; ++y) {
        uchar* px = image.scanLine(y);
        px[0] = uchar(40 + 8 * y);
        px[1] = uchar(90 + 4 * y);
        px[2] = uchar(200 - 6 * y);
    }
    return image;
}

struct Case {
    const char* name;
    std::function<bool(TImageProcessor&)> run;
    QStringList magick; // the arguments between input and output; empty: no equivalent
    const char* note; // what ImageMagick does instead
    int repeats = 1; // ImageMagick's applications in one run (bench_util.h: MagickCase)
};

} // namespace

int main(int argc, char** argv)
{
    const bench::PictureArgs args = bench::pictureArgs(argc, argv);
    const int runs = args.runs;
    const int width = args.width;
    const int height = args.height;
    const QImage picture = bench::flatPagePicture(width, height);
    const QImage mask = maskPicture(width, height);
    const QImage strip = stripPicture();
    const bench::MagickBaseline magick(picture, args.magick, [&](const std::function<void()>& work) {
        return bench::timeRuns(
            runs, [] {}, work, bench::Clock::Cpu)
            .best;
    });
    const QString maskFile = magick.filePath(QStringLiteral("mask.pgm"));
    mask.convertToFormat(QImage::Format_Grayscale8).save(maskFile, "PGM");
    const double mpx = args.mpx();
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    const QString canvas = QStringLiteral("%1x%2").arg(width + 60).arg(height + 60);

    const Case cases[] = {
        {"ErodeBorder", [](TImageProcessor& p) { return ErodeBorder(p, 20, 255, 255, 255); },
            {QStringLiteral("-shave"), QStringLiteral("20x20"), QStringLiteral("-bordercolor"), QStringLiteral("white"),
                QStringLiteral("-border"), QStringLiteral("20x20")},
            "plain border", 3},
        {"FadeBorder", [](TImageProcessor& p) { return FadeBorder(p, 20, 255, 255, 255); },
            {QStringLiteral("-background"), QStringLiteral("white"), QStringLiteral("-vignette"),
                QStringLiteral("0x10")},
            "vignette"},
        {"IrregularBorder", [](TImageProcessor& p) { return IrregularBorder(p, 20, 255, 255, 255); },
            {QStringLiteral("-shave"), QStringLiteral("20x20"), QStringLiteral("-bordercolor"), QStringLiteral("white"),
                QStringLiteral("-border"), QStringLiteral("20x20")},
            "plain border", 3},
        {"Frame", [](TImageProcessor& p) { return Frame(p, 20, 0, 0, 0, 255, 255, 255); },
            {QStringLiteral("-mattecolor"), QStringLiteral("gray"), QStringLiteral("-frame"),
                QStringLiteral("20x20+10+10")},
            "bevelled frame"},
        {"FrameEx", [&](TImageProcessor& p) { return FrameEx(p, false); },
            {QStringLiteral("-mattecolor"), QStringLiteral("gray"), QStringLiteral("-frame"),
                QStringLiteral("24x24+12+12")},
            "bevelled frame"},
        {"PaintOnCanvas",
            [&](TImageProcessor& p) {
                return PaintOnCanvas(p, width + 60, height + 60, 20, 20, 255, 255, 255, 8, 8, 3, 96, 96, 96);
            },
            {QStringLiteral("("), QStringLiteral("+clone"), QStringLiteral("-background"), QStringLiteral("gray40"),
                QStringLiteral("-shadow"), QStringLiteral("100x2+8+8"), QStringLiteral(")"), QStringLiteral("+swap"),
                QStringLiteral("-background"), QStringLiteral("white"), QStringLiteral("-layers"),
                QStringLiteral("merge"), QStringLiteral("-gravity"), QStringLiteral("center"),
                QStringLiteral("-extent"), canvas},
            "shadow, merge, extent"},
        {"FuzzyMask", [](TImageProcessor& p) { return FuzzyMask(p, 255, 255, 255); },
            {QStringLiteral("("), QStringLiteral("-size"), size, QStringLiteral("xc:white"), QStringLiteral(")"),
                QStringLiteral("+swap"), maskFile, QStringLiteral("-composite")},
            "masked composite"},
    };

    if (magick.enabled()) bench::printMagickBaseline(16, width, height, magick.readWriteMs());
    const auto figures = bench::compareCases<TImageProcessor>(
        magick, runs, cases, "effect",

        [&](TImageProcessor& p, const Case& c) {
            p.setPicture(picture);
            p.setSecondaryPicture(std::string(c.name) == "FuzzyMask" ? mask : strip);
            SetRandomSeed(1);
        },
        [](TImageProcessor& p, const Case& c) { return c.run(p); });
    if (!figures) return 1;
    std::printf("%-16s %10s %10s   %10s %10s   %-20s %s\n", "effect", "ours ms", "Mpx/s", "magick ms", "Mpx/s",
        "ratio (range)", "imagemagick does");
    for (size_t i = 0; i < figures->size(); ++i) {
        const double ours = (*figures)[i].ours.best;
        std::printf("%-16s %10.1f %10.1f  ", cases[i].name, ours, mpx / ours * 1000);
        bench::printMagickColumns(mpx, (*figures)[i]);
        if ((*figures)[i].theirs.ms >= 0) std::printf("   %s", cases[i].note);
        std::printf("\n");
    }
    return 0;
}
