// Times what the batch does to each capture in the viewer: load a 1280 x 2000 JPEG, draw an
// image watermark at 30 per cent and a watermark text, save as JPEG, PNG, TIFF (LZW) or GIF;
// and ImageMagick's `convert` doing the same in the same run.
//
// Usage: bench_viewer [runs]
// One line per case: name, size, our median, ImageMagick's median, and their ratio.
#include "gdiplus/bitmap.h"
#include "gdiplus/color_matrix.h"
#include "gdiplus/encoders.h"
#include "gdiplus/text_path.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace gdiplus;

namespace {

double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A page-like picture: bands of flat colour, some gradients and text, like a captured site.
QImage pageImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int y = 0; y < h; y += 160) {
        p.fillRect(0, y, w, 40, QColor((y * 7) % 256, 90, 160));
        QLinearGradient g(0, y + 40, w, y + 120);
        g.setColorAt(0, QColor(250, 250, 240));
        g.setColorAt(1, QColor(200, 220, 255));
        p.fillRect(0, y + 40, w / 2, 80, g);
        p.setPen(Qt::black);
        p.drawText(w / 2 + 20, y + 80, QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit."));
    }
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QTemporaryDir dir;
    const QString input = dir.filePath("page.jpg");
    const QString mark = dir.filePath("mark.png");
    const int w = 1280, h = 2000;
    pageImage(w, h).save(input, "JPEG", 90);
    QImage markImage(300, 120, QImage::Format_ARGB32);
    markImage.fill(QColor(200, 30, 30));
    markImage.save(mark, "PNG");
    const QString convert = QStandardPaths::findExecutable("convert");

    struct Case {
        const char* name;
        const char* mime;
        const char* extension;
    };
    const Case cases[] = {{"jpeg", "image/jpeg", "jpg"}, {"png", "image/png", "png"},
        {"tiff-lzw", "image/tiff", "tiff"}, {"gif", "image/gif", "gif"}};
    std::printf("%-10s %-10s %12s %12s %8s\n", "case", "size", "ours(ms)", "magick(ms)", "ratio");
    for (const Case& c : cases) {
        const QString out = dir.filePath(QStringLiteral("ours.") + c.extension);
        const double ours = medianMs(runs, [&] {
            Bitmap image = Bitmap::fromFile(input);
            const Bitmap watermark = Bitmap::fromFile(mark);
            ImageAttributes a;
            a.matrix = ColorMatrix::opacity(0.3f);
            drawImage(image, QRect(w - 320, h - 140, 300, 120), watermark.toArgb32(), a);
            drawText(image, TextStyle::Watermark, TextFont {QStringLiteral("DejaVu Sans"), 48, false, false},
                QPointF(20, 20), QStringLiteral("Tavrine watermark"), 0);
            EncoderParameters p;
            if (QByteArray(c.mime) == "image/jpeg") p.quality = 100;
            saveImage(image, out, c.mime, p);
        });
        double theirs = -1;
        if (!convert.isEmpty()) {
            const QString target = dir.filePath(QStringLiteral("magick.") + c.extension);
            QStringList args = {input, mark, "-geometry", QString("+%1+%2").arg(w - 320).arg(h - 140), "-compose",
                "dissolve", "-define", "compose:args=30", "-composite", "-compose", "over", "-font", "DejaVu-Sans",
                "-pointsize", "36", "-fill", "#00000099", "-annotate", "+20+60", "Tavrine watermark"};
            if (QByteArray(c.mime) == "image/tiff")
                args << "-compress"
                     << "LZW";
            if (QByteArray(c.mime) == "image/jpeg")
                args << "-quality"
                     << "100";
            args << target;
            theirs = medianMs(runs, [&] { QProcess::execute(convert, args); });
        }
        std::printf(
            "%-10s %4dx%-5d %12.1f %12.1f %8.2f\n", c.name, w, h, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
    }
    return 0;
}
