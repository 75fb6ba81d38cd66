// The window: offscreen pixel probes of the painted control, QTest drags and the read-outs,
// the scroll bars and wheel, stock events through the automation layer, window lifetimes.
#include "component/lumivane_object.h"
#include "ctrl/lumivane_ctrl.h"
#include "lumivane_typelib.h"
#include "viewer_fixture.h"

#include "automation/client.h"
#include "automation/events.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace automation;
namespace lv = typelib::lumivane;
using viewertest::pngFile;

namespace {

// BackColor as the grab shows it. The OLE value keeps red in its low byte and blue in its high
// byte, so 0x302010 is red 0x10, green 0x20 and blue 0x30, which becomes the opaque QRgb
// 0xFF102030.
constexpr QRgb kBack = 0xFF102030; // OLE 0x302010
// ForeColor, converted the same way. The hatch test expects it in the rows and columns between the
// hatch lines.
constexpr QRgb kFore = 0xFFC0B0A0; // OLE 0xA0B0C0
// Border colour. Pure green reads the same in either byte order.
constexpr QRgb kBorder = 0xFF00FF00; // OLE 0x00FF00

// Builds a viewer object, a dispatch client on it and its window, framed and coloured so that
// pixel probes can be compared with the three constants. Each test builds its own, so no
// selection, position or colour carries over between tests.
struct Control {
    ComPtr<lumivane::LumivaneObject> object = makeObject<lumivane::LumivaneObject>();
    // Declared after object, so member order builds the object before the client wraps it. Every
    // put and call in these tests goes through this client.
    Dispatch d {ComPtr<IDispatch>(object.get())};
    CLumivaneCtrl* view = nullptr;

    explicit Control(QSize size = {240, 180})
    {
        view = static_cast<CLumivaneCtrl*>(object->widget());
        // Set before the resize so that the viewport, and with it the model's client size, is the
        // whole widget. AppearanceAndEnabled shows that value 1 takes room for an edge.
        d.put(lv::id("Appearance"), Variant(int32_t(0))); // no frame: client = widget
        view->resize(size);
        view->show();
        // Delivers the show and resize events before the colour puts and before any probe.
        QApplication::processEvents();
        d.put(lv::id("BackColor"), Variant(int32_t(0x302010)));
        d.put(lv::id("ForeColor"), Variant(int32_t(0xA0B0C0)));
        d.put(lv::id("BorderColor"), Variant(int32_t(0x00FF00)));
    }
    QImage shot()
    {
        // Delivers pending events first, so that a change made by put or call, including
        // scroll-bar layout, is in the grab.
        QApplication::processEvents();
        return view->renderClient();
    }
    // Mouse and wheel events go to the viewport, the area the image is painted in, whose size the
    // model reports as its client size.
    QWidget* vp() const { return view->viewport(); }
};

// Expected colour of pixel (x, y) of any file made by pngFile, which fills its pixels with the
// same formula; for example, (25, 20) is rgb(25, 20, 77).
QRgb imagePixel(int x, int y)
{
    return qRgb(x % 256, y % 256, 77);
}

} // namespace

TEST(Window, PaintedBackgroundBorderAndImage)
{
    Control c;
    c.d.call(lv::id("LoadImage"), {Variant(pngFile(60, 40, "paint.png"))});
    c.d.put(lv::id("BorderWidth"), Variant(3.0));
    // The 60 x 40 image now covers x 20 to 79 and y 30 to 69. The 3-pixel border lies outside it,
    // at x 17 to 19 and 80 to 82 and down to y 72, so columns 16 and 83 are background.
    c.d.call(lv::id("MoveTo"), {Variant(int32_t(20)), Variant(int32_t(30))});
    const QImage img = c.shot();
    ASSERT_EQ(img.size(), QSize(240, 180));
    struct Probe {
        const char* name;
        QPoint at;
        QRgb colour;
    };
    const Probe probes[] = {
        {"ImageTopLeft", {20, 30}, imagePixel(0, 0)},
        {"ImageInner", {45, 50}, imagePixel(25, 20)},
        {"ImageBottomRight", {79, 69}, imagePixel(59, 39)},
        {"BorderLeft", {17, 40}, kBorder},
        {"BorderLeftInner", {19, 40}, kBorder},
        {"BorderTop", {30, 27}, kBorder},
        {"BorderRight", {80, 40}, kBorder},
        {"BorderRightOuter", {82, 40}, kBorder},
        {"BorderBottomCorner", {82, 72}, kBorder},
        {"BackgroundLeftOfBorder", {16, 40}, kBack},
        {"BackgroundRightOfBorder", {83, 40}, kBack},
        {"BackgroundFar", {200, 150}, kBack},
        {"BackgroundCorner", {0, 0}, kBack},
        {"BackgroundOppositeCorner", {239, 179}, kBack},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // On failure, also prints the pixel found, in hex.
        EXPECT_EQ(img.pixel(p.at), p.colour) << std::hex << img.pixel(p.at);
    }
}

