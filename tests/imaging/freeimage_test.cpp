// Image files through FreeImage: every save format, round trips, loading, and the failure cases.
#include "engine/image_processor.h"
#include "imaging_test_util.h"
#include "io/free_image.h"
#include "jpegdecode/jpeg_decode.h"

#include "support/decode_bombs.h"
#include "support/full_disk_check.h"
#include "support/test_env.h"

#include <FreeImage.h> // the library's type numbers

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace mirovex;
using imagingtest::at;
using imagingtest::freeImagePath;
using imagingtest::Rgb;

namespace {

uint16_t le16(const QByteArray& b, int at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

std::string fakeLibrary(const char* variant)
{
    return (testenv::binDir() + "/fake_freeimage_" + variant + ".so").toStdString();
}

/// The full stand-in bound by a binder, with its hooks: the type its detection reports and the
/// type it was last asked to load (-100: none).
struct RecordingLibrary {
    TFreeImage binder;
    void* handle = nullptr;
    int (*lastType)() = nullptr;
    void (*reset)() = nullptr;
    void (*setType)(int) = nullptr;

    bool open()
    {
        const std::string lib = fakeLibrary("full");
        if (!binder.LoadFreeImage(lib)) return false;
        handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return false;
        lastType = reinterpret_cast<int (*)()>(dlsym(handle, "fake_last_load_type"));
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "fake_reset"));
        setType = reinterpret_cast<void (*)(int)>(dlsym(handle, "fake_set_file_type"));
        return lastType && reset && setType;
    }
    ~RecordingLibrary()
    {
        if (reset) reset();
        if (handle) dlclose(handle);
    }
};

/// What ImageMagick's identify reports for a file ("" when it is not installed or fails).
QString identify(const std::string& path, const char* format)
{
    QProcess proc;
    proc.start(QStringLiteral("identify"),
        {QStringLiteral("-format"), QString::fromLatin1(format), QString::fromStdString(path)});
    if (!proc.waitForFinished(20000) || proc.exitCode() != 0) return {};
    return QString::fromLocal8Bit(proc.readAllStandardOutput()).trimmed();
}

QString tiffCompression(const std::string& path)
{
    QProcess proc;
    proc.start(QStringLiteral("tiffinfo"), {QString::fromStdString(path)});
    if (!proc.waitForFinished(20000)) return {};
    const QString out = QString::fromLocal8Bit(proc.readAllStandardOutput());
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Compression Scheme:"))) return line.section(QLatin1Char(':'), 1).trimmed();
    return {};
}

bool sameImage(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (at(a, x, y) != at(b, x, y)) return false;
    return true;
}

class ImagingFreeImage : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(QString::fromStdString(freeImagePath()))) GTEST_SKIP() << "FreeImage is not installed";
    }
};

} // namespace

