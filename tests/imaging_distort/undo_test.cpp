// The undo file, the clipboard members (through a stand-in clipboard, and once through Qt's),
// the file checksum and scrambling with a password.
#include "distort_test_util.h"

#include "engine/random.h"
#include "ops/undo/clipboard.h"
#include "ops/undo/undo_ops.h"

#include "support/full_disk_check.h"
#include "support/test_env.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <limits>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace mirovex;
using namespace distorttest;

namespace {

std::string tempPath(const char* name)
{
    return (testenv::makeTempDir() + QLatin1Char('/') + QLatin1String(name)).toStdString();
}

void writeFile(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    // ASSERT inside a void helper only returns from this helper, so the calling test goes on after
    // a failed open; the gtest failure is still recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The write must report the full byte count, so a short write fails here and does not leave a
    // cut-off input file for the test to read.
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened gives an empty array, the same as an empty file, so a
    // comparison of contents cannot tell the two apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Encodes a signed 32-bit value as four little-endian bytes for hand-built undo headers. For
// example, le32(1) is 01 00 00 00, and a negative value goes through uint32_t, so le32(-1) is four
// 0xFF bytes.
QByteArray le32(int32_t v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return b;
}

/// A clipboard that holds one image in memory.
class FakeClipboard final : public ImageClipboard {
public:
    // Keeps only the latest image and counts each call, so a test can tell from sets whether a
    // copy reached the clipboard at all.
    bool setImage(const QImage& image) override
    {
        held = image;
        ++sets;
        return true;
    }
    // Returns the held image unchanged; assigning an empty QImage to held is how the paste tests
    // model a clipboard with no image.
    QImage image() override { return held; }
    QImage held;
    int sets = 0;
};

class UndoClipboard : public testing::Test {
protected:
    // Routes every clipboard member used by a test of this fixture to m_fake.
    void SetUp() override { setImageClipboard(&m_fake); }
    // The fixture resets to nullptr before m_fake is destroyed, so no later test reaches the
    // destroyed object; the real-clipboard test relies on nullptr selecting Qt's clipboard.
    void TearDown() override { setImageClipboard(nullptr); }
    FakeClipboard m_fake;
};

TEST(UndoFile, AFullDiskKeepsTheEarlierFile)
{
    TImageProcessor p;
    p.setPicture(levelsImage(30, 20));
    const std::string path = tempPath("full.undo");
    // The save is handed to the shared full-disk helper as a callable, together with the path
    // whose earlier contents it checks.
    testsupport::expectFullDiskKeepsOlderFile(QString::fromStdString(path), [&] { return UndoSave(p, path); });
}

} // namespace

// --- checksum ----------------------------------------------------------------------------------

TEST(UndoChecksum, RfcVectorsThroughAFile)
{
    // Each row pairs an input text with its MD5 digest written as 32 uppercase hexadecimal
    // characters, which is the form GetFileChecksum returns.
    const struct {
        const char* text;
        const char* digest;
    } rows[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    TImageProcessor p;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string path = tempPath("sum.bin");
        // A QByteArray built from a C string stops at the terminating zero, so the empty row
        // writes a zero-length file.
        writeFile(path, QByteArray(row.text));
        // The checksum is read from the file on disk, not from the text in memory.
        EXPECT_EQ(GetFileChecksum(p, path), row.digest);
    }
}

TEST(UndoChecksum, UnreadableFilesGiveEmptyText)
{
    TImageProcessor p;
    // An empty path, a missing file and a directory each give the empty string rather than an
    // error or an exception.
    EXPECT_EQ(GetFileChecksum(p, ""), "");
    EXPECT_EQ(GetFileChecksum(p, tempPath("missing.bin")), "");
    EXPECT_EQ(GetFileChecksum(p, testenv::makeTempDir().toStdString()), "");
    // Not regular files: answered at once instead of blocking or reading forever.
    const std::string fifo = tempPath("pipe");
    // mkfifo with mode 0600 makes a named pipe that nobody writes to. Opening such a pipe for
    // reading normally waits for a writer.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(GetFileChecksum(p, fifo), "");
    // /dev/zero is a character device that never reaches end of file.
    EXPECT_EQ(GetFileChecksum(p, "/dev/zero"), "");
}

// --- scrambling --------------------------------------------------------------------------------

TEST(UndoScramble, PasswordBytes)
{
    // Each row maps UTF-8 input to the bytes the key is hashed from. Text that fits the
    // Windows-1252 code page comes out as one byte per character. Anything else, such as a
    // character outside the page, a mix with one, invalid UTF-8 or a cut-short sequence, comes
    // back byte for byte unchanged.
    const struct {
        const char* name;
        std::string in, out;
    } rows[] = {
        {"Ascii", "Secret 1", "Secret 1"},
        {"Latin1", "caf\xC3\xA9", "caf\xE9"},
        {"Euro",
            "\xE2\x82\xAC"
            "5",
            "\x80"
            "5"},
        {"Quotes", "\xE2\x80\x9Cx\xE2\x80\x9D", "\x93x\x94"},
        {"ControlKeptByTheCodePage", "a\xC2\x81", "a\x81"},
        {"NotInTheCodePage", "\xC2\x80", "\xC2\x80"},
        {"Cyrillic", "\xD0\xB6", "\xD0\xB6"},
        {"MixedFallsBackWhole", "\xC3\xA9\xE6\x97\xA5", "\xC3\xA9\xE6\x97\xA5"},
        {"NotUtf8", "\xE9t\xE9", "\xE9t\xE9"},
        {"CutShort", "ab\xC3", "ab\xC3"},
        {"Empty", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(passwordBytes(row.in), row.out);
    }
}

// Both expected values follow one rule: twice 13 times the sum of the key's character codes, plus
// one. For 32 zeros, 32 × 48 × 13 = 19968, doubled is 39936, plus one is 39937.
TEST(UndoScramble, KeySeedByHand)
{
    // 32 x '0' (48): 2 x (32 x 48 x 13) + 1.
    EXPECT_EQ(KeySeedFromHex(std::string(32, '0')), 39937u);
    // MD5 of the empty text: its characters sum to 1859.
    EXPECT_EQ(KeySeedFromHex("D41D8CD98F00B204E9800998ECF8427E"), 2u * 13u * 1859u + 1u);
}

TEST(UndoScramble, FirstPixelByHand)
{
    // Empty password: key D41D8CD98F00B204E9800998ECF8427E, seed 48335; red, green, blue of the
    // first pixel are XORed with the first three draws.
    TImageProcessor p;
    // The two pixels have distinct channels so the order of draws can be traced: pixel (0, 0)
    // takes draws 1 to 3 and pixel (1, 0) takes draws 4 to 6.
    p.setPicture(makeImage(2, 1, [](int x, int) { return x ? Rgb {1, 2, 3} : Rgb {0, 128, 255}; }));
    ASSERT_TRUE(Encrypt(p, ""));
    // 48335 is 2 × 13 × 1859 + 1, the seed KeySeedByHand derives from the empty-password key.
    Lcg model {48335};
    const int r = model.nextInt(256), g = model.nextInt(256), b = model.nextInt(256);
    EXPECT_EQ(at(result(p), 0, 0), (Rgb {0 ^ r, 128 ^ g, 255 ^ b}));
    const int r2 = model.nextInt(256), g2 = model.nextInt(256), b2 = model.nextInt(256);
    EXPECT_EQ(at(result(p), 1, 0), (Rgb {1 ^ r2, 2 ^ g2, 3 ^ b2}));
    // The generator goes on from where the scrambling left it.
    EXPECT_EQ(RandomSeed(), model.seed);
}

TEST(UndoScramble, GoldenValues)
{
    // Computed apart with Python's hashlib (MD5 of the Windows-1252 bytes) and the generator's
    // definition, on the levels picture 3 x 2: its first and last pixel.
    const struct {
        const char* password;
        Rgb first, last;
    } rows[] = {
        {"Tavrine", {78, 197, 144}, {233, 254, 238}},
        {"caf\xC3\xA9", {129, 198, 179}, {24, 61, 123}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.password);
        TImageProcessor p;
        p.setPicture(levelsImage(3, 2));
        ASSERT_TRUE(Encrypt(p, row.password));
        EXPECT_EQ(at(result(p), 0, 0), row.first);
        // (2, 1) is the last pixel of the 3 × 2 picture, so rows 0 and 1 both use draws in
        // sequence.
        EXPECT_EQ(at(result(p), 2, 1), row.last);
    }
}

TEST(UndoScramble, RoundTripAndOtherPasswords)
{
    const QImage picture = levelsImage(17, 13);
    TImageProcessor p;
    p.setPicture(picture);
    p.SelectRectangle(0, 0, 2, 2); // the selection does not limit scrambling
    ASSERT_TRUE(Encrypt(p, "Tavrine"));
    const QImage scrambled = result(p);
    EXPECT_NE(scrambled, picture);
    int same = 0;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x)
            same += at(scrambled, x, y) == at(picture, x, y);
    // Fewer than 5 of the 17 × 13 = 221 pixels may keep their value; with XOR, a pixel only stays
    // when all three of its draws are zero.
    EXPECT_LT(same, 5);

    TImageProcessor other;
    other.setPicture(scrambled);
    // A password that differs only in letter case does not restore the picture, so the key depends
    // on case.
    ASSERT_TRUE(Decrypt(other, "tavrine"));
    EXPECT_NE(result(other), picture);

    ASSERT_TRUE(Decrypt(p, "Tavrine"));
    // Decrypting with the same password replays the same draws, and XOR undoes itself. The result
    // comes back in BGR888, so the original is converted before comparing.
    EXPECT_EQ(result(p), picture.convertToFormat(QImage::Format_BGR888));
}

TEST(UndoScramble, SameResultWhateverRanBefore)
{
    TImageProcessor a, b;
    a.setPicture(levelsImage(6, 5));
    b.setPicture(levelsImage(6, 5));
    // The two calls start from different generator states, one of them advanced by an extra draw.
    // Equal pictures show that Encrypt starts from the password's seed, not from wherever the
    // generator was.
    SetRandomSeed(1);
    ASSERT_TRUE(Encrypt(a, "x"));
    SetRandomSeed(987654);
    RandomInt(1000);
    ASSERT_TRUE(Encrypt(b, "x"));
    EXPECT_EQ(a.Picture(), b.Picture());
}

// --- undo file ---------------------------------------------------------------------------------

TEST(UndoFile, SaveWritesSizesThenRecords)
{
    TImageProcessor p;
    p.setPicture(makeImage(2, 1, [](int x, int) { return x ? Rgb {254, 127, 1} : Rgb {10, 20, 30}; }));
    p.SelectPixel(1, 0, true);
    const std::string path = tempPath("u.undo");
    ASSERT_TRUE(UndoSave(p, path));
    // The file is compared byte for byte; its length is 8 header bytes plus 4 per pixel, 8 + 4 × 2
    // = 16.
    const QByteArray expected("\x02\x00\x00\x00\x01\x00\x00\x00\x1E\x14\x0A\x00\x01\x7F\xFE\x01", 16);
    EXPECT_EQ(readFile(path), expected);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(QString::fromStdString(path)).path()).entryList(QDir::Files).size(), 1);
}

