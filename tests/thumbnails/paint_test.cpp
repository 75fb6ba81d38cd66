// Pixels of one painted thumbnail: background, border, shadow, frame fill, image box, image, caption.
#include "pane/clip_wnd.h"
#include "test_env.h"
#include "test_images.h"

#include <QPainter>
#include <gtest/gtest.h>

using tessaro::CClipWnd;
using tessaro::ClipLook;
using tessaro::DecodedClip;

namespace {

// Distinct colours; OLE_COLOR has red in the low byte.
constexpr uint32_t kBackground = 0x102030; // rgb(0x30, 0x20, 0x10)
constexpr uint32_t kClip = 0xF0F0F0;
constexpr uint32_t kHighlight = 0x40C0C0;
// Each layer gets its own colour so a probe can tell which layer painted a pixel. Through ole(),
// kShadow becomes rgb(0x80, 0, 0) and kBorder becomes rgb(0, 0, 0x80).
constexpr uint32_t kShadow = 0x000080;
constexpr uint32_t kBorder = 0x800000;
constexpr uint32_t kBoxBackground = 0x008000;

// Unpacks the low, middle and high bytes into red, green and blue with full alpha, which is what
// pixelColor returns for the RGB32 images the probes read.
QColor ole(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Sets every colour field to one of the distinct constants. Text 0 maps through ole() to black,
// and the caption test counts that as dark pixels.
ClipLook testLook()
{
    ClipLook look;
    look.background = kBackground;
    look.clip = kClip;
    look.highlight = kHighlight;
    look.shadow = kShadow;
    look.border = kBorder;
    look.imageBackground = kBoxBackground;
    look.text = 0;
    look.fontName = QStringLiteral("DejaVu Sans");
    return look;
}

// Renders into an image exactly the size of the cell, filled with magenta first. No probe expects
// magenta, so any pixel that render leaves untouched fails its probe.
QImage paint(const CClipWnd& clip)
{
    QImage out(clip.cell(), QImage::Format_RGB32);
    out.fill(Qt::magenta);
    QPainter p(&out);
    clip.render(p);
    return out;
}

// Builds a decoded clip whose cache is 100 x 100 of one colour while sourceSize reports another
// size. The centring tests show the drawn size follows sourceSize: a 50 x 30 source is drawn 50 x
// 30 from this 100 x 100 cache.
DecodedClip solid(QSize source, QColor color)
{
    DecodedClip d;
    d.sourceSize = source;
    d.cache = QImage(100, 100, QImage::Format_ARGB32);
    d.cache.fill(color);
    return d;
}

struct Probe {
    const char* name;
    QPoint at;
    QColor color;
};

// Checks each probe with a non-fatal EXPECT so one run reports every wrong pixel. The trace names
// the probe and the message gives its coordinates.
void expectProbes(const QImage& image, std::initializer_list<Probe> probes)
{
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(image.pixelColor(p.at), p.color) << p.at.x() << "," << p.at.y();
    }
}

} // namespace

// The outer ring is the border colour except at the corners, which keep the background. The shadow
// sits one pixel inside, on the right and bottom only. The box background reaches one pixel beyond
// the 70 x 80 image box at (14, 7), covering columns 13..84 and rows 6..87, so column 12 is still
// frame fill.
TEST(ClipPaint, FrameBorderShadowAndSelection)
{
    // Cell 100 x 100: W - 1 = 99.
    CClipWnd clip(testLook(), QSize(100, 100), 1, nullptr);
    const QImage plain = paint(clip);
    expectProbes(plain,
        {
            {"CornerIsBackground", {0, 0}, ole(kBackground)},
            {"CornerRightBottom", {99, 99}, ole(kBackground)},
            {"TopBorder", {50, 0}, ole(kBorder)},
            {"LeftBorder", {0, 50}, ole(kBorder)},
            {"RightBorder", {99, 50}, ole(kBorder)},
            {"BottomBorder", {50, 99}, ole(kBorder)},
            {"RightShadow", {98, 50}, ole(kShadow)},
            {"BottomShadow", {50, 98}, ole(kShadow)},
            {"InnerBorderTop", {50, 1}, ole(kBorder)},
            {"InnerBorderLeft", {2, 50}, ole(kBorder)},
            {"FrameFill", {8, 50}, ole(kClip)},
            {"FrameFillBelowBox", {50, 90}, ole(kClip)},
            {"BoxGrownCorner", {13, 6}, ole(kBoxBackground)},
            {"BoxGrownFarCorner", {84, 87}, ole(kBoxBackground)},
            {"JustOutsideBox", {12, 6}, ole(kClip)},
        });
    // Selection changes only the frame fill; the border and the box background are painted the
    // same either way.
    clip.setSelected(true);
    const QImage selected = paint(clip);
    expectProbes(selected,
        {
            {"SelectedFill", {8, 50}, ole(kHighlight)},
            {"SelectedBorderUnchanged", {50, 0}, ole(kBorder)},
            {"SelectedBoxUnchanged", {13, 6}, ole(kBoxBackground)},
        });
}

