// The help and About windows, and the four tool windows opened from the main window's commands.
#include "dialogs/dialog_provider.h"
#include "main/command.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "main/hooks.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "toolwindows/frm_help.h"

#include "decode_bombs.h"
#include "test_env.h"
#include "test_files.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeHelp(const QByteArray& html)
{
    QDir().mkpath(app::AppFolder());
    QFile f(app::frmHelp::helpFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(html);
}

TEST(HelpWindow, ShowsTheHelpPageOfTheProgramFolder)
{
    writeHelp("<html><body><h1>Getting started</h1><p id=x>Marker 7f3a</p>"
              "<a href='https://www.example.com/manual'>web</a></body></html>");
    app::frmHelp help;
    EXPECT_EQ(app::frmHelp::helpFile(), app::AppFolder() + "Help.html");
    EXPECT_TRUE(help.WebBrowser->toPlainText().contains("Marker 7f3a"));
    EXPECT_EQ(help.WebBrowser->source(), QUrl::fromLocalFile(app::frmHelp::helpFile()));
}

TEST(HelpWindow, OpensWithoutTheHelpPage)
{
    QFile::remove(app::frmHelp::helpFile());
    app::frmHelp help;
    const QString text = help.WebBrowser->toPlainText();
    EXPECT_TRUE(text.contains("could not be found")) << text.toStdString();
    EXPECT_TRUE(text.contains(app::frmHelp::helpFile())) << text.toStdString();
}

// What the help page names is read only from plain files inside the program folder, up to a size:
// a file elsewhere (directly, through "..", or through a link), a folder or a huge file gives the
// page nothing. A picture beside the page is read. Asked of the page's document, which would read
// a file itself when its browser gave nothing. (Devices and pipes: the next test, in a child.)
TEST(HelpWindow, APageReadsOnlyPlainFilesOfTheProgramFolder)
{
    writeHelp("<html><body>help</body></html>");
    const QString app = app::AppFolder();
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImage(3, 2, QImage::Format_RGB32).save(&buffer, "PNG"));
    }
    const QString outside = testenv::makeTempDir("outside") + "/outside.png";
    ASSERT_TRUE(testfiles::writeAll(outside, png));
    ASSERT_TRUE(testfiles::writeAll(app + "pic.png", png));
    QFile::remove(app + "link.png");
    ASSERT_TRUE(QFile::link(outside, app + "link.png"));
    {
        QFile big(app + "big.png");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(big.resize(app::frmHelp::kResourceLimit + 1)); // sparse: no disk taken
    }
    QDir().mkpath(app + "sub");
    app::frmHelp help;
    const struct {
        const char* name;
        QUrl url;
        bool read;
    } rows[] = {
        {"PictureBesideThePage", QUrl::fromLocalFile(app + "pic.png"), true},
        {"RelativeName", QUrl("pic.png"), true},
        {"RelativeFromASubfolder", QUrl("sub/../pic.png"), true},
        {"FileElsewhere", QUrl::fromLocalFile(outside), false},
        {"UpAndOut", QUrl(QDir(app).relativeFilePath(outside)), false},
        {"LinkOutOfTheFolder", QUrl::fromLocalFile(app + "link.png"), false},
        {"LargerThanTheLimit", QUrl::fromLocalFile(app + "big.png"), false},
        {"AFolder", QUrl::fromLocalFile(app + "sub"), false},
    };
    ASSERT_TRUE(QDir(app).relativeFilePath(outside).startsWith("../"));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QVariant got = help.WebBrowser->document()->resource(QTextDocument::ImageResource, r.url);
        // The document turns the bytes it gets into a picture.
        EXPECT_EQ(got.value<QPixmap>().size(), r.read ? QSize(3, 2) : QSize(0, 0));
        if (!r.read) {
            EXPECT_EQ(got.toByteArray(), QByteArray());
        }
    }
    QFile::remove(app + "big.png");
}

// The whole window over a page whose pictures are /dev/zero and a pipe nobody writes to: it opens
// and shows the page (it used to read /dev/zero until memory ran out, and wait on the pipe for
// ever). Run in a child that an alarm ends, so a window that hangs fails instead of holding the
// suite.
TEST(HelpWindow, APageNamingADeviceOrAPipeStillOpens)
{
    const QString pipe = app::AppFolder() + "wait.png";
    QFile::remove(pipe);
    QDir().mkpath(app::AppFolder());
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    writeHelp("<html><body><p>Marker 51c2</p><img src='/dev/zero'><img src='file:///dev/zero'>"
              "<img src='wait.png'></body></html>");
    const testsupport::ChildRun run = testsupport::runInChild([] {
        ::alarm(20);
        app::frmHelp help;
        help.show();
        help.grab(); // lays the page out and paints it: its pictures are asked for
        return help.WebBrowser->toPlainText().contains("Marker 51c2");
    });
    EXPECT_TRUE(run.exited);
    EXPECT_TRUE(run.result);
    EXPECT_LT(run.peakGrowthMB, 200.0);
    QFile::remove(pipe);
}

