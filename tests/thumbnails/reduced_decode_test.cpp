// Thumbnails of large JPEG, PNG and GIF files: decoded straight to a size that covers the cache,
// the same cache as from the whole image, and never the whole image's memory.
#include "io/clip_decoder.h"
#include "reducedecode/reduce_decode.h"

#include "decode_bombs.h"
#include "test_env.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

/// Four quadrants of red, green, blue and a half-transparent grey, each with a soft gradient, so
/// that averaging and smooth scaling agree away from the borders.
QImage quadrants(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int shade = 40 * x / size.width();
            const bool right = x >= size.width() / 2, bottom = y >= size.height() / 2;
            const QRgb c = !right && !bottom ? qRgba(200 + shade, 20, 20, 255)
                : right && !bottom           ? qRgba(20, 200 + shade, 20, 255)
                : !right                     ? qRgba(20, 20, 200 + shade, 255)
                                             : qRgba(120 + shade, 120, 120, 128);
            image.setPixel(x, y, c);
        }
    return image;
}

/// Converts `from` into `to` with ImageMagick (false when it is not installed or fails).
bool magick(const QString& from, const QString& to, const QStringList& options)
{
    QProcess proc;
    proc.start(QStringLiteral("convert"), QStringList {from} + options + QStringList {to});
    return proc.waitForFinished(60000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

int worstDifference(const QImage& a, const QImage& b, int margin)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Away from the quadrants' borders, where averaging and smooth scaling differ most.
            if (std::abs(x - a.width() / 2) < margin || std::abs(y - a.height() / 2) < margin) continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace

TEST(ReducedThumbnails, CachesMatchTheWholeImageDrawnSmall)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("reduced"));
    const QSize size(1203, 901);
    const QImage source = quadrants(size);
    const QString png = dir + QStringLiteral("/source.png");
    ASSERT_TRUE(source.save(png));
    struct Row {
        const char* name;
        QString file;
        QStringList magickOptions; // empty: the file is written by Qt
        int tolerance;
    };
    const Row rows[] = {
        {"Png", png, {}, 3},
        {"PngInterlaced", dir + QStringLiteral("/interlaced.png"),
            {QStringLiteral("-interlace"), QStringLiteral("PNG")}, 3},
        {"Png16Bit", dir + QStringLiteral("/deep.png"), {QStringLiteral("-depth"), QStringLiteral("16")}, 3},
        // Without dithering: the whole image's drawing samples single pixels, which a dithered
        // palette sets apart from their mean.
        {"PngPalette", dir + QStringLiteral("/palette.png"),
            {QStringLiteral("+dither"), QStringLiteral("-colors"), QStringLiteral("64")}, 12},
        {"Gif", dir + QStringLiteral("/plain.gif"), {}, 12},
        {"GifInterlaced", dir + QStringLiteral("/interlaced.gif"),
            {QStringLiteral("-interlace"), QStringLiteral("GIF")}, 12},
        {"Jpeg", dir + QStringLiteral("/photo.jpg"), {QStringLiteral("-quality"), QStringLiteral("95")}, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.file != png && !magick(png, r.file, r.magickOptions)) GTEST_SKIP() << "ImageMagick is not installed";
        QFile f(r.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const reducedecode::Reduced reduced = reducedecode::decodeReduced(f.readAll(), QSize(100, 100));
        EXPECT_EQ(reduced.sourceSize, size);
        ASSERT_FALSE(reduced.image.isNull()); // a reduction was made
        EXPECT_LT(reduced.image.width(), size.width());
        const tessaro::DecodedClip clip = tessaro::decodeClip(r.file, 0, 100);
        EXPECT_EQ(clip.sourceSize, size);
        ASSERT_EQ(clip.cache.size(), QSize(100, 100));
        // The oracle: Qt's own reader of the whole file, drawn into the cache.
        const QImage whole = tessaro::drawCache(QImage(r.file), 100);
        EXPECT_LE(worstDifference(clip.cache, whole, 4), r.tolerance);
    }
}

TEST(ReducedThumbnails, SmallAndBrokenFilesAreLeftToTheWholeDecode)
{
    const auto png = [](QSize size) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        quadrants(size).save(&buffer, "PNG");
        return bytes;
    };
    const QByteArray full = png(QSize(300, 40));
    struct Row {
        const char* name;
        QByteArray bytes;
        QSize cover;
        QSize source; // empty: not an image this reads
        bool reduced;
    };
    const Row rows[] = {
        {"CoverWiderThanTheImage", full, QSize(400, 10), QSize(300, 40), false},
        {"CoverAsTallAsTheImage", full, QSize(10, 40), QSize(300, 40), false},
        {"Reduced", full, QSize(30, 4), QSize(300, 40), true},
        {"CutShort", full.left(full.size() / 2), QSize(30, 4), QSize(), false},
        {"NotAnImage", QByteArray("BM not a png"), QSize(30, 4), QSize(), false},
        {"BombPng", testsupport::zeroPng(20000, 20000), QSize(100, 100), QSize(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const reducedecode::Reduced got = reducedecode::decodeReduced(r.bytes, r.cover);
        EXPECT_EQ(got.sourceSize, r.source);
        EXPECT_EQ(!got.image.isNull(), r.reduced);
        if (r.reduced) {
            EXPECT_EQ(got.image.size(), QSize(30, 4));
        }
    }
}

TEST(ReducedThumbnails, LargeFilesDecodeWithinBoundedMemory)
{
    // 16000 x 16000: a gigabyte as 32-bit pixels, a quarter of that as grey.
    const QString dir = testenv::makeTempDir(QStringLiteral("largethumbs"));
    const QString jpeg = dir + QStringLiteral("/large.jpg");
    // Written in a child of its own: Qt's image threads that writing starts would not exist in the
    // children forked after it. (Run with the other tests of this file in one process, an earlier
    // test's drawing has the same effect; CTest runs each test on its own.)
    ASSERT_TRUE(testsupport::runInChild([&] {
        QImage grey(16000, 16000, QImage::Format_Grayscale8);
        grey.fill(90);
        QImageWriter writer(jpeg, "jpeg");
        writer.setQuality(50);
        return !grey.isNull() && writer.write(grey);
    }).result);
    const struct {
        const char* name;
        QString path;
    } rows[] = {{"Png", testsupport::largestAllowedPng()}, {"Jpeg", jpeg}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const testsupport::ChildRun run = testsupport::runInChild([&] {
            const tessaro::DecodedClip clip = tessaro::decodeClip(r.path, 0, 100);
            return clip.sourceSize == QSize(16000, 16000) && !clip.cache.isNull();
        });
        ASSERT_TRUE(run.exited);
        EXPECT_TRUE(run.result);
        EXPECT_LT(run.peakGrowthMB, 64.0);
        std::printf("[ large    ] thumbnail %s 16000 x 16000: %.1f ms, peak +%.1f MB\n", r.name, run.milliseconds,
            run.peakGrowthMB);
    }
}

// A progressive JPEG is gathered into its reader's coefficient buffer before any row comes out:
// its thumbnail takes that buffer and the reduced picture beside it, never the whole picture.
TEST(ReducedThumbnails, AProgressiveJpegTakesItsCoefficientsAndTheReducedPicture)
{
    const testsupport::LargeJpeg& progressive = testsupport::largestAllowedProgressiveJpeg();
    ASSERT_FALSE(progressive.path.isEmpty());
    // The reader reduces to an eighth of each side, at 32 bits a pixel.
    constexpr double kEighthMB = 2000.0 * 2000 * 4 / 1048576;
    const testsupport::ChildRun run = testsupport::runInChild([&] {
        const tessaro::DecodedClip clip = tessaro::decodeClip(progressive.path, 0, 100);
        return clip.sourceSize == QSize(16000, 16000) && clip.cache.size() == QSize(100, 100);
    });
    ASSERT_TRUE(run.exited);
    EXPECT_TRUE(run.result);
    EXPECT_LT(run.peakGrowthMB, 1.1 * progressive.coefficientsMB + kEighthMB);
    std::printf(
        "[ large    ] thumbnail progressive JPEG 16000 x 16000: %.1f ms, peak +%.1f MB (coefficients %.1f MB)\n",
        run.milliseconds, run.peakGrowthMB, progressive.coefficientsMB);
}

// Files that declare more than the limits, or (a JPEG) a size their data cannot hold, get the
// thumbnail of a file that cannot be decoded, told before anything of that size exists; a GIF's
// first image is bounded from its descriptor, and of an image off its screen nothing is decoded.
TEST(ReducedThumbnails, BombsDecodeToNothingWithoutTheirMemory)
{
    testsupport::expectBombsRefusedAndLargeImagesLoaded("thumbnail", [](const QString& path, int w, int h) {
        const tessaro::DecodedClip clip = tessaro::decodeClip(path, 0, 100);
        return !clip.cache.isNull() && (w < 0 || clip.sourceSize == QSize(w, h));
    });
    testsupport::expectImageOffScreenCostsNothing("thumbnail", 1000, 64, [](const QString& path) {
        const tessaro::DecodedClip clip = tessaro::decodeClip(path, 0, 100);
        return !clip.cache.isNull() && clip.sourceSize == QSize(16000, 16000);
    });
}

TEST(ReducedDecode, AJpegsWriterUnitsGiveTheReducedPixelsOfItsBytes)
{
    // Covers that the library's reductions meet exactly, and ones it passes (the rest is scaled),
    // on sizes that end inside a block and a unit.
    struct Row {
        QSize size;
        QSize cover;
    };
    const Row rows[] = {{{1024, 1700}, {100, 100}}, {{1024, 1700}, {80, 80}}, {{1024, 1700}, {300, 300}},
        {{1024, 1700}, {400, 400}}, {{1021, 1699}, {100, 100}}, {{640, 480}, {80, 60}}, {{333, 97}, {40, 40}},
        {{97, 333}, {50, 50}}, {{200, 150}, {199, 149}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.size.width() << "x" << row.size.height() << " cover "
                                        << row.cover.width() << "x" << row.cover.height());
        QImage picture = quadrants(row.size).convertToFormat(QImage::Format_RGB32);
        QPainter(&picture).drawText(10, row.size.height() / 2, QStringLiteral("Quorrel 123"));
        QByteArray bytes;
        jpegdecode::Coefficients units;
        ASSERT_TRUE(jpegdecode::encodePlain(picture, 80, &bytes, &units));
        const reducedecode::Reduced fromBytes = reducedecode::decodeReduced(bytes, row.cover);
        const reducedecode::Reduced fromUnits = reducedecode::decodeReducedJpeg(bytes, units, row.cover);
        ASSERT_FALSE(fromBytes.image.isNull());
        EXPECT_EQ(fromUnits.sourceSize, fromBytes.sourceSize);
        EXPECT_EQ(fromUnits.image.convertToFormat(QImage::Format_RGB32),
            fromBytes.image.convertToFormat(QImage::Format_RGB32));
    }
}

// The rows of a GIF's image that lie below its screen are not read, and change nothing: a reduced
// picture is the one of the same image cut at the screen's bottom, interlaced or not.
TEST(ReducedDecode, AGifsRowsBelowItsScreenChangeNothing)
{
    const QSize screen(64, 40);
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(250, 20, 20), qRgb(20, 250, 20), qRgb(20, 20, 250)};
    const auto rowOf = [](int y, int x) { return (x / 8 + y / 5) % 4; };
    // Rows 0 .. height-1 in the order the file holds them.
    const auto pixels = [&](int height, bool interlaced) {
        std::vector<int> rows;
        if (!interlaced) {
            for (int y = 0; y < height; ++y)
                rows.push_back(y);
        } else {
            for (const auto& [start, step] : {std::pair(0, 8), std::pair(4, 8), std::pair(2, 4), std::pair(1, 2)})
                for (int y = start; y < height; y += step)
                    rows.push_back(y);
        }
        std::vector<int> out;
        for (int y : rows)
            for (int x = 0; x < screen.width(); ++x)
                out.push_back(rowOf(y, x));
        return out;
    };
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "in order");
        const QByteArray cut = testsupport::gifFile(
            screen, QRect(QPoint(0, 0), screen), interlaced, palette, pixels(screen.height(), interlaced));
        const QByteArray tall = testsupport::gifFile(
            screen, QRect(0, 0, screen.width(), 300), interlaced, palette, pixels(300, interlaced));
        const reducedecode::Reduced fromCut = reducedecode::decodeReduced(cut, QSize(16, 10));
        const reducedecode::Reduced fromTall = reducedecode::decodeReduced(tall, QSize(16, 10));
        ASSERT_FALSE(fromCut.image.isNull());
        EXPECT_EQ(fromTall.sourceSize, screen);
        EXPECT_EQ(fromTall.image, fromCut.image);
    }
}
