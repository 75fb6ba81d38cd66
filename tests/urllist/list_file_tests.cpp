// URL list files: line ends, encodings, the three line formats, skip rules and the writer.
#include "file_size_limit.h"
#include "full_disk_check.h"
#include "qstring_print.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "urllist/list_file.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testfiles::readAll;
using testfiles::writeAll;

namespace urllist {
// gtest finds this through argument-dependent lookup because it sits in the namespace of
// ListRecord. A failed EXPECT_EQ on records then prints the id and the address instead of raw
// bytes.
void PrintTo(const ListRecord& r, std::ostream* os)
{
    *os << "{\"" << r.id.toStdString() << "\", \"" << r.url.toStdString() << "\"}";
}
} // namespace urllist

using namespace urllist;

namespace {

// The default of the "IgnoreFiles" setting.
const QString kDefaultIgnore
    = QStringLiteral(".exe,.zip,.tar,.gz,.tgz,.rar,.gif,.jpg,.JIF,.JPEG,.JPE,.jng,.bmp,.ico,.png,.tif,.tiff,.tiff,.pcd,"
                     ".pcx,.psd,.wbmp,.xbm,.xpm,.ras,.sgi,.tga,.ppm,.pgm,.pbm,.mng,.koa,.iff,.lbm,.hdr,.g3,.dds,.cut");

// CR, LF and CR LF each end one line. CR followed by CR LF is two ends, so "a\r\r\nb" gives "a",
// "" and "b". A final end adds no empty line, yet "\n" alone still gives one empty line while
// empty text gives none.
TEST(ListFile, LineEnds)
{
    const struct {
        const char* name;
        QString text;
        QStringList lines;
    } rows[] = {
        {"CrLf", "a\r\nb\r\n", {"a", "b"}},
        {"LoneCr", "a\rb\r", {"a", "b"}},
        {"LoneLf", "a\nb\n", {"a", "b"}},
        {"LastLineUnterminated", "a\r\nb", {"a", "b"}},
        {"MixedEnds", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"CrCrLfIsTwoEnds", "a\r\r\nb", {"a", "", "b"}},
        {"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
        {"BlankLinesKept", "\r\n\r\nx", {"", "", "x"}},
        {"Empty", "", {}},
        {"OnlyAnEnd", "\n", {""}},
        {"BlanksNotTrimmed", " a \r\n", {" a "}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(splitLines(r.text), r.lines);
    }
}

// Valid UTF-8 is read as UTF-8 with the byte order mark dropped. Any input that is not valid UTF-8
// is read whole as Windows-1252, so a truncated or overlong sequence becomes separate letters.
// Bytes 81 and 8D, which have no letter there, become the code points with the same numbers.
TEST(ListFile, Decoding)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } rows[] = {
        {"Ascii", "http://a.test/", "http://a.test/"},
        {"Utf8", "caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9")},
        {"Utf8ByteOrderMarkDropped", "\xEF\xBB\xBFhttp://a.test/", "http://a.test/"},
        {"Cp1252Letter", "caf\xE9", QString::fromUtf8("caf\xC3\xA9")},
        {"Cp1252EuroAndQuotes", "\x80\x93\x94", QString::fromUtf8("\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D")},
        {"Cp1252UnassignedKept", "\x81\x8D", QString(QChar(0x81)) + QChar(0x8D)},
        {"TruncatedUtf8IsCp1252", "a\xC3", QString::fromUtf8("a\xC3\x83")},
        {"OverlongUtf8IsCp1252", "\xC0\xAF", QString::fromUtf8("\xC3\x80\xC2\xAF")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(decodeListBytes(r.bytes), r.text);
    }
}

// The pipe format takes only the first two fields, so "a|b|c" loses "c". The comma format also
// cuts at the second comma, so a query holding a comma loses its tail. With no separator the whole
// line is the id and the address is empty. UrlOnly hashes the line as it stands, so a leading
// blank changes the digest.
TEST(ListFile, ParseLineByFormat)
{
    const struct {
        const char* name;
        ListFormat format;
        QString line;
        ListRecord expected;
    } rows[] = {
        {"PipeThreeParts", ListFormat::IdPipeUrl, "a|b|c", {"a", "b"}},
        {"PipeTwoParts", ListFormat::IdPipeUrl, "id1|http://x.test/?a=b,c", {"id1", "http://x.test/?a=b,c"}},
        {"PipeMissing", ListFormat::IdPipeUrl, "http://x.test/", {"http://x.test/", ""}},
        {"PipeEmptyId", ListFormat::IdPipeUrl, "|http://x.test/", {"", "http://x.test/"}},
        {"PipeBlanksKept", ListFormat::IdPipeUrl, " id | u ", {" id ", " u "}},
        {"CommaCutsUrl", ListFormat::IdCommaUrl, "k,http://x.test/?a=1,2", {"k", "http://x.test/?a=1"}},
        {"CommaPipeIsData", ListFormat::IdCommaUrl, "a|b,c", {"a|b", "c"}},
        {"CommaMissing", ListFormat::IdCommaUrl, "nocomma", {"nocomma", ""}},
        {"UrlOnlyMd5", ListFormat::UrlOnly, "http://www.example.com/",
            {"f1777111f5d0f1c81ffa04de751128fa", "http://www.example.com/"}},
        {"UrlOnlyLeadingBlankKept", ListFormat::UrlOnly, " http://www.example.com/",
            {"a235cb3ea9f1fbf5cd6eba6757ab0420", " http://www.example.com/"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(parseLine(r.format, r.line, IdGenerator::Md5), r.expected);
    }
}

// Domain keeps the last two labels of the host and gives nothing for a host without a dot. Host
// keeps the port but drops the user part.
TEST(ListFile, Generators)
{
    const struct {
        const char* name;
        IdGenerator generator;
        QString url;
        QString id;
    } rows[] = {
        {"Md5Lower", IdGenerator::Md5, "http://a.example.org/one", "8cc7748db6e84ff8c30e5ec9e931b544"},
        {"Md5OfWindows1252", IdGenerator::Md5, QString::fromUtf8("http://www.example.com/caf\xC3\xA9.html"),
            "6e3e291ef35b4f821f4870e51233bdbc"},
        {"Domain", IdGenerator::Domain, "http://a.example.org/one", "example.org"},
        {"DomainOfDotlessHost", IdGenerator::Domain, "http://intranet/x", ""},
        {"Host", IdGenerator::Host, "http://me@a.example.org:81/one", "a.example.org:81"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(makeId(r.generator, r.url), r.id);
    }
    // The entry list is in the order of the enum, so index 2 maps to Host.
    EXPECT_EQ(generatorEntries(),
        QStringList({"MD5 hash of the full URL", "Domain name of the URL", "Host name of the URL"}));
    EXPECT_EQ(generatorFromIndex(2), IdGenerator::Host);
    // Indexes outside 0 to 2, above or below, fall back to Md5.
    EXPECT_EQ(generatorFromIndex(7), IdGenerator::Md5);
    EXPECT_EQ(generatorFromIndex(-1), IdGenerator::Md5);
}

// Only the last four characters of the address are compared, and the case must match. So an entry
// of any other length, such as ".JPEG", ".tiff", ".wbmp", ".gz" or ".g3", never matches although
// it is listed. An address of exactly four characters is compared whole, and a shorter one never
// matches.
TEST(ListFile, IgnoreRuleWithTheDefaultList)
{
    const QStringList ignore = splitIgnoreList(kDefaultIgnore);
    const struct {
        const char* name;
        QString url;
        bool ignored;
    } rows[] = {
        {"Zip", "https://x.test/p.zip", true},
        {"ZipUpperCaseKept", "https://x.test/p.ZIP", false},
        {"Jpg", "http://x.test/a.jpg", true},
        {"JpegFiveCharsNeverMatch", "http://x.test/a.JPEG", false},
        {"TiffFiveCharsNeverMatch", "http://x.test/a.tiff", false},
        {"WbmpFiveCharsNeverMatch", "http://x.test/a.wbmp", false},
        {"GzThreeCharsNeverMatch", "http://x.test/a.gz", false},
        {"G3ThreeCharsNeverMatch", "http://x.test/a.g3", false},
        {"Html", "http://x.test/index.html", false},
        {"ShortUrlWhole", ".exe", true},
        {"ShorterThanFour", "exe", false},
        {"ZipInsideNotAtEnd", "http://x.test/a.zip?x", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(endsWithIgnored(r.url, ignore), r.ignored);
    }
    // Entries are not trimmed: " .zip" is five characters and never matches.
    EXPECT_FALSE(endsWithIgnored("a.zip", splitIgnoreList(".exe, .zip")));
    // The same list without the blank matches, which shows that only the blank stopped ".zip"
    // above.
    EXPECT_TRUE(endsWithIgnored("a.zip", splitIgnoreList(".exe,.zip")));
}

// Reading a file drops blank lines and the three exact placeholders, so six lines give two
// records. Pasted text keeps the placeholders and drops only the blank line, giving five.
TEST(ListFile, PlaceholdersAreSkippedFromFilesOnly)
{
    const QString text = "www.\r\nhttp://www.\r\nhttp://\r\nhttp://real.test/\r\n\r\nhttps://\r\n";
    const QList<ListRecord> fromFile = recordsFromFileText(text, ListFormat::UrlOnly, IdGenerator::Host, {});
    ASSERT_EQ(fromFile.size(), 2);
    EXPECT_EQ(fromFile[0].url, "http://real.test/");
    EXPECT_EQ(fromFile[1].url, "https://"); // only the three exact placeholders are skipped

    const QList<ListRecord> pasted = recordsFromPastedText(text, IdGenerator::Md5, {});
    ASSERT_EQ(pasted.size(), 5);
    EXPECT_EQ(pasted[0], (ListRecord {"eecba42edc3dce8d3ee1d9c2f033710c", "www."}));
    EXPECT_EQ(pasted[1], (ListRecord {"5b234b3be382253d4b4c5aab31b5973e", "http://www."}));
    EXPECT_EQ(pasted[2].url, "http://");
}

// Pasted lines are trimmed and whitespace-only lines are dropped before the ignore list applies.
// "p.zip" goes while "p.ZIP" stays because the match is case-sensitive.
TEST(ListFile, PastedLinesAreTrimmedFileLinesAreNot)
{
    const QString text = "  http://www.example.com/  \n\n   \nhttps://x.test/p.zip\r\nhttps://x.test/p.ZIP";
    const QStringList ignore = splitIgnoreList(kDefaultIgnore);
    const QList<ListRecord> pasted = recordsFromPastedText(text, IdGenerator::Md5, ignore);
    ASSERT_EQ(pasted.size(), 2);
    EXPECT_EQ(pasted[0], (ListRecord {"f1777111f5d0f1c81ffa04de751128fa", "http://www.example.com/"}));
    EXPECT_EQ(pasted[1], (ListRecord {"074aeed6ab2bcf35b8572a46e22a5fc8", "https://x.test/p.ZIP"}));

    // File lines are not trimmed, so the leading blank reaches both the address and the digest.
    const QList<ListRecord> fromFile
        = recordsFromFileText(" http://www.example.com/\n", ListFormat::UrlOnly, IdGenerator::Md5, ignore);
    ASSERT_EQ(fromFile.size(), 1);
    EXPECT_EQ(fromFile[0], (ListRecord {"a235cb3ea9f1fbf5cd6eba6757ab0420", " http://www.example.com/"}));
}

TEST(ListFile, SameHostGivesTheSameIdWithGeneratorTwo)
{
    // Host ids repeat freely, so two paths on one host share an id and both records are kept.
    const QList<ListRecord> r = recordsFromFileText(
        "http://a.example.org/one\nhttp://a.example.org/two\n", ListFormat::UrlOnly, IdGenerator::Host, {});
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].id, "a.example.org");
    EXPECT_EQ(r[1].id, "a.example.org");
}

// The same non-ASCII address stored as Windows-1252 and as UTF-8 reads as the same row.
TEST(ListFile, Cp1252AndUtf8FilesGiveTheSameRows)
{
    const QString dir = testenv::makeTempDir("enc");
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"cp1252.txt", "http://www.example.com/caf\xE9.html\r\n"},
        {"utf8.txt", "http://www.example.com/caf\xC3\xA9.html\n"},
        {"utf8bom.txt", "\xEF\xBB\xBFhttp://www.example.com/caf\xC3\xA9.html\r"},
    };
    // Each file's decoded text is the same string, so the MD5 generator sees the same address in
    // all three.
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(writeAll(dir + "/" + f.name, f.bytes));
        const ReadResult read = readListFile(dir + "/" + f.name);
        ASSERT_EQ(read.status, ReadStatus::Ok);
        const QList<ListRecord> r = recordsFromFileText(read.text, ListFormat::UrlOnly, IdGenerator::Md5, {});
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].url, QString::fromUtf8("http://www.example.com/caf\xC3\xA9.html"));
        // The digest is the one ParseLineByFormat-style hashing gives for the Windows-1252 form,
        // because every character of this address has a byte in that code page.
        EXPECT_EQ(r[0].id, "6e3e291ef35b4f821f4870e51233bdbc"); // MD5 of the Windows-1252 bytes
    }
}

