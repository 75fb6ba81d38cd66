// The URL list window and the save window, driven offscreen through their buttons.
#include "dialogs/dialog_provider.h"
#include "file_size_limit.h"
#include "main/globals.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "qstring_print.h"
#include "settings/registry_access.h"
#include "settings/settings.h"
#include "support/pump_clock.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "urllist/frm_load.h"
#include "urllist/frm_save.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using testfiles::readAll;
using testfiles::writeAll;

using namespace app;

namespace {

// Extensions the load skips, restored by SetUp before every test. Matching keeps case: a.zip and
// p.zip are dropped while a.ZIP is loaded.
const QString kDefaultIgnore
    = QStringLiteral(".exe,.zip,.tar,.gz,.tgz,.rar,.gif,.jpg,.JIF,.JPEG,.JPE,.jng,.bmp,.ico,.png,.tif,.tiff,.tiff,.pcd,"
                     ".pcx,.psd,.wbmp,.xbm,.xpm,.ras,.sgi,.tga,.ppm,.pgm,.pbm,.mng,.koa,.iff,.lbm,.hdr,.g3,.dds,.cut");

// One list row as the tests compare it: key, number column, ID and URL. The defaulted == lets
// whole rows and whole lists be checked in one EXPECT_EQ.
struct Row {
    QString key, number, id, url;
    bool operator==(const Row&) const = default;
};

// Found by argument-dependent lookup, so a failing Row comparison prints its four fields instead
// of raw bytes.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << "{" << r.key.toStdString() << " " << r.number.toStdString() << " \"" << r.id.toStdString() << "\" \""
        << r.url.toStdString() << "\"}";
}

// Reads every top-level item back in display order. The key comes from LinkRowKey rather than a
// column, and in these tests it runs K1, K2 and so on in append order.
QList<Row> rowsOf(const QTreeWidget& list)
{
    QList<Row> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        rows.append({LinkRowKey(item), item->text(kColNumber), item->text(kColId), item->text(kColUrl)});
    }
    return rows;
}

// An accepted file-dialog answer for the scripted provider, with the filter index fixed at 2 for
// every choice.
FileDialogResult chosen(const QString& name)
{
    FileDialogResult r;
    r.accepted = true;
    r.fileName = name;
    r.filterIndex = 2;
    return r;
}

// Each test starts from known settings and an empty scripted provider, with a list that already
// holds `preRows` rows.
class UrlListWindows : public ::testing::Test {
protected:
    // Settings and the list globals are process-wide, so the generators, output folder, last list
    // file and format are reset here; otherwise one test's stored choices would leak into the
    // next.
    void SetUp() override
    {
        settings().IgnoreFiles = kDefaultIgnore;
        settings().OutputFolder = QStringLiteral("/srv/shots/");
        settings().OutputGenerator = 0;
        settings().OutputGenerator1 = 0;
        CurrentListFile.clear();
        CurrentListFormat = 0;
        m_list.setColumnCount(4);
        // A fresh temporary folder for each test's files.
        m_dir = testenv::makeTempDir("win");
    }

    void addRows(int n, const QString& prefix = QStringLiteral("pre"))
    {
        for (int i = 1; i <= n; ++i)
            AppendLinkRow(&m_list, prefix + QString::number(i), "http://" + prefix + QString::number(i) + ".test/");
    }

    ScriptedDialogProvider m_dialogs;
    // Every dialog the windows open is routed to m_dialogs while this guard lives, and an answer
    // not pushed beforehand acts as Cancel. It is declared after m_dialogs, so it is destroyed
    // before the provider it points at.
    ScopedDialogProvider m_guard {&m_dialogs};
    QTreeWidget m_list;
    QString m_dir;
    // Counts calls of the rows-added callback handed to frmLoad.
    int m_rowsAddedCalls = 0;
};

