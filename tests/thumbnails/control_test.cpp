// The control as a host sees it: created from tessaro.so by ProgID, called by DISPID, its widget
// placed in a form, its events bound by position.
#include "automation/client.h"
#include "automation/component.h"
#include "automation/events.h"
#include "automation/widget.h"
#include "tessaro_typelib.h"
#include "test_env.h"
#include "test_images.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace automation;
namespace tl = typelib::tessaro;

namespace {

// Each test gets a new control, created by ProgID from tessaro.so after that library has been
// registered once for the suite, with its widget shown at 300 by 300 so that click positions land
// on known thumbnails.
class TessaroComponent : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CreateError why;
        // A failed registration stops the whole suite and prints the loader's message.
        ASSERT_EQ(registerLibrary((testenv::binDir() + QStringLiteral("/tessaro.so")).toStdString(), &why), S_OK)
            << why.message;
    }
    void SetUp() override
    {
        CreateError why;
        ComPtr<IDispatch> object;
        ASSERT_EQ(createInstance(tl::kProgId, &object, &why), S_OK) << why.message;
        control = Dispatch(object);
        // The control's widget is reached through IWidgetProvider; without that interface no test
        // can send it input.
        auto provider = object.query<IWidgetProvider>(IID_IWidgetProvider);
        ASSERT_TRUE(provider);
        widget = provider->widget();
        ASSERT_NE(widget, nullptr);
        // The client size is what the ClipHeight cases and the click points below rely on.
        widget->resize(300, 300);
        widget->show();
        // Lets the resize and the show be handled before a test sends input.
        QApplication::processEvents();
    }
    // A property put that returns the HRESULT, so that a test can check a put that is refused.
    HRESULT put(DispId id, Variant v)
    {
        Variant args[] = {std::move(v)};
        return control.tryInvoke(id, kInvokePropertyPut, args, nullptr);
    }

    Dispatch control;
    QWidget* widget = nullptr;
};

} // namespace

TEST_F(TessaroComponent, ClipCountIsReadOnly)
{
    ErrorInfo error;
    Variant args[] = {Variant(int16_t(5))};
    // Putting ClipCount is refused with CTL_E_SETNOTSUPPORTED and an error description; the count
    // changes only through AddClip.
    EXPECT_EQ(control.tryInvoke(tl::id("ClipCount"), kInvokePropertyPut, args, nullptr, &error), CTL_E_SETNOTSUPPORTED);
    EXPECT_FALSE(error.description.empty());
    EXPECT_EQ(control.get(tl::id("ClipCount")).toInt32(), 0);
    const QString dir = testenv::makeTempDir(QStringLiteral("component"));
    const QString file = thumbtest::writeSolid(dir, QStringLiteral("a.png"), 10, 10, Qt::red);
    EXPECT_TRUE(control.call(tl::id("AddClip"), {Variant(file), Variant("caption")}).toBool());
    EXPECT_EQ(control.get(tl::id("ClipCount")).toInt32(), 1);
    EXPECT_EQ(control.call(tl::id("GetClipCaption"), {Variant(int16_t(0))}).toString(), "caption");
    // Index 1 lies past the single clip, and the path getter answers it with an empty string.
    EXPECT_EQ(control.call(tl::id("GetClipFilePath"), {Variant(int16_t(1))}).toString(), "");
}

TEST_F(TessaroComponent, ClipHeightPutsThroughDispatch)
{
    struct Row {
        const char* name;
        int put;
        int height;
    };
    // The rows run in order and each one depends on the one before: 59 is refused and the starting
    // 100 stays, 60 is taken, 301 does not fit the 300-pixel client so 60 stays, and 150 is taken.
    const Row rows[] = {{"Below60", 59, 100}, {"Is60", 60, 60}, {"AboveClient", 301, 60}, {"Fits", 150, 150}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Every put returns S_OK, even the ones that leave the value unchanged.
        EXPECT_EQ(put(tl::id("ClipHeight"), Variant(int32_t(r.put))), S_OK);
        EXPECT_EQ(control.get(tl::id("ClipHeight")).toInt32(), r.height);
    }
}

