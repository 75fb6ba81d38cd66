// Shared routines: folders and files, colours, timing, placement, desktop opening, dialogs.
#include "dialogs/dialog_provider.h"
#include "module/general.h"
#include "module/picture_from_array.h"
#include "module/shell.h"
#include "qt_print.h"
#include "support/test_env.h"
#include "vb/vb_error.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace app;

namespace {

// Writes the content, a single "x" unless given, and lets QFile close when it goes out of scope.
// ASSERT_TRUE inside a void helper only returns from this helper, so a failed open does not stop
// the calling test.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Restores an environment variable when it goes out of scope.
class EnvGuard {
public:
    // Records whether the variable was set and its current value before the test changes it. m_had
    // separates a variable set to an empty value from one that was never set, which qgetenv alone
    // cannot tell apart.
    explicit EnvGuard(const char* name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {
    }
    // Puts back the saved value, or removes the variable if it was absent, so later tests see the
    // environment as it was. Guards declared later in a test are destroyed first, so each one
    // restores its own variable.
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Kept as a pointer and not copied, so the caller's string must outlive the guard; every use
    // here passes a string literal.
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

// A bracketed part is dropped when the folder does not exist, and the path always ends with one
// separator. "/tmp/Out [default] " loses " [default]" and the trailing space, but an existing
// folder named "Shots [2024]" keeps its brackets. With two groups only the first goes, so "/a [b]
// [c]" keeps the spaces on both sides of "[b]". An unclosed "[" stays.
TEST(CleanFolderPathTest, BracketsTrimAndSeparator)
{
    const QString root = testenv::makeTempDir(QStringLiteral("clean"));
    const QString realWithBrackets = root + QStringLiteral("/Shots [2024]");
    ASSERT_TRUE(QDir().mkpath(realWithBrackets));
    const struct {
        QString in;
        QString expected;
    } cases[] = {
        {QStringLiteral("/tmp/Out [default] "), QStringLiteral("/tmp/Out/")},
        {QStringLiteral("/tmp/Out/"), QStringLiteral("/tmp/Out/")},
        {QStringLiteral("  /x  "), QStringLiteral("/x/")},
        {QStringLiteral("/a [b] [c]"), QStringLiteral("/a  [c]/")},
        {QStringLiteral("/only [open"), QStringLiteral("/only [open/")},
        {realWithBrackets, realWithBrackets + QStringLiteral("/")},
        {realWithBrackets + QStringLiteral("/"), realWithBrackets + QStringLiteral("/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(CleanFolderPath(c.in, false), c.expected);
    }
}

// The colour is read as 0xBBGGRR: 0x123456 gives red 0x56, green 0x34 and blue 0x12, and 0xFF0000
// is pure blue.
TEST(SplitRGBTest, RedIsTheLowByte)
{
    const struct {
        int32_t color;
        int32_t r, g, b;
    } cases[] = {
        {0x3F3F3F, 63, 63, 63},
        {255, 255, 0, 0},
        {0x123456, 0x56, 0x34, 0x12},
        {0xFFFFFF, 255, 255, 255},
        {0, 0, 0, 0},
        {0xFF0000, 0, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        // The outputs start at -1 so that one left unwritten shows up as a mismatch even where
        // zero is expected.
        int32_t r = -1, g = -1, b = -1;
        SplitRGB(c.color, r, g, b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

// Any value above 0xFFFFFF, and any negative one, makes SplitRGB throw VbError number 5 instead of
// returning components.
TEST(SplitRGBTest, ColourAboveSixHexDigitsIsAnInvalidCall)
{
    for (int32_t color : {0x1000000, 0x7FFFFFFF, -1}) {
        SCOPED_TRACE(color);
        int32_t r = 0, g = 0, b = 0;
        try {
            SplitRGB(color, r, g, b);
            // Reached only if no exception was thrown. An exception of another type escapes the
            // catch and also fails the test.
            ADD_FAILURE() << "no error";
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), 5);
        }
    }
}

// Returns the highest index, which is size minus one. An empty array gives -1 and a one-element
// array gives 0.
TEST(IsByteArrayEmptyTest, UpperBoundOrMinusOne)
{
    EXPECT_EQ(IsByteArrayEmpty({}), -1);
    EXPECT_EQ(IsByteArrayEmpty({7}), 0);
    EXPECT_EQ(IsByteArrayEmpty({1, 2, 3, 4, 5}), 4);
}

// Only regular files count. Empty and whitespace-only paths and a folder give false, while a
// hidden dot file is found like any other file.
TEST(FileExistsTest, FilesOnly)
{
    const QString root = testenv::makeTempDir(QStringLiteral("exists"));
    writeFile(root + QStringLiteral("/a.txt"));
    writeFile(root + QStringLiteral("/.hidden"));
    const struct {
        QString path;
        bool expected;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {root + QStringLiteral("/a.txt"), true},
        {root + QStringLiteral("/.hidden"), true},
        {root, false},
        {root + QStringLiteral("/missing.txt"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FileExists(c.path), c.expected);
    }
}

// EnsureFolder creates every missing level and returns true again once the path exists. Under a
// regular file it returns false and leaves that file untouched. CreateFolderPath throws VbError
// number 75 in the same situation.
TEST(EnsureFolderTest, CreatesLevelsAndFailsUnderAFile)
{
    const QString root = testenv::makeTempDir(QStringLiteral("ensure"));
    EXPECT_TRUE(EnsureFolder(root + QStringLiteral("/a/b/c")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/a/b/c")).isDir());
    EXPECT_TRUE(EnsureFolder(root + QStringLiteral("/a/b/c")));

    writeFile(root + QStringLiteral("/file"));
    EXPECT_FALSE(EnsureFolder(root + QStringLiteral("/file/sub")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/file/sub")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/file")).isFile());
    try {
        CreateFolderPath(root + QStringLiteral("/file/sub/deeper"));
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 75);
    }
}

// Appends "/" only when it is missing, so an empty string becomes the root.
TEST(AddBackslashTest, OneSeparator)
{
    EXPECT_EQ(AddBackslash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(AddBackslash(QStringLiteral("/a/")), QStringLiteral("/a/"));
    EXPECT_EQ(AddBackslash(QString()), QStringLiteral("/"));
}

// TAVRINE_APP_FOLDER takes precedence and ends with exactly one separator. Without it the folder
// is XDG_DATA_HOME plus TavrinePro. The default output folder is Snapshots under that folder, with
// no trailing separator.
TEST(AppFolderTest, OverrideThenDataHome)
{
    EnvGuard app("TAVRINE_APP_FOLDER");
    EnvGuard data("XDG_DATA_HOME");
    qputenv("TAVRINE_APP_FOLDER", "/x/y");
    EXPECT_EQ(AppFolder(), QStringLiteral("/x/y/"));
    qputenv("TAVRINE_APP_FOLDER", "/x/y/");
    EXPECT_EQ(AppFolder(), QStringLiteral("/x/y/"));
    qputenv("TAVRINE_APP_FOLDER", "/"); // the root keeps its one separator
    EXPECT_EQ(AppFolder(), QStringLiteral("/"));
    qunsetenv("TAVRINE_APP_FOLDER");
    qputenv("XDG_DATA_HOME", "/d");
    EXPECT_EQ(AppFolder(), QStringLiteral("/d/TavrinePro/"));
    EXPECT_EQ(DefaultOutputFolder(), QStringLiteral("/d/TavrinePro/Snapshots"));
}

// Output folders: relative ones under the program folder, "~" under home, whatever the working
// folder is.
TEST(ResolveOutputFolderTest, ProgramFolderHomeOrAsWritten)
{
    EnvGuard app("TAVRINE_APP_FOLDER");
    EnvGuard home("HOME");
    qputenv("TAVRINE_APP_FOLDER", "/opt/tp");
    qputenv("HOME", "/home/u");
    const QString savedCurrent = QDir::currentPath();
    // The working folder is moved away from the program folder, so a relative input resolved
    // against it would miss the expected results. It is put back at the end; nothing in between
    // aborts the test.
    QDir::setCurrent(QDir::tempPath());
    // Paths are normalised after joining, so "../beside" climbs out of /opt/tp to /opt/beside.
    // Only "~" alone or followed by "/" means HOME. A trailing separator is kept, a doubled one
    // collapses, and an empty input stays empty.
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"snapshots", "/opt/tp/snapshots"},
        {"snapshots/", "/opt/tp/snapshots/"},
        {"./out", "/opt/tp/out"},
        {"a/./b/../c", "/opt/tp/a/c"},
        {"../beside", "/opt/beside"},
        {"~", "/home/u"},
        {"~/", "/home/u/"},
        {"~/shots", "/home/u/shots"},
        {"~other/x", "/opt/tp/~other/x"}, // another user's home is not looked up
        {"/srv/shots/", "/srv/shots/"},
        {"/srv//shots", "/srv/shots"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(ResolveOutputFolder(QString::fromUtf8(row.in)), QString::fromUtf8(row.out));
    }
    QDir::setCurrent(savedCurrent);
}

// A pattern that matches no file gives a list holding one empty string, not an empty list. A
// folder whose name matches is left out, and the names come back without their folder.
TEST(ListFolderFilesTest, MatchesOrOneEmptyEntry)
{
    const QString root = testenv::makeTempDir(QStringLiteral("list"));
    EXPECT_EQ(ListFolderFiles(root + QStringLiteral("/*.jpg")), QStringList {QString()});
    writeFile(root + QStringLiteral("/b.jpg"));
    writeFile(root + QStringLiteral("/a.jpg"));
    writeFile(root + QStringLiteral("/c.png"));
    QDir().mkpath(root + QStringLiteral("/folder.jpg"));
    QStringList found = ListFolderFiles(root + QStringLiteral("/*.jpg"));
    // Sorted here because this test checks which names match, not their order.
    found.sort();
    EXPECT_EQ(found, (QStringList {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
}

TEST(ListFolderFilesTest, NameOrderWithoutRegardToCase)
{
    const QString root = testenv::makeTempDir(QStringLiteral("listorder"));
    // Each UTF-16 unit upper-cased, then compared by value: "_" (0x5F) comes after "Z" (0x5A),
    // which a lower-casing comparison would turn round.
    const QStringList expected {QStringLiteral(".b"), QStringLiteral("A"), QStringLiteral("a.txt"),
        QStringLiteral("a1"), QStringLiteral("ALPHA"), QStringLiteral("aZ"), QStringLiteral("a_1"),
        QStringLiteral("B10"), QStringLiteral("b2"), QStringLiteral("Zeta")};
    // Files are created in the reverse of the expected order, so a listing that merely followed
    // creation order would fail.
    for (qsizetype i = expected.size(); i-- > 0;)
        writeFile(root + u'/' + expected[i]);
    EXPECT_EQ(ListFolderFiles(root + QStringLiteral("/*")), expected);
}

// Counts User events and accepts them; every other event goes to QObject's default handling.
class Counter : public QObject {
public:
    int seen = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++seen;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(DelayWithEventsTest, DeliversPostedEvents)
{
    Counter counter;
    // Posted events wait in the queue until it is processed, so the count is still zero before
    // DelayWithEvents. Afterwards both events must have been delivered, so the delay has to
    // process events and not only wait.
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    EXPECT_EQ(counter.seen, 0);
    DelayWithEvents(5);
    EXPECT_EQ(counter.seen, 2);
}

// With the scripted provider installed, opens are recorded and do not reach the desktop. Only http
// and https addresses with a host are passed on, whatever the case of the scheme, and each
// accepted address is handed over once.
TEST(ShellOpenTest, OnlyWebAddressesReachTheDesktop)
{
    ScriptedDialogProvider scripted;
    ScopedDialogProvider guard(&scripted);
    const struct {
        const char* target;
        bool opened;
    } cases[] = {
        {"http://example.com/", true},
        {"https://x.org/a?b=1", true},
        {"HTTP://EXAMPLE.COM/", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"http://", false},
        {"ftp://example.com/", false},
        {"mailto:a@example.com", false},
        {"example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The log is cleared for each case so the count reflects this target alone.
        scripted.clearLog();
        EXPECT_EQ(ShellOpen(QString::fromUtf8(c.target)), c.opened);
        EXPECT_EQ(scripted.openedUrls().size(), c.opened ? 1 : 0);
    }
}

// ShellOpen returns the provider's answer, so a refused open gives false even for a valid web
// address.
TEST(ShellOpenTest, DesktopRefusalIsFalse)
{
    ScriptedDialogProvider scripted;
    ScopedDialogProvider guard(&scripted);
    scripted.setOpenUrlResult(false);
    EXPECT_FALSE(ShellOpen(QStringLiteral("http://example.com/")));
}

// The style is split into button, icon and default-button parts; 21 is 16 + 5, giving Retry and
// Cancel with the critical icon. A default button beyond the buttons shown falls back to the last
// one, so vbDefaultButton3 with OK and Cancel gives index 1.
TEST(MsgBoxStyleTest, ButtonsIconsAndDefault)
{
    const struct {
        int style;
        std::vector<MsgBoxResult> buttons;
        int icon;
        int defaultIndex;
    } cases[] = {
        {16, {vbOK}, vbCritical, 0},
        {51, {vbYes, vbNo, vbCancel}, vbExclamation, 0}, // 48 + 3: the icon bits say exclamation
        {21, {vbRetry, vbCancel}, vbCritical, 0},
        {0, {vbOK}, 0, 0},
        {vbYesNo + vbQuestion + vbDefaultButton2, {vbYes, vbNo}, vbQuestion, 1},
        {vbAbortRetryIgnore + vbExclamation + vbDefaultButton3, {vbAbort, vbRetry, vbIgnore}, vbExclamation, 2},
        {vbOKCancel + vbInformation + vbDefaultButton3, {vbOK, vbCancel}, vbInformation, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(msgBoxButtons(c.style), c.buttons);
        EXPECT_EQ(msgBoxIcon(c.style), c.icon);
        EXPECT_EQ(msgBoxDefaultIndex(c.style), c.defaultIndex);
    }
}

// The scripted provider hands out queued answers in order, one queue per kind. When a queue is
// empty, a message box returns vbCancel and a folder browse an empty string. A file dialog is not
// accepted and a modal dialog gives Rejected. Message box calls are logged with their text and
// style.
TEST(ScriptedDialogsTest, AnswersInOrderThenCancel)
{
    ScriptedDialogProvider scripted;
    ScopedDialogProvider guard(&scripted);
    scripted.pushMsgBox(vbYes);
    scripted.pushFolder(QStringLiteral("/chosen"));
    EXPECT_EQ(MsgBox(QStringLiteral("first?"), 51), vbYes);
    EXPECT_EQ(MsgBox(QStringLiteral("second?"), 51), vbCancel);
    EXPECT_EQ(dialogs().browseForFolder(nullptr, QStringLiteral("Select folder"), QString(), true, false),
        QStringLiteral("/chosen"));
    EXPECT_EQ(dialogs().browseForFolder(nullptr, QStringLiteral("Select folder"), QString(), true, false), QString());
    EXPECT_FALSE(dialogs().openFile({}).accepted);
    QDialog dialog;
    EXPECT_EQ(dialogs().showModal(dialog), int(QDialog::Rejected));
    const auto boxes = scripted.calls(ScriptedDialogProvider::Kind::MsgBox);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, QStringLiteral("second?"));
    EXPECT_EQ(boxes[1].style, 51);
}

// The filter string is read as name|pattern pairs. Semicolons within a pair separate patterns and
// become spaces, trailing separators are ignored, and "*.*" becomes "*".
TEST(QtFiltersTest, PairsBecomeQtFilters)
{
    // "*.*" lists every file, names without a dot too, as it does in the program's own filters.
    const struct {
        const char* name;
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"TextThenAll", "Text Files (*.txt)|*.txt|All Files (*.*)|*.*",
            {QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")}},
        {"ListWindowsTrailingSeparators", "All Files (*.*)|*.*;|Text Files (*.txt)|*.txt|",
            {QStringLiteral("All Files (*)"), QStringLiteral("Text Files (*.txt)")}},
        {"TwoPatterns", "Lists|*.txt;*.lst", {QStringLiteral("Lists (*.txt *.lst)")}},
        {"Empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qtFilters(QString::fromUtf8(c.filter)), c.expected);
    }
    // The oracle of the "*" pattern: Qt's own wildcard matching, as the file dialog uses it.
    EXPECT_TRUE(QDir::match(QStringLiteral("*"), QStringLiteral("urls")));
    EXPECT_FALSE(QDir::match(QStringLiteral("*.*"), QStringLiteral("urls")));
}

// Empty input and bytes that are not an image give an empty result. A PNG encoded in memory
// decodes to a picture of the same 3 by 2 size.
TEST(PictureFromByteArrayTest, DecodesImagesOnly)
{
    EXPECT_FALSE(PictureFromByteArray({}));
    EXPECT_FALSE(PictureFromByteArray({1, 2, 3, 4}));
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const auto picture = PictureFromByteArray(std::vector<uint8_t>(png.begin(), png.end()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 3);
    EXPECT_EQ(picture->height(), 2);
}

// Relative to the available area, the 400 by 300 parent sits at (100, 100), and the 200 by 100
// form is placed at x = 100 + (400 − 200) / 2 = 200 and y = 100 + (300 − 100) / 2 = 200.
TEST(CenterFormTest, OverParentAndKeptOnScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect avail = screen->availableGeometry();
    QWidget parent;
    parent.setGeometry(avail.x() + 100, avail.y() + 100, 400, 300);
    QWidget form;
    form.resize(200, 100);
    CenterForm(&form, &parent);
    EXPECT_EQ(form.pos(), QPoint(avail.x() + 200, avail.y() + 200));

    // A parent mostly off the screen: the form still lands on it.
    parent.setGeometry(avail.right() + 5000, avail.y(), 400, 300);
    CenterForm(&form, &parent);
    EXPECT_TRUE(avail.contains(QRect(form.pos(), form.size()))) << form.pos().x() << "," << form.pos().y();

    // Without a parent the form is centred in the screen's available area.
    CenterForm(&form);
    EXPECT_EQ(form.pos(), QPoint(avail.x() + (avail.width() - 200) / 2, avail.y() + (avail.height() - 100) / 2));
}

// Without an override the library is found by searching. An override naming a missing file gives
// an empty result and does not fall back to the search.
TEST(FreeImagePathTest, FindsTheLibraryOrHonoursTheOverride)
{
    EnvGuard guard("TAVRINE_FREEIMAGE");
    qunsetenv("TAVRINE_FREEIMAGE");
    const QString found = ResolveFreeImagePath();
    ASSERT_FALSE(found.isEmpty()) << "libfreeimage.so.3 is installed by scripts/setup";
    EXPECT_EQ(QFileInfo(found).fileName(), QStringLiteral("libfreeimage.so.3"));
    EXPECT_TRUE(QFileInfo(found).isFile());
    qputenv("TAVRINE_FREEIMAGE", "/nonexistent/libfreeimage.so.3");
    EXPECT_EQ(ResolveFreeImagePath(), QString());
}

// SeedAppFolder copies only the resources it knows, and only those not already present. The user's
// Help.html is kept, VignetteEffect.jpg is copied and Unrelated.txt is ignored. The return value
// of 1 matches the single file copied.
TEST(SeedAppFolderTest, CopiesOnlyMissingResources)
{
    EnvGuard share("TAVRINE_SHARE_DIR");
    EnvGuard app("TAVRINE_APP_FOLDER");
    const QString source = testenv::makeTempDir(QStringLiteral("share"));
    const QString target = testenv::makeTempDir(QStringLiteral("appfolder"));
    writeFile(source + QStringLiteral("/Help.html"), "<p>new</p>");
    writeFile(source + QStringLiteral("/VignetteEffect.jpg"), "vignette");
    writeFile(source + QStringLiteral("/Unrelated.txt"), "no");
    writeFile(target + QStringLiteral("/Help.html"), "<p>edited by the user</p>");
    qputenv("TAVRINE_SHARE_DIR", source.toLocal8Bit());
    qputenv("TAVRINE_APP_FOLDER", target.toLocal8Bit());
    EXPECT_EQ(SeedAppFolder(), 1);
    QFile help(target + QStringLiteral("/Help.html"));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    EXPECT_EQ(help.readAll(), QByteArray("<p>edited by the user</p>"));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/VignetteEffect.jpg")).isFile());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Unrelated.txt")));
}

} // namespace
