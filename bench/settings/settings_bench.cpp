// Times the settings dialog's effects preview with every effect on and its filters preview with
// every filter on, on the program's sample image (640 x 480), each run being what one click costs:
// load through FreeImage, the work in the image processing control, the JPEG written beside the
// program and read back by the viewer.
//
// Usage: settings_bench [runs]
// One line per case: name, sample size, size of the picture written, median and fastest run in ms.
#include "batch/effects.h"
#include "main/globals.h"
#include "module/general.h"
#include "settings/settings.h"
#include "settings_dialog/frm_settings.h"

#include "bench_util.h"

#include "automation/component.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    bench::usePrivateProgramFolders(scratch);
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    for (const char* lib : {"mirovexlib.so", "lumivane.so"}) {
        automation::CreateError why;
        const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(lib);
        if (automation::failed(automation::registerLibrary(path.toStdString(), &why))) {
            std::fprintf(stderr, "%s: %s\n", lib, why.message.c_str());
            return 1;
        }
    }
    app::SeedAppFolder();
    app::FreeImagePath = app::ResolveFreeImagePath();
    if (app::FreeImagePath.isEmpty()) {
        std::fprintf(stderr, "FreeImage is not installed\n");
        return 1;
    }
    app::LoadSettings();
    app::settings().FrameEffectSliceFile = app::AppFolder() + QStringLiteral("FrameEffectSlice.jpg");
    app::settings().VignetteEffectFile = app::AppFolder() + QStringLiteral("VignetteEffect.jpg");

    app::frmSettings dialog;
    auto name
        = [](std::string_view key) { return QString::fromLatin1(key.substr(6).data(), qsizetype(key.size() - 6)); };
    for (int i = 0; i < app::kEffectCount; ++i)
        dialog.effectCheck(name(app::effectSettingKey(i)))->setChecked(true);
    for (int i = 0; i < app::kFilterCount; ++i)
        dialog.filterCheck(name(app::filterSettingKey(i)))->setChecked(true);
    dialog.SSTab1->setCurrentIndex(3);
    dialog.flushPreviews();

    const QImage sample(dialog.SampleImagePath);
    const QString size = QStringLiteral("%1x%2").arg(sample.width()).arg(sample.height());
    std::printf("%-30s %-8s %-9s %10s %10s\n", "case", "sample", "written", "median ms", "best ms");
    auto report = [&](const char* name, const char* file, const std::function<void()>& show) {
        const bench::Timing t = bench::timeRuns(
            runs, [] {},
            [&] {
                show();
                dialog.flushPreviews();
            });
        const QImage written(app::AppFolder() + QLatin1String(file));
        std::printf("%-30s %-8s %4dx%-4d %10.1f %10.1f\n", name, qPrintable(size), written.width(), written.height(),
            t.median, t.best);
    };
    report("effects preview, 17 effects", "EffectsSample.jpg", [&] { dialog.ShowEffectsSample(); });
    report("filters preview, 13 filters", "FilterSample.jpg", [&] { dialog.ShowFilterSample(); });
    // The baseline of each: the same preview with nothing ticked.
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        box->setChecked(false);
    report("effects preview, none", "EffectsSample.jpg", [&] { dialog.ShowEffectsSample(); });
    report("filters preview, none", "FilterSample.jpg", [&] { dialog.ShowFilterSample(); });
    return 0;
}
