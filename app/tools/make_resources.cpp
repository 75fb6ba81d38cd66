// Draws the resources the program folder is seeded with: the help page, the sample images of the
// settings previews, and the default frame slice and vignette mask; and the program icon for the
// desktop's icon theme. Usage: tavrine-make-resources DIR [ICON_THEME_DIR]
#include "main/program_icon.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

bool saveJpeg(const QImage& image, const QString& path)
{
    // JPEG has no alpha channel, so the image is converted to RGB32 before saving at quality 92.
    return image.convertToFormat(QImage::Format_RGB32).save(path, "JPEG", 92);
}

// A web page as a capture would show it: header, navigation, a picture, text lines and a side bar.
QImage samplePage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xF7, 0xF7, 0xF2));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing uses a 640 by 480 grid and is scaled to the requested size, so the 320 by 240 sample
    // gets the same layout at half scale (sx = sy = 0.5).
    const double sx = width / 640.0;
    const double sy = height / 480.0;
    p.scale(sx, sy);

    QLinearGradient header(0, 0, 640, 0);
    header.setColorAt(0, QColor(0x1F, 0x4E, 0x79));
    header.setColorAt(1, QColor(0x2E, 0x86, 0xAB));
    p.fillRect(QRectF(0, 0, 640, 64), header);
    p.setBrush(QColor(0xF2, 0xA5, 0x41));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(20, 14, 36, 36));
    // Five translucent white bars, 54 units apart starting at x 360, stand for the header links.
    for (int i = 0; i < 5; ++i)
        p.fillRect(QRectF(360 + i * 54, 28, 42, 8), QColor(255, 255, 255, 200));

    p.fillRect(QRectF(0, 64, 640, 28), QColor(0xE4, 0xE8, 0xEC));
    for (int i = 0; i < 6; ++i)
        p.fillRect(QRectF(20 + i * 90, 74, 60, 8), QColor(0x55, 0x60, 0x6E));

    // The picture: sky, sun, hills, lake.
    QRectF picture(20, 110, 380, 200);
    QLinearGradient sky(picture.topLeft(), picture.bottomLeft());
    sky.setColorAt(0, QColor(0x87, 0xCE, 0xEB));
    sky.setColorAt(1, QColor(0xFF, 0xDA, 0xB9));
    p.fillRect(picture, sky);
    // The clip keeps the sun and the hills inside the picture; restore removes the clip before the
    // text lines are drawn.
    p.save();
    p.setClipRect(picture);
    p.setBrush(QColor(0xFF, 0xC8, 0x3D));
    p.drawEllipse(QPointF(320, 170), 28, 28);
    QPainterPath hills;
    hills.moveTo(20, 270);
    hills.cubicTo(90, 200, 160, 220, 220, 250);
    hills.cubicTo(280, 210, 350, 200, 400, 240);
    // The hills are closed along the bottom edge of the picture (110 + 200 = 310), so the filled
    // shape reaches it.
    hills.lineTo(400, 310);
    hills.lineTo(20, 310);
    hills.closeSubpath();
    p.setBrush(QColor(0x3B, 0x7A, 0x57));
    p.drawPath(hills);
    p.fillRect(QRectF(20, 285, 380, 25), QColor(0x4A, 0x90, 0xC2));
    p.restore();

    for (int i = 0; i < 9; ++i) {
        // Every third line is shorter (250 instead of 380), like the end of a paragraph.
        const double w = (i % 3 == 2) ? 250 : 380;
        p.fillRect(QRectF(20, 330 + i * 15, w, 7), QColor(0x8A, 0x8F, 0x98));
    }

    p.fillRect(QRectF(420, 110, 200, 350), QColor(0xFF, 0xFF, 0xFF));
    const QColor tiles[] = {QColor(0xE7, 0x4C, 0x3C), QColor(0x27, 0xAE, 0x60), QColor(0x8E, 0x44, 0xAD)};
    // Three tiles stacked 110 units apart, each with four text bars that shorten by 12 units from
    // one bar to the next.
    for (int i = 0; i < 3; ++i) {
        p.fillRect(QRectF(435, 125 + i * 110, 60, 60), tiles[i]);
        for (int j = 0; j < 4; ++j)
            p.fillRect(QRectF(505, 130 + i * 110 + j * 14, 100 - j * 12, 6), QColor(0x9A, 0x9F, 0xA8));
    }
    return image;
}

QImage watermarkSample()
{
    QImage image(60, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x79), 4));
    p.setBrush(Qt::NoBrush);
    // The ring is drawn with a pen 4 wide and no fill; the pen is then removed so the triangle is
    // filled only.
    p.drawEllipse(QRectF(8, 3, 44, 44));
    p.setBrush(QColor(0xF2, 0xA5, 0x41));
    p.setPen(Qt::NoPen);
    QPainterPath t;
    t.moveTo(30, 12);
    t.lineTo(43, 36);
    t.lineTo(17, 36);
    t.closeSubpath();
    p.drawPath(t);
    return image;
}