// Stored generator choices select the matching combo entries, and an index outside the three
// entries (7 or -1) falls back to the first.
TEST_F(UrlListWindows, LoadWindowOpensWithTheStoredChoices)
{
    const struct {
        const char* name;
        int stored, stored1;
        int index, index1;
    } rows[] = {
        {"Defaults", 0, 0, 0, 0},
        {"HostAndDomain", 2, 1, 2, 1},
        {"OutOfRangeSelectsTheFirst", 7, -1, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        settings().OutputGenerator = r.stored;
        settings().OutputGenerator1 = r.stored1;
        frmLoad w(nullptr, &m_list, {});
        EXPECT_EQ(w.windowTitle(), "URL List");
        EXPECT_TRUE(w.optFormat1->isChecked());
        ASSERT_EQ(w.cboFileGenerator->count(), 3);
        EXPECT_EQ(w.cboFileGenerator->itemText(0), "MD5 hash of the full URL");
        EXPECT_EQ(w.cboFileGenerator1->itemText(2), "Host name of the URL");
        EXPECT_EQ(w.cboFileGenerator->currentIndex(), r.index);
        EXPECT_EQ(w.cboFileGenerator1->currentIndex(), r.index1);
        EXPECT_EQ(w.txtOutputFolder->text(), "/srv/shots/");
        // Load File starts disabled because no file has been picked through Browse yet.
        EXPECT_FALSE(w.cmdLoadFile->isEnabled());
    }
}

// Typing a name is not enough; only a file accepted in the Browse dialog enables Load File. A
// cancelled Browse leaves both the typed text and the disabled button.
TEST_F(UrlListWindows, OnlyBrowseEnablesLoadFile)
{
    frmLoad w(nullptr, &m_list, {});
    w.txtFilename->setText("/typed/by/hand.txt");
    EXPECT_FALSE(w.cmdLoadFile->isEnabled());

    w.cmdBrowse->click(); // unanswered: Cancel
    EXPECT_EQ(w.txtFilename->text(), "/typed/by/hand.txt");
    EXPECT_FALSE(w.cmdLoadFile->isEnabled());

    m_dialogs.pushOpenFile(chosen("/picked/list.txt"));
    w.cmdBrowse->click();
    EXPECT_EQ(w.txtFilename->text(), "/picked/list.txt");
    EXPECT_TRUE(w.cmdLoadFile->isEnabled());
    // Both clicks reached the dialog, the cancelled one included, and the second carries the
    // window's open title.
    const auto opens = m_dialogs.calls(ScriptedDialogProvider::Kind::OpenFile);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].text, "Open URL List File");
}

// Loading a three-line file into a list of five rows numbers the new rows 6 to 8.
TEST_F(UrlListWindows, LoadedRowsFollowTheExistingOnes)
{
    addRows(5);
    const QString file = m_dir + "/three.txt";
    ASSERT_TRUE(writeAll(file, "http://a.example.org/one\nhttp://a.example.org/two\nhttp://b.example.net/x\n"));
    frmLoad w(nullptr, &m_list, [this] { ++m_rowsAddedCalls; });
    // Index 2 is the host-name generator, so the expected IDs below are the URLs' hosts.
    w.cboFileGenerator->setCurrentIndex(2);
    m_dialogs.pushOpenFile(chosen(file));
    w.cmdBrowse->click();
    w.cmdLoadFile->click();

    const QList<Row> rows = rowsOf(m_list);
    // Three new rows after five existing ones: numbers and keys continue at 6 instead of
    // restarting at 1.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[5], (Row {"K6", "6", "a.example.org", "http://a.example.org/one"}));
    EXPECT_EQ(rows[6], (Row {"K7", "7", "a.example.org", "http://a.example.org/two"}));
    EXPECT_EQ(rows[7], (Row {"K8", "8", "b.example.net", "http://b.example.net/x"}));
    EXPECT_EQ(rows[0].key, "K1");
    // The callback runs once for the whole file, not once per row.
    EXPECT_EQ(m_rowsAddedCalls, 1);
    // After a load the name box is emptied, Load File stays disabled until the next Browse, and
    // the window remains enabled.
    EXPECT_TRUE(w.txtFilename->text().isEmpty());
    EXPECT_FALSE(w.cmdLoadFile->isEnabled());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(settings().OutputGenerator, 2);
    // The choice is written both to settings and to the stored app settings; the "x" default would
    // show if nothing had been written.
    EXPECT_EQ(ReadAppSetting("OutputGenerator", automation::Variant("x")).toQString(), "2");

    // Cancel afterwards keeps the rows and the stored generator.
    w.cmdCancel->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(m_list.topLevelItemCount(), 8);
    EXPECT_EQ(ReadAppSetting("OutputGenerator", automation::Variant("x")).toQString(), "2");
}

