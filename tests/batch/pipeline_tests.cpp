// The per-image pipeline: real capture slots over the scripted capture component, stand-ins of
// the three controls.
#include "batch/pipeline.h"
#include "capture/html_snapshot.h"
#include "dialogs/dialog_provider.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "settings/settings.h"

#include "batch_support.h"
#include "failing_writes.h"
#include "fake_controls.h"
#include "log_capture.h"
#include "test_env.h"

#include "lumivane_typelib.h"

#include "mirovex_typelib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace automation;
namespace mv = typelib::mirovex;
using batchtest::describe;
namespace lv = typelib::lumivane;

namespace {

// Fixture: each test gets fresh temp output and work folders, a four-column list, fakes of the
// three controls reached through Dispatch wrappers in the pipeline context, and a scripted dialog
// provider; global settings are copied in SetUp and put back in TearDown.
class Pipeline : public ::testing::Test {
protected:
    // The fake capture component is registered once per suite, before any slot created by slotFor
    // looks it up.
    static void SetUpTestSuite() { batchtest::registerFakeCapture(); }

    void SetUp() override
    {
        // The copy is taken before any change, so TearDown restores every setting a test alters,
        // including those set through setNumber.
        m_saved = app::settings();
        app::Settings& s = app::settings();
        // Baseline: thumbnail mode at 120 x 90, no rotation, quality 80, no watermark text or
        // image; style 4 is the one the WatermarkStyles table maps to DrawWaterMarkText.
        s.FullSnapshot = 0;
        s.ImageWidth = 120;
        s.ImageHeight = 90;
        s.ImageAspect = 0;
        s.MaxViewerCount = 1000;
        s.RotateEffects = 0;
        s.JpegQuality = 80;
        s.WatermarkText.clear();
        s.WatermarkImage.clear();
        s.WatermarkGray = s.WatermarkBlackWhite = 0;
        s.WatermarkStyle = 4;
        // Every filter is switched off by key, so the Mirovex call log holds only the filters a
        // test turns on; FiltersThenRotatingEffectsRunOnEachImage relies on this when it counts
        // exactly four calls.
        for (int i = 0; i < app::kFilterCount; ++i)
            setNumber(app::filterSettingKey(i), 0);
        folder = testenv::makeTempDir();
        work = testenv::makeTempDir();
        list.setColumnCount(4);
        context.mirovex = &mirovex;
        context.lumivane = &lumivane;
        context.thumbnails = &thumbnails;
        context.effects = &effects;
        context.workFolder = work;
        context.freeImagePath = QStringLiteral("/nowhere/libfreeimage.so.3");
    }
    void TearDown() override { app::settings() = m_saved; }

    // Writes through the member pointer of the settings row whose key matches; an unknown key, or
    // a row without a longField, is silently skipped.
    static void setNumber(std::string_view key, int32_t value)
    {
        for (const app::SettingRow& row : app::settingRows())
            if (key == row.key && row.longField) app::settings().*(row.longField) = value;
    }

    /// A slot whose capture of `url` has come to its end (or, for "never", is under way).
    std::unique_ptr<app::HtmlSnapshot> slotFor(
        const QString& url, const QString& extension = "jpg", const QString& id = "page")
    {
        auto slot = std::make_unique<app::HtmlSnapshot>();
        QTreeWidgetItem* item = app::AppendLinkRow(&list, id, url);
        // The status is preset so a test can tell whether ProcessSnapshot rewrote it: rows that
        // end as NoResult or Cancelled still show this text.
        item->setText(app::kColStatus, QStringLiteral("[45%] Loading page"));
        slot->setListItem(item);
        slot->setLinkURL(url);
        slot->setOutputFile(folder + "/" + id + "." + extension);
        slot->SnapUrl(url, QStringLiteral("*"));
        // Pumps events at most 200 times until the capture finishes; for a "never" URL the loop
        // stops at the first reported progress, so the slot is returned while its capture is still
        // running.
        for (int i = 0; i < 200 && !slot->Finished(); ++i) {
            QCoreApplication::processEvents();
            if (url.contains("never") && slot->Progress() > 0) break;
        }
        return slot;
    }

