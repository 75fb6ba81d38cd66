// The PSD reader: files written by ImageMagick against PNG twins of the same source, hand-made
// variants for every rule and result, worked CMYK and Lab values, and hostile input under ASan.
#include "io/clip_decoder.h"
#include "io/psd_reader.h"
#include "psd_builder.h"

#include "decode_bombs.h"
#include "test_env.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer no single allocation of this test may pass 16 MB, a thousand times the
// size of its largest file: a reader that trusted a size from a hostile file stops the test there.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=16";
}
#endif

using psdtest::Builder;
using psdtest::put16;
using psdtest::put32;
using tessaro::CPsdReader;

namespace {

const QString kFixtures = QStringLiteral(TESSARO_PSD_FIXTURES);

QByteArray fixture(const char* name)
{
    QFile f(kFixtures + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

/// A 768-byte palette whose entry i is (i, 255 - i, i / 2), as the colour mode data stores it.
QByteArray rampPalette()
{
    QByteArray p(768, '\0');
    for (int i = 0; i < 256; ++i) {
        p[i] = char(i);
        p[256 + i] = char(255 - i);
        p[512 + i] = char(i / 2);
    }
    return p;
}

QByteArray resource16(uint32_t v)
{
    QByteArray b;
    put16(b, v);
    return b;
}

} // namespace

TEST(PsdFixtures, ImageMagickFilesMatchTheirPngTwin)
{
    struct Row {
        const char* psd;
        const char* png; // nullptr: the image stays white
        int depth, channels;
        int tolerance; // per channel
    };
    const Row rows[] = {
        {"rgb8_raw.psd", "source_rgb.png", 8, 3, 0},
        {"rgb8_rle.psd", "source_rgb.png", 8, 3, 0},
        {"rgb16_raw.psd", "source_rgb.png", 16, 3, 0},
        {"rgb16_rle.psd", "source_rgb.png", 16, 3, 0},
        {"grey8_raw.psd", "source_grey.png", 8, 1, 0},
        {"grey8_rle.psd", "source_grey.png", 8, 1, 0},
        {"grey16_raw.psd", "source_grey.png", 16, 1, 0},
        {"grey16_rle.psd", "source_grey.png", 16, 1, 0},
        // Ink values are rounded to 8 bits on the way in.
        {"cmyk8_raw.psd", "source_rgb.png", 8, 4, 2},
        {"cmyk8_rle.psd", "source_rgb.png", 8, 4, 2},
        // The alpha channel is not painted: the colours stand as stored.
        {"rgba8_raw.psd", "source_rgba.png", 8, 4, 0},
        {"rgba8_rle.psd", "source_rgba.png", 8, 4, 0},
        // Without the indexed colour count resource an indexed file stays white.
        {"palette8_raw.psd", nullptr, 8, 1, 0},
        {"palette8_rle.psd", nullptr, 8, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.psd);
        const QByteArray file = fixture(r.psd);
        ASSERT_FALSE(file.isEmpty());
        CPsdReader reader;
        ASSERT_EQ(reader.load(file), CPsdReader::kOk);
        EXPECT_EQ(reader.header().depth, r.depth);
        EXPECT_EQ(reader.header().channels, r.channels);
        const QImage got = reader.image();
        ASSERT_EQ(got.size(), QSize(23, 17));
        EXPECT_EQ(got.format(), QImage::Format_RGB888);
        QImage want;
        if (r.png) {
            want = QImage(kFixtures + QLatin1Char('/') + QLatin1String(r.png));
            ASSERT_FALSE(want.isNull());
            want = want.convertToFormat(QImage::Format_ARGB32); // straight colours, alpha aside
        }
        int worst = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                const QRgb g = got.pixel(x, y);
                const QRgb w = r.png ? want.pixel(x, y) : qRgb(255, 255, 255);
                worst = std::max({worst, std::abs(qRed(g) - qRed(w)), std::abs(qGreen(g) - qGreen(w)),
                    std::abs(qBlue(g) - qBlue(w))});
            }
        EXPECT_LE(worst, r.tolerance);
    }
}

TEST(PsdFixtures, IndexedWithItsColourCountShowsThePalette)
{
    // The ImageMagick palette file with the indexed colour count resource added by hand.
    for (const char* name : {"palette8_raw.psd", "palette8_rle.psd"}) {
        SCOPED_TRACE(name);
        QByteArray file = fixture(name);
        const int colourLength = int(qFromBigEndian<quint32>(file.constData() + 26));
        ASSERT_EQ(colourLength, 768);
        const int sectionAt = 30 + colourLength;
        const quint32 section = qFromBigEndian<quint32>(file.constData() + sectionAt);
        QByteArray block("8BIM");
        put16(block, 1046);
        block += bytes({0, 0});
        put32(block, 2);
        put16(block, 12);
        QByteArray length;
        put32(length, section + quint32(block.size()));
        file.replace(sectionAt, 4, length);
        file.insert(sectionAt + 4, block);
        CPsdReader reader;
        ASSERT_EQ(reader.load(file), CPsdReader::kOk);
        EXPECT_EQ(reader.indexedColourCount(), 12);
        const QImage want
            = QImage(kFixtures + QStringLiteral("/source_palette.png")).convertToFormat(QImage::Format_RGB32);
        const QImage got = reader.image().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), want.size());
        int differing = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                if (got.pixel(x, y) != want.pixel(x, y) && differing++ == 0)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << got.pixel(x, y) << " " << want.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

namespace {

struct Variant {
    const char* name;
    QByteArray file;
    int result;
    std::vector<QRgb> pixels; // left to right, top to bottom; empty: no image
};

Builder rgb1x1(int r, int g, int b)
{
    Builder f;
    f.imageData = bytes({r, g, b});
    return f;
}

std::vector<Variant> variants()
{
    std::vector<Variant> v;
    const auto add = [&v](const char* name, const Builder& b, int result, std::vector<QRgb> pixels) {
        v.push_back({name, b.bytes(), result, std::move(pixels)});
    };

    add("PlainRgbRaw", rgb1x1(10, 20, 30), 0, {qRgb(10, 20, 30)});
    {
        Builder b = rgb1x1(1, 2, 3);
        b.version = 2;
        add("VersionTwo", b, -2, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.signature = "8BPT";
        add("BadSignature", b, -2, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.reserved[5] = 1;
        add("ReservedByteSet", b, -2, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.depth = 32;
        add("DepthThirtyTwo", b, -5, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.depth = 1;
        b.mode = 0;
        add("BitmapModeDepthOne", b, -5, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.compression = 2;
        add("ZipCompression", b, 0, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.rows = 0;
        add("NoRows", b, -2, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.rows = 0x7FFFFFFF;
        add("RowsHuge", b, -2, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.columns = 0x7FFFFFFF;
        add("ColumnsHuge", b, -2, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.columns = 30001;
        add("ColumnsOneAboveBound", b, -2, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.channels = 57;
        add("FiftySevenChannels", b, -2, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.channels = 0;
        add("NoChannels", b, -2, {});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        b.imageData.chop(1);
        add("RawDataShort", b, 0, {});
    }
    {
        // Duotone shows its first channel as grey.
        Builder b;
        b.mode = 8;
        b.channels = 1;
        b.columns = 2;
        b.imageData = bytes({0x80, 0x10});
        add("Duotone", b, 0, {qRgb(128, 128, 128), qRgb(16, 16, 16)});
    }
    {
        // A 16-bit grey sample shows its high byte.
        Builder b;
        b.mode = 1;
        b.channels = 1;
        b.depth = 16;
        b.columns = 2;
        b.imageData = bytes({0x12, 0xFF, 0xAB, 0x01});
        add("GreySixteenHighByte", b, 0, {qRgb(0x12, 0x12, 0x12), qRgb(0xAB, 0xAB, 0xAB)});
    }
    {
        // Indexed with the colour count: palette entries 0, 7 and 255.
        Builder b;
        b.mode = 2;
        b.channels = 1;
        b.columns = 3;
        b.colourData = rampPalette();
        b.resources = {{1046, resource16(256)}};
        b.imageData = bytes({0, 7, 255});
        add("IndexedWithColourCount", b, 0, {qRgb(0, 255, 0), qRgb(7, 248, 3), qRgb(255, 0, 127)});
        b.resources = {};
        add("IndexedWithoutColourCount", b, 0, {qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255)});
        b.resources = {{1046, resource16(0)}};
        add("IndexedColourCountZero", b, 0, {qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255)});
        // An odd data size is followed by a pad byte, which the section length counts.
        b.resources = {{1046, bytes({0, 5, 0x77})}, {1037, bytes({0, 0, 0, 45})}};
        add("OddResourceSize", b, 0, {qRgb(0, 255, 0), qRgb(7, 248, 3), qRgb(255, 0, 127)});
        b.colourData.chop(1);
        b.resources = {{1046, resource16(256)}};
        add("PaletteNotSevenSixtyEight", b, 0, {qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255)});
    }
    {
        // A parsed resource longer than its fields is left at its declared end.
        Builder b;
        b.mode = 2;
        b.channels = 1;
        b.colourData = rampPalette();
        b.resources = {{1046, bytes({0, 9, 1, 2, 3, 4})}, {1047, resource16(3)}};
        b.imageData = bytes({4});
        add("ParsedResourceSkippedToItsEnd", b, 0, {qRgb(4, 251, 2)});
    }
    {
        // Run-length data: a header byte of 128 gives nothing; a run past its channel's end is cut.
        Builder b;
        b.mode = 1;
        b.channels = 1;
        b.columns = 3;
        b.compression = 1;
        b.imageData = bytes({0, 4, 0x80, 0x01, 0x21, 0x22, 0xFD, 0x40});
        add("RunHeader128AndOvershootingRun", b, 0,
            {qRgb(0x21, 0x21, 0x21), qRgb(0x22, 0x22, 0x22), qRgb(0x40, 0x40, 0x40)});
        b.imageData = bytes({0, 4, 0x00, 0x21});
        add("RunsEndEarly", b, 0, {});
        b.imageData = bytes({0, 4, 0x05, 0x21, 0x22, 0x23});
        add("LiteralPastTheFile", b, 0, {});
        b.imageData = bytes({0});
        add("RowCountsPastTheFile", b, 0, {});
    }
    {
        // 16-bit run-length samples take two bytes each; the high byte is shown.
        Builder b;
        b.mode = 1;
        b.channels = 1;
        b.depth = 16;
        b.columns = 2;
        b.compression = 1;
        b.imageData = bytes({0, 6, 0x01, 0x12, 0x34, 0xFF, 0x56});
        add("SixteenBitRunLength", b, 0, {qRgb(0x12, 0x12, 0x12), qRgb(0x56, 0x56, 0x56)});
    }
    {
        // RGB with an extra channel from run-length data: the same pixels as raw.
        Builder b;
        b.channels = 4;
        b.columns = 2;
        b.compression = 1;
        b.imageData = psdtest::literalRuns({bytes({1, 2}), bytes({3, 4}), bytes({5, 6}), bytes({0, 0})}, 1);
        add("RgbRunLengthWithAlpha", b, 0, {qRgb(1, 3, 5), qRgb(2, 4, 6)});
    }
    {
        // CMYK worked values (samples store ink inverted); white stays 255 at both depths.
        Builder b;
        b.mode = 4;
        b.channels = 4;
        b.columns = 4;
        b.imageData = bytes({255, 0, 255, 200, 255, 0, 128, 100, 255, 0, 0, 50, 255, 0, 255, 128});
        add("CmykWorkedValues", b, 0, {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 128, 0), qRgb(100, 50, 25)});
        b.depth = 16;
        b.columns = 1;
        b.imageData = bytes({0xFF, 0xFF, 0x80, 0x00, 0, 0, 0xFF, 0xFF});
        add("CmykSixteen", b, 0, {qRgb(255, 127, 0)});
    }
    {
        // Multichannel: raw data is not decoded; run-length data reads C, M, Y and K (only with four).
        Builder b;
        b.mode = 7;
        b.channels = 4;
        b.imageData = bytes({200, 100, 50, 128});
        add("MultichannelRaw", b, 0, {});
        b.compression = 1;
        b.imageData = psdtest::literalRuns({bytes({200}), bytes({100}), bytes({50}), bytes({128})}, 1);
        add("MultichannelFour", b, 0, {qRgb(100, 50, 25)});
        b.channels = 3;
        b.imageData = psdtest::literalRuns({bytes({204}), bytes({128}), bytes({64})}, 1);
        add("MultichannelThreeNoBlack", b, 0, {qRgb(204, 128, 64)});
    }
    {
        // Lab worked values, D65, to sRGB.
        Builder b;
        b.mode = 9;
        b.columns = 5;
        b.imageData = bytes({255, 0, 128, 136, 60, 128, 128, 128, 200, 40, 128, 128, 128, 60, 220});
        add("LabWorkedValues", b, 0,
            {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(119, 119, 119), qRgb(185, 69, 244), qRgb(0, 73, 0)});
        b.depth = 16;
        b.columns = 1;
        b.imageData = bytes({0xFF, 0xFF, 0x80, 0x00, 0x80, 0x00});
        add("LabSixteenWhite", b, 0, {qRgb(255, 255, 255)});
    }
    {
        // Four bytes that are no block are counted and the next four tried.
        Builder b = rgb1x1(9, 8, 7);
        QByteArray f = b.bytes();
        const int sectionAt = 30;
        f.replace(sectionAt, 4, bytes({0, 0, 0, 4}));
        f.insert(sectionAt + 4, "junk");
        v.push_back({"NonBlockBytesCounted", f, 0, {qRgb(9, 8, 7)}});
    }
    {
        Builder b = rgb1x1(1, 2, 3);
        QByteArray f = b.bytes();
        f.replace(30, 4, bytes({0, 0, 0, 2})); // a section of two bytes that are not there
        v.push_back({"ResourceSectionDoesNotAddUp", f, -4, {}});
        b.resources = {{1005, QByteArray(16, '\0')}};
        f = b.bytes();
        f[33] = char(f[33] - 1); // one byte short of the block
        v.push_back({"ResourceBlockPastTheSection", f, -4, {}});
    }
    {
        const QByteArray f = rgb1x1(1, 2, 3).bytes();
        v.push_back({"EndsInsideColourLength", f.left(28), -3, {}});
        v.push_back({"EndsInsideResourceLength", f.left(32), -4, {}});
        v.push_back({"EndsBeforeCompression", f.left(38), -6, {}});
        v.push_back({"EndsInsideHeader", f.left(25), -2, {}});
        QByteArray huge = f;
        huge.replace(26, 4, bytes({0xFF, 0xFF, 0xFF, 0xF0}));
        // The colour data is capped at what is left; the resources then have no length.
        v.push_back({"ColourLengthHuge", huge, -4, {}});
    }
    return v;
}

} // namespace

TEST(PsdVariants, HandMadeFiles)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        CPsdReader reader;
        EXPECT_EQ(reader.load(v.file), v.result);
        if (v.pixels.empty()) {
            EXPECT_TRUE(reader.image().isNull());
            continue;
        }
        const QImage img = reader.image();
        ASSERT_EQ(img.width() * img.height(), int(v.pixels.size()));
        for (size_t i = 0; i < v.pixels.size(); ++i) {
            SCOPED_TRACE(i);
            const QRgb got = img.pixel(int(i) % img.width(), int(i) / img.width());
            EXPECT_EQ(qRed(got), qRed(v.pixels[i]));
            EXPECT_EQ(qGreen(got), qGreen(v.pixels[i]));
            EXPECT_EQ(qBlue(got), qBlue(v.pixels[i]));
        }
    }
}

TEST(PsdVariants, ResourcesKeptAndFileResults)
{
    Builder b = rgb1x1(1, 2, 3);
    b.resources = {{1034, resource16(1)}, {1037, bytes({0, 0, 0, 120})}, {1047, resource16(4)}};
    CPsdReader reader;
    ASSERT_EQ(reader.load(b.bytes()), 0);
    EXPECT_TRUE(reader.copyrightFlag());
    EXPECT_EQ(reader.globalAngle(), 120);
    EXPECT_EQ(reader.transparencyIndex(), 4);
    EXPECT_EQ(reader.indexedColourCount(), -1);

    EXPECT_EQ(reader.Load(kFixtures + QStringLiteral("/missing.psd")), CPsdReader::kCannotOpen);
    EXPECT_EQ(reader.Load(kFixtures), CPsdReader::kCannotOpen); // a folder
    EXPECT_EQ(reader.Load(kFixtures + QStringLiteral("/rgb8_rle.psd")), CPsdReader::kOk);
    EXPECT_EQ(reader.image().size(), QSize(23, 17));
    EXPECT_EQ(CPsdReader::peekSize(fixture("rgb8_rle.psd").left(26)), QSize(23, 17));
    EXPECT_FALSE(CPsdReader::peekSize(fixture("rgb8_rle.psd").left(25)));
}

// Under ASan: no read or write outside the bytes given, whatever they hold.
TEST(PsdRobustness, EveryPrefixOfEveryFile)
{
    std::vector<QByteArray> files;
    for (const char* name : {"rgb8_raw.psd", "rgb8_rle.psd", "rgb16_rle.psd", "grey16_raw.psd", "cmyk8_rle.psd",
             "palette8_rle.psd", "rgba8_rle.psd"})
        files.push_back(fixture(name));
    for (const Variant& v : variants())
        files.push_back(v.file);
    for (const QByteArray& f : files) {
        ASSERT_FALSE(f.isEmpty());
        for (qsizetype n = 0; n < f.size(); ++n) {
            // An exact-size copy: any read past the end is caught.
            QByteArray prefix(f.constData(), n);
            CPsdReader reader;
            const int result = reader.load(prefix);
            ASSERT_LE(result, 0);
            ASSERT_GE(result, -6);
            if (!reader.image().isNull()) {
                // An image only ever comes with all of its samples.
                ASSERT_EQ(result, 0);
            }
        }
    }
}

TEST(PsdRobustness, SeededMutations)
{
    std::mt19937 random(20261212);
    const QByteArray sources[]
        = {fixture("rgb8_rle.psd"), fixture("grey16_rle.psd"), fixture("palette8_raw.psd"), fixture("cmyk8_rle.psd")};
    int images = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray f = sources[round % 4];
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const auto at = qsizetype(random() % uint32_t(f.size()));
            switch (random() % 3) {
            case 0:
                f[at] = char(random());
                break;
            case 1:
                f[at] = char(0xFF);
                break;
            default:
                f.truncate(at);
                break;
            }
            if (f.isEmpty()) break;
        }
        CPsdReader reader;
        const QByteArray exact(f.constData(), f.size());
        const int result = reader.load(exact);
        ASSERT_LE(result, 0);
        ASSERT_GE(result, -6);
        if (!reader.image().isNull()) {
            ++images;
            // Never bigger than the bounds; the samples came out of the file.
            ASSERT_LE(qint64(reader.image().width()) * reader.image().height(), qint64(f.size()) * 64 * 4);
        }
    }
    EXPECT_GT(images, 0);
}

TEST(PsdRobustness, HostileSizesAreRefusedBeforeAllocation)
{
    struct Row {
        const char* name;
        Builder file;
        int result;
    };
    std::vector<Row> rows;
    {
        // The largest image the bounds allow, whose runs could never fill it from this file.
        Builder b;
        b.rows = 16384;
        b.columns = 16384;
        b.depth = 16;
        b.compression = 1;
        b.imageData = QByteArray(3 * 16384 * 2, '\0') + bytes({0x81, 0x00});
        rows.push_back({"RunLengthBeyondTheFile", b, 0});
        b.compression = 0;
        b.imageData = QByteArray(4096, '\0');
        rows.push_back({"RawBeyondTheFile", b, 0});
        b.channels = 56;
        rows.push_back({"FiftySixChannels", b, 0});
        // Beyond the shared pixel limit, though each side is within its own: refused as a header.
        b.channels = 3;
        b.columns = 16385;
        rows.push_back({"OnePixelColumnBeyondThePixelLimit", b, -2});
        b.rows = 30000;
        b.columns = 30000;
        rows.push_back({"ThirtyThousandSquare", b, -2});
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CPsdReader reader;
        const QByteArray file = r.file.bytes();
        EXPECT_EQ(reader.load(file), r.result);
        EXPECT_TRUE(reader.image().isNull());
        // The size a caller reads first is bounded alike.
        EXPECT_EQ(CPsdReader::peekSize(file.left(26)).has_value(), r.result == 0);
    }
}

#if defined(__SANITIZE_ADDRESS__)
TEST(PsdRobustnessDeathTest, AllocationsBeyondTheCapStopTheTest)
{
    // The cap the hostile files are read under is in force.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::vector<char> big(size_t(32) * 1024 * 1024);
            std::printf("%d", int(big[12345]));
        },
        "exceeds maximum supported size");
}
#endif

namespace {

/// Planar samples of a `columns` x `rows` image whose left half is `left` and right half `right`
/// (one value per plane, `depth` bits each).
std::vector<QByteArray> halves(int columns, int rows, int depth, std::vector<int> left, std::vector<int> right)
{
    std::vector<QByteArray> planes;
    for (size_t p = 0; p < left.size(); ++p) {
        QByteArray plane;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const int v = x < columns / 2 ? left[p] : right[p];
                if (depth == 16)
                    put16(plane, uint32_t(v));
                else
                    plane.append(char(v));
            }
        planes.push_back(plane);
    }
    return planes;
}

/// Writes a file of `rows` x `columns` whose every plane is one run-length stream of repeats of
/// `value` (128 per run), as large images that compress well are. Written in pieces: the file is
/// larger than the test lets any one allocation be.
bool writeRepeatedRunsFile(const QString& path, int mode, int channels, int depth, int rows, int columns, int value)
{
    Builder b;
    b.mode = uint16_t(mode);
    b.channels = uint16_t(channels);
    b.depth = uint16_t(depth);
    b.rows = uint32_t(rows);
    b.columns = uint32_t(columns);
    b.compression = 1;
    for (int i = 0; i < channels * rows; ++i)
        put16(b.imageData, 0); // the row byte counts are not read
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(b.bytes()) < 0) return false;
    const qint64 planeBytes = qint64(rows) * columns * (depth / 8);
    QByteArray runs;
    for (int i = 0; i < 4096; ++i)
        runs.append(char(257 - 128)).append(char(value));
    for (int p = 0; p < channels; ++p) {
        qint64 left = planeBytes;
        for (; left >= 128 * 4096; left -= 128 * 4096)
            if (f.write(runs) != runs.size()) return false;
        for (; left > 0; left -= 128) {
            const int n = int(std::min<qint64>(128, left));
            const char run[2] = {char(257 - n), char(value)};
            if (f.write(run, 2) != 2) return false;
        }
    }
    return true;
}

} // namespace