TEST(Window, BorderAtTheOriginEdgeAndHidden)
{
    Control c;
    c.d.call(lv::id("LoadImage"), {Variant(pngFile(60, 40, "edge.png"))});
    c.d.put(lv::id("BorderWidth"), Variant(2.0));
    QImage img = c.shot(); // TopLeft: origin (0, 0), border only right and below
    EXPECT_EQ(img.pixel(0, 0), imagePixel(0, 0));
    // Columns 60 and 61 are the 2-pixel border right of the 60-wide image and 62 is past it. Row
    // 41 is the second border row below the 40-high image.
    EXPECT_EQ(img.pixel(60, 10), kBorder);
    EXPECT_EQ(img.pixel(61, 10), kBorder);
    EXPECT_EQ(img.pixel(62, 10), kBack);
    EXPECT_EQ(img.pixel(10, 41), kBorder);
    c.d.put(lv::id("ShowBorder"), Variant(false));
    img = c.shot();
    // With the border hidden, column 60 falls back to background.
    EXPECT_EQ(img.pixel(60, 10), kBack);
}

TEST(Window, HatchUsesBackColorForLinesAndForeColorBetween)
{
    Control c;
    c.d.call(lv::id("LoadImage"), {Variant(pngFile(16, 16, "hatch.png"))});
    c.d.put(lv::id("ShowBorder"), Variant(false));
    c.d.put(lv::id("BackStyle"), Variant(int32_t(1))); // Horizontal: one line every 8 rows
    QImage img = c.shot();
    // Rows at multiples of 8 (0, 8, 16, 96, 176) are hatch lines in BackColor, and the rows
    // between show ForeColor. Column 100 lies right of the 16 x 16 image.
    for (int y : {0, 8, 16, 96, 176})
        EXPECT_EQ(img.pixel(100, y), kBack) << y;
    for (int y : {1, 7, 9, 95, 179})
        EXPECT_EQ(img.pixel(100, y), kFore) << y;
    EXPECT_EQ(img.pixel(5, 5), imagePixel(5, 5)); // the image is not hatched
    c.d.put(lv::id("BackStyle"), Variant(int32_t(2))); // Vertical: a line every 8 columns
    img = c.shot();
    // Column 104 is 13 x 8, a line column; 105 lies between lines.
    EXPECT_EQ(img.pixel(104, 100), kBack);
    EXPECT_EQ(img.pixel(105, 100), kFore);
    c.d.put(lv::id("BackStyle"), Variant(int32_t(0)));
    img = c.shot();
    // Style 0 is a plain BackColor fill, so the former ForeColor column turns background.
    EXPECT_EQ(img.pixel(105, 100), kBack);
}

TEST(Window, SystemColoursAreTranslated)
{
    Control c;
    c.d.call(lv::id("LoadImage"), {Variant(pngFile(16, 16, "sys.png"))});
    c.d.put(lv::id("BackColor"), Variant(int32_t(0x8000000F))); // button face
    const QImage img = c.shot();
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    // Point (200, 150) is off the 16 x 16 image, so it shows the translated background, the active
    // palette's Button colour.
    EXPECT_EQ(img.pixel(200, 150), face.rgb());
    // Translation returns an OLE value with red in the low byte. The expected value therefore
    // packs the palette's ButtonText channels in that order, and the high byte is masked off.
    EXPECT_EQ(lumivane::ViewerModel::translateColor(0x80000012) & 0xFFFFFF,
        uint32_t(QApplication::palette().color(QPalette::ButtonText).red())
            | uint32_t(QApplication::palette().color(QPalette::ButtonText).green()) << 8
            | uint32_t(QApplication::palette().color(QPalette::ButtonText).blue()) << 16);
    EXPECT_EQ(lumivane::ViewerModel::translateColor(0x800000FF), 0u); // no such system colour
    // A value without the high bit is already a colour and passes through unchanged.
    EXPECT_EQ(lumivane::ViewerModel::translateColor(0x00ABCDEF), 0xABCDEFu);
}

