// Drawing: hatch fills anchored at the surface origin, rectangles with inset and centred pens,
// the closed cardinal curve, region XOR, drawing on bitmaps of each kind.
#include "gdiplus/graphics.h"

#include <gtest/gtest.h>

using namespace gdiplus;

namespace {

constexpr Argb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kGreen = 0xFF00FF00;

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(kWhite);
    return image;
}

} // namespace

// The fill is checked against tiles that start at the image's (0,0), not at the rectangle's
// corner. So (3,3) falls on row 3 of the first tile, a clear row drawn in the background blue.
// (3,8) falls on row 0 of the second tile, the full line drawn in the foreground red. The
// rectangle covers x and y from 3 to 14.
TEST(Graphics, HatchTilesAreAnchoredAtTheSurfaceOrigin)
{
    QImage image = canvas(20, 20);
    {
        // The Graphics exists only inside this scope, so it is gone before the image is read back.
        Graphics g(&image);
        ASSERT_TRUE(g.isValid());
        ASSERT_EQ(
            g.fillRectangle(Brush::hatch(int(HatchStyle::Horizontal), kRed, kBlue), QRectF(3, 3, 12, 12)), Status::Ok);
    }
    struct Row {
        int x, y;
        Argb expected;
    };
    const Row rows[] = {
        {3, 3, kBlue}, // tile row 3
        {3, 8, kRed}, // tile row 0 of the second tile
        {14, 8, kRed},
        {14, 9, kBlue},
        {2, 8, kWhite}, // outside the rectangle
        {15, 8, kWhite},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
        EXPECT_EQ(image.pixel(r.x, r.y), r.expected);
    }
    // Style 99 lies past the end of the hatch table, so the brush it builds reports itself
    // invalid.
    EXPECT_FALSE(Brush::hatch(99, kRed, kBlue).isValid());
}

