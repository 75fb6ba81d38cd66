// The control and its pane: sizes, layout, scrolling, adding, deleting, selecting, custom types.
#include "ctrl/tessaro_ctrl.h"
#include "jpegdecode/jpeg_decode.h"
#include "test_env.h"
#include "test_images.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using tessaro::CTessaroCtrl;

namespace {

// Each test gets a fresh 214 x 400 control and its own temporary directory. SetUp shows the
// control and runs the event loop once so the pane is sized before anything is measured. The
// pane's client comes out 210 x 396, which the layout numbers below rely on.
struct Fixture : ::testing::Test {
    CTessaroCtrl ctrl;
    QString dir = testenv::makeTempDir(QStringLiteral("pane"));

    void SetUp() override
    {
        ctrl.resize(214, 400);
        ctrl.show();
        QApplication::processEvents();
    }
    tessaro::CClipAreaWnd& pane() { return *ctrl.pane(); }
    // Writes a solid w x h image called name into the test's directory and returns its path; by
    // default this is a 20 x 10 red PNG.
    QString png(const char* name, QColor c = Qt::red, int w = 20, int h = 10)
    {
        return thumbtest::writeSolid(dir, QString::fromLatin1(name), w, h, c);
    }
    // Adds n copies of one file with captions "0", "1", ...
    void addMany(int n)
    {
        // All n thumbnails share one file, so this needs duplicates to be allowed. A new control
        // allows them, as the five thumbnails from five identical adds show.
        const QString file = png("many.png");
        for (int i = 0; i < n; ++i)
            ctrl.AddClip(file, QString::number(i));
    }
    // A control of its own (no anchor, nothing current yet) holding `n` copies of `file`, captioned
    // "0", "1", ...
    static std::unique_ptr<CTessaroCtrl> freshControl(const QString& file, int n)
    {
        // Builds a separate control that is not waited on after show. Its 214 x 400 size gives the
        // same two-column layout that cellCentre assumes.
        auto c = std::make_unique<CTessaroCtrl>();
        c->resize(214, 400);
        c->show();
        for (int i = 0; i < n; ++i)
            c->AddClip(file, QString::number(i));
        return c;
    }
    // Images are decoded off the UI thread: wait for them before looking at caches.
    void settle() { ASSERT_TRUE(pane().waitForDecodes()); }
    // Waits for decodes, then samples the cache at (50, 50), the middle of the 100 x 100 cache
    // that the default display mode produces. A failed ASSERT inside settle leaves only that
    // helper, so the sample is still taken.
    QColor cacheCentre(int i)
    {
        settle();
        return pane().clip(i)->cache().pixelColor(50, 50);
    }
};

using ControlSize = Fixture;
using PaneLayoutOnScreen = Fixture;
using PaneScroll = Fixture;
using PaneClips = Fixture;

} // namespace

// Each side of the pane is the larger of the control's side and 129. So 50 x 60 grows to 129 x
// 129, 300 x 100 grows only in height, and 400 x 250 does not change. The trace packs the size as
// width * 1000 + height, for example 300100.
TEST_F(ControlSize, PaneIsAtLeast129Square)
{
    const QSize rows[][2]
        = {{{50, 60}, {129, 129}}, {{129, 129}, {129, 129}}, {{300, 100}, {300, 129}}, {{400, 250}, {400, 250}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0].width() * 1000 + r[0].height());
        ctrl.resize(r[0]);
        EXPECT_EQ(pane().geometry(), QRect(QPoint(0, 0), r[1]));
    }
}

// Accepted heights run from 60 up to the control's 200; any other value leaves the height as it
// was. Each rejected row therefore expects the previous value: 59 keeps the initial 100, 201 keeps
// 60 and -1 keeps 200. The pane's cell height follows every change.
TEST_F(ControlSize, ClipHeightAndWidthWithinSixtyAndTheClient)
{
    ctrl.resize(300, 200);
    struct Row {
        const char* name;
        int16_t put;
        int16_t height;
    };
    const Row rows[] = {{"Below60", 59, 100}, {"Is60", 60, 60}, {"AboveClient", 201, 60}, {"EqualsClient", 200, 200},
        {"Negative", -1, 200}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ctrl.setClipHeight(r.put);
        EXPECT_EQ(ctrl.clipHeight(), r.height);
        EXPECT_EQ(pane().cellSize().height(), r.height);
    }
    // Width is checked the same way against the control's width of 300: 59 and 301 keep 100, 60 is
    // accepted, and the setters mark the control modified.
    ctrl.setClipWidth(59);
    EXPECT_EQ(ctrl.clipWidth(), 100);
    ctrl.setClipWidth(301);
    EXPECT_EQ(ctrl.clipWidth(), 100);
    ctrl.setClipWidth(60);
    EXPECT_EQ(ctrl.clipWidth(), 60);
    EXPECT_TRUE(ctrl.isModified());
}

