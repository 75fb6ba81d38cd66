// Times the grid round trip (LoadGrid + CommitGrid) and fi_FileSave as JPEG on page-sized pictures,
// and ImageMagick's `convert` doing the same work on the same pixels in the same run.
//
// Usage: imaging_bench [path of the FreeImage library] [runs]
// One line per case: name, size, our median, ImageMagick's median, and their ratio (none where a
// figure is below its measuring floor). The grid round trip hands the picture's pixels over
// without copying them: it has no counterpart in ImageMagick's work and is shown alone.
#include "engine/image_processor.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench_util.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace mirovex;
using bench::medianMs;
using bench::pagePicture;
using bench::runConvert;

namespace {

void line(const char* name, const QSize& size, double ours, double theirs)
{
    if (theirs >= 0)
        std::printf("%-22s %5dx%-5d  ours %9.2f ms   imagemagick %9.2f ms   ratio %s\n", name, size.width(),
            size.height(), ours, theirs, bench::ratioText(ours, theirs).c_str());
    else
        std::printf("%-22s %5dx%-5d  ours %9.2f ms   imagemagick       n/a\n", name, size.width(), size.height(), ours);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string freeImage = argc > 1 ? argv[1] : "/usr/lib/x86_64-linux-gnu/libfreeimage.so.3";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const bool haveConvert = !bench::magickBinary().isEmpty();
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    // ImageMagick runs as a process: its start-up is part of each of its figures, shown apart here.
    if (haveConvert) {
        const double start = medianMs(runs, [&] { runConvert({QStringLiteral("xc:white"), QStringLiteral("null:")}); });
        std::printf("%-22s %11s  imagemagick %9.2f ms\n", "convert start-up", "1x1", start);
    }
    for (const QSize size : {QSize(1024, 768), QSize(1280, 8000)}) {
        const QImage picture = pagePicture(size.width(), size.height());
        // ImageMagick reads the same pixels from an uncompressed file.
        const QString ppm = dir.filePath(QStringLiteral("in.ppm"));
        picture.save(ppm, "PPM");

        TImageProcessor p;
        p.setPicture(picture);
        const double grid = medianMs(runs, [&] {
            p.LoadGrid();
            p.CommitGrid();
        });
        line("LoadGrid+CommitGrid", size, grid, -1);

        // ImageMagick's figures are net of its start-up and its read of the file (timed apart,
        // reading into nothing), so both sides time the encoding and the writing of the file.
        const double readIm = haveConvert ? medianMs(runs, [&] { runConvert({ppm, QStringLiteral("null:")}); }) : 0;
        if (haveConvert)
            std::printf("%-22s %5dx%-5d  imagemagick start-up and read %.2f ms (taken off its figures)\n", "baseline",
                size.width(), size.height(), readIm);
        const auto net = [&](double gross) { return gross < 0 ? -1 : std::max(gross - readIm, 0.0); };

        const std::string out = dir.filePath(QStringLiteral("ours.jpg")).toStdString();
        bool ok = true;
        const double save
            = medianMs(runs, [&] { ok = p.fi_FileSave(freeImage, out, TxImageFileFormat::ffJPG_NORMAL) && ok; });
        if (!ok) {
            std::fprintf(stderr, "fi_FileSave failed (FreeImage at %s?)\n", freeImage.c_str());
            return 1;
        }
        // The same conversion: these pixels to a JPEG of quality 50 (the normal-quality flag).
        const double saveIm = haveConvert ? medianMs(runs,
                                  [&] {
                                      runConvert({ppm, QStringLiteral("-quality"), QStringLiteral("50"),
                                          dir.filePath(QStringLiteral("im.jpg"))});
                                  })
                                          : -1;
        line("fi_FileSave JPEG", size, save, net(saveIm));

        // The batch's intermediate JPEG: the best quality, 4:2:0, as ImageMagick writes it too.
        const double intermediate
            = medianMs(runs, [&] { ok = p.fi_FileSave(freeImage, out, TxImageFileFormat::ffJPG_VERYGOOD) && ok; });
        const double intermediateIm = haveConvert ? medianMs(runs,
                                          [&] {
                                              runConvert({ppm, QStringLiteral("-quality"), QStringLiteral("100"),
                                                  QStringLiteral("-sampling-factor"), QStringLiteral("2x2"),
                                                  dir.filePath(QStringLiteral("im.jpg"))});
                                          })
                                                  : -1;
        line("fi_FileSave JPEG 100", size, intermediate, net(intermediateIm));
    }
    return 0;
}
