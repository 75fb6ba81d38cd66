// The straight JPEG decoder against Qt's reader: the same pixels, density and colour space for
// every plain JPEG, and nothing (so that Qt's reader is used) for every JPEG that is not plain.
#include "jpegdecode/jpeg_decode.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <jpeglib.h>

namespace {

using jpegdecode::Layout;

// A picture with gradients, edges and text, so that every colour step of the decoder shows.
QImage sample(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) % 256));
    QPainter p(&image);
    p.fillRect(w / 4, h / 4, w / 3, h / 5, Qt::red);
    p.drawText(5, h - 5, QStringLiteral("Quorrel 123"));
    return image;
}

QByteArray encode(const QImage& image, int quality, const QByteArray& subType = {}, bool progressive = false)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!subType.isEmpty()) writer.setSubType(subType);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return out;
}

QImage readWithQt(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    return reader.read();
}

// Sets the density fields of the JFIF header (units, x, y) in encoded bytes.
QByteArray withDensity(QByteArray bytes, int units, int x, int y)
{
    const qsizetype at = bytes.indexOf(QByteArray("JFIF\0", 5));
    EXPECT_GT(at, 0);
    bytes[at + 7] = char(units);
    bytes[at + 8] = char(x >> 8);
    bytes[at + 9] = char(x & 0xFF);
    bytes[at + 10] = char(y >> 8);
    bytes[at + 11] = char(y & 0xFF);
    return bytes;
}

// Inserts a segment right after the start of image.
QByteArray withSegment(const QByteArray& bytes, uchar marker, const QByteArray& payload)
{
    QByteArray segment;
    segment += char(0xFF);
    segment += char(marker);
    const int length = int(payload.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    return bytes.left(2) + segment + bytes.mid(2);
}

// Writes `image` (32-bit) at `quality` through the library as a reader reads the units it codes,
// row of units by row of units; the writer stops after `rows` rows when given. The bytes written
// and the reader's picture.
struct StreamedWrite {
    QByteArray bytes;
    QImage read;
};

// Sets up the library's writer of a 32-bit picture into memory (`buffer`, `size`) at `quality`,
// up to where it starts.
void setUpWriter(jpeg_compress_struct& info, jpeg_error_mgr& errors, unsigned char** buffer, unsigned long* size,
    const QImage& image, int quality)
{
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
}

StreamedWrite writeWhileReading(
    const QImage& image, int quality, jpegdecode::Coding coding, Layout layout, int rows = -1)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    setUpWriter(info, errors, &buffer, &size, image, quality);
    jpeg_start_compress(&info, TRUE);
    jpegdecode::Coefficients units;
    jpegdecode::UnitReader reader(units, layout);
    jpegdecode::collectCoefficients(info, units, coding);
    const JDIMENSION last = rows < 0 ? info.image_height : JDIMENSION(rows);
    while (info.next_scanline < last) {
        auto row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
        EXPECT_TRUE(reader.advance(buffer, size_t(info.dest->next_output_byte - buffer)));
        // Never more than the rows of units the reader still waits on are kept.
        EXPECT_LE(units.values.size(), 2 * 64 * size_t(units.blocksPerUnit) * (info.image_width / 16 + 1));
    }
    StreamedWrite result;
    if (last == info.image_height) {
        jpeg_finish_compress(&info);
        result.bytes = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    } else {
        jpeg_abort_compress(&info);
    }
    result.read = reader.finish();
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return result;
}

} // namespace

TEST(JpegUnitReader, ReadingWhileWritingGivesTheReadersPixels)
{
    // Sizes within one unit, ending inside a unit and a block, and over many rows of units; the
    // units coded or only collected; both layouts the writers' callers read into.
    struct Row {
        QSize size;
        int quality;
    };
    const Row rows[] = {{{1, 1}, 75}, {{15, 17}, 100}, {{16, 16}, 50}, {{33, 47}, 90}, {{40, 300}, 100},
        {{200, 97}, 10}, {{17, 129}, 85}};
    for (const Layout layout : {Layout::Rgb888, Layout::Rgb32})
        for (const jpegdecode::Coding coding : {jpegdecode::Coding::Coded, jpegdecode::Coding::Skipped})
            for (const Row& row : rows) {
                SCOPED_TRACE(testing::Message()
                    << row.size.width() << "x" << row.size.height() << " quality " << row.quality
                    << (coding == jpegdecode::Coding::Skipped ? ", skipped" : "") << ", layout " << int(layout));
                const QImage image = sample(row.size.width(), row.size.height());
                const StreamedWrite streamed = writeWhileReading(image, row.quality, coding, layout);
                const QByteArray coded = writeWhileReading(image, row.quality, jpegdecode::Coding::Coded, layout).bytes;
                const QImage expected = jpegdecode::decodePlain(coded.constData(), size_t(coded.size()), layout);
                ASSERT_FALSE(expected.isNull());
                EXPECT_TRUE(streamed.read == expected);
                if (coding == jpegdecode::Coding::Coded) {
                    EXPECT_EQ(streamed.bytes, coded);
                }
            }
}