TEST_F(ImagingFreeImage, EverySaveFormat)
{
    // 16 x 16 so that the icon writer accepts it; channels through 0, 1, 127, 128, 254, 255.
    const QImage picture = imagingtest::patternImage(16, 16);
    const struct {
        const char* name;
        int format;
        const char* ext;
        QByteArray magic;
        int bmpBits; // BMP bit count, 0 when not a BMP
        int bmpCompression;
        bool lossless;
        const char* tiff; // tiffinfo's compression scheme
    } rows[] = {
        {"bmp1dither", 0, "bmp", "BM", 1, 0, false, nullptr},
        {"bmp1threshold", 1, "bmp", "BM", 1, 0, false, nullptr},
        {"bmp8", 2, "bmp", "BM", 8, 1, false, nullptr},
        {"bmp16", 3, "bmp", "BM", 16, 3 /* bit fields, 5-5-5 */, false, nullptr},
        {"bmp24", 4, "bmp", "BM", 24, 0, true, nullptr},
        {"bmp32", 5, "bmp", "BM", 32, 0, true, nullptr},
        {"gif", 6, "gif", "GIF8", 0, 0, false, nullptr},
        {"ico", 7, "ico", QByteArray("\0\0\1\0", 4), 0, 0, false, nullptr},
        {"jpgAverage", 8, "jpg", "\xFF\xD8\xFF", 0, 0, false, nullptr},
        {"jpgBad", 9, "jpg", "\xFF\xD8\xFF", 0, 0, false, nullptr},
        {"jpgGood", 10, "jpg", "\xFF\xD8\xFF", 0, 0, false, nullptr},
        {"jpgNormal", 11, "jpg", "\xFF\xD8\xFF", 0, 0, false, nullptr},
        {"jpgVeryGood", 12, "jpg", "\xFF\xD8\xFF", 0, 0, false, nullptr},
        {"pbm", 13, "pbm", "P4", 0, 0, false, nullptr},
        {"pgm", 14, "pgm", "P5", 0, 0, false, nullptr},
        {"png", 15, "png", "\x89PNG", 0, 0, true, nullptr},
        {"ppm", 16, "ppm", "P6", 0, 0, true, nullptr},
        {"tga", 17, "tga", QByteArray("\0\0\2", 3), 0, 0, true, nullptr},
        {"tifAdobeDeflate", 18, "tif", "II*", 0, 0, true, "AdobeDeflate"},
        {"tifDeflate", 19, "tif", "II*", 0, 0, true, "Deflate"},
        {"tifPackBits", 20, "tif", "II*", 0, 0, true, "PackBits"},
        {"tifNone", 21, "tif", "II*", 0, 0, true, "None"},
        {"wbmpDither", 22, "wbmp", QByteArray("\0\0", 2), 0, 0, false, nullptr},
        {"wbmpThreshold", 23, "wbmp", QByteArray("\0\0", 2), 0, 0, false, nullptr},
        {"xpm", 24, "xpm", "/* XPM */", 0, 0, false, nullptr},
        {"outOfRange", 99, "bmp", "BM", 24, 0, true, nullptr},
        {"lowByteOf255", 255, "bmp", "BM", 24, 0, true, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(picture);
        const std::string path = imagingtest::tempFile(QStringLiteral("out.") + QLatin1String(r.ext));
        ASSERT_TRUE(p.fi_FileSave(freeImagePath(), path, TxImageFileFormat(r.format)));
        const QByteArray bytes = imagingtest::readFile(path);
        ASSERT_TRUE(bytes.startsWith(r.magic)) << bytes.left(8).toHex().constData();
        if (r.bmpBits) {
            EXPECT_EQ(le16(bytes, 28), r.bmpBits);
            EXPECT_EQ(le16(bytes, 30), r.bmpCompression);
        }
        if (r.format == 17) {
            EXPECT_EQ(uint8_t(bytes[16]), 24); // TGA bits per pixel
        }
        if (r.tiff) {
            EXPECT_EQ(tiffCompression(path), QLatin1String(r.tiff));
        }
        // Picture and grid are unchanged by a save.
        EXPECT_TRUE(sameImage(p.Picture(), picture));
        if (r.lossless) {
            TImageProcessor back;
            ASSERT_TRUE(back.fi_FileLoad(freeImagePath(), path));
            EXPECT_TRUE(sameImage(back.Picture(), picture));
        }
    }
}

TEST_F(ImagingFreeImage, JpegQualityFlags)
{
    // ImageMagick reads the quality back from the quantisation tables.
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "identify is not installed";
    const struct {
        int format;
        const char* quality;
    } rows[] = {{8, "25"}, {9, "10"}, {10, "75"}, {11, "50"}, {12, "100"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        TImageProcessor p;
        p.setPicture(imagingtest::patternImage(32, 24));
        const std::string path = imagingtest::tempFile(QStringLiteral("q.jpg"));
        ASSERT_TRUE(p.fi_FileSave(freeImagePath(), path, TxImageFileFormat(r.format)));
        EXPECT_EQ(identify(path, "%Q"), QLatin1String(r.quality));
    }
}

TEST_F(ImagingFreeImage, JpegSavesWriteTheLibrarysOwnBytes)
{
    // The library's own JPEG writer, reached through a conversion of a lossless BMP of the same
    // pixels, against the saves of the grid (which write JPEG straight from the rows once the
    // library is seen to agree): the same bytes at every quality, on sizes with part blocks and
    // part colour blocks at the right and bottom edges.
    const QSize sizes[] = {{1, 1}, {2, 3}, {15, 17}, {301, 203}, {1280, 37}, {33, 1001}};
    const TxImageFileFormat formats[] = {TxImageFileFormat::ffJPG_VERYGOOD, TxImageFileFormat::ffJPG_GOOD,
        TxImageFileFormat::ffJPG_NORMAL, TxImageFileFormat::ffJPG_AVERAGE, TxImageFileFormat::ffJPG_BAD};
    for (const QSize size : sizes) {
        const QImage picture = imagingtest::makeImage(size.width(), size.height(), [](int x, int y) {
            return Rgb {(x * 37 + y * 11) & 255, (x * y) & 255, (y * 255 / 40 + (x % 7) * 9) & 255};
        });
        TImageProcessor p;
        p.setPicture(picture);
        const std::string bmp = imagingtest::tempFile(QStringLiteral("same.bmp"));
        ASSERT_TRUE(p.fi_FileSave(freeImagePath(), bmp, TxImageFileFormat::ffBMP_24BPP));
        for (const TxImageFileFormat format : formats) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " format " << int(format));
            const std::string library = imagingtest::tempFile(QStringLiteral("library.jpg"));
            ASSERT_TRUE(p.fi_FileConvert(freeImagePath(), bmp, library, format));
            const std::string saved = imagingtest::tempFile(QStringLiteral("saved.jpg"));
            ASSERT_TRUE(p.fi_FileSave(freeImagePath(), saved, format));
            std::string inMemory;
            QImage decoded;
            ASSERT_TRUE(p.fi_FileSaveToMemory(freeImagePath(), format, inMemory, &decoded));
            const QByteArray expected = imagingtest::readFile(library);
            ASSERT_TRUE(expected.startsWith("\xFF\xD8\xFF"));
            EXPECT_EQ(imagingtest::readFile(saved), expected);
            EXPECT_EQ(QByteArray::fromStdString(inMemory), expected);
            // The pixels handed on with the bytes, made from the coded units, are the reader's.
            const QImage read
                = jpegdecode::decodePlain(expected.constData(), size_t(expected.size()), jpegdecode::Layout::Rgb888);
            ASSERT_FALSE(read.isNull());
            EXPECT_EQ(decoded.format(), read.format());
            EXPECT_EQ(decoded.dotsPerMeterX(), read.dotsPerMeterX());
            EXPECT_TRUE(decoded == read);
        }
    }
    // Those saves took the direct road; a library whose writer does not agree keeps its own.
    TFreeImage binder;
    ASSERT_TRUE(binder.LoadFreeImage(freeImagePath()));
    for (const TxImageFileFormat format : formats)
        EXPECT_TRUE(binder.directJpeg(format)) << int(format);
    EXPECT_FALSE(binder.directJpeg(TxImageFileFormat::ffPNG));
    TFreeImage fake;
    ASSERT_TRUE(fake.LoadFreeImage(fakeLibrary("full")));
    EXPECT_FALSE(fake.directJpeg(TxImageFileFormat::ffJPG_VERYGOOD));
}

