// Metafiles through the control's dispatch interface and on screen: LoadImage of another
// program's EMF shows the drawing; a damaged one leaves the shown picture and its undo history.
#include "component/lumivane_object.h"
#include "ctrl/lumivane_ctrl.h"
#include "lumivane_typelib.h"
#include "viewer_fixture.h"

#include "automation/client.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace automation;
namespace lv = typelib::lumivane;

TEST(MetafileWindow, LoadImageShowsAnEmfAndKeepsItAgainstADamagedOne)
{
    auto object = makeObject<lumivane::LumivaneObject>();
    Dispatch d {ComPtr<IDispatch>(object.get())};
    auto* view = static_cast<CLumivaneCtrl*>(object->widget());
    d.put(lv::id("Appearance"), Variant(int32_t(0)));
    d.put(lv::id("ShowBorder"), Variant(false));
    view->resize(240, 120);
    view->show();
    d.put(lv::id("BackColor"), Variant(int32_t(0x000000)));
    const QString fixtures = QStringLiteral(LUMIVANE_METAFILE_FIXTURES);
    d.call(lv::id("LoadImage"), {Variant(fixtures + "/lo_text.emf")});
    EXPECT_EQ(d.call(lv::id("GetWidth")).toInt32(), 189);
    EXPECT_EQ(d.call(lv::id("GetHeight")).toInt32(), 69);
    d.call(lv::id("Invert"));
    ASSERT_EQ(d.call(lv::id("GetUndo")).toInt32(), 1);

    const auto shown = [&] {
        QApplication::processEvents();
        return view->renderClient();
    };
    const QImage before = shown();
    // The text box's pale fill (#e8f0ff), inverted, top left; black beyond the picture.
    EXPECT_EQ(before.pixel(40, 20) & 0xFFFFFFu, 0x170F00u);
    EXPECT_EQ(before.pixel(220, 100) & 0xFFFFFFu, 0u);
    // Dark red glyphs of "Tavrine" (#a01010), inverted to light cyan, along the baseline row.
    int glyph = 0;
    for (int x = 10; x < 130; ++x)
        if (qRed(before.pixel(x, 38)) < 128 && qGreen(before.pixel(x, 38)) > 180) ++glyph;
    EXPECT_GT(glyph, 10);

    QFile source(fixtures + "/lo_text.emf");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString damaged = testenv::makeTempDir(QStringLiteral("window")) + "/damaged.emf";
    samples::writeFile(damaged, source.readAll().left(1000));
    d.call(lv::id("LoadImage"), {Variant(damaged)});
    EXPECT_EQ(d.call(lv::id("GetWidth")).toInt32(), 189);
    EXPECT_EQ(d.call(lv::id("GetUndo")).toInt32(), 1);
    EXPECT_EQ(shown(), before);
    const QString out = qEnvironmentVariable("TAVRINE_RENDER_DIR");
    if (!out.isEmpty()) before.save(out + "/lumivane_metafile.png");
}