TEST_F(UrlListWindows, LoadByFormatAndLineEnd)
{
    const struct {
        const char* name;
        int option; // 0-2: optFormat1..3
        QByteArray bytes;
        QList<Row> rows;
    } cases[] = {
        {"UrlOnlyCrLf", 0, "http://www.example.com/\r\nwww.\r\nhttp://x.test/a.zip\r\nhttp://x.test/a.ZIP",
            {{"K1", "1", "f1777111f5d0f1c81ffa04de751128fa", "http://www.example.com/"},
                {"K2", "2", "d7d4ddda5f7c579b680e4f68decf465a", "http://x.test/a.ZIP"}}},
        {"PipeCr", 1, "a|http://a.test/|c\rnopipe\rb|http://www.\rk|http://k.test/\r",
            {{"K1", "1", "a", "http://a.test/"}, {"K2", "2", "k", "http://k.test/"}}},
        {"CommaLf", 2, "k,http://x.test/?a=1,2\n,http://noid.test/\n\n id ,http://www.\n",
            {{"K1", "1", "k", "http://x.test/?a=1"}, {"K2", "2", "", "http://noid.test/"}}},
        {"Cp1252", 1, "caf\xE9|http://www.example.com/caf\xE9.html\r\n",
            {{"K1", "1", QString::fromUtf8("caf\xC3\xA9"),
                QString::fromUtf8("http://www.example.com/caf\xC3\xA9.html")}}},
        {"Utf8", 1, "caf\xC3\xA9|http://www.example.com/caf\xC3\xA9.html\n",
            {{"K1", "1", QString::fromUtf8("caf\xC3\xA9"),
                QString::fromUtf8("http://www.example.com/caf\xC3\xA9.html")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied per case, so every case numbers its rows from K1.
        m_list.clear();
        const QString file = m_dir + "/" + c.name + ".txt";
        ASSERT_TRUE(writeAll(file, c.bytes));
        frmLoad w(nullptr, &m_list, {});
        (c.option == 0 ? w.optFormat1 : c.option == 1 ? w.optFormat2 : w.optFormat3)->setChecked(true);
        m_dialogs.pushOpenFile(chosen(file));
        w.cmdBrowse->click();
        w.cmdLoadFile->click();
        EXPECT_EQ(rowsOf(m_list), c.rows);
    }
}

// A blank name, a missing file and a folder are all ignored without a message: no rows and no
// callback. The name box keeps the name, trimmed.
TEST_F(UrlListWindows, MissingOrEmptyFileNameDoesNothing)
{
    const QString names[] = {"   ", m_dir + "/missing.txt", m_dir};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        frmLoad w(nullptr, &m_list, [this] { ++m_rowsAddedCalls; });
        m_dialogs.pushOpenFile(chosen(name));
        w.cmdBrowse->click();
        w.cmdLoadFile->click();
        EXPECT_EQ(m_list.topLevelItemCount(), 0);
        EXPECT_EQ(m_rowsAddedCalls, 0);
        EXPECT_TRUE(m_dialogs.calls(ScriptedDialogProvider::Kind::MsgBox).empty());
        EXPECT_EQ(w.txtFilename->text(), name.trimmed());
    }
}

// A file that exists but cannot be read is reported; the window stays usable.
TEST_F(UrlListWindows, UnreadableFileIsReported)
{
    addRows(1);
    frmLoad w(nullptr, &m_list, {});
    // This path exists but cannot be read like a plain file, unlike the missing names above, so it
    // is the case that reaches the message box.
    m_dialogs.pushOpenFile(chosen("/proc/self/mem"));
    w.cmdBrowse->click();
    w.cmdLoadFile->click();
    EXPECT_EQ(m_list.topLevelItemCount(), 1);
    const auto boxes = m_dialogs.calls(ScriptedDialogProvider::Kind::MsgBox);
    // Exactly one message, and it names the file. The existing row is untouched and Load File is
    // disabled again.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("/proc/self/mem"));
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.cmdLoadFile->isEnabled());
}

TEST_F(UrlListWindows, PastedAddressesAreTrimmedAndKeepPlaceholders)
{
    addRows(2);
    frmLoad w(nullptr, &m_list, [this] { ++m_rowsAddedCalls; });
    w.cboFileGenerator1->setCurrentIndex(0);
    w.txtURLList->setPlainText("  http://www.example.com/  \n\nwww.\nhttp://www.\nhttps://x.test/p.zip\n");
    w.cmdAddURLs->click();
    const QList<Row> rows = rowsOf(m_list);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[2], (Row {"K3", "3", "f1777111f5d0f1c81ffa04de751128fa", "http://www.example.com/"}));
    EXPECT_EQ(rows[3], (Row {"K4", "4", "eecba42edc3dce8d3ee1d9c2f033710c", "www."}));
    EXPECT_EQ(rows[4], (Row {"K5", "5", "5b234b3be382253d4b4c5aab31b5973e", "http://www."}));
    // The paste box is emptied, the callback runs once for the batch, and the generator is written
    // to the stored settings.
    EXPECT_TRUE(w.txtURLList->toPlainText().isEmpty());
    EXPECT_EQ(m_rowsAddedCalls, 1);
    EXPECT_EQ(ReadAppSetting("OutputGenerator1", automation::Variant("x")).toQString(), "0");

    // Blanks only: nothing happens, the generator is not stored.
    w.cboFileGenerator1->setCurrentIndex(1);
    w.txtURLList->setPlainText("   ");
    w.cmdAddURLs->click();
    EXPECT_EQ(m_list.topLevelItemCount(), 5);
    EXPECT_EQ(m_rowsAddedCalls, 1);
    // Selecting index 1 alone stores nothing; the choice is written only by a paste that adds
    // rows.
    EXPECT_EQ(settings().OutputGenerator1, 0);
}

