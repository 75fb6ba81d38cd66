// Times each border effect of the batch on a page-sized picture, and ImageMagick's `convert`
// doing its nearest equivalent on the same pixels in the same run, both on one thread.
//
// Usage: imaging_borders_bench [runs] [width] [height] [ours]   ("ours": without ImageMagick)
// One line per effect: our median and megapixels per second (the whole member: load, effect,
// commit), ImageMagick's median net of its own read and write of the same file (measured apart),
// and the ratio (theirs / ours: above 1 means we are faster).
#include "engine/image_processor.h"
#include "engine/random.h"
#include "ops/borders/border_ops.h"

#include "bench_util.h"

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
using bench::medianMs;

namespace {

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
            line[0] = uchar(ink ? 30 : (flat ? 240 : 200 + int((noise >> 24) % 40)));
            line[1] = uchar(ink ? 20 : (flat ? 240 : (y * 255) / height));
            line[2] = uchar(ink ? 20 : (flat ? 240 : (x * 255) / width));
        }
    }
    return image;
}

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
    QStringList magick; // the arguments between input and output; empty: no equivalent
    const char* note; // what ImageMagick does instead
};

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
    const QImage mask = maskPicture(width, height);
    const QImage strip = stripPicture();
    const QString in = dir.filePath(QStringLiteral("in.ppm"));
    const QString maskFile = dir.filePath(QStringLiteral("mask.pgm"));
    const QString out = dir.filePath(QStringLiteral("out.ppm"));
    picture.save(in, "PPM");
    mask.convertToFormat(QImage::Format_Grayscale8).save(maskFile, "PGM");
    const double mpx = double(width) * height / 1e6;
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    const QString canvas = QStringLiteral("%1x%2").arg(width + 60).arg(height + 60);

    const Case cases[] = {
        {"ErodeBorder", [](TImageProcessor& p) { return ErodeBorder(p, 20, 255, 255, 255); },
            {QStringLiteral("-shave"), QStringLiteral("20x20"), QStringLiteral("-bordercolor"), QStringLiteral("white"),
                QStringLiteral("-border"), QStringLiteral("20x20")},
            "plain border"},
        {"FadeBorder", [](TImageProcessor& p) { return FadeBorder(p, 20, 255, 255, 255); },
            {QStringLiteral("-background"), QStringLiteral("white"), QStringLiteral("-vignette"),
                QStringLiteral("0x10")},
            "vignette"},
        {"IrregularBorder", [](TImageProcessor& p) { return IrregularBorder(p, 20, 255, 255, 255); },
            {QStringLiteral("-shave"), QStringLiteral("20x20"), QStringLiteral("-bordercolor"), QStringLiteral("white"),
                QStringLiteral("-border"), QStringLiteral("20x20")},
            "plain border"},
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
    std::printf("%-16s %10s %10s   %10s %10s   %-7s %s\n", "effect", "ours ms", "Mpx/s", "magick ms", "Mpx/s", "ratio",
        "imagemagick does");
    for (const Case& c : cases) {
        TImageProcessor p;
        bool ok = true;
        const double ours = medianMs(
            runs,
            [&] {
                p.setPicture(picture);
                p.setSecondaryPicture(std::string(c.name) == "FuzzyMask" ? mask : strip);
                SetRandomSeed(1);
            },
            [&] { ok = c.run(p) && ok; });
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
            std::printf("%-16s %10.1f %10.1f   %10.1f %10.1f   %5.2fx   %s\n", c.name, ours, mpx / ours * 1000, theirs,
                mpx / theirs * 1000, theirs / ours, c.note);
        else
            std::printf("%-16s %10.1f %10.1f   %10s %10s   %s\n", c.name, ours, mpx / ours * 1000, "n/a", "", "");
        std::fflush(stdout);
    }
    return 0;
}
