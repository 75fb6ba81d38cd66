// The viewer below and through its dispatch: text metadata that belongs to the image, black and
// white at every decodable size, scroll bars switched off, printing and the clipboard.
#include "core/viewer_edits.h"
#include "core/viewer_model.h"
#include "core/viewer_output.h"
#include "core/viewer_saving.h"
#include "pdf_tools.h"
#include "test_env.h"
#include "viewer_edits_fixture.h"

#include "gdiplus/property_items.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPrinter>
#include <functional>
#include <gtest/gtest.h>

using namespace lumivane;
using automation::Variant;
using gdiplus::PixelFormat;
namespace tag = gdiplus::PropertyTag;

namespace {

// Bundles one viewer's parts around a single model. Members are built in declaration order, so the
// model exists before edits, saving and output take references to it. Saving is also handed the
// edits object. The client size is set in the constructor, before any load, so layout and render
// always have a 200 by 150 viewport.
struct Core {
    ViewerModel model;
    ViewerEdits edits {model};
    ViewerSaving saving {model, edits};
    ViewerOutput output {model};

    Core() { model.setClientSize(200, 150); }
    // Both steps are needed. The model decodes the file, and saving is then told which path now
    // backs the current image. Tests that read loaded texts or save afterwards go through this
    // pair rather than the model alone.
    void load(const QString& path)
    {
        model.loadImage(path);
        saving.imageReplaced(path);
    }
};

// Each test asks for its own named temporary folder, so files written by different tests never
// share a path.
QString newFolder(const char* name)
{
    return testenv::makeTempDir(QString::fromLatin1(name));
}

// Returns the full path so callers can load the file straight back. The PNG is written by Qt with
// no metadata texts of its own.
QString writePng(const QString& dir, const QString& name, const QImage& image)
{
    const QString path = dir + "/" + name;
    image.save(path, "PNG");
    return path;
}

// Columns left of w/2 are red (220,30,30) and the rest are blue (30,30,220). For w = 40, columns 0
// to 19 are red and 20 to 39 are blue. The tests probe at quarter and three-quarter width to tell
// the halves apart without hitting the exact edge.
QImage halves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(220, 30, 30) : qRgb(30, 30, 220));
    return img;
}

// Runs tiffinfo and returns the text after "Field:" on the first trimmed line that starts with it.
// For example, "Bits/Sample: 1" with field "Bits/Sample" gives "1". An absent field gives an empty
// string, which the tests read as "tag not written".
QString tiffField(const QString& tiff, const QString& field)
{
    const QString out = pdftools::runTool("tiffinfo", {tiff}).out;
    for (const QString& line : out.split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(field + ":")) return t.mid(field.size() + 1).trimmed();
    }
    return {};
}

QString exifArtist(const QString& jpeg)
{
    // Every EXIF entry as "exif:Name=value" lines; an absent tag has no line.
    const QString out = pdftools::runTool("identify", {"-format", "%[EXIF:*]", jpeg}).out;
    for (const QString& line : out.split('\n'))
        if (line.startsWith("exif:Artist=")) return line.mid(12).trimmed();
    return {};
}

} // namespace