// MD5 IDs are taken over the Windows-1252 bytes of an address when every character has one, and
// over its UTF-8 bytes otherwise. Digests computed apart from this code (Python's hashlib over the
// bytes named in each row).
TEST(ListFile, Md5IdsOfNonAsciiAddresses)
{
    const struct {
        const char* why;
        QString url;
        const char* id;
    } rows[] = {
        {"ASCII", QStringLiteral("http://www.example.com/"), "f1777111f5d0f1c81ffa04de751128fa"},
        {"e acute: byte E9", QString::fromUtf8("http://example.com/caf\xC3\xA9"), "b136c927c08fbeb2435c66132758abd2"},
        {"euro sign: byte 80", QString::fromUtf8("http://example.com/\xE2\x82\xAC"),
            "c6bf4dfc24939540b0a0e336b89e09ba"},
        {"a macron, none in the code page: UTF-8 C4 81", QString::fromUtf8("http://example.com/\xC4\x81"),
            "438585a9ac162e27859866f15571f2e2"},
        {"one character without a byte makes the whole address UTF-8",
            QString::fromUtf8("http://example.com/\xC3\xA9\xE2\x82\xAC\xC4\x81"), "198963e76d51e434bf435f21669248ee"},
        {"beyond the basic plane: UTF-8 F0 9F 98 80", QString::fromUtf8("http://example.com/\xF0\x9F\x98\x80"),
            "6edfba3aca15cd202d0e735f6a908f2c"},
    };
    // The result is compared as std::string so that a failure prints both digests readably.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(makeId(IdGenerator::Md5, row.url).toStdString(), row.id);
    }
}

