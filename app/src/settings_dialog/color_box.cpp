// The colour box.
#include "settings_dialog/color_box.h"

#include "module/general.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace app {

// A framed box that shows a 24-bit colour and acts as a button. setBackColor keeps only the low
// three bytes, reads red from the lowest byte and blue from the highest, puts those channels in
// the tooltip and repaints. paintEvent fills the contents area first and then draws the frame over
// it. A left-button release inside the box, or Space, Return or Enter while it has focus, emits
// clicked; its size is fixed at 36 by 20.
ColorBox::ColorBox(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ColorBox::setBackColor(uint32_t oleColor)
{
    m_color = oleColor & 0xFFFFFFu;
    setToolTip(QStringLiteral("R %1, G %2, B %3").arg(m_color & 0xFF).arg((m_color >> 8) & 0xFF).arg(m_color >> 16));
    update();
}

void ColorBox::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(contentsRect(), oleColor(m_color));
    p.end();
    QFrame::paintEvent(event);
}

void ColorBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void ColorBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace app
