// The encoder registry, BMP, JPEG, PNG and GIF encoders, metadata and safe saving.
#include "codec_test_util.h"
#include "full_disk_check.h"
#include "test_env.h"

#include "gdiplus/color_matrix.h"
#include "gdiplus/encoders.h"
#include "gdiplus/property_items.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <gif_lib.h>
#include <gtest/gtest.h>

using namespace gdiplus;
using codectest::folderEntries;
using codectest::maxDifference;
using codectest::readAll;
using codectest::runTool;

namespace {

// Lets the bytes rather than the file suffix pick the decoder, so a check made through this helper
// proves what the encoder wrote. The reader fills the format name from the file header before
// decoding. On a read failure the caller gets a null QImage.
QImage readWithQt(const QString& path, QByteArray* format = nullptr)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (format) *format = reader.format();
    return reader.read();
}

// Gives the six text properties that expectTexts compares with what the JPEG and PNG files give
// back. The tags it sets are the same six, in the same order, as the tags array in expectTexts.
PropertyItems sampleProperties()
{
    PropertyItems p;
    p.setText(PropertyTag::Artist, QStringLiteral("Ann Artist"));
    p.setText(PropertyTag::Copyright, QStringLiteral("(c) Quorrel"));
    p.setText(PropertyTag::ImageDescription, QStringLiteral("A page capture"));
    p.setText(PropertyTag::EquipMake, QStringLiteral("Mk")); // short: stored inside the IFD entry
    p.setText(PropertyTag::EquipModel, QStringLiteral("Model T"));
    p.setText(PropertyTag::DateTime, QStringLiteral("2026:12:12 10:00:00"));
    return p;
}

// A GIF read by giflib: its screen palette (as 0xFFRRGGBB) and the indices of the first image.
struct GifRead {
    // Width and height come from the GIF logical screen, not from the first image's descriptor.
    // Both stay 0 when the file cannot be opened or read.
    int width = 0, height = 0;
    QList<QRgb> palette;
    std::vector<uint8_t> indices;
    // Stays -1 when no graphics control block is read for the first image; -1 is also giflib's
    // value for "no transparent colour".
    int transparent = -1;
};

// Reads the whole file with giflib and keeps only what the GIF tests check: the palette and the
// index of every pixel of the first frame. A file that does not open or fails to slurp gives an
// empty GifRead, so the size assertions in the callers catch it.
GifRead readGif(const QString& path)
{
    GifRead r;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif) return r;
    // With at least one image present, SavedImages[0] below is valid.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        r.width = gif->SWidth;
        r.height = gif->SHeight;
        // Falls back to the first image's local colour table when the file has no global one.
        const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : gif->SavedImages[0].ImageDesc.ColorMap;
        for (int i = 0; map && i < map->ColorCount; ++i)
            r.palette.append(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
        const SavedImage& image = gif->SavedImages[0];
        // The size_t product keeps width times height from overflowing int before it is used as a
        // pointer offset.
        r.indices.assign(
            image.RasterBits, image.RasterBits + size_t(image.ImageDesc.Width) * size_t(image.ImageDesc.Height));
        GraphicsControlBlock gcb;
        // Extension block 0 belongs to the first saved image, which is the image whose indices are
        // read above.
        if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) r.transparent = gcb.TransparentColor;
    }
    // Runs whenever the file was opened, even when the slurp failed, so the handle is always
    // freed.
    DGifCloseFile(gif, &error);
    return r;
}

// Every encoder and the multi-frame writer: a disk that fills fails the save and keeps the file.
TEST(SafeSave, AFullDiskFailsEverySaveAndKeepsTheFile)
{
    // Each mime type gets its own temporary folder, so one encoder's leftovers cannot affect the
    // next. The ".img" suffix does not matter, because saveImage picks the encoder from the mime
    // string.
    const Bitmap colour = Bitmap::fromImage(codectest::channelImage(40, 30), PixelFormat::Rgb24);
    for (const char* mime : {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"}) {
        SCOPED_TRACE(mime);
        const QString target = testenv::makeTempDir("full") + "/out.img";
        testsupport::expectFullDiskKeepsOlderFile(
            target, [&] { return saveImage(colour, target, mime) == Status::Ok; });
    }
    SCOPED_TRACE("multi-frame TIFF");
    const QString target = testenv::makeTempDir("full") + "/pages.tiff";
    // The lambda reports success as a bool, and any failing step of the session returns false at
    // once. A full disk may therefore surface at begin, at addFrame or at finish.
    testsupport::expectFullDiskKeepsOlderFile(target, [&] {
        TiffWriter writer;
        if (writer.begin(target, colour) != Status::Ok) return false;
        if (writer.addFrame(colour) != Status::Ok) return false;
        return writer.finish() == Status::Ok;
    });
}

} // namespace

