// The Qt provider's file dialogs keep the flags their callers pass: the real file dialog is driven
// offscreen, and the questions the provider asks are answered by a scripted provider.
#include "dialogs/dialog_provider.h"
#include "support/test_env.h"
#include "support/test_files.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

using app::cdlOFNFileMustExist;
using app::cdlOFNOverwritePrompt;
using app::cdlOFNPathMustExist;
using Kind = app::ScriptedDialogProvider::Kind;

namespace {

// Answers each file dialog that opens, in turn: types the next name and accepts, or cancels when
// the next name is empty (or none is left).
class FileDialogDriver : public QObject {
public:
    explicit FileDialogDriver(std::deque<QString> names)
        : m_names(std::move(names))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &FileDialogDriver::answer);
        m_timer.start();
    }
    int seen() const { return m_seen; }
    /// Message boxes that the dialog showed by itself, past the provider (each was closed).
    int strayBoxes() const { return m_strayBoxes; }

private:
    void answer()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // Closed, and its file dialog cancelled, so that a stray question fails the case
                // instead of holding it.
                ++m_strayBoxes;
                box->reject();
                if (auto* owner = qobject_cast<QDialog*>(box->parentWidget()))
                    QMetaObject::invokeMethod(owner, "reject", Qt::QueuedConnection);
                continue;
            }
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool()) continue;
            dialog->setProperty("answered", true);
            ++m_seen;
            const QString name = m_names.empty() ? QString() : m_names.front();
            if (!m_names.empty()) m_names.pop_front();
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name.isEmpty() || !edit) {
                dialog->reject();
                continue;
            }
            edit->setText(name);
            // As the dialog's Save or Open button does; queued, so that this timer keeps answering
            // whatever the dialog shows before it returns.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    }

    std::deque<QString> m_names;
    QTimer m_timer;
    int m_seen = 0;
    int m_strayBoxes = 0;
};

class QtFileDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        // The widget dialog, whatever the desktop offers, so that the test can type into it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        folder = testenv::makeTempDir(QStringLiteral("dialogs")) + u'/';
        ASSERT_TRUE(testfiles::writeAll(folder + QStringLiteral("old.png"), "x"));
    }
    void TearDown() override { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); }

    QString folder;
    app::ScriptedDialogProvider questions;
    app::ScopedDialogProvider guard {&questions};
};

TEST_F(QtFileDialogs, SaveDialogsKeepTheirFlags)
{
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
    };
    app::QtDialogProvider provider;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
        EXPECT_EQ(result.fileName, c.accepted ? folder + QString::fromUtf8(c.chosen) : QString());
        EXPECT_EQ(driver.seen(), c.dialogsShown);
        EXPECT_EQ(driver.strayBoxes(), 0);
        const auto asked = questions.calls(Kind::MsgBox);
        if (*c.asked == 0) {
            EXPECT_TRUE(asked.empty());
        } else {
            EXPECT_EQ(asked.size(), 1u);
            for (const auto& question : asked) {
                EXPECT_TRUE(question.text.contains(QString::fromUtf8(c.asked))) << question.text.toStdString();
                EXPECT_EQ(question.title, QStringLiteral("Save Test"));
            }
        }
        EXPECT_FALSE(QDir(folder + QStringLiteral("no")).exists());
    }
}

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

TEST(FileDialogRefusalTest, FlagsDecideWhatIsRefused)
{
    const QString folder = testenv::makeTempDir(QStringLiteral("refusal")) + u'/';
    ASSERT_TRUE(testfiles::writeAll(folder + QStringLiteral("old.png"), "x"));
    const struct {
        const char* name; // under the folder
        int flags;
        bool opening;
        bool refused;
    } cases[] = {
        {"no/such/shot.png", cdlOFNPathMustExist | cdlOFNOverwritePrompt, false, true},
        {"no/such/shot.png", 0, false, false}, {"no/such/shot.png", cdlOFNOverwritePrompt, false, false},
        {"new.png", cdlOFNPathMustExist, false, false}, {"new.png", cdlOFNFileMustExist, false, true},
        {"old.png", cdlOFNFileMustExist | cdlOFNPathMustExist, false, false}, {"new.png", 0, true, true},
        {"old.png", 0, true, false}, {"", 0, true, true}, // the folder itself is no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " flags " << c.flags << (c.opening ? " open" : " save"));
        const QString why = app::fileDialogRefusal(folder + QString::fromUtf8(c.name), c.flags, c.opening);
        EXPECT_EQ(!why.isEmpty(), c.refused) << why.toStdString();
        if (c.refused) {
            EXPECT_TRUE(why.startsWith(folder + QString::fromUtf8(c.name)));
        }
    }
}

} // namespace