TEST(Window, RubberBandFromQTestDrags)
{
    struct Row {
        const char* name;
        QPoint from, to;
    };
    // Four drags between the same two corners, one in each direction. Every one must normalise to
    // the rectangle at (10, 20) of size 50 x 30.
    const Row rows[] = {
        {"DownRight", {10, 20}, {60, 50}},
        {"UpLeft", {60, 50}, {10, 20}},
        {"DownLeft", {60, 20}, {10, 50}},
        {"UpRight", {10, 50}, {60, 20}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh control for each row, so that no earlier selection or image position affects the
        // drag.
        Control c;
        c.d.call(lv::id("LoadImage"), {Variant(pngFile(100, 80, "drag.png"))});
        c.d.put(lv::id("SelectionMode"), Variant(true));
        // Paints once before any mouse input, so that the scroll bars are set up, as the fixture's
        // prepare does for a bare model.
        c.shot();
        QTest::mousePress(c.vp(), Qt::LeftButton, {}, r.from);
        // An intermediate move before the final one, as a real drag sends several.
        QTest::mouseMove(c.vp(), (r.from + r.to) / 2);
        QTest::mouseMove(c.vp(), r.to);
        QTest::mouseRelease(c.vp(), Qt::LeftButton, {}, r.to);
        EXPECT_EQ(c.d.call(lv::id("GetSelectionLeft")).toInt32(), 10);
        EXPECT_EQ(c.d.call(lv::id("GetSelectionTop")).toInt32(), 20);
        EXPECT_EQ(c.d.call(lv::id("GetSelectionWidth")).toInt32(), 50);
        EXPECT_EQ(c.d.call(lv::id("GetSelectionHeight")).toInt32(), 30);
        // The mouse read-out holds the last point, which is the release x.
        EXPECT_EQ(c.d.call(lv::id("GetMouseXpos")).toDouble(), r.to.x());
        // The band is the inverted outline; inside it the image is untouched.
        const QImage img = c.shot();
        const QPoint corner(std::min(r.from.x(), r.to.x()), std::min(r.from.y(), r.to.y()));
        // The band's top-left corner is drawn inverted: each colour channel is complemented and
        // alpha stays opaque. At (10, 20), image pixel rgb(10, 20, 77) shows as rgb(245, 235,
        // 178).
        EXPECT_EQ(img.pixel(corner), 0xFF000000u | (~imagePixel(corner.x(), corner.y()) & 0xFFFFFF));
        EXPECT_EQ(img.pixel(30, 30), imagePixel(30, 30));
        // Point (59, 49) is the band's last pixel, 10 + 50 - 1 and 20 + 30 - 1, so it is inverted.
        // One pixel further lies outside.
        EXPECT_EQ(img.pixel(59, 49), 0xFF000000u | (~imagePixel(59, 49) & 0xFFFFFF));
        EXPECT_EQ(img.pixel(60, 50), imagePixel(60, 50)); // right and bottom edges excluded
    }
}

TEST(Window, PanningWithTheMouse)
{
    Control c;
    // At 600 x 500 the image is larger than the client, so it can be moved.
    c.d.call(lv::id("LoadImage"), {Variant(pngFile(600, 500, "pan.png"))});
    c.shot();
    QTest::mousePress(c.vp(), Qt::LeftButton, {}, {100, 100});
    // A move with the button held: QTest::mouseMove carries no buttons, so send the event.
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 90), c.vp()->mapToGlobal(QPointF(70, 90)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.vp(), &move);
    QTest::mouseRelease(c.vp(), Qt::LeftButton, {}, {70, 90});
    // The held move from (100, 100) to (70, 90) is (-30, -10), and the image origin moves by the
    // same amount.
    EXPECT_EQ(c.d.call(lv::id("GetImageXpos")).toDouble(), -30.0);
    EXPECT_EQ(c.d.call(lv::id("GetImageYpos")).toDouble(), -10.0);
    // The bar position is the negated image x. The widget's own bar must show the same 30.
    EXPECT_EQ(c.d.call(lv::id("GetHorzScrollBarPos")).toInt32(), 30);
    EXPECT_EQ(c.view->horizontalScrollBar()->value(), 30);
    // Client pixel (0, 0) now shows image pixel (30, 10).
    EXPECT_EQ(c.shot().pixel(0, 0), imagePixel(30, 10));
}

