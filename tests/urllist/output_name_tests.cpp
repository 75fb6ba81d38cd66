// The ID-to-file-name sanitiser: names that would leave the folder or hide as special names.
#include "urllist/output_name.h"

#include "qstring_print.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Each row pairs an ID with the base name it must give. Slashes, backslashes and control
// characters (C0, DEL 0x7F and C1 such as 0x85) each become one underscore. Blanks, non-ASCII
// letters and a colon are kept. ".", ".." and the empty ID would name the folder or its parent, so
// each becomes a single underscore, while "..." is kept as an ordinary name.
TEST(OutputName, SafeFileBaseName)
{
    const struct {
        const char* name;
        QString id;
        QString expected;
    } rows[] = {
        {"Md5IdUnchanged", "f1777111f5d0f1c81ffa04de751128fa", "f1777111f5d0f1c81ffa04de751128fa"},
        {"HostWithPortUnchanged", "www.example.com:8080", "www.example.com:8080"},
        {"ParentPrefix", "../x", ".._x"},
        {"Absolute", "/abs", "_abs"},
        {"Backslash", "a\\b", "a_b"},
        {"Dot", ".", "_"},
        {"DotDot", "..", "_"},
        {"Empty", "", "_"},
        {"ThreeDotsAreAName", "...", "..."},
        {"Nul", QString("a") + QChar(u'\0') + "b", "a_b"},
        {"TabAndNewline", "a\tb\nc\rd", "a_b_c_d"},
        {"EscapeAndDelete", QString("x") + QChar(0x1B) + QChar(0x7F), "x__"},
        {"C1Control", QString("x") + QChar(0x85), "x_"},
        {"NonAsciiKept", QString::fromUtf8("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9")},
        {"BlanksKept", " a b ", " a b "},
        {"DeepTraversal", "../../etc/passwd", ".._.._etc_passwd"},
    };
    for (const auto& r : rows) {
        // Tags any failure with the row's name, so a mismatch points straight at its row.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(urllist::safeFileBaseName(r.id), r.expected);
    }
}

// Whatever the ID, the output path names an entry directly inside the output folder.
TEST(OutputName, OutputPathStaysInsideTheFolder)
{
    // "a/../../b" would climb two levels if it were joined as it stands; each ID is tried with the
    // folder both with and without its trailing slash.
    const QString ids[] = {"../x", "/abs", "a\\b", ".", "..", "", "../../etc/passwd", "ok", "a/../../b"};
    const QString folders[] = {"/tmp/out", "/tmp/out/"};
    for (const QString& folder : folders) {
        for (const QString& id : ids) {
            SCOPED_TRACE((folder + " " + id).toStdString());
            const QString path = urllist::outputFilePath(folder, id, ".jpg");
            EXPECT_TRUE(path.startsWith("/tmp/out/"));
            // The parent must be exactly the folder, and cleaning must change nothing, so no ".",
            // ".." or doubled slash survives the join of "/tmp/out/" and the name.
            EXPECT_EQ(QFileInfo(path).absolutePath(), "/tmp/out");
            EXPECT_EQ(QDir::cleanPath(path), path);
            EXPECT_TRUE(path.endsWith(".jpg"));
        }
    }
    // The extension is appended as given, so a multi-part suffix like ".temp.png" follows the ID
    // unchanged.
    EXPECT_EQ(urllist::outputFilePath("/tmp/out", "abc", ".temp.png"), "/tmp/out/abc.temp.png");
}

} // namespace