    // Hidden files are listed too, so a leftover dot-named temporary file would be counted.
    QStringList outputFiles() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

    app::Settings m_saved;
    QString folder, work;
    QTreeWidget list;
    // The concrete fakes stay reachable for setting faults and reading call logs, while the
    // Dispatch members below hand the same objects to the pipeline as IDispatch.
    ComPtr<fakes::FakeMirovex> fakeMirovex = makeObject<fakes::FakeMirovex>();
    ComPtr<fakes::FakeLumivane> fakeLumivane = makeObject<fakes::FakeLumivane>();
    ComPtr<fakes::FakeTessaro> fakeTessaro = makeObject<fakes::FakeTessaro>();
    Dispatch mirovex {ComPtr<IDispatch>(fakeMirovex)};
    Dispatch lumivane {ComPtr<IDispatch>(fakeLumivane)};
    Dispatch thumbnails {ComPtr<IDispatch>(fakeTessaro)};
    app::EffectState effects;
    app::PipelineContext context;
    app::ScriptedDialogProvider dialogs;
    // Members are destroyed in reverse order, so this guard goes before the provider it installed.
    app::ScopedDialogProvider guard {&dialogs};
};

// The fake URL carries the capture's result: codes -4 to -1 each give a fixed status text and
// colour, "ok" succeeds, and both an unfinished capture and the unknown code 7 give NoResult with
// the row's status text and colour left as they were.
TEST_F(Pipeline, ResultCodesBecomeRowStatusesAndCounts)
{
    struct Row {
        const char* url;
        const char* status;
        uint32_t color;
        int successes;
        app::SnapshotOutcome outcome;
    };
    // Marks rows whose status colour must not change.
    const uint32_t kUnchanged = 0xFFFFFFFF;
    const Row rows[] = {
        {"fake://code/-4", "Time is out before taking a snapshot", 0x0075EA, 0, app::SnapshotOutcome::CaptureFailed},
        {"fake://code/-3", "Fail to open the URL", 0x0000FF, 0, app::SnapshotOutcome::CaptureFailed},
        {"fake://code/-2", "Fail to save to file", 0x9933CC, 0, app::SnapshotOutcome::CaptureFailed},
        {"fake://code/-1", "Fail to take the snapshot", 0x9900FF, 0, app::SnapshotOutcome::CaptureFailed},
        {"fake://ok", "Successfull snapshot", 0x005E00, 1, app::SnapshotOutcome::Saved},
        {"fake://never", "[45%] Loading page", kUnchanged, 0, app::SnapshotOutcome::NoResult},
        {"fake://code/7", "[45%] Loading page", kUnchanged, 0, app::SnapshotOutcome::NoResult},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        auto slot = slotFor(row.url, "jpg", QString::number(++n));
        QTreeWidgetItem* item = slot->ListItem();
        const QBrush before = item->foreground(app::kColStatus);
        fakeLumivane->clearCalls();
        // Seeded at 5 so the check shows an increment: a success leaves 6, every other row leaves
        // 5.
        context.successCount = 5;
        EXPECT_EQ(app::ProcessSnapshot(*slot, context), row.outcome);
        EXPECT_EQ(item->text(app::kColStatus).toStdString(), row.status);
        if (row.color == kUnchanged) {
            EXPECT_EQ(item->foreground(app::kColStatus), before);
        } else {
            EXPECT_EQ(item->foreground(app::kColStatus).color(), app::oleColor(row.color));
        }
        EXPECT_EQ(context.successCount, 5 + row.successes);
        EXPECT_EQ(QFile::exists(slot->OutputFile()), row.successes == 1);
        // The slot was reset and the viewer cleared last.
        EXPECT_TRUE(slot->Ready());
        EXPECT_FALSE(slot->Finished());
        EXPECT_EQ(slot->ListItem(), nullptr);
        ASSERT_FALSE(fakeLumivane->calls().empty());
        EXPECT_EQ(fakeLumivane->calls().back().id, lv::id("ClearImage"));
    }
    // None of these result codes opens a message box.
    EXPECT_TRUE(dialogs.log().empty());
}

TEST_F(Pipeline, EmptyOrUndecodableImagesAreASaveFailureThatKeepsNoFile)
{
    for (const char* url : {"fake://empty", "fake://garbage"}) {
        SCOPED_TRACE(url);
        // A picture from an earlier image must not be written under this row's name.
        fakeMirovex->picture = Picture::fromImage(QImage(8, 8, QImage::Format_RGB32));
        fakeMirovex->clearCalls();
        auto slot = slotFor(url);
        context.successCount = 0;
        EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::ImageSaveFailed);
        EXPECT_EQ(slot->ListItem(), nullptr);
        // The slot has let go of its row, so the row is read back as the last one added to the
        // list.
        const QTreeWidgetItem* item = list.topLevelItem(list.topLevelItemCount() - 1);
        EXPECT_EQ(item->text(app::kColStatus), QStringLiteral("Image save failed"));
        EXPECT_EQ(item->foreground(app::kColStatus).color(), app::oleColor(0xFF3399));
        EXPECT_EQ(context.successCount, 0);
        EXPECT_TRUE(fakeMirovex->calls().empty());
        EXPECT_TRUE(outputFiles().isEmpty());
        EXPECT_TRUE(fakeTessaro->clips.isEmpty());
    }
}

