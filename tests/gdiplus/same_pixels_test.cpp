// GIF and PNG pictures read into the rows the viewer keeps are the pictures Qt's reader gave before:
// the same pixels, palette order, text, offset and colour space, and the same files refused, over
// many generated files (every kind of layout, colour table, transparency, interlacing and damage).
#include "decode_bombs.h"
#include "gdiplus/bitmap.h"
#include "gifdecode/gif_decode.h"

#include <QBuffer>
#include <QColorSpace>
#include <QHash>
#include <QImageReader>
#include <gtest/gtest.h>

#include <png.h>
#include <random>

using namespace gdiplus;

namespace {

// ---- GIF files of every shape ------------------------------------------------------------------

void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

QByteArray subBlocks(const QByteArray& data, std::mt19937& rng)
{
    return testsupport::gifSubBlocks(data, [&] { return std::uniform_int_distribution(1, 255)(rng); });
}

struct GeneratedGif {
    QByteArray bytes;
    bool localTable = false; // the first image has a colour table of its own
};

/// A GIF of random structure. With `damaged`, its pixel stream is broken or cut short, and its
/// image lies well inside the screen (so every byte up to the damage is read).
GeneratedGif randomGif(std::mt19937& rng, bool damaged)
{
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution(lo, hi)(rng); };
    const auto chance = [&](int percent) { return pick(0, 99) < percent; };
    QByteArray gif(chance(80) ? "GIF89a" : "GIF87a");
    // Now and then a file longer than the blocks Qt's reader takes at a time.
    const int most = chance(10) ? 160 : 24;
    const int sw = pick(damaged ? 6 : 1, most), sh = pick(damaged ? 8 : 1, most);
    put16(gif, chance(3) && !damaged ? 0 : sw);
    put16(gif, chance(3) && !damaged ? 0 : sh);
    const bool global = chance(75);
    const int globalBits = pick(0, 7);
    gif.append(char((global ? 0x80 : 0) | globalBits));
    gif.append(char(pick(0, 255))); // background
    gif.append('\0');
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(chance(15) && i > 0 ? palette[pick(0, i - 1)] : qRgb(pick(0, 255), pick(0, 255), pick(0, 255)));
    if (global)
        for (int i = 0; i < (2 << globalBits); ++i)
            gif.append(char(qRed(palette[i]))).append(char(qGreen(palette[i]))).append(char(qBlue(palette[i])));
    // Extensions before the image: graphic control (of odd sizes too), comment, application.
    for (int e = pick(0, 3); e > 0; --e) {
        switch (pick(0, 3)) {
        case 0:
        case 1: {
            const int size = chance(85) ? 4 : pick(0, 6);
            gif.append("\x21\xF9", 2).append(char(size));
            const int flags = (chance(50) ? 1 : 0) | (pick(0, 7) << 2);
            const QByteArray body = QByteArray(1, char(flags)) + QByteArray(1, char(pick(0, 255))) + QByteArray(1, '\0')
                + QByteArray(1, char(chance(70) ? pick(0, 15) : pick(0, 255))) + QByteArray(2, char(pick(0, 255)));
            gif.append(body.left(size).leftJustified(size, '\0'));
            gif.append('\0');
            break;
        }
        case 2:
            gif.append("\x21\xFE", 2).append(subBlocks(QByteArray("a comment"), rng));
            break;
        default:
            gif.append("\x21\xFF\x0B", 3).append(chance(50) ? "NETSCAPE2.0" : "SOMEAPP1.00");
            gif.append("\x03\x01\x00\x00\x00", 5);
            break;
        }
    }
    // The image: anywhere on (or off) the screen, of any size.
    int left, top, w, h;
    if (damaged) {
        left = pick(0, sw / 2);
        top = pick(0, sh / 3);
        w = pick(1, sw - left);
        h = pick(1, sh - top - 3);
    } else {
        left = chance(70) ? pick(0, sw) : pick(0, sw + 6);
        top = chance(70) ? pick(0, sh) : pick(0, sh + 6);
        w = chance(5) ? 0 : pick(1, sw + 6);
        h = chance(5) ? 0 : pick(1, sh + 6);
    }
    const bool interlaced = chance(30);
    const bool local = chance(30) || (!global && chance(60));
    const int localBits = pick(0, 7);
    gif.append(char(0x2C));
    put16(gif, left);
    put16(gif, top);
    put16(gif, w);
    put16(gif, h);
    gif.append(char((local ? 0x80 : 0) | (interlaced ? 0x40 : 0) | localBits));
    if (local)
        for (int i = 0; i < (2 << localBits); ++i)
            gif.append(char(qBlue(palette[i]))).append(char(qRed(palette[i]))).append(char(qGreen(palette[i])));
    const int colours = 2 << (local ? localBits : globalBits);
    int codeSize = std::max(2, int(std::ceil(std::log2(colours))));
    if (chance(4)) codeSize = pick(0, 13);
    gif.append(char(codeSize));
    // Pixels, a few beyond the table; now and then fewer or more than the image holds.
    qint64 count = qint64(w) * h;
    if (!damaged && chance(15)) count = pick(0, int(count) + sw * 2);
    std::vector<int> pixels(static_cast<size_t>(count), 0);
    const int top_ = std::min(colours + 2, (1 << std::min(codeSize, 12)) - 1);
    for (int& p : pixels)
        p = chance(10) ? pick(0, std::max(0, top_)) : pick(0, colours - 1) % std::max(1, 1 << std::min(codeSize, 12));
    std::vector<bool> clears(pixels.size(), false);
    for (size_t i = 0; i < clears.size(); ++i)
        clears[i] = chance(1);
    QByteArray stream = codeSize >= 1 && codeSize <= 12 ? testsupport::gifPixelStream(pixels, codeSize, clears)
                                                        : QByteArray(40, '\x55');
    if (damaged && chance(50) && !stream.isEmpty())
        for (int flips = pick(1, 3); flips > 0; --flips)
            stream[pick(0, int(stream.size()) - 1)] = char(pick(0, 255));
    gif.append(subBlocks(stream, rng));
    // Sometimes a second image, then the trailer.
    if (chance(30)) {
        gif.append("\x2C\0\0\0\0\x02\0\x02\0\0\x02", 11);
        gif.append(subBlocks(testsupport::gifPixelStream({1, 0, 1, 0}, 2, std::vector<bool>(4, false)), rng));
    }
    gif.append(char(0x3B));
    if (damaged && chance(50)) gif.truncate(pick(13, int(gif.size()) - 1));
    return {gif, local};
}

