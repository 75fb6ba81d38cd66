// Drag and drop on the pane (drops delivered as drop events, drags caught by a drag runner), and the
// pane's decoding of PSD files and multi-page TIFF files.
#include "automation/variant.h"
#include "ctrl/tessaro_ctrl.h"
#include "tessaro_typelib.h"
#include "test_env.h"
#include "test_images.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using tessaro::CClipAreaWnd;
using tessaro::CTessaroCtrl;
namespace ev = typelib::tessaro;

namespace {

// Each fired event is kept as its dispatch id and its first argument read as a 32-bit integer, or
// -1 when there are no arguments. The tests compare the whole vector with an expected list, so
// both the order and the number of events count.
struct Recorder : tessaro::TessaroEventTarget {
    std::vector<std::pair<int, int>> events; // dispid, first argument
    bool fireEvent(int dispId, std::span<automation::Variant> args) override
    {
        events.emplace_back(dispId, args.empty() ? -1 : args[0].toInt32());
        return true;
    }
};

// The 214-pixel width is what the tests' two-column cell positions rely on. Members are destroyed
// in reverse order, so the recorder goes before the control; TearDown detaches it first so the
// control never keeps a pointer to it.
struct Fixture : ::testing::Test {
    CTessaroCtrl ctrl;
    Recorder recorder;
    QString dir = testenv::makeTempDir(QStringLiteral("dnd"));

    void SetUp() override
    {
        ctrl.resize(214, 400);
        ctrl.show();
        ctrl.setEventTarget(&recorder);
        QApplication::processEvents();
    }
    void TearDown() override { ctrl.setEventTarget(nullptr); }
    CClipAreaWnd& pane() { return *ctrl.pane(); }
    QWidget* viewport() { return pane().viewport(); }
    // Centre of cell i in the 2-column grid of 100 x 100 cells.
    static QPoint cellCentre(int i) { return QPoint(4 + 104 * (i % 2) + 50, 4 + 104 * (i / 2) + 50); }
    // Joins the captions in index order, so the one-letter captions used below read as an order
    // string such as "ABDC".
    QString captions()
    {
        QString s;
        for (int i = 0; i < ctrl.clipCount(); ++i)
            s += ctrl.GetClipCaption(int16_t(i));
        return s;
    }
    // Delivers a drag entering at `at` and, when it is taken, the drop; returns whether it was taken.
    bool drop(QMimeData& data, QPoint at)
    {
        // All three actions are offered so the pane can pick the one it wants. If the enter is
        // refused, no drop is sent, as happens in a real drag.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &dropped);
        // The move inside the pane runs as a command posted by the drop.
        QCoreApplication::sendPostedEvents(&pane(), QEvent::MetaCall);
        // This is the drop event's own acceptance, which can differ from the enter's.
        return dropped.isAccepted();
    }
    // Writes the id as four bytes, lowest byte first, whatever the host's byte order; id 2 becomes
    // 02 00 00 00. The caller owns the returned object, and the tests wrap it in a unique_ptr.
    static QMimeData* moveData(quint32 id)
    {
        auto* data = new QMimeData;
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(id >> (8 * i));
        data->setData(QString::fromLatin1(CClipAreaWnd::kDragMime), bytes);
        return data;
    }
    // Built by hand so that the held buttons travel with the move while the triggering button
    // stays NoButton; the global position is mapped from the viewport.
    void mouseMove(QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent move(
            QEvent::MouseMove, QPointF(at), viewport()->mapToGlobal(QPointF(at)), Qt::NoButton, buttons, {});
        QApplication::sendEvent(viewport(), &move);
    }
};

using PaneDrop = Fixture;
using PaneDrag = Fixture;
using PaneDecoding = Fixture;

} // namespace