TEST_F(Pipeline, ARowWithoutAnImageSaysWhyInTheLog)
{
    struct Row {
        const char* url;
        int width, height;
        const char* reason;
    };
    // Sizes outside 1 to 16384 are reported with both numbers (0 x 90, 120 x 20000); at a valid
    // size, empty bytes and undecodable bytes each have their own reason.
    const Row rows[] = {
        {"fake://empty", 0, 90, "the thumbnail size 0 x 90 is outside 1 to 16384 pixels a side"},
        {"fake://empty", 120, 20000, "the thumbnail size 120 x 20000 is outside 1 to 16384 pixels a side"},
        {"fake://empty", 120, 90, "the capture gave no image"},
        {"fake://garbage", 120, 90, "the captured image (10 bytes) does not decode"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.url) + " " + std::to_string(row.width) + "x" + std::to_string(row.height));
        app::settings().ImageWidth = row.width;
        app::settings().ImageHeight = row.height;
        auto slot = slotFor(row.url, "jpg", QString::number(++n));
        // Created just before the call, so the text holds only this row's messages.
        LogCapture log;
        EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::ImageSaveFailed);
        const QString text = log.text();
        EXPECT_TRUE(text.contains(QString::fromLatin1(row.url))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(row.reason))) << text.toStdString();
    }
}

TEST_F(Pipeline, EveryOutputTypeLandsOnTheOutputPathInItsOwnFormat)
{
    struct Row {
        const char* extension;
        const char* format; // as Qt's readers name what they find in the file
        DispId save;
    };
    // The extension picks the viewer's save member; "tiff" maps to SaveAsTif.
    const Row rows[] = {{"jpg", "jpeg", lv::id("SaveAsJpg")}, {"gif", "gif", lv::id("SaveAsGif")},
        {"png", "png", lv::id("SaveAsPng")}, {"bmp", "bmp", lv::id("SaveAsBmp")},
        {"tiff", "tiff", lv::id("SaveAsTif")}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        fakeLumivane->clearCalls();
        auto slot = slotFor("fake://ok", row.extension, QStringLiteral("id-") + row.extension);
        const QString output = slot->OutputFile();
        EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::Saved);
        QImageReader reader(output);
        // The format is judged from the file's contents, not from its name.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format().toStdString(), row.format);
        EXPECT_EQ(fakeLumivane->callsOf(row.save).size(), 1u);
        // Each saved output is added to the thumbnail strip, captioned with the link URL.
        EXPECT_EQ(fakeTessaro->clips.back(), output);
        EXPECT_EQ(fakeTessaro->captions.back(), QStringLiteral("fake://ok"));
    }
    // Only the five outputs: nothing intermediate was left in the output folder.
    EXPECT_EQ(outputFiles().size(), 5);
    EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
}

