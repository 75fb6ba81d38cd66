// TIFF encoder: compressions, photometric choices, tags, and multi-frame sessions, checked by
// libtiff, tiffinfo and ImageMagick.
#include "codec_test_util.h"
#include "test_env.h"

#include "gdiplus/color_matrix.h"
#include "gdiplus/encoders.h"
#include "gdiplus/tiff_info.h"

#include <QFile>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>

using namespace gdiplus;
using codectest::folderEntries;
using codectest::maxDifference;
using codectest::readAll;
using codectest::runTool;

namespace {

// Accepts every libtiff message and prints nothing. Returning 1 tells libtiff that the message was
// handled, so the process-wide handler is not called.
int quietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Opens a file read-only and installs quiet handlers on this handle alone. If the open fails, tif
// stays null, and every caller asserts on it before use.
struct TiffFile {
    TIFF* tif = nullptr;
    TIFFOpenOptions* options = nullptr;
    explicit TiffFile(const QString& path)
    {
        options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
        tif = TIFFOpenExt(QFile::encodeName(path).constData(), "r", options);
    }
    ~TiffFile()
    {
        // Closes the handle only if the open succeeded. The options are freed after the handle is
        // closed.
        if (tif) TIFFClose(tif);
        TIFFOpenOptionsFree(options);
    }
    // For an absent tag, TIFFGetFieldDefaulted fills in libtiff's default, and v stays 0 when
    // there is none. Use this for 16-bit tags such as compression, photometric and bits per
    // sample.
    uint16_t tag16(uint32_t tag) const
    {
        uint16_t v = 0;
        TIFFGetFieldDefaulted(tif, tag, &v);
        return v;
    }
    // The 32-bit variant is used for width and length, because passing a pointer of the wrong
    // width to libtiff would misread the field.
    uint32_t tag32(uint32_t tag) const
    {
        uint32_t v = 0;
        TIFFGetFieldDefaulted(tif, tag, &v);
        return v;
    }
    // The page as ARGB through libtiff's own RGBA reader.
    QImage rgba() const
    {
        // Returns a null QImage when libtiff cannot decode the page, and maxDifference is then run
        // against that null image.
        const uint32_t w = tag32(TIFFTAG_IMAGEWIDTH), h = tag32(TIFFTAG_IMAGELENGTH);
        std::vector<uint32_t> raster(size_t(w) * h);
        QImage img;
        // ORIENTATION_TOPLEFT makes row 0 of the raster the top row, matching QImage.
        if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) return img;
        img = QImage(int(w), int(h), QImage::Format_ARGB32);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t p = raster[size_t(y) * w + x];
                // TIFFGetR, TIFFGetG, TIFFGetB and TIFFGetA unpack the packed 32-bit samples that
                // libtiff's RGBA reader produces.
                img.setPixel(
                    int(x), int(y), qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p))));
            }
        return img;
    }
};

} // namespace