QImage readWithQt(const QByteArray& bytes, const char* format)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    return reader.read();
}

/// The 32-bit rows of two pictures differ somewhere: the first such pixel, or empty. Where
/// `skip` says so a pixel is not compared.
template <typename Skip> std::string firstDifference(const QImage& a, const QImage& b, Skip skip)
{
    if (a.size() != b.size() || a.format() != b.format())
        return "size or format: " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " format "
            + std::to_string(a.format()) + " against " + std::to_string(b.width()) + "x" + std::to_string(b.height())
            + " format " + std::to_string(b.format());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
            const QRgb pb = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
            if (pa != pb && !skip(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel %d,%d: %08x against %08x", x, y, pa, pb);
                return text;
            }
        }
    return {};
}

/// What the viewer kept before: Qt's picture as a palette of its colours in the order they first
/// appear (ARGB as the picture reads back), or in colour when it has more than 256.
void expectKeptAsBefore(const Bitmap& kept, const QImage& qt)
{
    const QImage argb = qt.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> index;
    QList<QRgb> table;
    for (int y = 0; y < argb.height() && table.size() <= 256; ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = argb.pixel(x, y);
            if (!index.contains(c)) {
                index.insert(c, int(table.size()));
                table.append(c);
            }
        }
    ASSERT_EQ(kept.width(), argb.width());
    ASSERT_EQ(kept.height(), argb.height());
    const QImage& image = kept.image();
    if (table.size() <= 256) {
        ASSERT_EQ(kept.pixelFormat(), PixelFormat::Indexed8);
        ASSERT_EQ(image.colorTable(), table);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                ASSERT_EQ(image.constScanLine(y)[x], index.value(argb.pixel(x, y))) << x << "," << y;
        return;
    }
    ASSERT_EQ(kept.pixelFormat(), qt.hasAlphaChannel() ? PixelFormat::Argb32 : PixelFormat::Rgb24);
    const QImage expected = qt.convertToFormat(storageFormat(kept.pixelFormat()));
    ASSERT_EQ(image, expected);
}