TEST_F(Pipeline, AnEmptyExtensionKeepsTheProcessedJpeg)
{
    // An empty extension gives the name "page." (folder + "/" + "page" + "." + ""); the file still
    // holds the processed JPEG, and no save member is called.
    auto slot = slotFor("fake://ok", "");
    EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::Saved);
    QImageReader reader(folder + "/page.");
    reader.setDecideFormatFromContent(true);
    EXPECT_EQ(reader.format().toStdString(), "jpeg");
    for (DispId save :
        {lv::id("SaveAsJpg"), lv::id("SaveAsBmp"), lv::id("SaveAsGif"), lv::id("SaveAsPng"), lv::id("SaveAsTif")})
        EXPECT_TRUE(fakeLumivane->callsOf(save).empty());
}

TEST_F(Pipeline, JpegQualityIsSetBeforeTheJpegSave)
{
    app::settings().JpegQuality = 63;
    auto slot = slotFor("fake://ok");
    app::ProcessSnapshot(*slot, context);
    // Only these two members are kept, so their relative order is compared whatever other calls
    // fall in between.
    std::vector<DispId> order;
    for (const fakes::Call& c : fakeLumivane->calls())
        if (c.id == lv::id("JpgQuality") || c.id == lv::id("SaveAsJpg")) order.push_back(c.id);
    EXPECT_EQ(order, (std::vector<DispId> {lv::id("JpgQuality"), lv::id("SaveAsJpg")}));
    // The quality reaches the viewer as a 4-byte integer, 63 here.
    EXPECT_EQ(describe(fakeLumivane->callsOf(lv::id("JpgQuality")).at(0).args), "I4:63");
}

TEST_F(Pipeline, FullSizeOnlyWhenTheSettingIsExactlyOne)
{
    struct Row {
        int full;
        int width, height;
    };
    // Only FullSnapshot 1 gives the 200 x 150 picture; 0 and 2 both give the configured 64 x 48.
    const Row rows[] = {{1, 200, 150}, {0, 64, 48}, {2, 64, 48}};
    app::settings().ImageWidth = 64;
    app::settings().ImageHeight = 48;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.full);
        app::settings().FullSnapshot = row.full;
        auto slot = slotFor("fake://ok");
        app::ProcessSnapshot(*slot, context);
        ASSERT_TRUE(fakeMirovex->picture);
        EXPECT_EQ(fakeMirovex->picture->width(), row.width);
        EXPECT_EQ(fakeMirovex->picture->height(), row.height);
    }
}