// Each compression on a bilevel page: the tiffinfo scheme, min-is-black for LZW/None/PackBits
// and min-is-white for fax, one strip, and the pixels read back by libtiff.
TEST(TiffEncoder, BilevelCompressions)
{
    struct Row {
        const char* name;
        long compression;
        uint16_t tiffCompression;
        const char* scheme; // as tiffinfo names it
        // Fax pages are expected as min-is-white and the others as min-is-black.
        uint16_t photometric;
        const char* imCompression;
    };
    const Row rows[] = {
        {"LZW", EncoderValue::CompressionLZW, COMPRESSION_LZW, "LZW", PHOTOMETRIC_MINISBLACK, "LZW"},
        {"None", EncoderValue::CompressionNone, COMPRESSION_NONE, "None", PHOTOMETRIC_MINISBLACK, "None"},
        {"PackBits", EncoderValue::CompressionRle, COMPRESSION_PACKBITS, "PackBits", PHOTOMETRIC_MINISBLACK, "RLE"},
        {"CCITT3", EncoderValue::CompressionCCITT3, COMPRESSION_CCITTFAX3, "CCITT Group 3", PHOTOMETRIC_MINISWHITE,
            "Fax"},
        {"CCITT4", EncoderValue::CompressionCCITT4, COMPRESSION_CCITTFAX4, "CCITT Group 4", PHOTOMETRIC_MINISWHITE,
            "Group4"},
    };
    const QString dir = testenv::makeTempDir("tiffbw");
    // 37 x 23: rows end inside a byte.
    const Bitmap bw = toBlackWhite(Bitmap::fromImage(codectest::channelImage(37, 23), PixelFormat::Rgb24));
    // Every compression here, fax included, needs a 1-bit image. Each 37-pixel row fills 4 bytes
    // plus 5 bits.
    ASSERT_EQ(bw.pixelFormat(), PixelFormat::Indexed1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir + "/" + row.name + ".tiff";
        EncoderParameters p;
        p.compression = row.compression;
        ASSERT_EQ(saveImage(bw, path, "image/tiff", p), Status::Ok);
        {
            TiffFile t(path);
            ASSERT_NE(t.tif, nullptr);
            EXPECT_EQ(t.tag16(TIFFTAG_COMPRESSION), row.tiffCompression);
            EXPECT_EQ(t.tag16(TIFFTAG_PHOTOMETRIC), row.photometric);
            EXPECT_EQ(t.tag16(TIFFTAG_BITSPERSAMPLE), 1);
            // One strip holds the whole page, which is why tiffinfo must show 23 rows per strip.
            EXPECT_EQ(TIFFNumberOfStrips(t.tif), 1u);
            EXPECT_EQ(maxDifference(t.rgba(), bw.toArgb32()), 0);
        }
        // The TiffFile scope above has already closed the file before the external tools open it.
        bool ok = false;
        const QString info = runTool("tiffinfo", {path}, &ok);
        ASSERT_TRUE(ok) << info.toStdString();
        EXPECT_TRUE(info.contains(QString("Compression Scheme: ") + row.scheme)) << info.toStdString();
        EXPECT_TRUE(info.contains("Rows/Strip: 23")) << info.toStdString();
        // %C is ImageMagick's name for the compression, which differs from tiffinfo's name, for
        // example RLE for PackBits.
        const QString im = runTool("identify", {"-format", "%m %w %h %C", path}, &ok);
        EXPECT_EQ(im, QString("TIFF 37 23 ") + row.imCompression);
    }
}

// Colour depths and layouts: what libtiff reads back equals the bitmap's pixels.
TEST(TiffEncoder, PixelFormatsReadBackByLibtiff)
{
    struct Row {
        const char* name;
        PixelFormat format;
        uint16_t photometric;
        uint16_t bits;
        uint16_t samples;
    };
    const Row rows[] = {
        {"Indexed4", PixelFormat::Indexed4, PHOTOMETRIC_PALETTE, 4, 1},
        {"Indexed8", PixelFormat::Indexed8, PHOTOMETRIC_PALETTE, 8, 1},
        {"Rgb24", PixelFormat::Rgb24, PHOTOMETRIC_RGB, 8, 3},
        {"Rgb32", PixelFormat::Rgb32, PHOTOMETRIC_RGB, 8, 3},
        {"Argb32", PixelFormat::Argb32, PHOTOMETRIC_RGB, 8, 4},
    };
    const QString dir = testenv::makeTempDir("tiffpx");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bitmap bitmap
            = Bitmap::fromImage(codectest::channelImage(15, 16, row.format == PixelFormat::Argb32), row.format);
        const QString path = dir + "/" + row.name + ".tiff";
        ASSERT_EQ(saveImage(bitmap, path, "image/tiff"), Status::Ok);
        TiffFile t(path);
        ASSERT_NE(t.tif, nullptr);
        EXPECT_EQ(t.tag16(TIFFTAG_PHOTOMETRIC), row.photometric);
        EXPECT_EQ(t.tag16(TIFFTAG_BITSPERSAMPLE), row.bits);
        EXPECT_EQ(t.tag16(TIFFTAG_SAMPLESPERPIXEL), row.samples);
        // With no compression parameter given, the encoder writes LZW.
        EXPECT_EQ(t.tag16(TIFFTAG_COMPRESSION), COMPRESSION_LZW);
        // libtiff's RGBA reader premultiplies nothing for unassociated alpha; compare colour where
        // alpha is not zero.
        QImage expected = bitmap.toArgb32();
        QImage got = t.rgba();
        ASSERT_EQ(got.size(), expected.size());
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const QRgb e = expected.pixel(x, y), g = got.pixel(x, y);
                // Alpha is checked at every pixel, and colour only at fully opaque pixels.
                ASSERT_EQ(qAlpha(g), qAlpha(e)) << x << "," << y;
                if (qAlpha(e) == 255) {
                    ASSERT_EQ(g, e) << x << "," << y;
                }
            }
    }
}