// Columns start at x = 4 and step by 104, a 100-pixel cell plus a 4-pixel gap. Two columns need 2
// * 104 = 208 of the 210-pixel client; three would need 312. Five cells make three rows, 4 + 104 *
// 3 = 316 pixels tall, under the 396 client height, so no vertical bar appears.
TEST_F(PaneLayoutOnScreen, FiveCellsIn210PixelsMakeTwoColumns)
{
    ASSERT_EQ(pane().clientSize(), QSize(210, 396));
    addMany(5);
    EXPECT_EQ(pane().lastLayout().columns, 2);
    EXPECT_EQ(pane().virtualRect().height(), 4 + 104 * 3);
    EXPECT_FALSE(pane().verticalScrollBar()->isVisible());
    const QPoint expected[] = {{4, 4}, {108, 4}, {4, 108}, {108, 108}, {4, 212}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pane().clip(i)->geometry(), QRect(expected[i], QSize(100, 100)));
        EXPECT_TRUE(pane().clip(i)->isVisible());
    }
}

// Both scroll bar types are tried, and Refresh lays the pane out again under each. With no column
// there is no virtual area, no visible bar and no visible thumbnail.
TEST_F(PaneLayoutOnScreen, NoColumnShowsNothingInEitherLayout)
{
    ctrl.resize(210, 400);
    ctrl.setClipWidth(205); // client 206: one cell needs 209
    addMany(3);
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        ctrl.setScrollBarType(int16_t(type));
        ctrl.Refresh();
        EXPECT_EQ(pane().lastLayout().columns, 0);
        EXPECT_TRUE(pane().virtualRect().isEmpty());
        EXPECT_FALSE(pane().verticalScrollBar()->isVisible());
        EXPECT_FALSE(pane().horizontalScrollBar()->isVisible());
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(pane().clip(i)->isVisible());
    }
}

// With scroll bar type 1 the cells form one row with no gap: cell i sits at x = 100 * i, y = 4.
// That gives 500 pixels of width and a horizontal range of 500 minus the client width.
TEST_F(PaneLayoutOnScreen, RowLayoutCellsTouchFourPixelsDown)
{
    ctrl.resize(320, 200);
    ctrl.setScrollBarType(1);
    addMany(5);
    EXPECT_EQ(pane().virtualRect().width(), 500);
    ASSERT_TRUE(pane().horizontalScrollBar()->isVisible());
    EXPECT_EQ(pane().horizontalScrollBar()->maximum(), 500 - pane().clientSize().width());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pane().clip(i)->pos(), QPoint(100 * i, 4));
    }
}

