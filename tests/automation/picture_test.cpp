// Pictures from encoded bytes, files and pixels.
#include "automation/client.h"
#include "automation/picture.h"
#include "decode_bombs.h"
#include "test_env.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace automation;

namespace {

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage sample()
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    return image;
}

// A 2 x 1 GIF: one red and one blue pixel (Qt reads GIF but does not write it).
const unsigned char kGif[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, ',', 0, 0,
    0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0, ';'};

TEST(PictureTest, FromBytesOfEachFormat)
{
    const struct {
        const char* name;
        QByteArray bytes;
        int width;
        int height;
        const char* format;
    } rows[] = {
        {"Jpeg", encode(sample(), "JPEG"), 30, 20, "jpeg"},
        {"Png", encode(sample(), "PNG"), 30, 20, "png"},
        {"Bmp", encode(sample(), "BMP"), 30, 20, "bmp"},
        {"Gif", QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif), 2, 1, "gif"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.bytes.isEmpty());
        ComPtr<Picture> p = Picture::fromBytes(row.bytes);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->width(), row.width);
        EXPECT_EQ(p->height(), row.height);
        EXPECT_EQ(p->format(), QString::fromLatin1(row.format));
        // HIMETRIC at 96 dpi: 30 px = 793.75 -> 794, 20 px = 529.17 -> 529.
        EXPECT_EQ(p->widthHimetric(), Picture::toHimetric(row.width));
    }
    EXPECT_EQ(Picture::toHimetric(30), 794);
    EXPECT_EQ(Picture::toHimetric(20), 529);
    EXPECT_EQ(Picture::toHimetric(96), 2540);
}

TEST(PictureTest, GarbageAndOtherFormatsGiveNothing)
{
    const QByteArray rows[] = {
        QByteArray(),
        QByteArray("not an image at all"),
        QByteArray("\xFF\xD8\xFF\xE0 truncated jpeg", 20),
        QByteArray("\x89PNG\r\n\x1a\n", 8),
        encode(sample(), "PPM"),
        QByteArray("BM") + QByteArray(100, '\0'),
    };
    for (const QByteArray& bytes : rows) {
        SCOPED_TRACE(bytes.left(8).toHex().toStdString());
        EXPECT_FALSE(Picture::fromBytes(bytes));
    }
    EXPECT_FALSE(Picture::fromBytes(nullptr, 10));
}

TEST(PictureTest, OversizedImageIsRefusedBeforeDecoding)
{
    // A PNG header claiming 40000 x 10 pixels.
    QImage small(1, 1, QImage::Format_RGB32);
    QByteArray png = encode(small, "PNG");
    // width lives at offset 16 (big-endian) in the IHDR chunk; the CRC no longer matches, but the
    // size is read (and refused) before anything is decoded.
    png[16] = 0;
    png[17] = 0;
    png[18] = char(0x9C);
    png[19] = 0x40;
    EXPECT_FALSE(Picture::fromBytes(png));
}

TEST(PictureTest, SharedByIdentityAndReadableLateBound)
{
    ComPtr<Picture> p = Picture::fromImage(sample());
    ASSERT_TRUE(p);
    Variant v {ComPtr<IDispatch>(p)};
    Variant copy = v;
    EXPECT_EQ(Picture::from(copy).get(), p.get());
    Dispatch d(v.toObject());
    EXPECT_EQ(d.get(4).toInt32(), 794);
    EXPECT_EQ(d.get(5).toInt32(), 529);
    EXPECT_EQ(d.get(3).toInt32(), 1);
    EXPECT_FALSE(Picture::fromImage(QImage()));
    EXPECT_FALSE(Picture::from(Variant(int32_t(3))));
}

TEST(PictureTest, FromFile)
{
    const QString path = testenv::makeTempDir() + "/p.png";
    ASSERT_TRUE(sample().save(path, "PNG"));
    ComPtr<Picture> p = Picture::fromFile(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->image().pixelColor(0, 0), QColor(200, 40, 10));
    EXPECT_FALSE(Picture::fromFile(path + ".missing"));
}

// A picture made from outside bytes is bounded from the header like every decoded image.
TEST(PictureLimits, BombsFailFastWithoutTheirMemory)
{
    testsupport::expectBombsRefusedAndLargeImagesLoaded("picture", [](const QString& path, int w, int h) {
        const ComPtr<Picture> p = Picture::fromFile(path);
        return p && (w < 0 || (p->image().width() == w && p->image().height() == h));
    });
    // The screen's 32-bit picture beside the indices it is made from, in the time any picture of
    // that size takes; nothing of the image decoded.
    testsupport::expectImageOffScreenCostsNothing(
        "picture", 3000, 1.15 * 5 * 16000 * 16000 / 1048576 + 32, [](const QString& path) {
            const ComPtr<Picture> p = Picture::fromFile(path);
            return p && p->image().width() == 16000 && p->image().height() == 16000;
        });
}

} // namespace
