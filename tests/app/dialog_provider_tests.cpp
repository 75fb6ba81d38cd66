// The Qt provider's file dialogs keep the flags their callers pass: the real file dialog is driven
// offscreen, and the questions the provider asks are answered by a scripted provider.
#include "dialogs/dialog_provider.h"
#include "support/file_dialog_driver.h"
#include "support/test_env.h"
#include "support/test_files.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <deque>
#include <gtest/gtest.h>

using app::cdlOFNFileMustExist;
using app::cdlOFNOverwritePrompt;
using app::cdlOFNPathMustExist;
using Kind = app::ScriptedDialogProvider::Kind;
using testsupport::FileDialogDriver;

namespace {

// Each test gets a fresh temporary folder that holds old.png, and questions serves as the dialog
// provider while the fixture lives. Any message box that the Qt provider raises is therefore
// answered and logged by the scripted provider.
class QtFileDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        // The widget dialog, whatever the desktop offers, so that the test can type into it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        // The trailing slash lets cases append file names directly to folder.
        folder = testenv::makeTempDir(QStringLiteral("dialogs")) + u'/';
        ASSERT_TRUE(testfiles::writeAll(folder + QStringLiteral("old.png"), "x"));
    }
    // The attribute applies to the whole application, so it is reset here to keep it out of later
    // tests.
    void TearDown() override { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); }

    QString folder;
    app::ScriptedDialogProvider questions;
    // The guard is declared after questions, so it is built after it and destroyed before it, and
    // it never points at a destroyed provider.
    app::ScopedDialogProvider guard {&questions};
};

TEST_F(QtFileDialogs, SaveDialogsKeepTheirFlags)
{
    // A name longer than any this file system takes (255 bytes).
    const std::string tooLong = std::string(296, 'n') + ".png";
    // Each case scripts the names typed into successive dialogs and the answers queued for message
    // boxes. It then checks the result, how many dialogs appeared, and the one question asked, if
    // any. The two "too long" cases show that the length refusal happens with flags 0 as well.
    const struct {
        const char* name;
        int flags;
        std::vector<const char*> typed; // per dialog shown; "" cancels
        std::vector<int> answers; // to the provider's questions
        bool accepted;
        const char* chosen; // under the test folder
        int dialogsShown;
        const char* asked; // part of the one question asked, or "" for none
    } cases[] = {
        {"MissingFolderRefusedThenAnotherName", 2050, {"no/such/shot.png", "new.png"}, {}, true, "new.png", 2,
            "does not exist"},
        {"MissingFolderRefusedThenCancel", 2050, {"no/such/shot.png", ""}, {}, false, "", 2, "does not exist"},
        {"MissingFolderTakenWithoutTheFlag", 0, {"no/such/shot.png"}, {}, true, "no/such/shot.png", 1, ""},
        {"ExistingFileReplacedOnYes", 2050, {"old.png"}, {app::vbYes}, true, "old.png", 1, "already exists"},
        {"ExistingFileKeptOnNo", 2050, {"old.png", ""}, {app::vbNo}, false, "", 2, "already exists"},
        {"ExistingFileTakenWithoutThePrompt", cdlOFNPathMustExist, {"old.png"}, {}, true, "old.png", 1, ""},
        {"NameTooLongSaidThenAnotherName", 2050, {tooLong.c_str(), "new.png"}, {}, true, "new.png", 2, "too long"},
        {"NameTooLongSaidWithoutTheFlags", 0, {tooLong.c_str(), ""}, {}, false, "", 2, "too long"},
    };
    app::QtDialogProvider provider;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case so that question counts do not add up across cases.
        // Queued answers are used in order.
        questions.clearLog();
        for (int a : c.answers)
            questions.pushMsgBox(a);
        std::deque<QString> typed;
        for (const char* t : c.typed)
            typed.push_back(*t ? folder + QString::fromUtf8(t) : QString());
        FileDialogDriver driver(typed);
        app::FileDialogRequest request;
        request.title = QStringLiteral("Save Test");
        request.filter = QStringLiteral("PNG Images (*.png)|*.png|All Files (*.*)|*.*|");
        request.initDir = folder;
        request.flags = c.flags;
        const app::FileDialogResult result = provider.saveFile(request);
        EXPECT_EQ(result.accepted, c.accepted);
        // A cancelled dialog must give an empty file name, not the last name typed.
        EXPECT_EQ(result.fileName, c.accepted ? folder + QString::fromUtf8(c.chosen) : QString());
        EXPECT_EQ(driver.seen(), c.dialogsShown);
        EXPECT_EQ(driver.strayBoxes(), 0);
        EXPECT_EQ(driver.silentRefusals(), 0);
        const auto asked = questions.calls(Kind::MsgBox);
        // An empty asked string means that no question may be asked at all.
        if (*c.asked == 0) {
            EXPECT_TRUE(asked.empty());
        } else {
            EXPECT_EQ(asked.size(), 1u);
            for (const auto& question : asked) {
                EXPECT_TRUE(question.text.contains(QString::fromUtf8(c.asked))) << question.text.toStdString();
                EXPECT_EQ(question.title, QStringLiteral("Save Test"));
            }
        }
        // No case may create the missing folder, even when a name inside it is accepted, so saving
        // never makes directories.
        EXPECT_FALSE(QDir(folder + QStringLiteral("no")).exists());
    }
}