// A text set on the image travels with that bitmap: copies (undo) keep it, new bitmaps (resize,
// black and white) start without it, and the pending text lands in the next round-trip TIFF.
// The empty image refuses metadata as it refuses every other operation: after ClearImage (and
// after a file that did not decode) a text set is not stored and every getter answers empty.
TEST(ImageMetadata, TheEmptyImageTakesNoTexts)
{
    namespace lv = typelib::lumivane;
    const QString dir = newFolder("meta_empty");
    const QString png = writePng(dir, "plain.png", halves(40, 30));
    // A text file given a .png name, so LoadImage on it fails to decode and leaves the empty
    // image.
    const QString broken = dir + "/broken.png";
    ASSERT_TRUE(pdftools::writeAll(broken, "not a picture"));
    // Two different ways of reaching the empty image. Each row starts from a loaded picture, so
    // the row alone is what empties it.
    const struct {
        const char* name;
        std::function<void(editstest::Control&)> empty;
    } rows[] = {
        {"cleared", [](editstest::Control& c) { c.call(lv::id("ClearImage")); }},
        {"failedLoad", [&](editstest::Control& c) { c.call(lv::id("LoadImage"), {Variant(broken)}); }},
    };
    // The six text kinds, each reached through its own setter and getter dispatch ids.
    const struct {
        const char* name;
        automation::DispId set, get;
    } texts[] = {
        {"Artist", lv::id("SetImageArtist"), lv::id("GetImageArtist")},
        {"Copyright", lv::id("SetImageCopyright"), lv::id("GetImageCopyright")},
        {"Description", lv::id("SetImageDescription"), lv::id("GetImageDescription")},
        {"EquipMake", lv::id("SetImageEquipMake"), lv::id("GetImageEquipMake")},
        {"EquipModel", lv::id("SetImageEquipModel"), lv::id("GetImageEquipModel")},
        {"DateTime", lv::id("SetImageDateTime"), lv::id("GetImageDateTime")},
    };
    // A picture takes every text.
    editstest::Control picture;
    picture.call(lv::id("LoadImage"), {Variant(png)});
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        picture.call(t.set, {Variant("Ann")});
        EXPECT_EQ(picture.call(t.get).toQString(), "Ann");
    }
    // A fresh control per row, so texts stored by the picture above or by an earlier row cannot
    // leak in.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        editstest::Control c;
        c.call(lv::id("LoadImage"), {Variant(png)});
        r.empty(c);
        // A width of 0 confirms the image really is empty before the setters are tried.
        ASSERT_EQ(c.call(lv::id("GetWidth")).toInt32(), 0);
        for (const auto& t : texts) {
            SCOPED_TRACE(t.name);
            c.call(t.set, {Variant("Ann")});
            EXPECT_EQ(c.call(t.get).toQString(), "");
        }
        // Nothing pending either: the next picture saved as TIFF carries no Artist.
        c.call(lv::id("LoadImage"), {Variant(png)});
        // The saver is given a base name without extension; the file checked is base + ".tiff".
        ASSERT_TRUE(c.ok(lv::id("SaveAsTif"), {Variant(dir + "/" + r.name)}));
        EXPECT_EQ(tiffField(dir + "/" + r.name + ".tiff", "Artist"), "");
    }
}