// Trace: x = 14 + (70 - 50) / 2 = 24 and y = 7 + (80 - 30) / 2 = 32. The last pixel is (24 + 49,
// 32 + 29) = (73, 61), and each side probe lies one pixel past the image.
TEST(ClipPaint, SmallImageAtSourceSizeCentred)
{
    // Cell 100 x 100: image box 70 x 80 at (14, 7). A 50 x 30 image: drawn at (24, 32).
    CClipWnd clip(testLook(), QSize(100, 100), 1, nullptr);
    clip.setDecoded(solid({50, 30}, Qt::red), QString(), 0);
    const QImage image = paint(clip);
    expectProbes(image,
        {
            {"TopLeft", {24, 32}, Qt::red},
            {"BottomRight", {73, 61}, Qt::red},
            {"LeftOfImage", {23, 40}, ole(kBoxBackground)},
            {"AboveImage", {30, 31}, ole(kBoxBackground)},
            {"RightOfImage", {74, 40}, ole(kBoxBackground)},
            {"BelowImage", {30, 62}, ole(kBoxBackground)},
        });
}

// The width limits the scale to 70 / 500, so the height is 300 * 70 / 500 = 42. Then (80 - 42) / 2
// = 19 gives rows 7 + 19 = 26 through 26 + 41 = 67, and the image spans columns 14..83.
TEST(ClipPaint, LargeImageFittedCentredVertically)
{
    // A 500 x 300 image fits the 70 x 80 box as 70 x 42, 19 pixels down: rows 26..67.
    CClipWnd clip(testLook(), QSize(100, 100), 1, nullptr);
    clip.setDecoded(solid({500, 300}, Qt::blue), QString(), 0);
    const QImage image = paint(clip);
    expectProbes(image,
        {
            {"TopLeft", {14, 26}, Qt::blue},
            {"BottomRight", {83, 67}, Qt::blue},
            {"AboveImage", {40, 25}, ole(kBoxBackground)},
            {"BelowImage", {40, 68}, ole(kBoxBackground)},
        });
}

// The image is painted right after load with no wait, so on this path the image is ready when load
// returns. The 50 x 30 file lands at the same (24, 32) as in the solid test, with its centre at
// (24 + 25, 32 + 15) = (49, 47).
TEST(ClipPaint, DecodedFileThroughLoad)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("paint"));
    const QString file = thumbtest::writeSolid(dir, QStringLiteral("small.png"), 50, 30, QColor(0, 200, 0));
    CClipWnd clip(testLook(), QSize(100, 100), 1, nullptr);
    clip.load(file, 0);
    EXPECT_EQ(clip.fileTitle(), QStringLiteral("small.png"));
    const QImage image = paint(clip);
    expectProbes(image,
        {
            {"Centre", {49, 47}, QColor(0, 200, 0)},
            {"TopLeft", {24, 32}, QColor(0, 200, 0)},
            {"LeftOfImage", {23, 40}, ole(kBoxBackground)},
        });
}

TEST(ClipPaint, CaptionClippedToItsRectangleAndOnlyWithATitle)
{
    ClipLook look = testLook();
    look.bottomMargin = 20; // box rows 7..66
    look.captionTop = 70; // caption rows 70..86, columns 14..83
    look.fontSize = 12;
    CClipWnd clip(look, QSize(100, 100), 1, nullptr);
    // The untitled image is painted before any path is set, so the caption alone must draw
    // nothing.
    clip.setCaption(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    const QImage untitled = paint(clip);
    // An empty DecodedClip with a path gives a file title but no image, so the box stays plain in
    // the titled paint.
    clip.setDecoded(DecodedClip {}, QStringLiteral("/tmp/caption.png"), 0);
    const QImage titled = paint(clip);

    // Counts pixels with qGray below 100 in an inclusive rectangle. Only text may count: frame
    // fill has qGray 240, but box background (0, 0x80, 0) gives 64, shadow (0x80, 0, 0) gives 44
    // and border (0, 0, 0x80) gives 20. Each rectangle checked must therefore stay clear of the
    // box and of the right-hand border and shadow at columns 98 and 99.
    const auto darkIn = [](const QImage& img, QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(img.pixel(x, y)) < 100) ++n;
        return n;
    };
    // The 36 W's at size 12 run far past the 70 columns, so any text found right of column 83
    // would mean the caption was not cut.
    const QRect captionRect(QPoint(14, 70), QPoint(83, 86));
    EXPECT_EQ(darkIn(untitled, captionRect), 0);
    // More than 20 dark pixels shows that the file title made the caption draw.
    EXPECT_GT(darkIn(titled, captionRect), 20);
    // Cut at the rectangle: nothing right of it in the frame fill.
    EXPECT_EQ(darkIn(titled, QRect(QPoint(84, 70), QPoint(94, 86))), 0);
    // The image box is outside the caption's reach.
    EXPECT_EQ(titled.pixelColor(50, 40), ole(kBoxBackground));
}