TEST_F(PaneDrop, ShellFilesAddedInOrderThenOneEvent)
{
    const QString a = thumbtest::writeSolid(dir, QStringLiteral("a.png"), 10, 10, Qt::red);
    const QString b = thumbtest::writeSolid(dir, QStringLiteral("b.png"), 10, 10, Qt::green);
    // A path far longer than the old 260-character limit arrives whole.
    const QString deep = dir + QLatin1Char('/') + QString(120, QLatin1Char('d')) + QLatin1Char('/')
        + QString(120, QLatin1Char('e')) + QLatin1Char('/');
    // The long path needs real directories, because writeSolid writes the file there.
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString c = thumbtest::writeSolid(deep, QStringLiteral("c.png"), 10, 10, Qt::blue);
    // Guards the premise: if the temporary directory were short enough for c to fit in 260
    // characters, the long-path case would not be tested.
    ASSERT_GT(c.size(), 260);

    struct Row {
        const char* name;
        bool enabled;
        int added;
        std::vector<std::pair<int, int>> events;
    };
    // When enabled, three files give three thumbnails and one OnDropFiles carrying 3. When
    // disabled, the drop is refused, nothing is added and no event fires.
    const Row rows[] = {
        {"On", true, 3, {{ev::eventId("OnDropFiles"), 3}}},
        {"Off", false, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The list is emptied before each row so that indexes and counts start at zero.
        while (ctrl.clipCount() > 0)
            ctrl.DeleteClipByIndex(0);
        recorder.events.clear();
        ctrl.setEnableDropFile(r.enabled);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
        // (150, 380) lies where cell 7 would be in the two-column grid, so it is empty space while
        // the pane holds at most seven thumbnails.
        EXPECT_EQ(drop(data, QPoint(150, 380)), r.enabled);
        ASSERT_EQ(ctrl.clipCount(), r.added);
        const QString order[] = {a, b, c};
        for (int i = 0; i < r.added; ++i) {
            EXPECT_EQ(ctrl.GetClipFilePath(int16_t(i)), order[i]);
            // Dropped files get no caption.
            EXPECT_EQ(ctrl.GetClipCaption(int16_t(i)), QString());
        }
        EXPECT_EQ(recorder.events, r.events);
    }
    // Dropped files are added as AddClip adds: with duplicates refused, the same file twice is one.
    ctrl.setEnableDropFile(true);
    // The "Off" row left the list empty, so two copies of a add one thumbnail, yet the event still
    // carries 2: it counts the files dropped, not those added.
    ctrl.setAllowDuplicate(false);
    recorder.events.clear();
    QMimeData twice;
    twice.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(a)});
    EXPECT_TRUE(drop(twice, QPoint(150, 380)));
    EXPECT_EQ(ctrl.clipCount(), 1);
    EXPECT_EQ(recorder.events, (std::vector<std::pair<int, int>> {{ev::eventId("OnDropFiles"), 2}}));
}

// A large drop adds every file and then lays the pane out once (a layout per file placed every
// thumbnail again for each one: 20,000 files held the window for 27 s).
TEST_F(PaneDrop, ManyFilesAreAddedThenLaidOutOnce)
{
    constexpr int kFiles = 20000;
    QList<QUrl> urls;
    urls.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const QString path = dir + QStringLiteral("/f%1.png").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        // The files stay zero-length; creating them is enough for each to get a thumbnail.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // empty: each shows an empty box
        urls << QUrl::fromLocalFile(path);
    }
    QMimeData data;
    data.setUrls(urls);
    // Only the difference is checked, because laying out already happened during SetUp.
    const int layoutsBefore = pane().layoutCount();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(drop(data, QPoint(150, 380)));
    // The timing is printed for information only; no assertion depends on it.
    std::printf("[ figure   ] %d dropped files added in %lld ms\n", kFiles, timer.elapsed());
    EXPECT_EQ(pane().layoutCount() - layoutsBefore, 1);
    ASSERT_EQ(ctrl.clipCount(), kFiles);
    EXPECT_EQ(recorder.events, (std::vector<std::pair<int, int>> {{ev::eventId("OnDropFiles"), kFiles}}));
    // That one layout placed every thumbnail, the last included, in drop order. Only those in
    // view are shown; scrolling to the end shows the last ones instead of the first.
    const tessaro::PaneLayout& layout = pane().lastLayout();
    ASSERT_GT(layout.columns, 0);
    // The samples are taken from both ends and the middle so that a layout that stopped early
    // would show.
    const int samples[] = {0, 1, kFiles / 2, kFiles - 2, kFiles - 1};
    for (bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd ? "scrolled to the end" : "at the top");
        if (atEnd) ctrl.VScroll(7);
        const QPoint scroll(pane().scrollX(), pane().scrollY());
        for (int i : samples) {
            SCOPED_TRACE(i);
            // A thumbnail's widget position is its cell origin in the whole virtual area, shifted
            // by the current scroll offset.
            EXPECT_EQ(pane().clip(i)->pos(), layout.cellOrigin(i) - scroll);
            // At the top, only the first row (indexes 0 and 1) is visible; after scrolling, only
            // the last two are.
            EXPECT_EQ(pane().clip(i)->isVisibleTo(viewport()), atEnd ? i >= kFiles - 2 : i <= 1);
            // Every sampled index stays below 32768, so the int16_t cast keeps it whole.
            EXPECT_EQ(ctrl.GetClipFilePath(int16_t(i)), urls[i].toLocalFile());
        }
    }
    timer.restart();
    ctrl.grab();
    std::printf("[ figure   ] a paint of the pane holding them takes %lld ms\n", timer.elapsed());
}

