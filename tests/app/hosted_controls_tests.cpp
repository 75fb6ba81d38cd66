// The main window with stand-ins registered under the three controls' class identifiers: hosting,
// the thumbnail strip's look, double-clicks on thumbnails, and the working instances.
#include "automation/component.h"
#include "dialogs/dialog_provider.h"
#include "main/command.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "main/hooks.h"
#include "main/startup.h"
#include "mirovex_typelib.h"
#include "qt_print.h"
#include "registry/store.h"
#include "settings/c_registry.h"
#include "support/failing_writes.h"
#include "support/test_env.h"
#include "tessaro_typelib.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace app;
using automation::Variant;

namespace {

constexpr automation::DispId kLog = 0x7001;
constexpr automation::DispId kFireDblClick = 0x7002;
constexpr automation::DispId kAddClip = typelib::tessaro::id("AddClip");
constexpr automation::DispId kClipCount = typelib::tessaro::id("ClipCount");
constexpr automation::DispId kGetVersion = typelib::mirovex::id("GetVersion");

QString doublesPath()
{
    return testenv::binDir() + QStringLiteral("/app_control_doubles.so");
}

class HostedControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        automation::CreateError why;
        ASSERT_EQ(automation::registerLibrary(doublesPath().toStdString(), &why), automation::S_OK) << why.message;
        // Each test gets its own store file in a fresh temporary folder, so settings the form
        // writes do not reach other tests.
        m_store = std::make_unique<registry::Store>(
            (testenv::makeTempDir(QStringLiteral("hosted")) + "/registry").toStdString());
        setSettingsStore(m_store.get());
        setDialogProvider(&m_dialogs);
        setBatchRunner({});
    }
    void TearDown() override
    {
        // The global provider and store are cleared because both objects are fixture members that
        // are destroyed right after this.
        setDialogProvider(nullptr);
        setSettingsStore(nullptr);
    }
    static QString thumbnailLog(frmMain& form) { return form.Thumbnails.get(kLog).toQString(); }

    std::unique_ptr<registry::Store> m_store;
    ScriptedDialogProvider m_dialogs;
};

TEST_F(HostedControlsTest, HostsTheThumbnailStripAndGivesItItsLook)
{
    frmMain form;
    ASSERT_TRUE(form.Thumbnails);
    // The form's setup order and values appear here exactly. Every property put comes first, then
    // the select-all and delete-selected pair that empties the strip, so changing either the order
    // or a value changes this string.
    EXPECT_EQ(thumbnailLog(form),
        QStringLiteral("BackgroundColor=16777215;ClipBorderColor=16777215;ClipShadowColor=16777215;"
                       "ClipColor=16777215;ClipFontSize=10;ClipFontName=Arial;ClipFontTopPos=95;"
                       "ClipTopMargin=0;ClipBottomMargin=15;ClipWidth=140;ClipHeight=120;ClipTextColor=0;"
                       "SelectAllClip;DeleteSelectedClip"));
    auto* strip = form.thumbnailsArea->findChild<QLabel*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->text(), QStringLiteral("thumbnails"));
    // Building the form must ask the user nothing.
    EXPECT_TRUE(m_dialogs.log().empty());
}

TEST_F(HostedControlsTest, NewEmptiesTheThumbnailStrip)
{
    frmMain form;
    form.Thumbnails.call(kAddClip, {Variant("a.jpg"), Variant("http://example.com/a")});
    ASSERT_EQ(form.Thumbnails.get(kClipCount).toInt32(), 1);
    form.button(Command::New)->trigger(); // the list window is cancelled at once
    EXPECT_EQ(form.Thumbnails.get(kClipCount).toInt32(), 0);
    // The New command empties the strip by selecting all and deleting the selection. The log
    // therefore ends with that pair after the one from construction.
    EXPECT_TRUE(thumbnailLog(form).endsWith(QStringLiteral("DeleteSelectedClip;SelectAllClip;DeleteSelectedClip")));
    EXPECT_EQ(form.statusText(), QString()); // "Clearing view..." is gone again
}