TEST_F(Pipeline, TheStripKeepsAtMostOneMoreThanTheLimit)
{
    // With a limit of 3, the counts after each of six adds run 1, 2, 3, 4, 4, 4: the strip holds
    // four and drops the oldest, so after images 0 to 5 the front is 2.jpg.
    app::settings().MaxViewerCount = 3;
    for (int i = 0; i < 6; ++i) {
        auto slot = slotFor("fake://ok", "jpg", QString::number(i));
        app::ProcessSnapshot(*slot, context);
    }
    EXPECT_EQ(fakeTessaro->countsAfterAdd, (std::vector<int> {1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(fakeTessaro->clips.front(), folder + "/2.jpg");
}

TEST_F(Pipeline, WatermarkStyles)
{
    struct Row {
        int style;
        DispId member; // 0: no text drawn
        const char* args;
    };
    // Styles 0 to 4 each map to one draw member with I2 coordinates; styles 2 and 3 also pass
    // WatermarkStyleColor, and style 5 draws no text.
    const Row rows[]
        = {{0, lv::id("DrawText"), "I2:4 I2:7 Bstr:Quorrel"}, {1, lv::id("DrawOutlineText"), "I2:4 I2:7 Bstr:Quorrel"},
            {2, lv::id("DrawFillOutlineText"), "I2:4 I2:7 Bstr:Quorrel I4:65535"},
            {3, lv::id("DrawShadowText"), "I2:4 I2:7 Bstr:Quorrel I4:65535"},
            {4, lv::id("DrawWaterMarkText"), "I2:4 I2:7 Bstr:Quorrel"}, {5, 0, ""}};
    app::Settings& s = app::settings();
    s.WatermarkText = QStringLiteral("Quorrel");
    s.WatermarkX = 4;
    s.WatermarkY = 7;
    s.WatermarkStyleColor = 65535;
    s.WatermarkFontname = QStringLiteral("Arial");
    s.WatermarkFontSize = 9;
    s.WatermarkFontBold = true;
    s.WatermarkFontItalic = false;
    s.WatermarkForeColor = 255;
    const DispId textMembers[] = {lv::id("DrawText"), lv::id("DrawOutlineText"), lv::id("DrawFillOutlineText"),
        lv::id("DrawShadowText"), lv::id("DrawWaterMarkText")};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        s.WatermarkStyle = row.style;
        fakeLumivane->clearCalls();
        auto slot = slotFor("fake://ok");
        EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::Saved);
        // The font is set, in this order, whatever the style.
        std::vector<std::string> font;
        // Property puts other than JpgQuality are the font settings, in call order.
        for (const fakes::Call& c : fakeLumivane->calls())
            if (c.kind == kInvokePropertyPut && c.id != lv::id("JpgQuality")) font.push_back(describe(c.args));
        // The order is name, size, bold, italic, fore colour, taken from the settings above.
        EXPECT_EQ(font, (std::vector<std::string> {"Bstr:Arial", "I4:9", "Bool:True", "Bool:False", "I4:255"}));
        int drawn = 0;
        for (DispId m : textMembers)
            drawn += int(fakeLumivane->callsOf(m).size());
        EXPECT_EQ(drawn, row.member ? 1 : 0);
        if (row.member) {
            EXPECT_EQ(describe(fakeLumivane->callsOf(row.member).at(0).args), row.args);
        }
    }

    // No text: nothing of the text watermark is touched.
    s.WatermarkText.clear();
    fakeLumivane->clearCalls();
    auto slot = slotFor("fake://ok");
    app::ProcessSnapshot(*slot, context);
    for (DispId m : {lv::id("TextFont"), lv::id("TextSize"), lv::id("TextBold"), lv::id("TextItalic"),
             lv::id("TextColor"), lv::id("DrawWaterMarkText")})
        EXPECT_TRUE(fakeLumivane->callsOf(m).empty());
}

TEST_F(Pipeline, ConversionsAndTheImageWatermarkComeInOrder)
{
    app::Settings& s = app::settings();
    s.WatermarkGray = 1;
    s.WatermarkBlackWhite = 1;
    s.WatermarkImage = QStringLiteral("/pics/logo.png");
    s.WatermarkImageLeft = 1;
    s.WatermarkImageTop = 2;
    s.WatermarkImageWidth = 30;
    s.WatermarkImageHeight = 25;
    auto slot = slotFor("fake://ok");
    app::ProcessSnapshot(*slot, context);
    std::vector<DispId> order;
    for (const fakes::Call& c : fakeLumivane->calls())
        if (c.id == lv::id("LoadImage") || c.id == lv::id("ConvertImageToGrayScaled2")
            || c.id == lv::id("ConvertImageToBlackWhite") || c.id == lv::id("DrawWaterMarkImage")
            || c.id == lv::id("SaveAsJpg"))
            order.push_back(c.id);
    // The image is loaded, made gray, then black and white, then watermarked, and only then saved.
    EXPECT_EQ(order,
        (std::vector<DispId> {lv::id("LoadImage"), lv::id("ConvertImageToGrayScaled2"),
            lv::id("ConvertImageToBlackWhite"), lv::id("DrawWaterMarkImage"), lv::id("SaveAsJpg")}));
    // The path comes first, then left, top, width and height as 4-byte integers.
    EXPECT_EQ(describe(fakeLumivane->callsOf(lv::id("DrawWaterMarkImage")).at(0).args),
        "Bstr:/pics/logo.png I4:1 I4:2 I4:30 I4:25");
}

TEST_F(Pipeline, AFailedSaveStepIsReportedAndLeavesTheOldFileAlone)
{
    // Each fault refuses a different step: the FreeImage save, the viewer's load, or the viewer's
    // save.
    enum class Fault { FreeImageSave, ViewerLoad, ViewerSave };
    for (Fault fault : {Fault::FreeImageSave, Fault::ViewerLoad, Fault::ViewerSave}) {
        SCOPED_TRACE(int(fault));
        fakeMirovex->refuseSave = fault == Fault::FreeImageSave;
        fakeLumivane->refuseLoad = fault == Fault::ViewerLoad;
        fakeLumivane->refuseSave = fault == Fault::ViewerSave;
        auto slot = slotFor("fake://ok", "png");
        // The older file is written after the capture has finished but before processing, and it
        // must keep its bytes.
        QFile old(slot->OutputFile());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous run");
        old.close();
        context.successCount = 0;
        EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::ImageSaveFailed);
        const QTreeWidgetItem* item = list.topLevelItem(list.topLevelItemCount() - 1);
        EXPECT_EQ(item->text(app::kColStatus), QStringLiteral("Image save failed"));
        EXPECT_EQ(context.successCount, 0);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("previous run"));
        old.close();
        // Only page.png is left, so no temporary file stays behind in the output folder, and the
        // work folder is empty as well.
        EXPECT_EQ(outputFiles(), QStringList {"page.png"});
        EXPECT_TRUE(fakeTessaro->clips.isEmpty());
        EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
    }
}