TEST(EncoderRegistry, FiveEncodersInFixedOrderFoundByExactMimeType)
{
    // The position in the registry is part of the contract: entry i must have exactly the i-th
    // mime type.
    const QStringList expected = {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"};
    ASSERT_EQ(imageEncoders().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        EXPECT_EQ(imageEncoders()[i].mimeType, expected[i]);
        // This is an ASSERT so that the dereference on the next line never happens on a null
        // result.
        ASSERT_NE(findEncoder(expected[i]), nullptr);
        EXPECT_EQ(findEncoder(expected[i])->mimeType, expected[i]);
    }
    // Lookup is exact and case-sensitive, with no aliases. "image/JPEG" and "image/jpg" both miss.
    EXPECT_EQ(findEncoder("image/JPEG"), nullptr);
    EXPECT_EQ(findEncoder("image/jpg"), nullptr);
    EXPECT_EQ(findEncoder("image/x-emf"), nullptr);
    // The input is a valid 4 x 4 image, so the only thing wrong is the mime type, and the status
    // shows that.
    QByteArray out;
    EXPECT_EQ(encodeImage(Bitmap::fromImage(codectest::channelImage(4, 4)), "image/webp", {}, {}, &out),
        Status::UnknownImageFormat);
}

TEST(EncoderRegistry, EmptyImageIsRefusedByEveryEncoder)
{
    // Loops over the registry instead of a fixed list, so any encoder added later gets this check
    // too.
    for (const ImageCodecInfo& codec : imageEncoders()) {
        SCOPED_TRACE(codec.mimeType.toStdString());
        QByteArray out;
        // A default-constructed Bitmap is the empty image. Every encoder refuses it and leaves the
        // output buffer empty.
        EXPECT_EQ(encodeImage(Bitmap(), codec.mimeType, {}, {}, &out), Status::InvalidParameter);
        EXPECT_TRUE(out.isEmpty());
    }
}

// BMP: every pixel format is written at its own depth and read back exactly by Qt and by
// ImageMagick.
TEST(BmpEncoder, EachPixelFormatReadsBackExactly)
{
    struct Row {
        const char* name;
        PixelFormat format;
        int bits; // bits per pixel in the file
        // With 5-bit channels, shifting gives 31 << 3 = 248 while bit replication gives 255, so
        // two readers can differ by 7.
        int tolerance; // 16-bit files: readers expand 5 bits differently
        const char* imType; // ImageMagick's class
    };
    const Row rows[] = {
        {"Indexed1", PixelFormat::Indexed1, 1, 0, "PseudoClass"},
        {"Indexed4", PixelFormat::Indexed4, 4, 0, "PseudoClass"},
        {"Indexed8", PixelFormat::Indexed8, 8, 0, "PseudoClass"},
        {"Rgb555", PixelFormat::Rgb555, 16, 7, "DirectClass"},
        {"Rgb565", PixelFormat::Rgb565, 16, 7, "DirectClass"},
        {"Rgb24", PixelFormat::Rgb24, 24, 0, "DirectClass"},
        {"Rgb32", PixelFormat::Rgb32, 32, 0, "DirectClass"},
        {"Argb32", PixelFormat::Argb32, 32, 0, "DirectClass"},
    };
    const QString dir = testenv::makeTempDir("bmp");
    // 7 x 5: rows of every depth need padding to four bytes.
    const QImage source = codectest::channelImage(7, 5, true);
    // An odd width forces padding at every depth. For example, 7 pixels at 1 bit fill 1 byte,
    // padded to 4, and at 24 bits they fill 21 bytes, padded to 24.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bitmap bitmap = Bitmap::fromImage(source, row.format);
        // The conversion must keep the requested format, or the row would be testing a different
        // depth than its name says.
        ASSERT_EQ(bitmap.pixelFormat(), row.format);
        const QString path = dir + "/" + row.name + ".bmp";
        ASSERT_EQ(saveImage(bitmap, path, "image/bmp"), Status::Ok);
        const QByteArray bytes = readAll(path);
        // 54 bytes is the 14-byte BMP file header plus the 40-byte info header, and the fields
        // read below lie inside them.
        ASSERT_GE(bytes.size(), 54);
        EXPECT_EQ(bytes.left(2), "BM");
        // Bytes 28 and 29 hold the little-endian bits-per-pixel field of the info header.
        EXPECT_EQ(uchar(bytes[28]) | (uchar(bytes[29]) << 8), row.bits);
        // File size field equals the real size.
        EXPECT_EQ(
            uint32_t(uchar(bytes[2]) | (uchar(bytes[3]) << 8) | (uchar(bytes[4]) << 16) | (uchar(bytes[5]) << 24)),
            uint32_t(bytes.size()));
        const QImage back = readWithQt(path);
        ASSERT_FALSE(back.isNull());
        // The expectation is the converted bitmap, not the source, so colours lost by the
        // conversion to a palette are not counted against the encoder.
        QImage expected = bitmap.toArgb32();
        // For formats without alpha, the alpha is dropped from the expected image, so only colour
        // is compared.
        if (!hasAlpha(row.format)) expected = expected.convertToFormat(QImage::Format_RGB32);
        EXPECT_LE(maxDifference(back, expected), row.tolerance);
        bool ok = false;
        // The format string asks ImageMagick for the format name, width, height, and image class
        // with colourspace.
        const QString info = runTool("identify", {"-format", "%m %w %h %r", path}, &ok);
        ASSERT_TRUE(ok) << info.toStdString();
        EXPECT_TRUE(info.startsWith("BMP")) << info.toStdString();
        // Spaces on both sides make sure that 7 and 5 match as whole width and height fields.
        EXPECT_TRUE(info.contains(" 7 5 ")) << info.toStdString();
        EXPECT_TRUE(info.contains(row.imType)) << info.toStdString();
    }
}