TEST(Window, ScrollBarsFollowTheModel)
{
    Control c;
    c.d.call(lv::id("LoadImage"), {Variant(pngFile(600, 500, "bars.png"))});
    c.shot();
    // Delivers what that paint posted, so the bars' visibility is settled before it is asserted.
    QApplication::processEvents();
    QScrollBar* v = c.view->verticalScrollBar();
    QScrollBar* h = c.view->horizontalScrollBar();
    ASSERT_TRUE(v->isVisible());
    ASSERT_TRUE(h->isVisible());
    const int clientW = c.vp()->width();
    const int clientH = c.vp()->height();
    EXPECT_LT(clientW, 240); // the bars take their room from the client area
    // The model takes the viewport's width, not the widget's.
    EXPECT_EQ(c.view->model().clientWidth(), clientW);
    v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step moves the image up by one pixel.
    EXPECT_EQ(c.d.call(lv::id("GetImageYpos")).toDouble(), -1.0);
    v->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const int excess = 500 - clientH;
    // A page step is a quarter of the excess height: after one single step and one page step, the
    // position is 1 + (500 - clientH) / 4.
    EXPECT_EQ(c.d.call(lv::id("GetVertScrollBarPos")).toInt32(), 1 + excess / 4);
    h->triggerAction(QAbstractSlider::SliderToMaximum);
    // At the maximum, the image's right edge meets the client's right edge, so x = clientW - 600.
    EXPECT_EQ(c.d.call(lv::id("GetImageXpos")).toDouble(), double(clientW - 600));
    // The wheel: one notch down is a page down; a fast wheel does nothing.
    const int before = c.d.call(lv::id("GetVertScrollBarPos")).toInt32();
    // An angle delta of -240 is two 120-unit notches in one event. The next assertion expects it
    // to be ignored.
    QWheelEvent fast(QPointF(50, 50), c.vp()->mapToGlobal(QPointF(50, 50)), {}, {0, -240}, Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(c.vp(), &fast);
    EXPECT_EQ(c.d.call(lv::id("GetVertScrollBarPos")).toInt32(), before);
    QWheelEvent notch(QPointF(50, 50), c.vp()->mapToGlobal(QPointF(50, 50)), {}, {0, -120}, Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(c.vp(), &notch);
    // One notch is one page step, clamped at excess, the largest position.
    EXPECT_EQ(c.d.call(lv::id("GetVertScrollBarPos")).toInt32(), std::min(before + excess / 4, excess));
    // The vertical bar mirrors the model's position after a wheel step too.
    EXPECT_EQ(v->value(), c.d.call(lv::id("GetVertScrollBarPos")).toInt32());
    // Turning the mode off hides both bars and gives the room back.
    c.d.put(lv::id("ScrollBarMode"), Variant(false));
    QApplication::processEvents();
    EXPECT_FALSE(v->isVisible());
    // The viewport regains the full 240 pixels.
    EXPECT_EQ(c.vp()->width(), 240);
}

TEST(Window, StockEventsReachTheHost)
{
    Control c;
    c.d.call(lv::id("LoadImage"), {Variant(pngFile(50, 50, "events.png"))});
    std::vector<std::string> seen;
    EventBinding binding;
    // MouseDown gives button, shift state, x and y, recorded as "down button shift x,y". MouseUp
    // is also bound through onPosition, while Click and DblClick are bound through onDispId, so
    // both binding routes are exercised.
    binding.onPosition(lv::eventPosition("MouseDown"), [&](std::span<Variant> a) {
        seen.push_back("down " + std::to_string(a[0].toInt32()) + " " + std::to_string(a[1].toInt32()) + " "
            + std::to_string(a[2].toInt32()) + "," + std::to_string(a[3].toInt32()));
    });
    binding.onPosition(lv::eventPosition("MouseUp"),
        [&](std::span<Variant> a) { seen.push_back("up " + std::to_string(a[0].toInt32())); });
    binding.onDispId(lv::eventId("Click"), [&](std::span<Variant>) { seen.push_back("click"); });
    binding.onDispId(lv::eventId("DblClick"), [&](std::span<Variant>) { seen.push_back("dblclick"); });
    ASSERT_EQ(binding.connect(static_cast<IDispatch*>(c.object.get())), S_OK);
    // A left button with Shift at (7, 9) is expected as button 1, shift 1.
    QTest::mouseClick(c.vp(), Qt::LeftButton, Qt::ShiftModifier, {7, 9});
    // The right button is reported as 2 and raises no Click, per the expected list.
    QTest::mouseClick(c.vp(), Qt::RightButton, {}, {3, 4});
    // A double click arrives as press, release, double-click press, release.
    const QPointF at(5, 5);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
             QEvent::MouseButtonRelease}) {
        // Press and double-click events carry the left button as held, and releases carry none, as
        // in a real double click.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent e(
            type, at, c.vp()->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c.vp(), &e);
    }
    const std::vector<std::string> expected = {
        "down 1 1 7,9", "up 1", "click", "down 2 0 3,4", "up 2", "down 1 0 5,5", "up 1", "click", "dblclick", "up 1"};
    EXPECT_EQ(seen, expected);
    // Unbinds before the control goes out of scope.
    binding.disconnect();
}

