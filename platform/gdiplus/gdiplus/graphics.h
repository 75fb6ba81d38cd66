// Drawing over QPainter: brushes (solid, hatch), pens, paths with cardinal curves, regions, and a
// Graphics object on a widget, any paint device or a Bitmap.
#pragma once

#include "gdiplus/bitmap.h"
#include "gdiplus/hatch.h"
#include "gdiplus/types.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <span>

namespace gdiplus {

/// A solid or hatch fill. Hatch tiles are anchored at the origin of the surface drawn on.
class Brush {
public:
    static Brush solid(Argb colour);
    /// `foreground` draws the set bits of the tile (the hatch lines), `background` the rest.
    /// An unknown style gives a brush that every fill refuses.
    static Brush hatch(int style, Argb foreground, Argb background);

    bool isValid() const { return m_valid; }
    bool isHatch() const { return m_hatch; }
    QBrush toQBrush() const { return m_brush; }

private:
    QBrush m_brush;
    bool m_valid = false;
    bool m_hatch = false;
};

enum class PenAlignment { Center, Inset };

/// A solid pen. Width in pixels (world units); an inset pen strokes a rectangle inside its edges.
struct Pen {
    Argb colour = 0xFF000000;
    float width = 1.0f;
    PenAlignment alignment = PenAlignment::Center;
};

enum class FillMode { Alternate, Winding };

/// A figure list in floating-point coordinates.
class GraphicsPath {
public:
    explicit GraphicsPath(FillMode mode = FillMode::Alternate);
    /// A closed cardinal spline through the points (at least 3); tension 0.5 is the default
    /// curve, 0 gives straight lines. Each span between two points becomes one cubic Bezier
    /// whose control points lie tension / 3 of the neighbours' chord away.
    void addClosedCurve(std::span<const QPointF> points, float tension = 0.5f);
    void addRectangle(const QRectF& rect);
    void closeFigure();
    const QPainterPath& path() const { return m_path; }

private:
    QPainterPath m_path;
};

/// An area to fill: starts as a path's interior; combining keeps it exact as a path.
class Region {
public:
    explicit Region(const GraphicsPath& path);
    explicit Region(const QRectF& rect);
    /// Symmetric difference with a rectangle: the parts inside exactly one of the two.
    void xorWith(const QRectF& rect);
    const QPainterPath& path() const { return m_path; }

private:
    QPainterPath m_path;
};

enum class InterpolationMode {
    Default = 0,
    LowQuality = 1,
    HighQuality = 2,
    Bilinear = 3,
    Bicubic = 4,
    NearestNeighbor = 5,
    HighQualityBilinear = 6,
    HighQualityBicubic = 7,
};

/// Drawing on one surface. Smoothing (antialiasing) of shapes is off, as the classic default;
/// image scaling follows the interpolation mode (nearest neighbour, or smooth).
class Graphics {
public:
    /// On any paint device (a widget inside its paint event, a QImage, a QPixmap).
    explicit Graphics(QPaintDevice* device);
    /// On a bitmap's pixels. Indexed, Gray16 and Argb1555 bitmaps and the empty image cannot be
    /// drawn on: the returned object is not valid and lastStatus() says why.
    static std::unique_ptr<Graphics> fromBitmap(Bitmap& bitmap);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    bool isValid() const { return m_painter != nullptr; }
    Status lastStatus() const { return m_status; }

    void setInterpolationMode(InterpolationMode mode);
    InterpolationMode interpolationMode() const { return m_interpolation; }

    Status fillRegion(const Brush& brush, const Region& region);
    Status fillPath(const Brush& brush, const GraphicsPath& path);
    Status fillRectangle(const Brush& brush, const QRectF& rect);
    Status drawRectangle(const Pen& pen, const QRectF& rect);
    /// The whole bitmap stretched into `dest`.
    Status drawImage(const Bitmap& image, const QRectF& dest);
    /// Part of the bitmap (`source`, in its pixels) stretched into `dest`.
    Status drawImage(const Bitmap& image, const QRectF& dest, const QRectF& source);

    /// The painter, for drawing this layer does not wrap.
    QPainter* painter() { return m_painter.get(); }

private:
    Graphics() = default;
    void setUp();

    std::unique_ptr<QPainter> m_painter;
    Status m_status = Status::Ok;
    InterpolationMode m_interpolation = InterpolationMode::Default;
};

/// Whether Graphics::fromBitmap can draw on a bitmap of this format.
bool isDrawableFormat(PixelFormat f);

} // namespace gdiplus