TEST_F(TessaroComponent, PropertiesReadBackByName)
{
    // ClipFontName starts as Arial and is read here by name rather than by DISPID.
    EXPECT_EQ(control.callByName("ClipFontName").toString(), "Arial");
    control.put(tl::id("ClipFontName"), Variant("DejaVu Sans"));
    control.put(tl::id("ClipBorderColor"), Variant(int32_t(0x123456)));
    control.put(tl::id("DisplayMode"), Variant(int32_t(3)));
    EXPECT_EQ(control.get(tl::id("ClipFontName")).toString(), "DejaVu Sans");
    EXPECT_EQ(control.get(tl::id("ClipBorderColor")).toInt32(), 0x123456);
    EXPECT_EQ(control.get(tl::id("DisplayMode")).toInt32(), 3);
    // With no clips added, GetCurSel answers -1.
    EXPECT_EQ(control.call(tl::id("GetCurSel")).toInt32(), -1);
}

TEST_F(TessaroComponent, SinkBoundByPositionGetsDblClickAtOne)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("events"));
    const QString file = thumbtest::writeSolid(dir, QStringLiteral("e.png"), 10, 10, Qt::red);
    control.call(tl::id("AddClip"), {Variant(file), Variant("x")});
    control.call(tl::id("AddClip"), {Variant(file), Variant("y")});

    std::vector<std::pair<int, std::string>> dblClicks;
    std::vector<int> clicks;
    EventBinding binding;
    // The DblClick handler is given the clip's index and its file path.
    binding.onPosition(tl::eventPosition("DblClick"),
        [&](std::span<Variant> args) { dblClicks.emplace_back(args[0].toInt32(), args[1].toString()); });
    binding.onPosition(
        tl::eventPosition("Click"), [&](std::span<Variant> args) { clicks.push_back(args[0].toInt32()); });
    ASSERT_EQ(binding.connect(control.get()), S_OK);

    auto* pane = widget->findChild<QAbstractScrollArea*>(QStringLiteral("ClipArea"));
    ASSERT_NE(pane, nullptr);
    // The second thumbnail sits at (108, 4) of the client.
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, QPoint(150, 50));
    ASSERT_FALSE(dblClicks.empty());
    EXPECT_EQ(dblClicks.back().first, 1);
    EXPECT_EQ(dblClicks.back().second, file.toStdString());
    // The double click also makes that thumbnail current.
    EXPECT_EQ(control.call(tl::id("GetCurSel")).toInt32(), 1);
    // Off every thumbnail nothing fires.
    const size_t before = dblClicks.size();
    // A point that touches no thumbnail: the DblClick count must stay the same.
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, QPoint(250, 250));
    EXPECT_EQ(dblClicks.size(), before);
    binding.disconnect();
}

TEST_F(TessaroComponent, DoubleClickSequenceFiresOneClickAndKeepsSelection)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("double"));
    control.call(tl::id("AddClip"),
        {Variant(thumbtest::writeSolid(dir, QStringLiteral("d.png"), 10, 10, Qt::red)), Variant("d")});
    std::vector<DispId> fired;
    EventBinding binding;
    for (DispId id : {tl::eventId("Click"), tl::eventId("ThumbnailClick"), tl::eventId("DblClick")})
        binding.onDispId(id, [&fired, id](std::span<Variant>) { fired.push_back(id); });
    ASSERT_EQ(binding.connect(control.get()), S_OK);
    auto* pane = widget->findChild<QAbstractScrollArea*>(QStringLiteral("ClipArea"));
    ASSERT_NE(pane, nullptr);

    // What the window system delivers for one double click: press, release, press, double
    // click, release, close together in time and place.
    const QPointF at(50, 50);
    // Events are built by hand with explicit timestamps, so the sequence and its timing match what
    // the window system sends for a double click.
    const auto send = [&](QEvent::Type type, quint64 time, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, pane->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        e.setTimestamp(time);
        QApplication::sendEvent(pane->viewport(), &e);
    };
    send(QEvent::MouseButtonPress, 10000, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 10020, Qt::NoButton);
    EXPECT_TRUE(control.call(tl::id("GetSelect"), {Variant(int16_t(0))}).toBool()); // the first click selects
    send(QEvent::MouseButtonPress, 10100, Qt::LeftButton);
    // The second press and the double click share one timestamp, as they do when the window system
    // sends them.
    send(QEvent::MouseButtonDblClick, 10100, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 10120, Qt::NoButton);
    const std::vector<DispId> expected = {tl::eventId("Click"), tl::eventId("ThumbnailClick"), tl::eventId("DblClick")};
    // The pair of clicks gives a single Click and a single ThumbnailClick, followed by DblClick.
    EXPECT_EQ(fired, expected);
    // Each release applied the click selection: selected, then unselected again.
    EXPECT_FALSE(control.call(tl::id("GetSelect"), {Variant(int16_t(0))}).toBool());
    binding.disconnect();
}

