// System colour indexes mapped onto the application palette.
#include "pane/ole_color.h"

#include <QApplication>
#include <QPalette>

namespace tessaro {

QColor colorFromOle(OleColor c)
{
    // A high byte of exactly 0x80 marks a system colour with its index in the low byte, so
    // kSysButtonFace, 0x8000000F, picks index 15 and the palette's Button colour.
    if ((c & 0xFF000000u) == 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (c & 0xFFu) {
        case 5:
            return pal.color(QPalette::Base); // window
        case 8:
            return pal.color(QPalette::Text); // window text
        case 13:
            return pal.color(QPalette::Highlight);
        case 14:
            return pal.color(QPalette::HighlightedText);
        case 18:
            return pal.color(QPalette::ButtonText);
        case 15: // button face
        default:
            return pal.color(QPalette::Button);
        }
    }
    // Otherwise the top byte is ignored and red is the low byte, so 0x808000 gives red 0, green
    // 128, blue 128.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace tessaro