TEST(UndoFile, SaveReplacesALongerFileWhole)
{
    const std::string path = tempPath("u.undo");
    writeFile(path, QByteArray(1000, 'x'));
    TImageProcessor p;
    p.setPicture(levelsImage(3, 2));
    ASSERT_TRUE(UndoSave(p, path));
    // 3 × 2 pixels give 8 + 4 × 6 = 32 bytes. A save that wrote over the old file without cutting
    // it would keep the 1000-byte length.
    EXPECT_EQ(readFile(path).size(), 8 + 4 * 6);
}

TEST(UndoFile, SaveCutShortKeepsTheEarlierFile)
{
    // The file size limit makes the writes fail part way, as a full disk would.
    const std::string path = tempPath("u.undo");
    // The earlier file is a complete 1 × 1 undo file: two sizes of 1 and one 4-byte record.
    const QByteArray earlier = le32(1) + le32(1) + QByteArray("\1\2\3\1", 4);
    writeFile(path, earlier);
    TImageProcessor p;
    // 300 × 200 pixels need 8 + 4 × 60000 = 240008 bytes, far past the 4096-byte limit set below,
    // so the save cannot finish.
    p.setPicture(levelsImage(300, 200));
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the later setrlimit with old can raise it back.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = UndoSave(p, path);
    // The limit and the signal handler are restored before any expectation is checked, so later
    // tests write files normally.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path), earlier);
    EXPECT_EQ(QDir(QFileInfo(QString::fromStdString(path)).path()).entryList(QDir::Files).size(), 1);
}