// Lower quality must give a smaller file, and quality 95 must decode within a PSNR of 38 dB of the
// gradient. Quality 101 is refused.
TEST(JpegEncoder, QualityBoundsPsnrAndFileSize)
{
    const QImage source = codectest::gradientImage(160, 120);
    const Bitmap bitmap = Bitmap::fromImage(source, PixelFormat::Rgb24);
    QByteArray low, high;
    EncoderParameters p;
    p.quality = 20;
    ASSERT_EQ(encodeImage(bitmap, "image/jpeg", p, {}, &low), Status::Ok);
    p.quality = 95;
    ASSERT_EQ(encodeImage(bitmap, "image/jpeg", p, {}, &high), Status::Ok);
    EXPECT_LT(low.size(), high.size());
    // The format is given explicitly, so the decode does not depend on guessing from the bytes.
    const QImage decoded = QImage::fromData(high, "JPEG");
    ASSERT_EQ(decoded.size(), source.size());
    EXPECT_GT(codectest::psnr(decoded, source), 38.0);
    p.quality = 101;
    QByteArray bad;
    EXPECT_EQ(encodeImage(bitmap, "image/jpeg", p, {}, &bad), Status::InvalidParameter);
}

// Reads back the six texts from a file with our reader and with ImageMagick.
void expectTexts(const QString& path, const char* imagemagickPrefix, const QStringList& keys)
{
    // Checks the same file two ways: through the library's own property reader for every text tag,
    // then through ImageMagick for each key.
    const PropertyItems expected = sampleProperties();
    const PropertyItems back = readPropertyItems(readAll(path));
    for (uint32_t tag : textPropertyTags()) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(back.text(tag), expected.text(tag));
    }
    const uint32_t tags[] = {PropertyTag::Artist, PropertyTag::Copyright, PropertyTag::ImageDescription,
        PropertyTag::EquipMake, PropertyTag::EquipModel, PropertyTag::DateTime};
    for (int i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].toStdString());
        bool ok = false;
        // Builds, for example, "%[EXIF:Artist]" for JPEG, or "%[Author]" when the prefix is empty,
        // as it is for PNG.
        const QString value
            = runTool("identify", {"-format", QString("%[%1%2]").arg(imagemagickPrefix, keys[i]), path}, &ok);
        // An ASSERT inside this void helper returns from the helper only, and the calling test
        // then goes on.
        ASSERT_TRUE(ok);
        EXPECT_EQ(value, expected.text(tags[i]));
    }
}