// Codes 0 and 1 move one line of 54 pixels, 2 and 3 move one page of the client height, and 6 and
// 7 go to the ends; every result is clamped to 0..excess. Codes 4 and 8 leave the position alone,
// and so do codes outside the handled set, such as 100 or -1.
TEST_F(PaneScroll, CodesMoveByLinePageAndEnds)
{
    addMany(20); // 2 columns or fewer: well over the client height
    auto& bar = *pane().verticalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    const int excess = pane().virtualRect().height() - pane().clientSize().height();
    ASSERT_EQ(bar.maximum(), excess);
    ASSERT_EQ(bar.pageStep(), pane().clientSize().height());
    const int page = pane().clientSize().height();
    struct Row {
        const char* name;
        int from;
        int code;
        int to;
    };
    const Row rows[] = {
        {"LineDown", 100, 1, 154},
        {"LineUp", 100, 0, 46},
        {"LineUpStopsAtZero", 20, 0, 0},
        {"PageDown", 100, 3, 100 + page},
        {"PageUpStopsAtZero", 100, 2, 0},
        {"Top", 100, 6, 0},
        {"Bottom", 100, 7, excess},
        {"PageDownStopsAtExcess", excess - 10, 3, excess},
        {"ThumbPositionStays", 100, 4, 100},
        {"EndScrollIgnored", 100, 8, 100},
        {"LargeCodeIgnored", 100, 100, 100},
        {"NegativeCodeIgnored", 100, -1, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bar.setValue(r.from);
        ctrl.VScroll(int16_t(r.code));
        EXPECT_EQ(pane().scrollY(), r.to);
    }
}

// Code 7 scrolls to the bottom, where the last thumbnail's whole cell is inside the client area.
// Thumbnails are placed at their layout position minus the scroll position, which gives 4 -
// scrollY for the first one.
TEST_F(PaneScroll, BottomShowsTheLastRow)
{
    addMany(20);
    ctrl.VScroll(7);
    const QRect last = pane().clip(19)->geometry();
    const QRect client(QPoint(0, 0), pane().clientSize());
    EXPECT_TRUE(client.contains(last)) << last.y();
    // The content moved with the scroll position: the first thumbnail is off the top.
    EXPECT_EQ(pane().clip(0)->y(), 4 - pane().scrollY());
    EXPECT_LT(pane().clip(0)->geometry().bottom(), 0);
}

// Each name starts from an empty control. With multi-page on, one AddClip of the three-page file
// gives three thumbnails that share path and caption, with page i showing colour i. With it off,
// one thumbnail shows page 0 and reports the 8 x 8 page size.
TEST_F(PaneClips, MultiPageTiffGivesOneThumbnailPerPage)
{
    const std::vector<QColor> pages = {Qt::red, Qt::green, Qt::blue};
    // The page is chosen for every file the TIFF reader reads, whatever its name ends with.
    for (const char* name : {"pages.tif", "pages.tiff", "pages.dat"}) {
        SCOPED_TRACE(name);
        while (ctrl.clipCount() > 0)
            ctrl.DeleteClipByIndex(0);
        const QString file = thumbtest::writeTiffPages(dir, QString::fromLatin1(name), pages);
        ctrl.setLoadMultiPage(true);
        ctrl.AddClip(file, QStringLiteral("cap"));
        ASSERT_EQ(ctrl.clipCount(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ctrl.GetClipFilePath(int16_t(i)), file);
            EXPECT_EQ(ctrl.GetClipCaption(int16_t(i)), QStringLiteral("cap"));
            EXPECT_EQ(pane().clip(i)->pageIndex(), i);
            EXPECT_EQ(cacheCentre(i), pages[size_t(i)]);
        }
        ctrl.setLoadMultiPage(false);
        ctrl.AddClip(file, QStringLiteral("single"));
        ASSERT_EQ(ctrl.clipCount(), 4);
        EXPECT_EQ(cacheCentre(3), pages[0]);
        EXPECT_EQ(pane().clip(3)->sourceSize(), QSize(8, 8));
        EXPECT_EQ(pane().clip(3)->pageIndex(), 0);
    }
}

// Refusing a duplicate still returns TRUE and adds nothing. Here a.png and A.png count as
// different paths. Once duplicates are allowed, the same path is added again.
TEST_F(PaneClips, DuplicatesOnlyWhenAllowed)
{
    const QString a = png("a.png"), upper = png("A.png");
    ctrl.setAllowDuplicate(false);
    EXPECT_TRUE(ctrl.AddClip(a, QStringLiteral("1")));
    EXPECT_TRUE(ctrl.AddClip(a, QStringLiteral("2"))); // nothing added, still TRUE
    EXPECT_EQ(ctrl.clipCount(), 1);
    ctrl.AddClip(upper, QStringLiteral("3")); // another file on this system
    EXPECT_EQ(ctrl.clipCount(), 2);
    ctrl.setAllowDuplicate(true);
    ctrl.AddClip(a, QStringLiteral("4"));
    EXPECT_EQ(ctrl.clipCount(), 3);
}

// An empty path and the two-character path both return TRUE without adding a thumbnail.
TEST_F(PaneClips, EmptyShortAndUndecodablePaths)
{
    EXPECT_TRUE(ctrl.AddClip(QString(), QStringLiteral("x")));
    EXPECT_TRUE(ctrl.AddClip(QStringLiteral("ab"), QStringLiteral("x")));
    EXPECT_EQ(ctrl.clipCount(), 0);

    // Files outside the fixed set keep a thumbnail with an empty image box, even when an installed
    // reader could decode them.
    QImage webp(16, 16, QImage::Format_RGB32);
    webp.fill(Qt::red);
    const QString webpPath = dir + QStringLiteral("/pic.webp");
    // The WebP case runs only where Qt can write WebP, and the expected count follows from that.
    const bool haveWebp = webp.save(webpPath, "WEBP");
    const QString missing = dir + QStringLiteral("/missing.png");
    QFile bad(dir + QStringLiteral("/bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image");
    bad.close();
    // Wider than any image the control decodes.
    const QString wide = png("wide.png", Qt::red, 30001, 1);
    // A named pipe with an image's name: opening it for reading would wait for a writer forever.
    const QString pipe = dir + QStringLiteral("/pipe.tif");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = testenv::makeTempDir(QStringLiteral("folder.png"));
    // Each of these still adds a thumbnail and returns TRUE: a missing file, a non-image .jpg, a
    // .psd that does not exist, a PNG one pixel wider than the 30000 that FormatsOfTheSetDecode
    // accepts, the pipe, and a directory with an image name.
    const QString paths[] = {missing, bad.fileName(), dir + QStringLiteral("/layers.psd"), wide, pipe, folder};
    for (const QString& p : paths)
        EXPECT_TRUE(ctrl.AddClip(p, QStringLiteral("y")));
    if (haveWebp) ctrl.AddClip(webpPath, QStringLiteral("y"));
    // Waiting first means an empty cache below is a failed decode rather than a pending one. The
    // wait must also succeed with the pipe in the list.
    settle();
    ASSERT_EQ(ctrl.clipCount(), haveWebp ? 7 : 6);
    for (int i = 0; i < ctrl.clipCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pane().clip(i)->cache().isNull());
        EXPECT_TRUE(pane().clip(i)->sourceSize().isEmpty());
    }
}

// Each format in the set decodes to a 100 x 100 cache whatever the source size, with the source's
// colour in the middle. A width of 1 picks the GIF writer, and 30000 x 1 shows that this width
// still decodes.
TEST_F(PaneClips, FormatsOfTheSetDecode)
{
    struct Row {
        const char* name;
        QColor color;
        QSize size;
    };
    const Row rows[] = {{"p.png", QColor(0, 0, 255), {30, 12}}, {"p.bmp", QColor(0, 255, 0), {30, 12}},
        {"p.jpg", QColor(255, 255, 255), {30, 12}}, {"p.gif", QColor(255, 0, 0), {1, 1}},
        {"widest.png", QColor(0, 0, 255), {30000, 1}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = r.size.width() == 1 ? thumbtest::writeGif1x1(dir, QString::fromLatin1(r.name), r.color)
                                                 : png(r.name, r.color, r.size.width(), r.size.height());
        ctrl.AddClip(file, QString());
        settle();
        const auto* clip = pane().clip(ctrl.clipCount() - 1);
        EXPECT_EQ(clip->sourceSize(), r.size);
        EXPECT_EQ(clip->cache().size(), QSize(100, 100));
        EXPECT_EQ(clip->cache().pixelColor(50, 50), r.color);
    }
}

// Each thumbnail takes the display mode set before it was added, and later changes leave it alone.
// Modes 0 to 3 give square caches of 80, 100, 300 and 400 pixels.
TEST_F(PaneClips, DisplayModeSetsTheCacheOfLaterThumbnails)
{
    const QString file = png("d.png");
    const int sides[] = {80, 100, 300, 400};
    for (int mode = 0; mode < 4; ++mode) {
        ctrl.setDisplayMode(int16_t(mode));
        ctrl.AddClip(file, QString());
    }
    settle();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pane().clip(i)->cache().size(), QSize(sides[i], sides[i]));
    }
}

