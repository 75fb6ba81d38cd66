// Renders the control offscreen to PNG files: an image with a border on a hatch background with a
// selection, and the same zoomed to fit. The files go to $TAVRINE_RENDER_DIR when it is set (to
// look at them), else to a temporary folder; either way they are read back and probed.
#include "component/lumivane_object.h"
#include "ctrl/lumivane_ctrl.h"
#include "lumivane_typelib.h"
#include "viewer_fixture.h"

#include "automation/client.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace automation;
namespace lv = typelib::lumivane;

namespace {

QString outputDir()
{
    const QByteArray dir = qgetenv("TAVRINE_RENDER_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        return QString::fromLocal8Bit(dir);
    }
    return testenv::makeTempDir(QStringLiteral("render"));
}

// A test picture with a gradient and a dark diagonal, so the placement is visible.
QString picture()
{
    const QString path = testenv::makeTempDir(QStringLiteral("picture")) + "/picture.png";
    QImage image(160, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            image.setPixel(x, y, (x * 100 / 160 == y) ? qRgb(20, 20, 20) : qRgb(255 - x, 120 + y, 60 + x / 2));
    samples::writeFile(path, samples::encodeWithQt(image, "PNG"));
    return path;
}

} // namespace

TEST(Render, ControlToPng)
{
    auto object = makeObject<lumivane::LumivaneObject>();
    Dispatch d {ComPtr<IDispatch>(object.get())};
    auto* view = static_cast<CLumivaneCtrl*>(object->widget());
    d.put(lv::id("Appearance"), Variant(int32_t(0)));
    view->resize(320, 220);
    view->show();
    d.put(lv::id("BackColor"), Variant(int32_t(0x704020))); // OLE: blue 0x70, green 0x40, red 0x20
    d.put(lv::id("ForeColor"), Variant(int32_t(0xE0E0E0)));
    d.put(lv::id("BackStyle"), Variant(int32_t(6))); // DiagonalCross
    d.put(lv::id("BorderColor"), Variant(int32_t(0x0000FF)));
    d.put(lv::id("BorderWidth"), Variant(4.0));
    d.put(lv::id("Align"), Variant(int32_t(4))); // Center
    d.call(lv::id("LoadImage"), {Variant(picture())});
    QApplication::processEvents();
    d.put(lv::id("SelectionMode"), Variant(true));
    view->renderClient();
    QWidget* vp = view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, {100, 80});
    QTest::mouseMove(vp, {180, 130});
    QTest::mouseRelease(vp, Qt::LeftButton, {}, {180, 130});

    const QString dir = outputDir();
    const QString first = dir + "/lumivane_hatch_border_selection.png";
    ASSERT_TRUE(view->grab().save(first, "PNG"));
    d.call(lv::id("ZoomToFit"));
    QApplication::processEvents();
    const QString second = dir + "/lumivane_zoom_to_fit.png";
    ASSERT_TRUE(view->grab().save(second, "PNG"));

    // Read back with Qt's PNG reader and probe: the image centred in the 320 x 220 client at
    // (80, 60), the red border 4 pixels wide around it, the hatch outside.
    QImageReader reader(first);
    const QImage shot = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(320, 220));
    EXPECT_EQ(shot.pixel(80 + 50, 60 + 30), qRgb(255 - 50, 150, 60 + 25));
    EXPECT_EQ(shot.pixel(77, 100), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(243, 100), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(75, 100) == qRgb(0x20, 0x40, 0x70) || shot.pixel(75, 100) == qRgb(0xE0, 0xE0, 0xE0), true);
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0x20, 0x40, 0x70)); // hatch line through the tile corner
    EXPECT_EQ(shot.pixel(1, 0), qRgb(0xE0, 0xE0, 0xE0));
    // The selection outline inverts the picture under it.
    const QRgb under = qRgb(255 - 20, 120 + 40, 60 + 10); // picture pixel (20, 40)
    EXPECT_EQ(shot.pixel(100, 100), qRgb(255 - qRed(under), 255 - qGreen(under), 255 - qBlue(under)));

    const QImage fitted = QImageReader(second).read();
    ASSERT_EQ(fitted.size(), QSize(320, 220));
}

// A palette picture is painted through a 32-bit copy that is kept between paints: each paint
// after a change (a flip, an undo, another picture) shows the picture as it is now.
TEST(Render, PalettePictureFollowsItsChanges)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("render_palette"));
    QImage left(40, 30, QImage::Format_Indexed8);
    left.setColorTable({qRgb(200, 20, 20), qRgb(20, 20, 200), qRgb(20, 180, 20)});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            left.setPixel(x, y, x < 10 ? 0u : 1u); // red band on the left, blue elsewhere
    QImage other = left;
    other.fill(2u); // all green
    const QString first = dir + "/left.png", second = dir + "/green.png";
    samples::writeFile(first, samples::encodeWithQt(left, "PNG"));
    samples::writeFile(second, samples::encodeWithQt(other, "PNG"));

    lumivane::ViewerModel model;
    model.setClientSize(40, 30);
    model.properties().showBorder = false;
    const auto paint = [&] {
        QImage canvas;
        model.render(canvas);
        return canvas;
    };
    model.loadImage(first);
    ASSERT_EQ(model.image()->image().format(), QImage::Format_Indexed8); // a palette picture
    const struct {
        const char* name;
        std::function<void()> change;
        QRgb at5, at35; ///< the painted pixels at (5, 15) and (35, 15)
    } steps[] = {
        {"loaded", [] {}, qRgb(200, 20, 20), qRgb(20, 20, 200)},
        {"paintedAgain", [] {}, qRgb(200, 20, 20), qRgb(20, 20, 200)},
        {"flipped", [&] { model.flip(false); }, qRgb(20, 20, 200), qRgb(200, 20, 20)},
        {"undone", [&] { model.undo(); }, qRgb(200, 20, 20), qRgb(20, 20, 200)},
        {"recoloured",
            [&] {
                model.mutableImage()->setPalette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            },
            qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {"another", [&] { model.loadImage(second); }, qRgb(20, 180, 20), qRgb(20, 180, 20)},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        const QImage shown = paint();
        EXPECT_EQ(shown.pixel(5, 15) & 0xFFFFFF, s.at5 & 0xFFFFFF);
        EXPECT_EQ(shown.pixel(35, 15) & 0xFFFFFF, s.at35 & 0xFFFFFF);
    }
}
