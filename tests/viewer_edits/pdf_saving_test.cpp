// PDF files of the viewer's image: one page, pages collected one by one, and a page exported
// from a multi-page TIFF; intermediate files never beside the PDF, failures never success.
#include "core/viewer_edits.h"
#include "core/viewer_model.h"
#include "core/viewer_saving.h"
#include "file_size_limit.h"
#include "pdf_tools.h"
#include "test_env.h"
#include "viewer_edits_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace lumivane;
using automation::Variant;
using editstest::Control;
namespace lv = typelib::lumivane;
using pdftools::TiffPage;

namespace {

// The members are built in declaration order, so the model exists before the edits and the saving
// objects that take it, and the edits exist before saving takes them.
struct Core {
    ViewerModel model;
    ViewerEdits edits {model};
    ViewerSaving saving {model, edits};
    // Loading touches two objects: the model takes the pixels, and saving is then told through
    // imageReplaced that the current image changed, with the path it came from.
    void load(const QString& path)
    {
        model.loadImage(path);
        saving.imageReplaced(path);
    }
};

// Each pixel is a function of its position and the seed: red (3x+seed)&255, green (5y+seed)&255,
// blue x^y. For example, x=2, y=1, seed=7 gives (13, 12, 3). Pages built with different seeds
// therefore differ pixel by pixel.
QImage pattern(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 3 + seed) & 255, (y * 5 + seed) & 255, (x ^ y) & 255));
    return img;
}

// The result of save is not checked, and the path is returned either way. A failed write shows up
// later, when the file is loaded.
QString writePng(const QString& dir, const QString& name, const QImage& image)
{
    const QString path = dir + "/" + name;
    image.save(path, "PNG");
    return path;
}

// Returns an empty string when the images match. Otherwise it names the first mismatch: a size
// mismatch reports the size of got, and a pixel mismatch reports the first differing pixel found
// row by row. The alpha byte is masked off, so only RGB is compared.
QString firstDifference(const QImage& got, const QImage& want)
{
    if (got.size() != want.size()) return QString("size %1x%2").arg(got.width()).arg(got.height());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if ((got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF))
                return QString("pixel %1,%2").arg(x).arg(y);
    return {};
}

} // namespace

TEST(PdfSaving, SaveAsPdfWritesOnlyThePdf)
{
    // Separate source and output folders keep filesIn(out) limited to what the save produced and
    // the planted TIFF.
    const QString src = testenv::makeTempDir("pdfsrc");
    const QString out = testenv::makeTempDir("pdfout");
    const QImage picture = pattern(120, 80, 7);
    Core c;
    c.load(writePng(src, "page.png", picture));
    // A file named like the old intermediate TIFF must stay as it is.
    ASSERT_TRUE(pdftools::writeAll(out + "/doc.tiff", "not mine"));

    // The title holds both PDF string delimiters, parentheses and a backslash, along with
    // non-ASCII bytes, so it tests the escaping of the Info dictionary.
    c.saving.setPdfText(PdfText::Title, QString::fromUtf8("Caf\xC3\xA9 (menu) \\ 2"));
    c.saving.setPdfText(PdfText::Author, "Quorrel");
    // The target is given without an extension, and the PDF appears as doc.pdf.
    ASSERT_TRUE(c.saving.saveAsPdf(out + "/doc"));
    // Exactly two entries must remain, the new PDF and the untouched planted file, so no further
    // intermediate file may be left in the folder.
    EXPECT_EQ(pdftools::filesIn(out).join(","), "doc.pdf,doc.tiff");
    EXPECT_EQ(pdftools::readAll(out + "/doc.tiff"), "not mine");
    const QString pdf = out + "/doc.pdf";
    EXPECT_EQ(pdftools::qpdfCheck(pdf), 0);
    EXPECT_EQ(pdftools::pdfInfoField(pdf, "Pages"), "1");
    EXPECT_EQ(pdftools::pdfInfoField(pdf, "Title"), QString::fromUtf8("Caf\xC3\xA9 (menu) \\ 2"));
    EXPECT_EQ(pdftools::pdfInfoField(pdf, "Author"), "Quorrel");
    // The PNG holds 3780 dots per metre, 96.012 dpi: 120 x 72 / 96.012 = 89.99, truncated to 89;
    // 80 x 72 / 96.012 + 0.5 = 60.49, truncated to 60.
    EXPECT_EQ(pdftools::pdfInfoField(pdf, "Page size"), "89 x 60 pts");
    const auto images = pdftools::pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].colour, "rgb");
    // The page image must decode to the loaded pixels exactly, so the picture is stored without
    // lossy compression.
    EXPECT_EQ(firstDifference(pdftools::decodedImages(pdf, 1).at(0), picture).toStdString(), "");
    // At 72 dpi one rendered pixel is one point, so the render must match the 89 x 60 pt page size
    // worked out above.
    EXPECT_EQ(pdftools::renderPage(pdf, 1, 72).size(), QSize(89, 60));

    // A Core that never loaded an image has nothing to save. An empty target path must also fail,
    // and neither call may create a file.
    Core none;
    EXPECT_FALSE(none.saving.saveAsPdf(out + "/nothing"));
    EXPECT_FALSE(c.saving.saveAsPdf(""));
    EXPECT_FALSE(QFileInfo::exists(out + "/nothing.pdf"));
}

