// Times what the batch does to each capture in the viewer control, by DISPID: load a 1280 x 2000
// JPEG, draw an image watermark at 30 per cent and a watermark text, save as JPEG, PNG, TIFF
// (LZW) or GIF, or save it as PDF; and ImageMagick's `convert` doing the same in the same run
// (for PDF: converting the same capture, saved as an LZW TIFF, into a Flate-compressed PDF).
//
// Usage: bench_viewer [runs]
// One line per case: name, size, our median, ImageMagick's median, and their ratio.
#include "bench_util.h"
#include "component/lumivane_object.h"
#include "core/viewer_edits.h"
#include "core/viewer_model.h"
#include "core/viewer_saving.h"
#include "lumivane_typelib.h"

#include "gdiplus/encoders.h"

#include "automation/client.h"

#include <QApplication>
#include <QFontDatabase>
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

namespace lv = typelib::lumivane;
using automation::Variant;

using bench::medianMs;

namespace {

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
    QApplication app(argc, argv);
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
    const QString convert = bench::magickBinary();

    struct Case {
        const char* name;
        automation::DispId save;
        const char* extension;
    };
    const Case cases[] = {{"jpeg", lv::id("SaveAsJpg"), "jpg"}, {"png", lv::id("SaveAsPng"), "png"},
        {"tiff-lzw", lv::id("SaveAsTif"), "tiff"}, {"gif", lv::id("SaveAsGif"), "gif"}};
    std::printf("%-10s %-10s %12s %12s %8s\n", "case", "size", "ours(ms)", "magick(ms)", "ratio");
    for (const Case& c : cases) {
        const QString out = dir.filePath(QStringLiteral("ours"));
        const double ours = medianMs(runs, [&] {
            auto object = automation::makeObject<lumivane::LumivaneObject>();
            automation::Dispatch d {automation::ComPtr<automation::IDispatch>(object.get())};
            d.call(lv::id("LoadImage"), {Variant(input)});
            d.call(lv::id("DrawWaterMarkImage"),
                {Variant(mark), Variant(w - 320), Variant(h - 140), Variant(300), Variant(120)});
            d.put(lv::id("TextFont"), Variant("DejaVu Sans"));
            d.put(lv::id("TextSize"), Variant(int16_t(48)));
            d.call(lv::id("DrawWaterMarkText"), {Variant(20), Variant(20), Variant("Tavrine watermark")});
            d.call(c.save, {Variant(out)});
        });
        double theirs = -1;
        if (!convert.isEmpty()) {
            const QString target = dir.filePath(QStringLiteral("magick.") + c.extension);
            QStringList args = {input, mark, "-geometry", QString("+%1+%2").arg(w - 320).arg(h - 140), "-compose",
                "dissolve", "-define", "compose:args=30", "-composite", "-compose", "over", "-font", "DejaVu-Sans",
                "-pointsize", "36", "-fill", "#00000099", "-annotate", "+20+60", "Tavrine watermark"};
            if (c.save == lv::id("SaveAsTif"))
                args << "-compress"
                     << "LZW";
            if (c.save == lv::id("SaveAsJpg"))
                args << "-quality"
                     << "100";
            args << target;
            theirs = medianMs(runs, [&] { QProcess::execute(convert, args); });
        }
        std::printf(
            "%-10s %4dx%-5d %12.1f %12.1f %8.2f\n", c.name, w, h, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
    }

    // PDF: the capture through the viewer's TIFF-to-PDF writer, against ImageMagick turning the
    // same pixels (as the LZW TIFF the writer starts from) into a Flate-compressed PDF. Debian's
    // ImageMagick policy refuses the "PDF" coder name; "EPDF" is the same writer, one page.
    {
        lumivane::ViewerModel model;
        lumivane::ViewerEdits edits(model);
        lumivane::ViewerSaving saving(model, edits);
        model.loadImage(input);
        const QString tiff = dir.filePath(QStringLiteral("capture.tiff"));
        gdiplus::EncoderParameters lzw;
        lzw.compression = gdiplus::EncoderValue::CompressionLZW;
        gdiplus::saveImage(*model.image(), tiff, QStringLiteral("image/tiff"), lzw);
        bool written = true;
        const double ours
            = medianMs(runs, [&] { written = saving.saveAsPdf(dir.filePath(QStringLiteral("ours"))) && written; });
        const double theirs = convert.isEmpty()
            ? -1
            : bench::convertMedianMs(
                runs, {tiff, "-compress", "Zip", "EPDF:" + dir.filePath(QStringLiteral("magick.pdf"))});
        std::printf("%-10s %4dx%-5d %12.1f %12.1f %8.2f%s\n", "pdf", w, h, ours, theirs,
            theirs > 0 ? ours / theirs : 0.0, written ? "" : "  (our PDF failed)");
    }
    return 0;
}
