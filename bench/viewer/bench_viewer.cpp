// Times the viewer control's work, in four parts, each beside a reference tool in the same run:
// - the batch's finishing steps by DISPID: load a 1280 x 2000 JPEG, draw an image watermark at 30
//   per cent and a watermark text, save as JPEG, PNG, TIFF (LZW), GIF or PDF, against ImageMagick
//   doing the same (for PDF: the same capture, saved as an LZW TIFF, into a Flate-compressed PDF);
// - loading: LoadImage of a PNG, a JPEG and a 20-page TIFF, and LoadFrame of its pages 1 and 20,
//   against ImageMagick decoding the same file or page (`convert file null:`, its process start
//   included);
// - painting: one paint of the window over a palette image and over a 24-bit image;
// - the PDF writer on 1, 10 and 20 RGB (LZW) and Group 4 fax pages against libtiff's tiff2pdf
//   (Flate for RGB pages, the fax pages passed through), every PDF through `qpdf --check`.
//
// Usage: bench_viewer [runs]
// One line per case: name, size, our median, the reference's median, and their ratio (ours over
// theirs: below 1 we are faster). The finishing steps are wall times; loading, painting and the
// PDF writer are CPU times (ours on this thread, the tools' as child processes, start included). ImageMagick is the
// real binary (`magick`, else convert-im6.q16), never a `convert` found on the PATH.
#include "bench_util.h"
#include "component/lumivane_object.h"
#include "core/viewer_edits.h"
#include "core/viewer_model.h"
#include "core/viewer_saving.h"
#include "lumivane_typelib.h"

#include "gdiplus/encoders.h"
#include "pdf/tiff_to_pdf.h"

#include "automation/client.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// The median CPU time of a piece of work: this thread's, plus that of the child processes it ran.
// While other work shares the machine, wall times swing by half; CPU times hardly move.
double cpuMedianMs(int runs, const std::function<void()>& work)
{
    return bench::timeRuns(
        runs, [] {}, work, bench::Clock::Cpu)
        .median;
}

double toolMedianMs(int runs, const QString& program, const QStringList& args, bool cpu = false)
{
    if (program.isEmpty()) return -1;
    bool ok = true;
    const std::function<void()> run = [&] {
        QProcess p;
        p.start(program, args);
        ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && ok;
    };
    const double ms = cpu ? cpuMedianMs(runs, run) : medianMs(runs, run);
    return ok ? ms : -1;
}