TEST_F(ImagingFreeImage, PbmAndPgmHoldWhatTheirNamesSay)
{
    TImageProcessor p;
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(0, 0, 0));
    image.setPixel(2, 0, qRgb(255, 0, 0)); // luminance 76
    p.setPicture(image);
    const std::string pgm = imagingtest::tempFile(QStringLiteral("g.pgm"));
    ASSERT_TRUE(p.fi_FileSave(freeImagePath(), pgm, TxImageFileFormat::ffPGM));
    EXPECT_EQ(imagingtest::readFile(pgm), QByteArray("P5\n3 1\n255\n\xFF\x00\x4C", 14));
    const std::string pbm = imagingtest::tempFile(QStringLiteral("b.pbm"));
    ASSERT_TRUE(p.fi_FileSave(freeImagePath(), pbm, TxImageFileFormat::ffPBM));
    const QImage back(QString::fromStdString(pbm));
    ASSERT_EQ(back.size(), QSize(3, 1));
    EXPECT_EQ(at(back, 0, 0), (Rgb {255, 255, 255}));
    EXPECT_EQ(at(back, 1, 0), (Rgb {0, 0, 0}));
    // A black-and-white file converted again keeps black black.
    const std::string again = imagingtest::tempFile(QStringLiteral("again.pbm"));
    ASSERT_TRUE(p.fi_FileConvert(freeImagePath(), pbm, again, TxImageFileFormat::ffPBM));
    EXPECT_EQ(imagingtest::readFile(again), imagingtest::readFile(pbm));
}