TEST(ListFile, ReadStatus)
{
    const QString dir = testenv::makeTempDir("read");
    // A missing path, a folder and an empty path all report Missing, not Unreadable.
    EXPECT_EQ(readListFile(dir + "/missing.txt").status, ReadStatus::Missing);
    EXPECT_EQ(readListFile(dir).status, ReadStatus::Missing); // a folder is no list file
    EXPECT_EQ(readListFile("").status, ReadStatus::Missing);
    // An empty file is Ok with empty text, which keeps it apart from a missing one.
    ASSERT_TRUE(writeAll(dir + "/empty.txt", ""));
    const ReadResult empty = readListFile(dir + "/empty.txt");
    EXPECT_EQ(empty.status, ReadStatus::Ok);
    EXPECT_TRUE(empty.text.isEmpty());
    // A file that opens but whose reads fail (address 0 of this process is never mapped).
    const ReadResult failing = readListFile("/proc/self/mem");
    EXPECT_EQ(failing.status, ReadStatus::Unreadable);
    EXPECT_FALSE(failing.error.isEmpty());
}

// Paths that exist but are no list: reading them would block (a pipe), never end (a device) or
// exhaust memory (a huge file). Each is refused before it is read.
TEST(ListFile, OnlyRegularFilesOfABoundedSizeAreRead)
{
    const QString dir = testenv::makeTempDir("special");
    const QString fifo = dir + "/pipe.txt";
    // Opening a FIFO for reading would block until a writer appears, so the file must be refused
    // before it is opened for reading.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString huge = dir + "/huge.txt";
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte above the bound is enough to be refused.
        ASSERT_TRUE(f.resize(kMaxListFileBytes + 1)); // sparse: no disk space, no time
    }
    const QString small = dir + "/small.txt";
    ASSERT_TRUE(writeAll(small, "http://a.test/\n"));
    const struct {
        const char* name;
        QString path;
        ReadStatus status;
    } rows[] = {
        {"Pipe", fifo, ReadStatus::Unreadable},
        {"EndlessDevice", "/dev/zero", ReadStatus::Unreadable},
        {"BeyondTheBound", huge, ReadStatus::Unreadable},
        {"SmallFile", small, ReadStatus::Ok},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const ReadResult read = readListFile(r.path);
        EXPECT_EQ(read.status, r.status);
        // The error is empty exactly when the status is Ok. A refused path also returns no text,
        // so nothing partial is returned.
        EXPECT_EQ(read.error.isEmpty(), r.status == ReadStatus::Ok);
        EXPECT_EQ(read.text, r.status == ReadStatus::Ok ? QString("http://a.test/\n") : QString());
    }
}