// Indexes -1 and 4 fall outside the four thumbnails and return false without deleting anything.
// Deleting index 1 moves the later thumbnails down by one.
TEST_F(PaneClips, DeleteByIndexKeepsTheOrder)
{
    addMany(4);
    EXPECT_FALSE(ctrl.DeleteClipByIndex(-1));
    EXPECT_FALSE(ctrl.DeleteClipByIndex(4));
    EXPECT_TRUE(ctrl.DeleteClipByIndex(1));
    ASSERT_EQ(ctrl.clipCount(), 3);
    const char* left[] = {"0", "2", "3"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ctrl.GetClipCaption(int16_t(i)), QLatin1String(left[i]));
    // Laid out again: the third thumbnail moved up into the second slot.
    EXPECT_EQ(pane().clip(1)->pos(), QPoint(108, 4));
    // Getters given an index outside the thumbnails return an empty string.
    EXPECT_EQ(ctrl.GetClipCaption(3), QString());
    EXPECT_EQ(ctrl.GetClipFilePath(-1), QString());
}

// With no thumbnails, SelectAllClip returns false. It returns true only when it changed something,
// so a second call returns false.
TEST_F(PaneClips, SelectAllUnselectAllAndDeleteSelected)
{
    EXPECT_EQ(ctrl.GetCurSel(), -1);
    EXPECT_FALSE(ctrl.SelectAllClip()); // nothing to select
    addMany(5);
    EXPECT_TRUE(ctrl.SelectAllClip());
    EXPECT_FALSE(ctrl.SelectAllClip()); // all were selected already
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ctrl.GetSelect(int16_t(i)));
    EXPECT_FALSE(ctrl.GetSelect(5));
    // Reports whether any was unselected before: none was.
    EXPECT_FALSE(ctrl.UnSelectAllClip());
    EXPECT_TRUE(ctrl.UnSelectAllClip());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(ctrl.GetSelect(int16_t(i)));

    // DeleteSelectedClip returns how many thumbnails it removed: none when nothing is selected,
    // then 2 for thumbnails 3 and 1. SelectClip both selects a thumbnail and makes its index
    // current.
    EXPECT_EQ(ctrl.DeleteSelectedClip(), 0);
    ctrl.SelectClip(3);
    EXPECT_EQ(ctrl.GetCurSel(), 3);
    pane().clip(1)->setSelected(true);
    EXPECT_EQ(ctrl.DeleteSelectedClip(), 2);
    ASSERT_EQ(ctrl.clipCount(), 3);
    const char* left[] = {"0", "2", "4"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ctrl.GetClipCaption(int16_t(i)), QLatin1String(left[i]));
    // Deleting leaves the current index alone.
    EXPECT_EQ(ctrl.GetCurSel(), 3);
}

