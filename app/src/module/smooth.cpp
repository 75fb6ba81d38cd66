// Round window corners through a window mask.
#include "module/smooth.h"

#include "vb/vb_conv.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace app {

void RoundFormCorners(QWidget* form, double radius)
{
    if (!form) return;
    const double r = vb::roundHalfEven(radius);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, form->width(), form->height()), r / 2, r / 2);
    form->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace app
