// The registry store's behaviour within one process: names, keys, values, errors, the cache.
#include "registry_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using registry::Root;
using registry::Status;
using registry::Store;
using registry::Value;

namespace {

// Key path shared by several tests; setValue creates all four levels.
const std::string kSettings = "Software\\Quorrel\\TavrinePro\\Settings";

// Wraps subKeys. A failure is recorded as a non-fatal expectation together with lastError, and the
// result is an empty list, so callers can compare the return value directly.
std::vector<std::string> subKeysOf(Store& store, Root root, const std::string& key)
{
    std::vector<std::string> names;
    EXPECT_EQ(store.subKeys(root, key, &names), Status::Ok) << store.lastError();
    return names;
}

// The same wrapper for valueNames.
std::vector<std::string> valueNamesOf(Store& store, Root root, const std::string& key)
{
    std::vector<std::string> names;
    EXPECT_EQ(store.valueNames(root, key, &names), Status::Ok) << store.lastError();
    return names;
}

using Names = std::vector<std::string>;

// After one write, the key path and the value name match when spelled in any ASCII case, while
// near-miss names must give NotFound and no other error.
TEST(RegistryNames, CaseInsensitiveLookups)
{
    const std::string path = regtest::freshRegistryPath();
    Store store(path);
    ASSERT_EQ(store.setValue(Root::LocalMachine, kSettings, "MainLeft", Value::sz("120")), Status::Ok);
    struct Row {
        const char* name;
        std::string key;
        std::string value;
        bool found;
    };
    const Row rows[] = {
        {"SameSpelling", kSettings, "MainLeft", true},
        {"UpperKey", "SOFTWARE\\QUORREL\\TAVRINEPRO\\SETTINGS", "MainLeft", true},
        {"LowerEverything", "software\\quorrel\\tavrinepro\\settings", "mainleft", true},
        {"UpperValue", kSettings, "MAINLEFT", true},
        {"OtherName", kSettings, "MainLeft2", false},
        {"OtherKey", "Software\\Quorrel\\TavrinePro\\Setting", "MainLeft", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Value v;
        const Status s = store.getValue(Root::LocalMachine, row.key, row.value, &v);
        EXPECT_EQ(s, row.found ? Status::Ok : Status::NotFound);
        if (row.found) {
            EXPECT_EQ(v, Value::sz("120"));
        }
    }
    // Intermediate keys made implicitly by setValue exist too, and they also match in any case.
    EXPECT_TRUE(store.keyExists(Root::LocalMachine, "SOFTWARE\\quorrel"));
    // The hives are apart.
    EXPECT_FALSE(store.keyExists(Root::CurrentUser, kSettings));
}

// Writing the same key and value name in other spellings updates the existing entries instead of
// adding new ones, and the spelling kept is the first one written.
TEST(RegistryNames, CaseKeptAsFirstWritten)
{
    const std::string path = regtest::freshRegistryPath();
    {
        Store store(path);
        ASSERT_EQ(store.setValue(Root::CurrentUser, "Software\\MixedCase", "MainLeft", Value::sz("1")), Status::Ok);
        // This write replaces the value 1 with 2, but the stored name stays MainLeft.
        ASSERT_EQ(store.setValue(Root::CurrentUser, "SOFTWARE\\mixedcase", "MAINLEFT", Value::sz("2")), Status::Ok);
        ASSERT_EQ(store.createKey(Root::CurrentUser, "software\\MIXEDCASE\\Child"), Status::Ok);
        // Creating an existing key in another case succeeds and adds nothing, so only one subkey
        // named Child results.
        ASSERT_EQ(store.createKey(Root::CurrentUser, "software\\mixedcase\\CHILD"), Status::Ok);
        // Only ASCII letters fold: these are two names.
        ASSERT_EQ(store.setValue(Root::CurrentUser, "Software\\MixedCase", "\xc3\x84", Value::sz("upper")), Status::Ok);
        // These two names differ only outside ASCII, so they are stored as two separate values.
        ASSERT_EQ(store.setValue(Root::CurrentUser, "Software\\MixedCase", "\xc3\xa4", Value::sz("lower")), Status::Ok);
    }
    Store store(path); // a fresh store reads it all back from the file
    struct Row {
        const char* name;
        std::string key;
        Names subKeys;
        Names values;
    };
    // Value names are listed in write order, not sorted; the hive is addressed with the empty
    // path.
    const Row rows[] = {
        {"Hive", "", {"Software"}, {}},
        {"Parent", "SOFTWARE", {"MixedCase"}, {}},
        {"Key", "software\\mixedcase", {"Child"}, {"MainLeft", "\xc3\x84", "\xc3\xa4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(subKeysOf(store, Root::CurrentUser, row.key), row.subKeys);
        EXPECT_EQ(valueNamesOf(store, Root::CurrentUser, row.key), row.values);
    }
    Value v;
    // A lower-case lookup finds the value under its first spelling and returns the second write's
    // content.
    ASSERT_EQ(store.getValue(Root::CurrentUser, "Software\\MixedCase", "mainleft", &v), Status::Ok);
    EXPECT_EQ(v, Value::sz("2"));
    ASSERT_EQ(store.getValue(Root::CurrentUser, "Software\\MixedCase", "\xc3\xa4", &v), Status::Ok);
    EXPECT_EQ(v, Value::sz("lower"));
}

// Names are kept in creation order rather than sorted, and that order is written to the file.
// Trace: b, a, C are created; deleting A matches a in any case, leaving b, C; creating a again
// puts it last, giving b, C, a.
TEST(RegistryKeys, OrderFirstWrittenSurvivesTheFile)
{
    const std::string path = regtest::freshRegistryPath();
    Store store(path);
    for (const char* name : {"b", "a", "C"}) {
        ASSERT_EQ(store.createKey(Root::LocalMachine, std::string("Order\\") + name), Status::Ok);
        ASSERT_EQ(store.setValue(Root::LocalMachine, "Order", name, Value::dword(1)), Status::Ok);
    }
    ASSERT_EQ(store.deleteKey(Root::LocalMachine, "Order\\A"), Status::Ok);
    ASSERT_EQ(store.deleteValue(Root::LocalMachine, "Order", "A"), Status::Ok);
    ASSERT_EQ(store.createKey(Root::LocalMachine, "Order\\a"), Status::Ok);
    ASSERT_EQ(store.setValue(Root::LocalMachine, "Order", "a", Value::dword(2)), Status::Ok);
    // A second store reads the file, so the order must come from the file itself and not from
    // memory.
    Store reread(path);
    EXPECT_EQ(subKeysOf(reread, Root::LocalMachine, "Order"), (Names {"b", "C", "a"}));
    EXPECT_EQ(valueNamesOf(reread, Root::LocalMachine, "Order"), (Names {"b", "C", "a"}));
}

// Deleting A\B, spelled here in lower case, must remove C and D below it with their values, while
// B's sibling and the parent's own value stay.
TEST(RegistryKeys, DeleteKeyIsRecursive)
{
    const std::string path = regtest::freshRegistryPath();
    Store store(path);
    ASSERT_EQ(store.setValue(Root::ClassesRoot, "A\\B", "v", Value::sz("b")), Status::Ok);
    ASSERT_EQ(store.setValue(Root::ClassesRoot, "A\\B\\C\\D", "v", Value::dword(4)), Status::Ok);
    ASSERT_EQ(store.setValue(Root::ClassesRoot, "A\\Sibling", "v", Value::sz("kept")), Status::Ok);
    ASSERT_EQ(store.setValue(Root::ClassesRoot, "A", "v", Value::sz("kept")), Status::Ok);

    ASSERT_EQ(store.deleteKey(Root::ClassesRoot, "a\\b"), Status::Ok);

    Store reread(path);
    // Checks both the store that deleted and a fresh store reading the file.
    for (Store* s : {&store, &reread}) {
        SCOPED_TRACE(s == &store ? "SameStore" : "FreshStore");
        EXPECT_FALSE(s->keyExists(Root::ClassesRoot, "A\\B"));
        EXPECT_FALSE(s->keyExists(Root::ClassesRoot, "A\\B\\C\\D"));
        EXPECT_EQ(subKeysOf(*s, Root::ClassesRoot, "A"), Names {"Sibling"});
        Value v;
        EXPECT_EQ(s->getValue(Root::ClassesRoot, "A\\B\\C\\D", "v", &v), Status::NotFound);
        EXPECT_EQ(s->getValue(Root::ClassesRoot, "A\\Sibling", "v", &v), Status::Ok);
        EXPECT_EQ(s->getValue(Root::ClassesRoot, "A", "v", &v), Status::Ok);
    }
    // Created again, the key starts empty.
    ASSERT_EQ(store.createKey(Root::ClassesRoot, "A\\B"), Status::Ok);
    // The new A\B has none of the old key's values or subkeys.
    EXPECT_TRUE(valueNamesOf(store, Root::ClassesRoot, "A\\B").empty());
    EXPECT_TRUE(subKeysOf(store, Root::ClassesRoot, "A\\B").empty());
}

// The value has type dword but also carries text and bytes. Written over X under the name x, it
// changes the value's type from sz to dword, and the value read back from the file must equal a
// plain dword 7.
TEST(RegistryValues, TypeChangesAndOnlyTheTypesFieldIsKept)
{
    const std::string path = regtest::freshRegistryPath();
    Store store(path);
    Value messy = Value::dword(7);
    messy.text = "ignored";
    messy.bytes = {1, 2};
    ASSERT_EQ(store.setValue(Root::LocalMachine, kSettings, "X", Value::sz("text")), Status::Ok);
    ASSERT_EQ(store.setValue(Root::LocalMachine, kSettings, "x", messy), Status::Ok);
    Value v;
    ASSERT_EQ(Store(path).getValue(Root::LocalMachine, kSettings, "X", &v), Status::Ok);
    EXPECT_EQ(v, Value::dword(7));
}

// An error case: a label, a call on the store, and the exact status it must return.
struct ErrorRow {
    const char* name;
    std::function<Status(Store&)> call;
    Status expected;
};

// Every row must fail with its exact status and set lastError. Afterwards the store must still
// hold just what was written before the calls.
TEST(RegistryErrors, NotFoundAndInvalidArgument)
{
    const std::string path = regtest::freshRegistryPath();
    Store store(path);
    ASSERT_EQ(store.setValue(Root::LocalMachine, "Software\\Present", "V", Value::sz("here")), Status::Ok);
    Value v;
    std::vector<std::string> names;
    const ErrorRow rows[] = {
        {"GetValueMissingKey", [&](Store& s) { return s.getValue(Root::LocalMachine, "Software\\Absent", "V", &v); },
            Status::NotFound},
        {"GetValueMissingName", [&](Store& s) { return s.getValue(Root::LocalMachine, "Software\\Present", "W", &v); },
            Status::NotFound},
        {"GetValueOtherHive", [&](Store& s) { return s.getValue(Root::CurrentUser, "Software\\Present", "V", &v); },
            Status::NotFound},
        {"GetDefaultValueNeverSet",
            [&](Store& s) { return s.getValue(Root::LocalMachine, "Software\\Present", "", &v); }, Status::NotFound},
        {"GetValueOfHive", [&](Store& s) { return s.getValue(Root::LocalMachine, "", "V", &v); }, Status::NotFound},
        {"DeleteValueMissing", [&](Store& s) { return s.deleteValue(Root::LocalMachine, "Software\\Present", "W"); },
            Status::NotFound},
        {"DeleteValueMissingKey", [&](Store& s) { return s.deleteValue(Root::LocalMachine, "Software\\Absent", "V"); },
            Status::NotFound},
        {"DeleteKeyMissing", [&](Store& s) { return s.deleteKey(Root::LocalMachine, "Software\\Absent"); },
            Status::NotFound},
        {"DeleteKeyBelowMissing", [&](Store& s) { return s.deleteKey(Root::LocalMachine, "Software\\Absent\\Deeper"); },
            Status::NotFound},
        {"SubKeysMissing", [&](Store& s) { return s.subKeys(Root::LocalMachine, "Software\\Absent", &names); },
            Status::NotFound},
        {"ValueNamesMissing", [&](Store& s) { return s.valueNames(Root::LocalMachine, "Absent", &names); },
            Status::NotFound},
        {"CreateKeyEmptyPath", [&](Store& s) { return s.createKey(Root::LocalMachine, ""); }, Status::InvalidArgument},
        {"CreateKeyDoubleBackslash", [&](Store& s) { return s.createKey(Root::LocalMachine, "A\\\\B"); },
            Status::InvalidArgument},
        {"CreateKeyLeadingBackslash", [&](Store& s) { return s.createKey(Root::LocalMachine, "\\A"); },
            Status::InvalidArgument},
        {"CreateKeyTrailingBackslash", [&](Store& s) { return s.createKey(Root::LocalMachine, "A\\"); },
            Status::InvalidArgument},
        {"CreateKeyWithNul", [&](Store& s) { return s.createKey(Root::LocalMachine, std::string_view("A\0B", 3)); },
            Status::InvalidArgument},
        {"CreateKeyTooDeep",
            [&](Store& s) {
                // deep has 513 components ("K" plus 512 more "\K"), one level more than the store
                // accepts. The corrupt-file row TooDeep uses the same depth.
                std::string deep = "K";
                for (int i = 0; i < 512; ++i)
                    deep += "\\K";
                return s.createKey(Root::LocalMachine, deep);
            },
            Status::InvalidArgument},
        {"DeleteKeyHive", [&](Store& s) { return s.deleteKey(Root::LocalMachine, ""); }, Status::InvalidArgument},
        {"SetValueOnHive", [&](Store& s) { return s.setValue(Root::LocalMachine, "", "V", Value::sz("x")); },
            Status::InvalidArgument},
        {"SetValueTypeNone",
            [&](Store& s) { return s.setValue(Root::LocalMachine, "Software\\Present", "V", Value {}); },
            Status::InvalidArgument},
        {"SetValueUnknownType",
            [&](Store& s) {
                // A Value whose type is a number the store does not accept.
                Value odd;
                odd.type = static_cast<registry::ValueType>(11);
                return s.setValue(Root::LocalMachine, "Software\\Present", "V", odd);
            },
            Status::InvalidArgument},
        {"SetValueNameWithNul",
            [&](Store& s) { return s.setValue(Root::LocalMachine, "K", std::string_view("a\0b", 3), Value::sz("x")); },
            Status::InvalidArgument},
        {"GetValueNoOutput",
            [&](Store& s) { return s.getValue(Root::LocalMachine, "Software\\Present", "V", nullptr); },
            Status::InvalidArgument},
        {"SubKeysNoOutput", [&](Store& s) { return s.subKeys(Root::LocalMachine, "Software", nullptr); },
            Status::InvalidArgument},
        {"UnknownRoot", [&](Store& s) { return s.getValue(static_cast<Root>(7), "Software\\Present", "V", &v); },
            Status::InvalidArgument},
    };
    // All rows share one store, so a row that changed state could break the later rows; the checks
    // after the loop confirm that none did.
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(store), row.expected);
        EXPECT_FALSE(store.lastError().empty());
    }
    // None of them changed anything.
    Value here;
    ASSERT_EQ(store.getValue(Root::LocalMachine, "Software\\Present", "V", &here), Status::Ok);
    // A successful call clears the error left by the last failure.
    EXPECT_TRUE(store.lastError().empty());
    EXPECT_EQ(here, Value::sz("here"));
    // The failed calls on absent keys created nothing: the tree is still only Software\Present.
    EXPECT_EQ(subKeysOf(store, Root::LocalMachine, ""), Names {"Software"});
    EXPECT_EQ(subKeysOf(store, Root::LocalMachine, "Software"), Names {"Present"});
}

// The path leads into folders that do not exist yet. Failed deletes and lookups must not create
// them; only the first successful write does.
TEST(RegistryErrors, NothingToDeleteCreatesNoFile)
{
    const std::string path = regtest::freshRegistryPath() + "-in/sub/registry";
    Store store(path);
    EXPECT_EQ(store.deleteKey(Root::CurrentUser, "A"), Status::NotFound);
    EXPECT_EQ(store.deleteValue(Root::CurrentUser, "A", "v"), Status::NotFound);
    EXPECT_FALSE(store.keyExists(Root::CurrentUser, "A"));
    EXPECT_FALSE(regtest::fileExists(regtest::folderOf(path)));
    // The first write makes the folders.
    EXPECT_EQ(store.createKey(Root::CurrentUser, "A"), Status::Ok);
    // A fresh store finds the key through a lower-case lookup, so the key is on disk.
    EXPECT_TRUE(Store(path).keyExists(Root::CurrentUser, "a"));
}

// Two stores on one file: the second store's cached view must follow every change the first store
// makes, including deletes, a file swapped in by rename, and the file's removal.
TEST(RegistryCache, SecondStoreSeesEveryChange)
{
    const std::string path = regtest::freshRegistryPath();
    Store first(path);
    Store second(path);
    Value v;
    EXPECT_EQ(second.getValue(Root::LocalMachine, kSettings, "Path", &v), Status::NotFound);

    // Same size every time, written within the same clock tick: only the file's identity differs.
    const char* texts[] = {"aaaa", "bbbb", "cccc", "dddd"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_EQ(first.setValue(Root::LocalMachine, kSettings, "Path", Value::sz(text)), Status::Ok);
        // Each read by the second store must see the write just made by the first.
        ASSERT_EQ(second.getValue(Root::LocalMachine, kSettings, "Path", &v), Status::Ok);
        EXPECT_EQ(v, Value::sz(text));
    }
    // A write through the second store keeps what the first wrote.
    ASSERT_EQ(second.setValue(Root::LocalMachine, kSettings, "Other", Value::dword(5)), Status::Ok);
    // The second store's write kept Path, which the first store wrote, and added Other after it,
    // so the write merged with the current file instead of replacing it with an older view.
    EXPECT_EQ(valueNamesOf(first, Root::LocalMachine, kSettings), (Names {"Path", "Other"}));

    // Deleting Software removes the whole subtree, and the other store sees it.
    ASSERT_EQ(first.deleteKey(Root::LocalMachine, "Software"), Status::Ok);
    EXPECT_FALSE(second.keyExists(Root::LocalMachine, kSettings));

    // A file put in place by someone else (another tool, a restored backup) is read too.
    const std::string replacement = path + ".by-hand";
    // The file is written beside the target and then renamed over it, so the path changes identity
    // in one step. No blank line follows the header here, so the blank line is optional on read.
    regtest::writeFile(
        replacement, "Tavrine Pro Registry, format 1\n[HKEY_CURRENT_USER\\Hand]\n\"n\"=dword:00000003\n");
    ASSERT_EQ(::rename(replacement.c_str(), path.c_str()), 0);
    ASSERT_EQ(second.getValue(Root::CurrentUser, "Hand", "n", &v), Status::Ok);
    EXPECT_EQ(v, Value::dword(3));
    // And removing the file empties the registry.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // A missing file reads as an empty registry, even for a store that had content cached.
    EXPECT_FALSE(first.keyExists(Root::CurrentUser, "Hand"));
}

// Four threads share two stores, two threads on each. Both the locking inside one store and the
// merging between stores must keep all 4 * 20 = 80 keys.
TEST(RegistryCache, ThreadsAndStoresOnOneFile)
{
    const std::string path = regtest::freshRegistryPath();
    Store a(path);
    Store b(path);
    constexpr int kThreads = 4;
    constexpr int kKeysEach = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Odd thread numbers use a and even ones use b.
            Store& store = t % 2 ? a : b;
            for (int i = 0; i < kKeysEach; ++i) {
                const std::string key = "Threads\\T" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_EQ(
                    store.setValue(Root::CurrentUser, key, "i", Value::dword(static_cast<uint32_t>(i))), Status::Ok);
                Value v;
                // The read uses the value name I, so it also checks the case-insensitive lookup of
                // a value the same thread just wrote.
                EXPECT_EQ(store.getValue(Root::CurrentUser, key, "I", &v), Status::Ok);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    Store check(path);
    // A third store sees all 80 subkeys from the file, so no write was lost.
    EXPECT_EQ(subKeysOf(check, Root::CurrentUser, "Threads").size(), static_cast<size_t>(kThreads * kKeysEach));
    Value v;
    // T3_19 is the last key written by the last thread.
    ASSERT_EQ(check.getValue(Root::CurrentUser, "Threads\\T3_19", "i", &v), Status::Ok);
    EXPECT_EQ(v, Value::dword(19));
}

// A file content the reader must reject as corrupt, with a label for tracing.
struct CorruptRow {
    const char* name;
    std::string content;
};

// The exact header line; rows whose fault comes later start with it.
const std::string kHeader = "Tavrine Pro Registry, format 1\n";

// Builds a section header with depth K components under CurrentUser: depth 2 gives
// [HKEY_CURRENT_USER\K\K] and a newline.
std::string deepSection(int depth)
{
    std::string s = "[HKEY_CURRENT_USER";
    for (int i = 0; i < depth; ++i)
        s += "\\K";
    return s + "]\n";
}

// Each content must be rejected as a whole. A format number of 0 is corrupt here, while a higher
// number gets IoError and is left in place. The KeyNameWithBackslash row shows that a quoted key
// name may not contain an escaped backslash, and ValueNameWithNul shows that a byte escape may not
// produce a NUL.
const CorruptRow kCorrupt[] = {
    {"NoHeader", "[HKEY_CURRENT_USER\\A]\n\"n\"=sz:\"x\"\n"},
    {"HeaderWithoutNumber", "Tavrine Pro Registry, format x\n"},
    {"FormatZero", "Tavrine Pro Registry, format 0\n"},
    {"BinaryJunk", std::string("\x00\x01\x02junk\xff", 8)},
    {"UnterminatedString", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\"=sz:\"abc\n"},
    {"UnknownEscape", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\"=sz:\"a\\qb\"\n"},
    {"ShortByteEscape", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\"=sz:\"a\\x4\"\n"},
    {"ShortDword", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\"=dword:00a\n"},
    {"OneDigitHex", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\"=hex:0,1\n"},
    {"TrailingCommaHex", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\"=hex:00,\n"},
    {"UnknownType", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\"=qword:00\n"},
    {"MissingEquals", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\" sz:\"x\"\n"},
    {"UnclosedList", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\"=multi_sz:[\"a\"\n"},
    {"TextAfterValue", kHeader + "[HKEY_CURRENT_USER\\A]\n\"n\"=sz:\"a\" junk\n"},
    {"ValueBeforeSection", kHeader + "\"n\"=sz:\"x\"\n"},
    {"UnknownRoot", kHeader + "[HKEY_USERS\\A]\n"},
    {"SectionWithoutKey", kHeader + "[HKEY_CURRENT_USER]\n"},
    {"TruncatedSection", kHeader + "[HKEY_CURRENT_USER\\Soft"},
    {"EmptyKeyName", kHeader + "[HKEY_CURRENT_USER\\A\\\\B]\n"},
    {"KeyNameWithBackslash", kHeader + "[HKEY_CURRENT_USER\\\"a\\\\b\"]\n"},
    {"ValueNameWithNul", kHeader + "[HKEY_CURRENT_USER\\A]\n\"a\\x00b\"=sz:\"\"\n"},
    {"StrayLine", kHeader + "[HKEY_CURRENT_USER\\A]\nname=sz:\"x\"\n"},
    {"TooDeep", kHeader + deepSection(513)},
};

// Writes the bad content and opens a store. It then checks that the first read moves the file
// aside and reports it, and that the store keeps working as an empty registry afterwards.
void checkCorruptFile(const CorruptRow& row)
{
    const std::string path = regtest::freshRegistryPath();
    const std::string folder = regtest::folderOf(path);
    regtest::writeFile(path, row.content);

    Store store(path);
    Value v;
    EXPECT_EQ(store.getValue(Root::CurrentUser, "A", "n", &v), Status::Corrupt);
    // Exactly one file is moved aside, under a name starting with registry.corrupt-. lastError
    // names that file, its content is byte for byte the original, and nothing is left at the
    // original path.
    const std::vector<std::string> aside = regtest::filesStartingWith(folder, "registry.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(store.lastError().find(aside[0]), std::string::npos) << store.lastError();
    EXPECT_EQ(regtest::readFile(folder + "/" + aside[0]), row.content);
    EXPECT_FALSE(regtest::fileExists(path));

    // Reported once: the store now is empty and works.
    EXPECT_EQ(store.getValue(Root::CurrentUser, "A", "n", &v), Status::NotFound);
    ASSERT_EQ(store.setValue(Root::CurrentUser, "A", "n", Value::sz("fresh")), Status::Ok);
    ASSERT_EQ(Store(path).getValue(Root::CurrentUser, "A", "n", &v), Status::Ok);
    EXPECT_EQ(v, Value::sz("fresh"));
    // The new file at the path leaves the moved-aside copy alone, and no second copy appears.
    EXPECT_EQ(regtest::filesStartingWith(folder, "registry.corrupt-"), aside);
}

// Each row uses a fresh path, so the moved-aside files of different rows never mix.
TEST(RegistryCorrupt, MovedAsideReportedOnceThenUsable)
{
    for (const CorruptRow& row : kCorrupt) {
        SCOPED_TRACE(row.name);
        checkCorruptFile(row);
    }
}

// A write that meets a corrupt file returns Corrupt and stores nothing, neither in the file nor in
// memory; only the next write succeeds.
TEST(RegistryCorruptWrites, AWriteNeverReplacesACorruptFile)
{
    const std::string path = regtest::freshRegistryPath();
    const std::string folder = regtest::folderOf(path);
    Store store(path);
    // The first corrupt file is found by a write, which does not happen; the second, written
    // within the same second, is kept beside the first rather than over it.
    const std::string bad[] = {"not a registry\n", kHeader + "[HKEY_CURRENT_USER\\A]\nbroken\n"};
    for (const std::string& content : bad) {
        SCOPED_TRACE(content);
        regtest::writeFile(path, content);
        EXPECT_EQ(store.setValue(Root::CurrentUser, "A", "n", Value::dword(1)), Status::Corrupt);
        EXPECT_FALSE(regtest::fileExists(path));
        // The failed write was not applied to the store's view either.
        EXPECT_FALSE(store.keyExists(Root::CurrentUser, "A"));
        ASSERT_EQ(store.setValue(Root::CurrentUser, "A", "n", Value::dword(1)), Status::Ok);
        EXPECT_TRUE(Store(path).keyExists(Root::CurrentUser, "A"));
    }
    const std::vector<std::string> aside = regtest::filesStartingWith(folder, "registry.corrupt-");
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents;
    for (const std::string& name : aside)
        contents.push_back(regtest::readFile(folder + "/" + name));
    // Both lists are sorted, so the comparison depends neither on the listing order nor on the
    // moved-aside names.
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected(std::begin(bad), std::end(bad));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
}

// Files the store will not take (a newer format, or a size over its limit) give IoError on read
// and on write, and stay in place untouched. They are not moved aside like corrupt files.
TEST(RegistryCorruptWrites, FilesItCannotTakeAreLeftAlone)
{
    struct Row {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Row rows[] = {
        {"NewerFormat",
            [](const std::string& p) {
                regtest::writeFile(p, "Tavrine Pro Registry, format 2\n{whatever comes next}\n");
            }},
        {"LargerThanTheBound",
            [](const std::string& p) {
                regtest::writeFile(p, kHeader);
                // 65 * 1024 * 1024 = 68157440 bytes: the header followed by zero bytes, which is
                // over the size limit.
                ASSERT_EQ(::truncate(p.c_str(), 65 * 1024 * 1024), 0); // sparse: costs no disk
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = regtest::freshRegistryPath();
        row.make(path);
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        Store store(path);
        Value v;
        EXPECT_EQ(store.getValue(Root::CurrentUser, "A", "n", &v), Status::IoError);
        EXPECT_EQ(store.setValue(Root::CurrentUser, "A", "n", Value::dword(1)), Status::IoError);
        EXPECT_FALSE(store.lastError().empty());
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // The same inode shows the file was not replaced by a rename, and the same size shows it
        // was not rewritten.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_TRUE(regtest::filesStartingWith(regtest::folderOf(path), "registry.corrupt-").empty());
    }
}

// A path that is not a regular file (a FIFO, a link to a device, a folder) is never opened for
// reading: the store answers at once, writes nothing over it, and tells the user once.
TEST(RegistryNotAFile, AnswersAtOnceLeavesItAloneAndSaysSo)
{
    // make creates the entry at the path. fifo marks the one row whose hang can be ended from
    // outside by opening the pipe's write end.
    struct Row {
        const char* name;
        std::function<void(const std::string&)> make;
        bool fifo;
    };
    const Row rows[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true},
        {"LinkToADevice", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, false},
        {"Folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = regtest::freshRegistryPath();
        row.make(path);
        Store store(path);
        Status read = Status::Ok, written = Status::Ok;
        std::string notice, again;
        // Only done is polled while the worker runs. The other results are read after join, which
        // orders them after the worker's writes.
        std::atomic<bool> done {false};
        // On a reader that waits for a writer this thread would never come back: it is given 10 s,
        // then released by opening the FIFO's other end.
        std::thread worker([&] {
            Value v;
            read = store.getValue(Root::CurrentUser, "A", "n", &v);
            written = store.setValue(Root::CurrentUser, "A", "n", Value::dword(1));
            notice = store.takeNotice();
            again = store.takeNotice();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool hung = false;
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done && row.fifo) {
            hung = true;
            for (int i = 0; i < 100 && !done; ++i) {
                // A non-blocking write open of a FIFO fails while no reader has it open. Repeated
                // tries succeed once a reader is blocked in its open, and that releases it.
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        worker.join();
        // hung is set only if the release was needed, so a FIFO open that blocks still fails the
        // test after the worker is freed.
        EXPECT_FALSE(hung) << "the store waited on the FIFO";
        EXPECT_EQ(read, Status::IoError);
        EXPECT_EQ(written, Status::IoError);
        EXPECT_NE(notice.find("is not a regular file"), std::string::npos) << notice;
        EXPECT_NE(notice.find(path), std::string::npos) << notice;
        // The notice is given once; the second take returns empty.
        EXPECT_EQ(again, "");
        struct stat st;
        // lstat checks the entry itself, not a link's target, and it is still not a regular file,
        // so the store put nothing over it.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
}

// A store that was put aside is told once, naming the file it was kept as; a sound store, or a
// missing one, has nothing to tell.
TEST(RegistryNotice, APutAsideStoreIsToldOnceNamingTheKeptFile)
{
    // A corrupt file is moved aside by the first access, even when that access is takeNotice. The
    // notice gives the full path of the kept copy, and it is given once.
    const std::string path = regtest::freshRegistryPath();
    const std::string folder = regtest::folderOf(path);
    regtest::writeFile(path, "not a registry\n");
    Store store(path);
    const std::string notice = store.takeNotice(); // no read before it: the notice looks itself
    const std::vector<std::string> aside = regtest::filesStartingWith(folder, "registry.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(notice.find(folder + "/" + aside[0]), std::string::npos) << notice;
    EXPECT_EQ(store.takeNotice(), "");
    ASSERT_EQ(store.setValue(Root::CurrentUser, "A", "n", Value::dword(1)), Status::Ok);
    // After a good write the file is sound, so a new store has nothing to report; a store on a
    // missing file has nothing either.
    EXPECT_EQ(Store(path).takeNotice(), "");
    EXPECT_EQ(Store(regtest::freshRegistryPath()).takeNotice(), "");
}

// Saves one environment variable when built and restores it when destroyed: set to its old text,
// or removed if it was unset. An empty optional means unset, which differs from set to empty. The
// name pointer is kept, not copied, so it must outlive the guard.
class EnvGuard {
public:
    explicit EnvGuard(const char* name)
        : m_name(name)
    {
        if (const char* v = std::getenv(name)) m_old = v;
    }
    ~EnvGuard()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A null value removes the variable rather than setting it to empty.
    void set(const char* value)
    {
        if (value)
            ::setenv(m_name, value, 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Order of choice: a non-empty override variable wins. Otherwise XDG_CONFIG_HOME is used, but only
// when it is non-empty and absolute. Otherwise HOME with .config is used. The fixed subpath ending
// in registry is added to either folder.
TEST(RegistryPath, DefaultPathFromTheEnvironment)
{
    struct Row {
        const char* name;
        const char* registry;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Row rows[] = {
        {"Override", "/x/reg", "/cfg", "/home/u", "/x/reg"},
        {"XdgConfigHome", nullptr, "/cfg", "/home/u", "/cfg/Quorrel/TavrinePro/registry"},
        {"EmptyOverrideIgnored", "", "/cfg", "/home/u", "/cfg/Quorrel/TavrinePro/registry"},
        {"NoXdg", nullptr, nullptr, "/home/u", "/home/u/.config/Quorrel/TavrinePro/registry"},
        {"EmptyXdg", nullptr, "", "/home/u", "/home/u/.config/Quorrel/TavrinePro/registry"},
        {"RelativeXdgIgnored", nullptr, "cfg", "/home/u", "/home/u/.config/Quorrel/TavrinePro/registry"},
    };
    // The guards are made before the loop, so all three variables are restored when the test ends,
    // even after a failed row. Each row sets all three, so no row inherits another row's values.
    EnvGuard registryVar("TAVRINE_REGISTRY");
    EnvGuard xdgVar("XDG_CONFIG_HOME");
    EnvGuard homeVar("HOME");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        registryVar.set(row.registry);
        xdgVar.set(row.xdg);
        homeVar.set(row.home);
        EXPECT_EQ(Store::defaultPath(), row.expected);
    }
}

// Store::user() returns one object on every call, and its path is the override variable's value. A
// write through it is visible to an independent store, with the value name matched in any case.
TEST(RegistryPath, UserStoreIsOneInstanceOverTheDefaultPath)
{
    const char* env = std::getenv("TAVRINE_REGISTRY");
    ASSERT_NE(env, nullptr); // the test main gives every test process its own file
    Store& user = Store::user();
    EXPECT_EQ(&user, &Store::user());
    EXPECT_EQ(user.path(), env);
    ASSERT_EQ(user.setValue(Root::LocalMachine, kSettings, "ThreadsCount", Value::sz("4")), Status::Ok);
    Value v;
    ASSERT_EQ(Store(env).getValue(Root::LocalMachine, kSettings, "threadscount", &v), Status::Ok);
    EXPECT_EQ(v, Value::sz("4"));
}

} // namespace