// Each row runs its steps on two separate cores, one saved as TIFF and one as JPEG. The TIFF
// column expects "Ann" in every row, matching the pending text that the round-trip TIFF carries.
// The JPEG column expects it only when the current bitmap is the one the text was set on, or a
// copy of it. Note that the TIFF getter is checked after the save, while the JPEG getter is
// checked before.
TEST(ImageMetadata, ArtistBelongsToTheImage)
{
    const QString dir = newFolder("meta");
    const QString png = writePng(dir, "plain.png", halves(40, 30));
    struct Row {
        const char* name;
        std::function<void(Core&)> steps;
        bool inTiff;
        bool inJpeg;
    };
    const Row rows[] = {
        {"set_only", [](Core& c) { c.saving.setImageText(tag::Artist, "Ann"); }, true, true},
        {"set_then_resize",
            [](Core& c) {
                c.saving.setImageText(tag::Artist, "Ann");
                c.edits.resize(20, 15);
            },
            true, false},
        {"set_then_black_and_white",
            [](Core& c) {
                c.saving.setImageText(tag::Artist, "Ann");
                c.edits.convertImageToBlackWhite();
            },
            true, false},
        {"set_resize_undo_to_the_loaded_copy",
            [](Core& c) {
                c.saving.setImageText(tag::Artist, "Ann");
                c.edits.resize(20, 15);
                // Per the row name, undoing the resize returns to the copy taken at load, which
                // never held the text, so the JPEG column expects no Artist.
                c.model.undo();
            },
            true, false},
        {"set_rotate_resize_undo_to_a_copy_with_the_text",
            [](Core& c) {
                c.saving.setImageText(tag::Artist, "Ann");
                // The rotation records its own undo step from the image that holds the text.
                // Undoing the resize lands on that copy, so both columns expect "Ann".
                c.model.rotate90();
                c.edits.resize(20, 15);
                c.model.undo();
            },
            true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Core tif;
        tif.load(png);
        r.steps(tif);
        ASSERT_TRUE(tif.saving.saveAsTif(dir + "/" + r.name));
        EXPECT_EQ(tiffField(dir + "/" + r.name + ".tiff", "Artist"), r.inTiff ? "Ann" : "");
        // After the TIFF save the getter answers "Ann" in every row, even where the bitmap had
        // lost the text, so the round trip gives the pending text back to the image.
        EXPECT_EQ(tif.saving.imageText(tag::Artist), r.inTiff ? "Ann" : "");

        Core jpg;
        jpg.load(png);
        r.steps(jpg);
        EXPECT_EQ(jpg.saving.imageText(tag::Artist), r.inJpeg ? "Ann" : "");
        ASSERT_TRUE(jpg.saving.saveAsJpg(dir + "/" + r.name));
        EXPECT_EQ(exifArtist(dir + "/" + r.name + ".jpg"), r.inJpeg ? "Ann" : "");
    }
}

// The texts of a loaded file are the image's own: kept by saves (the TIFF round trip re-encodes
// the same picture), gone with a new bitmap.
TEST(ImageMetadata, LoadedTextsDoNotOutliveTheirBitmap)
{
    const QString dir = newFolder("loaded");
    // Produces a JPEG whose EXIF Artist is "Old"; the rest of the test starts from that file.
    Core writer;
    writer.load(writePng(dir, "src.png", halves(40, 30)));
    writer.saving.setImageText(tag::Artist, "Old");
    ASSERT_TRUE(writer.saving.saveAsJpg(dir + "/withartist"));
    ASSERT_EQ(exifArtist(dir + "/withartist.jpg"), "Old");

    Core c;
    c.load(dir + "/withartist.jpg");
    EXPECT_EQ(c.saving.imageText(tag::Artist), "Old");
    // A resize makes a new bitmap, so the text read from the file is gone from both the getter and
    // the next JPEG.
    c.edits.resize(20, 10);
    EXPECT_EQ(c.saving.imageText(tag::Artist), "");
    ASSERT_TRUE(c.saving.saveAsJpg(dir + "/resized"));
    EXPECT_EQ(exifArtist(dir + "/resized.jpg"), "");

    Core t;
    t.load(dir + "/withartist.jpg");
    // An unedited loaded image keeps its file's text through a TIFF save. The black and white
    // conversion that follows makes a new bitmap, and the next TIFF has no Artist.
    ASSERT_TRUE(t.saving.saveAsTif(dir + "/roundtrip"));
    EXPECT_EQ(tiffField(dir + "/roundtrip.tiff", "Artist"), "Old");
    t.edits.convertImageToBlackWhite();
    ASSERT_TRUE(t.saving.saveAsTif(dir + "/afteredit"));
    EXPECT_EQ(tiffField(dir + "/afteredit.tiff", "Artist"), "");
}

// For each format: set all six texts, save, load the result into a fresh core, and expect every
// text back. Reloading in a separate core means the values come from the file, not from state left
// in the writer. A plain Qt-written PNG then checks that the getters invent nothing when the file
// has no texts.
TEST(ImageMetadata, GettersReadBackWhatTheSavesWrote)
{
    const QString dir = newFolder("getters");
    const std::pair<uint32_t, QString> texts[] = {
        {tag::ImageDescription, "A page"},
        {tag::Copyright, "(c) Quorrel"},
        {tag::EquipMake, "Tavrine"},
        {tag::EquipModel, "Pro"},
        {tag::DateTime, "2026:12:13 00:00:00"},
        {tag::Artist, "Ann"},
    };
    const struct {
        const char* kind;
        std::function<bool(Core&, const QString&)> save;
        const char* extension;
    } formats[] = {
        {"tiff", [](Core& c, const QString& b) { return c.saving.saveAsTif(b); }, ".tiff"},
        {"jpeg", [](Core& c, const QString& b) { return c.saving.saveAsJpg(b); }, ".jpg"},
        {"png", [](Core& c, const QString& b) { return c.saving.saveAsPng(b); }, ".png"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.kind);
        Core c;
        // src.png and the "out" base are rewritten on every format pass; only the extension of the
        // output differs.
        c.load(writePng(dir, "src.png", halves(30, 20)));
        for (const auto& [t, text] : texts)
            c.saving.setImageText(t, text);
        ASSERT_TRUE(f.save(c, dir + "/out"));
        Core back;
        back.load(dir + "/out" + f.extension);
        ASSERT_TRUE(back.model.hasPixels());
        for (const auto& [t, text] : texts)
            EXPECT_EQ(back.saving.imageText(t), text) << t;
    }
    Core none;
    none.load(writePng(dir, "bare.png", halves(10, 10)));
    for (const auto& [t, text] : texts)
        EXPECT_EQ(none.saving.imageText(t), "") << t;
}

// Same-size conversions work up to the decode bound, and a conversion that changes nothing
// records nothing.
TEST(BlackAndWhite, EveryDecodableSizeBecomesOneBit)
{
    const QString dir = newFolder("sizes");
    const QSize sizes[] = {{16384, 64}, {16385, 64}, {64, 20000}};
    for (const QSize& s : sizes) {
        SCOPED_TRACE(QString("%1x%2").arg(s.width()).arg(s.height()).toStdString());
        QImage img(s, QImage::Format_RGB32);
        // A near-white fill with one dark pixel at (0,0), so the one-bit result holds both levels
        // rather than a single uniform colour.
        img.fill(qRgb(250, 250, 250));
        img.setPixel(0, 0, qRgb(10, 10, 10));
        const QString png = writePng(dir, "big.png", img);

        Core c;
        c.load(png);
        ASSERT_TRUE(c.model.hasPixels());
        const int undo = c.model.getUndo();
        // The first conversion must add exactly one undo step.
        c.edits.convertImageToBlackWhite();
        EXPECT_EQ(c.model.image()->pixelFormat(), PixelFormat::Indexed1);
        EXPECT_EQ(c.model.getUndo(), undo + 1);
        c.edits.convertImageToBlackWhite(); // already bilevel: nothing to record
        EXPECT_EQ(c.model.getUndo(), undo + 1);

        // Each compression setting saves a freshly loaded full-colour image that was never
        // converted, so the saver itself must produce 1 bit per sample. The width check takes only
        // the first space-separated word of the "Image Width" line.
        for (int setting : {2 /* CCITT4 */, 3 /* run-length */}) {
            Core t;
            t.load(png);
            t.model.properties().tiffCompression = setting;
            const QString base = dir + QString("/save%1").arg(setting);
            ASSERT_TRUE(t.saving.saveAsTif(base));
            EXPECT_EQ(tiffField(base + ".tiff", "Bits/Sample"), "1");
            EXPECT_EQ(tiffField(base + ".tiff", "Image Width").section(' ', 0, 0).toInt(), s.width());
        }
        // This core loads nothing: convertTo goes file to file with compression setting 1, and the
        // test expects the output to use CCITT Group 3.
        Core conv;
        conv.model.properties().tiffCompression = 1; // CCITT3
        ASSERT_TRUE(conv.saving.convertTo(png, dir + "/conv", "image/tiff"));
        EXPECT_EQ(tiffField(dir + "/conv.tiff", "Bits/Sample"), "1");
        EXPECT_EQ(tiffField(dir + "/conv.tiff", "Compression Scheme"), "CCITT Group 3");
    }
}

TEST(ScrollBars, SwitchedOffTheyReadZeroAndDoNotPan)
{
    const QString dir = newFolder("bars");
    Core c;
    // An 800 by 600 image in the 200 by 150 client, so both bars have range. The render before
    // setScrollBarPos lets the positions read back above zero.
    c.load(writePng(dir, "wide.png", halves(800, 600)));
    QImage canvas;
    c.model.render(canvas);
    c.model.setScrollBarPos(120, 90);
    ASSERT_GT(c.model.getHorzScrollBarPos(), 0);
    ASSERT_GT(c.model.getVertScrollBarPos(), 0);

    // After the mode change, LayoutImage and a fresh render come before the readings, so they
    // reflect the new layout and not stale positions.
    c.model.setScrollBarMode(false);
    c.model.LayoutImage();
    c.model.render(canvas);
    EXPECT_EQ(c.model.getHorzScrollBarPos(), 0);
    EXPECT_EQ(c.model.getVertScrollBarPos(), 0);
    EXPECT_EQ(c.model.horizontalBar().max, 0);
    const QPoint before = c.model.origin();
    // With the bars on, this left drag from (100,100) to (60,50) would move the view by 40 by 50.
    // Switched off, the origin and position must stay as they were.
    MouseFlags left;
    left.left = true;
    c.model.leftButtonDown({100, 100});
    c.model.mouseMove({60, 50}, left);
    c.model.leftButtonUp({60, 50});
    EXPECT_EQ(c.model.origin(), before);
    EXPECT_EQ(c.model.getHorzScrollBarPos(), 0);
}

namespace {

// Prints into a PDF file, or cancels; "no default printer" answers null.
class FilePrinters : public PrinterProvider {
public:
    QString file;
    bool cancel = false;
    bool haveDefault = true;
    int dialogs = 0;

    std::unique_ptr<QPrinter> choosePrinter(QWidget*) override
    {
        ++dialogs;
        return cancel ? nullptr : make();
    }
    std::unique_ptr<QPrinter> defaultPrinter() override { return haveDefault ? make() : nullptr; }

private:
    // Each call builds a new high-resolution PDF printer. Full page puts the drawing origin at the
    // paper corner, which lets the test find the image at known pixel offsets in the rendered
    // page.
    std::unique_ptr<QPrinter> make()
    {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(file);
        p->setFullPage(true);
        return p;
    }
};

// Installs the test provider for the scope's lifetime and puts the previous one back on
// destruction, so later tests see the original. The test keeps its own shared handle, so it can
// change cancel, haveDefault and file between prints.
struct ProviderScope {
    std::shared_ptr<FilePrinters> printers = std::make_shared<FilePrinters>();
    std::shared_ptr<PrinterProvider> old;
    ProviderScope() { old = setPrinterProvider(printers); }
    ~ProviderScope() { setPrinterProvider(old); }
};

} // namespace

// The page is rendered at 100 dpi, so one rendered pixel is one hundredth of an inch.
// printImageBySize(300, 50) should therefore appear as a 300 by 50 pixel block. The dialog and
// default paths print the 200 by 100 image at 200 by 100, one image pixel per hundredth of an
// inch. A false result must leave no PDF behind.
TEST(Printing, ThroughTheProviderInHundredthsOfAnInch)
{
    const QString dir = newFolder("print");
    ProviderScope scope;
    Core c;
    c.load(writePng(dir, "p.png", halves(200, 100)));

    struct Row {
        const char* name;
        std::function<bool(Core&)> print;
        bool cancel;
        bool haveDefault;
        bool result;
        int imageWidth; ///< pixels at 100 dpi; 0: no image drawn
        int imageHeight;
    };
    const Row rows[] = {
        {"dialog", [](Core& k) { return k.output.printImage(); }, false, true, true, 200, 100},
        {"by_size", [](Core& k) { return k.output.printImageBySize(300, 50); }, false, true, true, 300, 50},
        {"by_size_zero", [](Core& k) { return k.output.printImageBySize(0, 0); }, false, true, true, 0, 0},
        // A negative size draws nothing at all, as the classic drawing of such a rectangle does.
        {"by_size_negative", [](Core& k) { return k.output.printImageBySize(-300, -50); }, false, true, true, 0, 0},
        {"by_size_negative_width", [](Core& k) { return k.output.printImageBySize(-300, 50); }, false, true, true, 0,
            0},
        {"default_printer", [](Core& k) { return k.output.printToDefaultPrinter(); }, false, true, true, 200, 100},
        {"cancelled", [](Core& k) { return k.output.printImage(); }, true, true, false, -1, -1},
        {"no_default_printer", [](Core& k) { return k.output.printToDefaultPrinter(); }, false, false, false, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The same loaded core is reused across rows; only the provider's settings and output file
        // change per row.
        scope.printers->file = dir + "/" + r.name + ".pdf";
        scope.printers->cancel = r.cancel;
        scope.printers->haveDefault = r.haveDefault;
        EXPECT_EQ(r.print(c), r.result);
        const QString pdf = scope.printers->file;
        if (!r.result) {
            EXPECT_FALSE(QFileInfo::exists(pdf));
            continue;
        }
        EXPECT_EQ(pdftools::pdfInfoField(pdf, "Title"), "GdiplusPrint");
        EXPECT_EQ(pdftools::pdfInfoField(pdf, "Pages"), "1");
        // A zero or negative size embeds no image in the PDF at all, not just an invisible one.
        EXPECT_EQ(pdftools::pdfImages(pdf).size(), r.imageWidth > 0 ? 1u : 0u);
        const QImage page = pdftools::renderPage(pdf, 1, 100);
        ASSERT_FALSE(page.isNull());
        // A tolerance of under 8 per channel absorbs the colour drift from PDF encoding and
        // rendering.
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8
                && std::abs(qBlue(a) - qBlue(b)) < 8;
        };
        if (r.imageWidth > 0) {
            // Left half red, right half blue, white just beyond the drawn size.
            EXPECT_TRUE(near(page.pixel(r.imageWidth / 4, r.imageHeight / 2), qRgb(220, 30, 30)));
            EXPECT_TRUE(near(page.pixel(r.imageWidth * 3 / 4, r.imageHeight / 2), qRgb(30, 30, 220)));
            // Checking 3 pixels past the right and bottom edges shows the image was not drawn
            // larger than requested.
            EXPECT_TRUE(near(page.pixel(r.imageWidth + 3, r.imageHeight / 2), qRgb(255, 255, 255)));
            EXPECT_TRUE(near(page.pixel(r.imageWidth / 2, r.imageHeight + 3), qRgb(255, 255, 255)));
        } else {
            EXPECT_TRUE(near(page.pixel(5, 5), qRgb(255, 255, 255)));
        }
    }
    // A core with no image: both print paths answer false and write no file, even with a printer
    // available.
    Core empty;
    scope.printers->file = dir + "/none.pdf";
    scope.printers->cancel = false;
    EXPECT_FALSE(empty.output.printImage());
    EXPECT_FALSE(empty.output.printToDefaultPrinter());
    EXPECT_FALSE(QFileInfo::exists(dir + "/none.pdf"));
}

// Printing through the control by DISPID reaches the installed provider; without a default
// printer the member answers FALSE and prints nothing.
TEST(Printing, ThroughTheControlByDispId)
{
    namespace lv = typelib::lumivane;
    const QString dir = newFolder("print_dispatch");
    ProviderScope scope;
    editstest::Control c;
    c.call(lv::id("LoadImage"), {Variant(writePng(dir, "p.png", halves(200, 100)))});
    const struct {
        const char* name;
        automation::DispId member;
        std::vector<Variant> args;
        bool haveDefault;
        bool result;
    } rows[] = {
        {"by_size_zero", lv::id("PrintImageBySize"), {Variant(int32_t(0)), Variant(int32_t(0))}, true, true},
        {"dialog", lv::id("PrintImage"), {}, true, true},
        {"default_printer", lv::id("PrintToDefaultPrinter"), {}, true, true},
        {"no_default_printer", lv::id("PrintToDefaultPrinter"), {}, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        scope.printers->file = dir + "/" + r.name + ".pdf";
        scope.printers->haveDefault = r.haveDefault;
        // Copied because invoke takes the argument vector by non-const reference.
        std::vector<Variant> args = r.args;
        Variant result;
        automation::ErrorInfo error;
        // Invokes directly rather than through call, so the test sees the status code and the
        // error description as well as the boolean result.
        ASSERT_EQ(c.object->invoke(r.member, automation::kInvokeMethod, args, &result, &error), automation::S_OK)
            << error.description;
        EXPECT_EQ(result.toBool(), r.result);
        // The file exists exactly when the member answered true, so a false answer printed
        // nothing.
        EXPECT_EQ(QFileInfo::exists(scope.printers->file), r.result);
        if (r.result) {
            EXPECT_EQ(pdftools::pdfInfoField(scope.printers->file, "Pages"), "1");
        }
    }
}

// Both clipboard members through the control: the picture (or the selected part) on the clipboard.
TEST(Clipboard, ThroughTheControlByDispId)
{
    namespace lv = typelib::lumivane;
    const QString dir = newFolder("clip_dispatch");
    editstest::Control c;
    c.call(lv::id("LoadImage"), {Variant(writePng(dir, "h.png", halves(40, 30)))});
    const struct {
        const char* name;
        automation::DispId member;
        QSize size;
        QRgb corner; ///< the copy's top-left pixel, by hand from the halves picture
    } rows[] = {
        {"CopyToClipboard", lv::id("CopyToClipboard"), QSize(40, 30), qRgb(220, 30, 30)},
        {"CopySelectionToClipboard", lv::id("CopySelectionToClipboard"), QSize(40, 30),
            qRgb(220, 30, 30)}, // no selection: all of it
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared first, so an image left on the clipboard by an earlier row cannot satisfy the
        // checks.
        QGuiApplication::clipboard()->clear();
        c.call(r.member);
        const QImage got = QGuiApplication::clipboard()->image();
        ASSERT_EQ(got.size(), r.size);
        // The mask compares RGB only, ignoring the alpha byte the clipboard image may carry.
        // (39,29) is the last pixel, which lies in the blue half.
        EXPECT_EQ(got.pixel(0, 0) & 0xFFFFFF, r.corner & 0xFFFFFF);
        EXPECT_EQ(got.pixel(39, 29) & 0xFFFFFF, qRgb(30, 30, 220) & 0xFFFFFF);
    }
}

TEST(Clipboard, TransparencyGoesOnWhite)
{
    const QString dir = newFolder("clip");
    // Fully transparent except a half-alpha red at (1,0) and an opaque blue at (2,0).
    QImage img(4, 2, QImage::Format_ARGB32);
    img.fill(qRgba(0, 0, 0, 0));
    img.setPixel(1, 0, qRgba(255, 0, 0, 128));
    img.setPixel(2, 0, qRgba(0, 0, 255, 255));
    Core c;
    c.load(writePng(dir, "alpha.png", img));
    QGuiApplication::clipboard()->clear();
    c.output.copyToClipboard();
    // Converted to RGB32, so each pixel read is the colour as composited on white.
    const QImage got = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), QSize(4, 2));
    const struct {
        int x, y;
        QRgb want;
    } pixels[] = {
        {0, 0, qRgb(255, 255, 255)}, {1, 0, qRgb(255, 128, 128)}, {2, 0, qRgb(0, 0, 255)}, {3, 1, qRgb(255, 255, 255)}};
    for (const auto& p : pixels) {
        SCOPED_TRACE(p.x);
        const QRgb a = got.pixel(p.x, p.y);
        EXPECT_LE(std::abs(qRed(a) - qRed(p.want)), 1);
        EXPECT_LE(std::abs(qGreen(a) - qGreen(p.want)), 1);
        EXPECT_LE(std::abs(qBlue(a) - qBlue(p.want)), 1);
    }
}