// An output that cannot be written in full (a disk that fills before or during the write, a name
// too long for the file system) fails its row with the reason in the log; no file of 0 bytes or
// cut short appears and an older file of that name keeps its bytes.
TEST_F(Pipeline, AnOutputThatCannotBeWrittenFailsTheRowAndKeepsTheOlderFile)
{
    struct Case {
        const char* name;
        QString id;
        // With -1 no FailingWrites is made, so the write goes ahead and fails only on the name.
        off_t room; // bytes that fit on the "disk"; -1: as much as needed
        const char* reason;
    };
    const Case cases[] = {
        {"disk full at once", "full0", 0, "No space left on device"},
        {"disk full midway", "full100", 100, "No space left on device"},
        {"name too long", QString(300, u'i'), -1, "the file name is 304 bytes long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slot = slotFor("fake://ok", "jpg", c.id);
        const QString output = slot->OutputFile();
        // An older file is written only in the disk-full cases; a name this long cannot be created
        // at all.
        const bool older = c.room >= 0;
        if (older) {
            QFile old(output);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("older capture");
        }
        const QStringList before = outputFiles();
        context.successCount = 0;
        LogCapture log;
        {
            std::optional<FailingWrites> full;
            if (c.room >= 0) full.emplace(folder.toStdString(), c.room);
            EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::ImageSaveFailed);
        }
        const QTreeWidgetItem* item = list.topLevelItem(list.topLevelItemCount() - 1);
        EXPECT_EQ(item->text(app::kColStatus), QStringLiteral("Image save failed"));
        EXPECT_EQ(context.successCount, 0);
        EXPECT_TRUE(log.text().contains(c.reason)) << log.text().toStdString();
        // The folder listing is unchanged: no 0-byte or cut-short file was added.
        EXPECT_EQ(outputFiles(), before);
        if (older) {
            QFile old(output);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), QByteArray("older capture"));
            QFile::remove(output);
        }
        EXPECT_TRUE(fakeTessaro->clips.isEmpty());
    }
}

