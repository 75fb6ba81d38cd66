// Saving, converting, metadata and multi-frame TIFF of the viewer through its dispatch interface.
#include "file_size_limit.h"
#include "viewer_edits_fixture.h"

#include "gdiplus/emf.h"
#include "gdiplus/property_items.h"

#include <QDir>
#include <QFontDatabase>
#include <QImageReader>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

using namespace editstest;
using gdiplus::PixelFormat;

namespace {

// Each test gets its own temporary folder, so listings and counts see only that test's files.
QString newFolder(const char* name)
{
    return testenv::makeTempDir(QString::fromLatin1(name));
}

// Pixels that no encoder can squeeze much, so every file is well above a few kilobytes.
QImage noise(int w, int h)
{
    // A fixed seed makes the noise the same on every run. Each pixel advances the state once and
    // takes its top three bytes as R, G and B.
    QImage img(w, h, QImage::Format_RGB32);
    uint32_t v = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v = v * 1103515245u + 12345u;
            img.setPixel(x, y, qRgb(int(v >> 24), int(v >> 16) & 0xFF, int(v >> 8) & 0xFF));
        }
    return img;
}

} // namespace

// The batch's finishing sequence, by DISPID with Variants as the main program passes them.
TEST(ViewerPipeline, LoadConvertWatermarkAndSaveEveryFormat)
{
    // Registering the font lets "DejaVu Sans" resolve for the text calls below. The return value
    // is not checked.
    QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const QString dir = newFolder("pipeline");
    // Each pixel (x, y) is (x%256, y, (x+y)%256), so the expected grey values in the comments can
    // be worked out from the position.
    QImage page(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            page.setPixel(x, y, qRgb(x % 256, y, (x + y) % 256));
    const QString capture = dir + "/row1.png";
    page.save(capture, "JPEG", 90); // a JPEG under a .png name, as a capture file may be
    const QString mark = writeImage(filled(40, 20, qRgb(255, 255, 0)), "mark.png", "PNG");

    Control c;
    c.call(lv::id("LoadImage"), {Variant(capture)});
    // This asserts that the mislabelled JPEG was decoded by its content, not by its name.
    ASSERT_EQ(c.call(lv::id("GetWidth")).toInt32(), 320);
    c.call(lv::id("ConvertImageToGrayScaled"));
    // Page pixel (200, 190) is (200, 190, 134): grey 186, well clear of the black-and-white cut.
    const QRgb grey = c.pixel(200, 190);
    EXPECT_NEAR(qRed(grey), 186, 4);
    // After the grey conversion all three channels must be equal.
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
    c.call(lv::id("ConvertImageToBlackWhite"));
    EXPECT_EQ(c.format(), PixelFormat::Indexed1);
    // The pixel at (200, 190) had grey 186, which turns fully white and opaque in the 1-bit image.
    EXPECT_EQ(c.pixel(200, 190), 0xFFFFFFFFu);
    // The arguments are the mark file, x, y, width and height, so the mark covers (180..219,
    // 180..199), which includes (200, 190).
    c.call(lv::id("DrawWaterMarkImage"), {Variant(mark), Variant(180), Variant(180), Variant(40), Variant(20)});
    // Yellow at 30 per cent over white: red and green stay 255, blue 0.7 x 255.
    EXPECT_EQ(c.pixel(200, 190) & 0xFFFF00u, 0xFFFF00u);
    EXPECT_NEAR(gdiplus::blueOf(c.pixel(200, 190)), 178, 2);
    c.d.put(lv::id("TextFont"), Variant("DejaVu Sans"));
    c.d.put(lv::id("TextSize"), Variant(int16_t(20)));
    // DrawText takes 16-bit coordinates, while the other text calls take plain ints.
    c.call(lv::id("DrawText"), {Variant(int16_t(5)), Variant(int16_t(5)), Variant("plain")});
    c.call(lv::id("DrawWaterMarkText"), {Variant(5), Variant(35), Variant("watermark")});
    c.call(lv::id("DrawOutlineText"), {Variant(5), Variant(65), Variant("outline")});
    c.call(lv::id("DrawFillOutlineText"), {Variant(5), Variant(95), Variant("fill"), Variant(int32_t(0x00FF00))});
    c.call(lv::id("DrawShadowText"), {Variant(5), Variant(125), Variant("shadow"), Variant(int32_t(0x0000FF))});
    EXPECT_EQ(c.format(), PixelFormat::Rgb24); // drawn into a 24-bit copy of the 1-bit image
    EXPECT_EQ(c.undo(), 8); // grey, black and white, the image, five texts
    EXPECT_EQ(c.pixel(300, 20) & 0xFFFFFFu, 0x000000u); // page (300, 20) is (44, 20, 64): grey 32
    c.d.put(lv::id("JpgQuality"), Variant(80));

    struct Row {
        automation::DispId id;
        const char* extension;
        const char* qtFormat; // empty: not a Qt format
    };
    const Row rows[] = {{lv::id("SaveAsBmp"), ".bmp", "bmp"}, {lv::id("SaveAsGif"), ".gif", "gif"},
        {lv::id("SaveAsJpg"), ".jpg", "jpeg"}, {lv::id("SaveAsPng"), ".png", "png"},
        {lv::id("SaveAsTif"), ".tiff", "tiff"}, {lv::id("SaveAsEmf"), ".emf", ""}, {lv::id("SaveAsWmf"), ".wmf", ""}};
    const QString base = dir + "/out/row1";
    // The folder is made first, because a save into a missing folder fails, as
    // FailedSaveKeepsTheExistingFile shows.
    QDir().mkpath(dir + "/out");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        // Every SaveAs call gets the same base name and appends its own extension.
        ASSERT_TRUE(c.ok(row.id, {Variant(base)}));
        const QString file = base + row.extension;
        ASSERT_TRUE(QFile::exists(file));
        if (*row.qtFormat) {
            QImageReader reader(file);
            // The format is decided from the file's bytes, so the check is of what was written,
            // not of the extension.
            reader.setDecideFormatFromContent(true);
            EXPECT_EQ(reader.format(), QByteArray(row.qtFormat));
            EXPECT_EQ(reader.size(), QSize(320, 240));
        } else {
            // Qt cannot read EMF or WMF, so these files are decoded through gdiplus instead.
            const gdiplus::Bitmap back = gdiplus::decodeImageFile(file);
            EXPECT_EQ(back.width(), 320);
        }
    }
    // Once the image is cleared, the width reads 0 and a save must fail without creating a file.
    c.call(lv::id("ClearImage"));
    EXPECT_EQ(c.call(lv::id("GetWidth")).toInt32(), 0);
    EXPECT_FALSE(c.ok(lv::id("SaveAsJpg"), {Variant(base + "2")}));
    EXPECT_FALSE(QFile::exists(base + "2.jpg"));
}