TEST(PsdReduced, CompositeAtTheCoveringSizeIsTheMeanOfItsPixels)
{
    struct Row {
        const char* name;
        Builder file;
        QSize cover;
        std::vector<QRgb> pixels; // of the reduced image, left to right, top to bottom
    };
    std::vector<Row> rows;
    const auto make = [](int mode, int depth, bool runLength, int columns, int rows, std::vector<int> left,
                          std::vector<int> right) {
        Builder b;
        b.mode = uint16_t(mode);
        b.depth = uint16_t(depth);
        b.channels = uint16_t(left.size());
        b.columns = uint32_t(columns);
        b.rows = uint32_t(rows);
        const std::vector<QByteArray> planes = halves(columns, rows, depth, left, right);
        if (runLength) {
            b.compression = 1;
            b.imageData = psdtest::literalRuns(planes, rows);
        } else {
            for (const QByteArray& p : planes)
                b.imageData += p;
        }
        return b;
    };
    // 40 x 20 halves into 2 x 1: each pixel is its half's colour.
    rows.push_back({"RgbRaw", make(3, 8, false, 40, 20, {10, 20, 30}, {200, 100, 0}), {2, 1},
        {qRgb(10, 20, 30), qRgb(200, 100, 0)}});
    rows.push_back({"RgbRunLength", make(3, 8, true, 40, 20, {10, 20, 30}, {200, 100, 0}), {2, 1},
        {qRgb(10, 20, 30), qRgb(200, 100, 0)}});
    rows.push_back(
        {"Rgb16RunLengthShowsHighBytes", make(3, 16, true, 40, 20, {0x0AFF, 0x1400, 0x1E80}, {0xC801, 0x6400, 0x00FF}),
            {2, 1}, {qRgb(10, 20, 30), qRgb(200, 100, 0)}});
    rows.push_back(
        {"GreyRaw", make(1, 8, false, 40, 20, {77}, {254}), {2, 1}, {qRgb(77, 77, 77), qRgb(254, 254, 254)}});
    // CMYK stores ink inverted: all 255 is no ink (white), C = 0 full cyan.
    rows.push_back({"CmykRunLength", make(4, 8, true, 40, 20, {0, 255, 255, 255}, {255, 255, 255, 255}), {2, 1},
        {qRgb(0, 255, 255), qRgb(255, 255, 255)}});
    // 2 x 2 (two pixels of each colour) into 1 x 1: the mean, rounded half up.
    rows.push_back({"MeanOfFour", make(3, 8, false, 2, 2, {10, 0, 255}, {21, 1, 0}), {1, 1}, {qRgb(16, 1, 128)}});
    // A cover as large as the image leaves it as it is.
    rows.push_back(
        {"NoReduction", make(3, 8, false, 2, 1, {10, 0, 255}, {21, 1, 0}), {2, 1}, {qRgb(10, 0, 255), qRgb(21, 1, 0)}});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CPsdReader reader;
        ASSERT_EQ(reader.load(r.file.bytes(), r.cover), CPsdReader::kOk);
        // The header keeps the file's size; the image has the covering size.
        EXPECT_EQ(reader.header().columns, int(r.file.columns));
        const QImage img = reader.image();
        ASSERT_EQ(img.width() * img.height(), int(r.pixels.size()));
        ASSERT_GE(img.width(), r.cover.width());
        ASSERT_GE(img.height(), r.cover.height());
        for (size_t i = 0; i < r.pixels.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(img.pixel(int(i) % img.width(), int(i) / img.width()), r.pixels[i]);
        }
    }
}