// The list stops at 32767 thumbnails, the most a 16-bit index reaches: files beyond are not added
// and a message says how many; ClipCount never wraps below zero.
TEST_F(PaneDrop, ThePaneStopsAt32767Thumbnails)
{
    constexpr int kMax = CClipAreaWnd::kMaxClips;
    static_assert(kMax == 32767);
    // The files are never created; each name carries a running index so that no two are ever taken
    // for the same file.
    auto dropped = [this](int from, int n) {
        QList<QUrl> urls;
        for (int i = from; i < from + n; ++i)
            urls << QUrl::fromLocalFile(dir + QStringLiteral("/missing%1.png").arg(i));
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    };
    // The message the pane shows without waiting for an answer; closed once read.
    auto notice = []() -> QString {
        QString text;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                text += box->text();
                box->close();
            }
        QApplication::processEvents();
        return text;
    };
    const struct {
        const char* name;
        int files;
        int countAfter;
        const char* message; // empty: none
        int event;
    } rows[] = {
        {"UpToTheLimit", kMax - 2, kMax - 2, "", kMax - 2},
        {"PastTheLimit", 5, kMax, "The list holds at most 32767 thumbnails: 3 of the 5 dropped files were not added.",
            5},
        {"IntoAFullList", 1, kMax, "The list holds at most 32767 thumbnails: 1 of the 1 dropped files were not added.",
            1},
    };
    // The numbering continues across rows so that the later drops never repeat an earlier name.
    int next = 0;
    // Worked through: the first row leaves room for 2, so the second drop of 5 adds 2 and refuses
    // 3, and the third adds 0 of 1. The event still reports every file dropped.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        recorder.events.clear();
        auto data = dropped(next, r.files);
        next += r.files;
        EXPECT_TRUE(drop(*data, QPoint(150, 380)));
        EXPECT_EQ(ctrl.clipCount(), r.countAfter);
        EXPECT_EQ(notice(), QString::fromUtf8(r.message));
        EXPECT_EQ(recorder.events, (std::vector<std::pair<int, int>> {{ev::eventId("OnDropFiles"), r.event}}));
    }
    // AddClip into the full list still answers TRUE and adds nothing.
    EXPECT_TRUE(ctrl.AddClip(dir + QStringLiteral("/one-more.png"), QStringLiteral("x")));
    EXPECT_EQ(ctrl.clipCount(), kMax);
    // The last slot holds missing32766: the first row used indexes 0 to 32764, and the second
    // added 32765 and 32766 before refusing the rest.
    EXPECT_EQ(ctrl.GetClipFilePath(int16_t(kMax - 1)), dir + QStringLiteral("/missing%1.png").arg(kMax - 1));
}

