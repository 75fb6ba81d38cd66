// The whole control rendered offscreen: a dozen captioned thumbnails, one selected. With
// TAVRINE_RENDER_DIR set the rendering is also written there as "thumbnails.png".
#include "ctrl/tessaro_ctrl.h"
#include "test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

using tessaro::CTessaroCtrl;

namespace {

// A gradient picture with a diagonal stripe, so that scaling and placement show.
QString writePicture(const QString& dir, int i, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const QColor a = QColor::fromHsv((i * 30) % 360, 200, 230), b = QColor::fromHsv((i * 30 + 120) % 360, 160, 120);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, std::max(2, size.width() / 30)));
    p.drawLine(0, size.height(), size.width(), 0);
    p.end();
    const QString path = dir + QStringLiteral("/page%1.%2").arg(i).arg(i % 3 == 0 ? "jpg" : "png");
    image.save(path, nullptr, 95);
    return path;
}

} // namespace

TEST(ThumbnailRender, DozenCaptionedThumbnailsOneSelected)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("render"));
    CTessaroCtrl ctrl;
    ctrl.resize(470, 400);
    ctrl.show();
    QApplication::processEvents();
    ctrl.setClipWidth(110);
    ctrl.setClipHeight(120);
    ctrl.setClipBottomMargin(22);
    ctrl.setClipFontTopPos(92);
    ctrl.setClipFontSize(11);
    ctrl.setClipFontName(QStringLiteral("DejaVu Sans"));
    ctrl.setBackgroundColor(0xF0E8E0);

    const QSize sizes[] = {{640, 400}, {300, 500}, {50, 30}, {1280, 720}, {400, 400}, {200, 90}};
    for (int i = 0; i < 10; ++i) {
        const QString file = writePicture(dir, i, sizes[i % 6]);
        ctrl.AddClip(file, QStringLiteral("https://example.test/page/%1/long-address-text").arg(i + 1));
    }
    // A layered PSD file, and one cut short, which shows an empty image box.
    const QString psd = dir + QStringLiteral("/layers.psd");
    QFile::copy(QStringLiteral(TESSARO_PSD_FIXTURES "/rgb16_rle.psd"), psd);
    ctrl.AddClip(psd, QStringLiteral("layers.psd"));
    QFile whole(psd), cut(dir + QStringLiteral("/cut.psd"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(400));
    cut.close();
    ctrl.AddClip(cut.fileName(), QStringLiteral("cut.psd"));
    ASSERT_EQ(ctrl.clipCount(), 12);
    ctrl.SelectClip(5);
    ASSERT_TRUE(ctrl.pane()->waitForDecodes());
    QApplication::processEvents();

    const QImage shot = ctrl.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(470, 400));
    // Pane client starts 2 pixels in; thumbnail 5 is row 1, column 1 of 4 columns.
    const auto* pane = ctrl.pane();
    ASSERT_EQ(pane->lastLayout().columns, 4);
    const QPoint origin = pane->viewport()->mapTo(&ctrl, pane->clip(5)->pos());
    EXPECT_EQ(origin, QPoint(2 + 4 + 114, 2 + 4 + 124));
    // Frame fill left of the image box: highlight on the selected one, clip colour elsewhere.
    EXPECT_EQ(shot.pixelColor(origin + QPoint(8, 60)), QColor(0xAA, 0xBF, 0xBF));
    const QPoint other = pane->viewport()->mapTo(&ctrl, pane->clip(4)->pos());
    EXPECT_EQ(shot.pixelColor(other + QPoint(8, 60)), QColor(255, 255, 255));
    // The pane's background between cells.
    EXPECT_EQ(shot.pixelColor(origin + QPoint(-2, 60)), QColor(0xE0, 0xE8, 0xF0));

    const QByteArray outDir = qgetenv("TAVRINE_RENDER_DIR");
    if (!outDir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(outDir));
        const QString out = QString::fromLocal8Bit(outDir) + QStringLiteral("/thumbnails.png");
        ASSERT_TRUE(shot.save(out, "PNG"));
        EXPECT_EQ(QImageReader(out).size(), QSize(470, 400));
    }
}