TEST(UndoFile, SaveFailures)
{
    TImageProcessor p;
    p.setPicture(levelsImage(3, 2));
    // An empty path and a path through folders that do not exist both return false.
    EXPECT_FALSE(UndoSave(p, ""));
    EXPECT_FALSE(UndoSave(p, tempPath("no/such/folder/u.undo")));
    // A folder in the way stays a folder.
    const QString folder = testenv::makeTempDir();
    // Saving onto a directory path returns false, and the directory must still exist afterwards.
    EXPECT_FALSE(UndoSave(p, folder.toStdString()));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A picture that cannot be loaded leaves as an exception (a failing call in the control).
    TImageProcessor big;
    // 30001 columns is the width the WiderThanAnyGrid load row also refuses. Here the failure
    // leaves UndoSave as an EngineError rather than as false.
    big.setPicture(QImage(30001, 1, QImage::Format_RGB32));
    EXPECT_THROW(UndoSave(big, tempPath("big.undo")), EngineError);
}

TEST(UndoFile, LoadRestoresSizeSelectionAndPicture)
{
    TImageProcessor a;
    a.setPicture(levelsImage(5, 3));
    a.SelectRectangle(1, 1, 3, 2);
    const std::string path = tempPath("u.undo");
    ASSERT_TRUE(UndoSave(a, path));
    const EngineState saved = stateOf(a);

    TImageProcessor b;
    b.setPicture(levelsImage(9, 7));
    b.SelectAll();
    // The load replaces b's 9 × 7 picture and full selection with the size, selection and pixels
    // from the file.
    ASSERT_TRUE(UndoLoad(b, path));
    const EngineState loaded = stateOf(b);
    EXPECT_EQ(loaded.width, 5);
    EXPECT_EQ(loaded.height, 3);
    EXPECT_EQ(loaded.grid, saved.grid);
    EXPECT_EQ(loaded.cells, saved.cells);
    EXPECT_EQ(b.Picture(), a.Picture());
    // The count of 6 matches the cells the saved rectangle selected in a.
    EXPECT_EQ(b.SelectionCount(), 6);
}