// Rows on both sides of multiples of 100 keep their order: index 99 holds K100 and index 249 holds
// K250.
TEST_F(UrlListWindows, ManyPastedRowsAreNumberedInOrder)
{
    QString text;
    for (int i = 1; i <= 250; ++i)
        text += "http://r" + QString::number(i) + ".test/\n";
    frmLoad w(nullptr, &m_list, {});
    w.cboFileGenerator1->setCurrentIndex(2);
    w.txtURLList->setPlainText(text);
    w.cmdAddURLs->click();
    ASSERT_EQ(m_list.topLevelItemCount(), 250);
    EXPECT_EQ(rowsOf(m_list)[249], (Row {"K250", "250", "r250.test", "http://r250.test/"}));
    EXPECT_EQ(rowsOf(m_list)[99].key, "K100");
}

TEST_F(UrlListWindows, ALongLoadLetsEventsThroughByTimeNotAtEveryHundredthRow)
{
    // Every pump lays the whole list out again: pumping at each 100th row made a long load grow
    // with the square of its rows. The window still lets events through during the load, and the
    // list ends on its last row, but it pumps by elapsed time. A zero-interval timer fires once
    // per pump.
    constexpr int kRows = 20000;
    QString text;
    for (int i = 1; i <= kRows; ++i)
        text += "http://r" + QString::number(i) + ".test/\n";
    // Shown at a fixed size so each pump lays out a visible list and the last-row check below has
    // a viewport.
    m_list.resize(400, 300);
    m_list.show();
    frmLoad w(nullptr, &m_list, {});
    w.cboFileGenerator1->setCurrentIndex(2);
    w.txtURLList->setPlainText(text);
    int pumps = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++pumps; });
    tick.start();
    // The handler runs synchronously, so tick can only time out while the load itself pumps
    // events.
    w.cmdAddURLs_Click();
    tick.stop();
    ASSERT_EQ(m_list.topLevelItemCount(), kRows);
    EXPECT_EQ(rowsOf(m_list)[kRows - 1], (Row {"K20000", "20000", "r20000.test", "http://r20000.test/"}));
    EXPECT_EQ(rowsOf(m_list)[9999].key, "K10000");
    EXPECT_GE(pumps, 1);
    // At least one pump shows events still get through. Fewer than 20000 / 200 = 100 pumps is far
    // below the 200 that one pump every 100 rows would give.
    EXPECT_LT(pumps, kRows / 200);
    // The last row is in view.
    QTreeWidgetItem* last = m_list.topLevelItem(kRows - 1);
    // The list was scrolled so the last row's rectangle overlaps the visible viewport.
    EXPECT_TRUE(m_list.viewport()->rect().intersects(m_list.visualItemRect(last)));
}