// The sample covers a plain id, a digest-like id, a non-ASCII id and address, and an empty id.
// None of its fields holds a separator or a line break, which the exact round trips below rely on.
const QList<ListRecord> kSample = {
    {"one", "http://a.test/1"},
    {"f1777111f5d0f1c81ffa04de751128fa", "http://www.example.com/"},
    {QString::fromUtf8("caf\xC3\xA9"), QString::fromUtf8("http://b.test/caf\xC3\xA9")},
    {"", "http://empty-id.test/"},
};

// The writer ends every record with CR LF, the last one included, and writes non-ASCII as UTF-8
// with no byte order mark. An empty id still gets its separator, and UrlOnly drops the ids.
TEST(ListFile, WrittenBytesPerFormat)
{
    const QString dir = testenv::makeTempDir("fmt");
    const struct {
        const char* name;
        ListFormat format;
        QByteArray bytes;
    } rows[] = {
        {"UrlOnly", ListFormat::UrlOnly,
            "http://a.test/1\r\nhttp://www.example.com/\r\nhttp://b.test/caf\xC3\xA9\r\nhttp://empty-id.test/\r\n"},
        {"Pipe", ListFormat::IdPipeUrl,
            "one|http://a.test/1\r\nf1777111f5d0f1c81ffa04de751128fa|http://www.example.com/\r\n"
            "caf\xC3\xA9|http://b.test/caf\xC3\xA9\r\n|http://empty-id.test/\r\n"},
        {"Comma", ListFormat::IdCommaUrl,
            "one,http://a.test/1\r\nf1777111f5d0f1c81ffa04de751128fa,http://www.example.com/\r\n"
            "caf\xC3\xA9,http://b.test/caf\xC3\xA9\r\n,http://empty-id.test/\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir + "/" + r.name + ".txt";
        QString error;
        ASSERT_TRUE(writeListFile(path, kSample, r.format, &error)) << error.toStdString();
        EXPECT_EQ(readAll(path), r.bytes);
    }
}

TEST(ListFile, RoundTrips)
{
    const QString dir = testenv::makeTempDir("round");
    const struct {
        const char* name;
        ListFormat format;
    } exact[] = {{"Pipe", ListFormat::IdPipeUrl}, {"Comma", ListFormat::IdCommaUrl}};
    // Pipe and comma files read back to the same records because nothing in the sample needs
    // escaping.
    for (const auto& r : exact) {
        SCOPED_TRACE(r.name);
        const QString path = dir + "/" + r.name + ".txt";
        ASSERT_TRUE(writeListFile(path, kSample, r.format));
        const ReadResult read = readListFile(path);
        ASSERT_EQ(read.status, ReadStatus::Ok);
        EXPECT_EQ(recordsFromFileText(read.text, r.format, IdGenerator::Md5, {}), kSample);
    }

    // Format 0 keeps the addresses; the IDs come from the generator of the load.
    const QString path = dir + "/urls.txt";
    ASSERT_TRUE(writeListFile(path, kSample, ListFormat::UrlOnly));
    const QList<ListRecord> back
        = recordsFromFileText(readListFile(path).text, ListFormat::UrlOnly, IdGenerator::Domain, {});
    ASSERT_EQ(back.size(), kSample.size());
    const QString domains[] = {"a.test", "example.com", "b.test", "empty-id.test"};
    for (qsizetype i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].url, kSample[i].url);
        EXPECT_EQ(back[i].id, domains[i]);
    }

    // A line break inside a field cannot add a record.
    ASSERT_TRUE(writeListFile(path, {{"a\nb", "http://x.test/\r\nevil|http://evil.test/"}}, ListFormat::IdPipeUrl));
    // Each line-break character becomes one blank, so "\r\n" turns into two blanks and "\n" into
    // one. The injected text stays on a single line.
    EXPECT_EQ(readAll(path), "a b|http://x.test/  evil|http://evil.test/\r\n");

    // An ID holding the separator comes back cut at it.
    ASSERT_TRUE(writeListFile(path, {{"a|b", "http://c.test/"}}, ListFormat::IdPipeUrl));
    // "a|b|" followed by the address reads back with "a" as the id and "b" as the address, so the
    // address is lost.
    EXPECT_EQ(recordsFromFileText(readListFile(path).text, ListFormat::IdPipeUrl, IdGenerator::Md5, {}),
        (QList<ListRecord> {{"a", "b"}}));
}

