// The folder thumbnail viewer over the real thumbnail and viewer controls: paging and its name
// order, the image-file rule, the page buttons, the start folder, and the two deletions.
#include "dialogs/dialog_provider.h"
#include "module/general.h"
#include "settings/settings.h"
#include "toolwindows/frm_viewer.h"

#include "browser_watch.h"
#include "test_env.h"
#include "window_support.h"

#include "lumivane_typelib.h"
#include "tessaro_typelib.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTreeView>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using automation::Variant;
namespace ts = typelib::tessaro;
using windowstest::filesIn;
using windowstest::touch;
using windowstest::writeJpeg;

namespace {

class FolderViewer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windowstest::registerLibraries({"tessaro.so", "lumivane.so"}));
        app::settings().ViewerPageSize = 500;
        app::settings().ViewerFolder = app::AppFolder();
        QDir().mkpath(app::AppFolder());
        QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME")); // where the desktop trash lives
    }

    // The window shown over a folder, once its first page is in.
    std::unique_ptr<app::frmViewer> open(const QString& folder)
    {
        app::settings().ViewerFolder = folder;
        auto v = std::make_unique<app::frmViewer>();
        v->show();
        EXPECT_TRUE(testenv::waitFor([&] { return v->lblStatusBar2->text().startsWith("Page"); }, 20000));
        return v;
    }

    static int clipCount(app::frmViewer& v) { return v.Shots.get(ts::id("ClipCount")).toInt32(); }
    static QString clipPath(app::frmViewer& v, int i)
    {
        return v.Shots.call(ts::id("GetClipFilePath"), {Variant(int16_t(i))}).toQString();
    }
    static std::vector<bool> pageButtons(app::frmViewer& v)
    {
        std::vector<bool> on;
        for (const char* key : {"FirstPage", "PrevPage", "NextPage", "LastPage"})
            on.push_back(v.button(QString::fromUtf8(key))->isEnabled());
        return on;
    }
    static QString folderWith(int jpegs)
    {
        const QString dir = testenv::makeTempDir("pages") + u'/';
        for (int i = 0; i < jpegs; ++i)
            touch(dir + QStringLiteral("shot%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        return dir;
    }

    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard {&dialogs};
};

TEST(FolderViewerRules, ImageFileNames)
{
    const struct {
        const char* name;
        bool shown;
    } cases[] = {
        {"photo.jpg", true},
        {"photo.JPG", false},
        {"photo.jpg.bak", true},
        {"a.jpg.txt", true},
        {"scan.tif", false},
        {"scan.tiff", true},
        {"pic.jpeg", false},
        {"x.gif", true},
        {"x.png", true},
        {"x.bmp", true},
        {"x.Png", false},
        {"notes.txt", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::isViewerImageFile(QString::fromUtf8(c.name)), c.shown);
    }
}

TEST(FolderViewerRules, PageSizeAndPageCount)
{
    const struct {
        int32_t stored;
        int size;
    } sizes[] = {{500, 500}, {0, 500}, {-3, 500}, {1, 1}, {32767, 32767}, {32768, 32767}, {100000, 32767}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(app::viewerPageSize(c.stored), c.size);
    }
    const struct {
        int files, size, pages;
    } counts[]
        = {{0, 500, 0}, {1, 500, 1}, {500, 500, 1}, {501, 500, 2}, {700, 500, 2}, {1000, 500, 2}, {1001, 500, 3}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.files);
        EXPECT_EQ(app::viewerPageCount(c.files, c.size), c.pages);
    }
}