// OK cleans the typed folder before storing it. Blanks and a "[default]" label are stripped and a
// trailing slash is added. Relative names resolve against AppFolder and "~" against HOME. Text
// that cleans to nothing keeps the previous folder, or gives the default when there is none.
TEST_F(UrlListWindows, OkStoresTheCleanedOutputFolder)
{
    const QString defaultFolder = CleanFolderPath(DefaultOutputFolder());
    // Relative folders mean the program folder and "~" the home folder, never the folder the
    // program happened to be started from.
    const QString home = testenv::makeTempDir("home");
    // HOME and the working directory point at temporary folders, so "~" has a known target and a
    // path resolved against the working directory would not match; both are restored at the end.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    const QString savedCurrent = QDir::currentPath();
    QDir::setCurrent(testenv::makeTempDir("elsewhere"));
    const QString app = AppFolder();
    const struct {
        const char* name;
        QString previous;
        QString typed;
        QString stored;
    } rows[] = {
        {"Relative", "/srv/shots/", "snapshots", app + "snapshots/"},
        {"DotRelative", "/srv/shots/", "./out", app + "out/"},
        {"Home", "/srv/shots/", "~/shots", home + "/shots/"},
        {"Plain", "/srv/shots/", "/tmp/out", "/tmp/out/"},
        {"BlanksAndLabel", "/srv/shots/", "  /tmp/x [default] ", "/tmp/x/"},
        {"AlreadyEnded", "/srv/shots/", "/tmp/y/", "/tmp/y/"},
        {"EmptyKeepsThePrevious", "/srv/shots/", "", "/srv/shots/"},
        {"BlanksKeepThePrevious", "/srv/shots/", "    ", "/srv/shots/"},
        {"OnlyALabelKeepsThePrevious", "/srv/shots/", "[default]", "/srv/shots/"},
        {"EmptyWithoutPreviousIsTheDefault", "", "", defaultFolder},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        settings().OutputFolder = r.previous;
        frmLoad w(nullptr, &m_list, {});
        w.txtOutputFolder->setText(r.typed);
        w.cmdOK->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(settings().OutputFolder, r.stored);
        EXPECT_EQ(ReadAppSetting("OutputFolder", automation::Variant("x")).toQString(), r.stored);
    }
    // The empty-without-previous row stores this default, which ends in "Snapshots/".
    EXPECT_TRUE(defaultFolder.endsWith("Snapshots/"));
    QDir::setCurrent(savedCurrent);
    qputenv("HOME", savedHome);
}

// A chosen folder is shown with a trailing slash added; the second, unanswered dialog counts as a
// cancel.
TEST_F(UrlListWindows, BrowseForFolderFillsTheBox)
{
    frmLoad w(nullptr, &m_list, {});
    m_dialogs.pushFolder("/media/pictures");
    w.cmdBrowseForFolder->click();
    EXPECT_EQ(w.txtOutputFolder->text(), "/media/pictures/");
    w.cmdBrowseForFolder->click(); // Cancel keeps the box
    EXPECT_EQ(w.txtOutputFolder->text(), "/media/pictures/");
    const auto calls = m_dialogs.calls(ScriptedDialogProvider::Kind::Folder);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Select folder");
}

// The save window starts from the last list file and format. A format other than 1 or 2 checks the
// first option, and Save is enabled only when the name box holds text.
TEST_F(UrlListWindows, SaveWindowOpensWithTheLastNameAndFormat)
{
    const struct {
        const char* name;
        QString file;
        int format;
        bool saveEnabled;
    } rows[] = {
        {"Fresh", "", 0, false},
        {"Pipe", "/tmp/a.txt", 1, true},
        {"Comma", "/tmp/b.txt", 2, true},
        {"OutOfRangeIsFormatZero", "/tmp/c.txt", 9, true},
    };
    addRows(1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CurrentListFile = r.file;
        CurrentListFormat = r.format;
        frmSave w(nullptr, &m_list);
        EXPECT_EQ(w.windowTitle(), "Save");
        EXPECT_EQ(w.txtFilename->text(), r.file);
        EXPECT_EQ(w.cmdSave->isEnabled(), r.saveEnabled);
        EXPECT_EQ(w.optFormat1->isChecked(), r.format != 1 && r.format != 2);
        EXPECT_EQ(w.optFormat2->isChecked(), r.format == 1);
        EXPECT_EQ(w.optFormat3->isChecked(), r.format == 2);
        // Save follows later edits to the name box, not just its starting text.
        w.txtFilename->clear();
        EXPECT_FALSE(w.cmdSave->isEnabled());
        w.txtFilename->setText("x");
        EXPECT_TRUE(w.cmdSave->isEnabled());
    }
}