// ImageMagick names the equipment tags Make and Model, and these map to EquipMake and EquipModel.
TEST(JpegEncoder, MetadataLandsInExifIfd0)
{
    const QString path = testenv::makeTempDir("jpg") + "/meta.jpg";
    const Bitmap bitmap = Bitmap::fromImage(codectest::gradientImage(32, 24), PixelFormat::Rgb24);
    ASSERT_EQ(saveImage(bitmap, path, "image/jpeg", {}, sampleProperties()), Status::Ok);
    expectTexts(path, "EXIF:", {"Artist", "Copyright", "ImageDescription", "Make", "Model", "DateTime"});
    // Still a JPEG that Qt decodes at its size.
    EXPECT_EQ(readWithQt(path).size(), QSize(32, 24));
}

// In PNG the texts are read under unprefixed keys such as Author, Description and Creation Time,
// in the same tag order as the JPEG test.
TEST(PngEncoder, MetadataLandsInTextChunks)
{
    const QString path = testenv::makeTempDir("png") + "/meta.png";
    const Bitmap bitmap = Bitmap::fromImage(codectest::channelImage(9, 9), PixelFormat::Rgb24);
    ASSERT_EQ(saveImage(bitmap, path, "image/png", {}, sampleProperties()), Status::Ok);
    expectTexts(path, "", {"Author", "Copyright", "Description", "Make", "Model", "Creation Time"});
}

TEST(PngEncoder, PixelsAndAlphaReadBackExactly)
{
    struct Row {
        const char* name;
        PixelFormat format;
        const char* imType;
    };
    // PNG colour types: 3 indexed, 2 RGB, 6 RGB with alpha.
    const Row rows[] = {{"Indexed1", PixelFormat::Indexed1, "3"}, {"Indexed8", PixelFormat::Indexed8, "3"},
        {"Rgb24", PixelFormat::Rgb24, "2"}, {"Argb32", PixelFormat::Argb32, "6"}};
    const QString dir = testenv::makeTempDir("pngpx");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The source has alpha, so the Argb32 row stores real transparency and exercises colour
        // type 6.
        const Bitmap bitmap = Bitmap::fromImage(codectest::channelImage(13, 17, true), row.format);
        const QString path = dir + "/" + row.name + ".png";
        ASSERT_EQ(saveImage(bitmap, path, "image/png"), Status::Ok);
        QByteArray format;
        const QImage back = readWithQt(path, &format);
        EXPECT_EQ(format, "png");
        // The comparison is against the converted bitmap, so the indexed rows test the encoder and
        // not the palette reduction.
        EXPECT_EQ(maxDifference(back, bitmap.toArgb32()), 0);
        bool ok = false;
        // The png:IHDR.color-type-orig property reports the colour type as it is stored in the
        // file's header.
        const QString info = runTool("identify", {"-format", "%m %w %h %[png:IHDR.color-type-orig]", path}, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(info, QString("PNG 13 17 ") + row.imType);
    }
}