TEST(TiffEncoder, ColorDepthParameterAndMetadataTags)
{
    const QString path = testenv::makeTempDir("tiffmeta") + "/meta.tiff";
    PropertyItems props;
    props.setText(PropertyTag::Artist, "Ann Artist");
    props.setText(PropertyTag::Copyright, "(c) Quorrel");
    props.setText(PropertyTag::ImageDescription, "A page capture");
    props.setText(PropertyTag::EquipMake, "Make Co");
    props.setText(PropertyTag::EquipModel, "Model T");
    props.setText(PropertyTag::DateTime, "2026:12:12 10:00:00");
    EncoderParameters p;
    // Depth 8 turns the 24-bit bitmap into an 8-bit palette page, as the Bits/Sample and
    // Photometric lines below confirm.
    p.colorDepth = 8;
    const Bitmap bitmap = Bitmap::fromImage(codectest::channelImage(12, 18), PixelFormat::Rgb24);
    ASSERT_EQ(saveImage(bitmap, path, "image/tiff", p, props), Status::Ok);
    bool ok = false;
    const QString info = runTool("tiffinfo", {path}, &ok);
    ASSERT_TRUE(ok);
    for (const char* line : {"Artist: Ann Artist", "Copyright: (c) Quorrel", "ImageDescription: A page capture",
             "Make: Make Co", "Model: Model T", "DateTime: 2026:12:12 10:00:00", "Bits/Sample: 8",
             "Photometric Interpretation: palette color"})
        EXPECT_TRUE(info.contains(line)) << line << "\n" << info.toStdString();
    // Reading the tags back from the TIFF bytes must give exactly the items that were passed in.
    EXPECT_EQ(readPropertyItems(readAll(path)), props);
    // 216 colours fit a palette exactly.
    TiffFile t(path);
    EXPECT_EQ(maxDifference(t.rgba(), bitmap.toArgb32()), 0);
    // 7 is not an accepted depth, and the whole encode is refused.
    p.colorDepth = 7;
    QByteArray out;
    EXPECT_EQ(encodeImage(bitmap, "image/tiff", p, {}, &out), Status::InvalidParameter);
}

// A session of three frames: three directories, each frame's size and pixels, the target
// appears only when the session is finished, and later calls are refused.
TEST(TiffWriterTest, ThreePageFile)
{
    const QString dir = testenv::makeTempDir("multi");
    const QString path = dir + "/pages.tiff";
    const Bitmap first = Bitmap::fromImage(codectest::channelImage(20, 10), PixelFormat::Rgb24);
    const Bitmap second = toBlackWhite(Bitmap::fromImage(codectest::channelImage(31, 7), PixelFormat::Rgb24));
    const Bitmap third = Bitmap::fromImage(codectest::channelImage(5, 9), PixelFormat::Indexed8);
    TiffWriter writer;
    // begin takes the first frame, so frameCount counts it, and the file does not appear at the
    // path until finish.
    ASSERT_EQ(writer.begin(path, first), Status::Ok);
    EXPECT_FALSE(QFile::exists(path));
    EncoderParameters fax;
    fax.compression = EncoderValue::CompressionCCITT4;
    // Parameters apply to one frame only: the bilevel second frame is Group 4, while the third
    // frame falls back to LZW.
    ASSERT_EQ(writer.addFrame(second, fax), Status::Ok);
    ASSERT_EQ(writer.addFrame(third), Status::Ok);
    EXPECT_EQ(writer.frameCount(), 3);
    ASSERT_EQ(writer.finish(), Status::Ok);
    EXPECT_FALSE(writer.isOpen());
    // After finish, the writer refuses frames and a second finish with WrongState.
    EXPECT_EQ(writer.addFrame(first), Status::WrongState);
    EXPECT_EQ(writer.finish(), Status::WrongState);
    // Only the finished file is in the folder, with no temporary left over.
    EXPECT_EQ(folderEntries(dir), QStringList {"pages.tiff"});

    bool ok = false;
    // The ";" separator gives one width, height and compression entry per frame, in the order the
    // frames were written.
    EXPECT_EQ(runTool("identify", {"-format", "%w %h %C;", path}, &ok), "20 10 LZW;31 7 Group4;5 9 LZW;");
    EXPECT_TRUE(ok);
    // tiffinfo prints this header once per image directory, so the count equals the page count.
    EXPECT_EQ(runTool("tiffinfo", {path}, &ok).count("TIFF Directory at offset"), 3);
    TiffFile t(path);
    const Bitmap pages[] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(TIFFSetDirectory(t.tif, tdir_t(i)));
        EXPECT_EQ(maxDifference(t.rgba(), pages[i].toArgb32()), 0);
    }
    // There is no fourth directory.
    EXPECT_FALSE(TIFFSetDirectory(t.tif, 3));
}

