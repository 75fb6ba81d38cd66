// The capture window's Save As renders beside the chosen file: a temporary folder that cannot be
// used does not fail it.
#include "dialogs/dialog_provider.h"
#include "module/general.h"
#include "toolwindows/frm_shot.h"

#include "test_env.h"
#include "window_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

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
    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard(&dialogs);
    app::frmShot shot;
    ASSERT_TRUE(shot.Viewer);
    windowstest::writeJpeg(shot.ShotFile(), 40, 30);
    shot.cmdOriginal_Click(); // the capture file into the viewer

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

} // namespace
