// Styled text: boxes, colours and offsets with a shipped font (never exact glyph pixels).
#include "codec_test_util.h"

#include "gdiplus/text_path.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace gdiplus;

namespace {

const QString kFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

class TextStyles : public testing::Test {
protected:
    void SetUp() override
    {
        static const int id = QFontDatabase::addApplicationFont(kFontFile);
        if (id < 0) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        m_font.family = QStringLiteral("DejaVu Sans");
        m_font.emPixels = 48;
    }

    Bitmap canvas(QRgb background = qRgb(255, 255, 255)) const
    {
        QImage img(400, 140, QImage::Format_RGB888);
        img.fill(background);
        return Bitmap::fromImage(img, PixelFormat::Rgb24);
    }

    // Bounding box of the pixels that differ from the background.
    static QRect inkBox(const Bitmap& b, QRgb background)
    {
        const QImage img = b.toArgb32();
        int left = img.width(), top = img.height(), right = -1, bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFFu) != (background & 0xFFFFFFu)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }

    static int count(const Bitmap& b, QRgb colour)
    {
        const QImage img = b.toArgb32();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += (img.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
        return n;
    }

    TextFont m_font;
    const QString m_text = QStringLiteral("HIH"); // flat tops and a flat baseline
};

} // namespace

// The line box starts at the point: the ink of "HIH" sits between the cap height and the
// baseline one ascent below the point, after a 1/6 em margin.
TEST_F(TextStyles, PlainTextBoxAtThePoint)
{
    Bitmap b = canvas();
    ASSERT_EQ(drawText(b, TextStyle::Plain, m_font, QPointF(20, 30), m_text, makeArgb(255, 0, 0, 0)), Status::Ok);
    const QRect box = inkBox(b, qRgb(255, 255, 255));
    ASSERT_FALSE(box.isNull());
    const QFontMetricsF metrics(makeFont(m_font));
    const double baseline = 30 + metrics.ascent();
    EXPECT_NEAR(box.bottom() + 1, baseline, 1.5);
    EXPECT_NEAR(box.top(), baseline - metrics.capHeight(), 1.5);
    const double penX = 20 + 48.0 / 6.0;
    EXPECT_NEAR(box.left(), penX + metrics.leftBearing(QLatin1Char('H')), 1.5);
    EXPECT_NEAR(box.width(), metrics.tightBoundingRect(m_text).width(), 2.0);
    EXPECT_GT(count(b, qRgb(0, 0, 0)), 100); // solid text colour inside the strokes
}