// A session dropped before its last frame still leaves a valid file of the frames written.
TEST(TiffWriterTest, UnfinishedSessionKeepsFramesWritten)
{
    const QString dir = testenv::makeTempDir("unfinished");
    const QString path = dir + "/two.tiff";
    {
        // The writer goes out of scope without finish being called, and the file still gets the
        // three frames, as the checks after the scope show.
        TiffWriter writer;
        ASSERT_EQ(writer.begin(path, Bitmap::fromImage(codectest::channelImage(6, 6), PixelFormat::Rgb24)), Status::Ok);
        ASSERT_EQ(writer.addFrame(Bitmap::fromImage(codectest::channelImage(4, 3), PixelFormat::Rgb24)), Status::Ok);
        // A frame the encoder refuses is not counted and does not spoil the file.
        EncoderParameters fax;
        fax.compression = EncoderValue::CompressionCCITT3;
        // A colour frame cannot take fax compression, so this frame is refused.
        EXPECT_EQ(writer.addFrame(Bitmap::fromImage(codectest::channelImage(4, 3), PixelFormat::Rgb24), fax),
            Status::InvalidParameter);
        EXPECT_EQ(writer.frameCount(), 2);
        // And the session goes on after it.
        ASSERT_EQ(writer.addFrame(Bitmap::fromImage(codectest::channelImage(5, 2), PixelFormat::Rgb24)), Status::Ok);
        EXPECT_EQ(writer.frameCount(), 3);
    }
    bool ok = false;
    // The refused frame is absent, and the written frames keep their order.
    EXPECT_EQ(runTool("identify", {"-format", "%w %h;", path}, &ok), "6 6;4 3;5 2;");
    EXPECT_TRUE(ok);
    EXPECT_EQ(folderEntries(dir), QStringList {"two.tiff"});

    // A session that is abandoned leaves an existing target alone.
    const QByteArray before = readAll(path);
    {
        TiffWriter writer;
        ASSERT_EQ(writer.begin(path, Bitmap::fromImage(codectest::channelImage(3, 3), PixelFormat::Rgb24)), Status::Ok);
        // After abandon, the target keeps its earlier bytes.
        writer.abandon();
    }
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(folderEntries(dir), QStringList {"two.tiff"});
    // A first frame that cannot be written starts nothing.
    TiffWriter refused;
    EncoderParameters fax;
    fax.compression = EncoderValue::CompressionCCITT4;
    // The first frame is refused with the same fax rule, so the writer never opens and the
    // existing file stays.
    EXPECT_EQ(refused.begin(path, Bitmap::fromImage(codectest::channelImage(3, 3), PixelFormat::Rgb24), fax),
        Status::InvalidParameter);
    EXPECT_FALSE(refused.isOpen());
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(folderEntries(dir), QStringList {"two.tiff"});
}