TEST_F(PaneDrop, SelectedThumbnailsMoveToTheDropPlace)
{
    const QString file = thumbtest::writeSolid(dir, QStringLiteral("m.png"), 10, 10, Qt::red);
    struct Row {
        const char* name;
        QPoint at;
        const char* order;
    };
    // B (1) and D (3) are selected. A drop on C puts both in front of C, giving ABDC. A drop on A
    // gives BDAC. A drop on empty space sends them to the end, giving ACBD, and D, the last and
    // itself selected, gives the same.
    const Row rows[] = {
        {"OnC", cellCentre(2), "ABDC"},
        {"OnB", cellCentre(1), "ADBC"},
        {"OnEmptySpace", QPoint(150, 380), "ACBD"},
        {"OnA", cellCentre(0), "BDAC"},
        {"OnD", cellCentre(3), "ACBD"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        while (ctrl.clipCount() > 0)
            ctrl.DeleteClipByIndex(0);
        for (const char* caption : {"A", "B", "C", "D"})
            ctrl.AddClip(file, QString::fromLatin1(caption));
        // B is selected first; the Ctrl-click on cell 3 then adds D without dropping B.
        ctrl.SelectClip(1);
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(3));
        ASSERT_TRUE(ctrl.GetSelect(1) && ctrl.GetSelect(3));
        // The pane's own drag id makes this a move of the current selection rather than a file
        // drop.
        std::unique_ptr<QMimeData> data(moveData(CClipAreaWnd::kDragId));
        EXPECT_TRUE(drop(*data, r.at));
        EXPECT_EQ(captions(), QString::fromLatin1(r.order));
        // The thumbnails stand where the layout puts their new indexes.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pane().clip(i)->pos(), QPoint(4 + 104 * (i % 2), 4 + 104 * (i / 2))) << i;
    }
}