// A 1-bit picture with a red and blue palette keeps its colours on the PDF page: pdftoppm's
// drawing of the page, sampled at the centre of every picture pixel, is the picture.
TEST(PdfSaving, TwoColourPictureKeepsItsColours)
{
    const QString dir = testenv::makeTempDir("pdfredblue");
    // Index 0 of the colour table is red and index 1 is blue. For example, (0,0) gives 0 < 3 and
    // so blue, while (2,0) gives 6 and so red.
    QImage picture(24, 16, QImage::Format_Mono);
    picture.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, uint((x * 3 + y * 5) % 7 < 3 ? 1 : 0));
    picture.setDotsPerMeterX(2835); // 72 dpi: one point per pixel
    picture.setDotsPerMeterY(2835);
    Core c;
    c.load(writePng(dir, "redblue.png", picture));
    // The test is only meaningful if the model keeps the image as 1-bit indexed, so that the PDF
    // has to carry the palette.
    ASSERT_EQ(c.model.image()->pixelFormat(), gdiplus::PixelFormat::Indexed1);
    ASSERT_TRUE(c.saving.saveAsPdf(dir + "/redblue"));
    const QString pdf = dir + "/redblue.pdf";
    EXPECT_EQ(pdftools::qpdfCheck(pdf), 0);
    // At 288 dpi each picture pixel, one point wide, becomes about 4 x 4 rendered pixels. The two
    // size checks allow the page to come out up to one picture pixel short from rounding.
    const int scale = 4;
    const QImage shown = pdftools::renderPage(pdf, 1, 72 * scale);
    ASSERT_GE(shown.width(), (picture.width() - 1) * scale);
    ASSERT_GE(shown.height(), (picture.height() - 1) * scale);
    // The scale factors come from the actual render size, so sampling still hits pixel centres if
    // the page size was rounded.
    const double sx = double(shown.width()) / picture.width(), sy = double(shown.height()) / picture.height();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // The sample sits at the centre of picture pixel (x, y). With sx = 4, picture column 0
            // is read at rendered column 2, away from any edge blending.
            const QRgb got = shown.pixel(int((x + 0.5) * sx), int((y + 0.5) * sy)) & 0xFFFFFF;
            ASSERT_EQ(got, picture.pixel(x, y) & 0xFFFFFF) << x << "," << y;
        }
}