// Files per page and what the second page holds, through the window and the real control.
TEST_F(FolderViewer, Paging)
{
    const struct {
        int files;
        int32_t stored;
        int pages;
        int firstPage;
        int secondPage; // -1: no second page
    } cases[] = {{700, 500, 2, 500, 200}, {500, 500, 1, 500, -1}, {501, 500, 2, 500, 1}, {501, 0, 2, 500, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.files << " files, page size " << c.stored);
        app::settings().ViewerPageSize = c.stored;
        const QString dir = folderWith(c.files);
        auto v = open(dir);
        EXPECT_EQ(v->CurrentFolder(), dir);
        EXPECT_EQ(v->FileCount(), c.files);
        EXPECT_EQ(v->PageCount(), c.pages);
        EXPECT_EQ(clipCount(*v), c.firstPage);
        EXPECT_EQ(v->lblStatusBar1->text(), QStringLiteral("%1 files").arg(c.files));
        EXPECT_EQ(v->lblStatusBar2->text(), QStringLiteral("Page 1 of %1").arg(c.pages));
        EXPECT_EQ(v->previewFile(), dir + v->ImageFiles().front());
        if (c.secondPage < 0) continue;
        v->ButtonClick("NextPage");
        EXPECT_EQ(v->CurrentPage(), 2);
        EXPECT_EQ(clipCount(*v), c.secondPage);
        // The second page starts with the file after the last of the first.
        EXPECT_EQ(clipPath(*v, 0), dir + v->ImageFiles().at(c.firstPage));
        EXPECT_EQ(v->lblStatusBar2->text(), QStringLiteral("Page 2 of %1").arg(c.pages));
    }
}

// Pages are filled in name order, as the original platform's folder search lists names.
TEST_F(FolderViewer, PagesComeInNameOrder)
{
    const QString dir = testenv::makeTempDir("order") + u'/';
    QStringList names;
    for (int i = 0; i < 1200; ++i)
        names << QStringLiteral("img%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    // Made in a scrambled order, so that neither creation nor the file system's own order helps.
    for (int i = 0; i < 1200; ++i)
        touch(dir + names[(i * 7 + 3) % 1200]);
    auto v = open(dir);
    ASSERT_EQ(v->PageCount(), 3);
    EXPECT_EQ(v->ImageFiles(), names);
    const struct {
        const char* key;
        int clips;
        int first; // number of the first file of the page
    } pages[] = {{"FirstPage", 500, 0}, {"NextPage", 500, 500}, {"NextPage", 200, 1000}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.first);
        v->ButtonClick(QString::fromUtf8(p.key));
        ASSERT_EQ(clipCount(*v), p.clips);
        for (int i = 0; i < p.clips; ++i)
            ASSERT_EQ(clipPath(*v, i), dir + names[p.first + i]) << "thumbnail " << i;
        EXPECT_EQ(v->previewFile(), dir + names[p.first]);
    }
}

TEST_F(FolderViewer, NamesInOrderWithoutRegardToCase)
{
    const QString dir = testenv::makeTempDir("case") + u'/';
    // Upper-cased unit by unit: "_" (after "Z") sorts after "aZ", "." before digits and letters.
    const QStringList expected {
        ".hidden.png", "A.jpg", "a1.gif", "Alpha.bmp", "aZ.tiff", "a_1.png", "b.jpg", "Zeta.jpg"};
    for (qsizetype i = expected.size(); i-- > 0;)
        touch(dir + expected[i]);
    touch(dir + "zz.txt");
    auto v = open(dir);
    EXPECT_EQ(v->ImageFiles(), expected);
}

TEST_F(FolderViewer, LoadingFilesSaysDone)
{
    auto v = open(folderWith(3));
    EXPECT_EQ(v->lblStatusBar1->text(), "3 files");
    v->LoadFiles();
    EXPECT_EQ(v->lblStatusBar1->text(), "Loading files...Done");
    EXPECT_EQ(v->FileCount(), 3);
}

TEST_F(FolderViewer, OnlyImageFilesAreListed)
{
    const QString dir = testenv::makeTempDir("rule") + u'/';
    for (const char* name : {"photo.JPG", "photo.jpg.bak", "scan.tif", "scan.tiff", "a.jpeg", "c.png", "notes.txt"})
        touch(dir + QString::fromUtf8(name));
    QDir().mkpath(dir + "sub.jpg"); // a folder is no file
    auto v = open(dir);
    QStringList listed = v->ImageFiles();
    listed.sort();
    EXPECT_EQ(listed, (QStringList {"c.png", "photo.jpg.bak", "scan.tiff"}));
    EXPECT_EQ(clipCount(*v), 3);
}