TEST(TiffInfo, FirstDirectoryTagsOfFiles)
{
    const QString dir = testenv::makeTempDir("info");
    const Bitmap bw = toBlackWhite(Bitmap::fromImage(codectest::channelImage(9, 9), PixelFormat::Rgb24));
    const Bitmap colour = Bitmap::fromImage(codectest::channelImage(9, 9), PixelFormat::Rgb24);
    struct Row {
        const char* name;
        const Bitmap* bitmap;
        long compression;
        uint16_t expectedCompression;
        uint16_t expectedBits;
    };
    // The expected values are TIFF compression codes: 5 LZW, 1 none, 3 and 4 CCITT Group 3 and 4,
    // 32773 PackBits.
    const Row rows[] = {
        {"lzw", &colour, EncoderValue::CompressionLZW, 5, 8},
        {"none", &bw, EncoderValue::CompressionNone, 1, 1},
        {"fax3", &bw, EncoderValue::CompressionCCITT3, 3, 1},
        {"fax4", &bw, EncoderValue::CompressionCCITT4, 4, 1},
        {"packbits", &colour, EncoderValue::CompressionRle, 32773, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir + "/" + row.name + ".tif";
        EncoderParameters p;
        p.compression = row.compression;
        ASSERT_EQ(saveImage(*row.bitmap, path, "image/tiff", p), Status::Ok);
        const std::optional<TiffFileInfo> info = readTiffInfo(path);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->compression, row.expectedCompression);
        EXPECT_EQ(info->bitsPerSample, row.expectedBits);
        EXPECT_EQ(info->pages, 1);
    }
    {
        SCOPED_TRACE("deflate, written by libtiff itself");
        const QString path = dir + "/deflate.tif";
        // Writes, with libtiff directly, a compression and a 16-bit depth that these rows never
        // produce.
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        uint16_t row[2] = {0, 65535};
        // TIFFWriteScanline returns 1 on success, and the row of two 16-bit samples fills the 2 x
        // 1 page.
        ASSERT_EQ(TIFFWriteScanline(tif, row, 0, 0), 1);
        // Closing the file writes its directory, so readTiffInfo can read it afterwards.
        TIFFClose(tif);
        const std::optional<TiffFileInfo> info = readTiffInfo(path);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->compression, COMPRESSION_ADOBE_DEFLATE);
        EXPECT_EQ(info->bitsPerSample, 16);
    }
    // Not a TIFF, missing, a folder: nothing, and nothing printed.
    QFile png(dir + "/fake.tif");
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    // A PNG signature under a .tif name, so the reader must go by content.
    png.write(QByteArray("\x89PNG\r\n\x1A\n", 8));
    png.close();
    EXPECT_FALSE(readTiffInfo(dir + "/fake.tif").has_value());
    EXPECT_FALSE(readTiffInfo(dir + "/missing.tif").has_value());
    // A folder path gives no info, just like a missing file.
    EXPECT_FALSE(readTiffInfo(dir).has_value());
}

// libtiff complains about broken files through handlers bound to each handle: nothing reaches the
// process's standard output or error.
TEST(TiffInfo, BrokenFilesPrintNothing)
{
    const QString dir = testenv::makeTempDir("quiet");
    QByteArray broken("II*\0", 4);
    broken.append(QByteArray("\x08\0\0\0\x05\0\xff\xff\x03\0", 10)); // an IFD whose entries run off the end
    QFile f(dir + "/broken.tif");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(broken);
    f.close();

    // Flushing before the redirect keeps earlier buffered output out of the capture.
    fflush(stdout);
    fflush(stderr);
    const QString capture = dir + "/captured.txt";
    FILE* sink = std::fopen(QFile::encodeName(capture).constData(), "w");
    ASSERT_NE(sink, nullptr);
    // Duplicates the real stdout and stderr so they can be restored afterwards.
    const int savedOut = dup(1), savedErr = dup(2);
    // Redirecting at the descriptor level also catches output written by C code that does not go
    // through the C++ streams.
    dup2(fileno(sink), 1);
    dup2(fileno(sink), 2);
    // Three paths that could print something: a broken file's info, properties parsed from the
    // same broken bytes, and a writer opened in a missing folder.
    const bool infoRead = readTiffInfo(dir + "/broken.tif").has_value();
    const PropertyItems items = readPropertyItems(broken);
    TiffWriter writer;
    const Status begun = writer.begin(dir + "/missing/x.tiff", Bitmap::fromImage(codectest::channelImage(2, 2)));
    // Flushes again so that anything the calls buffered lands in the capture before the
    // descriptors are restored.
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    std::fclose(sink);

    // The checks run only after stdout and stderr are restored, so gtest's own failure messages
    // never land in the capture.
    EXPECT_FALSE(infoRead);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_NE(begun, Status::Ok);
    EXPECT_EQ(readAll(capture), QByteArray());
}
