// The bytes of the batch's output files: the per-image pipeline with the real image processing,
// picture viewer and thumbnail controls and FreeImage, fed a fixed capture (tests/batch/data), for
// the default settings, full size, every filter, every effect, each watermark and each output
// format. The checksums were recorded from the pipeline that moved every image through work files;
// a pipeline that changes how an image travels must still write exactly these bytes.
#include "batch/effects.h"
#include "batch/page_workers.h"
#include "batch/pipeline.h"
#include "batch/watermark_image.h"
#include "capture/html_snapshot.h"
#include "dialogs/dialog_provider.h"
#include "main/link_rows.h"
#include "module/general.h"
#include "module/hosted_control.h"
#include "settings/settings.h"

#include "batch_support.h"
#include "decode_bombs.h"
#include "test_env.h"

#include "automation/component.h"
#include "jpegdecode/jpeg_decode.h"
#include "lumivane_typelib.h"
#include "mirovex_typelib.h"
#include "tessaro_typelib.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace automation;

namespace {

QString dataFolder()
{
    return testenv::sourceDir() + QStringLiteral("/tests/batch/data");
}

void setNumber(app::Settings& s, std::string_view key, int32_t value)
{
    for (const app::SettingRow& row : app::settingRows())
        if (key == row.key && row.longField) s.*(row.longField) = value;
}

/// The settings of a first start, with the effects' files pointed at the fixtures (the private
/// program folder of a test has none) and no text watermark: every case but the default and the
/// text styles is then independent of the fonts installed.
app::Settings plainSettings()
{
    app::Settings s;
    app::LoadSettingsInto(s);
    s.FrameEffectSliceFile = dataFolder() + QStringLiteral("/page.jpg");
    s.VignetteEffectFile = dataFolder() + QStringLiteral("/thumb.jpg");
    s.WatermarkText.clear();
    return s;
}

struct OracleCase {
    std::string name;
    std::function<void(app::Settings&)> change;
    const char* extension;
    const char* md5 = nullptr;
    bool defaults = false; ///< the settings of a first start, watermark text included
};

std::vector<OracleCase> oracleCases()
{
    // Recorded from the pipeline that wrote its intermediate JPEG and the viewer's save to files.
    // Null: the image processing control draws these from its generator, seeded from the clock,
    // so no two runs write the same bytes; only that a file is written is checked.
    static const std::map<std::string, const char*, std::less<>> kRecorded = {
        {"Defaults", "33acd88da79012766a157567a71ec5ce"},
        {"FullSize", "9657e3e23093060e6334e0a10e8e75fc"},
        {"Filter_FilterAntialias", "e821ef77d1bb33e0703d535c2b8b1e28"},
        {"Filter_FilterColorCorrect", "4a6f5e6b7475242c554293ecf61dc945"},
        {"Filter_FilterColorEmboss", "19e9fefb7f2ed1be46de036b56446b2c"},
        {"Filter_FilterEnhanceEdge", "b81354daa11345641ca10449ad869fe9"},
        {"Filter_FilterHighPass", "048defe73154f18d6f25906537008cf3"},
        {"Filter_FilterLowPass", "c9a17985fe2bde4459e07c48ccab0451"},
        {"Filter_FilterMelt", nullptr},
        {"Filter_FilterNegative", "fcb603945a0dc2f2a8b890a1745990ca"},
        {"Filter_FilterSharpen", "330339f0ab52a9b383c7e32a98766974"},
        {"Filter_FilterSoften", "7c211b187f4eb86ac822bd79636c8cc4"},
        {"Filter_FilterSoftenMore", "c6e2bfc8e26e1233ec30d7bd3370016c"},
        {"Filter_FilterCompress", "d55527e73bc15773eff86c3dc3580860"},
        {"Filter_FilterConvolution", "660ad8efebf91e8174e2297a1250e53c"},
        {"Effect_EffectErodeBorder", nullptr},
        {"Effect_EffectFadeBorder", "d0fcb4723e690efbbf10b1136fde0861"},
        {"Effect_EffectFishEye", "18df861117b06364cfda7fe9e2a49e47"},
        {"Effect_EffectFrameSolid", "c14f41ec226d657aa00794cb68ec2107"},
        {"Effect_EffectFrame", "0045a3561641ad5d673a282315a3bed5"},
        {"Effect_EffectIrregularBorder", nullptr},
        {"Effect_EffectShadowCanvas", "5ce636b626b723aa81b942484afb355e"},
        {"Effect_EffectPerspectiveHorizontal", "2e762d5ff7cd9cf76a5690eda3233125"},
        {"Effect_EffectPerspectiveVertical", "f32462df4ab2e20b1d3ae51c342106f8"},
        {"Effect_EffectRandomShear", nullptr},
        {"Effect_EffectRotate", "24b6b7e6e6aad50692e529b3e67c9a7e"},
        {"Effect_EffectSkewHorizontally", "d7db574191bc688c131e8742b1d71a9d"},
        {"Effect_EffectSkewVertically", "aa7b84808f841b5f1eb8d983a5316ede"},
        {"Effect_EffectTint", "80fb7cccab31433db2e124b482695137"},
        {"Effect_EffectTwirl", "38b57ee4758d4618660718070332ef1e"},
        {"Effect_EffectTwist", "9b41ad4cec30090f5c0a406a68010216"},
        {"Effect_EffectVignette", "6b841226a878b763b78a90564040ecb6"},
        {"TextStyle0", "33a3d965008e9ac343aadee0e9353573"},
        {"TextStyle1", "5d2ce5ba0c7a3e2be59683706c795890"},
        {"TextStyle2", "5d2ce5ba0c7a3e2be59683706c795890"},
        {"TextStyle3", "e3dd8584308789ca52b98c6668779c64"},
        {"TextStyle4", "33acd88da79012766a157567a71ec5ce"},
        {"WatermarkImage", "1361249cbebd3da4660c4c8f81b82442"},
        {"Gray", "0adf5c5bef74892b87103ed7ce40421c"},
        {"BlackWhite", "8a1c2b93530a1e63fcc5b61ab231caeb"},
        {"Gif", "9acb76c7acd7cf78dabca3f01296a860"},
        {"Png", "8aac8c1ffd1204c135c87c71b93521c8"},
        {"Bmp", "4938c894bbc2a4e23314ae0f9ba47243"},
        {"Tiff", "013aa5776fdf1510b60a985677c507d0"},
        {"FullSizePng", "d56377102b668ef4ad86db173440c812"},
        {"NoFinalSave", "d78b8ea8d1d955313524eb6748afb6ce"},
        {"FullSizeNoFinalSave", "e5cf1f0136e50b73a6c072ee5b1b2ac8"},
    };
    std::vector<OracleCase> cases;
    cases.push_back({"Defaults", nullptr, "jpg", nullptr, true});
    cases.push_back({"FullSize", [](app::Settings& s) { s.FullSnapshot = 1; }, "jpg"});
    for (int i = 0; i < app::kFilterCount; ++i)
        cases.push_back({"Filter_" + std::string(app::filterSettingKey(i)),
            [i](app::Settings& s) { setNumber(s, app::filterSettingKey(i), 1); }, "jpg"});
    for (int i = 0; i < app::kEffectCount; ++i)
        cases.push_back({"Effect_" + std::string(app::effectSettingKey(i)),
            [i](app::Settings& s) { setNumber(s, app::effectSettingKey(i), 1); }, "jpg"});
    for (int style = 0; style < 5; ++style)
        cases.push_back({"TextStyle" + std::to_string(style),
            [style](app::Settings& s) {
                s.WatermarkText = QStringLiteral("Quorrel");
                s.WatermarkStyle = style;
            },
            "jpg"});
    cases.push_back({"WatermarkImage",
        [](app::Settings& s) {
            s.WatermarkImage = dataFolder() + QStringLiteral("/mark.png");
            s.WatermarkImageLeft = 30;
            s.WatermarkImageTop = 20;
            s.WatermarkImageWidth = 40;
            s.WatermarkImageHeight = 24;
        },
        "jpg"});
    cases.push_back({"Gray", [](app::Settings& s) { s.WatermarkGray = 1; }, "jpg"});
    cases.push_back({"BlackWhite", [](app::Settings& s) { s.WatermarkBlackWhite = 1; }, "jpg"});
    cases.push_back({"Gif", nullptr, "gif"});
    cases.push_back({"Png", nullptr, "png"});
    cases.push_back({"Bmp", nullptr, "bmp"});
    cases.push_back({"Tiff", nullptr, "tiff"});
    cases.push_back({"FullSizePng", [](app::Settings& s) { s.FullSnapshot = 1; }, "png"});
    // An extension the viewer has no save for: the intermediate JPEG is the output.
    cases.push_back({"NoFinalSave", nullptr, "jpeg"});
    cases.push_back({"FullSizeNoFinalSave", [](app::Settings& s) { s.FullSnapshot = 1; }, "jpeg"});
    for (OracleCase& c : cases) {
        const auto recorded = kRecorded.find(c.name);
        c.md5 = recorded != kRecorded.end() ? recorded->second : "(no checksum recorded)";
    }
    return cases;
}

void PrintTo(const OracleCase& c, std::ostream* out)
{
    *out << c.name;
}

class OutputBytes : public ::testing::TestWithParam<OracleCase> {
protected:
    static void SetUpTestSuite()
    {
        batchtest::registerFakeCapture();
        const QString bin = testenv::binDir();
        for (const char* lib : {"mirovexlib.so", "lumivane.so", "tessaro.so"}) {
            CreateError why;
            ASSERT_EQ(registerLibrary((bin + "/" + lib).toStdString(), &why), S_OK) << lib << ": " << why.message;
        }
    }

