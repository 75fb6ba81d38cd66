// The capture window with real Chromium behind the capture component and the real picture viewer:
// a page served on loopback is captured, zoomed, converted, resized, restored and saved in every
// format of the Save As list; closing during a capture leaves no browser behind.
#include "dialogs/dialog_provider.h"
#include "module/general.h"
#include "settings/registry_access.h"
#include "settings/settings.h"
#include "toolwindows/frm_shot.h"

#include "browser_watch.h"
#include "page_server.h"
#include "test_env.h"
#include "window_support.h"

#include "lumivane_typelib.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

using automation::Variant;
namespace lv = typelib::lumivane;

namespace {

constexpr QRgb kPage = qRgb(0x33, 0x66, 0xcc);

QByteArray page()
{
    return "<html><body style='margin:0;background:#3366cc'><div style='height:600px'></div></body></html>";
}

class ShotChromium : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windowstest::registerLibraries({"lumivane.so", "pagegrab.so"}));
        // Each capture waits at most 20 seconds, which leaves the real browser time to load a page
        // from loopback.
        qputenv("TAVRINE_CAPTURE_IDLE_MS", "300"); // idle browsers end soon after the test
        server.addPage("/page", page());
        server.addSlowPage("/slow", page(), 8000);
        ASSERT_TRUE(server.start());
        QDir().mkpath(app::AppFolder());
        app::settings().SnapTimeout = 20000;
        // These resize targets are stored before any window is made, because a window fills its
        // size boxes from them when it opens.
        app::settings().TavrineWidth = 120;
        app::settings().TavrineHeight = 90;
    }

    // The viewer's current image through a PNG written by the window itself.
    QImage shown(app::frmShot& shot)
    {
        // Each call saves into a new temporary folder, so a PNG left by an earlier call is never
        // read back by mistake.
        const QString file = testenv::makeTempDir("shown") + "/now.png";
        dialogs.pushSaveFile({true, file, 1});
        shot.cmdSave_Click();
        // This is EXPECT rather than ASSERT because the helper returns a value, and gtest's ASSERT
        // macros only work in void functions. If the save fails, the QImage below is null, so the
        // caller's size checks fail as well.
        EXPECT_EQ(shot.panel1(), "Save file done");
        return QImage(file);
    }

    // The guard is declared after the provider, so it is built after it and destroyed before it;
    // the provider it points to outlives it.
    batchtest::PageServer server;
    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard {&dialogs};
};

// Only every seventh pixel in each direction is checked, so an 800 x 600 picture costs 115 x 86
// reads. A pixel counts as gray when its red, green and blue are equal.
bool isGray(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) return false;
        }
    return true;
}

bool isBlackAndWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) {
            // The alpha byte is masked off, so only pure black (0x000000) and pure white
            // (0xffffff) pass.
            const QRgb p = image.pixel(x, y) & 0xffffff;
            if (p != 0 && p != 0xffffff) return false;
        }
    return true;
}

