// What the batch process holds once a run has ended: the whole run through the main window, with
// the real image processing, viewer and thumbnail controls and FreeImage, over the scripted capture
// component handing out one large page.
#include "batch/batch_run.h"
#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "settings/settings.h"

#include "batch_support.h"
#include "process_memory.h"
#include "test_env.h"

#include "automation/component.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace automation;

namespace {

/// A page of text lines on bands of colour, `width` x `height`, as page.jpg (the full-size capture)
/// and a thumbnail-sized thumb.jpg in a new folder, for fake://file.
QString writePageFolder(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int y = 0; y < height; y += 400)
        p.fillRect(0, y, width, 120, QColor::fromHsv((y / 400 * 37) % 360, 90, 230));
    p.setPen(Qt::black);
    for (int y = 140; y < height; y += 18)
        p.drawText(20, y, QStringLiteral("Line %1 of a long page, with words enough to fill a row of text").arg(y));
    p.end();
    const QString folder = testenv::makeTempDir(QStringLiteral("page"));
    if (!page.save(folder + QStringLiteral("/page.jpg"), "JPG", 90)) return {};
    if (!page.scaled(120, 90).save(folder + QStringLiteral("/thumb.jpg"), "JPG", 90)) return {};
    return folder;
}

TEST(BatchMemory, AFullSizeRunGivesItsHeapBackWhenItEnds)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's one, whose settings this test "
                    "is about: run it in a build without sanitizers (the dev preset)";
#endif
    batchtest::registerFakeCapture();
    const QString bin = testenv::binDir();
    for (const char* lib : {"mirovexlib.so", "lumivane.so", "tessaro.so"}) {
        CreateError why;
        ASSERT_EQ(registerLibrary((bin + "/" + lib).toStdString(), &why), S_OK) << lib << ": " << why.message;
    }
    ASSERT_FALSE(app::ResolveFreeImagePath().isEmpty()) << "FreeImage is not installed";
    // Blocks of 12 MB as 32-bit pixels: each page takes and frees several of them on its worker.
    const QString pageFolder = writePageFolder(1024, 3000);
    ASSERT_FALSE(pageFolder.isEmpty());

    app::ScriptedDialogProvider dialogs;
    app::ScopedDialogProvider guard(&dialogs);
    auto form = std::make_unique<app::frmMain>();
    app::Settings& s = app::settings();
    s.ThreadsCount = 4;
    s.OutputFolder = testenv::makeTempDir(QStringLiteral("out"));
    s.ImageType = 0;
    const int kRows = 24;
    for (int i = 0; i < kRows; ++i)
        app::AppendLinkRow(form->lvwLinks, QStringLiteral("p%1").arg(i), QStringLiteral("fake://file") + pageFolder);
    form->UpdateRowCount();

    // A thumbnail run first: the controls, the libraries and the strip are loaded, as in a process
    // that has run before; full-size pages are not.
    s.FullSnapshot = 0;
    app::StartSnapShots(*form);
    ASSERT_EQ(form->lblSuccessCount->text(), QString::number(kRows));
    const long beforeKb = testsupport::statusKb("VmRSS:");

    s.FullSnapshot = 1;
    s.OutputFolder = testenv::makeTempDir(QStringLiteral("full"));
    app::StartSnapShots(*form);
    ASSERT_EQ(form->lblSuccessCount->text(), QString::number(kRows));
    ASSERT_EQ(QImage(s.OutputFolder + QStringLiteral("/p0.jpg")).size(), QSize(1024, 3000));
    const long afterKb = testsupport::statusKb("VmRSS:");
    std::printf("[ memory   ] resident %.1f MB before the full-size run, %.1f MB after it\n", beforeKb / 1024.0,
        afterKb / 1024.0);

    // Each worker kept its pages' blocks (some tens of megabytes each) for the next page; once the
    // run is over they are the system's again. What stays is what the run leaves behind on purpose
    // (the strip's thumbnails, the rows' texts) and the allocator's small change.
    ASSERT_GT(beforeKb, 0);
    EXPECT_LT(afterKb - beforeKb, 24 * 1024);
}

} // namespace