bool qpdfClean(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void printRow(const char* name, const QString& size, double ours, double theirs, const char* note = "")
{
    std::printf("%-22s %-12s %12.2f %12.2f %8s%s\n", name, qPrintable(size), ours, theirs,
        theirs > 0 ? qPrintable(QString::number(ours / theirs, 'f', 2)) : "n/a", note);
}

// Pages of a multi-page TIFF written with libtiff: RGB pages compressed with LZW (what the
// viewer's own TIFF saves hold), or bilevel min-is-white Group 4 fax pages.
bool writePages(const QString& path, const std::vector<QImage>& pages, bool fax)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) return false;
    bool ok = true;
    for (const QImage& page : pages) {
        const int w = page.width(), h = page.height();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (fax) {
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        } else {
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        }
        std::vector<uint8_t> line(size_t(fax ? (w + 7) / 8 : w * 3));
        const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < h && ok; ++y) {
            const uchar* in = rgb.constScanLine(y);
            if (fax) {
                std::fill(line.begin(), line.end(), 0);
                for (int x = 0; x < w; ++x)
                    if (in[3 * x] + in[3 * x + 1] + in[3 * x + 2] < 3 * 128)
                        line[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            } else {
                std::memcpy(line.data(), in, line.size());
            }
            ok = TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// A page picture that differs from page to page, so no two pages compress alike.
QImage numberedPage(int w, int h, int n)
{
    QImage img = pageImage(w, h);
    QPainter p(&img);
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
    p.drawText(40, 140 + 60 * (n % 20), QStringLiteral("Page %1").arg(n + 1));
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
        const double theirs = toolMedianMs(
            runs, convert, {tiff, "-compress", "Zip", "EPDF:" + dir.filePath(QStringLiteral("magick.pdf"))});
        std::printf("%-10s %4dx%-5d %12.1f %12.1f %8.2f%s\n", "pdf", w, h, ours, theirs,
            theirs > 0 ? ours / theirs : 0.0, written ? "" : "  (our PDF failed)");
    }

    // Loading: one decode of what is shown, against ImageMagick decoding the same file or page.
    {
        std::printf("\n%-22s %-12s %12s %12s %8s\n", "load (cpu)", "size", "ours(ms)", "magick(ms)", "ratio");
        const QString png = dir.filePath(QStringLiteral("page.png"));
        pageImage(w, h).save(png, "PNG");
        const QString tiff20 = dir.filePath(QStringLiteral("pages20.tif"));
        std::vector<QImage> pages;
        for (int i = 0; i < 20; ++i)
            pages.push_back(numberedPage(w, h, i));
        writePages(tiff20, pages, false);
        auto object = automation::makeObject<lumivane::LumivaneObject>();
        automation::Dispatch d {automation::ComPtr<automation::IDispatch>(object.get())};
        const QString size = QStringLiteral("%1x%2").arg(w).arg(h);
        const struct {
            const char* name;
            QString file;
            int page; // 0: LoadImage
            QString magickInput;
        } loads[] = {
            {"LoadImage png", png, 0, png},
            {"LoadImage jpeg", input, 0, input},
            {"LoadImage tiff 20pp", tiff20, 0, tiff20 + "[0]"},
            {"LoadFrame tiff p1", tiff20, 1, tiff20 + "[0]"},
            {"LoadFrame tiff p20", tiff20, 20, tiff20 + "[19]"},
        };
        for (const auto& l : loads) {
            const double ours = cpuMedianMs(runs, [&] {
                if (l.page == 0)
                    d.call(lv::id("LoadImage"), {Variant(l.file)});
                else
                    d.call(lv::id("LoadFrame"), {Variant(l.file), Variant(int32_t(l.page))});
            });
            const bool loaded = d.call(lv::id("GetWidth")).toInt32() == w;
            const double theirs = toolMedianMs(runs, convert, {l.magickInput, QStringLiteral("null:")}, true);
            printRow(l.name, size, ours, theirs, loaded ? "" : "  (nothing loaded)");
        }
    }

    // Painting: the window's whole paint at the image's own size, over a palette image (drawn
    // through a 32-bit form) and over a 24-bit one.
    {
        std::printf("\n%-22s %-12s %12s\n", "paint (cpu)", "size", "ours(ms)");
        const QString palette = dir.filePath(QStringLiteral("palette.png"));
        pageImage(w, h).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither).save(palette, "PNG");
        for (const auto& [name, file] : {std::pair {"paint palette", palette}, std::pair {"paint 24-bit", input}}) {
            lumivane::ViewerModel model;
            model.setClientSize(w, h);
            model.loadImage(file);
            QImage canvas;
            model.render(canvas);
            const double ours = cpuMedianMs(runs * 4, [&] { model.render(canvas); });
            printRow(name, QStringLiteral("%1x%2").arg(w).arg(h), ours, -1,
                model.image() && model.image()->width() == w ? "" : "  (nothing loaded)");
        }
    }

    // The PDF writer on multi-page files against tiff2pdf; both outputs must pass qpdf --check.
    {
        std::printf("\n%-22s %-12s %12s %12s %8s %10s %10s\n", "pdf writer (cpu)", "pages", "ours(ms)", "tiff2pdf",
            "ratio", "ours(KB)", "t2p(KB)");
        const QString tiff2pdf = QStandardPaths::findExecutable(QStringLiteral("tiff2pdf"));
        std::vector<QImage> rgbPages, faxPages;
        for (int i = 0; i < 20; ++i) {
            rgbPages.push_back(numberedPage(w, h, i));
            faxPages.push_back(numberedPage(1700, 2200, i));
        }
        for (const bool fax : {false, true}) {
            for (const int n : {1, 10, 20}) {
                const QString in = dir.filePath(QStringLiteral("%1-%2.tif").arg(fax ? "fax" : "rgb").arg(n));
                writePages(in,
                    std::vector<QImage>((fax ? faxPages : rgbPages).begin(), (fax ? faxPages : rgbPages).begin() + n),
                    fax);
                const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
                const QString theirs = dir.filePath(QStringLiteral("t2p.pdf"));
                lumivane::pdf::PdfInfo info;
                info.dateTime = std::string();
                int result = 1;
                const double oursMs = cpuMedianMs(runs, [&] {
                    std::string message;
                    result = std::min(result, lumivane::pdf::convertTiffToPdf(message, in, ours, info));
                });
                QStringList args {QStringLiteral("-o"), theirs};
                if (!fax) args << QStringLiteral("-z");
                args << in;
                const double theirsMs = toolMedianMs(runs, tiff2pdf, args, true);
                const bool clean = result == 1 && qpdfClean(ours) && (theirsMs < 0 || qpdfClean(theirs));
                std::printf("%-22s %-12d %12.1f %12.1f %8s %10lld %10lld%s\n", fax ? "pdf fax g4" : "pdf rgb lzw", n,
                    oursMs, theirsMs, theirsMs > 0 ? qPrintable(QString::number(oursMs / theirsMs, 'f', 2)) : "n/a",
                    QFileInfo(ours).size() / 1024, QFileInfo(theirs).size() / 1024,
                    clean ? "" : "  (a PDF failed qpdf --check)");
            }
        }
    }
    return 0;
}