int colourDistance(QRgb a, QRgb b)
{
    // This is a Manhattan distance over the three colour channels, with alpha ignored. For
    // example, 0x3366cc against 0x3567ca gives 2 + 1 + 2 = 5.
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

TEST_F(ShotChromium, CaptureZoomConvertResizeRestore)
{
    app::frmShot shot;
    shot.show();
    shot.txtAddress->setText(server.url("/page"));
    shot.scrollZoom->setValue(80); // the capture brings it back to 100
    shot.cmdSnapshot_Click();
    // ASSERT is used here because every later check depends on a capture having been written.
    ASSERT_EQ(shot.panel1(), "The snapshot is successfully taken");
    const QImage captured(shot.ShotFile());
    ASSERT_FALSE(captured.isNull());
    EXPECT_GE(captured.width(), 800);
    EXPECT_GE(captured.height(), 600);
    // The centre pixel lies inside the blue block, and it is allowed up to 12 of colour distance
    // from the page colour rather than an exact match.
    EXPECT_LE(colourDistance(captured.pixel(captured.width() / 2, captured.height() / 2), kPage), 12);
    EXPECT_EQ(shot.lblWidth->text(), QString::number(captured.width()));
    EXPECT_EQ(shot.lblHeight->text(), QString::number(captured.height()));
    EXPECT_EQ(shot.scrollZoom->value(), 100);

    // Zoom to 50 %: the size boxes show the displayed size.
    shot.scrollZoom->setValue(50);
    EXPECT_EQ(shot.lblZoom->text(), "50%");
    // A tolerance of 1 is allowed because halving an odd side may round either way.
    EXPECT_NEAR(shot.txtWidth->text().toInt(), captured.width() / 2.0, 1.0);
    EXPECT_NEAR(shot.txtHeight->text().toInt(), captured.height() / 2.0, 1.0);

    shot.cmdGray_Click();
    EXPECT_EQ(shot.panel1(), "Convert to gray done");
    const QImage gray = shown(shot);
    // The gray image keeps the full capture size even though it is viewed at 50 %, because shown()
    // saves the image itself and not its displayed size.
    EXPECT_EQ(gray.size(), captured.size());
    EXPECT_TRUE(isGray(gray));

    // Going back to Original first makes the black-and-white conversion start from the capture,
    // not from the gray image.
    shot.cmdOriginal_Click();
    shot.cmdBlackAndWhite_Click();
    EXPECT_TRUE(isBlackAndWhite(shown(shot)));

    // Resize stores the target and the boxes then show the image's new size.
    shot.txtWidth->setText(" 300 ");
    shot.txtHeight->setText("200.5"); // halves round to even
    shot.cmdReSize_Click();
    EXPECT_EQ(shot.panel1(), "Resize image done");
    // The boxes show the trimmed, rounded numbers that the resize actually used.
    EXPECT_EQ(shot.txtWidth->text(), "300");
    EXPECT_EQ(shot.txtHeight->text(), "200");
    EXPECT_EQ(shown(shot).size(), QSize(300, 200));
    // The resize target is also written to the application settings and is read back here as text.
    EXPECT_EQ(app::ReadAppSetting("TavrineWidth", Variant("")).toQString(), "300");
    EXPECT_EQ(app::ReadAppSetting("TavrineHeight", Variant("")).toQString(), "200");

    // Letters leave the stored width and the image alone; 0 stores 120 and the viewer gets 120.
    const struct {
        const char *width, *height;
        QSize image;
        const char* storedWidth;
    } boxes[] = {{"abc", "150", QSize(300, 200), "300"}, {"0", "150", QSize(120, 150), "120"}};
    // The rows run in order on the same window, so the second row starts from the 300 x 200 image
    // that the first row left unchanged.
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.width);
        shot.txtWidth->setText(b.width);
        shot.txtHeight->setText(b.height);
        shot.cmdReSize_Click();
        EXPECT_EQ(shown(shot).size(), b.image);
        EXPECT_EQ(app::ReadAppSetting("TavrineWidth", Variant("")).toQString(), b.storedWidth);
    }

    // Back to Original shows the untouched capture.
    shot.cmdOriginal_Click();
    // Original puts the size labels back to the capture's own pixel size.
    EXPECT_EQ(shot.lblWidth->text(), QString::number(captured.width()));
    const QImage restored = shown(shot);
    EXPECT_EQ(restored.size(), captured.size());
    EXPECT_LE(colourDistance(restored.pixel(restored.width() / 2, restored.height() / 2), kPage), 12);
}

// An EMF file: its first record is the header (type 1) with the " EMF" signature at byte 40.
bool isEmf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(44);
    // Reading 44 bytes covers the record type at offset 0 (little-endian 1) and the signature at
    // offsets 40 to 43. A shorter file fails the size check before left() or mid() is compared.
    return head.size() == 44 && head.left(4) == QByteArray("\x01\x00\x00\x00", 4) && head.mid(40, 4) == " EMF";
}