// The progress, the list's scrolling and the events of a save follow the time it takes, not its
// rows: each pump lays the long list out again, and pumping at every 100th row made a save of
// 100,000 rows take ten times its load. With the pumps' clock standing still nothing moves
// however many rows are written; a clock that moves a frame's time at each reading moves the
// progress along the rows.
TEST_F(UrlListWindows, SaveMovesTheProgressByTimeNotByRows)
{
    // Each case gives the row count, the milliseconds the pump clock moves per reading, and
    // whether the progress must move. With a still clock neither 250 nor 20000 rows may give any
    // progress or scroll; at 20 ms a reading, 250 rows must give at least 25 progress values.
    const testenv::PumpCase cases[] = {{250, 0, false}, {20000, 0, false}, {250, 20, true}};
    m_list.resize(400, 300);
    m_list.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.msPerReading << " ms a reading");
        m_list.clear();
        addRows(c.rows);
        frmSave w(nullptr, &m_list);
        QList<int> values;
        int scrolls = 0;
        // Records every progress value and counts moves of the list's scroll bar during the save.
        QObject::connect(w.prgProgressBar, &QProgressBar::valueChanged, [&](int v) { values.append(v); });
        QObject::connect(m_list.verticalScrollBar(), &QScrollBar::valueChanged, [&] { ++scrolls; });
        const QString file = m_dir + QStringLiteral("/%1.txt").arg(c.rows);
        m_dialogs.pushSaveFile(chosen(file));
        w.cmdBrowse->click();
        w.optFormat3->setChecked(true);
        {
            // The fake clock is in force only for the save; it ends with the block, before the
            // checks.
            testenv::ScopedPumpClock clock(c.msPerReading);
            w.cmdSave->click();
        }
        // The scroll counter's lambda holds a reference to this iteration's local, so it is
        // disconnected before the next case clears and refills the list.
        QObject::disconnect(m_list.verticalScrollBar(), nullptr, nullptr, nullptr);
        if (c.moves) {
            // Moving progress must give at least one value per 10 rows, never go backwards and
            // never pass the row count.
            EXPECT_GE(values.size(), c.rows / 10);
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            EXPECT_LE(values.back(), c.rows);
        } else {
            EXPECT_EQ(values, QList<int> {});
            EXPECT_EQ(scrolls, 0);
        }
        // The maximum is set to the row count even when the bar never moves.
        EXPECT_EQ(w.prgProgressBar->maximum(), c.rows);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(CurrentListFile, file);
        // The third option is stored as format 2 and writes each row as "ID,URL" ending in CR LF.
        EXPECT_EQ(CurrentListFormat, 2);
        const QByteArray bytes = readAll(file);
        EXPECT_EQ(bytes.count("\r\n"), c.rows);
        EXPECT_TRUE(bytes.startsWith("pre1,http://pre1.test/\r\npre2,http://pre2.test/\r\n"));
        EXPECT_TRUE(bytes.endsWith(QStringLiteral("pre%1,http://pre%1.test/\r\n").arg(c.rows).toLatin1()));
    }
    const auto saves = m_dialogs.calls(ScriptedDialogProvider::Kind::SaveFile);
    // Each case asked for its file exactly once, through Browse.
    EXPECT_EQ(saves.size(), std::size(cases));
}

// The second save reopens with the first save's file and pipe format and must write byte-identical
// output.
TEST_F(UrlListWindows, SavingTwiceWritesTheSameBytesAndReopensWithThem)
{
    AppendLinkRow(&m_list, "one", "http://a.test/1");
    AppendLinkRow(&m_list, "", "http://empty-id.test/");
    AppendLinkRow(&m_list, "a|b", "http://pipe-in-id.test/");
    const QString file = m_dir + "/twice.txt";
    QByteArray first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Only the first round sets the name; the second must find it in CurrentListFile, left
        // there by the first save.
        if (round == 0) CurrentListFile = file;
        frmSave w(nullptr, &m_list);
        if (round == 0) {
            w.optFormat2->setChecked(true);
        } else {
            EXPECT_EQ(w.txtFilename->text(), file);
            EXPECT_TRUE(w.optFormat2->isChecked());
        }
        w.cmdSave->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        if (round == 0)
            first = readAll(file);
        else
            EXPECT_EQ(readAll(file), first);
    }
    // Rows are written as "ID|URL" with CR LF and no escaping, so an empty ID gives a leading "|"
    // and an ID containing "|" adds a field.
    EXPECT_EQ(first, "one|http://a.test/1\r\n|http://empty-id.test/\r\na|b|http://pipe-in-id.test/\r\n");

    // Loaded back with the same format: the ID that held "|" comes back cut.
    QTreeWidget again;
    again.setColumnCount(4);
    frmLoad load(nullptr, &again, {});
    load.optFormat2->setChecked(true);
    m_dialogs.pushOpenFile(chosen(file));
    load.cmdBrowse->click();
    load.cmdLoadFile->click();
    EXPECT_EQ(rowsOf(again),
        (QList<Row> {
            {"K1", "1", "one", "http://a.test/1"}, {"K2", "2", "", "http://empty-id.test/"}, {"K3", "3", "a", "b"}}));
}