TEST(PdfSaving, PagesCollectedIntoOnePdf)
{
    const QString src = testenv::makeTempDir("mpsrc");
    const QString out = testenv::makeTempDir("mpout");
    const QImage pages[] = {pattern(60, 40, 1), pattern(50, 70, 2), pattern(30, 30, 3)};
    Core c;
    c.load(writePng(src, "p1.png", pages[0]));
    // Opening the collection makes the current image the first page and names the output doc.pdf.
    ASSERT_TRUE(c.saving.saveAsMultipagePdf(out + "/doc"));
    ASSERT_TRUE(c.saving.savePdfPage(writePng(src, "p2.png", pages[1]), false));
    EXPECT_FALSE(QFileInfo::exists(out + "/doc.pdf"));
    // Passing true marks the last page and writes the PDF. Afterwards only doc.pdf may be in the
    // folder.
    ASSERT_TRUE(c.saving.savePdfPage(writePng(src, "p3.png", pages[2]), true));
    EXPECT_EQ(pdftools::filesIn(out).join(","), "doc.pdf");
    const QString pdf = out + "/doc.pdf";
    EXPECT_EQ(pdftools::qpdfCheck(pdf), 0);
    EXPECT_EQ(pdftools::pdfInfoField(pdf, "Pages"), "3");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Pages must come out in the order they were added: page i+1 holds pages[i].
        EXPECT_EQ(firstDifference(pdftools::decodedImages(pdf, i + 1).at(0), pages[i]).toStdString(), "");
    }
    // Without an open collection, or with a file that is not an image, a page is refused.
    EXPECT_FALSE(c.saving.savePdfPage(src + "/p2.png", true));
    EXPECT_FALSE(c.saving.savePdfPage(src + "/missing.png", true));
}

TEST(PdfSaving, ExportedPageNeverTouchesItsSource)
{
    const QString dir = testenv::makeTempDir("export");
    // The two pages share every setting except their size: three 8-bit samples, RGB and LZW.
    TiffPage a;
    a.width = 40;
    a.height = 30;
    a.samples = 3;
    a.photometric = PHOTOMETRIC_RGB;
    a.compression = COMPRESSION_LZW;
    const QImage second = pattern(24, 16, 9);
    TiffPage b = a;
    b.width = 24;
    b.height = 16;
    // The rows are filled with interleaved RGB bytes, row after row, so page a gets 40 x 30 x 3 =
    // 3600 bytes.
    for (const auto& [page, img] : {std::pair {&a, pattern(40, 30, 4)}, std::pair {&b, second}})
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                page->rows.insert(page->rows.end(), {uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))});
            }
    const QString source = dir + "/scan.tiff";
    ASSERT_TRUE(pdftools::writeTiff(source, {a, b}));
    // This byte snapshot of the source is compared after the export, to prove the export did not
    // rewrite the file.
    const QByteArray before = pdftools::readAll(source);

    Core c;
    // The destination names the source without its extension: the intermediate TIFF of the
    // export must not be the source itself.
    ASSERT_TRUE(c.saving.exportFrame(source, dir + "/scan", "pdf", 2));
    // The export reads only the source: its bytes are unchanged, and the folder ends up with the
    // PDF beside it and nothing else.
    EXPECT_EQ(pdftools::readAll(source), before);
    EXPECT_EQ(pdftools::filesIn(dir).join(","), "scan.pdf,scan.tiff");
    EXPECT_EQ(pdftools::pdfInfoField(dir + "/scan.pdf", "Pages"), "1");
    // Frame numbers start at 1, so frame 2 is the 24 x 16 page, and the exported PDF holds exactly
    // that image.
    EXPECT_EQ(firstDifference(pdftools::decodedImages(dir + "/scan.pdf", 1).at(0), second).toStdString(), "");
    EXPECT_EQ(pdftools::qpdfCheck(dir + "/scan.pdf"), 0);
    // The source has only two frames, so frame 3 is refused, and no PDF may be left for the failed
    // export.
    EXPECT_FALSE(c.saving.exportFrame(source, dir + "/three", "PDF", 3));
    EXPECT_FALSE(QFileInfo::exists(dir + "/three.pdf"));
}

