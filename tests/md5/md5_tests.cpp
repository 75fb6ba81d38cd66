// MD5 digest: RFC 1321 test suite, padding boundaries, chunked feeding, files, registers.
#include "md5/md5.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Bytes 'a'..'z' repeated, n of them: lengths around the 56- and 64-byte padding edges.
std::string alphabetRun(std::size_t n)
{
    std::string s;
    // Appends one byte per step, cycling through 26 letters: alphabetRun(28) is the alphabet
    // followed by "ab".
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

// One table row: a name for the failure trace, the exact input bytes, and the expected digest as
// 32 upper-case hex digits.
struct Vector {
    const char* name;
    std::string input;
    const char* upper; // digest as GetValues writes it
};

// The RFC 1321 appendix suite, then alphabet runs whose digests were taken with an independent
// MD5 implementation.
const std::vector<Vector>& vectors()
{
    // Built once, on the first call, because it is a function-local static. The MD5 padding adds a
    // 0x80 byte and an 8-byte length, so 55 bytes still fit one 64-byte block while 56 need two.
    // Lengths 63–65 sit on the block edge, and 119–121 repeat the 55–57 case one block later.
    static const std::vector<Vector> v = {
        {"Empty", "", "D41D8CD98F00B204E9800998ECF8427E"},
        {"A", "a", "0CC175B9C0F1B6A831C399E269772661"},
        {"Abc", "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"MessageDigest", "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"Alphabet", "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"AlnumMixed", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"Digits80", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {"Len55", alphabetRun(55), "0D7AE056B2F015CD7DC67494EFD658F1"},
        {"Len56", alphabetRun(56), "31FCFB5165169EB55898E7E4CF34D19A"},
        {"Len57", alphabetRun(57), "FD62AFAF3AA1E2A52882CB464F5CCC4D"},
        {"Len63", alphabetRun(63), "1B30C0670C15E7DA3C2BA7BCE77EBE99"},
        {"Len64", alphabetRun(64), "A2EAF6295C32ADC403865FD96A2F182B"},
        {"Len65", alphabetRun(65), "EBA2CCE0CA8DF47E62414A736B3105A2"},
        {"Len119", alphabetRun(119), "B05187E08DA41FA3EF16BD56AFAAFD99"},
        {"Len120", alphabetRun(120), "62AF9B597A9F55E16AB2B897387FC052"},
        {"Len121", alphabetRun(121), "AC6FA3571578E922AB77F3D08A1ED8C0"},
        {"Len1000", alphabetRun(1000), "303FB697B589019CB3EDBA04B794E575"},
    };
    return v;
}

// Lower-cases ASCII letters in a copy, so the hex digits A–F become a–f and the digits stay as
// they are.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

TEST(Md5, DigestStrToHexStrMatchesTheTableInUpperCase)
{
    // A single instance serves every row, so each digest must start from a fresh state.
    md5::MD5 m;
    for (const Vector& v : vectors()) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(m.DigestStrToHexStr(v.input), v.upper);
        // GetValues still answers the digest that DigestStrToHexStr just produced.
        EXPECT_EQ(m.GetValues(), v.upper);
    }
}

TEST(Md5, LowerCaseHexIsTheSameDigest)
{
    for (const Vector& v : vectors()) {
        SCOPED_TRACE(v.name);
        // The free functions must give the same bytes as the class, differing only in the case of
        // the hex letters.
        EXPECT_EQ(md5::toHex(md5::digestBytes(v.input), md5::HexCase::Lower), lower(v.upper));
    }
}

// Feeding the input in pieces that straddle the block edge gives the one-piece digest.
TEST(Md5, ChunkedUpdatesGiveTheWholeDigest)
{
    // Chunks of 1 byte, sizes just below, at and above 56 and 64, and 127, which spans almost two
    // blocks.
    const std::size_t chunks[] = {1, 3, 55, 56, 63, 64, 65, 127};
    for (const Vector& v : vectors()) {
        for (std::size_t chunk : chunks) {
            SCOPED_TRACE(std::string(v.name) + " chunk " + std::to_string(chunk));
            md5::MD5 m;
            // For the empty input this loop never runs, and only MD5Final acts.
            for (std::size_t pos = 0; pos < v.input.size(); pos += chunk)
                m.MD5Update(v.input.data() + pos, std::min(chunk, v.input.size() - pos));
            // MD5Final completes the padding; GetValues is read only after it.
            m.MD5Final();
            EXPECT_EQ(m.GetValues(), v.upper);
        }
    }
}

TEST(Md5, TwoDigestsOnOneInstanceAreIndependent)
{
    md5::MD5 m;
    // Nine bytes are left pending, so the first digest is only correct if DigestStrToHexStr resets
    // the state.
    m.MD5Update("left over", 9); // state that DigestStrToHexStr must reset
    EXPECT_EQ(m.DigestStrToHexStr("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(m.DigestStrToHexStr("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(m.DigestStrToHexStr(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Md5, NonAsciiBytesAreDigestedAsBytes)
{
    // 0xE9 ("e" acute in Windows-1252) and its UTF-8 form C3 A9 are different inputs.
    const struct {
        const char* name;
        std::string bytes;
        const char* upper;
    } rows[] = {
        {"Latin1Byte", std::string("caf\xE9"), "961F50F6282239D09E48F812C1CA7276"},
        {"Utf8Pair", std::string("caf\xC3\xA9"), "07117FE4A1EBD544965DC19573183DA2"},
        {"NulInside", std::string("a\0b", 3), "70350F6027BCE3713F6B76473084309B"},
    };
    md5::MD5 m;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(m.DigestStrToHexStr(r.bytes), r.upper);
    }
}

TEST(Md5, RegistersAfterInitAndAfterADigest)
{
    md5::MD5 m;
    // Each register is reported as the decimal form of a signed 32-bit word.
    EXPECT_EQ(m.RegisterA(), "1732584193"); // 0x67452301
    EXPECT_EQ(m.RegisterB(), "-271733879"); // 0xEFCDAB89 read as a signed word
    EXPECT_EQ(m.RegisterC(), "-1732584194"); // 0x98BADCFE
    EXPECT_EQ(m.RegisterD(), "271733878"); // 0x10325476
    m.DigestStrToHexStr("");
    // D41D8CD9 little-endian is the word 0xD98C1DD4.
    EXPECT_EQ(m.RegisterA(), std::to_string(static_cast<int32_t>(0xD98C1DD4u)));
}

TEST(Md5, LongLeftRotate)
{
    const struct {
        int32_t value, bits, expected;
    } rows[] = {
        {1, 0, 1},
        {1, 1, 2},
        {1, 31, static_cast<int32_t>(0x80000000u)},
        {static_cast<int32_t>(0x80000000u), 1, 1},
        {static_cast<int32_t>(0x12345678u), 8, static_cast<int32_t>(0x34567812u)},
        {static_cast<int32_t>(0x12345678u), 32, static_cast<int32_t>(0x12345678u)},
        {-1, 13, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.value) + " <<< " + std::to_string(r.bits));
        EXPECT_EQ(md5::MD5::LongLeftRotate(r.value, r.bits), r.expected);
    }
}

TEST(Md5, FilesAreDigestedWholeAndUnreadableOnesGiveNothing)
{
    const QString dir = testenv::makeTempDir("md5");
    const struct {
        const char* name;
        std::string content;
        const char* upper;
    } rows[] = {
        {"EmptyFile", "", "D41D8CD98F00B204E9800998ECF8427E"},
        {"Abc", "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"Len121", alphabetRun(121), "AC6FA3571578E922AB77F3D08A1ED8C0"},
    };
    md5::MD5 m;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir + "/" + r.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.content.data(), static_cast<qint64>(r.content.size()));
        // Closing flushes the written bytes before the file is digested.
        f.close();
        // The member function returns upper-case hex for a readable file.
        EXPECT_EQ(m.DigestFileToHexStr(path.toStdString()), r.upper);
        ASSERT_TRUE(md5::digestFile(path.toStdString()).has_value());
        EXPECT_EQ(md5::toHex(*md5::digestFile(path.toStdString())), r.upper);
    }
    // For an unreadable path the member returns an empty string, and the free function returns no
    // value.
    EXPECT_EQ(m.DigestFileToHexStr((dir + "/missing").toStdString()), "");
    EXPECT_FALSE(md5::digestFile((dir + "/missing").toStdString()).has_value());
    EXPECT_FALSE(md5::digestFile(dir.toStdString()).has_value()); // a folder
}

} // namespace