TEST(UndoFile, LoadReadsAnyNonZeroCellAsSelected)
{
    const std::string path = tempPath("cells.undo");
    // This is a 3 × 1 file: 8 header bytes and three 4-byte records. The fourth byte of each
    // record is the selection flag, and the values 0, 7 and 255 show that every non-zero flag
    // reads as selected.
    writeFile(path, le32(3) + le32(1) + QByteArray("\1\2\3\0\4\5\6\7\7\10\11\377", 12));
    TImageProcessor p;
    ASSERT_TRUE(UndoLoad(p, path));
    // The first three bytes of a record come back as blue, green, red: the bytes 1, 2, 3 give Rgb
    // {3, 2, 1}.
    EXPECT_EQ(at(result(p), 0, 0), (Rgb {3, 2, 1}));
    EXPECT_EQ(at(result(p), 2, 0), (Rgb {9, 8, 7}));
    EXPECT_EQ(p.selection().row(0)[0], 0);
    EXPECT_EQ(p.selection().row(0)[1], 1);
    EXPECT_EQ(p.selection().row(0)[2], 1);
    // Inverting afterwards gives exactly the cells that were clear.
    p.SelectionInvert();
    // Only the record whose flag was 0 becomes selected after inverting.
    EXPECT_EQ(p.SelectionCount(), 1);
}