TEST(JpegUnitReader, AWriterThatStopsShortLeavesNoPicture)
{
    const QImage image = sample(40, 70);
    for (const int rows : {0, 1, 16, 69}) {
        SCOPED_TRACE(rows);
        EXPECT_TRUE(writeWhileReading(image, 90, jpegdecode::Coding::Skipped, Layout::Rgb888, rows).read.isNull());
    }
}

TEST(JpegDecode, PlainJpegsGiveQtsPixelsAndDensity)
{
    const QImage odd = sample(333, 251);
    QImage srgb = odd, p3 = odd;
    srgb.setColorSpace(QColorSpace::SRgb);
    p3.setColorSpace(QColorSpace::DisplayP3);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"quality 100", encode(odd, 100)},
        {"quality 75", encode(odd, 75)},
        {"quality 20", encode(odd, 20)},
        {"4:4:4", encode(odd, 90, "4:4:4")},
        {"4:2:2", encode(odd, 90, "4:2:2")},
        {"4:2:0", encode(odd, 90, "4:2:0")},
        {"progressive", encode(odd, 85, {}, true)},
        {"one pixel", encode(sample(1, 1), 90)},
        {"dots per inch", withDensity(encode(odd, 90), 1, 300, 150)},
        {"dots per centimetre", withDensity(encode(odd, 90), 2, 118, 59)},
        {"aspect only", withDensity(encode(odd, 90), 0, 2, 1)},
        {"sRGB profile", encode(srgb, 100)},
        {"Display P3 profile", encode(p3, 90)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage qt = readWithQt(row.bytes);
        ASSERT_FALSE(qt.isNull());
        const QImage rgb32 = jpegdecode::decodePlain(row.bytes.constData(), size_t(row.bytes.size()), Layout::Rgb32);
        ASSERT_EQ(rgb32.format(), QImage::Format_RGB32);
        EXPECT_EQ(rgb32, qt.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(rgb32.dotsPerMeterX(), qt.dotsPerMeterX());
        EXPECT_EQ(rgb32.dotsPerMeterY(), qt.dotsPerMeterY());
        EXPECT_EQ(rgb32.colorSpace(), qt.colorSpace());
        if (QByteArray(row.name).endsWith("profile")) {
            EXPECT_TRUE(rgb32.colorSpace().isValid());
        }
        const QImage rgb888 = jpegdecode::decodePlain(row.bytes.constData(), size_t(row.bytes.size()), Layout::Rgb888);
        ASSERT_EQ(rgb888.format(), QImage::Format_RGB888);
        EXPECT_EQ(rgb888, qt.convertToFormat(QImage::Format_RGB888));
        const QImage bgr888 = jpegdecode::decodePlain(row.bytes.constData(), size_t(row.bytes.size()), Layout::Bgr888);
        ASSERT_EQ(bgr888.format(), QImage::Format_BGR888);
        EXPECT_EQ(bgr888, qt.convertToFormat(QImage::Format_BGR888));
    }
}

TEST(JpegDecode, AnythingButAPlainColourJpegIsLeftToQt)
{
    const QByteArray plain = encode(sample(120, 80), 90);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"grey", encode(sample(120, 80).convertToFormat(QImage::Format_Grayscale8), 90)},
        {"other APP2 data", withSegment(plain, 0xE2, "MPF\0 not a profile")},
        {"comment", withSegment(plain, 0xFE, "made here")},
        {"exif", withSegment(plain, 0xE1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\0", 16))},
        {"cut short", plain.left(plain.size() * 2 / 3)},
        {"no end", plain.left(plain.size() - 2)},
        {"not a jpeg", QByteArray("hello, world, this is not a picture")},
        {"empty", QByteArray()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(jpegdecode::decodePlain(row.bytes.constData(), size_t(row.bytes.size()), Layout::Rgb32).isNull());
    }
}

namespace {

// The first scan's coded data: from behind its header to the end of the bytes.
qsizetype scanDataAt(const QByteArray& bytes)
{
    const qsizetype sos = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    EXPECT_GT(sos, 0);
    return sos + 2 + ((uchar(bytes[sos + 2]) << 8) | uchar(bytes[sos + 3]));
}

// Bytes with one byte of the scan data changed, a third of the way in.
QByteArray withDamagedScan(QByteArray bytes)
{
    const qsizetype at = scanDataAt(bytes) + (bytes.size() - scanDataAt(bytes)) / 3;
    bytes[at] = char(bytes[at] == 0x55 ? 0x56 : 0x55);
    return bytes;
}

// Encodes through the library with settings Qt's writer does not offer.
QByteArray encodeWithLibrary(const QImage& source, int quality, const std::function<void(jpeg_compress_struct&)>& set)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    setUpWriter(info, errors, &buffer, &size, image, quality);
    set(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// A JPEG of one colour: the least coded data a picture of its size can have.
QByteArray uniform(int w, int h, bool progressive)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(90, 140, 200));
    return encode(image, 50, {}, progressive);
}

// Changes the size a frame header (baseline or progressive) declares.
QByteArray declaring(QByteArray bytes, int w, int h)
{
    qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) sof = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    EXPECT_GT(sof, 0);
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h & 0xFF);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w & 0xFF);
    return bytes;
}

} // namespace