// SelectClip clears every other selection, and an index outside the thumbnails leaves all of them
// unselected.
TEST_F(PaneClips, SelectClipSelectsOnlyOne)
{
    addMany(3);
    ctrl.SelectAllClip();
    ctrl.SelectClip(1);
    const bool expected[] = {false, true, false};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ctrl.GetSelect(int16_t(i)), expected[i]);
    ctrl.SelectClip(7); // out of range: everything unselected
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ctrl.GetSelect(int16_t(i)));
}

// Registering a type needs both an extension and an image; if either is empty it returns false.
// The extension matches regardless of case, so notes.DaT also shows red.png, while each thumbnail
// keeps its own path and file title.
TEST_F(PaneClips, CustomTypesShowTheirImageAndKeepThePath)
{
    const QString red = png("red.png", Qt::red);
    const QString other = dir + QStringLiteral("/notes.dat");
    const QString mixed = dir + QStringLiteral("/notes.DaT");
    EXPECT_FALSE(ctrl.AddCustomType(QString(), red));
    EXPECT_FALSE(ctrl.AddCustomType(QStringLiteral("dat"), QString()));
    EXPECT_TRUE(ctrl.AddCustomType(QStringLiteral("dat"), red));
    ctrl.AddClip(other, QStringLiteral("a"));
    ctrl.AddClip(mixed, QStringLiteral("b"));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cacheCentre(i), QColor(Qt::red));
    }
    EXPECT_EQ(ctrl.GetClipFilePath(0), other);
    EXPECT_EQ(pane().clip(0)->fileTitle(), QStringLiteral("notes.dat"));
    // Removal also ignores case, and removing a type that is no longer registered returns false. A
    // .dat file added after removal gets no image, while thumbnails added before keep theirs.
    EXPECT_TRUE(ctrl.RemoveCustomType(QStringLiteral("DAT")));
    EXPECT_FALSE(ctrl.RemoveCustomType(QStringLiteral("dat")));
    ctrl.AddClip(other, QStringLiteral("c"));
    settle();
    EXPECT_TRUE(pane().clip(2)->cache().isNull());
    // Existing thumbnails keep what they showed.
    EXPECT_EQ(cacheCentre(0), QColor(Qt::red));
}

// Index 2 of two thumbnails and index -1 are refused with false. An empty path changes only the
// caption and keeps the decoded image, while a new path reloads it.
TEST_F(PaneClips, SetClipInfoAndBackground)
{
    addMany(2);
    const QString blue = png("blue.png", Qt::blue);
    EXPECT_FALSE(ctrl.SetClipInfo(2, blue, QStringLiteral("x")));
    EXPECT_FALSE(ctrl.SetClipBackgroundColor(-1, 0xFF));
    EXPECT_TRUE(ctrl.SetClipInfo(1, QString(), QStringLiteral("renamed")));
    EXPECT_EQ(ctrl.GetClipCaption(1), QStringLiteral("renamed"));
    EXPECT_EQ(cacheCentre(1), QColor(Qt::red));
    EXPECT_TRUE(ctrl.SetClipInfo(1, blue, QStringLiteral("blue")));
    EXPECT_EQ(ctrl.GetClipFilePath(1), blue);
    EXPECT_EQ(cacheCentre(1), QColor(Qt::blue));
    // The colour is stored in that thumbnail's own look as its image background.
    EXPECT_TRUE(ctrl.SetClipBackgroundColor(0, 0x00FF00));
    EXPECT_EQ(pane().clip(0)->look().imageBackground, 0x00FF00u);
}

// Both red decodes are requested before thumbnail 0 gets a new file and thumbnail 1 is deleted.
// Once every decode has finished, thumbnail 0 must still show blue, and the deleted thumbnail's
// result must not land anywhere.
TEST_F(PaneClips, LateDecodeLosesToALaterLoadAndToDeletion)
{
    const QString red = png("late-red.png", Qt::red, 2000, 1500);
    const QString blue = png("late-blue.png", Qt::blue);
    ctrl.AddClip(red, QStringLiteral("a"));
    ctrl.AddClip(red, QStringLiteral("b"));
    // Reloaded at once, before the first decode can have arrived: the newer image stays.
    ctrl.SetClipInfo(0, blue, QStringLiteral("a"));
    ctrl.DeleteClipByIndex(1);
    settle();
    ASSERT_EQ(ctrl.clipCount(), 1);
    EXPECT_EQ(cacheCentre(0), QColor(Qt::blue));
    EXPECT_EQ(ctrl.GetClipFilePath(0), blue);
}