TEST_F(ShotChromium, SaveAsWritesExactlyTheChosenName)
{
    app::frmShot shot;
    shot.txtAddress->setText(server.url("/page"));
    shot.cmdSnapshot_Click();
    ASSERT_EQ(shot.panel1(), "The snapshot is successfully taken");
    // This is the size that every raster save in the table must keep.
    const QSize size = QImage(shot.ShotFile()).size();

    // Whether the viewer writes PDF at all decides what the PDF row expects.
    Variant probe[] = {Variant(testenv::makeTempDir("probe") + "/p")};
    // Only E_NOTIMPL counts as "no PDF writer". Any other result, even a failed write to the probe
    // path, counts as a writer being present.
    const bool pdfWriter = shot.Viewer.tryInvoke(lv::id("SaveAsPdf"), automation::kInvokeMethod, probe, nullptr)
        != automation::E_NOTIMPL;

    // File names are matched without regard to case. A name with no extension is saved as JPEG,
    // .dib as BMP, and .wmf as EMF.
    const struct {
        const char* name;
        const char* format; // by content: a Qt image format, "emf" or "pdf"
    } cases[] = {
        {"page.bmp", "bmp"},
        {"page.dib", "bmp"},
        {"page.gif", "gif"},
        {"page.png", "png"},
        {"page.Png", "png"},
        {"page.jpg", "jpeg"},
        {"page.jpeg", "jpeg"},
        {"page.jpe", "jpeg"},
        {"page", "jpeg"},
        {"page.tif", "tiff"},
        {"page.tiff", "tiff"},
        {"page.emf", "emf"},
        {"page.wmf", "emf"},
        {"page.pdf", "pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own new folder, so the listing below sees only what this one save
        // left behind.
        const QString dir = testenv::makeTempDir("saveas") + u'/';
        const QString file = dir + QString::fromUtf8(c.name);
        dialogs.clearLog();
        dialogs.pushSaveFile({true, file, 1});
        shot.cmdSave_Click();
        const auto asked = dialogs.calls(app::ScriptedDialogProvider::Kind::SaveFile);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "Save Snapshot Image");
        // Hidden entries are listed too, so a leftover scratch file whose name starts with a dot
        // would be caught.
        const QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (QByteArray(c.format) == "pdf" && !pdfWriter) {
            // A viewer without a PDF writer: the failure is reported, nothing is left behind.
            EXPECT_EQ(shot.panel1(), "Save file failed");
            const auto boxes = dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].text.contains(file));
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            continue;
        }
        EXPECT_EQ(shot.panel1(), "Save file done");
        // The file must keep exactly the chosen name: "page.Png" is not renamed, and "page" gets
        // no extension added.
        EXPECT_EQ(left, QStringList {QString::fromUtf8(c.name)});
        if (QByteArray(c.format) == "emf") {
            EXPECT_TRUE(isEmf(file));
        } else if (QByteArray(c.format) == "pdf") {
            QProcess qpdf;
            qpdf.start("qpdf", {"--check", file});
            // The external checker may take up to 30 seconds; an exit code of 0 means it found the
            // PDF sound.
            ASSERT_TRUE(qpdf.waitForFinished(30000));
            EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
        } else {
            QImageReader reader(file);
            // The format is judged from the file's content, so the file's extension cannot decide
            // which format is reported.
            reader.setDecideFormatFromContent(true);
            EXPECT_EQ(reader.format(), QByteArray(c.format));
            EXPECT_EQ(reader.read().size(), size);
        }
    }
}

TEST_F(ShotChromium, AnExistingFileIsReplacedOnlyByACompleteOne)
{
    app::frmShot shot;
    shot.txtAddress->setText(server.url("/page"));
    shot.cmdSnapshot_Click();
    ASSERT_EQ(shot.panel1(), "The snapshot is successfully taken");
    const QString dir = testenv::makeTempDir("replace") + u'/';
    QFile old(dir + "kept.png");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old file");
    old.close();

    // The viewer fails (no image): the old file stays as it was.
    shot.Viewer.call(lv::id("ClearImage"));
    dialogs.pushSaveFile({true, dir + "kept.png", 1});
    shot.cmdSave_Click();
    EXPECT_EQ(shot.panel1(), "Save file failed");
    QFile check(dir + "kept.png");
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "the old file");
    check.close();

    // Original loads the capture back into the viewer, so this second save can succeed over the
    // same name.
    shot.cmdOriginal_Click();
    dialogs.pushSaveFile({true, dir + "kept.png", 1});
    shot.cmdSave_Click();
    EXPECT_EQ(shot.panel1(), "Save file done");
    EXPECT_EQ(QImageReader(dir + "kept.png").format(), "png");
    // After the replacement, only the one file remains in the folder, with no scratch file beside
    // it.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {"kept.png"});
}

TEST_F(ShotChromium, ClosingDuringACaptureLeavesNoBrowser)
{
    // The watch is made before the window, so it can see the browser processes that the capture
    // starts.
    testenv::BrowserWatch browsers;
    {
        app::frmShot shot;
        shot.show();
        shot.txtAddress->setText(server.url("/slow"));
        // The timer fires while cmdSnapshot_Click is still waiting, so the window closes in the
        // middle of the capture.
        QTimer::singleShot(3000, &shot, [&shot] { shot.reject(); });
        shot.cmdSnapshot_Click();
        EXPECT_FALSE(shot.capturing());
        EXPECT_FALSE(shot.isVisible());
        EXPECT_NE(shot.panel1(), "The snapshot is successfully taken");
    }
    browsers.sample();
    // At least one browser group must have been seen, so the empty-list check below cannot pass
    // just because no browser ever started.
    EXPECT_GE(browsers.groupsSeen(), 1);
    EXPECT_TRUE(testenv::waitFor([&] { return browsers.left().empty(); }, 20000));
}

} // namespace