TEST(UndoFile, BadFilesLeaveEverythingAsItWas)
{
    const int32_t big = std::numeric_limits<int32_t>::max();
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"Empty", QByteArray()},
        {"HalfAHeader", le32(1)},
        {"HeaderOnly", le32(1) + le32(1)},
        {"OneByteShort", le32(2) + le32(2) + QByteArray(15, 'a')},
        {"OneByteLong", le32(2) + le32(2) + QByteArray(17, 'a')},
        {"ZeroByZero", le32(0) + le32(0)},
        {"ZeroWidth", le32(0) + le32(5) + QByteArray(20, 'a')},
        {"NegativeHeight", le32(1) + le32(-1) + QByteArray(4, 'a')},
        {"BothNegative", le32(-2) + le32(-2) + QByteArray(16, 'a')},
        {"WiderThanAnyGrid", le32(30001) + le32(1) + QByteArray(4 * 30001, 'a')},
        {"TooManyPixels", le32(20000) + le32(20000) + QByteArray(64, 'a')},
        // 65536 x 65536 x 4 is 0 in 32 bits: only 64-bit arithmetic sees the 16 GiB it asks for.
        {"SizeWrapsIn32Bits", le32(65536) + le32(65536)},
        {"Largest", le32(big) + le32(big) + QByteArray(12, 'a')},
    };
    // Each row's header or length disagrees with a valid file. A 2 × 2 file needs 8 + 16 = 24
    // bytes, so 8 + 15 and 8 + 17 both fail. Zero or negative sizes, a width past the grid and
    // pixel counts past the limit are refused whatever follows.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        p.setPicture(levelsImage(4, 3));
        p.RefreshImageData();
        p.SelectRectangle(1, 0, 2, 1);
        // The snapshot is taken after RefreshImageData and a selection, so a failed load that
        // changed either would show in the comparison.
        const EngineState before = stateOf(p);
        const std::string path = tempPath("bad.undo");
        writeFile(path, row.bytes);
        EXPECT_FALSE(UndoLoad(p, path));
        EXPECT_TRUE(stateOf(p) == before);
    }
    TImageProcessor p;
    p.setPicture(levelsImage(4, 3));
    p.RefreshImageData();
    const EngineState before = stateOf(p);
    // Bad paths are checked the same way: an empty path, a missing file, a directory, a pipe
    // nobody writes to and /dev/zero each return false and leave the snapshot equal.
    EXPECT_FALSE(UndoLoad(p, ""));
    EXPECT_FALSE(UndoLoad(p, tempPath("missing.undo")));
    EXPECT_FALSE(UndoLoad(p, testenv::makeTempDir().toStdString()));
    const std::string fifo = tempPath("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(UndoLoad(p, fifo));
    EXPECT_FALSE(UndoLoad(p, "/dev/zero"));
    EXPECT_TRUE(stateOf(p) == before);
}

// --- clipboard ---------------------------------------------------------------------------------

TEST_F(UndoClipboard, CopyAllPutsTheGrid)
{
    TImageProcessor p;
    const QImage picture = levelsImage(5, 4);
    p.setPicture(picture);
    ASSERT_TRUE(CopyToClipboardAll(p));
    // The clipboard receives the picture as QImage::Format_BGR888, with pixels equal to the
    // source.
    EXPECT_EQ(m_fake.held.format(), QImage::Format_BGR888);
    EXPECT_EQ(m_fake.held, picture);
}

