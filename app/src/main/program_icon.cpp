// The program's icon.
#include "main/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app {

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        // The page.
        p.setPen(QPen(QColor(0x1F, 0x4E, 0x79), 2.5));
        p.setBrush(QColor(0xF7, 0xF7, 0xF2));
        p.drawRoundedRect(QRectF(8, 4, 40, 52), 4, 4);
        p.fillRect(QRectF(12, 9, 32, 8), QColor(0x2E, 0x86, 0xAB));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRectF(13, 22 + i * 7, 22 - (i % 2) * 6, 3), QColor(0x8A, 0x8F, 0x98));
        // The lens.
        p.setPen(QPen(QColor(0xF2, 0xA5, 0x41), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(48, 48), QPointF(58, 58));
        p.setPen(QPen(QColor(0xF2, 0xA5, 0x41), 4));
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawEllipse(QPointF(40, 40), 11, 11);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace app