TEST(PdfSaving, FailuresAreFalseAndKeepTheOldPdf)
{
    const QString src = testenv::makeTempDir("failsrc");
    const QString out = testenv::makeTempDir("failout");
    // A linear congruential sequence gives noise that compresses poorly. Its 300 x 300 pixels,
    // 270000 bytes raw, are far above the 20000-byte limit used below.
    QImage noise(300, 300, QImage::Format_RGB32);
    uint32_t v = 7;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            v = v * 1103515245u + 12345u;
            noise.setPixel(x, y, qRgb(int(v >> 24), int(v >> 16) & 255, int(v >> 8) & 255));
        }
    Core c;
    c.load(writePng(src, "noise.png", noise));
    // This placeholder stands for an older PDF that every failed save must leave byte for byte.
    ASSERT_TRUE(pdftools::writeAll(out + "/doc.pdf", "%PDF-1.2 the older file"));

    // The folder is missing, so the save fails before anything is written.
    EXPECT_FALSE(c.saving.saveAsPdf(out + "/no/such/folder/doc"));
    {
        testenv::FileSizeLimit limit(20000); // the page cannot be written whole
        EXPECT_FALSE(c.saving.saveAsPdf(out + "/doc"));
        EXPECT_FALSE(c.saving.exportFrame(src + "/noise.png", out + "/doc", "PDF", 1)); // not a TIFF
    }
    // After the failures the old file keeps its bytes, and no partial or temporary file stays
    // beside it.
    EXPECT_EQ(pdftools::readAll(out + "/doc.pdf"), "%PDF-1.2 the older file");
    EXPECT_EQ(pdftools::filesIn(out).join(","), "doc.pdf");
}

// The same PDFs through the control by DISPID: each row works in its own folder, which ends up
// holding only the PDF, and the PDF passes qpdf with the pages pdfinfo counts.
TEST(PdfDispatch, MembersWritePdfsThatReadersAccept)
{
    const QString src = testenv::makeTempDir("pdfdispatch_src");
    const QString first = writePng(src, "first.png", pattern(40, 30, 1));
    const QString second = writePng(src, "second.png", pattern(32, 24, 2));
    const QString third = writePng(src, "third.png", pattern(20, 50, 3));
    // The TIFF is made by a separate Control that is destroyed at the end of the block, so the
    // file is complete before the rows read it. SaveAsTif appends ".tiff".
    QString tiff;
    {
        Control maker;
        maker.call(lv::id("LoadImage"), {Variant(second)});
        ASSERT_TRUE(maker.ok(lv::id("SaveAsTif"), {Variant(src + "/scan")}));
        tiff = src + "/scan.tiff";
    }
    // Each row has a name for the trace, the calls to run on a loaded control, the only file
    // expected in its folder, and the page count pdfinfo must report.
    struct Row {
        const char* name;
        std::function<bool(Control&, const QString& dir)> run;
        const char* file;
        const char* pages;
    };
    const Row rows[] = {
        {"one_page", [](Control& c, const QString& dir) { return c.ok(lv::id("SaveAsPdf"), {Variant(dir + "/one")}); },
            "one.pdf", "1"},
        {"collected",
            [&](Control& c, const QString& dir) {
                // The && chain stops at the first call that answers FALSE. The three pages are
                // first.png, which was loaded, then second and third.
                return c.ok(lv::id("SaveAsMultipagePdf"), {Variant(dir + "/many")})
                    && c.ok(lv::id("SavePdfPage"), {Variant(second), Variant(false)})
                    && c.ok(lv::id("SavePdfPage"), {Variant(third), Variant(true)});
            },
            "many.pdf", "3"},
        {"exported",
            [&](Control& c, const QString& dir) {
                // The format is given in upper case. The frame number is 1, because frames start
                // at 1, and it is passed as a 32-bit integer.
                return c.ok(lv::id("ExportFrame"),
                    {Variant(tiff), Variant(dir + "/frame"), Variant("PDF"), Variant(int32_t(1))});
            },
            "frame.pdf", "1"},
    };
    // Each row gets a fresh folder and a fresh control with first.png loaded, so no row's output
    // or open state reaches another row.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString dir = testenv::makeTempDir(QString("pdfdispatch_") + r.name);
        Control c;
        c.call(lv::id("LoadImage"), {Variant(first)});
        ASSERT_TRUE(r.run(c, dir));
        EXPECT_EQ(pdftools::filesIn(dir).join(","), r.file);
        const QString pdf = dir + "/" + r.file;
        EXPECT_EQ(pdftools::qpdfCheck(pdf), 0);
        EXPECT_EQ(pdftools::pdfInfoField(pdf, "Pages"), r.pages);
    }
}