TEST_F(HostedControlsTest, ThumbnailDoubleClickOpensWebCaptionsOnly)
{
    frmMain form;
    // The three captions are a web address, a file address and an empty caption.
    form.Thumbnails.call(kAddClip, {Variant("a.jpg"), Variant("http://example.com/a")});
    form.Thumbnails.call(kAddClip, {Variant("b.jpg"), Variant("file:///etc/passwd")});
    form.Thumbnails.call(kAddClip, {Variant("c.jpg"), Variant("")});
    // Only the web caption is opened. The file address is refused with a status text, and both the
    // empty caption and index 7, which is past the three captions, do nothing.
    const struct {
        int index;
        const char* opened;
        bool statusText;
    } cases[] = {
        {0, "http://example.com/a", false},
        {1, nullptr, true},
        {2, nullptr, false},
        {7, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        m_dialogs.clearLog();
        // The log and the status are reset for each case, so each case sees only its own effects.
        form.setStatusText(QString());
        form.Thumbnails.call(kFireDblClick, {Variant(int32_t(c.index))});
        EXPECT_EQ(m_dialogs.openedUrls(), c.opened ? QStringList {QString::fromUtf8(c.opened)} : QStringList {});
        EXPECT_EQ(!form.statusText().isEmpty(), c.statusText);
    }
}

TEST_F(HostedControlsTest, WorkingInstancesAreMadeAgainOnReload)
{
    frmMain form;
    // The form is shown so that the hidden state of the viewer's window means something.
    form.show();
    ASSERT_TRUE(form.Mirovex1);
    ASSERT_TRUE(form.Lumivane1);
    // The GetVersion text carries the instance's creation number, so a different text after the
    // reload proves the instance is new.
    const QString first = form.Mirovex1.call(kGetVersion).toQString();
    EXPECT_TRUE(first.startsWith(QStringLiteral("double-")));
    QLabel* viewerWindow = nullptr;
    for (QLabel* l : form.findChildren<QLabel*>())
        if (l->text() == QLatin1String("viewer")) viewerWindow = l;
    ASSERT_NE(viewerWindow, nullptr);
    EXPECT_FALSE(viewerWindow->isVisible());

    form.ReloadWorkingControls();
    ASSERT_TRUE(form.Mirovex1);
    EXPECT_NE(form.Mirovex1.call(kGetVersion).toQString(), first);
    // Counting the viewer labels checks that the replaced instance's widget disappeared instead of
    // staying beside the new one.
    int viewers = 0;
    for (QLabel* l : form.findChildren<QLabel*>())
        if (l->text() == QLatin1String("viewer")) {
            ++viewers;
            EXPECT_FALSE(l->isVisible());
        }
    EXPECT_EQ(viewers, 1); // the old instance took its window with it
}

TEST(StartupTest, RegistersOnlyTheLibrariesThatArePresent)
{
    const QString folder = testenv::makeTempDir(QStringLiteral("components"));
    // An empty folder registers nothing.
    EXPECT_EQ(registerComponentLibraries(folder), 0);
    ASSERT_TRUE(QFile::copy(doublesPath(), folder + QStringLiteral("/tessaro.so")));
    QFile broken(folder + QStringLiteral("/lumivane.so"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    EXPECT_EQ(registerComponentLibraries(folder), 1);
    automation::ComPtr<automation::IDispatch> object;
    // The copy registered the thumbnail class, so creating it by ProgID succeeds.
    EXPECT_EQ(automation::createInstance(std::string_view("TESSARO.TessaroCtrl.1"), &object), automation::S_OK);
}

// A build tree keeps the libraries beside the executable, an install in ../lib/tavrine-pro: the one
// rule finds either, and the copy beside the executable first.
TEST(StartupTest, ComponentLibrariesBesideTheProgramOrInItsLibFolder)
{
    const struct {
        const char* name;
        bool beside;
        bool inLib;
        const char* found; // relative to the root of the layout
    } cases[] = {
        {"BuildTree", true, false, "bin/tessaro.so"},
        {"Installed", false, true, "lib/tavrine-pro/tessaro.so"},
        {"BothBesideWins", true, true, "bin/tessaro.so"},
        {"Neither", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = testenv::makeTempDir(QString::fromUtf8(c.name));
        // Both folders exist in every case, so only where the file was copied changes the outcome.
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("lib/tavrine-pro")));
        if (c.beside) {
            ASSERT_TRUE(QFile::copy(doublesPath(), root + QStringLiteral("/bin/tessaro.so")));
        }
        if (c.inLib) {
            ASSERT_TRUE(QFile::copy(doublesPath(), root + QStringLiteral("/lib/tavrine-pro/tessaro.so")));
        }
        const QString bin = root + QStringLiteral("/bin");
        EXPECT_EQ(componentLibraryPath(bin, QStringLiteral("tessaro.so")),
            c.found ? root + QLatin1Char('/') + QString::fromUtf8(c.found) : QString());
        // A file found in neither folder gives an empty path.
        EXPECT_EQ(componentLibraryPath(bin, QStringLiteral("lumivane.so")), QString());
        // Registration uses the same lookup and registers one library exactly when the file was
        // found.
        EXPECT_EQ(registerComponentLibraries(bin), c.found ? 1 : 0);
    }
}

// A library whose registration cannot be written is logged and named with its reason.
TEST(StartupTest, ALibraryThatCannotBeRegisteredIsNamedWithItsReason)
{
    const QString folder = testenv::makeTempDir(QStringLiteral("components"));
    ASSERT_TRUE(QFile::copy(doublesPath(), folder + QStringLiteral("/tessaro.so")));
    QStringList failures;
    {
        // The registry's disk is full: the library's entries cannot be written.
        FailingWrites full(
            QFileInfo(QString::fromStdString(registry::Store::user().path())).absolutePath().toStdString(), 0);
        // FailingWrites on the user store's folder makes writes there fail with a full-disk error
        // for as long as it is in scope, which the braces limit.
        EXPECT_EQ(registerComponentLibraries(folder, &failures), 0);
    }
    ASSERT_EQ(failures.size(), 1);
    // The failure names the library file and then gives the system's error text.
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("tessaro.so: "))) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains(QStringLiteral("No space left on device"))) << failures[0].toStdString();
    // startupNotice includes each failure line, and with nothing to report it returns an empty
    // string.
    const QString notice = startupNotice({}, failures);
    EXPECT_TRUE(notice.contains(failures[0]));
    EXPECT_EQ(startupNotice({}, {}), QString());
}