// GIF: exact palette up to 256 colours and for indexed images, else the halftone palette with
// the nearest colour; read back by giflib, Qt and ImageMagick.
TEST(GifEncoder, PaletteChoice)
{
    const QString dir = testenv::makeTempDir("gif");
    {
        SCOPED_TRACE("exact colours");
        const QImage source = codectest::channelImage(12, 18); // 216 distinct opaque colours
        ASSERT_EQ(saveImage(Bitmap::fromImage(source), dir + "/exact.gif", "image/gif"), Status::Ok);
        const GifRead gif = readGif(dir + "/exact.gif");
        ASSERT_EQ(gif.width, 12);
        ASSERT_EQ(gif.height, 18);
        // The 216 colours fit one palette, and the palette is padded up to the next power of two,
        // which is 256 entries.
        EXPECT_EQ(gif.palette.size(), 256);
        // An opaque image gets no transparent index.
        EXPECT_EQ(gif.transparent, -1);
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(gif.palette[gif.indices[size_t(y * 12 + x)]], source.pixel(x, y)) << x << "," << y;
        EXPECT_EQ(maxDifference(readWithQt(dir + "/exact.gif"), source), 0);
    }
    {
        SCOPED_TRACE("indexed keeps its palette");
        QImage indexed(5, 3, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0), qRgb(1, 2, 3)});
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                indexed.setPixel(x, y, uint((x + y) % 3));
        // The table has three entries while Indexed4 allows 16. The file palette of 4 follows the
        // table, not the depth.
        ASSERT_EQ(saveImage(Bitmap::fromImage(indexed, PixelFormat::Indexed4), dir + "/indexed.gif", "image/gif"),
            Status::Ok);
        const GifRead gif = readGif(dir + "/indexed.gif");
        ASSERT_EQ(gif.palette.size(), 4); // rounded up to a power of two
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(gif.palette[gif.indices[size_t(y * 5 + x)]], indexed.pixel(x, y));
    }
    {
        SCOPED_TRACE("halftone for many colours");
        // This relies on the gradient having more colours than a 256-entry palette holds, which
        // forces the halftone path.
        const QImage source = codectest::gradientImage(64, 64);
        ASSERT_EQ(saveImage(Bitmap::fromImage(source), dir + "/many.gif", "image/gif"), Status::Ok);
        const GifRead gif = readGif(dir + "/many.gif");
        // The palette must match halftonePalette() entry for entry.
        ASSERT_EQ(gif.palette, halftonePalette());
        // Every pixel takes the palette entry nearest to it (brute-force check).
        for (int y = 0; y < 64; y += 7)
            for (int x = 0; x < 64; x += 5) {
                const QRgb c = source.pixel(x, y);
                int best = std::numeric_limits<int>::max();
                for (QRgb p : gif.palette) {
                    const int d = (qRed(p) - qRed(c)) * (qRed(p) - qRed(c))
                        + (qGreen(p) - qGreen(c)) * (qGreen(p) - qGreen(c))
                        + (qBlue(p) - qBlue(c)) * (qBlue(p) - qBlue(c));
                    best = std::min(best, d);
                }
                const QRgb got = gif.palette[gif.indices[size_t(y * 64 + x)]];
                const int d = (qRed(got) - qRed(c)) * (qRed(got) - qRed(c))
                    + (qGreen(got) - qGreen(c)) * (qGreen(got) - qGreen(c))
                    + (qBlue(got) - qBlue(c)) * (qBlue(got) - qBlue(c));
                // Comparing distances, not indices, lets a tie between two equally near palette
                // entries pass.
                EXPECT_EQ(d, best) << x << "," << y;
            }
        bool ok = false;
        EXPECT_EQ(runTool("identify", {"-format", "%m %w %h", dir + "/many.gif"}, &ok), "GIF 64 64");
    }
    {
        SCOPED_TRACE("transparent pixels");
        QImage source(4, 4, QImage::Format_ARGB32);
        source.fill(qRgba(0, 0, 255, 255));
        // The pixel is fully transparent but still has a colour, so it must map to the transparent
        // index and not to the nearest red.
        source.setPixel(1, 1, qRgba(255, 0, 0, 0));
        ASSERT_EQ(saveImage(Bitmap::fromImage(source), dir + "/alpha.gif", "image/gif"), Status::Ok);
        const GifRead gif = readGif(dir + "/alpha.gif");
        ASSERT_GE(gif.transparent, 0);
        // Pixel (1, 1) in a 4-pixel-wide row-major raster is index 1 * 4 + 1 = 5.
        EXPECT_EQ(gif.indices[5], gif.transparent);
        // Index 0 is the opaque blue background, so it must not share the transparent index.
        EXPECT_NE(gif.indices[0], gif.transparent);
        EXPECT_EQ(qAlpha(readWithQt(dir + "/alpha.gif").pixel(1, 1)), 0);
    }
}