TEST(HelpWindow, OnlyWebAddressesLeaveTheWindow)
{
    writeHelp("<html><body>help</body></html>");
    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard(&dialogs);
    app::frmHelp help;
    const struct {
        const char* link;
        bool opened;
    } links[] = {
        {"https://www.example.com/manual", true},
        {"http://example.org/", true},
        {"HTTP://example.org/upper", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"smb://server/share", false},
        {"#section", false},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        dialogs.clearLog();
        emit help.WebBrowser->anchorClicked(QUrl(QString::fromUtf8(l.link)));
        const QStringList opened = dialogs.openedUrls();
        EXPECT_EQ(opened.size(), l.opened ? 1 : 0);
    }
}

TEST(AboutWindow, TitleAndVersion)
{
    app::frmAbout about;
    EXPECT_EQ(about.windowTitle(), "About Tavrine Pro");
    EXPECT_EQ(about.lblTitle->text(), "Tavrine Pro");
    // The project's own version as the build system states it.
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("Version ") + QStringLiteral(TAVRINE_TEST_PROJECT_VERSION));
    const struct {
        int major, minor, revision;
        const char* text;
    } cases[] = {{0, 1, 0, "Version 0.1.0"}, {1, 2, 3, "Version 1.2.3"}, {10, 0, 7, "Version 10.0.7"},
        {2, 05, 9, "Version 2.5.9"}};
    for (const auto& c : cases)
        EXPECT_EQ(app::versionText(c.major, c.minor, c.revision), c.text);
    // OK closes it.
    about.show();
    about.cmdOK->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// Each command opens its window, modal over the main window and centred on it (About excepted).
TEST(ToolWindowCommands, OpenTheirWindowsModalOverTheMainWindow)
{
    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard(&dialogs);
    app::frmMain form;
    app::MainForm = &form;
    form.setGeometry(0, 0, 800, 600); // the whole offscreen desktop: every window fits over it
    form.show();
    struct Seen {
        QString name;
        QWidget* owner = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        QPoint centre;
    } seen;
    dialogs.onModal = [&](QDialog& d) {
        seen = {d.objectName(), d.parentWidget(), d.windowModality(), d.frameGeometry().center()};
        return int(QDialog::Rejected);
    };
    const struct {
        app::Command command;
        const char* window;
        bool centred;
    } cases[] = {{app::Command::Shot, "frmShot", true}, {app::Command::View, "frmViewer", true},
        {app::Command::Help, "frmHelp", true}, {app::Command::About, "frmAbout", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        seen = {};
        QAction* a = form.button(c.command);
        if (!a) a = form.menuItem(c.command);
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_EQ(seen.name, c.window);
        EXPECT_EQ(seen.owner, &form);
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        if (c.centred) {
            EXPECT_LE((seen.centre - form.geometry().center()).manhattanLength(), 2)
                << seen.centre.x() << "," << seen.centre.y();
        }
    }
    app::MainForm = nullptr;
}

// While a batch runs, the Tools and Help menu items still open the real windows.
TEST(ToolWindowCommands, ToolsAndHelpMenusOpenTheirWindowsDuringARun)
{
    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard(&dialogs);
    app::frmMain form;
    app::MainForm = &form;
    form.show();
    for (int i = 0; i < 2; ++i)
        app::AppendLinkRow(
            form.lvwLinks, QStringLiteral("id%1").arg(i), QStringLiteral("http://127.0.0.1:9/%1").arg(i));
    form.UpdateRowCount();
    QStringList opened;
    dialogs.onModal = [&](QDialog& d) {
        opened << d.objectName();
        return int(QDialog::Rejected);
    };
    bool ran = false;
    app::setBatchRunner([&](app::frmMain& f) {
        ran = f.isRunning();
        for (app::Command c : {app::Command::Shot, app::Command::View, app::Command::About})
            f.menuItem(c)->trigger();
    });
    form.button(app::Command::Start)->trigger();
    app::setBatchRunner({});
    EXPECT_TRUE(ran);
    EXPECT_EQ(opened, (QStringList {"frmShot", "frmViewer", "frmAbout"}));
    app::MainForm = nullptr;
}

} // namespace