// Every shape of first image, and damaged ones, against Qt's reader: the 32-bit picture the
// program's other readers take (the picture object) is Qt's to the bit, and the viewer keeps the
// palette picture it kept before.
constexpr int kGifFiles = 6000;

TEST(SamePixels, GifFirstImagesAreQtsPictures)
{
    std::mt19937 rng(38);
    int decoded = 0, refused = 0;
    for (int i = 0; i < kGifFiles; ++i) {
        const bool damaged = i % 3 == 2;
        const GeneratedGif generated = randomGif(rng, damaged);
        const QByteArray& gif = generated.bytes;
        SCOPED_TRACE(
            testing::Message() << "file " << i << (damaged ? " (damaged)" : "") << ": " << gif.toHex().toStdString());
        const QImage qt = readWithQt(gif, "gif");
        gifdecode::FirstImage first;
        const gifdecode::Status status = gifdecode::decodeFirstImage(gif, first);
        ASSERT_EQ(status == gifdecode::Status::Ok, !qt.isNull());
        if (qt.isNull()) {
            ++refused;
            continue;
        }
        ++decoded;
        // Qt's reader fills the screen around an image with a colour of its own table before it has
        // read that table (from memory it has not set): that fill is not compared, and the
        // viewer's palette order, which follows it, neither.
        const bool fillUnknown = generated.localTable;
        const auto fill = [&](int x, int y) { return fillUnknown && !first.givenAt(x, y); };
        ASSERT_EQ(firstDifference(gifdecode::toRgb32(first), qt, fill), "");
        // The viewer refuses a screen of no width or height from the header, as it did.
        const Bitmap kept = Bitmap::fromData(gif);
        if (gif.size() >= 10 && ((gif[6] == 0 && gif[7] == 0) || (gif[8] == 0 && gif[9] == 0))) {
            EXPECT_TRUE(kept.isEmpty());
            continue;
        }
        ASSERT_FALSE(kept.isEmpty());
        if (!fillUnknown) expectKeptAsBefore(kept, qt);
    }
    // Both kinds of outcome were met many times.
    EXPECT_GT(decoded, 2000);
    EXPECT_GT(refused, 100);
}

// A first image with more colours than a palette holds (its 256 and the screen's own) is kept in
// colour, as before: 24-bit, or 32-bit with alpha when the file names a transparent colour.
TEST(SamePixels, GifsOfMoreThan256ColoursAreKeptInColour)
{
    struct Row {
        const char* name;
        bool transparent;
        PixelFormat kept;
    };
    const Row rows[] = {{"Opaque", false, PixelFormat::Rgb24}, {"Transparent", true, PixelFormat::Argb32}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // 16 x 17: the image's 256 pixels take every index; its last row is left to the screen's
        // own colour (opaque black, or transparent black).
        QByteArray gif("GIF89a");
        put16(gif, 16);
        put16(gif, 17);
        gif.append("\0\0\0", 3); // no global table, so no background colour
        if (r.transparent) gif.append("\x21\xF9\x04\x01\0\0\x05\0", 8);
        gif.append(char(0x2C));
        put16(gif, 0);
        put16(gif, 0);
        put16(gif, 16);
        put16(gif, 17);
        gif.append(char(0x87)); // a table of 256 colours
        for (int i = 0; i < 256; ++i)
            gif.append(char(i)).append(char(255 - i)).append(char(7));
        gif.append(char(8));
        std::vector<int> pixels(256);
        for (int i = 0; i < 256; ++i)
            pixels[size_t(i)] = i;
        std::mt19937 rng(1);
        gif.append(subBlocks(testsupport::gifPixelStream(pixels, 8, std::vector<bool>(256, false)), rng));
        gif.append(char(0x3B));
        const QImage qt = readWithQt(gif, "gif");
        ASSERT_FALSE(qt.isNull());
        const Bitmap kept = Bitmap::fromData(gif);
        ASSERT_EQ(kept.pixelFormat(), r.kept);
        expectKeptAsBefore(kept, qt);
        gifdecode::FirstImage first;
        ASSERT_EQ(gifdecode::decodeFirstImage(gif, first), gifdecode::Status::Ok);
        EXPECT_EQ(firstDifference(gifdecode::toRgb32(first), qt, [](int, int) { return false; }), "");
    }
}