TEST_F(UndoClipboard, CopySelectionTakesTheBoundingRectangle)
{
    // positionImage pixel (x, y) is Rgb {x, y, 200}, as the PasteIntoImage rows expect. The
    // expected mapText strings list x.y for each pixel, with '|' between rows.
    const QImage picture = positionImage(6, 5);
    {
        // One selected pixel: a 1 x 1 image.
        TImageProcessor p;
        p.setPicture(picture);
        p.SelectPixel(4, 3, true);
        ASSERT_TRUE(CopyToClipboardSelection(p));
        EXPECT_EQ(mapText(m_fake.held), "4.3");
    }
    {
        // Two corners: the rectangle between, unselected pixels included.
        TImageProcessor p;
        p.setPicture(picture);
        p.SelectPixel(1, 1, true);
        p.SelectPixel(3, 2, true);
        ASSERT_TRUE(CopyToClipboardSelection(p));
        // Corners (1, 1) and (3, 2) span columns 1 to 3 and rows 1 to 2, which gives a 3 × 2
        // image.
        EXPECT_EQ(mapText(m_fake.held), "1.1 2.1 3.1|1.2 2.2 3.2");
        // Masked: unselected cells become the (clamped) mask colour.
        ASSERT_TRUE(CopyToClipboardSelectionMasked(p, 300, -5, 7));
        EXPECT_EQ(m_fake.held.size(), QSize(3, 2));
        EXPECT_EQ(at(m_fake.held, 0, 0), (Rgb {1, 1, 200}));
        EXPECT_EQ(at(m_fake.held, 1, 0), (Rgb {255, 0, 7}));
        EXPECT_EQ(at(m_fake.held, 2, 1), (Rgb {3, 2, 200}));
        EXPECT_EQ(at(m_fake.held, 0, 1), (Rgb {255, 0, 7}));
    }
    {
        // Nothing selected: False and the clipboard keeps what it had.
        TImageProcessor p;
        p.setPicture(picture);
        const int sets = m_fake.sets;
        EXPECT_FALSE(CopyToClipboardSelection(p));
        EXPECT_FALSE(CopyToClipboardSelectionMasked(p, 0, 0, 0));
        // The count is unchanged, so neither call wrote to the clipboard.
        EXPECT_EQ(m_fake.sets, sets);
    }
}

TEST_F(UndoClipboard, PasteAsNewTakesTheImageAndItsSize)
{
    QImage held(3, 2, QImage::Format_ARGB32);
    held.fill(qRgba(200, 100, 50, 255));
    held.setPixel(2, 1, qRgba(255, 255, 255, 0)); // transparent: drawn over black
    m_fake.held = held;
    TImageProcessor p;
    p.setPicture(levelsImage(7, 7));
    p.SelectAll();
    ASSERT_TRUE(PasteAsNew(p));
    EXPECT_EQ(p.width(), 3);
    EXPECT_EQ(p.height(), 2);
    EXPECT_EQ(p.Picture().format(), QImage::Format_BGR888);
    EXPECT_EQ(at(result(p), 0, 0), (Rgb {200, 100, 50}));
    // A transparent pixel drawn over black leaves 0, 0, 0 whatever its colour.
    EXPECT_EQ(at(result(p), 2, 1), (Rgb {0, 0, 0}));
    // The old 7 × 7 selection was full; the 3 × 2 cells that fit the new size stay selected,
    // giving 6.
    EXPECT_EQ(p.SelectionCount(), 6); // the kept cells of the old selection

    // No image, or one beyond the grid limits: False, nothing changed.
    for (const QImage& image : {QImage(), QImage(30001, 1, QImage::Format_RGB32)}) {
        m_fake.held = image;
        TImageProcessor q;
        q.setPicture(levelsImage(4, 3));
        q.RefreshImageData();
        const EngineState before = stateOf(q);
        EXPECT_FALSE(PasteAsNew(q));
        // Both a null image and one 30001 wide leave the processor exactly as snapshotted.
        EXPECT_TRUE(stateOf(q) == before);
    }
}

TEST_F(UndoClipboard, PasteIntoImageClipsToTheGrid)
{
    // Clipboard pixel (x, y) is Rgb {x, y, 99}, so a pasted pixel at picture position p shows p
    // minus the paste offset.
    m_fake.held = makeImage(20, 20, [](int x, int y) { return Rgb {x, y, 99}; });
    const struct {
        const char* name;
        int32_t x, y;
        int changedLeft, changedTop, changedRight, changedBottom; // inclusive, -1 for none
    } rows[] = {
        {"TopLeftCorner", -10, -10, 0, 0, 9, 9},
        {"Inside", 5, 3, 5, 3, 24, 22},
        {"BottomRight", 25, 25, 25, 25, 29, 29},
        {"Beyond", 30, 0, -1, -1, -1, -1},
        {"FarAway", std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -1, -1, -1, -1},
    };
    // The rows trace the clipping. Offset -10 puts clipboard columns 10 to 19 on 0 to 9. Offset
    // (5, 3) covers 5 to 24 by 3 to 22. Offset 25 keeps only 25 to 29. Offset 30 and the int32
    // extremes change nothing, yet the call still returns true.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        const QImage picture = positionImage(30, 30);
        p.setPicture(picture);
        p.SelectPixel(0, 0, true); // ignored
        ASSERT_TRUE(PasteIntoImage(p, row.x, row.y));
        const QImage out = result(p);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool inside
                    = x >= row.changedLeft && x <= row.changedRight && y >= row.changedTop && y <= row.changedBottom;
                const Rgb expected = inside ? Rgb {x - row.x, y - row.y, 99} : Rgb {x, y, 200};
                ASSERT_EQ(at(out, x, y), expected) << x << "," << y;
            }
    }
    // With an empty clipboard, both paste forms return false.
    m_fake.held = QImage();
    TImageProcessor p;
    p.setPicture(positionImage(3, 3));
    EXPECT_FALSE(PasteIntoImage(p, 0, 0));
    EXPECT_FALSE(PasteIntoImageMasked(p, 0, 0, 0, 0, 0, 0));
}