TEST_F(ImagingFreeImage, LoadPaletteImage)
{
    QImage palette(6, 5, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(1, 127, 254), qRgb(255, 0, 128), qRgb(0, 1, 2)});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            palette.setPixel(x, y, uint((x + y) % 3));
    const std::string path = imagingtest::tempFile(QStringLiteral("pal.png"));
    ASSERT_TRUE(palette.save(QString::fromStdString(path), "PNG"));
    TImageProcessor p;
    ASSERT_TRUE(p.SelectAll());
    ASSERT_TRUE(p.fi_FileLoad(freeImagePath(), path));
    EXPECT_EQ(p.Picture().depth(), 24);
    EXPECT_EQ(p.GetPictureWidth(), 6);
    EXPECT_EQ(p.GetPictureHeight(), 5);
    EXPECT_EQ(p.SelectionCount(), 30); // the kept 6 x 5 corner of the selected 80 x 60
    EXPECT_TRUE(sameImage(p.Picture(), palette));
}

TEST_F(ImagingFreeImage, ConvertFile)
{
    const QImage picture = imagingtest::patternImage(9, 7);
    const std::string in = imagingtest::tempFile(QStringLiteral("in.png"));
    ASSERT_TRUE(picture.save(QString::fromStdString(in), "PNG"));
    const std::string out = imagingtest::tempFile(QStringLiteral("out.tif"));
    TImageProcessor p;
    p.setPicture(imagingtest::solidImage32(2, 2, {1, 2, 3}));
    ASSERT_TRUE(p.fi_FileConvert(freeImagePath(), in, out, TxImageFileFormat::ffTIF_DEFLATE));
    EXPECT_EQ(tiffCompression(out), QStringLiteral("Deflate"));
    EXPECT_EQ(p.GetPictureWidth(), 80); // engine untouched
    TImageProcessor back;
    ASSERT_TRUE(back.fi_FileLoad(freeImagePath(), out));
    EXPECT_TRUE(sameImage(back.Picture(), picture));
    EXPECT_FALSE(p.fi_FileConvert(freeImagePath(), in + ".missing", out, TxImageFileFormat::ffPNG));
}