// ---- PNG files of every kind -------------------------------------------------------------------

void pngWrite(png_structp png, png_bytep data, png_size_t n)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(n));
}
void pngFlush(png_structp) { }

struct PngText {
    int compression; // PNG_TEXT_COMPRESSION_NONE, _zTXt, PNG_ITXT_COMPRESSION_NONE, _zTXt
    QByteArray key, text;
};

/// A PNG written by libpng: any colour type at 8 or 16 bits, with or without transparency and
/// interlacing, colour chunks, an offset, and text before and after the image data.
QByteArray randomPng(std::mt19937& rng)
{
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution(lo, hi)(rng); };
    const auto chance = [&](int percent) { return pick(0, 99) < percent; };
    static constexpr int kTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_GRAY_ALPHA,
        PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_PALETTE};
    const int type = kTypes[pick(0, 4)];
    const int depth = type != PNG_COLOR_TYPE_PALETTE && chance(15) ? 16 : 8;
    const int width = pick(1, 40), height = pick(1, 30);
    const int channels = type == PNG_COLOR_TYPE_RGB ? 3
        : type == PNG_COLOR_TYPE_GRAY_ALPHA         ? 2
        : type == PNG_COLOR_TYPE_RGB_ALPHA          ? 4
                                                    : 1;
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, type,
        chance(30) ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(16);
    for (png_color& c : palette)
        c = {png_byte(pick(0, 255)), png_byte(pick(0, 255)), png_byte(pick(0, 255))};
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // A value the pixels use now and then, made transparent.
    const int key = pick(0, 3) * 60;
    if (chance(40) && (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_PALETTE)) {
        png_color_16 colour {};
        colour.gray = colour.red = colour.green = colour.blue = png_uint_16(depth == 16 ? key * 257 : key);
        std::vector<png_byte> alphas = {0, 128, 255, 7};
        png_set_tRNS(png, info, alphas.data(), type == PNG_COLOR_TYPE_PALETTE ? 4 : 0, &colour);
    }
    // Colour chunks in the combinations libpng writes.
    const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    switch (pick(0, 6)) {
    case 0:
        png_set_gAMA(png, info, chance(50) ? 1.0 / 2.2 : 1.0);
        break;
    case 1:
        png_set_gAMA(png, info, 1.0 / 1.8);
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
        break;
    case 2:
        png_set_sRGB_gAMA_and_cHRM(png, info, pick(0, 3));
        break;
    case 3:
        png_set_sRGB(png, info, pick(0, 3));
        break;
    case 4:
        if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_PALETTE)
            png_set_iCCP(png, info, "a profile", 0, reinterpret_cast<png_const_bytep>(profile.constData()),
                png_uint_32(profile.size()));
        break;
    default:
        break;
    }
    if (chance(20))
        png_set_oFFs(png, info, pick(-5, 9), pick(-5, 9), chance(80) ? PNG_OFFSET_PIXEL : PNG_OFFSET_MICROMETER);
    if (chance(20))
        png_set_pHYs(png, info, png_uint_32(pick(1, 8000)), png_uint_32(pick(1, 8000)), PNG_RESOLUTION_METER);
    static const char* kKeys[] = {"Description", "Author", "Copyright", "Software", "Creation Time", "Make"};
    const auto texts = [&](png_infop where) {
        std::vector<PngText> kept;
        for (int n = chance(50) ? pick(1, 3) : 0; n > 0; --n) {
            static constexpr int kCompression[] = {PNG_TEXT_COMPRESSION_NONE, PNG_TEXT_COMPRESSION_zTXt,
                PNG_ITXT_COMPRESSION_NONE, PNG_ITXT_COMPRESSION_zTXt};
            const int compression = kCompression[pick(0, 3)];
            const bool wide = compression == PNG_ITXT_COMPRESSION_NONE || compression == PNG_ITXT_COMPRESSION_zTXt;
            kept.push_back({compression, kKeys[pick(0, 5)],
                wide ? QStringLiteral("caf\u00e9 %1  spaced").arg(pick(0, 99)).toUtf8()
                     : QByteArray("caf\xe9 ") + QByteArray::number(pick(0, 99))});
        }
        std::vector<png_text> list(kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            list[i] = {};
            list[i].compression = kept[i].compression;
            list[i].key = kept[i].key.data();
            list[i].text = kept[i].text.data();
            list[i].text_length = size_t(kept[i].text.size());
        }
        if (!list.empty()) png_set_text(png, where, list.data(), int(list.size()));
    };
    texts(info);
    png_write_info(png, info);
    const int bytes = depth / 8;
    std::vector<png_byte> pixels(size_t(width) * size_t(height) * size_t(channels * bytes));
    for (png_byte& b : pixels)
        b = png_byte(type == PNG_COLOR_TYPE_PALETTE ? pick(0, 15) : chance(30) ? key : pick(0, 255));
    std::vector<png_bytep> rows(static_cast<size_t>(height), nullptr);
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = pixels.data() + size_t(y) * size_t(width) * size_t(channels * bytes);
    png_write_image(png, rows.data());
    png_infop end = png_create_info_struct(png);
    texts(end);
    png_write_end(png, end);
    png_destroy_info_struct(png, &end);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Every kind of PNG, and damaged ones, against Qt's reader and the conversion the viewer made of
