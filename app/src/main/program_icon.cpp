// The program's icon.
#include "main/program_icon.h"

#include <QPainter>
#include <QPixmap>

namespace app {

namespace {

// The drawing, on a 64 x 64 grid. Colours are ARGB; a zero colour draws nothing.
struct Shape {
    // The kind picks both the painter call and the SVG element that read the four coordinates
    // below.
    enum class Kind { RoundedRect, Rect, Line, Circle } kind;
    double x1, y1, x2, y2; // rectangle: left, top, width, height; line: two ends; circle: centre, radius
    double radius; // rounded rectangle corners
    QRgb fill;
    QRgb stroke;
    // In grid units, so it scales with the shape; ignored when stroke is zero.
    double strokeWidth;
};

using K = Shape::Kind;
// Only kGlass has an alpha below 255, so the page shows through the lens; its 0xaa is 170, written
// to SVG as 170 / 255 = 0.667.
constexpr QRgb kInk = 0xff1f4e79, kPaper = 0xfff7f7f2, kBar = 0xff2e86ab, kText = 0xff8a8f98, kLens = 0xfff2a541,
               kGlass = 0xaaffffff;

// clang-format off
constexpr Shape kShapes[] = {
    // The page, its title bar and four lines of text.
    {K::RoundedRect, 8, 4, 40, 52, 4, kPaper, kInk, 2.5},
    {K::Rect, 12, 9, 32, 8, 0, kBar, 0, 0},
    {K::Rect, 13, 22, 22, 3, 0, kText, 0, 0},
    {K::Rect, 13, 29, 16, 3, 0, kText, 0, 0},
    {K::Rect, 13, 36, 22, 3, 0, kText, 0, 0},
    {K::Rect, 13, 43, 16, 3, 0, kText, 0, 0},
    // The lens: handle, then glass.
    {K::Line, 48, 48, 58, 58, 0, 0, kLens, 5},
    {K::Circle, 40, 40, 11, 0, 0, kGlass, kLens, 4},
};
// clang-format on

QColor colour(QRgb argb)
{
    // fromRgba keeps the alpha byte that fromRgb would drop.
    return QColor::fromRgba(argb);
}

void paint(QPainter& p)
{
    for (const Shape& s : kShapes) {
        // Only lines get round caps, so the lens handle ends rounded as the SVG's
        // stroke-linecap="round" does.
        p.setPen(s.stroke
                ? QPen(colour(s.stroke), s.strokeWidth, Qt::SolidLine, s.kind == K::Line ? Qt::RoundCap : Qt::SquareCap)
                : QPen(Qt::NoPen));
        p.setBrush(s.fill ? QBrush(colour(s.fill)) : QBrush(Qt::NoBrush));
        switch (s.kind) {
        case K::RoundedRect:
            p.drawRoundedRect(QRectF(s.x1, s.y1, s.x2, s.y2), s.radius, s.radius);
            break;
        case K::Rect:
            p.drawRect(QRectF(s.x1, s.y1, s.x2, s.y2));
            break;
        case K::Line:
            p.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
            break;
        case K::Circle:
            // A circle keeps its radius in x2 and uses it for both axes.
            p.drawEllipse(QPointF(s.x1, s.y1), s.x2, s.x2);
            break;
        }
    }
}

// An SVG paint attribute pair: the colour and, when not opaque, its opacity.
QByteArray svgPaint(const char* name, QRgb argb)
{
    if (!argb) return QByteArray(name) + "=\"none\"";
    // HexRgb drops the alpha, so any transparency goes into a separate "-opacity" attribute.
    QByteArray out = QByteArray(name) + "=\"" + colour(argb).name(QColor::HexRgb).toLatin1() + '"';
    if (qAlpha(argb) != 255)
        out += ' ' + QByteArray(name) + "-opacity=\"" + QByteArray::number(qAlpha(argb) / 255.0, 'g', 3) + '"';
    return out;
}

} // namespace

QImage programIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Starts transparent so that pixels no shape covers stay clear.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 64-unit grid onto the image: at 16 px the factor is 0.25, so the page's 40-unit
    // width becomes 10 px and its 2.5 stroke 0.625 px.
    p.scale(size / 64.0, size / 64.0);
    paint(p);
    return image;
}

QIcon programIcon()
{
    QIcon icon;
    // One pixmap for each size, so QIcon can use a drawing made at that size rather than scaling
    // one image.
    for (int size : kProgramIconSizes)
        icon.addPixmap(QPixmap::fromImage(programIconImage(size)));
    return icon;
}

QByteArray programIconSvg()
{
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n";
    // Six significant digits with no padding: 2.5 prints as "2.5".
    auto n = [](double v) { return QByteArray::number(v, 'g', 6); };
    for (const Shape& s : kShapes) {
        // stroke-width is written only when there is a stroke.
        const QByteArray paintAttrs = svgPaint("fill", s.fill) + ' ' + svgPaint("stroke", s.stroke)
            + (s.stroke ? " stroke-width=\"" + n(s.strokeWidth) + '"' : QByteArray());
        switch (s.kind) {
        case K::RoundedRect:
        case K::Rect:
            svg += "  <rect x=\"" + n(s.x1) + "\" y=\"" + n(s.y1) + "\" width=\"" + n(s.x2) + "\" height=\"" + n(s.y2)
                + '"' + (s.radius > 0 ? " rx=\"" + n(s.radius) + '"' : QByteArray()) + ' ' + paintAttrs + "/>\n";
            break;
        case K::Line:
            svg += "  <line x1=\"" + n(s.x1) + "\" y1=\"" + n(s.y1) + "\" x2=\"" + n(s.x2) + "\" y2=\"" + n(s.y2)
                + "\" stroke-linecap=\"round\" " + paintAttrs + "/>\n";
            break;
        case K::Circle:
            // r comes from x2, the same field the painter uses as the radius.
            svg += "  <circle cx=\"" + n(s.x1) + "\" cy=\"" + n(s.y1) + "\" r=\"" + n(s.x2) + "\" " + paintAttrs
                + "/>\n";
            break;
        }
    }
    return svg + "</svg>\n";
}

} // namespace app