TEST_F(PaneDrop, ForeignDataAndDisabledTargetChangeNothing)
{
    const QString file = thumbtest::writeSolid(dir, QStringLiteral("f.png"), 10, 10, Qt::red);
    for (const char* caption : {"A", "B", "C"})
        ctrl.AddClip(file, QString::fromLatin1(caption));
    // A selection exists, so any drop taken as a move would visibly change the order.
    ctrl.SelectClip(2);
    struct Row {
        const char* name;
        bool dragEnabled;
        std::function<QMimeData*()> make;
    };
    // Only the correct four-byte id with dragging enabled is a valid move. A different id, a
    // two-byte payload, plain text, or the correct id with dragging off must all be refused.
    const Row rows[] = {
        {"WrongId", true, [] { return moveData(3); }},
        {"ShortId", true,
            [] {
                auto* d = new QMimeData;
                d->setData(QString::fromLatin1(CClipAreaWnd::kDragMime), QByteArray(2, '\2'));
                return d;
            }},
        {"PlainText", true,
            [] {
                auto* d = new QMimeData;
                d->setText(QStringLiteral("hello"));
                return d;
            }},
        {"DragOff", false, [] { return moveData(CClipAreaWnd::kDragId); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ctrl.setEnableDragFile(r.dragEnabled);
        std::unique_ptr<QMimeData> data(r.make());
        EXPECT_FALSE(drop(*data, cellCentre(0)));
        EXPECT_EQ(captions(), QStringLiteral("ABC"));
        // A refused drop fires no event at all.
        EXPECT_TRUE(recorder.events.empty());
    }
}

TEST_F(PaneDrag, MovesBeyondTheDragDistanceStartADragOfTheMode)
{
    const QString file = thumbtest::writeSolid(dir, QStringLiteral("path one.png"), 10, 10, Qt::red);
    for (const char* caption : {"A", "B", "C", "D"})
        ctrl.AddClip(file, QString::fromLatin1(caption));
    struct Row {
        const char* name;
        bool enabled;
        int16_t mode;
        int distance; // pixels moved with the button down
    };
    // Two pixels past the start distance is a drag; the "BelowTheDistance" row stays one pixel
    // short of it.
    const int far = QApplication::startDragDistance() + 2;
    const Row rows[] = {
        {"InsideMode", true, 0, far},
        {"OutsideMode", true, 1, far},
        {"BelowTheDistance", true, 0, QApplication::startDragDistance() - 1},
        {"DragOff", false, 0, far},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ctrl.setEnableDragFile(r.enabled);
        ctrl.setDragInsideMode(r.mode);
        // B starts unselected, so the test also shows that the press selects it before the drag
        // begins.
        ctrl.UnSelectAllClip();
        std::vector<std::unique_ptr<QMimeData>> drags;
        // The runner replaces the real drag loop and takes ownership of the data it is handed.
        pane().setDragRunner([&drags](QMimeData* data) { drags.emplace_back(data); });
        const QPoint from = cellCentre(1);
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        mouseMove(from + QPoint(r.distance, 0), Qt::LeftButton);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(r.distance, 0));
        // Only the enabled flag and the distance decide whether a drag starts; the mode decides
        // only what the drag carries.
        const bool expectDrag = r.enabled && r.distance > QApplication::startDragDistance();
        ASSERT_EQ(drags.size(), expectDrag ? 1u : 0u);
        if (!expectDrag) continue;
        // An unselected thumbnail is selected by the click rules before it is dragged.
        EXPECT_TRUE(ctrl.GetSelect(1));
        const QMimeData& data = *drags.front();
        if (r.mode == 0) {
            // Mode 0 carries only the pane's id in moveData's byte order, with no URLs.
            EXPECT_EQ(data.data(QString::fromLatin1(CClipAreaWnd::kDragMime)), QByteArray("\x02\x00\x00\x00", 4));
            EXPECT_FALSE(data.hasUrls());
        } else {
            ASSERT_EQ(data.urls().size(), 1);
            EXPECT_EQ(data.urls().front(), QUrl::fromLocalFile(file));
            // A local file URL has an empty host, so its encoded form starts with three slashes.
            EXPECT_EQ(data.urls().front().toString(QUrl::FullyEncoded).left(8), QStringLiteral("file:///"));
            // The plain-text form is the bare path, spaces included, not the URL.
            EXPECT_EQ(data.text(), file);
            EXPECT_FALSE(data.hasFormat(QString::fromLatin1(CClipAreaWnd::kDragMime)));
        }
    }
    // The runner is reset here because its lambda captures drags, a local that ends with this
    // test.
    pane().setDragRunner({});
}

TEST_F(PaneDrag, OwnDragsDroppedOnThePane)
{
    const QString file = thumbtest::writeSolid(dir, QStringLiteral("own.png"), 10, 10, Qt::red);
    for (const char* caption : {"A", "B", "C", "D"})
        ctrl.AddClip(file, QString::fromLatin1(caption));
    struct Row {
        const char* name;
        int16_t mode;
        const char* order;
        int count;
    };
    // A path drag let go on its own pane is neither a move nor a shell drop.
    const Row rows[] = {{"InsideMovesBeforeTheTarget", 0, "ACDB", 4}, {"OutsidePathNotTaken", 1, "ABCD", 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        while (ctrl.clipCount() > 0)
            ctrl.DeleteClipByIndex(0);
        for (const char* caption : {"A", "B", "C", "D"})
            ctrl.AddClip(file, QString::fromLatin1(caption));
        ctrl.setDragInsideMode(r.mode);
        ctrl.SelectClip(1);
        // It starts true, so the mode 1 row proves that the drop really returned false.
        bool taken = true;
        // The runner drops the data straight back onto empty space in the same pane, while the
        // drag is still being started.
        pane().setDragRunner([&](QMimeData* data) {
            std::unique_ptr<QMimeData> owned(data);
            taken = drop(*owned, QPoint(150, 380));
        });
        QTest::mousePress(viewport(), Qt::LeftButton, {}, cellCentre(1));
        mouseMove(cellCentre(1) + QPoint(30, 0), Qt::LeftButton);
        // Flushes the calls queued to the pane so that whatever the move set off has run before
        // the checks.
        QCoreApplication::sendPostedEvents(&pane(), QEvent::MetaCall);
        // In mode 0 the selected B moves to the end (ACDB). The path drag is refused and leaves
        // ABCD.
        EXPECT_EQ(taken, r.mode == 0);
        EXPECT_EQ(captions(), QString::fromLatin1(r.order));
        EXPECT_EQ(ctrl.clipCount(), r.count);
    }
    pane().setDragRunner({});
}

TEST_F(PaneDecoding, PsdThumbnailShowsItsPictureBrokenOneAnEmptyBox)
{
    const QString fixtures = QStringLiteral(TESSARO_PSD_FIXTURES);
    // mixed.Psd is the same 8-bit file as layers.psd, yet it shows no picture, so the result
    // follows the case of the extension and not the content. LAYERS.PSD is the 16-bit raw file,
    // and it gives the same cache as the 8-bit one.
    QFile::copy(fixtures + QStringLiteral("/rgb8_rle.psd"), dir + QStringLiteral("/layers.psd"));
    QFile::copy(fixtures + QStringLiteral("/rgb16_raw.psd"), dir + QStringLiteral("/LAYERS.PSD"));
    QFile::copy(fixtures + QStringLiteral("/rgb8_rle.psd"), dir + QStringLiteral("/mixed.Psd"));
    QFile whole(fixtures + QStringLiteral("/rgb8_rle.psd"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile broken(dir + QStringLiteral("/broken.psd"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // 300 bytes of the valid file keep its start but cut off the pixel data.
    broken.write(whole.readAll().left(300)); // ends inside the image data
    broken.close();

    const QImage twin(fixtures + QStringLiteral("/source_rgb.png"));
    ASSERT_FALSE(twin.isNull());
    // The expected cache is the twin image passed through the same cache drawing at 100 pixels.
    const QImage expected = tessaro::drawCache(twin.convertToFormat(QImage::Format_RGB888), 100);
    struct Row {
        const char* name;
        bool picture;
    };
    const Row rows[] = {{"layers.psd", true}, {"LAYERS.PSD", true}, {"mixed.Psd", false}, {"broken.psd", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ctrl.AddClip(dir + QLatin1Char('/') + QLatin1String(r.name), QStringLiteral("psd"));
        ASSERT_TRUE(pane().waitForDecodes());
        // Clips build up across rows, so the last index is always the file just added.
        const auto* clip = pane().clip(ctrl.clipCount() - 1);
        if (!r.picture) {
            EXPECT_TRUE(clip->cache().isNull());
            EXPECT_TRUE(clip->sourceSize().isEmpty());
            continue;
        }
        EXPECT_EQ(clip->sourceSize(), QSize(23, 17));
        ASSERT_EQ(clip->cache().size(), QSize(100, 100));
        EXPECT_EQ(clip->cache(), expected);
        // The picture is what the twin shows: its corners' colours come through.
        EXPECT_EQ(clip->cache().pixelColor(0, 0), twin.pixelColor(0, 0));
        EXPECT_EQ(clip->cache().pixelColor(99, 99), twin.pixelColor(22, 16));
    }
}

TEST_F(PaneDecoding, MultiPageTiffPagesBoundedAndEachShowsItsOwn)
{
    // Each page's colour comes from its index, so every thumbnail can be matched to its page.
    const auto colourOf = [](int page) { return QColor(page % 256, (page / 256) * 50, 255 - page % 200); };
    struct Row {
        const char* name;
        int pages; // in the file
        bool multiPage;
        int thumbnails;
        bool logged;
    };
    const Row rows[] = {
        {"ThreeOn", 3, true, 3, false},
        {"ThreeOff", 3, false, 1, false},
        {"ThousandAndOneOn", 1001, true, 1000, true},
        {"ThousandAndOneOff", 1001, false, 1, false},
    };
    // The handler below is a captureless lambda, so it can convert to a plain function pointer; a
    // static local is reachable from it without a capture.
    static QStringList warnings;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        while (ctrl.clipCount() > 0)
            ctrl.DeleteClipByIndex(0);
        std::vector<QColor> colours;
        for (int i = 0; i < r.pages; ++i)
            colours.push_back(colourOf(i));
        const QString file
            = thumbtest::writeTiffPages(dir, QString::fromLatin1(r.name) + QStringLiteral(".tif"), colours);
        ctrl.setLoadMultiPage(r.multiPage);
        warnings.clear();
        // The handler is installed only around AddClip and the previous one is put back, so
        // warnings from the decoding are not counted.
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                  if (type == QtWarningMsg) warnings.append(text);
              });
        ctrl.AddClip(file, QStringLiteral("pages"));
        qInstallMessageHandler(previous);
        // With multi-page on, there is one thumbnail per page up to 1000: 1001 pages give 1000.
        // With it off, only the first page is added.
        ASSERT_EQ(ctrl.clipCount(), r.thumbnails);
        ASSERT_TRUE(pane().waitForDecodes());
        for (int i = 0; i < r.thumbnails; ++i) {
            const auto* clip = pane().clip(i);
            ASSERT_EQ(clip->pageIndex(), i);
            ASSERT_EQ(clip->filePath(), file);
            ASSERT_EQ(clip->caption(), QStringLiteral("pages"));
            ASSERT_EQ(clip->sourceSize(), QSize(8, 8)) << i;
            // The centre pixel, (50, 50), lies inside the drawn picture, so it shows the page's
            // own colour.
            ASSERT_EQ(clip->cache().pixelColor(50, 50), colourOf(i)) << i;
        }
        // Exactly one warning must name both the file and the 1000 limit; it is expected only when
        // pages were cut.
        const bool said = warnings.size() == 1 && warnings.front().contains(file)
            && warnings.front().contains(QStringLiteral("1000"));
        EXPECT_EQ(said, r.logged) << warnings.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(PaneDecoding, LargeSourcesGiveWholeCaches)
{
    struct Row {
        const char* name;
        QSize size;
        QImage::Format format;
        int tolerance; // JPEG is lossy
    };
    const Row rows[] = {
        // Decoded at a reduced scale while it decodes.
        {"tall.jpg", {1280, 8000}, QImage::Format_RGB32, 12},
        // A palette image, drawn into the cache a band of rows at a time.
        {"palette.png", {3000, 2100}, QImage::Format_Indexed8, 0},
        {"bilevel.png", {2500, 1999}, QImage::Format_Mono, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Left half one colour, right half the other.
        QImage source(r.size, r.format);
        // The JPEG source is true colour. The other two use a two-entry palette, where index 1 is
        // white; Mono holds only two colours.
        if (r.format == QImage::Format_RGB32) {
            source.fill(QColor(Qt::black));
            for (int y = 0; y < r.size.height(); ++y)
                for (int x = r.size.width() / 2; x < r.size.width(); ++x)
                    source.setPixel(x, y, qRgb(255, 255, 255));
        } else {
            source.setColorCount(2);
            source.setColor(0, qRgb(0, 0, 0));
            source.setColor(1, qRgb(255, 255, 255));
            source.fill(0);
            for (int y = 0; y < r.size.height(); ++y)
                for (int x = r.size.width() / 2; x < r.size.width(); ++x)
                    source.setPixel(x, y, 1);
        }
        const QString path = dir + QLatin1Char('/') + QLatin1String(r.name);
        ASSERT_TRUE(source.save(path));
        ctrl.AddClip(path, QString());
        ASSERT_TRUE(pane().waitForDecodes());
        const auto* clip = pane().clip(ctrl.clipCount() - 1);
        EXPECT_EQ(clip->sourceSize(), r.size);
        const QImage& cache = clip->cache();
        ASSERT_EQ(cache.size(), QSize(100, 100));
        // Every row of the cache is drawn, left half black and right half white, away from the edge.
        int worst = 0;
        // The sampled columns stay clear of the boundary at x = 50, where scaling may blend the
        // two halves, and they cover every row, so a band left undrawn would fail.
        for (int y = 0; y < 100; ++y)
            for (int x : {5, 30, 45, 55, 70, 95}) {
                const QRgb got = cache.pixel(x, y);
                const int want = x < 50 ? 0 : 255;
                // Missing alpha counts as error, so a transparent, undrawn pixel fails even with
                // tolerance 0.
                worst = std::max({worst, std::abs(qRed(got) - want), std::abs(qGreen(got) - want),
                    std::abs(qBlue(got) - want), 255 - qAlpha(got)});
            }
        EXPECT_LE(worst, r.tolerance);
    }
}

TEST_F(PaneDecoding, ControlGoesWhileItsPagesDecode)
{
    // 1001 pages are more than the limit, so the control starts a full run of 1000 thumbnails.
    std::vector<QColor> colours(1001, Qt::red);
    const QString file = thumbtest::writeTiffPages(dir, QStringLiteral("going.tif"), colours);
    // Round 0 destroys the control before any event is processed; later rounds let some work
    // through first. Passing means nothing crashed.
    for (int round = 0; round < 3; ++round) {
        auto doomed = std::make_unique<CTessaroCtrl>();
        doomed->resize(214, 400);
        doomed->show();
        doomed->AddClip(file, QStringLiteral("pages"));
        ASSERT_EQ(doomed->clipCount(), 1000);
        if (round > 0) QCoreApplication::processEvents(); // some pages already handed over
        doomed.reset(); // the page run stops; nothing it posts reaches the gone pane
        QCoreApplication::processEvents();
    }
}
