// Metafiles: record structure, sizes that add up, and the pixels read back.
#include "codec_test_util.h"
#include "test_env.h"

#include "gdiplus/emf.h"
#include "gdiplus/encoders.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace gdiplus;

namespace {

// Reads the little-endian word at byte offset `at`; callers keep at + 4 within the array.
uint32_t u32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One record as stored: its type word, its size word and the byte offset where it starts.
struct Record {
    uint32_t type;
    uint32_t size;
    qsizetype at;
};

// Walks the records by their size words. A record with a size below 8 is still listed but ends the
// walk, since it would never advance `at`; the walk also stops once fewer than 8 bytes remain.
QList<Record> records(const QByteArray& emf)
{
    QList<Record> out;
    qsizetype at = 0;
    while (at + 8 <= emf.size()) {
        const Record r {u32(emf, at), u32(emf, at + 4), at};
        out.append(r);
        if (r.size < 8) break;
        at += r.size;
    }
    return out;
}

} // namespace

// The writer emits exactly five records: header, an EMF+ comment, one stretch-DIB record, a second
// comment and the end record. 24-bit DIBs are expected for every format but Argb32.
TEST(EmfWriter, RecordsAddUpAndReadBack)
{
    struct Row {
        const char* name;
        PixelFormat format;
        int width, height;
        uint32_t bitCount;
    };
    const Row rows[] = {
        {"Rgb24odd", PixelFormat::Rgb24, 7, 5, 24},
        {"Argb32", PixelFormat::Argb32, 12, 18, 32},
        {"Indexed8", PixelFormat::Indexed8, 3, 1, 24},
        {"OnePixel", PixelFormat::Rgb32, 1, 1, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bitmap bitmap = Bitmap::fromImage(
            codectest::channelImage(row.width, row.height, row.format == PixelFormat::Argb32), row.format);
        const QByteArray emf = encodeEmf(bitmap);
        ASSERT_TRUE(isEmf(emf));
        const QList<Record> recs = records(emf);
        ASSERT_EQ(recs.size(), 5);
        const uint32_t types[] = {1, 70, 81, 70, 14};
        qsizetype sum = 0;
        // Each size must be a multiple of 4, and the sizes together must equal the file length, so
        // no bytes are left between or after records.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(recs[i].type, types[i]);
            EXPECT_EQ(recs[i].size % 4, 0u);
            sum += recs[i].size;
        }
        EXPECT_EQ(sum, emf.size());
        EXPECT_EQ(u32(emf, 48), uint32_t(emf.size())); // header: total bytes
        EXPECT_EQ(u32(emf, 52), 5u); // header: record count
        EXPECT_EQ(u32(emf, 40), 0x464D4520u);
        // Bounds cover the image; frame in 0.01 mm at 96 dpi.
        EXPECT_EQ(u32(emf, 16), uint32_t(row.width - 1));
        EXPECT_EQ(u32(emf, 20), uint32_t(row.height - 1));
        // The frame's right edge is in hundredths of a millimetre, for example 7 pixels: 7 * 2540
        // / 96 - 1 is about 184.2, allowed to be off by one.
        EXPECT_NEAR(double(u32(emf, 32)), row.width * 2540.0 / 96.0 - 1, 1.0);
        // EMF+ header comment: identifier, dual flag.
        const qsizetype c = recs[1].at;
        EXPECT_EQ(u32(emf, c + 12), 0x2B464D45u);
        EXPECT_EQ(u32(emf, c + 16) & 0xFFFF, 0x4001u);
        EXPECT_EQ(u32(emf, c + 16) >> 16, 1u);
        // The last comment carries the EMF+ end-of-file type in the same low half-word.
        EXPECT_EQ(u32(emf, recs[3].at + 16) & 0xFFFF, 0x4002u);
        // The stretch-DIB record: destination size and a DIB of the expected depth.
        const qsizetype s = recs[2].at;
        // Offsets 72 and 76 of the record are the destination width and height, and the DIB's info
        // header begins at offset 80.
        EXPECT_EQ(u32(emf, s + 72), uint32_t(row.width));
        EXPECT_EQ(u32(emf, s + 76), uint32_t(row.height));
        // The info header's word at 12 holds the planes in its low half and the bit count in its
        // high half.
        EXPECT_EQ(u32(emf, s + 80 + 12) >> 16, row.bitCount);
        EXPECT_EQ(u32(emf, s + 100) + 80 + 40, recs[2].size); // header size + bits fill the record
        // End record repeats its size last.
        EXPECT_EQ(u32(emf, recs[4].at + 16), 20u);

        const Bitmap back = decodeEmf(emf);
        ASSERT_FALSE(back.isEmpty());
        EXPECT_EQ(back.width(), row.width);
        EXPECT_EQ(back.height(), row.height);
        EXPECT_EQ(codectest::maxDifference(back.toArgb32(), bitmap.toArgb32()), 0);
    }
    // An empty bitmap encodes to no bytes at all.
    EXPECT_TRUE(encodeEmf(Bitmap()).isEmpty());
}