    void SetUp() override
    {
        m_saved = app::settings();
        m_freeImage = app::ResolveFreeImagePath();
        ASSERT_FALSE(m_freeImage.isEmpty()) << "FreeImage is not installed";
        m_list.setColumnCount(4);
    }
    void TearDown() override { app::settings() = m_saved; }

    /// How the page is rendered: on this thread by windowless controls or by a viewer that has its
    /// window (as the main window's has), or on a worker thread of its own.
    enum class Where { Here, HereWithWindow, OnAWorker };

    /// The output file's bytes for the case, or "" when no file was written.
    QByteArray outputOf(const OracleCase& c, Where where = Where::Here)
    {
        app::Settings& s = app::settings();
        s = plainSettings();
        if (c.defaults) app::LoadSettingsInto(s);
        if (c.change) c.change(s);

        Dispatch mirovex = Dispatch::create(typelib::mirovex::kProgId);
        Dispatch lumivane = Dispatch::create(typelib::lumivane::kProgId);
        Dispatch thumbnails = Dispatch::create(typelib::tessaro::kProgId);
        app::EffectState effects;
        app::PrepareEffects(app::SettingsEffectValues(), effects);
        app::PipelineContext context;
        context.mirovex = &mirovex;
        context.lumivane = &lumivane;
        context.thumbnails = &thumbnails;
        context.effects = &effects;
        context.freeImagePath = m_freeImage;
        context.workFolder = testenv::makeTempDir();
        context.watermarks = m_watermarks;

        const QString folder = testenv::makeTempDir();
        const QString output = folder + QStringLiteral("/page.") + QLatin1String(c.extension);
        app::HtmlSnapshot slot;
        slot.setListItem(app::AppendLinkRow(&m_list, QStringLiteral("page"), QStringLiteral("http://page/")));
        slot.setLinkURL(QStringLiteral("http://page/"));
        slot.setOutputFile(output);
        slot.SnapUrl(QStringLiteral("fake://file") + dataFolder(), QStringLiteral("*"));
        for (int i = 0; i < 200 && !slot.Finished(); ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(slot.Finished());
        if (where == Where::HereWithWindow) {
            EXPECT_NE(app::widgetOf(lumivane), nullptr);
        }
        if (where != Where::OnAWorker) {
            EXPECT_EQ(app::ProcessSnapshot(slot, context), app::SnapshotOutcome::Saved);
        } else {
            app::PageJob job;
            // As the run does: the capture object goes with the page and is read on the worker.
            EXPECT_FALSE(app::TakeSnapshot(slot, context, job, true).has_value());
            job.capture = slot.HandOverCaptureObject({});
            app::WorkerControls controls = app::createWindowlessControls();
            EXPECT_TRUE(controls);
            app::RenderContext render;
            render.mirovex = &controls.mirovex;
            render.lumivane = &controls.lumivane;
            render.freeImagePath = m_freeImage;
            render.ask = [](const QString&) { return int(app::vbCancel); };
            app::SnapshotOutcome rendered = app::SnapshotOutcome::Cancelled;
            std::thread worker([&] { rendered = app::RenderPage(job, render); });
            worker.join();
            m_units = job.writtenUnits;
            EXPECT_EQ(app::FinishPage(job, rendered, context), app::SnapshotOutcome::Saved);
        }
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// The case's output has the recorded checksum (or, for a random case, exists). The bytes, or
    /// "" when no file was written.
    QByteArray expectRecorded(Where where)
    {
        const OracleCase& c = GetParam();
        const QByteArray bytes = outputOf(c, where);
        EXPECT_FALSE(bytes.isEmpty());
        if (!c.md5) return bytes;
        const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
        EXPECT_EQ(md5.toStdString(), c.md5) << c.name << " (" << bytes.size() << " bytes)";
        return bytes;
    }

    app::Settings m_saved;
    QString m_freeImage;
    std::shared_ptr<const jpegdecode::Coefficients> m_units; ///< those the viewer's JPEG save handed on
    std::shared_ptr<app::WatermarkImages> m_watermarks; ///< the run's watermark images, when a test gives them
    QTreeWidget m_list;
    app::ScriptedDialogProvider m_dialogs;
    app::ScopedDialogProvider m_guard {&m_dialogs};
};

TEST_P(OutputBytes, AreThoseRecorded)
{
    expectRecorded(Where::Here);
}

TEST_P(OutputBytes, AreThoseRecordedWithTheViewersWindow)
{
    expectRecorded(Where::HereWithWindow);
}

TEST_P(OutputBytes, AreThoseRecordedOnAWorkerThread)
{
    const QByteArray bytes = expectRecorded(Where::OnAWorker);
    // The thumbnail strip draws a JPEG output from the units its writer hands on: they must be the
    // file's own, and a colour picture's save must hand them on.
    const std::string& name = GetParam().name;
    if (name == "Defaults" || name == "FullSize" || name == "TextStyle2") {
        EXPECT_TRUE(m_units) << "no units from the viewer's JPEG save";
    }
    if (m_units) {
        EXPECT_EQ(jpegdecode::decodeWithCoefficients(
                      bytes.constData(), size_t(bytes.size()), *m_units, jpegdecode::Layout::Rgb888),
            jpegdecode::decodePlain(bytes.constData(), size_t(bytes.size()), jpegdecode::Layout::Rgb888));
    }
}

// A watermark image that is a GIF whose first image is beyond the limits, or lies off its screen,
// costs a page no more than a small picture: the first is refused at its descriptor (the page is
// written without it), of the second nothing is decoded; through the run's watermark images and in
// the viewer alike.
class WatermarkImageFiles : public OutputBytes { };

TEST_F(WatermarkImageFiles, AGifBeyondTheLimitsOrOffItsScreenCostsThePageNothing)
{
    const OracleCase unmarked {"Unmarked", nullptr, "jpg"};
    struct Row {
        const char* name;
        QString file;
        bool runsImages; // through the run's watermark images, else the viewer reads the file
        bool refused; // the page is as without the mark
    };
    const Row rows[] = {
        {"ImageBeyondTheLimits", testsupport::gifImageBeyondLimits(), false, true},
        {"ImageBeyondTheLimitsInARun", testsupport::gifImageBeyondLimits(), true, true},
        {"ImageOffTheScreen", testsupport::gifImageOffScreen(), false, false},
        {"ImageOffTheScreenInARun", testsupport::gifImageOffScreen(), true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        m_watermarks = r.runsImages ? std::make_shared<app::WatermarkImages>(testenv::makeTempDir()) : nullptr;
        const OracleCase marked {r.name,
            [&](app::Settings& s) {
                s.WatermarkImage = r.file;
                s.WatermarkImageLeft = 30;
                s.WatermarkImageTop = 20;
                s.WatermarkImageWidth = 40;
                s.WatermarkImageHeight = 24;
            },
            "jpg"};
        // Each page in a child of its own, forked before this process has rendered any page (the
        // threads rendering starts would be missing in a child): the page with the mark, then
        // the same page without it.
        const testsupport::ChildRun run = testsupport::runInChild([&] {
            const QByteArray bytes = outputOf(marked);
            const QByteArray withoutMark = outputOf(unmarked);
            return !bytes.isEmpty() && !withoutMark.isEmpty() && (!r.refused || bytes == withoutMark);
        });
        ASSERT_TRUE(run.exited);
        EXPECT_TRUE(run.result);
        EXPECT_LT(run.milliseconds, 1000.0);
        EXPECT_LT(run.peakGrowthMB, 300.0);
        std::printf("[ watermark] %s: %.1f ms, peak +%.1f MB\n", r.name, run.milliseconds, run.peakGrowthMB);
    }
}

INSTANTIATE_TEST_SUITE_P(Batch, OutputBytes, ::testing::ValuesIn(oracleCases()),
    [](const ::testing::TestParamInfo<OracleCase>& info) { return info.param.name; });

} // namespace