TEST_F(ImagingFreeImage, FailuresLeavePictureUnchanged)
{
    const QString folder = testenv::makeTempDir();
    QFile text(folder + QStringLiteral("/notalib.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();
    const std::string image = imagingtest::tempFile(QStringLiteral("ok.png"));
    ASSERT_TRUE(imagingtest::solidImage32(3, 3, {9, 9, 9}).save(QString::fromStdString(image)));
    QFile junk(folder + QStringLiteral("/junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no image at all");
    junk.close();
    const struct {
        const char* name;
        std::string library;
        std::string file;
    } rows[] = {
        {"missingLibrary", (folder + QStringLiteral("/nothing.so")).toStdString(), image},
        {"notALibrary", text.fileName().toStdString(), image},
        {"emptyPath", "", image},
        {"folderAsLibrary", folder.toStdString(), image},
        {"missingEntryPoint", fakeLibrary("missing"), image},
        {"unreadableFile", freeImagePath(), junk.fileName().toStdString()},
        {"missingFile", freeImagePath(), image + ".gone"},
        {"unknownExtension", freeImagePath(), (folder + QStringLiteral("/noext")).toStdString()},
    };
    const QImage before = imagingtest::patternImage(4, 4);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(before);
        EXPECT_FALSE(p.fi_FileLoad(r.library, r.file));
        EXPECT_TRUE(sameImage(p.Picture(), before));
        EXPECT_EQ(p.GetPictureWidth(), 80);
        const std::string out = imagingtest::tempFile(QStringLiteral("never.bmp"));
        if (r.library != freeImagePath()) {
            EXPECT_FALSE(p.fi_FileSave(r.library, out, TxImageFileFormat::ffBMP_24BPP));
            EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
        }
    }
}

TEST_F(ImagingFreeImage, HugeSizeInHeaderIsRefused)
{
    // A BMP header claiming 40000 x 40000 pixels and carrying none.
    QByteArray bmp("BM", 2);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.append(char(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        bmp.append(char(v));
        bmp.append(char(v >> 8));
    };
    put32(0);
    put32(0);
    put32(54);
    put32(40);
    put32(40000);
    put32(40000);
    put16(1);
    put16(24);
    put32(0);
    put32(0);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    bmp.append(QByteArray(64, '\0'));
    const std::string path = imagingtest::tempFile(QStringLiteral("huge.bmp"));
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();
    TImageProcessor p;
    EXPECT_FALSE(p.fi_FileLoad(freeImagePath(), path));
    EXPECT_EQ(p.GetPictureWidth(), 80);
}

TEST_F(ImagingFreeImage, FailedSaveKeepsTheEarlierFile)
{
    const QString folder = testenv::makeTempDir();
    const std::string path = (folder + QStringLiteral("/keep.jpg")).toStdString();
    QFile earlier(QString::fromStdString(path));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier content");
    earlier.close();
    TImageProcessor p;
    // The stand-in library writes a few bytes and then reports failure.
    EXPECT_FALSE(p.fi_FileSave(fakeLibrary("full"), path, TxImageFileFormat::ffJPG_NORMAL));
    EXPECT_EQ(imagingtest::readFile(path), QByteArray("earlier content"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("keep.jpg")}); // no temporary left
    // A save into a folder that does not exist fails cleanly with the real library too.
    EXPECT_FALSE(p.fi_FileSave(
        freeImagePath(), (folder + QStringLiteral("/no/such/out.jpg")).toStdString(), TxImageFileFormat::ffJPG_NORMAL));
    // And a good save replaces the earlier file.
    ASSERT_TRUE(p.fi_FileSave(freeImagePath(), path, TxImageFileFormat::ffJPG_NORMAL));
    EXPECT_TRUE(imagingtest::readFile(path).startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("keep.jpg")});
}

TEST_F(ImagingFreeImage, SaveUnderTheLongestFileNames)
{
    // The temporary file beside the target must not need a longer name than the target itself.
    const QString folder = testenv::makeTempDir();
    const struct {
        const char* name;
        int length; // characters of the file name, extension included
    } rows[] = {{"short", 6}, {"long", 200}, {"longest", 255}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = QString(r.length - 4, QLatin1Char('n')) + QStringLiteral(".jpg");
        const std::string path = (folder + QLatin1Char('/') + name).toStdString();
        TImageProcessor p;
        p.setPicture(imagingtest::patternImage(8, 8));
        ASSERT_TRUE(p.fi_FileSave(freeImagePath(), path, TxImageFileFormat::ffJPG_NORMAL));
        EXPECT_TRUE(imagingtest::readFile(path).startsWith("\xFF\xD8\xFF"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList {name});
        ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    }
}

TEST_F(ImagingFreeImage, TypeFromExtensionWhenContentIsUnknown)
{
    // The stand-in never recognises a file, and records the type it is asked to load.
    const std::string lib = fakeLibrary("full");
    TFreeImage binder;
    ASSERT_TRUE(binder.LoadFreeImage(lib));
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto lastType = reinterpret_cast<int (*)()>(dlsym(handle, "fake_last_load_type"));
    auto reset = reinterpret_cast<void (*)()>(dlsym(handle, "fake_reset"));
    ASSERT_TRUE(lastType && reset);
    const struct {
        const char* name;
        int type;
    } rows[] = {
        {"a.tga", 17},
        {"b.TARGA", 17},
        {"c.Mng", 6},
        {"d.pcd", 9},
        {"e.wbmp", 19},
        {"f.cut", 21},
        {"g.png", -100},
        {"noextension", -100},
        {"dir.tga/file", -100},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        reset();
        EXPECT_FALSE(binder.FreeImageLoadFile(r.name)); // the stand-in loads nothing
        EXPECT_EQ(lastType(), r.type);
    }
    dlclose(handle);
}

TEST(ImagingFreeImageIndex, FormatIndex)
{
    for (int v = 0; v < 256; ++v) {
        const int expected = (v <= 24) ? v : 4;
        EXPECT_EQ(int(TFreeImage::FreeImageFormatIndex(uint8_t(v))), expected) << v;
    }
}

TEST_F(ImagingFreeImage, SignaturelessFilesLoadByTheirExtension)
{
    // Wireless bitmaps carry no signature: only the name tells the reader what they are.
    QImage image(8, 2, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    for (int x = 0; x < 8; x += 2)
        image.setPixel(x, 1, qRgb(0, 0, 0));
    const struct {
        const char* name;
        bool loads;
    } rows[] = {{"a.wbmp", true}, {"b.WBMP", true}, {"c.bin", false}, {"wbmp", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(image);
        const std::string path = imagingtest::tempFile(QString::fromLatin1(r.name));
        ASSERT_TRUE(p.fi_FileSave(freeImagePath(), path, TxImageFileFormat::ffWBMP_THRESHOLD));
        TImageProcessor back;
        EXPECT_EQ(back.fi_FileLoad(freeImagePath(), path), r.loads);
        if (r.loads) {
            EXPECT_TRUE(sameImage(back.Picture(), image));
        } else {
            EXPECT_TRUE(back.Picture().isNull());
            EXPECT_EQ(back.GetPictureWidth(), 80);
        }
    }
}

TEST_F(ImagingFreeImage, BareLibraryNameMeansTheFileInTheWorkingFolder)
{
    // A stand-in without one entry point, under the system library's own name: the call must
    // bind this file, not the system's library of the same name.
    const QString folder = testenv::makeTempDir();
    ASSERT_TRUE(
        QFile::copy(QString::fromStdString(fakeLibrary("missing")), folder + QStringLiteral("/libfreeimage.so.3")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    TFreeImage binder;
    const bool bound = binder.LoadFreeImage("libfreeimage.so.3");
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_FALSE(bound);
}

namespace {

QByteArray le16Bytes(int v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF));
}

/// A GIF whose first image claims the given size, with a global colour table and a comment
/// before it, and one byte of image data.
QByteArray gifClaiming(int width, int height)
{
    QByteArray gif("GIF89a");
    gif += le16Bytes(1) + le16Bytes(1);
    gif += QByteArray("\x81\x00\x00", 3) + QByteArray(12, '\0'); // table of 4 colours
    gif += QByteArray("\x21\xFE\x03"
                      "abc\x00",
        7); // comment extension
    gif += QByteArray(1, '\x2C') + le16Bytes(0) + le16Bytes(0) + le16Bytes(width) + le16Bytes(height);
    gif += QByteArray("\x00\x02\x02\x44\x01\x00\x3B", 7);
    return gif;
}

/// A wireless bitmap header with multi-byte width and height (7 bits per byte, high bit: more).
QByteArray wbmpClaiming(int width, int height)
{
    auto multiByte = [](int v) {
        QByteArray out(1, char(v & 0x7F));
        for (v >>= 7; v > 0; v >>= 7)
            out.prepend(char(0x80 | (v & 0x7F)));
        return out;
    };
    return QByteArray(2, '\0') + multiByte(width) + multiByte(height) + QByteArray(16, '\0');
}

// The engine's file loader bounds a file from its header before the library decodes its pixels.
TEST(ImagingFreeImageLimits, BombsFailFastWithoutTheirMemory)
{
    testsupport::expectBombsRefusedAndLargeImagesLoaded("engine", [](const QString& path, int w, int h) {
        TFreeImage binder;
        QImage image;
        return binder.LoadFreeImage(freeImagePath()) && binder.FreeImageLoadToBitmap(path.toStdString(), image)
            && (w < 0 || (image.width() == w && image.height() == h));
    });
}

// A save through the library that meets a full disk fails and keeps the earlier file.
TEST(ImagingFreeImageSave, AFullDiskKeepsTheEarlierFile)
{
    TFreeImage binder;
    ASSERT_TRUE(binder.LoadFreeImage(freeImagePath()));
    QImage picture(40, 30, QImage::Format_BGR888); // the engine's grid format
    picture.fill(qRgb(10, 200, 30));
    const std::string path = imagingtest::tempFile(QStringLiteral("saved.png"));
    testsupport::expectFullDiskKeepsOlderFile(QString::fromStdString(path),
        [&] { return binder.FreeImageSaveBitmap(path, uint8_t(TxImageFileFormat::ffPNG), picture); });
    // With room on the disk the same save writes a PNG Qt reads back.
    ASSERT_TRUE(binder.FreeImageSaveBitmap(path, uint8_t(TxImageFileFormat::ffPNG), picture));
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(40, 30));
}

} // namespace

TEST_F(ImagingFreeImage, SizesOfReadersWithoutHeaderOnlyLoadingAreCheckedFirst)
{
    // These readers allocate the whole image before anyone can look at its size: a tiny file
    // claiming a huge image must be refused before the reader runs.
    const std::string lib = fakeLibrary("full");
    TFreeImage binder;
    ASSERT_TRUE(binder.LoadFreeImage(lib));
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto lastType = reinterpret_cast<int (*)()>(dlsym(handle, "fake_last_load_type"));
    auto reset = reinterpret_cast<void (*)()>(dlsym(handle, "fake_reset"));
    auto setType = reinterpret_cast<void (*)(int)>(dlsym(handle, "fake_set_file_type"));
    ASSERT_TRUE(lastType && reset && setType);
    const struct {
        const char* name;
        int type;
        QByteArray content;
        bool reaches; // whether the reader is asked to load it
    } rows[] = {
        {"gifSmall", 25, gifClaiming(3, 2), true},
        {"gifWide", 25, gifClaiming(30001, 1), false},
        {"gifHuge", 25, gifClaiming(65535, 65535), false},
        {"gifLargest", 25, gifClaiming(30000, 8000), true},
        {"gifCut", 25, gifClaiming(3, 2).left(20), false},
        {"gifNoImage", 25, QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3B", 14), false},
        {"wbmpSmall", 19, wbmpClaiming(16, 8), true},
        {"wbmpHuge", 19, wbmpClaiming(20000, 20000), false},
        {"wbmpTall", 19, wbmpClaiming(1, 30001), false},
        {"wbmpEmpty", 19, QByteArray(), false},
        {"bmpIsCheckedByItsReader", 0, gifClaiming(65535, 65535), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = imagingtest::tempFile(QStringLiteral("claim.img"));
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.content);
        f.close();
        reset();
        setType(r.type);
        EXPECT_FALSE(binder.FreeImageLoadFile(path)); // the stand-in loads nothing
        EXPECT_EQ(lastType(), r.reaches ? r.type : -100);
    }
    reset();
    dlclose(handle);

    // The real library: the huge claims are refused, the small image loads.
    const struct {
        const char* name;
        QByteArray content;
        bool loads;
    } real[] = {
        {"small.gif", gifClaiming(3, 2), true},
        {"huge.gif", gifClaiming(65535, 65535), false},
        {"huge.wbmp", wbmpClaiming(20000, 20000), false},
    };
    for (const auto& r : real) {
        SCOPED_TRACE(r.name);
        const std::string path = imagingtest::tempFile(QString::fromLatin1(r.name));
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.content);
        f.close();
        TImageProcessor p;
        EXPECT_EQ(p.fi_FileLoad(freeImagePath(), path), r.loads);
        EXPECT_EQ(p.GetPictureWidth(), r.loads ? 3 : 80);
    }
}

namespace {

/// A 16 x 16 run-length RGB PSD whose runs promise more bytes than their rows hold: every row is
/// two bytes, a literal run of 128 and one byte. The library's own reader copies past its row
/// buffer on this file.
QByteArray overlongRunsPsd()
{
    QByteArray b("8BPS\x00\x01", 6);
    b += QByteArray(6, '\0');
    const auto put16 = [&b](int v) { b.append(char(v >> 8)).append(char(v)); };
    const auto put32 = [&](int v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    put16(3); // channels
    put32(16); // rows
    put32(16); // columns
    put16(8); // depth
    put16(3); // RGB
    put32(0); // colour mode data
    put32(0); // image resources
    put32(0); // layers
    put16(1); // run-length
    for (int i = 0; i < 3 * 16; ++i)
        put16(2);
    for (int i = 0; i < 3 * 16; ++i)
        b.append(char(127)).append('\0');
    return b;
}

} // namespace

TEST_F(ImagingFreeImage, OnlyTheFormatsTheEngineUsesReachAReader)
{
    // The stand-in recognises every file as the type it is told, and records what it is asked to
    // load: formats outside the engine's own never reach a reader.
    RecordingLibrary fake;
    ASSERT_TRUE(fake.open());
    const struct {
        const char* name;
        FREE_IMAGE_FORMAT type;
        bool reaches;
    } rows[] = {
        {"Bmp", FIF_BMP, true},
        {"Jpeg", FIF_JPEG, true},
        {"Png", FIF_PNG, true},
        {"Tiff", FIF_TIFF, true},
        {"BinaryPgm", FIF_PGMRAW, true},
        {"Xpm", FIF_XPM, true},
        {"Psd", FIF_PSD, false},
        {"CameraRaw", FIF_RAW, false},
        {"Exr", FIF_EXR, false},
        {"Jpeg2000", FIF_JP2, false},
        {"Pict", FIF_PICT, false},
    };
    const std::string path = imagingtest::tempFile(QStringLiteral("typed.img"));
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fake.reset();
        fake.setType(r.type);
        EXPECT_FALSE(fake.binder.FreeImageLoadFile(path)); // the stand-in loads nothing
        EXPECT_EQ(fake.lastType(), r.reaches ? int(r.type) : -100);
    }
}

TEST_F(ImagingFreeImage, APsdWithOverlongRunsIsRefusedWithoutHarm)
{
    // In a child: the library's PSD reader runs past its heap buffer on this file, which ends the
    // process under the address sanitizer.
    const std::string path = imagingtest::tempFile(QStringLiteral("overlong.psd"));
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(overlongRunsPsd()), overlongRunsPsd().size());
    f.close();
    const testsupport::ChildRun run = testsupport::runInChild([&] {
        TImageProcessor p;
        return p.fi_FileLoad(freeImagePath(), path) || p.GetPictureWidth() != 80;
    });
    EXPECT_TRUE(run.exited);
    EXPECT_FALSE(run.result);
}

// The loaded picture is held once: FreeImage's 24-bit rows become the picture where they lie, and
// a bitmap of another depth is let go as soon as it is converted.
TEST_F(ImagingFreeImage, ALargePictureIsLoadedAtAboutOneCopy)
{
    // The 16000 x 16000 grey PNG: 256 MB as the library reads it, 768 MB as the 24-bit picture,
    // and 256 MB of selection cells (one a pixel).
    constexpr double kPictureMB = 16000.0 * 16000 * 3 / 1048576;
    constexpr double kBytePerPixelMB = 16000.0 * 16000 / 1048576;
    const QString path = testsupport::largestAllowedPng();
    const testsupport::ChildRun run = testsupport::runInChild([&] {
        TImageProcessor p;
        return p.fi_FileLoad(freeImagePath(), path.toStdString()) && p.GetPictureWidth() == 16000
            && p.GetPictureHeight() == 16000;
    });
    ASSERT_TRUE(run.exited);
    EXPECT_TRUE(run.result);
    // The picture, its selection and the library's own 8-bit rows, never a second 24-bit copy.
    EXPECT_LT(run.peakGrowthMB, 1.1 * (kPictureMB + 2 * kBytePerPixelMB));
    std::printf("[ one copy ] engine 16000 x 16000: peak +%.1f MB, picture %.1f MB\n", run.peakGrowthMB, kPictureMB);
}

TEST_F(ImagingFreeImage, PicturesLoadedFromEveryDepthHaveTheirPixelsTopDown)
{
    // Rows come bottom-up from the library: the top row of each file must be the picture's top row.
    QImage source(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            source.setPixel(x, y, qRgb(y == 0 ? 255 : 0, 40 * x, y == 2 ? 254 : 1));
    const struct {
        const char* name;
        QImage::Format format;
        const char* writer;
    } rows[] = {{"Rgb24Png", QImage::Format_RGB888, "png"}, {"Argb32Png", QImage::Format_ARGB32, "png"},
        {"Palette8Bmp", QImage::Format_Indexed8, "bmp"}, {"Rgb24Bmp", QImage::Format_RGB888, "bmp"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = imagingtest::tempFile(QStringLiteral("rows.") + QLatin1String(r.writer));
        ASSERT_TRUE(source.convertToFormat(r.format).save(QString::fromStdString(path), r.writer));
        TImageProcessor p;
        ASSERT_TRUE(p.fi_FileLoad(freeImagePath(), path));
        EXPECT_TRUE(sameImage(p.Picture(), source));
    }
}
