// The main window offscreen: placement, resize rules, commands, toolbar and menu states, closing.
#include "dialogs/dialog_provider.h"
#include "main/command.h"
#include "main/frm_main.h"
#include "main/frm_msg.h"
#include "main/globals.h"
#include "main/hooks.h"
#include "main/link_rows.h"
#include "qt_print.h"
#include "registry/store.h"
#include "settings/c_registry.h"
#include "support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace app;

namespace {

// The main window with its windows replaced by a record of which one each command opened.
class WatchedMain : public frmMain {
public:
    // Names of the windows the overrides below were asked to open, in call order. Tests compare
    // the list whole or count one name in it, so it is cleared before each check that needs a
    // clean record.
    QStringList opened;
    /// What the list window does when it "opens"; nothing when unset.
    std::function<void(frmMain&)> onLoad;

    // Records the list window, then runs onLoad. A test can therefore see the form as it is at the
    // moment the list window would open, for example that New has already emptied the rows.
    void openLoad() override
    {
        opened << QStringLiteral("frmLoad");
        if (onLoad) onLoad(*this);
    }
    // Each of these only records its window's name and shows nothing, so commands routed through
    // them need no scripted dialog answer.
    void openSave() override { opened << QStringLiteral("frmSave"); }
    void openSettings() override { opened << QStringLiteral("frmSettings"); }
    void openShot() override { opened << QStringLiteral("frmShot"); }
    void openViewer() override { opened << QStringLiteral("frmViewer"); }
    void openHelp() override { opened << QStringLiteral("frmHelp"); }
    void openAbout() override { opened << QStringLiteral("frmAbout"); }
};

// The key under which the tests seed and read the window's placement values, always at
// LocalMachine.
const std::string kKey = "Software\\Quorrel\\TavrinePro\\Settings";

class MainWindowTest : public testing::Test {
protected:
    // Gives every test a fresh store in its own temporary folder and installs it, the scripted
    // dialogs and an empty batch runner before any form is built. Clearing CurrentListFile keeps
    // one test's list name from reaching the next.
    void SetUp() override
    {
        m_store = std::make_unique<registry::Store>(
            (testenv::makeTempDir(QStringLiteral("main")) + "/registry").toStdString());
        setSettingsStore(m_store.get());
        setDialogProvider(&m_dialogs);
        setBatchRunner({});
        CurrentListFile.clear();
    }
    // Resets each global that SetUp set, in reverse order. Later tests then never reach this
    // fixture's store or dialog provider after the fixture destroys them; MainForm is cleared as
    // well.
    void TearDown() override
    {
        setBatchRunner({});
        setDialogProvider(nullptr);
        setSettingsStore(nullptr);
        MainForm = nullptr;
    }
    // ASSERT_EQ in a void helper ends only this helper on failure, not the calling test.
    void storeText(const char* name, const char* text)
    {
        ASSERT_EQ(m_store->setValue(registry::Root::LocalMachine, kKey, name, registry::Value::sz(text)),
            registry::Status::Ok);
    }
    // Returns "<absent>" when the value cannot be read, so a check against an expected number
    // fails visibly instead of matching an empty text.
    std::string storedText(const char* name)
    {
        registry::Value v;
        if (m_store->getValue(registry::Root::LocalMachine, kKey, name, &v) != registry::Status::Ok) return "<absent>";
        return v.text;
    }
    // Appends count rows with ids id1 to idN and URLs ending /1 to /N. It does not call
    // UpdateRowCount itself; tests that need the count labels set them or call it.
    static void addRows(frmMain& form, int count)
    {
        for (int i = 0; i < count; ++i)
            AppendLinkRow(
                form.lvwLinks, QStringLiteral("id%1").arg(i + 1), QStringLiteral("http://example.com/%1").arg(i + 1));
    }
    // Enabled state of every toolbar button, in toolbar order, and then the Retry menu item.
    static QString states(frmMain& form)
    {
        // One character per toolbar command that has a button, '1' for enabled and '0' for
        // disabled, followed by one for the Retry menu item.
        QString s;
        // Commands without a toolbar button are skipped, so the string has one character per
        // button plus one.
        for (const CommandRow& row : commandTable())
            if (QAction* b = form.button(row.command)) s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        // The Retry menu item is checked apart from the Retry button. In the idle string
        // "111010011110" the button is the eighth character, 1, and the menu item is the final 0.
        return s + (form.menuItem(Command::Retry)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0'));
    }
    // Enabled state of every menu item, in command order.
    static QString menuStates(frmMain& form)
    {
        QString s;
        // Commands without a menu item are skipped. The strings in MenusStayUsableDuringARun have
        // twelve characters, one per item in the order given by their column comment.
        for (const CommandRow& row : commandTable())
            if (QAction* m = form.menuItem(row.command)) s += m->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }

    // Handed to setSettingsStore as a raw pointer, so TearDown clears that pointer before the
    // fixture destroys the store.
    std::unique_ptr<registry::Store> m_store;
    // Logs every message box, modal dialog and opened URL. An answer pushed with pushMsgBox is
    // used by the next message box, and onModal decides what a modal dialog returns.
    ScriptedDialogProvider m_dialogs;
};

TEST_F(MainWindowTest, PlacementDefaultsFromAnEmptyStore)
{
    frmMain form;
    // With no stored placement the window takes its screen's full size, so the size is read from
    // the screen and not from a fixed number.
    const QSize screen = form.screen()->size();
    EXPECT_EQ(form.pos(), QPoint(0, 0)); // 1 twip
    EXPECT_EQ(form.size(), screen);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tavrine Pro"));
    EXPECT_TRUE(MainFormReady);
    // Starting without any control library shows nothing and leaves the areas empty.
    EXPECT_TRUE(m_dialogs.log().empty());
    EXPECT_FALSE(form.Thumbnails);
    // The extension list is filled when the form is built. Entries 0 to 4 hold the five
    // extensions, and the slot after them is checked to be empty.
    EXPECT_EQ(ImageExtensions[0], QStringLiteral("jpg"));
    EXPECT_EQ(ImageExtensions[4], QStringLiteral("tiff"));
    EXPECT_EQ(ImageExtensions[5], QString());
}

TEST_F(MainWindowTest, PlacementFromStoredTwips)
{
    // Stored values are twips at 15 per pixel: 1500 and 3000 give (100, 200), and 9000 by 7500
    // gives 600 by 500.
    storeText("MainLeft", "1500");
    storeText("MainTop", "3000");
    storeText("MainWidth", "9000");
    storeText("MainHeight", "7500");
    frmMain form;
    EXPECT_EQ(form.pos(), QPoint(100, 200));
    EXPECT_EQ(form.size(), QSize(600, 500));
}

// Placement values written by another tool (or on a larger desktop): the window stays within the
// desktop, whatever the numbers say.
TEST_F(MainWindowTest, PlacementBeyondTheDesktopIsKeptOnIt)
{
    // Uses the virtual desktop rather than one screen, because the expected positions are its
    // corners and the expected size is its own.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // The negative-size case expects 400 by 400, so the desktop must be at least that large for
    // the checks to hold.
    ASSERT_GE(desktop.width(), 400);
    ASSERT_GE(desktop.height(), 400);
    // Huge values put the window at the desktop's top-left corner with the desktop's size. Far
    // right and below puts it at the bottom-right corner and keeps the ordinary 600 by 500 size. A
    // negative size springs back to the 400 by 400 minimum.
    const struct {
        const char* name;
        const char *left, *top, *width, *height;
        QPoint pos;
        QSize size;
    } cases[] = {
        {"HugeSizeFarLeft", "-2000000000", "-2000000000", "2000000000", "2000000000", desktop.topLeft(),
            desktop.size()},
        {"FarRightAndBelow", "2000000000", "2000000000", "9000", "7500", desktop.bottomRight(), {600, 500}},
        {"NegativeSizeSpringsBack", "1500", "3000", "-9000", "-1", {100, 200}, {400, 400}},
        {"Ordinary", "1500", "3000", "9000", "7500", {100, 200}, {600, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeText("MainLeft", c.left);
        storeText("MainTop", c.top);
        storeText("MainWidth", c.width);
        storeText("MainHeight", c.height);
        frmMain form;
        // The checks follow show() and processEvents, so any placement applied on showing has
        // already taken effect.
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.pos(), c.pos);
        EXPECT_EQ(form.size(), c.size);
        form.hide();
    }
}

TEST_F(MainWindowTest, ClosingWritesPlacementInTwips)
{
    // Created on the heap because WA_DeleteOnClose makes close() delete the widget; a stack object
    // would be deleted twice.
    auto* form = new frmMain;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    form->move(20, 30);
    form->resize(700, 500);
    // Lets the move and resize take effect before close() reads the geometry it saves.
    QApplication::processEvents();
    EXPECT_TRUE(form->close());
    // Each pixel value is multiplied by 15: 20 gives 300, 30 gives 450, 700 gives 10500 and 500
    // gives 7500.
    EXPECT_EQ(storedText("MainLeft"), "300");
    EXPECT_EQ(storedText("MainTop"), "450");
    EXPECT_EQ(storedText("MainWidth"), "10500");
    EXPECT_EQ(storedText("MainHeight"), "7500");
}

TEST_F(MainWindowTest, ClosingWhileMinimizedKeepsTheStoredPlacement)
{
    storeText("MainLeft", "1500");
    storeText("MainTop", "3000");
    storeText("MainWidth", "9000");
    storeText("MainHeight", "7500");
    frmMain form;
    form.show();
    // Shown normally first, so the window has an ordinary geometry before it is minimized.
    form.showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(form.isMinimized());
    // Taken while minimized, to show that the later resize runs no layout on the list.
    const QRect listBefore = form.lvwLinks->geometry();
    form.resize(300, 250); // while minimized: no spring-back to 6000 twips and no layout pass
    QApplication::processEvents();
    // 300 by 250 is under the 400-pixel minimum but is kept, because the minimum is not applied
    // while minimized.
    EXPECT_EQ(form.size(), QSize(300, 250));
    EXPECT_EQ(form.lvwLinks->geometry(), listBefore);
    EXPECT_TRUE(form.close());
    // The seeded twips are still stored, not 4500 by 3750 from the minimized size: closing while
    // minimized leaves the saved placement as it was.
    EXPECT_EQ(storedText("MainLeft"), "1500");
    EXPECT_EQ(storedText("MainTop"), "3000");
    EXPECT_EQ(storedText("MainWidth"), "9000");
    EXPECT_EQ(storedText("MainHeight"), "7500");
}

TEST_F(MainWindowTest, StoreErrorOnExitStillCloses)
{
    // A regular file named "file" in the temporary folder. A store path beneath it can never be
    // created.
    const QString blocker = testenv::makeTempDir(QStringLiteral("blocked")) + QStringLiteral("/file");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    frmMain form;
    form.show();
    // Installed only after the form is built, so only the save on close meets the broken store.
    registry::Store broken((blocker + QStringLiteral("/registry")).toStdString());
    setSettingsStore(&broken);
    // close() still returns true and shows no message, even though saving the placement fails.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(m_dialogs.log().empty());
}

TEST_F(MainWindowTest, ResizeBelowSixThousandTwipsSpringsBack)
{
    // Width and height each spring back to 400 pixels (6000 twips at 15 per pixel) when below it.
    // The value 400 itself and anything larger are kept.
    const struct {
        QSize asked;
        QSize expected;
    } cases[] = {
        {{300, 700}, {400, 700}},
        {{700, 250}, {700, 400}},
        {{100, 100}, {400, 400}},
        {{400, 400}, {400, 400}},
        {{650, 480}, {650, 480}},
    };
    frmMain form;
    form.show();
    // One form is resized through all cases in order, so each case starts from the size the
    // previous case left.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked.width()) + "x" + std::to_string(c.asked.height()));
        form.resize(c.asked);
        QApplication::processEvents();
        EXPECT_EQ(form.size(), c.expected);
        // The list and the thumbnail area share what the two bars leave.
        EXPECT_GE(form.lvwLinks->height(), 0);
        // EXPECT_GE also guards against the layout giving the list a negative height at the
        // 400-pixel minimum.
        EXPECT_EQ(form.lvwLinks->height(), form.thumbnailsArea->height());
    }
}

TEST_F(MainWindowTest, NewAsksOnlyFromTwoRows)
{
    // With 0 or 1 rows New clears without asking, so the scripted Cancel is never read. From 2
    // rows the answer decides, and only Yes clears.
    const struct {
        int rows;
        int answer;
        bool asks;
        bool cleared;
    } cases[] = {
        {0, vbCancel, false, true},
        {1, vbCancel, false, true},
        {2, vbNo, true, false},
        {2, vbCancel, true, false},
        {2, vbYes, true, true},
        {5, vbYes, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, answer " + std::to_string(c.answer));
        // A fresh form per case, so the rows and the label start from this case's values only.
        WatchedMain form;
        addRows(form, c.rows);
        // The total label is set by hand because addRows leaves it alone. A clear must turn it
        // into "-", and a refused clear must keep the number.
        form.lblTotalLocalLinks->setText(QString::number(c.rows));
        CurrentListFile = QStringLiteral("/lists/last.txt");
        int loads = 0;
        // Runs inside openLoad, which New reaches only after clearing. The list must already be
        // empty here, and loads counts one call per clear.
        form.onLoad = [&](frmMain& owner) {
            EXPECT_EQ(&owner, &form);
            EXPECT_EQ(owner.lvwLinks->rowCount(), 0);
            ++loads;
        };
        m_dialogs.clearLog();
        // One answer is pushed in every case, whether or not a box will be shown. The else branch
        // below consumes it when no box was shown.
        m_dialogs.pushMsgBox(c.answer);
        form.button(Command::New)->trigger();
        const auto boxes = m_dialogs.calls(ScriptedDialogProvider::Kind::MsgBox);
        ASSERT_EQ(boxes.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(boxes[0].text, QStringLiteral("Clear current URL list?"));
            EXPECT_EQ(boxes[0].style, 51);
            EXPECT_EQ(boxes[0].title, QString());
        } else {
            // The unused scripted answer must not leak into the next case.
            m_dialogs.msgBox(nullptr, QString(), 0, QString());
        }
        EXPECT_EQ(form.lvwLinks->rowCount(), c.cleared ? 0 : c.rows);
        EXPECT_EQ(loads, c.cleared ? 1 : 0);
        // A clear also forgets the current list file name, while a refused clear keeps it.
        EXPECT_EQ(CurrentListFile, c.cleared ? QString() : QStringLiteral("/lists/last.txt"));
        EXPECT_EQ(form.lblTotalLocalLinks->text(), c.cleared ? QStringLiteral("-") : QString::number(c.rows));
    }
}

TEST_F(MainWindowTest, SaveFollowsTheRowsAfterNewAndAdd)
{
    WatchedMain form;
    // A new form with no rows starts with Save disabled.
    EXPECT_FALSE(form.button(Command::Save)->isEnabled());
    // Adds one row and calls UpdateRowCount, so after Add the total, the To field and the Save
    // button all reflect one row.
    form.onLoad = [](frmMain& owner) {
        AppendLinkRow(owner.lvwLinks, QStringLiteral("a"), QStringLiteral("http://a.example/"));
        owner.UpdateRowCount();
    };
    form.button(Command::Add)->trigger();
    EXPECT_TRUE(form.button(Command::Save)->isEnabled());
    EXPECT_EQ(form.lblTotalLocalLinks->text(), QStringLiteral("1"));
    EXPECT_EQ(form.txtStartLinksTo->text(), QStringLiteral("1"));
    // Cleared so that New's own call to openLoad adds nothing and the list stays empty.
    form.onLoad = nullptr;
    form.button(Command::New)->trigger(); // one row: no question
    EXPECT_FALSE(form.button(Command::Save)->isEnabled());

    form.opened.clear();
    // Called directly, past the disabled button. With no rows it opens nothing; after one row is
    // added it opens the save window once.
    form.cmdSave();
    EXPECT_EQ(form.opened.count(QStringLiteral("frmSave")), 0); // nothing to save
    addRows(form, 1);
    form.cmdSave();
    EXPECT_EQ(form.opened.count(QStringLiteral("frmSave")), 1);
}

TEST_F(MainWindowTest, WindowCommandsCallTheirOpeners)
{
    WatchedMain form;
    addRows(form, 1);
    // Triggered through their toolbar buttons. About has no toolbar button, so it is reached
    // through its menu item.
    for (Command c : {Command::Settings, Command::Shot, Command::View, Command::Help})
        form.button(c)->trigger();
    form.menuItem(Command::About)->trigger();
    form.cmdSave(); // the Save button is enabled only after New or Add
    EXPECT_EQ(form.opened,
        (QStringList {QStringLiteral("frmSettings"), QStringLiteral("frmShot"), QStringLiteral("frmViewer"),
            QStringLiteral("frmHelp"), QStringLiteral("frmAbout"), QStringLiteral("frmSave")}));
    // None of these commands shows a message box, and opening their windows leaves the single row
    // untouched.
    EXPECT_TRUE(m_dialogs.log().empty());
    EXPECT_EQ(form.lvwLinks->rowCount(), 1);
}

// The list and settings windows: each command shows its own window, modal, owned by the main
// window and centred over it, from the toolbar and from the menus.
TEST_F(MainWindowTest, ListAndSettingsCommandsShowTheirWindowsModalOverTheMainWindow)
{
    frmMain form;
    form.setGeometry(0, 0, 800, 600); // the whole offscreen desktop: every window fits over it
    form.show();
    addRows(form, 2);
    // Enabled by hand because the rows were added without New or Add, which are what enable Save.
    form.button(Command::Save)->setEnabled(true);
    form.menuItem(Command::Save)->setEnabled(true);
    const struct {
        const char* name;
        // A pointer to member function, so each case picks either the toolbar action or the menu
        // item for the same command.
        QAction* (frmMain::*place)(Command) const;
        Command command;
        const char* window;
    } cases[] = {
        {"AddButton", &frmMain::button, Command::Add, "frmLoad"},
        {"AddMenu", &frmMain::menuItem, Command::Add, "frmLoad"},
        {"SaveButton", &frmMain::button, Command::Save, "frmSave"},
        {"SaveMenu", &frmMain::menuItem, Command::Save, "frmSave"},
        {"SettingsButton", &frmMain::button, Command::Settings, "frmSettings"},
        {"SettingsMenu", &frmMain::menuItem, Command::Settings, "frmSettings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        QWidget* owner = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        QPoint centre;
        QSize frame;
        // Runs instead of each modal dialog. It records the dialog's name, owner, modality and
        // frame, then returns Rejected, so every command ends as cancelled.
        m_dialogs.onModal = [&](QDialog& d) {
            frame = d.frameGeometry().size();
            shown = d.objectName();
            owner = d.parentWidget();
            modality = d.windowModality();
            centre = d.frameGeometry().center();
            return int(QDialog::Rejected);
        };
        (form.*c.place)(c.command)->trigger();
        EXPECT_EQ(shown, QString::fromUtf8(c.window));
        EXPECT_EQ(owner, &form);
        EXPECT_EQ(modality, Qt::ApplicationModal);
        // A window larger than the desktop is kept on it rather than centred.
        if (frame.width() <= form.screen()->availableGeometry().width()
            && frame.height() <= form.screen()->availableGeometry().height()) {
            // Allows a Manhattan distance of up to two pixels between the centres. On failure, the
            // streamed coordinates show where the dialog's centre actually was.
            EXPECT_LE((centre - form.geometry().center()).manhattanLength(), 2) << centre.x() << "," << centre.y();
        }
        EXPECT_EQ(form.lvwLinks->rowCount(), 2); // cancelled: the list is as it was
    }
    // Reset because the lambda captures this test's locals by reference and must not run after
    // they are gone.
    m_dialogs.onModal = nullptr;
}

TEST_F(MainWindowTest, MenusAndToolbarRunTheSameCommands)
{
    WatchedMain form;
    addRows(form, 1);
    // Enabled by hand so Save's button and menu item can be triggered with only one row added.
    form.button(Command::Save)->setEnabled(true);
    form.menuItem(Command::Save)->setEnabled(true);
    // menuText is the item's text with its & mnemonic, and caption is the toolbar button's text.
    // opens is null for the run commands, which are only checked for where they sit and what they
    // say.
    const struct {
        const char* menu;
        Command command;
        const char* menuText;
        const char* caption;
        const char* opens;
    } cases[] = {
        {"mnuFile", Command::Add, "&Add", "Add", "frmLoad"},
        {"mnuFile", Command::Save, "&Save", "Save", "frmSave"},
        {"mnuConfig", Command::Settings, "Settings", "Settings", "frmSettings"},
        {"mnuAction", Command::Start, "&Start", "Start", nullptr},
        {"mnuAction", Command::Pause, "&Pause", "Pause", nullptr},
        {"mnuAction", Command::Stop, "Stop", "Stop", nullptr},
        {"mnuTools", Command::View, "Thumbnails Browser", "Thumbs", "frmViewer"},
        {"mnuTools", Command::Shot, "Tavrine", "Shot", "frmShot"},
        // Last: New with one row empties the list, after which Save has nothing to save.
        {"mnuFile", Command::New, "&New", "New", "frmLoad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menuText);
        auto* menu = form.findChild<QMenu*>(QString::fromUtf8(c.menu));
        ASSERT_NE(menu, nullptr);
        QAction* item = form.menuItem(c.command);
        QAction* a = form.button(c.command);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(menu->actions().contains(item));
        EXPECT_TRUE(form.tbToolbar->actions().contains(a));
        EXPECT_EQ(item->text(), QString::fromUtf8(c.menuText));
        // The caption is read from the QToolButton the toolbar made for the action.
        auto* button = qobject_cast<QToolButton*>(form.tbToolbar->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
        if (!c.opens) continue;
        // The button and the menu item open the same window.
        form.opened.clear();
        // Button first, then menu item. Both must record the same window, giving a list of two
        // equal names; for New the first trigger empties the list, so the second one does not ask
        // either.
        a->trigger();
        item->trigger();
        EXPECT_EQ(form.opened, QStringList(2, QString::fromUtf8(c.opens)));
    }
    EXPECT_EQ(form.button(Command::View)->toolTip(), QStringLiteral("Vew your images folder thumbnails"));
    // The Retry menu item is a separate action from the Retry button, and the toolbar holds only
    // the button.
    EXPECT_FALSE(form.tbToolbar->actions().contains(form.menuItem(Command::Retry)));
    // The Help menu: a separator, then About; Exit ends the File menu.
    const QList<QAction*> help = form.findChild<QMenu*>(QStringLiteral("mnuHelp"))->actions();
    // Exactly two entries, so no other action may appear in the Help menu.
    ASSERT_EQ(help.size(), 2);
    EXPECT_TRUE(help[0]->isSeparator());
    EXPECT_EQ(help[1], form.menuItem(Command::About));
    EXPECT_EQ(help[1]->text(), QStringLiteral("&About "));
    EXPECT_EQ(form.findChild<QMenu*>(QStringLiteral("mnuFile"))->actions().last()->text(), QStringLiteral("E&xit"));
}

// During a run the Tools, Help and Settings items open their windows; New, Add, Save, Start and
// Retry are refused from the menus and from code alike.
TEST_F(MainWindowTest, MenusStayUsableDuringARun)
{
    WatchedMain form;
    form.show();
    addRows(form, 3);
    QString menusRunning, menusStopped;
    int rowsInRun = 0;
    // Start calls the runner to do the run. Here the runner inspects and triggers commands while
    // the form counts as running, then asks to stop.
    setBatchRunner([&](frmMain& f) {
        //                 New Add Set Save Start Pause Stop Retry Shot View About Exit
        menusRunning = menuStates(f);
        for (Command c : {Command::Shot, Command::View, Command::Settings, Command::About})
            f.menuItem(c)->trigger();
        for (Command c : {Command::New, Command::Add, Command::Save, Command::Start, Command::Retry})
            f.runCommand(c);
        rowsInRun = f.lvwLinks->rowCount();
        // After Stop, both Pause and Stop are off in the menus while the run is still inside the
        // runner.
        f.menuItem(Command::Stop)->trigger();
        menusStopped = menuStates(f);
    });
    form.button(Command::Start)->trigger();
    EXPECT_EQ(menusRunning, QStringLiteral("001001101111"));
    EXPECT_EQ(form.opened,
        (QStringList {QStringLiteral("frmShot"), QStringLiteral("frmViewer"), QStringLiteral("frmSettings"),
            QStringLiteral("frmAbout")}));
    EXPECT_EQ(rowsInRun, 3);
    EXPECT_EQ(menusStopped, QStringLiteral("001000001111"));
    // The stop request is still set after the runner has returned.
    EXPECT_TRUE(form.runState().StopRequested);
    // Idle again: the menus follow the buttons.
    EXPECT_EQ(menuStates(form), QStringLiteral("111110001111"));
}

TEST_F(MainWindowTest, ToolbarAndMenusInIdleRunningAndPausedStates)
{
    frmMain form;
    form.show();
    //                          New Add Set Save Start Pause Stop Retry Shot View Help mnuRetry
    EXPECT_EQ(states(form), QStringLiteral("111010011110"));
    addRows(form, 3);
    QString running, paused, resumed;
    bool rangeEnabled = true;
    setBatchRunner([&](frmMain& f) {
        running = states(f);
        // Read inside the runner. The range fields and the skip option must all be disabled while
        // running.
        rangeEnabled
            = f.txtStartLinksFrom->isEnabled() || f.txtStartLinksTo->isEnabled() || f.chkSkipExisting->isEnabled();
        // Pause toggles. The first trigger sets PauseRequested and changes the caption to Resume;
        // the second clears it and restores Pause. The enabled states stay the running ones
        // throughout.
        f.button(Command::Pause)->trigger();
        paused = states(f) + f.button(Command::Pause)->iconText();
        EXPECT_TRUE(f.runState().PauseRequested);
        f.button(Command::Pause)->trigger();
        resumed = states(f) + f.button(Command::Pause)->iconText();
        EXPECT_FALSE(f.runState().PauseRequested);
    });
    form.button(Command::Start)->trigger();
    EXPECT_EQ(running, QStringLiteral("001001100000"));
    EXPECT_FALSE(rangeEnabled);
    EXPECT_EQ(paused, QStringLiteral("001001100000Resume"));
    EXPECT_EQ(resumed, QStringLiteral("001001100000Pause"));
    // Back to idle; the run's end enables Save with the other toolbar commands.
    EXPECT_EQ(states(form), QStringLiteral("111110011110"));
    EXPECT_TRUE(form.txtStartLinksFrom->isEnabled());
    EXPECT_TRUE(form.chkSkipExisting->isEnabled());
}

TEST_F(MainWindowTest, StartRefusesASecondRunInsideTheFirst)
{
    frmMain form;
    addRows(form, 2);
    int runs = 0;
    // Each nested call is made while the first run is active. None may start a second run, clear
    // the list, add to it or show a message.
    setBatchRunner([&](frmMain& f) {
        ++runs;
        f.cmdStart();
        f.cmdRetry();
        f.cmdNew();
        f.cmdAdd();
    });
    form.cmdStart();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form.lvwLinks->rowCount(), 2);
    EXPECT_TRUE(m_dialogs.log().empty());
}

TEST_F(MainWindowTest, StopRestoresThePauseCaption)
{
    frmMain form;
    form.show();
    addRows(form, 2);
    bool noticeShown = false;
    setBatchRunner([&](frmMain& f) {
        // An ASSERT inside the lambda returns only from the lambda. A failure here skips the rest
        // of the runner body, but the test continues.
        f.button(Command::Pause)->trigger();
        ASSERT_EQ(f.button(Command::Pause)->iconText(), QStringLiteral("Resume"));
        f.button(Command::Stop)->trigger();
        EXPECT_EQ(f.button(Command::Pause)->iconText(), QStringLiteral("Pause"));
        EXPECT_FALSE(f.button(Command::Pause)->isEnabled());
        EXPECT_FALSE(f.button(Command::Stop)->isEnabled());
        EXPECT_FALSE(f.runState().PauseRequested);
        EXPECT_TRUE(f.runState().StopRequested);
        // Stop shows the wait notice while the run is still in progress.
        noticeShown = f.waitNotice()->isVisible();
    });
    form.cmdStart();
    EXPECT_TRUE(noticeShown);
    EXPECT_EQ(form.button(Command::Pause)->iconText(), QStringLiteral("Pause"));
    // No frmMsg remains among the form's children once the run has returned.
    EXPECT_EQ(form.findChild<frmMsg*>(), nullptr); // the notice is gone after the run
}

TEST_F(MainWindowTest, AbortOnTheNoticeSetsTheFlag)
{
    frmMain form;
    form.show();
    // Shown outside any run, so only the notice's own label and Abort button are exercised.
    form.showWaitNotice();
    frmMsg* msg = form.waitNotice();
    // Found by object name to check that the thread count starts at "0" before setWorkingThreads
    // changes it.
    EXPECT_EQ(msg->findChild<QLabel*>(QStringLiteral("lblWorkingThreads"))->text(), QStringLiteral("0"));
    msg->setWorkingThreads(3);
    EXPECT_EQ(msg->lblWorkingThreads->text(), QStringLiteral("3"));
    msg->cmdAbort->click();
    // Lets any queued handling of the click run before the flag is checked.
    QApplication::processEvents();
    EXPECT_TRUE(form.runState().AbortRequested);
}

TEST_F(MainWindowTest, RetryLeavesSkipExistingUnchecked)
{
    // Both starting states. Retry has Skip existing checked during the run and unchecked
    // afterwards, whatever it was before.
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        frmMain form;
        addRows(form, 2);
        form.chkSkipExisting->setChecked(before);
        bool duringRun = false;
        setBatchRunner([&](frmMain& f) { duringRun = f.chkSkipExisting->isChecked(); });
        form.button(Command::Retry)->trigger();
        EXPECT_TRUE(duringRun);
        EXPECT_FALSE(form.chkSkipExisting->isChecked());
    }
}

TEST_F(MainWindowTest, CloseDuringARunWaitsForTheRunToReturn)
{
    auto* form = new frmMain;
    form->setAttribute(Qt::WA_DeleteOnClose);
    // QPointer becomes null when the form is deleted, which is how the test sees the deferred
    // delete happen.
    QPointer<frmMain> alive(form);
    form->show();
    form->move(15, 30);
    form->resize(600, 450);
    QApplication::processEvents();
    addRows(*form, 2);
    bool stillOpenInsideRun = false;
    setBatchRunner([&](frmMain& f) {
        // close() inside the run is refused and returns false, but it sets both the stop and the
        // abort requests.
        EXPECT_FALSE(f.close());
        stillOpenInsideRun = f.isVisible();
        EXPECT_TRUE(f.runState().StopRequested);
        EXPECT_TRUE(f.runState().AbortRequested);
    });
    form->cmdStart();
    EXPECT_TRUE(stillOpenInsideRun);
    ASSERT_TRUE(alive);
    QApplication::processEvents();
    // Deferred deletes are sent explicitly because processEvents alone does not run them here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive); // closed (and deleted) once the run had returned
    // The close that follows the run saves the placement: 600 pixels wide gives 9000 twips, and
    // left 15 gives 225.
    EXPECT_EQ(storedText("MainWidth"), "9000");
    EXPECT_EQ(storedText("MainLeft"), "225");
}

TEST_F(MainWindowTest, RowDoubleClickOpensOnlyWebAddresses)
{
    // Only http and https addresses are opened. A file URL, a plain path and empty text are not.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://example.com/page", true},
        {"https://example.org/", true},
        {"file:///etc/passwd", false},
        {"/home/user/list.txt", false},
        {"", false},
    };
    frmMain form;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Each case appends a new row to the same form; only the double-clicked item's URL
        // matters.
        QTreeWidgetItem* item = AppendLinkRow(form.lvwLinks, QStringLiteral("id"), QString::fromUtf8(c.url));
        // The status text is cleared so the check below sees only this double-click's message.
        form.setStatusText(QString());
        m_dialogs.clearLog();
        form.lvwLinks->setCurrentItem(item);
        // Emitted directly with the URL column, so the test does not have to locate the row on
        // screen.
        emit form.lvwLinks->itemDoubleClicked(item, kColUrl);
        EXPECT_EQ(m_dialogs.openedUrls(), c.opened ? QStringList {QString::fromUtf8(c.url)} : QStringList {});
        // A text that is no web address is not opened and says so; an empty one does nothing.
        EXPECT_EQ(form.statusText().isEmpty(), c.opened || QByteArray(c.url).isEmpty());
    }
}

TEST_F(MainWindowTest, ClearStatsAndRowCount)
{
    frmMain form;
    addRows(form, 7);
    // Sets the total to the row count and the range From and To to 1 and 7.
    form.UpdateRowCount();
    EXPECT_EQ(form.lblTotalLocalLinks->text(), QStringLiteral("7"));
    EXPECT_EQ(form.txtStartLinksFrom->text(), QStringLiteral("1"));
    EXPECT_EQ(form.txtStartLinksTo->text(), QStringLiteral("7"));
    form.lblDoneCount->setText(QStringLiteral("5"));
    // Resets every count label to "-" and sets To back to 1.
    form.ClearStats();
    for (QLabel* l : {form.lblTotalLocalLinks, form.lblProgress, form.lblSelectedLinks, form.lblDoneCount,
             form.lblSuccessCount, form.lblErrorsCount})
        EXPECT_EQ(l->text(), QStringLiteral("-")) << l->objectName().toStdString();
    EXPECT_EQ(form.txtStartLinksTo->text(), QStringLiteral("1"));
}

} // namespace