// its picture: the same pixels in the same layout, the same text, offset and colour space.
TEST(SamePixels, PngPicturesAreQtsPicturesInTheLayoutKept)
{
    std::mt19937 rng(7);
    int decoded = 0, refused = 0;
    for (int i = 0; i < 2000; ++i) {
        QByteArray png = randomPng(rng);
        ASSERT_FALSE(png.isEmpty());
        const bool damaged = i % 4 == 3;
        if (damaged) {
            std::uniform_int_distribution<int> at(8, int(png.size()) - 1);
            if (i % 8 == 3)
                png.truncate(at(rng));
            else
                png[at(rng)] = char(at(rng));
        }
        SCOPED_TRACE(testing::Message() << "file " << i << ": " << png.toHex().toStdString());
        const QImage qt = readWithQt(png, "png");
        const Bitmap kept = Bitmap::fromData(png);
        ASSERT_EQ(kept.isEmpty(), qt.isNull());
        if (qt.isNull()) {
            ++refused;
            continue;
        }
        ++decoded;
        const QImage& image = kept.image();
        // Qt's reader does not give some kinds (16-bit colour with a transparent colour) the
        // same pixels twice: those are read by it as before, and not compared.
        const bool steady = readWithQt(png, "png") == qt;
        if (steady && !isIndexed(kept.pixelFormat()) && kept.pixelFormat() != PixelFormat::Argb1555) {
            const QImage expected = qt.convertToFormat(storageFormat(kept.pixelFormat()));
            ASSERT_EQ(image.format(), expected.format());
            ASSERT_TRUE(image == expected);
        }
        EXPECT_EQ(image.textKeys(), qt.textKeys());
        for (const QString& key : qt.textKeys())
            EXPECT_EQ(image.text(key), qt.text(key));
        EXPECT_EQ(image.offset(), qt.offset());
        EXPECT_EQ(image.colorSpace(), qt.colorSpace());
        for (uint32_t tag : textPropertyTags())
            EXPECT_EQ(kept.properties().text(tag), qt.text(pngTextKey(tag)));
    }
    EXPECT_GT(decoded, 1000);
    EXPECT_GT(refused, 50);
}

} // namespace
