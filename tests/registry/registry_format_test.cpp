// The registry file's text: what the store writes, what it reads, and that no text can break it.
#include "registry_test_util.h"

#include <gtest/gtest.h>

using registry::Root;
using registry::Status;
using registry::Store;
using registry::Value;

namespace {

// Writes one value of each type into three hives, in the order LocalMachine, CurrentUser,
// ClassesRoot, and then compares the whole file byte for byte. The expected text puts ClassesRoot
// first and LocalMachine last whatever the write order. Within a hive, sections follow the order
// their keys were made, and value lines within a section follow write order.
TEST(RegistryFormat, WritesTheDocumentedText)
{
    const std::string path = regtest::freshRegistryPath();
    Store store(path);
    const std::string settings = "Software\\Quorrel\\TavrinePro\\Settings";
    ASSERT_EQ(store.setValue(Root::LocalMachine, settings, "Timeout", Value::sz("40")), Status::Ok);
    // The empty value name is the key's default value; the file writes it as a bare @ with no
    // quotes.
    ASSERT_EQ(store.setValue(Root::LocalMachine, settings, "", Value::sz("default")), Status::Ok);
    // Inside quotes a backslash is written doubled, so %HOME%\bin becomes "%HOME%\\bin"; the
    // percent signs pass through unchanged.
    ASSERT_EQ(store.setValue(Root::CurrentUser, "Env", "Path", Value::expandSz("%HOME%\\bin")), Status::Ok);
    // Each list element is quoted on its own and the elements are joined by ", ". The inner quotes
    // of b "c" are escaped with a backslash, so the commas and brackets of the list syntax stay
    // unambiguous.
    ASSERT_EQ(store.setValue(Root::CurrentUser, "Env", "List", Value::multiSz({"a", "b \"c\""})), Status::Ok);
    // A dword is written as exactly eight lower-case hex digits: 10 becomes 0000000a.
    ASSERT_EQ(store.setValue(Root::CurrentUser, "Env", "N", Value::dword(10)), Status::Ok);
    // The big-endian variant has its own dword_be tag, but its digits are the number itself,
    // 12345678, not the bytes reversed.
    ASSERT_EQ(store.setValue(Root::CurrentUser, "Env", "BE", Value::dwordBigEndian(0x12345678)), Status::Ok);
    // Bytes are written as two lower-case hex digits each, joined by commas with no spaces: {0x00,
    // 0x7f, 0xff} becomes 00,7f,ff.
    ASSERT_EQ(store.setValue(Root::CurrentUser, "Env", "Bin", Value::binary({0x00, 0x7f, 0xff})), Status::Ok);
    // An empty list still gets a value line, multi_sz:[], so it is not dropped.
    ASSERT_EQ(store.setValue(Root::CurrentUser, "Env", "Empty", Value::multiSz({})), Status::Ok);
    // A key name that contains ']' is put in quotes in the section header, so the bracket cannot
    // end the header early; the plain name Sub next to it stays unquoted.
    ASSERT_EQ(store.setValue(Root::ClassesRoot, "Weird]Key\\Sub", "q", Value::sz("x")), Status::Ok);
    // A key with no values and no subkeys still gets its own section line, here with nothing under
    // it.
    ASSERT_EQ(store.createKey(Root::ClassesRoot, "Weird]Key\\Empty"), Status::Ok);

    // Hive order is fixed; keys that only hold subkeys are implied by their subkeys' sections.
    const std::string expected = "Tavrine Pro Registry, format 1\n"
                                 "\n"
                                 "[HKEY_CLASSES_ROOT\\\"Weird]Key\"\\Sub]\n"
                                 "\"q\"=sz:\"x\"\n"
                                 "\n"
                                 "[HKEY_CLASSES_ROOT\\\"Weird]Key\"\\Empty]\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Env]\n"
                                 "\"Path\"=expand_sz:\"%HOME%\\\\bin\"\n"
                                 "\"List\"=multi_sz:[\"a\", \"b \\\"c\\\"\"]\n"
                                 "\"N\"=dword:0000000a\n"
                                 "\"BE\"=dword_be:12345678\n"
                                 "\"Bin\"=hex:00,7f,ff\n"
                                 "\"Empty\"=multi_sz:[]\n"
                                 "\n"
                                 "[HKEY_LOCAL_MACHINE\\Software\\Quorrel\\TavrinePro\\Settings]\n"
                                 "\"Timeout\"=sz:\"40\"\n"
                                 "@=sz:\"default\"\n";
    // Sections are separated by exactly one blank line, and the file ends with the last value
    // line's newline and no trailing blank line.
    EXPECT_EQ(regtest::readFile(path), expected);
}

// Reads a file written by hand in the lenient forms the reader accepts, then checks each value and
// the shape of the key tree.
TEST(RegistryFormat, ReadsAHandWrittenFile)
{
    // What a person editing the file may write: a byte order mark, CR LF, comments, blanks around
    // "=", upper-case type names, a lower-case root, quoted key names, byte escapes, spaced hex.
    const std::string path = regtest::freshRegistryPath();
    // In the quoted key names, \n is an escape, so the first name holds a real newline; the second
    // quoted name "\"q\"" stands for q with its quotes. The Latin value holds one raw byte that is
    // not valid UTF-8 and is taken as is.
    regtest::writeFile(path,
        "\xef\xbb\xbfTavrine Pro Registry, format 1\r\n"
        "; settings kept by hand\r\n"
        "\r\n"
        "[hkey_local_machine\\Software\\Quorrel]\r\n"
        "  \"Name\" = SZ:\"A\\x41\\tz\"\r\n"
        "@=dword:DEADBEEF\r\n"
        "# another comment\r\n"
        "[HKEY_CURRENT_USER\\\"line\\nbreak\"\\\"\\\"q\\\"\"]\r\n"
        "\"Bytes\"=hex: 01, 02 ,ff\r\n"
        "\"None\"=hex:\r\n"
        "\"List\"=multi_sz:[ \"x\" , \"\" ]\r\n"
        "\"Latin\"=sz:\"caf\xe9\"\r\n");
    Store store(path);
    struct Row {
        const char* name;
        Root root;
        std::string key;
        std::string value;
        Value expected;
    };
    // A byte escape \x41 yields A, so "A\x41\tz" reads back as AA, a tab, then z.
    const Row rows[] = {
        {"EscapesInText", Root::LocalMachine, "Software\\Quorrel", "Name", Value::sz("AA\tz")},
        {"DefaultValueUpperHex", Root::LocalMachine, "Software\\Quorrel", "", Value::dword(0xdeadbeef)},
        {"SpacedHex", Root::CurrentUser, "line\nbreak\\\"q\"", "Bytes", Value::binary({1, 2, 255})},
        {"EmptyHex", Root::CurrentUser, "line\nbreak\\\"q\"", "None", Value::binary({})},
        {"ListWithEmptyString", Root::CurrentUser, "line\nbreak\\\"q\"", "List", Value::multiSz({"x", ""})},
        {"RawLatin1Byte", Root::CurrentUser, "line\nbreak\\\"q\"", "Latin", Value::sz("caf\xe9")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Value v;
        // On failure the store's lastError text is printed next to the status.
        ASSERT_EQ(store.getValue(row.root, row.key, row.value, &v), Status::Ok) << store.lastError();
        EXPECT_EQ(v, row.expected);
    }
    std::vector<std::string> names;
    // The lower-case root section is merged into LocalMachine, and the hive itself, addressed by
    // the empty key path, lists only the top-level name Software.
    ASSERT_EQ(store.subKeys(Root::LocalMachine, "", &names), Status::Ok);
    EXPECT_EQ(names, std::vector<std::string> {"Software"});
}

// A zero-byte file, which lacks even the header line, counts as an empty registry and is not moved
// aside. A file with content but no header is treated as corrupt.
TEST(RegistryFormat, EmptyFileIsAnEmptyRegistry)
{
    const std::string path = regtest::freshRegistryPath();
    regtest::writeFile(path, "");
    Store store(path);
    std::vector<std::string> names;
    EXPECT_EQ(store.subKeys(Root::CurrentUser, "", &names), Status::Ok);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(regtest::filesStartingWith(regtest::folderOf(path), "registry.corrupt").empty());
}

// One round-trip case: a label for tracing, the key path under LocalMachine, the value name and
// the value.
struct RoundTripRow {
    const char* name;
    std::string key;
    std::string valueName;
    Value value;
};

// Every row is written alone into a fresh file, read back by a second store, and the file checked:
// header, blank line, one section, one value line, nothing else, all valid UTF-8.
const RoundTripRow kRoundTrips[] = {
    {"Plain", "Software\\Plain", "Name", Value::sz("text")},
    {"DefaultValueName", "Software\\Plain", "", Value::sz("default")},
    {"AtIsAnOrdinaryName", "Software\\Plain", "@", Value::sz("not the default")},
    {"EmptyText", "Software\\Plain", "Empty", Value::sz("")},
    {"Quotes", "Software\\Plain", "\"quoted\"", Value::sz("say \"hi\" \"")},
    {"Backslashes", "Software\\Plain", "a\\b\\", Value::sz("C:\\path\\ \\\\ \\x41 \\n")},
    {"ForgedSection", "Software\\Plain", "][", Value::sz("]\n[HKEY_LOCAL_MACHINE\\Evil]\n\"x\"=sz:\"y\"")},
    {"ForgedValueName", "Software\\Plain", "a\"=sz:\"b\n\"c", Value::sz("x")},
    {"ControlCharacters", "Software\\Plain", "tab\there", Value::sz(std::string("\t\r\n\x01\x1f\x7f", 6))},
    {"NonAscii",
        "Software\\\xc3\x9cn\xc3\xaf"
        "code",
        "Gr\xc3\xb6\xc3\x9f"
        "e",
        Value::sz("Gr\xc3\xbc\xc3\x9f"
                  "e \xe2\x98\x83 \xf0\x9d\x84\x9e \xe6\x97\xa5\xe6\x9c\xac")},
    {"InvalidUtf8", "Software\\Plain", "\xe9t\xe9", Value::sz("\xff\xfe\xc3 \xed\xa0\x80 \xc0\xaf")},
    {"UnicodeLineBreaks", "Software\\Plain", "seps",
        Value::sz("a\xe2\x80\xa8"
                  "b\xe2\x80\xa9"
                  "c\xc2\x85"
                  "d")},
    {"EmbeddedNul", "Software\\Plain", "nul", Value::sz(std::string("a\0b", 3))},
    {"KeyWithBracketAndQuotes", "Software\\we]ird\\\"q\"\\[x", "v", Value::sz("1")},
    {"KeyWithNewline", "Software\\line\nbreak\\cr\rhere", "v", Value::sz("1")},
    {"KeyWithOuterSpaces", "Software\\ padded \\  ", "v", Value::sz("1")},
    {"KeyLikeComment", ";comment\\#hash\\@", "v", Value::sz("1")},
    {"KeyWithInvalidUtf8", "Software\\\xff\xc3", "v", Value::sz("1")},
    {"ExpandSz", "Software\\Types", "Expand", Value::expandSz("%TEMP%\\x %%")},
    {"MultiSz", "Software\\Types", "Multi", Value::multiSz({"", "a, b", "\"]", "line\nbreak", "\xc3\xbc", "[\"x\"]"})},
    {"MultiSzEmpty", "Software\\Types", "Multi", Value::multiSz({})},
    {"MultiSzOneEmptyString", "Software\\Types", "Multi", Value::multiSz({""})},
    {"DwordZero", "Software\\Types", "D", Value::dword(0)},
    {"DwordMax", "Software\\Types", "D", Value::dword(0xffffffffu)},
    {"DwordBigEndian", "Software\\Types", "D", Value::dwordBigEndian(0x01020304)},
    {"BinaryEmpty", "Software\\Types", "B", Value::binary({})},
};

// The writer lives in an inner scope and is destroyed before the reader is built, so the reader
// can only get the value from the file.
void checkRoundTrip(const RoundTripRow& row)
{
    const std::string path = regtest::freshRegistryPath();
    {
        Store writer(path);
        ASSERT_EQ(writer.setValue(Root::LocalMachine, row.key, row.valueName, row.value), Status::Ok)
            << writer.lastError();
    }
    Store reader(path);
    Value v;
    ASSERT_EQ(reader.getValue(Root::LocalMachine, row.key, row.valueName, &v), Status::Ok) << reader.lastError();
    EXPECT_EQ(v, row.value);

    std::vector<std::string> names;
    // Exactly one value name must exist. Text shaped like file syntax, such as the ForgedSection
    // value with its own section header, must stay inside the one value and create nothing else.
    ASSERT_EQ(reader.valueNames(Root::LocalMachine, row.key, &names), Status::Ok);
    EXPECT_EQ(names, std::vector<std::string> {row.valueName});
    // The last key name, exactly as written, is the only subkey of its parent.
    const size_t cut = row.key.rfind('\\');
    ASSERT_EQ(reader.subKeys(Root::LocalMachine, row.key.substr(0, cut), &names), Status::Ok);
    EXPECT_EQ(names, std::vector<std::string> {row.key.substr(cut + 1)});

    const std::string text = regtest::readFile(path);
    // Invalid UTF-8 bytes in names and values must be escaped on write, because the whole file is
    // checked to be valid UTF-8.
    EXPECT_TRUE(regtest::isValidUtf8(text));
    const std::vector<std::string> lines = regtest::splitLines(text);
    // Exactly four lines, as split by the helper: newlines, carriage returns and Unicode line
    // separators in names and values must all be escaped onto the single section line or value
    // line.
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0], "Tavrine Pro Registry, format 1");
    EXPECT_EQ(lines[1], "");
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(lines[2].rfind("[HKEY_LOCAL_MACHINE\\", 0), 0u) << lines[2];
    // Only the empty name is written as @=; a value actually named @ must start with a quote.
    EXPECT_EQ(lines[3].rfind(row.valueName.empty() ? "@=" : "\"", 0), 0u) << lines[3];
    EXPECT_EQ(text.back(), '\n');
}