TEST_F(TessaroComponent, ReleasedInsideItsOwnEventHandler)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("release"));
    control.call(tl::id("AddClip"),
        {Variant(thumbtest::writeSolid(dir, QStringLiteral("r.png"), 10, 10, Qt::red)), Variant("r")});
    auto* pane = widget->findChild<QAbstractScrollArea*>(QStringLiteral("ClipArea"));
    ASSERT_NE(pane, nullptr);
    int thumbnailClicks = 0;
    EventBinding binding;
    // The host drops its last reference from the Click handler: ThumbnailClick must not follow.
    binding.onDispId(tl::eventId("Click"), [&](std::span<Variant>) { control.reset(); });
    binding.onDispId(tl::eventId("ThumbnailClick"), [&](std::span<Variant>) { ++thumbnailClicks; });
    ASSERT_EQ(binding.connect(control.get()), S_OK);
    // The QPointer becomes null once the widget is destroyed, which shows whether releasing the
    // control deletes its widget.
    QPointer<QWidget> guard(widget);
    QTest::mousePress(pane->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(thumbnailClicks, 0);
    binding.disconnect();
    // Runs any pending deferred deletions now, so the widget's destruction can be checked here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(TessaroComponent, ArrowKeysStepAndRaiseTheirEvents)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("keys"));
    const QString file = thumbtest::writeSolid(dir, QStringLiteral("k.png"), 10, 10, Qt::red);
    for (int i = 0; i < 3; ++i)
        control.call(tl::id("AddClip"), {Variant(file), Variant(std::to_string(i))});
    std::vector<std::pair<DispId, int>> fired;
    EventBinding binding;
    for (DispId id : {tl::eventId("RightPress"), tl::eventId("LeftPress")})
        binding.onDispId(id, [&fired, id](std::span<Variant> args) { fired.emplace_back(id, args[0].toInt32()); });
    std::vector<std::pair<int, int>> keyDowns;
    binding.onPosition(tl::eventPosition("KeyDown"),
        [&](std::span<Variant> args) { keyDowns.emplace_back(args[0].toInt32(), args[1].toInt32()); });
    ASSERT_EQ(binding.connect(control.get()), S_OK);
    auto* pane = widget->findChild<QAbstractScrollArea*>(QStringLiteral("ClipArea"));
    ASSERT_NE(pane, nullptr);

    // Nothing current yet: the arrows have no thumbnail to step from.
    QTest::keyClick(pane, Qt::Key_Right);
    EXPECT_TRUE(fired.empty());
    // SelectClip makes index 0 current, which gives the arrows a thumbnail to step from.
    control.call(tl::id("SelectClip"), {Variant(int16_t(0))});
    struct Step {
        Qt::Key key;
        int current; // after the key
    };
    // Traced: Left at 0 stays at 0 and raises nothing, Right moves to 1 and then to 2, Right at 2
    // stays, and Left goes back to 1; only real moves raise events, which gives the three expected
    // pairs.
    const Step steps[]
        = {{Qt::Key_Left, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}};
    for (const Step& s : steps)
        QTest::keyClick(pane, s.key);
    EXPECT_EQ(control.call(tl::id("GetCurSel")).toInt32(), 1);
    const std::vector<std::pair<DispId, int>> expected
        = {{tl::eventId("RightPress"), 1}, {tl::eventId("RightPress"), 2}, {tl::eventId("LeftPress"), 1}};
    EXPECT_EQ(fired, expected);
    // The arrow moves carry the selection along: index 1 is selected and index 2 is not.
    EXPECT_TRUE(control.call(tl::id("GetSelect"), {Variant(int16_t(1))}).toBool());
    EXPECT_FALSE(control.call(tl::id("GetSelect"), {Variant(int16_t(2))}).toBool());
    // The arrows are the control's own keys; other keys come out as KeyDown with the key code
    // and the shift state.
    EXPECT_TRUE(keyDowns.empty());
    // Shift+A gives KeyDown for Shift (0x10) and then for A (0x41), both with shift state 1;
    // Ctrl+F2 gives Control (0x11) and then F2 (0x71), both with state 2.
    QTest::keyClick(pane, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyClick(pane, Qt::Key_F2, Qt::ControlModifier);
    // The modifier keys themselves come first, as the keyboard sends them.
    const std::vector<std::pair<int, int>> keys = {{0x10, 1}, {0x41, 1}, {0x11, 2}, {0x71, 2}};
    EXPECT_EQ(keyDowns, keys);
    binding.disconnect();
}

namespace {

// The window that holds the control: records the keys that reach it.
class KeyHost : public QWidget {
public:
    // The Qt key codes of each press and release that reach the host, in order.
    std::vector<int> pressed;
    std::vector<int> released;

protected:
    void keyPressEvent(QKeyEvent* event) override { pressed.push_back(event->key()); }
    void keyReleaseEvent(QKeyEvent* event) override { released.push_back(event->key()); }
};

} // namespace

// Keys the control has no use for go on to the window that holds it, after KeyDown and KeyUp have
// been raised; a key whose KeyCode the host's handler sets to 0 is taken and goes no further. The
// arrows are the control's own; Delete, which does nothing in the control, raises no KeyDown and
// goes on too.
TEST_F(TessaroComponent, KeysTheControlLeavesReachItsWindow)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("passkeys"));
    const QString file = thumbtest::writeSolid(dir, QStringLiteral("k.png"), 10, 10, Qt::red);
    for (int i = 0; i < 2; ++i)
        control.call(tl::id("AddClip"), {Variant(file), Variant(std::to_string(i))});
    KeyHost host;
    // As a child of the host, the control's widget passes the keys it leaves on to its parent.
    widget->setParent(&host);
    widget->show();
    host.resize(320, 320);
    host.show();
    std::vector<int> keyDowns, keyUps;
    EventBinding binding;
    binding.onPosition(tl::eventPosition("KeyDown"), [&](std::span<Variant> args) {
        keyDowns.push_back(args[0].toInt32());
        // Writing 0 into the by-reference KeyCode tells the control that the host has taken the
        // key.
        if (args[0].toInt32() == 0x71) args[0].assign(Variant(int16_t(0))); // the host takes F2
    });
    binding.onPosition(tl::eventPosition("KeyUp"), [&](std::span<Variant> args) {
        keyUps.push_back(args[0].toInt32());
        if (args[0].toInt32() == 0x71) args[0].assign(Variant(int16_t(0)));
    });
    ASSERT_EQ(binding.connect(control.get()), S_OK);
    auto* pane = widget->findChild<QAbstractScrollArea*>(QStringLiteral("ClipArea"));
    ASSERT_NE(pane, nullptr);
    control.call(tl::id("SelectClip"), {Variant(int16_t(0))});

    // Traced: Escape and PageDown raise KeyDown and reach the host; Delete raises no KeyDown but
    // still reaches the host; F2 is zeroed in KeyDown and in KeyUp, so it never reaches the host;
    // Right raises no KeyDown and moves to index 1.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_PageDown, Qt::Key_Delete, Qt::Key_F2, Qt::Key_Right})
        QTest::keyClick(pane, key);
    EXPECT_EQ(host.pressed, (std::vector<int> {Qt::Key_Escape, Qt::Key_PageDown, Qt::Key_Delete}));
    EXPECT_EQ(keyDowns, (std::vector<int> {0x1B, 0x22, 0x71}));
    EXPECT_EQ(host.released, (std::vector<int> {Qt::Key_Escape, Qt::Key_PageDown, Qt::Key_Delete, Qt::Key_Right}));
    // Every key raises KeyUp, including Delete and Right, which raise no KeyDown; Right's release,
    // unlike its press, still reaches the host.
    EXPECT_EQ(keyUps, (std::vector<int> {0x1B, 0x22, 0x2E, 0x71, 0x27}));
    EXPECT_EQ(control.call(tl::id("GetCurSel")).toInt32(), 1);
    binding.disconnect();
    // The widget is detached before the host on the stack is destroyed, so the host does not
    // delete it along with its own children.
    widget->setParent(nullptr);
}

TEST_F(TessaroComponent, LivesOnWhenTheHostDeletesItsWidget)
{
    control.put(tl::id("ClipTextColor"), Variant(int32_t(0x0000FF)));
    delete widget;
    // Clears the fixture's pointer, so nothing later touches the deleted widget.
    widget = nullptr;
    // Values put before the widget was deleted still read back through dispatch.
    EXPECT_EQ(control.get(tl::id("ClipTextColor")).toInt32(), 0x0000FF);
    EXPECT_EQ(control.get(tl::id("ClipCount")).toInt32(), 0);
}

TEST_F(TessaroComponent, AboutBoxReturnsAtOnce)
{
    // The box is modal for the user, yet the call returns; the box is a child of the widget, so
    // the test can find it and close it.
    control.call(tl::id("AboutBox"));
    // Shown modal to the user, but the call came back: find the box and close it.
    auto boxes = widget->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front()->isVisible());
    EXPECT_TRUE(boxes.front()->text().contains(QStringLiteral("Tessaro ActiveX Control")));
    boxes.front()->close();
}
