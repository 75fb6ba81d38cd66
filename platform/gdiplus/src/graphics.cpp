// Brushes, pens, paths, regions and the Graphics object over QPainter.
#include "gdiplus/graphics.h"

#include <QPaintDevice>

namespace gdiplus {

Brush Brush::solid(Argb colour)
{
    Brush b;
    b.m_brush = QBrush(toQColor(colour));
    b.m_valid = true;
    return b;
}

Brush Brush::hatch(int style, Argb foreground, Argb background)
{
    Brush b;
    const QImage tile = hatchTile(style, foreground, background);
    if (tile.isNull()) return b;
    b.m_brush = QBrush(tile);
    b.m_valid = true;
    b.m_hatch = true;
    return b;
}

GraphicsPath::GraphicsPath(FillMode mode)
{
    // FillMode::Winding maps to Qt's winding rule and every other mode to odd-even, which decides
    // how overlapping figures in the path fill.
    m_path.setFillRule(mode == FillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
}

// Adds a closed cardinal spline with one cubic segment per point, the last wrapping back to
// points[0]. Each control point follows the chord between a point's neighbours, scaled by
// tension/3. Example with tension 0.5 (k = 1/6) and points (0,0), (10,0), (10,10): the first
// segment has c1 = (0,0) + ((10,0) - (10,10))/6 = (0,-1.67) and c2 = (10,0) - ((10,10) - (0,0))/6
// = (8.33,-1.67). Fewer than three points add nothing.
void GraphicsPath::addClosedCurve(std::span<const QPointF> points, float tension)
{
    const size_t n = points.size();
    if (n < 3) return;
    const double k = double(tension) / 3.0;
    m_path.moveTo(points[0]);
    for (size_t i = 0; i < n; ++i) {
        // The modulo indices make the neighbours of the first and last points wrap around, so the
        // curve closes smoothly.
        const QPointF& prev = points[(i + n - 1) % n];
        const QPointF& p0 = points[i];
        const QPointF& p1 = points[(i + 1) % n];
        const QPointF& next = points[(i + 2) % n];
        const QPointF c1 = p0 + (p1 - prev) * k;
        const QPointF c2 = p1 - (next - p0) * k;
        m_path.cubicTo(c1, c2, p1);
    }
    m_path.closeSubpath();
}

void GraphicsPath::addRectangle(const QRectF& rect)
{
    m_path.addRect(rect);
}

void GraphicsPath::closeFigure()
{
    m_path.closeSubpath();
}

// Copies the path as a whole, its fill rule included, so the region covers what filling that path
// would cover.
Region::Region(const GraphicsPath& path)
    : m_path(path.path())
{
}

Region::Region(const QRectF& rect)
{
    m_path.addRect(rect);
}

void Region::xorWith(const QRectF& rect)
{
    // The rectangle is a separate path, so the region's own fill rule does not change how it is
    // combined.
    QPainterPath other;
    other.addRect(rect);
    // (A | B) - (A & B): exact for any shapes, unlike an odd-even trick that needs simple figures.
    m_path = m_path.united(other).subtracted(m_path.intersected(other));
}

// Tells whether fromBitmap may open a painter on a bitmap. The indexed formats, Gray16, Argb1555
// and Undefined are refused, and any other value is accepted.
bool isDrawableFormat(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Undefined:
    case PixelFormat::Indexed1:
    case PixelFormat::Indexed4:
    case PixelFormat::Indexed8:
    case PixelFormat::Gray16:
    case PixelFormat::Argb1555:
        return false;
    default:
        return true;
    }
}

// A null device gives InvalidParameter with no painter. A painter that fails to begin is dropped
// and gives GenericError. Without a painter every drawing method returns InvalidParameter.
Graphics::Graphics(QPaintDevice* device)
{
    if (!device) {
        m_status = Status::InvalidParameter;
        return;
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(device)) {
        m_painter.reset();
        m_status = Status::GenericError;
        return;
    }
    setUp();
}

// Always returns an object, even on failure, which is reported through its status. An empty bitmap
// is checked before its format.
std::unique_ptr<Graphics> Graphics::fromBitmap(Bitmap& bitmap)
{
    std::unique_ptr<Graphics> g(new Graphics());
    if (bitmap.isEmpty()) {
        g->m_status = Status::InvalidParameter;
        return g;
    }
    if (!isDrawableFormat(bitmap.pixelFormat())) {
        g->m_status = Status::OutOfMemory; // what the classic API answers for indexed images
        return g;
    }
    g->m_painter = std::make_unique<QPainter>();
    // The painter draws straight into the bitmap's image until the destructor ends it, so the
    // bitmap must outlive the returned Graphics.
    if (!g->m_painter->begin(&bitmap.mutableImage())) {
        g->m_painter.reset();
        g->m_status = Status::GenericError;
        return g;
    }
    g->setUp();
    return g;
}

Graphics::~Graphics()
{
    if (m_painter && m_painter->isActive()) m_painter->end();
}

// Sets the state that every new painter starts with: no antialiasing, and the brush origin at the
// device origin so hatch tiles line up across separate fills. The Default interpolation turns
// smooth pixmap scaling on.
void Graphics::setUp()
{
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setBrushOrigin(0, 0);
    setInterpolationMode(InterpolationMode::Default);
}

// The mode is stored even when there is no painter. Smooth scaling is off only for NearestNeighbor
// and LowQuality.
void Graphics::setInterpolationMode(InterpolationMode mode)
{
    m_interpolation = mode;
    if (m_painter)
        m_painter->setRenderHint(QPainter::SmoothPixmapTransform,
            mode != InterpolationMode::NearestNeighbor && mode != InterpolationMode::LowQuality);
}

Status Graphics::fillRegion(const Brush& brush, const Region& region)
{
    // An invalid brush, such as a hatch whose tile could not be made, is refused here rather than
    // painted.
    if (!m_painter || !brush.isValid()) return Status::InvalidParameter;
    m_painter->fillPath(region.path(), brush.toQBrush());
    return Status::Ok;
}

Status Graphics::fillPath(const Brush& brush, const GraphicsPath& path)
{
    if (!m_painter || !brush.isValid()) return Status::InvalidParameter;
    m_painter->fillPath(path.path(), brush.toQBrush());
    return Status::Ok;
}

Status Graphics::fillRectangle(const Brush& brush, const QRectF& rect)
{
    if (!m_painter || !brush.isValid()) return Status::InvalidParameter;
    m_painter->fillRect(rect, brush.toQBrush());
    return Status::Ok;
}

Status Graphics::drawRectangle(const Pen& pen, const QRectF& rect)
{
    // Written as !(width >= 0) so that a NaN width is refused along with negative ones.
    if (!m_painter || !(pen.width >= 0)) return Status::InvalidParameter;
    const double w = pen.width;
    if (pen.alignment == PenAlignment::Inset) {
        // The stroke lies wholly inside the rectangle: the band between it and the rectangle
        // shrunk by the pen width (all of it when the width covers the rectangle).
        QPainterPath band;
        band.setFillRule(Qt::OddEvenFill);
        // Normalising first lets a rectangle given with a negative width or height still produce
        // the right band.
        const QRectF outer = rect.normalized();
        band.addRect(outer);
        // Example: a 10x10 rectangle with width 2 gives inner (2,2,6,6) and a 2-pixel frame. With
        // width 5 the inner rectangle has no area and is left out, so the whole rectangle is
        // filled.
        const QRectF inner = outer.adjusted(w, w, -w, -w);
        if (inner.width() > 0 && inner.height() > 0) band.addRect(inner);
        m_painter->fillPath(band, toQColor(pen.colour));
        return Status::Ok;
    }
    QPen qpen(toQColor(pen.colour));
    qpen.setWidthF(w);
    qpen.setJoinStyle(Qt::MiterJoin);
    // Other alignments stroke centred on the edge with mitred corners. Save and restore keep this
    // pen and the empty brush from reaching later calls.
    m_painter->save();
    m_painter->setPen(qpen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(rect);
    m_painter->restore();
    return Status::Ok;
}

Status Graphics::drawImage(const Bitmap& image, const QRectF& dest)
{
    // The source is the whole bitmap, so the image is scaled into dest.
    return drawImage(image, dest, QRectF(0, 0, image.width(), image.height()));
}

Status Graphics::drawImage(const Bitmap& image, const QRectF& dest, const QRectF& source)
{
    if (!m_painter || image.isEmpty()) return Status::InvalidParameter;
    const QImage& stored = image.image();
    // Indexed and 1-bit storage is drawn through an ARGB copy; the others Qt draws directly.
    if (stored.format() == QImage::Format_Indexed8 || stored.format() == QImage::Format_Mono)
        m_painter->drawImage(dest, image.toArgb32(), source);
    else
        m_painter->drawImage(dest, stored, source);
    return Status::Ok;
}

} // namespace gdiplus