TEST(PsdReduced, FixturesReducedAgreeWithTheirFullImage)
{
    // A run cut off at a plane's end, runs across rows, alpha channels: the reduced image is the
    // full one averaged, whatever the file's layout.
    for (const char* name : {"rgb8_raw.psd", "rgb8_rle.psd", "rgb16_rle.psd", "grey16_raw.psd", "cmyk8_rle.psd",
             "palette8_rle.psd", "rgba8_rle.psd"}) {
        SCOPED_TRACE(name);
        const QByteArray file = fixture(name);
        CPsdReader full, reduced;
        ASSERT_EQ(full.load(file), CPsdReader::kOk);
        ASSERT_EQ(reduced.load(file, QSize(5, 5)), CPsdReader::kOk);
        const QImage a = full.image(), b = reduced.image();
        ASSERT_FALSE(a.isNull());
        ASSERT_EQ(b.size(), QSize(7, 5)); // 23 x 17 covering 5 x 5
        // Pixel (0, 0) of the reduced image stands for columns 0..3 and rows 0..3 of the full one.
        int sum[3] = {};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                sum[0] += qRed(a.pixel(x, y));
                sum[1] += qGreen(a.pixel(x, y));
                sum[2] += qBlue(a.pixel(x, y));
            }
        const QRgb got = b.pixel(0, 0);
        EXPECT_EQ(qRed(got), (sum[0] + 8) / 16);
        EXPECT_EQ(qGreen(got), (sum[1] + 8) / 16);
        EXPECT_EQ(qBlue(got), (sum[2] + 8) / 16);
    }
}