// Texts set through the control come out of pdfinfo as they went in, whatever PDF string
// syntax they contain.
TEST(PdfDispatch, TitleTextsSurviveStringSyntax)
{
    const QString dir = testenv::makeTempDir("pdfdispatch_titles");
    const QString png = writePng(dir, "img.png", pattern(16, 12, 5));
    const struct {
        const char* name;
        QString title;
    } rows[] = {
        {"parentheses", QStringLiteral("a (b) c")},
        {"unbalanced", QStringLiteral("((open and ) close)")},
        {"backslash", QStringLiteral("C:\\scans\\n0\\")},
        {"non_ascii", QString::fromUtf8("Zürich – Ærø ∑ 東京")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Control c;
        c.call(lv::id("LoadImage"), {Variant(png)});
        c.call(lv::id("SetPdfTitle"), {Variant(r.title)});
        const QString base = dir + "/" + r.name;
        ASSERT_TRUE(c.ok(lv::id("SaveAsPdf"), {Variant(base)}));
        EXPECT_EQ(pdftools::qpdfCheck(base + ".pdf"), 0);
        // The comparison goes through std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(pdftools::pdfInfoField(base + ".pdf", "Title").toStdString(), r.title.toStdString());
    }
}

// Texts set on the image reach the TIFF and are read back from it by the getters.
TEST(PdfDispatch, ImageTextsReadBackFromTheSavedTiff)
{
    const QString dir = testenv::makeTempDir("dispatch_texts");
    const QString png = writePng(dir, "img.png", pattern(16, 12, 7));
    const struct {
        const char* set;
        automation::DispId setId;
        automation::DispId getId;
        QString text;
    } rows[] = {
        {"SetImageArtist", lv::id("SetImageArtist"), lv::id("GetImageArtist"), QString::fromUtf8("Ana Müller")},
        {"SetImageCopyright", lv::id("SetImageCopyright"), lv::id("GetImageCopyright"),
            QStringLiteral("(c) 2026 Someone")},
        {"SetImageDescription", lv::id("SetImageDescription"), lv::id("GetImageDescription"),
            QStringLiteral("front page")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.set);
        const QString base = dir + "/" + r.set;
        {
            // The writer is destroyed before the reader loads the file. The reader is a new
            // control, so the value it reads can only come from the saved TIFF.
            Control writer;
            writer.call(lv::id("LoadImage"), {Variant(png)});
            // A PNG-loaded image starts with no text, which shows the later value is the one that
            // was set.
            EXPECT_EQ(writer.call(r.getId).toQString(), "");
            writer.call(r.setId, {Variant(r.text)});
            ASSERT_TRUE(writer.ok(lv::id("SaveAsTif"), {Variant(base)}));
        }
        Control reader;
        reader.call(lv::id("LoadImage"), {Variant(base + ".tiff")});
        EXPECT_EQ(reader.call(r.getId).toQString().toStdString(), r.text.toStdString());
    }
}