TEST_F(UndoClipboard, PasteIntoImageMaskedSkipsTheMaskRange)
{
    // One clipboard row of test colours pasted over a grey row; a skipped pixel stays grey.
    const Rgb colours[] = {{100, 100, 100}, {90, 110, 100}, {89, 100, 100}, {100, 100, 111}, {128, 128, 128},
        {127, 128, 128}, {255, 255, 255}, {0, 0, 0}, {255, 0, 0}};
    const int n = int(std::size(colours));
    m_fake.held = makeImage(n, 1, [&](int x, int) { return colours[x]; });
    const struct {
        const char* name;
        int32_t r, g, b, tolerance;
        const char* skipped; // one flag per colour
    } rows[] = {
        // tolerance 10: 90..110 in every channel.
        {"Ten", 100, 100, 100, 10, "110000000"},
        // tolerance 0 (and below): the exact colour only.
        {"Zero", 100, 100, 100, 0, "100000000"},
        {"Negative", 100, 100, 100, -50, "100000000"},
        // tolerance 50 of 255: Round(127.5) = 128 (half to even) .. Round(382.5) = 382.
        {"HalfToEven", 255, 255, 255, 50, "000010100"},
        // above 99 counts as 99: Round(2.55) = 3 .. 507 in every channel.
        {"Largest", 255, 255, 255, 1000, "111111100"},
        // mask parts are clamped: (300, -1, 0) is (255, 0, 0).
        {"ClampedMask", 300, -1, 0, 0, "000000001"},
    };
    // The tolerance acts as a percentage of each mask channel, bounds inclusive. Mask 100 at 10
    // gives 90 to 110, so (90, 110, 100) is skipped but (89, 100, 100) is pasted. Mask 255 at 50
    // gives 128 to 382, so only pixels with every channel at 128 or above are skipped.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TImageProcessor p;
        // The grey of 50 differs from every test colour, so a skipped pixel is the only way to see
        // 50 in the result.
        p.setPicture(makeImage(n, 1, [](int, int) { return Rgb {50, 50, 50}; }));
        ASSERT_TRUE(PasteIntoImageMasked(p, 0, 0, row.r, row.g, row.b, row.tolerance));
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(at(result(p), i, 0), row.skipped[i] == '1' ? (Rgb {50, 50, 50}) : colours[i]);
        }
    }
}

TEST(UndoRealClipboard, CopyThenPasteOffscreen)
{
    // Qt's clipboard of the offscreen platform, in this process.
    setImageClipboard(nullptr);
    // Qt's clipboard needs a QGuiApplication; the cast gives null when the instance is a plain
    // QCoreApplication.
    ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    TImageProcessor a;
    const QImage picture = levelsImage(6, 4);
    a.setPicture(picture);
    ASSERT_TRUE(CopyToClipboardAll(a));
    // The image is read back through QGuiApplication::clipboard and converted to BGR888 before
    // comparing, so the format the clipboard hands back does not matter.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_BGR888), picture);
    TImageProcessor b;
    ASSERT_TRUE(PasteAsNew(b));
    EXPECT_EQ(b.width(), 6);
    EXPECT_EQ(b.Picture(), picture);
    // After clear the clipboard holds no image, so PasteAsNew returns false.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(PasteAsNew(b));
}