// Opening with no flags accepts an existing file and asks nothing.
TEST_F(QtFileDialogs, OpenDialogTakesAnExistingFile)
{
    app::QtDialogProvider provider;
    FileDialogDriver driver({folder + QStringLiteral("old.png")});
    app::FileDialogRequest request;
    request.initDir = folder;
    request.filter = QStringLiteral("All Files (*.*)|*.*|");
    const app::FileDialogResult result = provider.openFile(request);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.fileName, folder + QStringLiteral("old.png"));
    EXPECT_TRUE(questions.calls(Kind::MsgBox).empty());
}

// fileDialogRefusal is called directly, without any dialog. A non-empty result is the reason for
// refusing, and it must begin with the refused path.
TEST(FileDialogRefusalTest, FlagsDecideWhatIsRefused)
{
    const QString folder = testenv::makeTempDir(QStringLiteral("refusal")) + u'/';
    ASSERT_TRUE(testfiles::writeAll(folder + QStringLiteral("old.png"), "x"));
    // Names as long as this file system takes (255 bytes) and one byte longer, and 132 characters
    // that take 260 bytes.
    const std::string longest = std::string(251, 'n') + ".png";
    const std::string oneMore = std::string(252, 'n') + ".png";
    std::string accented;
    // Each pass appends one accented character as two UTF-8 bytes. The name is far below 255
    // characters yet is refused, which shows that the limit is counted in bytes.
    for (int i = 0; i < 128; ++i)
        accented += "\xC3\xA9";
    accented += ".png";
    // A name in a missing folder is refused only when cdlOFNPathMustExist is set.
    // cdlOFNFileMustExist refuses saving a new file, opening refuses a missing file without any
    // flags, and an existing file is accepted for saving even with both flags set.
    const struct {
        const char* name; // under the folder
        int flags;
        bool opening;
        bool refused;
    } cases[] = {
        {longest.c_str(), 2050, false, false}, {oneMore.c_str(), 2050, false, true}, {oneMore.c_str(), 0, false, true},
        {accented.c_str(), 2050, false, true},
        {"no/such/shot.png", cdlOFNPathMustExist | cdlOFNOverwritePrompt, false, true},
        {"no/such/shot.png", 0, false, false}, {"no/such/shot.png", cdlOFNOverwritePrompt, false, false},
        {"new.png", cdlOFNPathMustExist, false, false}, {"new.png", cdlOFNFileMustExist, false, true},
        {"old.png", cdlOFNFileMustExist | cdlOFNPathMustExist, false, false}, {"new.png", 0, true, true},
        {"old.png", 0, true, false}, {"", 0, true, true}, // the folder itself is no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " flags " << c.flags << (c.opening ? " open" : " save"));
        const QString why = app::fileDialogRefusal(folder + QString::fromUtf8(c.name), c.flags, c.opening);
        // Refusal is signalled only by a non-empty reason, so the reason text serves as both the
        // verdict and the message.
        EXPECT_EQ(!why.isEmpty(), c.refused) << why.toStdString();
        if (c.refused) {
            EXPECT_TRUE(why.startsWith(folder + QString::fromUtf8(c.name)));
        }
    }
}

} // namespace