// The five styles relative to the plain box.
TEST_F(TextStyles, StylesBoxesColoursAndOffsets)
{
    const Argb black = makeArgb(255, 0, 0, 0), red = makeArgb(255, 255, 0, 0), blue = makeArgb(255, 0, 0, 255);
    Bitmap plain = canvas();
    drawText(plain, TextStyle::Plain, m_font, QPointF(20, 30), m_text, black);
    const QRect plainBox = inkBox(plain, qRgb(255, 255, 255));

    {
        SCOPED_TRACE("shadow of the same colour: one pixel bolder right and below");
        Bitmap b = canvas();
        drawText(b, TextStyle::Shadow, m_font, QPointF(20, 30), m_text, black, black);
        EXPECT_EQ(inkBox(b, qRgb(255, 255, 255)), plainBox.adjusted(0, 0, 1, 1));
        EXPECT_GT(count(b, qRgb(0, 0, 0)), count(plain, qRgb(0, 0, 0)));
    }
    {
        SCOPED_TRACE("shadow in another colour shows below and right");
        Bitmap b = canvas();
        drawText(b, TextStyle::Shadow, m_font, QPointF(20, 30), m_text, black, red);
        const QImage img = b.toArgb32();
        // The bottom row of the box belongs to the shadow alone.
        int redBottom = 0;
        for (int x = plainBox.left(); x <= plainBox.right() + 1; ++x)
            redBottom += qRed(img.pixel(x, plainBox.bottom() + 1)) > qGreen(img.pixel(x, plainBox.bottom() + 1)) + 60;
        EXPECT_GT(redBottom, 5);
        EXPECT_GT(count(b, qRgb(0, 0, 0)), 100);
        EXPECT_EQ(inkBox(b, qRgb(255, 255, 255)), plainBox.adjusted(0, 0, 1, 1));
    }
    {
        SCOPED_TRACE("watermark: translucent black and white one pixel apart");
        const QRgb grey = qRgb(128, 128, 128);
        Bitmap b = canvas(grey);
        drawText(b, TextStyle::Watermark, m_font, QPointF(20, 30), m_text, blue);
        EXPECT_EQ(inkBox(b, grey), plainBox.adjusted(0, 0, 1, 1));
        const QImage img = b.toArgb32();
        int darkest = 255, lightest = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                EXPECT_EQ(qRed(p), qBlue(p)); // the text colour is not used
                darkest = std::min(darkest, qRed(p));
                lightest = std::max(lightest, qRed(p));
            }
        EXPECT_NEAR(darkest, 51, 2); // 128 x (1 - 0.6)
        EXPECT_NEAR(lightest, 204, 2); // 255 x 0.6 + 128 x 0.4
    }
    {
        SCOPED_TRACE("outline: aliased pen of the text colour, typographic position");
        Bitmap b = canvas();
        drawText(b, TextStyle::Outline, m_font, QPointF(20, 30), m_text, blue);
        const QRect box = inkBox(b, qRgb(255, 255, 255));
        // No 1/6 em margin, and the 2-pixel pen reaches one pixel outside the glyphs.
        EXPECT_NEAR(plainBox.left() - box.left(), 48.0 / 6.0 + 1.0, 1.5);
        EXPECT_NEAR(box.top(), plainBox.top() - 1, 1.5);
        EXPECT_NEAR(box.bottom(), plainBox.bottom() + 1, 1.5);
        const int ink = count(b, qRgb(0, 0, 255));
        EXPECT_EQ(ink + count(b, qRgb(255, 255, 255)), 400 * 140); // only the two colours
        EXPECT_LT(ink, count(plain, qRgb(0, 0, 0)) + 200);
        // The inside of the H stems stays background: along the middle of the cap height the
        // row changes colour more often than the filled text's row does.
        const int row = (box.top() + box.bottom()) / 2 - 6;
        const auto transitions = [&](const Bitmap& bm, int y) {
            const QImage img = bm.toArgb32();
            int n = 0;
            for (int x = 1; x < img.width(); ++x)
                n += (img.pixel(x, y) == qRgb(255, 255, 255)) != (img.pixel(x - 1, y) == qRgb(255, 255, 255));
            return n;
        };
        EXPECT_GT(transitions(b, row), transitions(plain, row));
    }
    {
        SCOPED_TRACE("fill outline: fill colour inside a stroke of the text colour");
        Bitmap b = canvas();
        drawText(b, TextStyle::FillOutline, m_font, QPointF(20, 30), m_text, blue, red);
        const int fill = count(b, qRgb(255, 0, 0)), stroke = count(b, qRgb(0, 0, 255));
        EXPECT_GT(fill, 20);
        EXPECT_GT(stroke, 100);
        EXPECT_EQ(fill + stroke + count(b, qRgb(255, 255, 255)), 400 * 140);
        Bitmap outline = canvas();
        drawText(outline, TextStyle::Outline, m_font, QPointF(20, 30), m_text, blue);
        EXPECT_EQ(inkBox(b, qRgb(255, 255, 255)), inkBox(outline, qRgb(255, 255, 255)));
    }
}

TEST_F(TextStyles, ImagesAndFontsAtTheEdges)
{
    Bitmap empty;
    EXPECT_EQ(drawText(empty, TextStyle::Plain, m_font, QPointF(0, 0), m_text, makeArgb(255, 0, 0, 0)),
        Status::InvalidParameter);
    EXPECT_TRUE(empty.isEmpty());
    // An indexed image is drawn in a 24-bit copy.
    QImage white(100, 60, QImage::Format_RGB32);
    white.fill(Qt::white);
    Bitmap indexed = Bitmap::fromImage(white, PixelFormat::Indexed8);
    ASSERT_EQ(drawText(indexed, TextStyle::Plain, m_font, QPointF(2, 2), "I", makeArgb(255, 0, 0, 0)), Status::Ok);
    EXPECT_EQ(indexed.pixelFormat(), PixelFormat::Rgb24);
    EXPECT_GT(count(indexed, qRgb(0, 0, 0)), 10);
    // A family that is not installed still draws, in the fallback family.
    TextFont missing = m_font;
    missing.family = "No Such Family 123";
    Bitmap b = canvas();
    ASSERT_EQ(drawText(b, TextStyle::Plain, missing, QPointF(10, 10), m_text, makeArgb(255, 0, 0, 0)), Status::Ok);
    EXPECT_FALSE(inkBox(b, qRgb(255, 255, 255)).isNull());
    // Text far outside the image changes nothing.
    Bitmap outside = canvas();
    ASSERT_EQ(drawText(outside, TextStyle::Shadow, m_font, QPointF(5000, -5000), m_text, makeArgb(255, 0, 0, 0),
                  makeArgb(255, 0, 0, 0)),
        Status::Ok);
    EXPECT_TRUE(inkBox(outside, qRgb(255, 255, 255)).isNull());
    EXPECT_TRUE(installedFontFamilies().contains("DejaVu Sans"));
}
