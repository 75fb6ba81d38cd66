// The capture window's Save As renders beside the chosen file: a temporary folder that cannot be
// used does not fail it, and a save that cannot be made says why.
#include "dialogs/dialog_provider.h"
#include "module/general.h"
#include "toolwindows/frm_shot.h"

#include "failing_writes.h"
#include "file_dialog_driver.h"
#include "forwarding_dialogs.h"
#include "test_env.h"
#include "window_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using Kind = app::ScriptedDialogProvider::Kind;

// The capture window with a 40 x 30 picture in its viewer, and the dialogs it shows scripted.
struct ShotWithPicture {
    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard {&dialogs};
    app::frmShot shot;
    ShotWithPicture()
    {
        windowstest::writeJpeg(shot.ShotFile(), 40, 30);
        shot.cmdOriginal_Click(); // the capture file into the viewer
    }
};

// Qt's own save dialog, driven as a user types into it; the questions asked go to the scripted
// provider.
class QtSaveDialog final : public testsupport::ForwardingDialogs {
public:
    using ForwardingDialogs::ForwardingDialogs;
    app::FileDialogResult saveFile(const app::FileDialogRequest& request) override { return m_qt.saveFile(request); }

private:
    app::QtDialogProvider m_qt;
};

// TMPDIR names a plain file for the life of a scope: nothing can be made under it.
struct UnusableTemporaryFolder {
    QByteArray before = qgetenv("TMPDIR");
    bool had = qEnvironmentVariableIsSet("TMPDIR");
    explicit UnusableTemporaryFolder(const QString& file) { qputenv("TMPDIR", QFile::encodeName(file)); }
    ~UnusableTemporaryFolder()
    {
        if (had)
            qputenv("TMPDIR", before);
        else
            qunsetenv("TMPDIR");
    }
};

TEST(ShotSaveAs, RendersBesideTheTargetNotInTheTemporaryFolder)
{
    ASSERT_TRUE(windowstest::registerLibraries({"lumivane.so"}));
    QDir().mkpath(app::AppFolder());
    ShotWithPicture window;
    app::ScriptedDialogProvider& dialogs = window.dialogs;
    app::frmShot& shot = window.shot;
    ASSERT_TRUE(shot.Viewer);

    const QString blocker = testenv::makeTempDir("tmp") + "/not-a-folder";
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    UnusableTemporaryFolder unusable(blocker);
    for (const char* name : {"shot.png", "shot.jpg", "shot.bmp", "shot"}) {
        SCOPED_TRACE(name);
        const QString dir = testenv::makeTempDir("saved") + u'/';
        const QString file = dir + QString::fromUtf8(name);
        dialogs.clearLog();
        dialogs.pushSaveFile({true, file, 1});
        shot.cmdSave_Click();
        EXPECT_EQ(shot.panel1(), "Save file done");
        EXPECT_TRUE(dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox).empty());
        EXPECT_EQ(QImage(file).size(), QSize(40, 30));
        // Only the file: the scratch folder beside it is gone.
        EXPECT_EQ(windowstest::filesIn(dir), QStringList {QString::fromUtf8(name)});
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }
}

// A full disk in every format: the message names the file and the disk's own reason, the older
// file keeps its bytes and nothing else is left in its folder.
TEST(ShotSaveAs, AFullDiskSaysTheDisksReason)
{
    ASSERT_TRUE(windowstest::registerLibraries({"lumivane.so"}));
    QDir().mkpath(app::AppFolder());
    ShotWithPicture window;
    ASSERT_TRUE(window.shot.Viewer);
    for (const char* name : {"shot.png", "shot.jpg", "shot.bmp", "shot.gif", "shot.tif", "shot.emf", "shot.pdf"}) {
        SCOPED_TRACE(name);
        const QString dir = testenv::makeTempDir("full") + u'/';
        const QString file = dir + QString::fromUtf8(name);
        {
            QFile older(file);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("the older file");
        }
        window.dialogs.clearLog();
        window.dialogs.pushSaveFile({true, file, 1});
        {
            FailingWrites full(dir.toStdString(), 0);
            window.shot.cmdSave_Click();
            EXPECT_GT(FailingWrites::refused(), 0);
        }
        EXPECT_EQ(window.shot.panel1(), "Save file failed");
        const auto boxes = window.dialogs.calls(Kind::MsgBox);
        ASSERT_EQ(boxes.size(), size_t(1));
        EXPECT_TRUE(boxes[0].text.contains(file)) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains("No space left on device")) << boxes[0].text.toStdString();
        QFile older(file);
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), QByteArray("the older file"));
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList {QString::fromUtf8(name)});
    }
}

// A name longer than the disk takes, typed into the save dialog: a message says so (Qt's dialog
// alone would stay open without a word) and the dialog comes back for another name.
TEST(ShotSaveAs, ANameTooLongForTheDiskIsSaidWhy)
{
    ASSERT_TRUE(windowstest::registerLibraries({"lumivane.so"}));
    QDir().mkpath(app::AppFolder());
    // The widget dialog, whatever the desktop offers, so that the test can type into it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    ShotWithPicture window;
    QtSaveDialog qtSave(window.dialogs);
    app::ScopedDialogProvider guard(&qtSave);
    const QString dir = testenv::makeTempDir("long") + u'/';
    const QString name = QString(296, u'n') + QStringLiteral(".png"); // 300 characters
    testsupport::FileDialogDriver driver({dir + name, QString()});
    window.shot.cmdSave_Click();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);

    EXPECT_EQ(driver.seen(), 2); // the name, then Cancel in the dialog that came back
    EXPECT_EQ(driver.silentRefusals(), 0);
    EXPECT_EQ(driver.strayBoxes(), 0);
    const auto boxes = window.dialogs.calls(Kind::MsgBox);
    ASSERT_EQ(boxes.size(), size_t(1));
    EXPECT_TRUE(boxes[0].text.contains(name)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("too long")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("300 bytes")) << boxes[0].text.toStdString();
    EXPECT_NE(window.shot.panel1(), "Save file done");
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