TEST(EmfWriter, SaveWritesWholeFileOrNothing)
{
    const QString dir = testenv::makeTempDir("emf");
    const Bitmap bitmap = Bitmap::fromImage(codectest::channelImage(9, 4), PixelFormat::Rgb24);
    ASSERT_EQ(saveEmf(bitmap, dir + "/page.wmf"), Status::Ok); // the same bytes under any name
    EXPECT_EQ(codectest::readAll(dir + "/page.wmf"), encodeEmf(bitmap));
    // Each failing save leaves no file behind, whether the bitmap is empty, the folder is missing
    // or the path names a directory.
    EXPECT_NE(saveEmf(Bitmap(), dir + "/none.emf"), Status::Ok);
    EXPECT_FALSE(QFile::exists(dir + "/none.emf"));
    EXPECT_NE(saveEmf(bitmap, dir + "/missing/x.emf"), Status::Ok);
    EXPECT_NE(saveEmf(bitmap, dir), Status::Ok);
}

TEST(EmfReader, MalformedMetafilesGiveTheEmptyImage)
{
    const QByteArray good = encodeEmf(Bitmap::fromImage(codectest::channelImage(6, 6), PixelFormat::Rgb24));
    // Copies the good file and overwrites one little-endian word at `at`.
    const auto patched = [&](qsizetype at, uint32_t value) {
        QByteArray b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((value >> (8 * i)) & 0xFF);
        return b;
    };
    const QList<Record> recs = records(good);
    ASSERT_EQ(recs.size(), 5);
    const qsizetype stretch = recs[2].at;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The 108-byte header puts the first comment's size word at 108 + 4. Offset 56 of the stretch
    // record is its bits offset and 80 + 4 its DIB width. The last case splices record 2 out.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"png", QByteArray("\x89PNG\r\n\x1A\n", 8)},
        {"truncated", good.left(good.size() / 2)},
        {"recordSizeZero", patched(108 + 4, 0)},
        {"recordSizePastEnd", patched(stretch + 4, 0x7FFFFFF0)},
        {"bitsOffsetPastRecord", patched(stretch + 56, 0x10000)},
        {"hugeWidth", patched(stretch + 80 + 4, 40000)},
        {"negativeDest", patched(stretch + 72, 0x80000000u)},
        {"noStretchRecord", good.left(stretch) + good.mid(recs[3].at)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap b = decodeEmf(c.bytes);
        // This one patched case is expected to decode, so it only checks the width taken from the
        // 6 x 6 DIB.
        if (QByteArray(c.name) == "negativeDest") {
            // A nonsense destination falls back to the DIB's own size.
            EXPECT_EQ(b.width(), 6);
            continue;
        }
        EXPECT_TRUE(b.isEmpty());
        EXPECT_EQ(b.width(), 0);
    }
}

// Files are decoded by their bytes, not their extension: a metafile named .wmf and a PNG named
// .emf both read back unchanged.
TEST(EmfReader, ImageFilesOfEitherKindDecodeByContent)
{
    const QString dir = testenv::makeTempDir("anyfile");
    const Bitmap bitmap = Bitmap::fromImage(codectest::channelImage(5, 4), PixelFormat::Rgb24);
    ASSERT_EQ(saveEmf(bitmap, dir + "/a.wmf"), Status::Ok);
    ASSERT_EQ(saveImage(bitmap, dir + "/b.emf", "image/png"), Status::Ok); // a PNG under a metafile name
    for (const char* name : {"a.wmf", "b.emf"}) {
        SCOPED_TRACE(name);
        const Bitmap back = decodeImageFile(dir + "/" + name);
        ASSERT_FALSE(back.isEmpty());
        EXPECT_EQ(codectest::maxDifference(back.toArgb32(), bitmap.toArgb32()), 0);
    }
    // A path with no file reports FileNotFound instead of a generic failure.
    EXPECT_EQ(decodeImageFile(dir + "/missing.emf").lastStatus(), Status::FileNotFound);
}