TEST(PsdMemory, LargeFilesAreRefusedOrReducedWithinBoundedMemory)
{
    struct Row {
        const char* name;
        int mode, channels, depth, side;
        QSize source; // empty: refused
        QRgb colour; // of the cache's middle
    };
    const Row rows[] = {
        // 14 MB of grey runs declaring 30000 x 30000: beyond the pixel limit.
        {"GreyThirtyThousandSquare", 1, 1, 8, 30000, QSize(), 0},
        // 8000 x 8000 at 16 bits: 384 MB of samples and 192 MB of pixels at full size.
        {"Rgb16EightThousandSquare", 3, 3, 16, 8000, QSize(8000, 8000), qRgb(0x80, 0x80, 0x80)},
    };
    const QString dir = testenv::makeTempDir(QStringLiteral("psdmemory"));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(r.name) + QStringLiteral(".psd");
        ASSERT_TRUE(writeRepeatedRunsFile(path, r.mode, r.channels, r.depth, r.side, r.side, 0x80));
        const testsupport::ChildRun run = testsupport::runInChild([&] {
            const tessaro::DecodedClip clip = tessaro::decodeClip(path, 0, 100);
            return clip.sourceSize == r.source && (r.source.isEmpty() || clip.cache.pixel(50, 50) == r.colour);
        });
        ASSERT_TRUE(run.exited);
        EXPECT_TRUE(run.result);
        EXPECT_LT(run.peakGrowthMB, 48.0);
        std::printf("[ psd      ] %s: %.1f ms, peak +%.1f MB\n", r.name, run.milliseconds, run.peakGrowthMB);
    }
}
