// The viewer's window: layout of viewport and scroll bars, paint, mouse, wheel and scroll input.
#include "ctrl/lumivane_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <utility>

using lumivane::CursorShape;
using lumivane::MouseFlags;
using lumivane::ScrollBar;
using lumivane::ScrollCode;

// The client area of the control: every paint, button, move and wheel event it receives is passed
// to the owning CLumivaneCtrl, so all input and drawing logic lives there.
class CLumivaneCtrl::Viewport : public QWidget {
public:
    explicit Viewport(CLumivaneCtrl* owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setMouseTracking(true); // every move is reported, as window messages are
        // Qt does not erase the background before a paint, because paintViewport draws the
        // rendered canvas from the top-left corner over it.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Clicks on the client area never move keyboard focus onto the viewport itself.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override { m_owner->paintViewport(event); }
    void mousePressEvent(QMouseEvent* e) override { m_owner->handleMouse(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { m_owner->handleMouse(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { m_owner->handleMouse(e); }
    void mouseMoveEvent(QMouseEvent* e) override { m_owner->handleMouse(e); }
    void wheelEvent(QWheelEvent* e) override { m_owner->handleMouse(e); }

private:
    CLumivaneCtrl* m_owner;
};

namespace {

// Maps the one button of a press or release to the stock code; any other button, such as an extra
// side button, gives 0.
int stockButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// Several buttons can be held during a move, so their codes are ORed: left and middle held
// together give 1 | 4 = 5.
int stockButtons(Qt::MouseButtons b)
{
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

// Ctrl and Alt held together give 2 | 4 = 6; the Meta key is never reported.
int stockShift(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Builds the model's flags from held buttons and modifiers; unlike stockShift, Alt is not carried
// over.
MouseFlags flagsOf(Qt::MouseButtons b, Qt::KeyboardModifiers m)
{
    MouseFlags f;
    f.left = b & Qt::LeftButton;
    f.right = b & Qt::RightButton;
    f.middle = b & Qt::MiddleButton;
    f.shift = m & Qt::ShiftModifier;
    f.control = m & Qt::ControlModifier;
    return f;
}

// Counts the control as busy with a window event while it lives.
class EventScope {
public:
    // Nested events stack: a signal handler that causes another event raises the depth again, and
    // inEvent stays true until the outermost scope ends.
    explicit EventScope(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~EventScope() { --m_depth; }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    int& m_depth;
};

} // namespace

// The viewport and both bars are created before the model gets this control as its listener,
// because invalidate and scrollBarsChanged reach them as soon as the model calls back.
CLumivaneCtrl::CLumivaneCtrl(std::shared_ptr<lumivane::ViewerModel> model, QWidget* parent)
    : QFrame(parent)
    , m_model(std::move(model))
{
    m_viewport = new Viewport(this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar->hide();
    m_vbar->hide();
    // Each bar's lambda captures the bar itself, so a single handler serves both bars and can tell
    // them apart.
    for (QScrollBar* bar : {m_hbar, m_vbar})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) { onBarAction(bar, action); });
    m_model->setListener(this);
    syncLook();
    // The initial size gives layoutChildren a real content area, which it passes on to the model
    // through setClientSize.
    resize(200, 150);
    layoutChildren();
}

CLumivaneCtrl::~CLumivaneCtrl()
{
    // The listener is removed first, so the model cannot call back into a window that is being
    // destroyed.
    m_model->setListener(nullptr);
    m_model->windowDestroyed();
}

QWidget* CLumivaneCtrl::viewport() const
{
    return m_viewport;
}

void CLumivaneCtrl::syncLook()
{
    const lumivane::Properties& p = m_model->properties();
    // Appearance 1 is the sunken 3D edge; the edge takes its room from the client area.
    const int style = p.appearance == 1 ? (QFrame::StyledPanel | QFrame::Sunken) : int(QFrame::NoFrame);
    // Only a real change is applied: a new frame style changes contentsRect, so the children are
    // laid out again; the null check covers a call made before the viewport exists.
    if (frameStyle() != style) {
        setFrameStyle(style);
        setLineWidth(2);
        if (m_viewport) layoutChildren();
    }
    QWidget::setEnabled(p.enabled);
}

// Each visible bar takes one scroll-bar extent from the content area. Example: a 200×150 area with
// only the vertical bar shown and an extent of 16 gives a 184×150 viewport and a bar at x 184; the
// model then receives 184×150 as its client size.
void CLumivaneCtrl::layoutChildren()
{
    const QRect area = contentsRect();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool h = m_model->horizontalBar().visible;
    const bool v = m_model->verticalBar().visible;
    const int clientW = std::max(0, area.width() - (v ? extent : 0));
    const int clientH = std::max(0, area.height() - (h ? extent : 0));
    m_viewport->setGeometry(area.x(), area.y(), clientW, clientH);
    // Hidden bars are still positioned, so they appear in the right place once the model makes
    // them visible.
    m_hbar->setGeometry(area.x(), area.y() + clientH, clientW, extent);
    m_vbar->setGeometry(area.x() + clientW, area.y(), extent, clientH);
    m_hbar->setVisible(h);
    m_vbar->setVisible(v);
    m_model->setClientSize(clientW, clientH);
}

void CLumivaneCtrl::syncBars()
{
    // While the flag is set, onBarAction ignores every action, so values pushed from the model are
    // never sent back to it as user scrolling.
    m_syncingBars = true;
    const auto apply = [](QScrollBar* bar, const lumivane::ScrollBarState& s) {
        bar->setRange(s.min, s.maxPos());
        // A page of 0 from the model is raised to 1, so clicking the trough still moves the bar.
        bar->setPageStep(std::max(1, s.page));
        bar->setSingleStep(1);
        bar->setValue(s.pos);
    };
    apply(m_hbar, m_model->horizontalBar());
    apply(m_vbar, m_model->verticalBar());
    m_syncingBars = false;
}

void CLumivaneCtrl::scrollBarsChanged()
{
    syncBars();
    // isVisibleTo compares against the bar's own visibility flag, so the test gives the right
    // answer even while the control itself is hidden.
    const bool visibilityChanged = m_hbar->isVisibleTo(this) != m_model->horizontalBar().visible
        || m_vbar->isVisibleTo(this) != m_model->verticalBar().visible;
    if (!visibilityChanged) return;
    // Showing a bar shrinks the client area; never resize the viewport inside its own paint.
    if (m_painting)
        QTimer::singleShot(0, this, [this] { layoutChildren(); });
    else
        layoutChildren();
}

// Picks up appearance and enabled state again, then schedules a repaint; update only queues it,
// and paintViewport renders later.
void CLumivaneCtrl::invalidate()
{
    syncLook();
    m_viewport->update();
}

void CLumivaneCtrl::setCursorShape(CursorShape shape)
{
    switch (shape) {
    case CursorShape::Hand:
        m_viewport->setCursor(Qt::PointingHandCursor);
        break;
    case CursorShape::Cross:
        m_viewport->setCursor(Qt::CrossCursor);
        break;
    case CursorShape::Arrow:
        // Arrow restores the viewport's default cursor rather than setting one explicitly.
        m_viewport->unsetCursor();
        break;
    }
}

// Renders exactly as a paint does, with m_painting set so that a scroll-bar change during
// rendering postpones the relayout; the caller gets the canvas as a QImage.
QImage CLumivaneCtrl::renderClient()
{
    m_painting = true;
    m_model->render(m_canvas);
    m_painting = false;
    return m_canvas;
}

// The whole client area is rendered into m_canvas on every paint; the event's update rectangle is
// not used.
void CLumivaneCtrl::paintViewport(QPaintEvent*)
{
    EventScope scope(m_eventDepth);
    m_painting = true;
    m_model->render(m_canvas);
    m_painting = false;
    QPainter painter(m_viewport);
    painter.drawImage(0, 0, m_canvas);
}

void CLumivaneCtrl::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutChildren();
}

void CLumivaneCtrl::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // A style change can alter the scroll-bar extent, so the children are laid out again.
    if (event->type() == QEvent::StyleChange) layoutChildren();
}

// Turns a Qt slider action into the model's scroll code and passes the position the bar proposed;
// actions with no matching code, such as SliderNoAction, are ignored.
void CLumivaneCtrl::onBarAction(QScrollBar* bar, int action)
{
    if (m_syncingBars) return;
    EventScope scope(m_eventDepth);
    const ScrollBar which = bar == m_hbar ? ScrollBar::Horizontal : ScrollBar::Vertical;
    ScrollCode code = ScrollCode::EndScroll;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = ScrollCode::LineUp;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = ScrollCode::LineDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = ScrollCode::PageUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = ScrollCode::PageDown;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = ScrollCode::Top;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = ScrollCode::Bottom;
        break;
    case QAbstractSlider::SliderMove:
        code = ScrollCode::ThumbTrack;
        break;
    default:
        return;
    }
    m_model->scroll(which, code, bar->sliderPosition());
    // The model decides the position; the bar only proposed one.
    const lumivane::ScrollBarState& s
        = which == ScrollBar::Horizontal ? m_model->horizontalBar() : m_model->verticalBar();
    bar->setSliderPosition(s.pos);
}

// Forwards an event to the model, then emits the stock signal; returns false only for event types
// it does not handle.
bool CLumivaneCtrl::handleMouse(QEvent* event)
{
    EventScope scope(m_eventDepth);
    // A signal handler may delete the control; the QPointer turns null in that case.
    QPointer<CLumivaneCtrl> self(this);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (e->button() == Qt::LeftButton)
            m_model->leftButtonDown(p);
        else if (e->button() == Qt::RightButton)
            m_model->rightButtonDown(p);
        // mouseDown is emitted for every button, middle included, even though only left and right
        // reach the model.
        emit mouseDown(stockButton(e->button()), stockShift(e->modifiers()), p.x(), p.y());
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        // The usual sequence of a double click: MouseDown, MouseUp, Click, DblClick, MouseUp; the
        // second press raises only DblClick and its release no Click.
        if (e->button() == Qt::RightButton) m_model->rightButtonDown(p);
        // The flag marks the release that follows as the end of a double click, so that release
        // emits no click.
        if (e->button() == Qt::LeftButton) {
            m_dblClickPending = true;
            emit dblClick();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (e->button() == Qt::LeftButton) m_model->leftButtonUp(p);
        emit mouseUp(stockButton(e->button()), stockShift(e->modifiers()), p.x(), p.y());
        // When a mouseUp handler has destroyed the control, nothing further is touched.
        if (!self) return true;
        if (e->button() == Qt::LeftButton) {
            const bool endsDoubleClick = std::exchange(m_dblClickPending, false);
            // Releasing outside the viewport, e.g. after dragging off it, ends the press without a
            // click.
            if (!endsDoubleClick && m_viewport->rect().contains(p)) emit click();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        m_model->mouseMove(p, flagsOf(e->buttons(), e->modifiers()));
        emit mouseMove(stockButtons(e->buttons()), stockShift(e->modifiers()), p.x(), p.y());
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // Only the vertical angle delta is passed on, and a wheel event raises no stock signal.
        m_model->wheel(e->angleDelta().y(), flagsOf(e->buttons(), e->modifiers()));
        return true;
    }
    default:
        return false;
    }
}