namespace {
// Sends a wheel event at viewport point (50, 50) that carries only a vertical angle delta and no
// pixel delta. sendEvent delivers it at once, so the scroll position can be read right after.
void wheel(QWidget* viewport, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent e(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
        modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
}
} // namespace

// Each 120 notch moves one 54-pixel line, with negative deltas going down. The position goes 0,
// 54, 108, back to 54, then to 108 with Shift because there is no horizontal range, then up to 54
// and 0, where further notches stop.
TEST_F(PaneScroll, WheelScrollsOneLinePerMessage)
{
    addMany(20);
    struct Row {
        const char* name;
        int delta;
        Qt::KeyboardModifiers modifiers;
        int y;
    };
    // Only the vertical bar has a range: Shift falls back to it.
    const Row rows[] = {{"TowardsUserDown", -120, Qt::NoModifier, 54}, {"AgainDown", -120, Qt::NoModifier, 108},
        {"AwayUp", 120, Qt::NoModifier, 54}, {"ShiftFallsBack", -120, Qt::ShiftModifier, 108},
        {"UpToTop", 120, Qt::NoModifier, 54}, {"StopsAtTop", 120, Qt::NoModifier, 0},
        {"StaysAtTop", 120, Qt::NoModifier, 0}};
    pane().verticalScrollBar()->setValue(0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wheel(pane().viewport(), r.delta, r.modifiers);
        EXPECT_EQ(pane().scrollY(), r.y);
    }
}

// In the row layout the wheel moves the horizontal bar by 64 pixels per notch. Here a positive
// delta scrolls right, whereas on the vertical bar it scrolls up. The first thumbnail's x follows
// the scroll position.
TEST_F(PaneScroll, ShiftWheelMovesTheRowByLinesAcross)
{
    ctrl.resize(320, 200);
    ctrl.setScrollBarType(1);
    addMany(6);
    wheel(pane().viewport(), 120, Qt::ShiftModifier); // away from the user: right
    EXPECT_EQ(pane().scrollX(), 64);
    EXPECT_EQ(pane().clip(0)->x(), -64);
    wheel(pane().viewport(), -120, Qt::ShiftModifier);
    EXPECT_EQ(pane().scrollX(), 0);
    // Without Shift the vertical bar has no range: the horizontal one moves.
    wheel(pane().viewport(), 120, Qt::NoModifier);
    EXPECT_EQ(pane().scrollX(), 64);
    wheel(pane().viewport(), -120, Qt::NoModifier);
    EXPECT_EQ(pane().scrollX(), 0);
    EXPECT_EQ(pane().scrollY(), 0);
}

// The column count is the client width divided by 104: 314 / 104 = 3. The third thumbnail
// therefore moves up to (212, 4), and five thumbnails fill two rows.
TEST_F(PaneLayoutOnScreen, ResizingTheControlLaysOutAgain)
{
    addMany(5);
    ASSERT_EQ(pane().lastLayout().columns, 2);
    ctrl.resize(318, 400); // client 314: three columns
    EXPECT_EQ(pane().lastLayout().columns, 3);
    EXPECT_EQ(pane().clip(2)->pos(), QPoint(212, 4));
    EXPECT_EQ(pane().virtualRect().height(), 4 + 104 * 2);
}

namespace {
// Gives the centre of cell i in the two-column layout of a 214-wide control: column i % 2 and row
// i / 2, each step 104 pixels after the 4-pixel margin, plus half the 100-pixel cell.
QPoint cellCentre(int i)
{
    return QPoint(4 + 104 * (i % 2) + 50, 4 + 104 * (i / 2) + 50);
}
} // namespace

// Ctrl-clicks on 0 and 2 followed by Shift on 5 select the range from the last click, 2..5, and
// keep 0, giving 101111. A click on 4 followed by Shift on 1 selects 1..4. With multi-select off
// every click acts as a plain one, so only 5 stays selected.
TEST_F(PaneClips, ClickSelection)
{
    struct Click {
        int index;
        Qt::KeyboardModifiers modifiers;
    };
    struct Row {
        const char* name;
        bool multiSelect;
        std::vector<Click> clicks;
        const char* selected; // one character per thumbnail
    };
    const Row rows[] = {
        {"PlainClickSelectsOne", true, {{1, {}}, {3, {}}}, "000100"},
        {"PlainClickOnTheOnlySelectedUnselects", true, {{2, {}}, {2, {}}}, "000000"},
        {"CtrlAddsAndRemovesOne", true, {{1, {}}, {3, Qt::ControlModifier}, {1, Qt::ControlModifier}}, "000100"},
        {"ShiftBeforeAnyClickSelectsOne", true, {{4, Qt::ShiftModifier}}, "000010"},
        {"ShiftRangeKeepsOthers", true, {{0, Qt::ControlModifier}, {2, Qt::ControlModifier}, {5, Qt::ShiftModifier}},
            "101111"},
        {"ShiftRangeBackwards", true, {{4, {}}, {1, Qt::ShiftModifier}}, "011110"},
        {"ModifiersIgnoredWithoutMultiSelect", false, {{1, {}}, {3, Qt::ControlModifier}, {5, Qt::ShiftModifier}},
            "000001"},
    };
    const QString file = png("click.png");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh control for every row: no anchor yet.
        const auto control = freshControl(file, 6);
        CTessaroCtrl& c = *control;
        c.setEnableMultiSelect(r.multiSelect);
        for (const Click& click : r.clicks)
            QTest::mouseClick(c.pane()->viewport(), Qt::LeftButton, click.modifiers, cellCentre(click.index));
        std::string got;
        for (int i = 0; i < 6; ++i)
            got += c.GetSelect(int16_t(i)) ? '1' : '0';
        EXPECT_EQ(got, r.selected);
    }
}

