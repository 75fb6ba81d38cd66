// Painting and loading of one thumbnail.
#include "pane/clip_wnd.h"

#include "pane/clip_geometry.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <vector>

namespace tessaro {

// The look is copied into the thumbnail; setCell runs last so the window already has the cell's
// size and m_box is derived before the first paint.
CClipWnd::CClipWnd(const ClipLook& look, QSize cell, int displayMode, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
    , m_displayMode(displayMode)
{
    // Mouse events go to the widget underneath, the pane, and the opaque flag lets Qt skip erasing
    // the background because render fills the whole cell first.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCell(cell);
}

int CClipWnd::cacheSide(int displayMode)
{
    // Modes 0, 2 and 3 have their own sides; mode 1 and every other value give 100.
    switch (displayMode) {
    case 0:
        return 80;
    case 2:
        return 300;
    case 3:
        return 400;
    default:
        return 100;
    }
}

void CClipWnd::setCell(QSize cell)
{
    m_cell = cell;
    // The box is the cell less 30 across and 20 down, the unmargined size imageBox gives; a 130 by
    // 140 cell gives 100 by 120. A smaller cell gives a negative side, which makes the caption
    // rectangle in render invalid.
    m_box = QSize(cell.width() - 30, cell.height() - 20);
    // Resizing only on a change avoids a needless resize event when the size is already right.
    if (size() != cell) resize(cell);
}

void CClipWnd::setPath(const QString& path)
{
    m_filePath = path;
    // The title is what follows the last separator; "\" is an ordinary character here.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A path ending in a slash leaves an empty title, which hides the caption in render.
    m_fileTitle = slash < 0 ? path : path.mid(slash + 1);
}

void CClipWnd::load(const QString& file, int page, const QString& keepPath)
{
    // Decoding happens here, synchronously, at the cache side of this thumbnail's display mode;
    // keepPath only changes the path recorded, not the file read.
    setDecoded(decodeClip(file, page, cacheSide(m_displayMode)), keepPath.isEmpty() ? file : keepPath, page);
}

void CClipWnd::setDecoded(DecodedClip decoded, const QString& path, int page)
{
    // Raising the serial makes the finishLoad of any pending beginLoad mismatch, so a late result
    // cannot replace this image.
    ++m_loadSerial;
    m_page = page;
    m_decoded = std::move(decoded);
    setPath(path);
    update();
}

int CClipWnd::beginLoad(const QString& path, int page)
{
    m_page = page;
    m_decoded = DecodedClip {};
    setPath(path);
    update();
    // The cache is cleared first, so only the image background shows until finishLoad. If this
    // returns 3 and setDecoded runs before finishLoad(3, ...), the serial is 4 and that result is
    // dropped.
    return ++m_loadSerial;
}

void CClipWnd::finishLoad(int serial, DecodedClip decoded)
{
    if (serial != m_loadSerial) return;
    m_decoded = std::move(decoded);
    update();
}

QFont CClipWnd::captionFont() const
{
    QFont font(m_look.fontName);
    // The size is the caption's pixel height.
    const int px = m_look.fontSize < 0 ? -m_look.fontSize : m_look.fontSize;
    if (px > 0) font.setPixelSize(px);
    font.setWeight(m_look.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(m_look.italic);
    font.setUnderline(m_look.underline);
    return font;
}

void CClipWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p);
}

void CClipWnd::render(QPainter& p) const
{
    const int W = m_cell.width(), H = m_cell.height();
    // Antialiasing is off so the one-pixel frame lines land on whole pixels. The cell is filled
    // with the background, then inset by 3 on each side with the highlight or clip colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, W, H), colorFromOle(m_look.background));
    p.fillRect(QRect(3, 3, W - 6, H - 6), colorFromOle(m_selected ? m_look.highlight : m_look.clip));

    const auto polyline = [&](OleColor color, std::initializer_list<QPoint> points) {
        // A cosmetic pen of width 0 draws one-pixel lines; flat caps and miter joins keep each
        // polyline from spilling past its end points.
        QPen pen(colorFromOle(color), 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setCosmetic(true);
        p.setPen(pen);
        const std::vector<QPoint> pts(points);
        p.drawPolyline(pts.data(), int(pts.size()));
    };
    // The border is an octagon with corners cut 4 pixels in, closed by repeating its first point;
    // the shadow and the inner border are drawn over it in that order.
    polyline(m_look.border,
        {{4, 0}, {W - 5, 0}, {W - 1, 4}, {W - 1, H - 5}, {W - 5, H - 1}, {4, H - 1}, {0, H - 5}, {0, 4}, {4, 0}});
    polyline(m_look.shadow,
        {{W - 5, 1}, {W - 2, 4}, {W - 2, H - 5}, {W - 5, H - 2}, {4, H - 2}, {1, H - 5}, {1, H - 6}, {4, H - 3},
            {W - 6, H - 3}, {W - 6, H - 4}, {W - 4, H - 6}, {W - 4, H - 5}, {W - 5, H - 4}, {W - 5, H - 3},
            {W - 3, H - 5}, {W - 3, 4}, {W - 6, 1}, {W - 5, 1}});
    polyline(m_look.border,
        {{4, 1}, {W - 7, 1}, {W - 4, 4}, {W - 4, H - 7}, {W - 7, H - 4}, {4, H - 4}, {1, H - 7}, {1, 4}, {4, 1}, {4, 2},
            {W - 6, 2}, {W - 5, 4}, {W - 5, H - 7}, {W - 7, H - 5}, {4, H - 5}, {2, H - 7}, {2, 4}, {4, 2}});

    const QRect box = imageBox(m_cell, m_look.topMargin, m_look.bottomMargin);
    // Growing the box by one pixel on each side gives the image a one-pixel frame in
    // imageBackground, drawn even when no image is loaded.
    p.fillRect(box.adjusted(-1, -1, 1, 1), colorFromOle(m_look.imageBackground));
    if (!m_decoded.cache.isNull()) {
        const QRect target = imageTarget(box, m_decoded.sourceSize);
        if (!target.isEmpty()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(target, m_decoded.cache);
        }
    }

    if (!m_fileTitle.isEmpty()) {
        // The caption appears only when there is a file title, but it shows m_caption, which only
        // setCaption sets. Its rectangle runs from captionTop to the bottom of the unmargined
        // image box, so it overlaps the image area; a captionTop below that bottom makes it
        // invalid and nothing is drawn.
        const QRect textRect(QPoint(14, m_look.captionTop), QPoint(14 + m_box.width() - 1, 7 + m_box.height() - 1));
        if (textRect.isValid()) {
            const QFont font = captionFont();
            p.setFont(font);
            p.setPen(colorFromOle(m_look.text));
            p.setClipRect(textRect);
            const QString shown = QFontMetrics(font).elidedText(m_caption, Qt::ElideRight, textRect.width());
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
            // Clipping is turned off again because render may draw into a painter that the caller
            // keeps using.
            p.setClipping(false);
        }
    }
}

} // namespace tessaro