TEST(Window, ReleasedInsideItsOwnEventHandler)
{
    // On the heap, so that the event handler can destroy it while the press is still being
    // dispatched.
    auto* holder = new Control();
    holder->d.call(lv::id("LoadImage"), {Variant(pngFile(50, 50, "release.png"))});
    // A QPointer turns null once the widget is destroyed, which is how the end of the test sees
    // the window go.
    QPointer<QWidget> view = holder->view;
    // Taken now, because the holder is gone once the handler has run.
    QWidget* vp = holder->vp();
    int downs = 0;
    EventBinding binding;
    binding.onPosition(lv::eventPosition("MouseDown"), [&](std::span<Variant>) {
        ++downs;
        delete holder; // drops the last references to the control
        holder = nullptr;
    });
    ASSERT_EQ(binding.connect(static_cast<IDispatch*>(holder->object.get())), S_OK);
    // The press raises MouseDown, whose handler deletes the control's last owner while its window
    // is still handling that press.
    QTest::mousePress(vp, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(downs, 1);
    // The window is checked only after deferred deletions are flushed, so it may go by deleteLater
    // rather than inside its own handler.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
}

TEST(Window, TheModelOutlivesAWindowItsHostDeleted)
{
    Control c;
    c.d.call(lv::id("LoadImage"), {Variant(pngFile(70, 30, "outlive.png"))});
    c.d.call(lv::id("MoveTo"), {Variant(int32_t(4)), Variant(int32_t(5))});
    delete c.view; // the host's form went away
    // The model still answers with the width and position set before the window went.
    EXPECT_EQ(c.d.call(lv::id("GetWidth")).toInt32(), 70);
    EXPECT_EQ(c.d.call(lv::id("GetImageXpos")).toDouble(), 4.0);
    // A member called after the window is gone must still work. The object then hands out a new
    // window on request.
    c.d.call(lv::id("Zoom"));
    QWidget* again = c.object->widget();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, nullptr);
    // Re-pointed at the new widget, so that c.view no longer refers to the deleted one.
    c.view = static_cast<CLumivaneCtrl*>(again);
    EXPECT_EQ(c.d.call(lv::id("GetWidth")).toInt32(), 70);
}

TEST(Window, ReleasingTheObjectDeletesItsWindow)
{
    QPointer<QWidget> view;
    {
        Control c;
        view = c.view;
        ASSERT_FALSE(view.isNull());
    }
    // Leaving the scope releases the Control, and the window must already be gone, with no event
    // processing in between.
    EXPECT_TRUE(view.isNull());
}

TEST(Window, AppearanceAndEnabled)
{
    Control c;
    // With Appearance 0, the viewport is the whole widget.
    EXPECT_EQ(c.vp()->size(), QSize(240, 180));
    EXPECT_EQ(c.view->model().clientWidth(), 240);
    c.d.put(lv::id("Appearance"), Variant(int32_t(1))); // the 3D edge takes room from the client
    EXPECT_LT(c.vp()->width(), 240);
    // The model's client width follows the smaller viewport.
    EXPECT_EQ(c.view->model().clientWidth(), c.vp()->width());
    int downs = 0;
    EventBinding binding;
    // Here MouseDown is bound by DISPID rather than by position.
    binding.onDispId(lv::eventId("MouseDown"), [&](std::span<Variant>) { ++downs; });
    ASSERT_EQ(binding.connect(static_cast<IDispatch*>(c.object.get())), S_OK);
    QTest::mouseClick(c.vp(), Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(downs, 1);
    c.d.put(lv::id("Enabled"), Variant(false));
    // Putting Enabled false disables the widget itself, which is why the click below is not heard.
    EXPECT_FALSE(c.view->isEnabled());
    QTest::mouseClick(c.vp(), Qt::LeftButton, {}, {6, 6});
    EXPECT_EQ(downs, 1); // a disabled control hears no mouse
}