// Selection needs the press and the release on the same thumbnail; the press alone makes thumbnail
// 0 current without selecting it.
TEST_F(PaneClips, PressOnOneReleaseOnAnotherSelectsNothing)
{
    addMany(3);
    QTest::mousePress(pane().viewport(), Qt::LeftButton, {}, cellCentre(0));
    QTest::mouseRelease(pane().viewport(), Qt::LeftButton, {}, cellCentre(1));
    EXPECT_EQ(ctrl.GetCurSel(), 0); // the press made it current
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ctrl.GetSelect(int16_t(i)));
    // A click off every thumbnail changes nothing.
    ctrl.SelectClip(2);
    // With three thumbnails the last row ends at y = 208, so (200, 380) hits no thumbnail.
    QTest::mouseClick(pane().viewport(), Qt::LeftButton, {}, QPoint(200, 380));
    EXPECT_TRUE(ctrl.GetSelect(2));
    EXPECT_EQ(ctrl.GetCurSel(), 2);
}

// The loaded properties reach the pane: the 130 x 140 cell, the border colour and the caption top.
// Type 1 puts thumbnails in one row, so the second sits at x = 130, y = 4. Duplicates are refused,
// so the second add of the same file is dropped and two thumbnails remain.
TEST_F(ControlSize, LoadedPropertiesReachThePaneAndSaveBack)
{
    tessaro::TessaroProps p;
    p.clipHeight = 140;
    p.clipWidth = 130;
    p.clipBorderColor = 0x0A0B0C;
    p.backgroundColor = 0x101112;
    p.clipFontTopPos = 95;
    p.allowDuplicate = false;
    p.scrollBarType = 1;
    const tessaro::PropertyBag bag = tessaro::saveProps(p);
    ctrl.loadProperties(bag);
    EXPECT_EQ(ctrl.clipHeight(), 140);
    EXPECT_EQ(ctrl.clipWidth(), 130);
    EXPECT_FALSE(ctrl.allowDuplicate());
    EXPECT_EQ(pane().cellSize(), QSize(130, 140));
    EXPECT_EQ(pane().look().border, 0x0A0B0Cu);
    EXPECT_EQ(pane().look().captionTop, 95);
    // The pane works by what was loaded: duplicates are refused, thumbnails sit in one row.
    const QString file = png("loaded.png");
    ctrl.AddClip(file, QStringLiteral("a"));
    ctrl.AddClip(file, QStringLiteral("b"));
    ctrl.AddClip(png("other.png"), QStringLiteral("c"));
    ASSERT_EQ(ctrl.clipCount(), 2);
    EXPECT_EQ(pane().clip(1)->geometry(), QRect(130, 4, 130, 140));
    // Saving again yields the same keys in the same order, with each value equal as a string.
    const tessaro::PropertyBag again = ctrl.saveProperties();
    ASSERT_EQ(again.size(), bag.size());
    for (size_t i = 0; i < bag.size(); ++i) {
        SCOPED_TRACE(bag[i].first);
        EXPECT_EQ(again[i].first, bag[i].first);
        EXPECT_EQ(again[i].second.toString(), bag[i].second.toString());
    }
}