// Each row lists pixels the pen must paint and pixels it must leave white. An inset pen of width 2
// on (2,2,6,5) covers the two outer rings of x 2..7 and y 2..6, so (3,3) is red and (4,4) stays
// white. A centred width-1 pen puts the right and bottom edges on x = 5 and y = 4. With an inset
// pen, those edges sit one pixel further in, at x = 4 and y = 3.
TEST(Graphics, RectanglePens)
{
    struct Row {
        const char* name;
        Pen pen;
        QRectF rect;
        std::vector<QPoint> painted;
        std::vector<QPoint> clear;
    };
    const Row rows[] = {
        {"InsetWidth2", {kRed, 2.0f, PenAlignment::Inset}, QRectF(2, 2, 6, 5),
            {{2, 2}, {3, 3}, {7, 6}, {6, 5}, {7, 2}, {2, 6}}, {{4, 4}, {5, 4}, {8, 7}, {1, 1}, {8, 2}}},
        {"InsetWidth1", {kRed, 1.0f, PenAlignment::Inset}, QRectF(1, 1, 4, 3), {{1, 1}, {4, 1}, {1, 3}, {4, 3}},
            {{2, 2}, {5, 1}, {1, 4}}},
        {"CenterWidth1", {kRed, 1.0f, PenAlignment::Center}, QRectF(1, 1, 4, 3), {{1, 1}, {5, 1}, {1, 4}, {5, 4}},
            {{2, 2}, {6, 1}, {0, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QImage image = canvas(10, 10);
        {
            Graphics g(&image);
            ASSERT_EQ(g.drawRectangle(r.pen, r.rect), Status::Ok);
        }
        for (QPoint p : r.painted)
            EXPECT_EQ(image.pixel(p), kRed) << p.x() << "," << p.y();
        for (QPoint p : r.clear)
            EXPECT_EQ(image.pixel(p), kWhite) << p.x() << "," << p.y();
    }
}

TEST(Graphics, ClosedCurveBulgesByTheHandComputedAmount)
{
    // Through the corners of a 10 x 10 square with tension 0.5 the control points of the top
    // span are (10/6, -10/6) and (10 - 10/6, -10/6); at t = 1/2 the curve reaches
    // y = 3/4 * (-10/6) = -1.25 above the top edge.
    const QPointF corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    GraphicsPath path;
    path.addClosedCurve(corners);
    // The top bulge of -1.25 lies between -1.2 and -1.3. The left side bulges by the same amount.
    EXPECT_TRUE(path.path().contains(QPointF(5, -1.2)));
    EXPECT_FALSE(path.path().contains(QPointF(5, -1.3)));
    EXPECT_TRUE(path.path().contains(QPointF(-1.2, 5)));
    EXPECT_FALSE(path.path().contains(QPointF(-1.3, 5)));
    // Tension 0 is the polygon itself.
    GraphicsPath straight;
    straight.addClosedCurve(corners, 0.0f);
    EXPECT_FALSE(straight.path().contains(QPointF(5, -0.1)));
    EXPECT_TRUE(straight.path().contains(QPointF(5, 0.1)));
    // Fewer than three points add nothing.
    GraphicsPath two;
    // Only the first two corners are passed.
    two.addClosedCurve(std::span<const QPointF>(corners, 2));
    EXPECT_TRUE(two.path().isEmpty());
}

// The curve through the square's corners bulges outside the square, so every pixel of the 12 x 12
// image is inside it, corners included. The 3 x 3 square at (4,4) lies inside the curve, so XOR
// cuts it out as a hole. (3,5) and (7,5), just left and right of the hole, stay green.
TEST(Graphics, CurveRegionXorRectangleLeavesAHole)
{
    QImage image = canvas(12, 12);
    const QPointF corners[] = {{0, 0}, {12, 0}, {12, 12}, {0, 12}};
    GraphicsPath path;
    path.addClosedCurve(corners);
    Region region(path);
    region.xorWith(QRectF(4, 4, 3, 3));
    {
        Graphics g(&image);
        ASSERT_EQ(g.fillRegion(Brush::solid(kGreen), region), Status::Ok);
    }
    for (QPoint p : {QPoint(0, 0), QPoint(11, 11), QPoint(11, 0), QPoint(3, 5), QPoint(7, 5)})
        EXPECT_EQ(image.pixel(p), kGreen) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(4, 4), QPoint(6, 6), QPoint(5, 5)})
        EXPECT_EQ(image.pixel(p), kWhite) << p.x() << "," << p.y();
}

// Indexed, Gray16 and Argb1555 bitmaps give a Graphics that reports itself invalid with a non-Ok
// status. The other formats accept a fill, keep their pixel format, and read the fill back as red.
TEST(Graphics, DrawingOnBitmapsByFormat)
{
    struct Row {
        PixelFormat format;
        bool drawable;
    };
    const Row rows[] = {
        {PixelFormat::Indexed1, false},
        {PixelFormat::Indexed4, false},
        {PixelFormat::Indexed8, false},
        {PixelFormat::Gray16, false},
        {PixelFormat::Argb1555, false},
        {PixelFormat::Rgb24, true},
        {PixelFormat::Rgb32, true},
        {PixelFormat::Argb32, true},
        {PixelFormat::Rgb565, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(pixelFormatName(r.format));
        Bitmap b(4, 4, r.format);
        auto g = Graphics::fromBitmap(b);
        ASSERT_EQ(g->isValid(), r.drawable);
        if (!r.drawable) {
            EXPECT_NE(g->lastStatus(), Status::Ok);
            continue;
        }
        EXPECT_EQ(g->fillRectangle(Brush::solid(kRed), QRectF(1, 1, 2, 2)), Status::Ok);
        // Destroys the Graphics before the bitmap's pixels are read.
        g.reset();
        Argb c = 0;
        b.getPixel(1, 1, &c);
        EXPECT_EQ(c, kRed);
        b.getPixel(0, 0, &c);
        // Only the colour bits are compared, so an unfilled pixel must be black whatever its
        // alpha.
        EXPECT_EQ(c & 0x00FFFFFF, 0u);
        EXPECT_EQ(b.pixelFormat(), r.format);
    }
    Bitmap empty;
    EXPECT_FALSE(Graphics::fromBitmap(empty)->isValid());
}

// The 2 x 1 source holds palette index 0 (blue) at x = 0 and index 1 (red) at x = 1. Stretched to
// 8 x 4 with nearest-neighbour sampling, each source pixel fills a 4 x 4 block: x 0..3 is blue and
// x 4..7 is red.
TEST(Graphics, DrawImageKeepsPaletteColoursAndStretches)
{
    Bitmap mono(2, 1, PixelFormat::Indexed1);
    mono.setPalette({kBlue, kRed});
    mono.mutableImage().setPixel(1, 0, 1);
    QImage image = canvas(8, 4);
    {
        Graphics g(&image);
        g.setInterpolationMode(InterpolationMode::NearestNeighbor);
        ASSERT_EQ(g.drawImage(mono, QRectF(0, 0, 8, 4)), Status::Ok);
        // An empty Bitmap is refused with InvalidParameter.
        EXPECT_EQ(g.drawImage(Bitmap(), QRectF(0, 0, 8, 4)), Status::InvalidParameter);
    }
    EXPECT_EQ(image.pixel(0, 0), kBlue);
    EXPECT_EQ(image.pixel(3, 3), kBlue);
    EXPECT_EQ(image.pixel(4, 0), kRed);
    EXPECT_EQ(image.pixel(7, 3), kRed);
}