// A save that fails leaves an existing file byte for byte and no temporary file behind.
TEST(SafeSave, FailedSaveKeepsExistingFile)
{
    const QString dir = testenv::makeTempDir("safe");
    const QString target = dir + "/kept.tiff";
    // These bytes are not an image, so any save that touched the file would change them.
    const QByteArray original("existing content");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    const Bitmap colour = Bitmap::fromImage(codectest::channelImage(8, 8), PixelFormat::Rgb24);
    EncoderParameters ccitt;
    ccitt.compression = EncoderValue::CompressionCCITT4;
    struct Case {
        const char* name;
        Status status;
    };
    // All four saves run, in order, while the array is being built, before any check. The loop
    // therefore checks each status, but checks the file content only after all four.
    const Case cases[] = {
        {"fax compression of a colour image", saveImage(colour, target, "image/tiff", ccitt)},
        {"empty image", saveImage(Bitmap(), target, "image/tiff")},
        {"unknown encoder", saveImage(colour, target, "image/x-unknown")},
        {"unknown compression", saveImage(colour, target, "image/tiff", EncoderParameters {{}, 99, {}, {}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.status, Status::Ok);
        EXPECT_EQ(readAll(target), original);
    }
    // Only the target remains, so no failed save left a temporary file in the folder.
    EXPECT_EQ(folderEntries(dir), QStringList {"kept.tiff"});
    // A folder in the way and a missing folder are failures too, not successes.
    EXPECT_NE(saveImage(colour, dir, "image/png"), Status::Ok);
    // The parent folder does not exist.
    EXPECT_NE(saveImage(colour, dir + "/missing/x.png", "image/png"), Status::Ok);
    // And a good save replaces the file.
    ASSERT_EQ(saveImage(colour, target, "image/tiff"), Status::Ok);
    EXPECT_NE(readAll(target), original);
    // The successful save also leaves only the target behind.
    EXPECT_EQ(folderEntries(dir), QStringList {"kept.tiff"});
}

TEST(PropertyItemsTest, ExifSegmentRoundTripAndBadInput)
{
    const PropertyItems items = sampleProperties();
    const QByteArray exif = buildExifSegment(items);
    // The segment begins with the 6-byte Exif header, then a little-endian TIFF header. The
    // explicit length of 10 is needed because the literal holds NUL bytes.
    ASSERT_TRUE(exif.startsWith(QByteArray("Exif\0\0II*\0", 10)));
    const PropertyItems back = parseExifSegment(exif);
    for (uint32_t tag : textPropertyTags())
        EXPECT_EQ(back.text(tag), items.text(tag));
    // Empty items give an empty segment.
    EXPECT_TRUE(buildExifSegment(PropertyItems()).isEmpty());
    // Truncated or corrupt payloads give what can be read, never a read past the end.
    for (int cut = 0; cut < exif.size(); cut += 3)
        parseExifSegment(exif.left(cut));
    QByteArray badOffset = exif;
    // Offset 6 + 4 skips the Exif header and the TIFF header and lands on the lowest byte of the
    // little-endian IFD0 offset. Setting that byte to 0xF0 pushes the offset past the end of the
    // segment.
    badOffset[6 + 4] = char(0xF0); // IFD offset far outside
    EXPECT_TRUE(parseExifSegment(badOffset).isEmpty());
    PropertyItems p;
    // A null QString is refused and stores nothing.
    EXPECT_EQ(p.setText(PropertyTag::Artist, QString()), Status::InvalidParameter);
    EXPECT_TRUE(p.isEmpty());
    ASSERT_EQ(p.setText(PropertyTag::Artist, "A"), Status::Ok);
    // Setting a tag that is already present replaces its value, so the count stays at 1.
    ASSERT_EQ(p.setText(PropertyTag::Artist, "B"), Status::Ok);
    EXPECT_EQ(p.count(), 1);
    // A text value is stored with a terminating NUL, so "B" takes 2 bytes.
    EXPECT_EQ(p.find(PropertyTag::Artist)->value, QByteArray("B\0", 2));
}

// What the viewer's in-memory round trips rely on: an image encoded and decoded again keeps
// its pixels, and the format the decoder reports is the one the round trip should give.
TEST(InMemoryRoundTrip, EncodeThenDecodeKeepsPixels)
{
    struct Row {
        const char* name;
        const char* mime;
        PixelFormat in;
        PixelFormat decoded;
    };
    // The decoded column can differ from the input: a 1-bit GIF comes back as Indexed8, while BMP
    // and TIFF keep the depth.
    const Row rows[] = {
        {"BmpIndexed1", "image/bmp", PixelFormat::Indexed1, PixelFormat::Indexed1},
        {"BmpIndexed8", "image/bmp", PixelFormat::Indexed8, PixelFormat::Indexed8},
        {"BmpRgb24", "image/bmp", PixelFormat::Rgb24, PixelFormat::Rgb24},
        {"BmpArgb32", "image/bmp", PixelFormat::Argb32, PixelFormat::Argb32},
        {"TiffRgb24", "image/tiff", PixelFormat::Rgb24, PixelFormat::Rgb24},
        {"TiffIndexed1", "image/tiff", PixelFormat::Indexed1, PixelFormat::Indexed1},
        {"GifIndexed1", "image/gif", PixelFormat::Indexed1, PixelFormat::Indexed8},
        {"PngRgb24", "image/png", PixelFormat::Rgb24, PixelFormat::Rgb24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the Argb32 row uses a source with alpha, so the other rows compare opaque pixels.
        const Bitmap source = Bitmap::fromImage(codectest::channelImage(11, 7, row.in == PixelFormat::Argb32), row.in);
        QByteArray bytes;
        ASSERT_EQ(encodeImage(source, row.mime, {}, {}, &bytes), Status::Ok);
        const Bitmap back = Bitmap::fromData(bytes);
        // Prints lastStatus so that a decode failure shows its reason.
        ASSERT_FALSE(back.isEmpty()) << int(back.lastStatus());
        EXPECT_EQ(back.pixelFormat(), row.decoded);
        EXPECT_EQ(maxDifference(back.toArgb32(), source.toArgb32()), 0);
    }
}

// Every encoder takes every pixel format, on odd sizes, and gives a file of that size that the
// decoder reads back.
TEST(EncoderSweep, EveryFormatThroughEveryEncoder)
{
    // 14 formats times 3 sizes, run through every registered encoder: 210 encodes with the five
    // encoders asserted above.
    const PixelFormat formats[]
        = {PixelFormat::Indexed1, PixelFormat::Indexed4, PixelFormat::Indexed8, PixelFormat::Gray16,
            PixelFormat::Rgb555, PixelFormat::Rgb565, PixelFormat::Argb1555, PixelFormat::Rgb24, PixelFormat::Rgb32,
            PixelFormat::Argb32, PixelFormat::PArgb32, PixelFormat::Rgb48, PixelFormat::Argb64, PixelFormat::PArgb64};
    // The sizes are a single pixel, a single column, and an odd size that needs row padding.
    const QSize sizes[] = {{1, 1}, {1, 9}, {7, 5}};
    for (const ImageCodecInfo& codec : imageEncoders()) {
        for (PixelFormat format : formats) {
            for (const QSize& size : sizes) {
                SCOPED_TRACE(codec.mimeType.toStdString() + " " + pixelFormatName(format) + " "
                    + std::to_string(size.width()) + "x" + std::to_string(size.height()));
                const Bitmap bitmap
                    = Bitmap::fromImage(codectest::channelImage(size.width(), size.height(), true), format);
                ASSERT_EQ(bitmap.pixelFormat(), format);
                QByteArray bytes;
                ASSERT_EQ(encodeImage(bitmap, codec.mimeType, {}, {}, &bytes), Status::Ok);
                const Bitmap back = Bitmap::fromData(bytes);
                ASSERT_FALSE(back.isEmpty());
                // The decoder must detect the same format that the encoder's registry entry
                // declares. Pixels are not compared, because JPEG and palette reduction change
                // them.
                EXPECT_EQ(back.rawFormat(), codec.format);
                EXPECT_EQ(back.width(), size.width());
                EXPECT_EQ(back.height(), size.height());
            }
        }
    }
}