// A symbolic link at the output's name is replaced by the image: whatever it points at, inside or
// outside the folder, is untouched, and a dangling link creates nothing.
TEST_F(Pipeline, ALinkAtTheOutputNameIsReplacedNotFollowed)
{
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling" : "to a file");
        const QString elsewhere = testenv::makeTempDir();
        const QString victim = elsewhere + "/victim.jpg";
        if (!dangling) {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not yours");
        }
        auto slot = slotFor("fake://ok", "jpg", dangling ? "n1" : "n0");
        // Makes the output name a symbolic link to victim; in the dangling case victim was never
        // created.
        ASSERT_TRUE(QFile::link(victim, slot->OutputFile()));
        EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::Saved);
        const QFileInfo out(slot->OutputFile());
        EXPECT_FALSE(out.isSymLink());
        EXPECT_TRUE(out.isFile());
        EXPECT_GT(out.size(), 0);
        QImageReader reader(slot->OutputFile());
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        if (dangling) {
            // Following the dangling link would have created victim.jpg in this folder.
            EXPECT_TRUE(QDir(elsewhere).isEmpty());
        } else {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("not yours"));
        }
    }
}

TEST_F(Pipeline, CancelInTheErrorBoxLeavesAtOnce)
{
    // The first read of the picture fails; no answer is queued, and the expected Cancelled shows
    // where the box's default answer leads.
    fakeMirovex->failNext(DISPID_PICTURE);
    auto slot = slotFor("fake://ok");
    QTreeWidgetItem* item = slot->ListItem();
    EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::Cancelled);
    const auto boxes = dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Error: Refused by the test MirovexLib.Mirovex"));
    EXPECT_EQ(boxes[0].style, 21);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error Processing"));
    // No status, no reset, no clearing of the viewer.
    EXPECT_EQ(item->text(app::kColStatus), QStringLiteral("[45%] Loading page"));
    EXPECT_TRUE(slot->Finished());
    EXPECT_EQ(slot->ListItem(), item);
    EXPECT_TRUE(fakeLumivane->callsOf(lv::id("ClearImage")).empty());
    EXPECT_TRUE(outputFiles().isEmpty());
}

TEST_F(Pipeline, RetryInTheErrorBoxRunsTheStatementAgain)
{
    // Negative fails twice and each failure is answered with Retry, so the third call succeeds:
    // three calls, two boxes, and a saved file.
    fakeMirovex->failNext(mv::id("Negative"), 2);
    app::settings().FilterNegative = 1;
    dialogs.pushMsgBox(app::vbRetry);
    dialogs.pushMsgBox(app::vbRetry);
    auto slot = slotFor("fake://ok");
    EXPECT_EQ(app::ProcessSnapshot(*slot, context), app::SnapshotOutcome::Saved);
    EXPECT_EQ(dialogs.calls(app::ScriptedDialogProvider::Kind::MsgBox).size(), 2u);
    EXPECT_EQ(fakeMirovex->callsOf(mv::id("Negative")).size(), 3u);
    EXPECT_TRUE(QFile::exists(slot->OutputFile()));
}

TEST_F(Pipeline, FiltersThenRotatingEffectsRunOnEachImage)
{
    app::settings().FilterNegative = 1;
    app::settings().RotateEffects = 1;
    effects.EnabledEffects = {};
    // Effects 2 and 5 are on; with rotation each image runs one effect, so the member ids seen
    // take turns between two values over the four images.
    effects.EnabledEffects[2] = 1;
    effects.EnabledEffects[5] = 1;
    effects.LastEffectIndex = 0;
    std::vector<DispId> seen;
    for (int i = 0; i < 4; ++i) {
        fakeMirovex->clearCalls();
        auto slot = slotFor("fake://ok");
        app::ProcessSnapshot(*slot, context);
        const std::vector<DispId> ids = fakeMirovex->ids();
        ASSERT_EQ(ids.size(), 4u); // picture, the filter, one effect, the JPEG
        EXPECT_EQ(ids[0], DISPID_PICTURE);
        EXPECT_EQ(ids[1], mv::id("Negative"));
        EXPECT_EQ(ids[3], mv::id("fi_FileSave"));
        seen.push_back(ids[2]);
    }
    EXPECT_EQ(seen, (std::vector<DispId> {0x2F, 0x80, 0x2F, 0x80}));
}

} // namespace
