// The whole batch through the real main window offscreen: real Chromium behind the capture
// component, the real image processing, viewer and thumbnail controls, FreeImage, and a dozen
// pages served on loopback.
#include "batch/batch_run.h"
#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "settings/settings.h"

#include "page_server.h"
#include "test_env.h"

#include "automation/component.h"
#include "lumivane_typelib.h"
#include "tessaro_typelib.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace automation;

namespace {

// Children of this process (the browsers the capture component starts), zombies included.
std::vector<int> childProcesses()
{
    std::vector<int> pids;
    const int self = int(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == self) pids.push_back(pid);
    }
    return pids;
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Red watermark pixels (the text colour 255 is pure red) inside a rectangle of an image.
int redPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) > 170 && qGreen(p) < 100 && qBlue(p) < 100;
        }
    return n;
}

const QByteArray kBluePage = "<!doctype html><html style='background:#0000ff'><body style='margin:0;background:#0000ff;"
                             "color:#0000ff;height:1200px'>page</body></html>";

TEST(BatchEndToEnd, ADozenLocalPagesWithFourSlots)
{
    const QString bin = testenv::binDir();
    for (const char* lib : {"mirovexlib.so", "lumivane.so", "tessaro.so", "pagegrab.so"}) {
        if (!QFileInfo::exists(bin + "/" + lib)) GTEST_SKIP() << lib << " was not built";
        CreateError why;
        ASSERT_EQ(registerLibrary((bin + "/" + lib).toStdString(), &why), S_OK) << why.message;
    }
    if (app::ResolveFreeImagePath().isEmpty()) GTEST_SKIP() << "FreeImage is not installed";
    {
        // The viewer members the run needs must be built (a member not built answers E_NOTIMPL).
        Dispatch viewer = Dispatch::create(typelib::lumivane::kProgId);
        const QString probe = testenv::makeTempDir() + "/probe";
        for (DispId member : {typelib::lumivane::id::SaveAsJpg, typelib::lumivane::id::SaveAsPng,
                 typelib::lumivane::id::DrawText, typelib::lumivane::id::ClearImage}) {
            std::vector<Variant> args;
            if (member == typelib::lumivane::id::DrawText)
                args = {Variant(int16_t(1)), Variant(int16_t(1)), Variant("x")};
            else if (member != typelib::lumivane::id::ClearImage)
                args = {Variant(probe)};
            Variant result;
            if (viewer.tryInvoke(member, kInvokeMethod, args, &result) == E_NOTIMPL)
                GTEST_SKIP() << "the picture viewer does not offer member " << member << " yet";
        }
    }
    qputenv("TAVRINE_CAPTURE_IDLE_MS", "300");

    batchtest::PageServer server;
    for (int i = 1; i <= 9; ++i)
        server.addPage("/p" + QByteArray::number(i), kBluePage);
    server.addSilent("/slow");
    ASSERT_TRUE(server.start());

    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard(&dialogs);
    auto form = std::make_unique<app::frmMain>();
    ASSERT_TRUE(form->Mirovex1);
    ASSERT_TRUE(form->Lumivane1);
    ASSERT_TRUE(form->Thumbnails);
    app::registerBatchRunner();

    const QString folder = testenv::makeTempDir();
    app::Settings& s = app::settings();
    s.OutputFolder = folder;
    s.ThreadsCount = 4;
    s.SnapTimeout = s.SlotTimeout = 4000; // stored: 4 s for each capture
    s.DelayTime = 0;
    s.ImageType = 0;
    s.ImageWidth = 320;
    s.ImageHeight = 240;
    s.FullSnapshot = 0;
    s.WatermarkText = QStringLiteral("Quorrel");
    s.WatermarkStyle = 0;
    s.WatermarkFontname = QStringLiteral("DejaVu Sans");
    s.WatermarkFontSize = 24;
    s.WatermarkFontBold = true;
    s.WatermarkForeColor = 255;
    s.WatermarkX = 4;
    s.WatermarkY = 4;

    struct Row {
        QString url;
        const char* status;
        uint32_t color;
    };
    std::vector<Row> rows;
    for (int i = 1; i <= 9; ++i)
        rows.push_back({server.url("/p" + QByteArray::number(i)), "Successfull snapshot", 0x005E00});
    rows.push_back({server.url("/slow"), "Time is out before taking a snapshot", 0x0075EA});
    rows.push_back({QStringLiteral("http://127.0.0.1:%1/").arg(batchtest::PageServer::closedPort()),
        "Fail to open the URL", 0x0000FF});
    rows.push_back({server.url("/missing"), "Successfull snapshot", 0x005E00}); // the server's own 404 page
    for (size_t i = 0; i < rows.size(); ++i)
        app::AppendLinkRow(form->lvwLinks, QStringLiteral("r%1").arg(i + 1), rows[i].url);
    form->UpdateRowCount();

    form->cmdStart();

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].url.toStdString());
        QTreeWidgetItem* item = form->lvwLinks->row(int(i + 1));
        EXPECT_EQ(item->text(app::kColStatus).toStdString(), rows[i].status);
        EXPECT_EQ(item->foreground(app::kColStatus).color(), app::oleColor(rows[i].color));
    }
    EXPECT_EQ(form->lblDoneCount->text(), "12");
    EXPECT_EQ(form->lblSuccessCount->text(), "10");
    EXPECT_EQ(form->lblErrorsCount->text(), "2");
    EXPECT_EQ(form->Thumbnails.get(typelib::tessaro::id::ClipCount).toInt32(), 10);
    EXPECT_TRUE(dialogs.log().empty());
    for (const auto& call : dialogs.log())
        ADD_FAILURE() << "box: " << call.text.toStdString();
    for (int i : {1, 5, 12}) {
        SCOPED_TRACE(i);
        QImageReader reader(folder + QStringLiteral("/r%1.jpg").arg(i));
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(320, 240));
        EXPECT_GT(redPixels(image, QRect(0, 0, 200, 50)), 30);
        EXPECT_EQ(redPixels(image, QRect(0, 120, 320, 120)), 0);
    }
    EXPECT_FALSE(QFile::exists(folder + "/r10.jpg"));
    EXPECT_FALSE(QFile::exists(folder + "/r11.jpg"));

    // A picture of the window after the run, when one is asked for.
    if (const QString shot = qEnvironmentVariable("TAVRINE_BATCH_SCREENSHOT"); !shot.isEmpty()) {
        form->resize(1280, 860);
        form->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->grab().save(shot));
    }

    // The same rows as PNG.
    s.ImageType = 2;
    form->txtStartLinksFrom->setText("1");
    form->txtStartLinksTo->setText("3");
    form->cmdStart();
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        QImageReader reader(folder + QStringLiteral("/r%1.png").arg(i));
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(redPixels(image, QRect(0, 0, 200, 50)), 30);
    }
    EXPECT_EQ(form->lblSuccessCount->text(), "3");

    // With nothing more to capture the browsers end; none is left behind.
    form.reset();
    EXPECT_TRUE(waitFor([] { return childProcesses().empty(); }, 15000));
}

} // namespace