TEST(Clipboard, SelectionCopyLeavesImageAndUndoAlone)
{
    const QString dir = newFolder("selclip");
    // The gradient encodes position: red is 2x and green is 2y, so any copied pixel shows where it
    // came from.
    QImage img(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            img.setPixel(x, y, qRgb(x * 2, y * 2, 50));
    for (bool undoRecording : {true, false}) {
        SCOPED_TRACE(undoRecording);
        Core c;
        // Runs with undo recording on and off, so neither mode lets a copy touch the undo history.
        c.model.properties().sumbitUndo = undoRecording;
        c.load(writePng(dir, "s.png", img));
        c.model.rotate180(); // the user's own last edit, which must survive
        QImage canvas;
        c.model.render(canvas);
        // A deep copy of the pixels, compared after both clipboard copies.
        const QImage before = c.model.image()->image().copy();
        const int undo = c.model.getUndo();

        // Without a selection: the whole image.
        c.output.copySelectionToClipboard();
        EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(120, 90));

        c.model.setSelectionMode(true);
        MouseFlags left;
        left.left = true;
        // The drag is given in widget coordinates offset by the origin. It runs from image pixel
        // (10,20) to (50,60), which should give a 40 by 40 selection; the middle move makes it a
        // real drag.
        const QPoint o = c.model.origin();
        c.model.leftButtonDown(o + QPoint(10, 20));
        c.model.mouseMove(o + QPoint(30, 40), left);
        c.model.mouseMove(o + QPoint(50, 60), left);
        c.model.leftButtonUp(o + QPoint(50, 60));
        ASSERT_TRUE(c.model.selectionVisible());
        c.output.copySelectionToClipboard();
        const QImage got = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(got.size(), QSize(40, 40));
        // Rotated by 180 degrees: image pixel (10, 20) holds the source's (109, 69).
        EXPECT_EQ(got.pixel(0, 0), qRgb(109 * 2, 69 * 2, 50));
        // Copying the whole image and then the selection must leave the pixels and the undo count
        // untouched.
        EXPECT_TRUE(c.model.image()->image() == before);
        EXPECT_EQ(c.model.getUndo(), undo);
    }
}