// A caller that keeps no text reads every colour JPEG Qt's reader reads, with its pixels: comments
// and application data do not send it to that reader, and neither does damage the library works
// around (decoding the picture a second time).
TEST(JpegDecode, ColourJpegsWithTextOrDamageGiveQtsPixels)
{
    const QImage picture = sample(333, 251);
    const QByteArray plain = encode(picture, 85);
    const QByteArray progressive = encode(picture, 85, {}, true);
    QImage p3 = picture;
    p3.setColorSpace(QColorSpace::DisplayP3);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"plain", plain},
        {"progressive", progressive},
        {"4:4:4", encode(picture, 90, "4:4:4")},
        {"Display P3 profile", encode(p3, 90)},
        {"comment", withSegment(plain, 0xFE, "made here")},
        {"exif", withSegment(plain, 0xE1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\0", 16))},
        {"other APP2 data", withSegment(plain, 0xE2, "MPF\0 not a profile")},
        {"profile and comment", withSegment(encode(p3, 90), 0xFE, "made here")},
        {"progressive with a comment", withSegment(progressive, 0xFE, "made here")},
        {"cut short", plain.left(plain.size() * 2 / 3)},
        {"progressive cut short", progressive.left(progressive.size() / 2)},
        {"no end", plain.left(plain.size() - 2)},
        {"damaged scan", withDamagedScan(plain)},
        {"damaged progressive scan", withDamagedScan(progressive)},
        {"bytes after the end", plain + QByteArray(300, 'x')},
        // A table segment after the scan that the library refuses while it finishes.
        {"bogus table after the scan",
            plain.left(plain.size() - 2) + QByteArray("\xFF\xC4\x00\x05\x1F\xFF\xFF\xD9", 8)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage qt = readWithQt(row.bytes);
        const QImage ours = jpegdecode::decodeColour(row.bytes.constData(), size_t(row.bytes.size()), Layout::Rgb888);
        ASSERT_EQ(ours.isNull(), qt.isNull());
        if (qt.isNull()) continue;
        ASSERT_EQ(ours.format(), QImage::Format_RGB888);
        EXPECT_EQ(ours, qt.convertToFormat(QImage::Format_RGB888));
        EXPECT_EQ(ours.colorSpace(), qt.colorSpace());
        EXPECT_EQ(ours.dotsPerMeterX(), qt.dotsPerMeterX());
    }
    // Grey and other kinds stay with Qt's reader.
    const QByteArray grey = encode(picture.convertToFormat(QImage::Format_Grayscale8), 90);
    EXPECT_TRUE(jpegdecode::decodeColour(grey.constData(), size_t(grey.size()), Layout::Rgb888).isNull());
}

// A JPEG whose scan data cannot hold the picture its header declares is told from its bytes, and
// no decoder allocates the picture for it; every complete JPEG, however little data it needs, holds
// enough.
TEST(JpegScanData, AJpegWithoutTheDataForItsSizeIsTold)
{
    const QImage picture = sample(333, 251);
    const QByteArray plain = encode(picture, 85);
    const QByteArray flat = uniform(4000, 3000, false);
    const QByteArray flatProgressive = uniform(4000, 3000, true);
    struct Row {
        const char* name;
        QByteArray bytes;
        bool lacking;
    };
    const Row rows[] = {
        {"plain", plain, false},
        {"progressive", encode(picture, 85, {}, true), false},
        {"one colour", flat, false},
        {"one colour, progressive", flatProgressive, false},
        {"one colour, grey", encode(QImage(4000, 3000, QImage::Format_Grayscale8), 50), false},
        {"restart markers", encodeWithLibrary(picture, 85, [](jpeg_compress_struct& i) { i.restart_interval = 1; }),
            false},
        {"arithmetic coding", encodeWithLibrary(picture, 85, [](jpeg_compress_struct& i) { i.arith_code = TRUE; }),
            false},
        {"one pixel", encode(sample(1, 1), 90), false},
        {"cut short", plain.left(plain.size() * 2 / 3), false},
        {"a small picture's data behind a large header", declaring(plain, 16000, 16000), true},
        {"a small progressive picture's data behind a large header",
            declaring(encode(picture, 85, {}, true), 16000, 16000), true},
        {"the headers alone", plain.left(scanDataAt(plain)), true},
        {"the headers and the end marker", plain.left(scanDataAt(plain)) + QByteArray("\xFF\xD9", 2), true},
        {"fill bytes for data", plain.left(scanDataAt(plain)) + QByteArray(100000, char(0xFF)) + "\xFF\xD9", true},
        {"a frame without a scan", plain.left(plain.indexOf(QByteArray("\xFF\xDA", 2))) + "\xFF\xD9", true},
        {"one colour's data cut to a sixteenth", flat.left(scanDataAt(flat) + (flat.size() - scanDataAt(flat)) / 16),
            true},
        {"arithmetic coding, the headers alone",
            [&] {
                const QByteArray a
                    = encodeWithLibrary(picture, 85, [](jpeg_compress_struct& i) { i.arith_code = TRUE; });
                return a.left(scanDataAt(a)) + QByteArray("\xFF\xD9", 2);
            }(),
            true},
        {"not a JPEG", QByteArray("hello, world, this is not a picture"), false},
        {"no frame header", QByteArray("\xFF\xD8\xFF\xFE\x00\x04hi\xFF\xD9", 10), false},
        {"empty", QByteArray(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(jpegdecode::lacksScanData(row.bytes.constData(), size_t(row.bytes.size())), row.lacking);
        if (!row.lacking) continue;
        EXPECT_TRUE(jpegdecode::decodePlain(row.bytes.constData(), size_t(row.bytes.size()), Layout::Rgb32).isNull());
        EXPECT_TRUE(jpegdecode::decodeColour(row.bytes.constData(), size_t(row.bytes.size()), Layout::Rgb32).isNull());
    }
}

TEST(JpegEncode, PlainPicturesGiveQtsWritersBytes)
{
    // Sizes that end inside a block and a unit, every quality band, and densities that the writer
    // keeps in dots per inch, in dots per centimetre, or as none.
    struct Row {
        QSize size;
        int quality;
        int dotsPerMeterX, dotsPerMeterY;
    };
    const Row rows[] = {{{1, 1}, 75, 0, 0}, {{17, 9}, 0, 3780, 3780}, {{33, 47}, 1, 3937, 3976},
        {{120, 80}, 50, 2835, 2874}, {{120, 80}, 80, 3780, 3819}, {{64, 64}, 95, 5000, 5000},
        {{121, 83}, 100, 11811, 11850}, {{40, 30}, 90, 1, 1}, {{40, 30}, 85, 4000, 4000}, {{40, 30}, 60, 4000, 6100},
        {{40, 30}, 85, 123456, 123495}, {{16, 16}, 75, 0, 0}};
    // The 32-bit layout and the packed 24-bit one the viewer keeps decoded JPEGs in.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888})
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message()
                << "format " << int(format) << ", " << row.size.width() << "x" << row.size.height() << " quality "
                << row.quality << " density " << row.dotsPerMeterX << " x " << row.dotsPerMeterY);
            QImage image = sample(row.size.width(), row.size.height()).convertToFormat(format);
            image.setDotsPerMeterX(row.dotsPerMeterX);
            image.setDotsPerMeterY(row.dotsPerMeterY);
            QByteArray ours;
            ASSERT_TRUE(jpegdecode::encodePlain(image, row.quality, &ours));
            EXPECT_EQ(ours, encode(image, row.quality));
        }
}

TEST(JpegEncode, WhatQtsWriterWouldWriteMoreOfIsLeftToIt)
{
    QImage withText = sample(20, 20);
    withText.setText(QStringLiteral("Title"), QStringLiteral("a page"));
    QImage withProfile = sample(20, 20);
    withProfile.setColorSpace(QColorSpace::SRgb);
    struct Row {
        const char* name;
        QImage image;
        int quality;
    };
    const Row rows[] = {
        {"text", withText, 80},
        {"colour space", withProfile, 80},
        {"alpha", sample(20, 20).convertToFormat(QImage::Format_ARGB32), 80},
        {"grey", sample(20, 20).convertToFormat(QImage::Format_Grayscale8), 80},
        {"no picture", QImage(), 80},
        {"wider than a JPEG holds", QImage(65501, 1, QImage::Format_RGB32), 80},
        {"quality above 100", sample(20, 20), 101},
        {"quality below 0", sample(20, 20), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray out("kept");
        EXPECT_FALSE(jpegdecode::encodePlain(row.image, row.quality, &out));
        EXPECT_EQ(out, QByteArray("kept"));
    }
}