// At start-up the user is told once when the settings were reset (naming the file they were
// kept as) or cannot be read at all (a FIFO at their path, which must not hold the start); a
// sound store says nothing.
TEST(StartupTest, ASettingsResetIsToldOnceAtStartUp)
{
    struct Row {
        const char* name;
        const char* content; // nullptr: a FIFO
        const char* expected; // nullptr: no message
    };
    const Row rows[] = {
        {"damaged", "not the registry format\n", "registry.corrupt-"},
        {"FIFO", nullptr, "is not a regular file"},
        {"sound", "Tavrine Pro Registry, format 1\n", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder for each row means exactly one corrupt copy can exist, which the check
        // below relies on.
        const QString path = testenv::makeTempDir(QStringLiteral("settings")) + QStringLiteral("/registry");
        if (row.content) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(row.content);
        } else {
            // Reading a FIFO with no writer would block, so this row checks that start-up gives up
            // on it instead of waiting.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        registry::Store store(path.toStdString());
        setSettingsStore(&store);
        ScriptedDialogProvider dialogs;
        ScopedDialogProvider guard(&dialogs);
        // Main() builds the main form, which reports the store's state. At the end of the row the
        // form is deleted and MainForm is cleared, so the next row starts without a form.
        frmMain* form = Main();
        const auto boxes = dialogs.calls(ScriptedDialogProvider::Kind::MsgBox);
        if (row.expected) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].text.contains(QString::fromLatin1(row.expected))) << boxes[0].text.toStdString();
            EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("default settings")));
            if (row.content) {
                // The damaged file is kept under a registry.corrupt- name in the same folder, and
                // the message must give that file's full path.
                const QStringList kept = QFileInfo(path).dir().entryList({QStringLiteral("registry.corrupt-*")});
                ASSERT_EQ(kept.size(), 1);
                EXPECT_TRUE(boxes[0].text.contains(QFileInfo(path).dir().filePath(kept[0])));
            }
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        delete form;
        MainForm = nullptr;
        setSettingsStore(nullptr);
    }
}

} // namespace