// An ASSERT failure inside checkRoundTrip returns only from that helper, so the remaining rows
// still run.
TEST(RegistryRoundTrip, EveryRowReadsBackExactly)
{
    for (const RoundTripRow& row : kRoundTrips) {
        SCOPED_TRACE(row.name);
        checkRoundTrip(row);
    }
}

TEST(RegistryRoundTrip, EveryByteValue)
{
    std::vector<uint8_t> all(256);
    // All 256 byte values appear once, in descending order: i = 0 gives 0xff, i = 1 gives 0xfe,
    // and i = 255 gives 0x00.
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(255 - i);
    const std::string path = regtest::freshRegistryPath();
    // A temporary store writes, and a separate temporary store reads, so the read goes through the
    // file.
    ASSERT_EQ(Store(path).setValue(Root::CurrentUser, "Bin", "All", Value::binary(all)), Status::Ok);
    Value v;
    ASSERT_EQ(Store(path).getValue(Root::CurrentUser, "Bin", "All", &v), Status::Ok);
    // The file must show the first bytes in their stored order, in the hex form ff,fe,fd.
    EXPECT_EQ(v, Value::binary(all));
    // Pinned: the first bytes as the file shows them.
    EXPECT_NE(regtest::readFile(path).find("\"All\"=hex:ff,fe,fd,"), std::string::npos);
}

} // namespace