// One slice of a picture frame: dark outer edge, a warm moulding, a light inner lip.
QImage frameSlice()
{
    QImage image(32, 32, QImage::Format_RGB32);
    QPainter p(&image);
    // The gradient runs only from left to right, so every row of the slice is the same.
    QLinearGradient g(0, 0, 32, 0);
    g.setColorAt(0.0, QColor(0x3E, 0x27, 0x14));
    g.setColorAt(0.3, QColor(0x9C, 0x6B, 0x3A));
    g.setColorAt(0.55, QColor(0xD9, 0xB0, 0x7A));
    g.setColorAt(0.8, QColor(0x7A, 0x4E, 0x24));
    g.setColorAt(1.0, QColor(0xF0, 0xE6, 0xD2));
    p.fillRect(image.rect(), g);
    return image;
}

// White in the middle fading to black at the edges.
QImage vignetteMask()
{
    QImage image(256, 192, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The vertical scale of 192/256 flattens the circular gradient centred at (128, 128) with
    // radius 128 into an ellipse over the 256 by 192 image, centred at (128, 96); the 256 by 256
    // fill covers the whole scaled image.
    p.scale(1.0, 192.0 / 256.0);
    QRadialGradient g(QPointF(128, 128), 128);
    g.setColorAt(0.0, Qt::white);
    // Pure white out to 60% of the radius, then a fade to black at the edge.
    g.setColorAt(0.6, Qt::white);
    g.setColorAt(1.0, Qt::black);
    p.fillRect(QRectF(0, 0, 256, 256), g);
    return image;
}

// sizeof counts the terminating NUL of this array, so the write below subtracts one to keep it out
// of the file.
const char kHelp[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tavrine Pro Help</title>
<style>
body { font-family: sans-serif; margin: 2em; max-width: 50em; color: #222; }
h1 { color: #1f4e79; }
h2 { color: #2e86ab; border-bottom: 1px solid #ddd; }
code { background: #f2f2f2; padding: 0 .2em; }
</style>
</head>
<body>
<h1>Tavrine Pro</h1>
<p>Tavrine Pro captures web pages as images, one list of addresses at a time.</p>
<h2>Getting started</h2>
<ol>
<li>Press <b>New</b> or <b>Add</b> and load a URL list file, or paste addresses, one per line.</li>
<li>Choose the rows to capture in <b>Start from number</b> and <b>to</b>.</li>
<li>Press <b>Start</b>. Each row shows its status; finished captures appear as thumbnails below the list.</li>
</ol>
<h2>During a run</h2>
<p><b>Pause</b> holds the run after the captures in flight; press it again (it reads <b>Resume</b>) to go on.
<b>Stop</b> ends the run once the captures in flight have finished; the notice that appears meanwhile has an
<b>Abort</b> button that stops waiting for them. <b>Retry</b> runs the same rows again and passes over every row
whose image already exists.</p>
<h2>Settings</h2>
<p>Open <b>Settings</b> to choose the image size and format, the output folder, the watermark, the filters and
the effects. Every change is previewed on a sample image.</p>
<h2>Output</h2>
<p>Images are written into the output folder (by default the <code>Snapshots</code> folder of the program's data
folder), named by the ID of their row.</p>
<h2>Tools</h2>
<p><b>Shot</b> captures a single page interactively. <b>Thumbs</b> browses any folder of images page by page.</p>
</body>
</html>
)";

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // Wrong usage exits with 2; a folder that cannot be made, or any resource that cannot be
    // written, exits with 1.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: tavrine-make-resources OUTPUT_FOLDER [ICON_THEME_FOLDER]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const QImage page = samplePage(640, 480);
    // Each step puts "&& ok" last, so every resource is still attempted after an earlier one has
    // failed; with ok first, the short-circuit would skip the rest.
    bool ok = saveJpeg(page, out + QStringLiteral("/ThumbnailSample.jpg"));
    // EffectsSample and FilterSample are saved from the same 320 by 240 image.
    const QImage small = samplePage(320, 240);
    ok = saveJpeg(small, out + QStringLiteral("/EffectsSample.jpg")) && ok;
    ok = saveJpeg(small, out + QStringLiteral("/FilterSample.jpg")) && ok;
    ok = saveJpeg(watermarkSample(), out + QStringLiteral("/WatermarkSample.jpg")) && ok;
    ok = saveJpeg(frameSlice(), out + QStringLiteral("/FrameEffectSlice.jpg")) && ok;
    ok = saveJpeg(vignetteMask(), out + QStringLiteral("/VignetteEffect.jpg")) && ok;
    QFile help(out + QStringLiteral("/Help.html"));
    // The help page counts as written only when every byte of it reached the file.
    ok = help.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && help.write(kHelp, sizeof(kHelp) - 1) == qint64(sizeof(kHelp) - 1) && ok;
    if (argc == 3) {
        // hicolor layout: one PNG per size, and the SVG as the scalable one.
        const QString theme = QString::fromLocal8Bit(argv[2]);
        for (int size : app::kProgramIconSizes) {
            // Each icon size gets its own folder, such as "48x48/apps" for size 48.
            const QString folder = theme + QStringLiteral("/%1x%1/apps").arg(size);
            ok = QDir().mkpath(folder) && app::programIconImage(size).save(folder + QStringLiteral("/tavrine-pro.png"))
                && ok;
        }
        const QString scalable = theme + QStringLiteral("/scalable/apps");
        QFile svg(scalable + QStringLiteral("/tavrine-pro.svg"));
        const QByteArray text = app::programIconSvg();
        // Because of the && order, the SVG file is opened only once its folder exists, and it
        // counts as written only when the whole text was written.
        ok = QDir().mkpath(scalable) && svg.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && svg.write(text) == text.size() && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "could not write every resource into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