// A select of -2 means SelectClip is never called. Arrow keys do nothing without a current index.
// At the first and last thumbnail they stop and select the current one. When current index 3 lies
// past the two thumbnails left after deletion, they do nothing. Right from 1 makes 2 current and
// selected.
TEST_F(PaneClips, ArrowsNeedAValidCurrentAndStopAtTheEnds)
{
    struct Row {
        const char* name;
        int select; // SelectClip before the key; -2: nothing made current
        int deleteFrom; // thumbnails from this index on are deleted after the select (-1: none)
        Qt::Key key;
        int current; // GetCurSel afterwards
        int selected; // the one selected thumbnail afterwards, -1 for none
    };
    const Row rows[] = {
        {"RightAtStart", -2, -1, Qt::Key_Right, -1, -1},
        {"LeftAtStart", -2, -1, Qt::Key_Left, -1, -1},
        {"RightAtLast", 3, -1, Qt::Key_Right, 3, 3},
        {"LeftAtFirst", 0, -1, Qt::Key_Left, 0, 0},
        {"LeftPastTheEndAfterDeletion", 3, 2, Qt::Key_Left, 3, -1},
        {"RightPastTheEndAfterDeletion", 3, 2, Qt::Key_Right, 3, -1},
        {"RightInside", 1, -1, Qt::Key_Right, 2, 2},
    };
    const QString file = png("keys.png");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto control = freshControl(file, 4);
        CTessaroCtrl& c = *control;
        if (r.select >= -1) c.SelectClip(int16_t(r.select));
        if (r.deleteFrom >= 0) {
            while (c.clipCount() > r.deleteFrom)
                c.DeleteClipByIndex(int16_t(c.clipCount() - 1));
            c.SelectClip(-1); // an index out of range unselects all and keeps the current index
        }
        QTest::keyClick(c.pane(), r.key);
        EXPECT_EQ(c.GetCurSel(), r.current);
        for (int i = 0; i < c.clipCount(); ++i)
            EXPECT_EQ(c.GetSelect(int16_t(i)), i == r.selected) << i;
    }
}

TEST_F(PaneClips, AJpegAddedWithItsWritersUnitsShowsTheFilesThumbnail)
{
    // A page-sized picture with edges and text, written as a JPEG whose units are kept.
    QImage picture(1024, 1700, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / picture.width(), y * 255 / picture.height(), (x ^ y) & 0xFF));
    QPainter(&picture).drawText(40, 800, QStringLiteral("Quorrel 123"));
    QByteArray bytes, otherBytes;
    auto units = std::make_shared<jpegdecode::Coefficients>();
    auto otherUnits = std::make_shared<jpegdecode::Coefficients>();
    // Encodes the 1024 x 1700 picture at quality 80 into bytes and keeps its units alongside.
    ASSERT_TRUE(jpegdecode::encodePlain(picture, 80, &bytes, units.get()));
    // Units of another picture do not fit this file's headers: the file is read instead. A file
    // that holds that other picture shows whether the units or the file made a thumbnail.
    ASSERT_TRUE(jpegdecode::encodePlain(picture.copy(0, 0, 640, 480), 80, &otherBytes, otherUnits.get()));
    const QString file = dir + QStringLiteral("/page.jpg");
    const QString otherFile = dir + QStringLiteral("/other.jpg");
    // Writes each file and checks that the whole buffer was written.
    for (const auto& [path, content] : {std::pair {file, bytes}, std::pair {otherFile, otherBytes}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(content), content.size());
    }

    // Thumbnail 1 gets matching units; thumbnail 2 gets mismatched ones and falls back to reading
    // page.jpg. Both equal thumbnail 0, which was read from the file. Thumbnail 3 pairs page.jpg's
    // bytes and units with other.jpg's path and still equals page.jpg's thumbnail, so the written
    // data made it rather than the file. Thumbnail 4, read from other.jpg, differs.
    const tessaro::WrittenJpeg written {bytes, units};
    const tessaro::WrittenJpeg mismatched {bytes, otherUnits};
    ctrl.AddClip(file, QStringLiteral("read"));
    ctrl.addClipWritten(file, QStringLiteral("written"), &written);
    ctrl.addClipWritten(file, QStringLiteral("mismatched"), &mismatched);
    ctrl.addClipWritten(otherFile, QStringLiteral("from the units"), &written);
    ctrl.AddClip(otherFile, QStringLiteral("the other file"));
    settle();
    ASSERT_EQ(pane().count(), 5);
    const QImage fromFile = pane().clip(0)->cache();
    ASSERT_FALSE(fromFile.isNull());
    EXPECT_EQ(pane().clip(1)->cache(), fromFile);
    EXPECT_EQ(pane().clip(2)->cache(), fromFile);
    EXPECT_EQ(pane().clip(3)->cache(), fromFile);
    EXPECT_NE(pane().clip(4)->cache(), fromFile);
    // A thumbnail added from written data keeps the path and caption it was added with.
    EXPECT_EQ(pane().clip(1)->filePath(), file);
    EXPECT_EQ(pane().clip(1)->caption(), QStringLiteral("written"));
}