TEST_F(FolderViewer, PageButtons)
{
    using B = std::vector<bool>;
    auto v = open(folderWith(1100)); // three pages
    ASSERT_EQ(v->PageCount(), 3);
    EXPECT_EQ(pageButtons(*v), (B {true, true, true, true})); // as a folder change leaves them
    const struct {
        const char* key;
        int page;
        B buttons; // FirstPage, PrevPage, NextPage, LastPage
    } steps[] = {
        {"PrevPage", 1, {false, false, true, true}}, // stays on page 1 and refills it
        {"NextPage", 2, {true, true, true, true}},
        {"NextPage", 3, {true, true, false, false}},
        {"NextPage", 3, {true, true, false, false}},
        {"PrevPage", 2, {true, true, true, true}},
        {"FirstPage", 1, {false, false, true, true}},
        {"LastPage", 3, {true, true, false, false}},
        {"Unknown", 3, {true, true, false, false}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        v->ButtonClick(QString::fromUtf8(s.key));
        EXPECT_EQ(v->CurrentPage(), s.page);
        EXPECT_EQ(pageButtons(*v), s.buttons);
        EXPECT_EQ(clipCount(*v), s.page == 3 ? 100 : 500);
    }
}

// After a thumbnail is clicked the keys the thumbnail list has no use for still reach the window:
// Esc closes it, Page Down and Page Up turn the page, Delete deletes the clicked (selected) file.
// Delete pressed in the folder tree deletes nothing.
TEST_F(FolderViewer, KeysReachTheWindowAfterAThumbnailIsClicked)
{
    const struct {
        const char* name;
        std::vector<Qt::Key> keys;
        bool inFolderTree; ///< the keys go to the folder tree instead of the clicked thumbnails
        bool open; ///< the window after the keys
        int page;
        int files;
    } cases[] = {
        {"Esc", {Qt::Key_Escape}, false, false, 1, 5},
        {"PageDown", {Qt::Key_PageDown}, false, true, 2, 5},
        {"PageDownTwiceThenUp", {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp}, false, true, 2, 5},
        {"PageDownPastTheLastPage", {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown}, false, true, 3, 5},
        {"Delete", {Qt::Key_Delete}, false, true, 1, 4},
        {"DeleteInTheFolderTree", {Qt::Key_Delete}, true, true, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::settings().ViewerPageSize = 2;
        const QString dir = folderWith(5);
        auto v = open(dir);
        ASSERT_EQ(v->PageCount(), 3);
        auto* pane = v->findChild<QAbstractScrollArea*>("ClipArea");
        ASSERT_NE(pane, nullptr);
        // The first cell: 140 x 120 pixels after a gap of 4.
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(4 + 70, 4 + 60));
        ASSERT_EQ(v->focusWidget(), pane);
        ASSERT_TRUE(v->Shots.call(ts::id("GetSelect"), {Variant(int16_t(0))}).toBool());
        const QString clicked = clipPath(*v, 0);
        if (c.inFolderTree) v->dirSource->setFocus();
        for (const Qt::Key key : c.keys)
            QTest::keyClick(v->focusWidget(), key);
        EXPECT_EQ(v->isVisible(), c.open);
        EXPECT_EQ(v->CurrentPage(), c.page);
        EXPECT_EQ(filesIn(dir).size(), c.files);
        EXPECT_EQ(QFile::exists(clicked), c.files == 5);
    }
}

TEST_F(FolderViewer, FolderWithoutImages)
{
    const QString dir = testenv::makeTempDir("none") + u'/';
    touch(dir + "readme.txt");
    auto v = open(dir);
    EXPECT_EQ(v->FileCount(), 0);
    EXPECT_EQ(v->lblStatusBar1->text(), "No images files found");
    EXPECT_EQ(v->lblStatusBar2->text(), "Page 1 of 0");
    EXPECT_EQ(pageButtons(*v), (std::vector<bool> {false, false, false, false}));
    EXPECT_EQ(clipCount(*v), 0);
    EXPECT_EQ(v->previewFile(), QString()); // nothing to preview
}

TEST_F(FolderViewer, StartsInTheProgramFolderWhenTheSettingHasNoFiles)
{
    const QString empty = testenv::makeTempDir("empty") + u'/';
    const QString missing = testenv::tempRoot() + "/no/such/folder/";
    const QString hiddenOnly = testenv::makeTempDir("hidden") + u'/';
    touch(hiddenOnly + ".a.jpg");
    touch(hiddenOnly + ".b.png");
    const QString foldersOnly = testenv::makeTempDir("folders") + u'/';
    QDir().mkpath(foldersOnly + "sub.jpg");
    for (const QString& folder : {empty, missing, hiddenOnly, foldersOnly}) {
        SCOPED_TRACE(folder.toStdString());
        auto v = open(folder);
        EXPECT_EQ(v->CurrentFolder(), app::AppFolder());
    }
}

TEST_F(FolderViewer, CopyPutsThePreviewOnTheClipboard)
{
    const QString dir = testenv::makeTempDir("copy") + u'/';
    writeJpeg(dir + "a.jpg", 30, 20);
    writeJpeg(dir + "b.jpg", 48, 36);
    auto v = open(dir);
    ASSERT_FALSE(v->previewFile().isEmpty());
    if (v->Preview.tryInvoke(typelib::lumivane::id("CopyToClipboard"), automation::kInvokeMethod, {}, nullptr)
        == automation::E_NOTIMPL)
        GTEST_SKIP() << "the picture viewer control does not copy to the clipboard yet";
    QApplication::clipboard()->clear();
    v->ButtonClick("Copy");
    EXPECT_EQ(QApplication::clipboard()->image().size(), QImage(v->previewFile()).size());
}

TEST_F(FolderViewer, DeleteRemovesOnlyTheSelectedFiles)
{
    const QString dir = folderWith(5);
    auto v = open(dir);
    // Nothing selected: nothing goes, the page is read again.
    v->Shots.call(ts::id("UnSelectAllClip"));
    v->ButtonClick("Delete");
    EXPECT_EQ(filesIn(dir).size(), 5);
    EXPECT_EQ(clipCount(*v), 5);

    const QString chosen = clipPath(*v, 2);
    v->Shots.call(ts::id("SelectClip"), {Variant(int16_t(2))});
    v->ButtonClick("Delete");
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_EQ(filesIn(dir).size(), 4);
    EXPECT_EQ(v->FileCount(), 4);
    EXPECT_EQ(clipCount(*v), 4);
    // The file went to the desktop trash, where it can be restored from.
    const QStringList trashed = filesIn(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files");
    EXPECT_TRUE(trashed.contains(QFileInfo(chosen).fileName())) << trashed.join(' ').toStdString();
    EXPECT_TRUE(dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox).empty());
}

// A dangling link shown as a thumbnail is deleted itself (it went unnoticed: there was no file to
// delete behind it); its target is never made or touched.
TEST_F(FolderViewer, DeleteRemovesADanglingLinkItself)
{
    const QString dir = testenv::makeTempDir("dangling") + u'/';
    writeJpeg(dir + "b.jpg");
    ASSERT_EQ(::symlink("gone/away.jpg", QFile::encodeName(dir + "dead.jpg").constData()), 0);
    auto v = open(dir);
    ASSERT_EQ(clipCount(*v), 2);
    const int dead = clipPath(*v, 0) == dir + "dead.jpg" ? 0 : 1;
    ASSERT_EQ(clipPath(*v, dead), dir + "dead.jpg");
    v->Shots.call(ts::id("SelectClip"), {Variant(int16_t(dead))});
    v->ButtonClick("Delete");
    struct stat st { };
    EXPECT_NE(::lstat(QFile::encodeName(dir + "dead.jpg").constData(), &st), 0);
    EXPECT_FALSE(QFileInfo::exists(dir + "gone"));
    EXPECT_TRUE(QFile::exists(dir + "b.jpg"));
    EXPECT_EQ(v->FileCount(), 1);
    EXPECT_TRUE(dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox).empty());
    // The link itself is in the trash.
    const QString trashed = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/dead.jpg";
    ASSERT_EQ(::lstat(QFile::encodeName(trashed).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A file whose name is not text (bytes outside the system's encoding) is never listed, so Delete
// All cannot remove it: the message names it among the files left, instead of passing it over.
TEST_F(FolderViewer, DeleteAllNamesEveryFileLeftBehind)
{
    const QString dir = testenv::makeTempDir("unnamed") + u'/';
    writeJpeg(dir + "a.jpg");
    const QByteArray raw = QFile::encodeName(dir) + "bad\xff.jpg";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    auto v = open(dir);
    EXPECT_EQ(clipCount(*v), 1); // the listing leaves it out
    dialogs.clearLog();
    dialogs.pushMsgBox(app::vbYes);
    v->ButtonClick("DeleteAll");
    EXPECT_FALSE(QFile::exists(dir + "a.jpg"));
    EXPECT_EQ(::access(raw.constData(), F_OK), 0); // still there
    const auto told = dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox);
    ASSERT_EQ(told.size(), 2u); // the question, then what was left
    EXPECT_TRUE(told[1].text.startsWith("These files could not be deleted:")) << told[1].text.toStdString();
    EXPECT_TRUE(told[1].text.contains(dir + QFile::decodeName("bad\xff.jpg"))) << told[1].text.toStdString();
    ::unlink(raw.constData()); // the test folder's own removal goes by text names
}

// A blank or relative ViewerFolder is resolved as the window resolves it: blank is the program
// folder and a relative one lies under it. Delete All never offers to empty the root folder.
TEST_F(FolderViewer, ABlankOrRelativeViewerFolderNeverMeansTheRootFolder)
{
    const QString relative = app::AppFolder() + "snaps/";
    ASSERT_TRUE(QDir().mkpath(relative));
    writeJpeg(relative + "r.jpg");
    writeJpeg(app::AppFolder() + "p.jpg");
    const struct {
        const char* name;
        QString setting;
        QString folder;
    } rows[] = {
        {"Blank", "", app::AppFolder()},
        {"Spaces", "   ", app::AppFolder()},
        {"Relative", "snaps", relative},
        {"RelativeWithSlash", "snaps/", relative},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(app::viewerFolder(r.setting), r.folder);
        auto v = open(r.setting);
        EXPECT_EQ(v->CurrentFolder(), r.folder);
        dialogs.clearLog();
        dialogs.pushMsgBox(app::vbNo);
        v->ButtonClick("DeleteAll");
        const auto asked = dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].text.endsWith(QStringLiteral("?\n") + r.folder)) << asked[0].text.toStdString();
    }
    // Answered Yes, the relative folder is the one emptied.
    auto v = open("snaps");
    dialogs.pushMsgBox(app::vbYes);
    v->ButtonClick("DeleteAll");
    EXPECT_FALSE(QFile::exists(relative + "r.jpg"));
    EXPECT_TRUE(QFile::exists(app::AppFolder() + "p.jpg"));
    QFile::remove(app::AppFolder() + "p.jpg");
    QDir(relative).removeRecursively();
}

TEST_F(FolderViewer, DeleteAllEmptiesTheSnapshotsFolderButSparesTheProgramsFiles)
{
    // The snapshots folder is the program folder, with the program's own images in it; another
    // folder is shown.
    const QString snapshots = app::AppFolder();
    app::SeedAppFolder();
    writeJpeg(snapshots + "snapshot.jpg");
    const QStringList own = filesIn(snapshots);
    ASSERT_TRUE(own.contains("ThumbnailSample.jpg"));
    const QStringList doomed {"a.jpg", "b.gif", "c.png", "d.bmp", "e.tiff", "f.bak.jpg"};
    const QStringList kept {"g.JPG", "h.jpeg", "i.tif", "j.jpg.bak", "k.txt"};
    for (const QString& n : doomed + kept)
        touch(snapshots + n);

    const QString shown = folderWith(3);
    struct Answer {
        int button;
        bool deletes;
    };
    for (const Answer& a : {Answer {app::vbNo, false}, Answer {app::vbCancel, false}, Answer {app::vbYes, true}}) {
        SCOPED_TRACE(a.button);
        auto v = open(shown);
        app::settings().ViewerFolder = snapshots; // read when Delete All runs
        touch(shown + "late.png"); // appears only once the folder is read again
        dialogs.clearLog();
        dialogs.pushMsgBox(a.button);
        v->ButtonClick("DeleteAll");
        const auto asked = dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].text.startsWith("Delete all thumbnails files in the snapshots folder?"));
        EXPECT_TRUE(asked[0].text.contains(snapshots)) << asked[0].text.toStdString();
        EXPECT_EQ(asked[0].style, 51);
        EXPECT_EQ(asked[0].title, "Delete All Thumbnails");
        const QStringList now = filesIn(snapshots);
        for (const QString& n : doomed)
            EXPECT_EQ(now.contains(n), !a.deletes) << n.toStdString();
        for (const QString& n : kept + own)
            EXPECT_TRUE(now.contains(n)) << n.toStdString();
        EXPECT_EQ(v->CurrentFolder(), shown);
        EXPECT_EQ(v->FileCount(), a.deletes ? 4 : 3); // the shown folder was read again after Yes
        QFile::remove(shown + "late.png");
    }
}

} // namespace