// Format 0 writes only URLs, so the custom ID is lost, and the load assigns a fresh ID from
// generator 0 set in SetUp.
TEST_F(UrlListWindows, FormatZeroSavedAndLoadedGetsNewIds)
{
    AppendLinkRow(&m_list, "custom-id", "http://www.example.com/");
    const QString file = m_dir + "/urls.txt";
    CurrentListFile = file;
    frmSave save(nullptr, &m_list);
    // No option is touched, so the save uses format 0 from SetUp's CurrentListFormat.
    save.cmdSave->click();
    ASSERT_EQ(readAll(file), "http://www.example.com/\r\n");

    QTreeWidget again;
    again.setColumnCount(4);
    frmLoad load(nullptr, &again, {});
    m_dialogs.pushOpenFile(chosen(file));
    load.cmdBrowse->click();
    load.cmdLoadFile->click();
    EXPECT_EQ(rowsOf(again), (QList<Row> {{"K1", "1", "f1777111f5d0f1c81ffa04de751128fa", "http://www.example.com/"}}));
}

// A write cut off by a size limit and a target folder that does not exist must each leave the old
// file intact, create nothing, show one message and leave the window usable.
TEST_F(UrlListWindows, FailedSaveKeepsTheOldFileAndTheWindowUsable)
{
    // At about 24 bytes a row in pipe format, 2000 rows come to over 40,000 bytes, well past the
    // 4096-byte limit set below.
    addRows(2000);
    const QString file = m_dir + "/keep.txt";
    ASSERT_TRUE(writeAll(file, "old|http://old.test/\r\n"));
    const QString missingFolder = m_dir + "/no/such/dir/list.txt";
    const struct {
        const char* name;
        QString target;
        bool limitSize;
    } cases[] = {{"DiskFull", file, true}, {"MissingFolder", missingFolder, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the dialog log so each case counts only its own message box.
        m_dialogs.clearLog();
        CurrentListFile = QStringLiteral("/earlier/list.txt");
        CurrentListFormat = 0;
        frmSave w(nullptr, &m_list);
        w.txtFilename->setText(c.target);
        w.optFormat2->setChecked(true);
        {
            // The size limit applies only inside this block and only in the disk-full case; ok()
            // confirms it took effect before the save relies on it.
            std::optional<testenv::FileSizeLimit> limit;
            if (c.limitSize) {
                limit.emplace(4096);
                ASSERT_TRUE(limit->ok());
            }
            w.cmdSave->click();
        }
        // In the disk-full case the target is keep.txt itself, so its unchanged content shows the
        // failed save never replaced it.
        EXPECT_EQ(readAll(file), "old|http://old.test/\r\n");
        EXPECT_FALSE(QFile::exists(missingFolder));
        EXPECT_EQ(m_dialogs.calls(ScriptedDialogProvider::Kind::MsgBox).size(), 1u);
        EXPECT_NE(w.result(), QDialog::Accepted);
        // The remembered file and format change only after a successful save.
        EXPECT_EQ(CurrentListFile, "/earlier/list.txt");
        EXPECT_EQ(CurrentListFormat, 0);
        // Every listed control is enabled after the failed save, and the chosen format is still
        // checked.
        for (QWidget* control : {static_cast<QWidget*>(w.cmdSave), static_cast<QWidget*>(w.cmdCancel),
                 static_cast<QWidget*>(w.cmdBrowse), static_cast<QWidget*>(w.txtFilename),
                 static_cast<QWidget*>(w.optFormat1), static_cast<QWidget*>(w.optFormat3)})
            EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
        EXPECT_TRUE(w.optFormat2->isChecked());
        // Cancel still closes it.
        w.cmdCancel->click();
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
    QDir dir(m_dir);
    EXPECT_EQ(dir.entryList(QDir::Files), QStringList {"keep.txt"}); // no temporary file left behind
}

// Save writes nothing when there are no rows, even with a name, and nothing when the name is
// blank.
TEST_F(UrlListWindows, SaveWithoutRowsOrNameDoesNothing)
{
    const QString file = m_dir + "/none.txt";
    CurrentListFile = file;
    frmSave empty(nullptr, &m_list);
    empty.cmdSave->click();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_NE(empty.result(), QDialog::Accepted);
    // With no rows Save stays enabled; the click simply writes nothing.
    EXPECT_TRUE(empty.cmdSave->isEnabled());

    addRows(1);
    frmSave blank(nullptr, &m_list);
    blank.txtFilename->setText("   ");
    blank.cmdSave->click();
    // The blank name is trimmed to empty in the box, and the remembered file is left as it was.
    EXPECT_EQ(blank.txtFilename->text(), "");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_NE(blank.result(), QDialog::Accepted);
    EXPECT_EQ(CurrentListFile, file);
}

// Esc anywhere closes either window without writing anything; while rows are being added or a
// list is being written it is refused (the work would be cut off half-way).
TEST_F(UrlListWindows, EscapeClosesWithoutWritingExceptWhileBusy)
{
    addRows(250);
    // sendEvent delivers the key press at once to the given child, so Esc is tested from inside a
    // text box rather than on the window itself.
    const auto pressEscape = [](QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };

    const QString file = m_dir + "/esc.txt";
    CurrentListFile = file;
    frmSave save(nullptr, &m_list);
    save.show();
    pressEscape(save.txtFilename);
    EXPECT_EQ(save.result(), QDialog::Rejected);
    EXPECT_FALSE(save.isVisible());
    // Esc on the save window writes no file and keeps the remembered name.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(CurrentListFile, file);

    frmLoad load(nullptr, &m_list, {});
    load.show();
    load.txtOutputFolder->setText("/elsewhere");
    pressEscape(load.txtURLList);
    EXPECT_EQ(load.result(), QDialog::Rejected);
    EXPECT_FALSE(load.isVisible());
    // The folder typed before Esc is not stored.
    EXPECT_EQ(settings().OutputFolder, "/srv/shots/");

    // During a load (the main window's update runs while rows are still being added) neither Esc
    // nor a close from the window manager ends the window.
    bool stillOpen = false;
    // The rows-added callback runs while the add is still in progress. It tries Esc and a close
    // mid-load and records whether the window survived.
    frmLoad busyLoad(nullptr, &m_list, [&] {
        pressEscape(busyLoad.txtURLList);
        busyLoad.close();
        stillOpen = busyLoad.isVisible();
    });
    busyLoad.show();
    busyLoad.txtURLList->setPlainText("http://a.test/\nhttp://b.test/");
    busyLoad.cmdAddURLs->click();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(busyLoad.isVisible());
    // 250 earlier rows plus the two pasted ones: the refused close did not stop the add.
    EXPECT_EQ(m_list.topLevelItemCount(), 252);

    // During a save: an Esc waiting in the queue arrives at the pump of row 100.
    frmSave busySave(nullptr, &m_list);
    busySave.show();
    int rejected = 0;
    QObject::connect(&busySave, &QDialog::rejected, [&] { ++rejected; });
    // postEvent only queues the Esc, so it waits until the save pumps events instead of arriving
    // before the click.
    QApplication::postEvent(busySave.txtFilename, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    busySave.cmdSave->click();
    // The queued Esc is swallowed: the window is never rejected, the save completes, and all 252
    // rows reach the remembered file.
    EXPECT_EQ(rejected, 0);
    EXPECT_EQ(busySave.result(), QDialog::Accepted);
    EXPECT_EQ(readAll(file).count("\r\n"), 252);
}

// Both windows drawn offscreen; with TAVRINE_RENDER_DIR set the pictures are kept there.
TEST_F(UrlListWindows, WindowsRenderToPng)
{
    addRows(3);
    settings().OutputGenerator = 1;
    CurrentListFile = QStringLiteral("/home/user/lists/sites.txt");
    CurrentListFormat = 1;
    frmLoad load(nullptr, &m_list, {});
    load.txtURLList->setPlainText("http://www.example.com/\nhttp://www.example.org/about.html");
    frmSave save(nullptr, &m_list);
    const QByteArray envDir = qgetenv("TAVRINE_RENDER_DIR");
    // Pictures go to the test's temporary folder unless the environment variable names another,
    // which is created if needed.
    const QString outDir = envDir.isEmpty() ? m_dir : QString::fromLocal8Bit(envDir);
    QDir().mkpath(outDir);
    const struct {
        const char* file;
        QDialog* window;
    } shots[] = {{"frmLoad.png", &load}, {"frmSave.png", &save}};
    for (const auto& s : shots) {
        SCOPED_TRACE(s.file);
        s.window->show();
        const QString path = outDir + "/" + s.file;
        // The window is grabbed without a real screen, and the saved picture must read back at the
        // window's size and wider than 300 pixels.
        ASSERT_TRUE(s.window->grab().save(path, "PNG"));
        const QImage image(path);
        EXPECT_EQ(image.size(), s.window->size());
        EXPECT_GT(image.width(), 300);
        s.window->hide();
    }
}

} // namespace
