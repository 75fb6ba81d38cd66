// Scroll positions and bars of the thumbnail pane.
#include "pane/scroll_wnd_base.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace tessaro {

CScrollWndBase::CScrollWndBase(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setSingleStep(kLineSizeAcross);
    verticalScrollBar()->setSingleStep(kLineSizeDown);
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
}

int CScrollWndBase::scrollX() const
{
    return horizontalScrollBar()->value();
}
int CScrollWndBase::scrollY() const
{
    return verticalScrollBar()->value();
}
QSize CScrollWndBase::clientSize() const
{
    return viewport()->size();
}

void CScrollWndBase::setVirtualRect(const QRect& rect)
{
    m_virtual = rect;
    updateScrollBars();
}

void CScrollWndBase::updateScrollBars()
{
    const QSize client = clientSize();
    const auto apply = [this](Qt::Orientation o, int virtualExtent, int clientExtent) {
        QScrollBar* bar = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
        const int excess = virtualExtent - clientExtent;
        // The range change clamps the position and scrolls the content by the difference.
        bar->setRange(0, std::max(excess, 0));
        bar->setPageStep(std::max(clientExtent, 1));
        // Shown or hidden now rather than on a later event, so the client size is current
        // when this returns (a change resizes the client and asks for another layout).
        const Qt::ScrollBarPolicy policy = excess > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if (o == Qt::Vertical)
            setVerticalScrollBarPolicy(policy);
        else
            setHorizontalScrollBarPolicy(policy);
    };
    apply(Qt::Horizontal, m_virtual.width(), client.width());
    apply(Qt::Vertical, m_virtual.height(), client.height());
}

void CScrollWndBase::scrollByCode(Qt::Orientation orientation, int code)
{
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const int line = orientation == Qt::Vertical ? kLineSizeDown : kLineSizeAcross;
    const int pos = bar->value();
    int next = pos;
    switch (code) {
    case kLineUp:
        next = pos - line;
        break;
    case kLineDown:
        next = pos + line;
        break;
    case kPageUp:
        next = pos - bar->pageStep();
        break;
    case kPageDown:
        next = pos + bar->pageStep();
        break;
    case kThumbPosition:
    case kThumbTrack:
        next = bar->sliderPosition();
        break;
    case kTop:
        next = bar->minimum();
        break;
    case kBottom:
        next = bar->maximum();
        break;
    default:
        return;
    }
    next = std::clamp(next, 0, bar->maximum());
    if (next != pos) bar->setValue(next);
}

bool CScrollWndBase::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        clientResized();
        return handled;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CScrollWndBase::scrollContentsBy(int dx, int dy)
{
    // The thumbnails are child windows: scrolling moves them by the difference.
    for (QObject* child : viewport()->children())
        if (auto* w = qobject_cast<QWidget*>(child)) w->move(w->pos() + QPoint(dx, dy));
    viewport()->update();
}

void CScrollWndBase::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0) {
        event->ignore();
        return;
    }
    // One line per wheel message: the vertical bar, with Shift the horizontal one; a bar without
    // range gives way to the other.
    Qt::Orientation orientation = (event->modifiers() & Qt::ShiftModifier) ? Qt::Horizontal : Qt::Vertical;
    const QScrollBar* chosen = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    if (chosen->maximum() == 0) orientation = orientation == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
    const bool towardsUser = delta < 0;
    if (orientation == Qt::Vertical)
        scrollByCode(orientation, towardsUser ? kLineDown : kLineUp);
    else
        scrollByCode(orientation, towardsUser ? kLineUp : kLineDown);
    event->accept();
}

} // namespace tessaro