TEST(ListFile, SavingTwiceWritesTheSameBytes)
{
    const QString dir = testenv::makeTempDir("twice");
    ASSERT_TRUE(writeListFile(dir + "/a.txt", kSample, ListFormat::IdPipeUrl));
    const QByteArray first = readAll(dir + "/a.txt");
    // Writing over an existing file gives the same bytes, so the output depends only on the
    // records and the format.
    ASSERT_TRUE(writeListFile(dir + "/a.txt", kSample, ListFormat::IdPipeUrl));
    EXPECT_EQ(readAll(dir + "/a.txt"), first);
    EXPECT_FALSE(first.isEmpty());
}

TEST(ListFile, ProgressEveryHundredRows)
{
    const QString dir = testenv::makeTempDir("progress");
    const struct {
        int rows;
        QList<int> calls;
    } cases[] = {{250, {100, 200}}, {99, {}}, {100, {100}}, {300, {100, 200, 300}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        QList<ListRecord> records;
        for (int i = 1; i <= c.rows; ++i)
            records.append({QString::number(i), "http://r.test/" + QString::number(i)});
        QList<int> calls;
        ASSERT_TRUE(writeListFile(
            dir + "/p.txt", records, ListFormat::IdCommaUrl, nullptr, 100, [&](int row) { calls.append(row); }));
        EXPECT_EQ(calls, c.calls);
        // The CR LF count equals the row count on every case, so each write replaces p.txt instead
        // of appending to it.
        EXPECT_EQ(readAll(dir + "/p.txt").count("\r\n"), c.rows);
    }
}

TEST(ListFile, FailedWriteKeepsThePreviousFile)
{
    const QString dir = testenv::makeTempDir("fail");
    const QString path = dir + "/list.txt";
    ASSERT_TRUE(writeAll(path, "old|http://old.test/\r\n"));
    QList<ListRecord> big;
    for (int i = 0; i < 2000; ++i)
        big.append({QString::number(i), "http://big.test/" + QString::number(i)});
    bool written = true;
    QString error;
    {
        // 2000 pipe rows come to well over 4096 bytes, so the write must fail under this limit.
        // The limit is lifted at the end of the block, before the old file is read back.
        testenv::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        written = writeListFile(path, big, ListFormat::IdPipeUrl, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    // The earlier contents survive whole, so a failed write never leaves the target cut short.
    EXPECT_EQ(readAll(path), "old|http://old.test/\r\n");

    // A folder that does not exist.
    EXPECT_FALSE(writeListFile(dir + "/no/such/list.txt", kSample, ListFormat::UrlOnly, &error));
    // The writer does not create missing folders, and it leaves no file behind.
    EXPECT_FALSE(QFile::exists(dir + "/no/such/list.txt"));
}

TEST(ListFile, AFullDiskKeepsThePreviousList)
{
    const QString path = testenv::makeTempDir("full") + "/list.txt";
    QList<ListRecord> rows;
    for (int i = 0; i < 300; ++i)
        rows.append({QString::number(i), "http://r.test/" + QString::number(i)});
    QString error;
    testsupport::expectFullDiskKeepsOlderFile(
        path, [&] { return writeListFile(path, rows, ListFormat::IdPipeUrl, &error); });
    // The error carries the system's own message for a full disk.
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
}

} // namespace