TEST(ViewerSaving, ExtensionIsAlwaysAppended)
{
    const QString dir = newFolder("ext");
    Control c;
    c.call(lv::id("LoadImage"), {Variant(writeImage(filled(8, 8, qRgb(1, 2, 3)), "e.png", "PNG"))});
    // The name already ends in .jpg, yet the extension is appended again, giving page.jpg.jpg.
    ASSERT_TRUE(c.ok(lv::id("SaveAsJpg"), {Variant(dir + "/page.jpg")}));
    EXPECT_TRUE(QFile::exists(dir + "/page.jpg.jpg"));
    EXPECT_FALSE(QFile::exists(dir + "/page.jpg"));
    // An empty target is refused.
    EXPECT_FALSE(c.ok(lv::id("SaveAsJpg"), {Variant("")}));
}

TEST(ViewerSaving, TifCompressionsAndMetadataAcrossSaves)
{
    const QString dir = newFolder("tif");
    const QString source = writeImage(filled(20, 10, qRgb(200, 200, 200)), "t.png", "PNG");
    {
        SCOPED_TRACE("CCITT4 makes the image black and white, one undo step deeper");
        Control c;
        c.call(lv::id("LoadImage"), {Variant(source)});
        // With TiffCompression 2 the save writes CCITT Group 4. Saving in that form converts the
        // current image itself to 1-bit, which adds one undo step.
        c.d.put(lv::id("TiffCompression"), Variant(2));
        ASSERT_TRUE(c.ok(lv::id("SaveAsTif"), {Variant(dir + "/fax")}));
        EXPECT_EQ(c.format(), PixelFormat::Indexed1);
        EXPECT_EQ(c.undo(), 1);
        // The two getters read the saved file, not the current image.
        EXPECT_EQ(c.call(lv::id("GetTifCompression"), {Variant(dir + "/fax.tiff")}).toQString(), "CCITT Group 4 FAX");
        EXPECT_EQ(c.call(lv::id("GetTifColorDepth"), {Variant(dir + "/fax.tiff")}).toInt32(), 1);
    }
    {
        // No compression is set here, and the file reads back as LZW. This save leaves the image
        // and the undo count untouched.
        SCOPED_TRACE("LZW: the Artist set once lands in both saves");
        Control c;
        c.call(lv::id("LoadImage"), {Variant(source)});
        c.call(lv::id("SetImageArtist"), {Variant("Ann Artist")});
        ASSERT_TRUE(c.ok(lv::id("SaveAsTif"), {Variant(dir + "/first")}));
        ASSERT_TRUE(c.ok(lv::id("SaveAsTif"), {Variant(dir + "/second")}));
        EXPECT_EQ(c.undo(), 0);
        // No entry whose name contains "Temp" may be left in the folder after the saves.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter("Temp").size(), 0);
        for (const char* name : {"/first.tiff", "/second.tiff"}) {
            SCOPED_TRACE(name);
            // The tag is read from the raw file bytes, to prove that both saves wrote it.
            EXPECT_EQ(gdiplus::readPropertyItems(readAll(dir + name)).text(gdiplus::PropertyTag::Artist), "Ann Artist");
            EXPECT_EQ(c.call(lv::id("GetTifCompression"), {Variant(dir + name)}).toQString(), "LZW");
        }
    }
    Control c;
    // A missing file gives an empty string for the compression and 0 for the depth, instead of
    // failing the call.
    EXPECT_EQ(c.call(lv::id("GetTifCompression"), {Variant(dir + "/missing.tif")}).toQString(), "");
    EXPECT_EQ(c.call(lv::id("GetTifColorDepth"), {Variant(dir + "/missing.tif")}).toInt32(), 0);
    // Deflate is not one of the named compressions.
    const QString deflate = dir + "/deflate.tif";
    // A 1 x 1 8-bit grey TIFF with Deflate compression is written directly with libtiff.
    TIFF* tif = TIFFOpen(QFile::encodeName(deflate).constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    uint8_t px = 7;
    TIFFWriteScanline(tif, &px, 0, 0);
    TIFFClose(tif);
    EXPECT_EQ(c.call(lv::id("GetTifCompression"), {Variant(deflate)}).toQString(), "Unknown");
}

TEST(ViewerSaving, MultiFrameFilesAndExport)
{
    const QString dir = newFolder("multi");
    const QString a = writeImage(filled(20, 10, qRgb(255, 0, 0)), "a.png", "PNG");
    const QString b = writeImage(filled(30, 15, qRgb(0, 255, 0)), "b.png", "PNG");
    Control c;
    c.call(lv::id("LoadImage"), {Variant(a)});
    // Opening the multi-frame file makes the loaded image a the first frame.
    ASSERT_TRUE(c.ok(lv::id("SaveAsMultipageTif"), {Variant(dir + "/pages")}));
    ASSERT_TRUE(c.ok(lv::id("SaveFrame"), {Variant(b), Variant(false)}));
    // Passing true adds a as the last frame and closes the file, which then holds a, b and a.
    ASSERT_TRUE(c.ok(lv::id("SaveFrame"), {Variant(a), Variant(true)}));
    EXPECT_FALSE(c.ok(lv::id("SaveFrame"), {Variant(a), Variant(true)})); // flushed: no file open
    const QString pages = dir + "/pages.tiff";
    EXPECT_EQ(c.call(lv::id("GetFrameCount"), {Variant(pages)}).toInt32(), 3);
    bool ok = false;
    // identify prints each frame's size in order, matching 20 x 10, 30 x 15 and 20 x 10.
    EXPECT_EQ(run("identify", {"-format", "%w %h;", pages}, &ok), "20 10;30 15;20 10;");

    // The format "jpeg" writes second.jpg, and frame 2 is b at 30 x 15.
    ASSERT_TRUE(c.ok(lv::id("ExportFrame"), {Variant(pages), Variant(dir + "/second"), Variant("jpeg"), Variant(2)}));
    EXPECT_EQ(QImageReader(dir + "/second.jpg").size(), QSize(30, 15));
    // TGA is refused, and no file starting with "tga" may appear.
    EXPECT_FALSE(c.ok(lv::id("ExportFrame"), {Variant(pages), Variant(dir + "/tga"), Variant("TGA"), Variant(1)}));
    EXPECT_EQ(QDir(dir).entryList({"tga*"}).size(), 0);
    EXPECT_FALSE(c.ok(lv::id("ExportFrame"), {Variant(pages), Variant(dir + "/fourth"), Variant("PNG"), Variant(4)}));
    // Frame numbers run from 1 to the frame count, so both 0 and 4 are refused.
    EXPECT_FALSE(c.ok(lv::id("ExportFrame"), {Variant(pages), Variant(dir + "/zero"), Variant("PNG"), Variant(0)}));
    // The format "tif" writes again.tiff, which reads back as LZW.
    ASSERT_TRUE(c.ok(lv::id("ExportFrame"), {Variant(pages), Variant(dir + "/again"), Variant("tif"), Variant(3)}));
    EXPECT_EQ(c.call(lv::id("GetTifCompression"), {Variant(dir + "/again.tiff")}).toQString(), "LZW");

    c.call(lv::id("LoadFrame"), {Variant(pages), Variant(2)});
    EXPECT_EQ(c.call(lv::id("GetWidth")).toInt32(), 30);
    // LoadFrame updates the displayed width too, not only the image width.
    EXPECT_EQ(c.object->model().displayedWidth(), 30);
    c.call(lv::id("LoadFrame"), {Variant(pages), Variant(4)});
    EXPECT_EQ(c.call(lv::id("GetWidth")).toInt32(), 30); // out of range: nothing happens
}

// A new image before the last frame closes the file with the frames so far.
TEST(ViewerSaving, ReplacedImageClosesTheMultiFrameFile)
{
    const QString dir = newFolder("replaced");
    const QString a = writeImage(filled(20, 10, qRgb(255, 0, 0)), "ra.png", "PNG");
    Control c;
    c.call(lv::id("LoadImage"), {Variant(a)});
    // The file is opened with a as frame 1 and gets a as frame 2. Loading an image then closes it.
    ASSERT_TRUE(c.ok(lv::id("SaveAsMultipageTif"), {Variant(dir + "/two")}));
    ASSERT_TRUE(c.ok(lv::id("SaveFrame"), {Variant(a), Variant(false)}));
    c.call(lv::id("LoadImage"), {Variant(a)});
    // The file is already closed, so the last frame is refused, and the file keeps its two frames.
    EXPECT_FALSE(c.ok(lv::id("SaveFrame"), {Variant(a), Variant(true)}));
    bool ok = false;
    EXPECT_EQ(run("identify", {"-format", "%w;", dir + "/two.tiff"}, &ok), "20;20;");
    EXPECT_TRUE(ok);
}

TEST(ViewerSaving, FailedSaveKeepsTheExistingFile)
{
    const QString dir = newFolder("keep");
    // x.png holds bytes that are not an image. They must survive, and they also serve as a
    // non-image source below.
    QFile existing(dir + "/x.png");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old bytes");
    existing.close();
    QDir().mkpath(dir + "/x.tiff"); // a folder where the file would go
    Control c;
    c.call(lv::id("LoadImage"), {Variant(writeImage(filled(8, 8, qRgb(1, 2, 3)), "k.png", "PNG"))});
    // The target x.tiff is a folder, so the TIFF save fails.
    EXPECT_FALSE(c.ok(lv::id("SaveAsTif"), {Variant(dir + "/x")}));
    EXPECT_FALSE(c.ok(lv::id("SaveAsPng"), {Variant(dir + "/missing/x")}));
    EXPECT_EQ(readAll(dir + "/x.png"), QByteArray("old bytes"));
    EXPECT_FALSE(c.ok(lv::id("SaveAsEmf"), {Variant(dir + "/missing/x")}));
    // The source x.png holds "old bytes", not an image, so the conversion fails and no y.emf
    // appears.
    EXPECT_FALSE(c.ok(lv::id("ConvertToEmf"), {Variant(dir + "/x.png"), Variant(dir + "/y")})); // not an image
    EXPECT_FALSE(QFile::exists(dir + "/y.emf"));
}

// Saves that fail while writing (the file-size limit of the process is lower than the file):
// each answers FALSE, the file already at the target keeps its bytes, and no temporary stays.
TEST(ViewerSaving, SaveFailingMidWriteKeepsTheExistingFile)
{
    const QString dir = newFolder("midwrite");
    Control c;
    // Noise at 120 x 90 keeps every format above the 2000-byte limit below.
    c.call(lv::id("LoadImage"), {Variant(writeImage(noise(120, 90), "big.png", "PNG"))});
    c.d.put(lv::id("TiffCompression"), Variant(4)); // none: the TIFF is as large as the pixels
    struct Row {
        automation::DispId id;
        const char* extension;
    };
    const Row rows[] = {{lv::id("SaveAsBmp"), ".bmp"}, {lv::id("SaveAsGif"), ".gif"}, {lv::id("SaveAsJpg"), ".jpg"},
        {lv::id("SaveAsPng"), ".png"}, {lv::id("SaveAsTif"), ".tiff"}, {lv::id("SaveAsEmf"), ".emf"},
        {lv::id("SaveAsWmf"), ".wmf"}, {lv::id("SaveAsMultipageTif"), ".tiff"}};
    const QByteArray old("old bytes");
    for (const Row& row : rows) {
        // Each QFile is closed when it goes out of scope at the end of its iteration, before any
        // save runs.
        QFile f(dir + "/page" + row.extension);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    {
        // The limit holds only inside this block. Every save must hit it and answer FALSE.
        testenv::FileSizeLimit limit(2000);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.extension);
            EXPECT_FALSE(c.ok(row.id, {Variant(dir + "/page")}));
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        EXPECT_EQ(readAll(dir + "/page" + row.extension), old);
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 7);
    // Without the limit the same saves succeed and replace the files.
    ASSERT_TRUE(c.ok(lv::id("SaveAsPng"), {Variant(dir + "/page")}));
    EXPECT_NE(readAll(dir + "/page.png"), old);
}

// A frame that fails to be written answers FALSE and leaves the file with the frames before it.
TEST(ViewerSaving, FrameFailingMidWriteKeepsTheFramesBefore)
{
    const QString dir = newFolder("midframe");
    const QString small = writeImage(filled(20, 10, qRgb(255, 0, 0)), "small.png", "PNG");
    const QString big = writeImage(noise(200, 150), "bignoise.png", "PNG");
    Control c;
    // Frames are written uncompressed, so the 200 x 150 noise frame, 90000 bytes of pixels,
    // exceeds the 20000-byte limit.
    c.d.put(lv::id("TiffCompression"), Variant(4));
    c.call(lv::id("LoadImage"), {Variant(small)});
    ASSERT_TRUE(c.ok(lv::id("SaveAsMultipageTif"), {Variant(dir + "/frames")}));
    ASSERT_TRUE(c.ok(lv::id("SaveFrame"), {Variant(small), Variant(false)}));
    {
        testenv::FileSizeLimit limit(20000);
        // The failed frame is not kept, but the file stays open for more frames.
        EXPECT_FALSE(c.ok(lv::id("SaveFrame"), {Variant(big), Variant(false)}));
    }
    EXPECT_TRUE(c.ok(lv::id("SaveFrame"), {Variant(small), Variant(true)}));
    bool ok = false;
    // Exactly three 20 x 10 frames remain: the opening frame, the frame added before the failure,
    // and the last one. The failed noise frame is not among them.
    EXPECT_EQ(run("identify", {"-format", "%w %h;", dir + "/frames.tiff"}, &ok), "20 10;20 10;20 10;");
    EXPECT_TRUE(ok);
    // tiffinfo must find exactly three directories, so the failed frame left no directory behind.
    EXPECT_EQ(run("tiffinfo", {dir + "/frames.tiff"}, &ok).count("TIFF Directory at offset"), 3);
    EXPECT_TRUE(ok);
}

TEST(ViewerSaving, ConversionsLeaveTheCurrentImageAlone)
{
    const QString dir = newFolder("convert");
    const QString src = writeImage(filled(12, 6, qRgb(90, 90, 90)), "src.png", "PNG");
    Control c;
    c.call(lv::id("LoadImage"), {Variant(writeImage(filled(5, 5, qRgb(1, 1, 1)), "cur.png", "PNG"))});
    // With TiffCompression 1 the converted TIFF reads back as CCITT Group 3.
    c.d.put(lv::id("TiffCompression"), Variant(1));
    struct Row {
        automation::DispId id;
        const char* extension;
    };
    const Row rows[] = {{lv::id("ConvertToBmp"), ".bmp"}, {lv::id("ConvertToJpg"), ".jpg"},
        {lv::id("ConvertToGif"), ".gif"}, {lv::id("ConvertToPng"), ".png"}, {lv::id("ConvertToTif"), ".tiff"},
        {lv::id("ConvertToEmf"), ".emf"}, {lv::id("ConvertToWmf"), ".wmf"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        // Each conversion reads src and writes out with its own extension. An empty source or
        // target must fail.
        ASSERT_TRUE(c.ok(row.id, {Variant(src), Variant(dir + "/out")}));
        EXPECT_EQ(gdiplus::decodeImageFile(dir + "/out" + row.extension).width(), 12);
        EXPECT_FALSE(c.ok(row.id, {Variant(""), Variant(dir + "/out")}));
        EXPECT_FALSE(c.ok(row.id, {Variant(src), Variant("")}));
    }
    EXPECT_EQ(c.call(lv::id("GetTifCompression"), {Variant(dir + "/out.tiff")}).toQString(), "CCITT Group 3 FAX");
    // The 5 x 5 current image and its undo count are unchanged by all the conversions.
    EXPECT_EQ(c.call(lv::id("GetWidth")).toInt32(), 5);
    EXPECT_EQ(c.undo(), 0);
}
