// A long URL list through the main window: loading it from a file (the list window's Load File),
// saving it again (the save window) and the start of a run with Skip Existing on in which every
// row's output exists, at 12,500, 50,000 and 100,000 rows. Each figure should grow with the rows
// (the time per 1,000 rows is printed beside it), and a save should take under twice its load
// (the last column).
//
// bench_url_list [rows...]   (default: 12500 50000 100000)
#include "bench_util.h"

#include "batch/batch_run.h"
#include "main/frm_main.h"
#include "main/link_rows.h"
#include "main/startup.h"
#include "module/general.h"
#include "settings/settings.h"
#include "urllist/frm_load.h"
#include "urllist/frm_save.h"
#include "urllist/output_name.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double seconds(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    bench::usePrivateProgramFolders(scratch);
    QApplication application(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {12500, 50000, 100000};
    app::registerComponentLibraries(QCoreApplication::applicationDirPath());
    app::LoadSettings();
    app::registerBatchRunner();

    std::printf("%8s  %18s  %18s  %22s  %9s\n", "rows", "load s (/1000)", "save s (/1000)", "skip-existing s (/1000)",
        "save/load");
    for (const int count : counts) {
        // ID|URL lines, so that the IDs (and the output names the run checks) are known here.
        const QString listFile = scratch.filePath(QStringLiteral("list-%1.txt").arg(count));
        const QString output = scratch.filePath(QStringLiteral("out-%1/").arg(count));
        QDir().mkpath(output);
        {
            QFile file(listFile);
            if (!file.open(QIODevice::WriteOnly)) return 1;
            QByteArray text;
            for (int i = 1; i <= count; ++i) {
                const QByteArray id = "page" + QByteArray::number(i);
                text += id + "|http://www.example.com/articles/" + QByteArray::number(i) + "/index.html\r\n";
                QFile done(output + QString::fromLatin1(id) + QStringLiteral(".jpg"));
                if (!done.open(QIODevice::WriteOnly)) return 1;
                done.write("x");
            }
            file.write(text);
        }
        app::frmMain form; // loads the settings
        app::settings().OutputFolder = output;
        form.show();
        QCoreApplication::processEvents();
        app::frmLoad load(&form, form.lvwLinks, [] {});
        load.optFormat2->setChecked(true);
        load.txtFilename->setText(listFile);
        const double loadSeconds = seconds([&] { load.cmdLoadFile_Click(); });
        if (form.lvwLinks->topLevelItemCount() != count) {
            std::fprintf(stderr, "%d rows loaded of %d\n", form.lvwLinks->topLevelItemCount(), count);
            return 1;
        }

        app::frmSave save(&form, form.lvwLinks);
        save.optFormat2->setChecked(true);
        save.txtFilename->setText(scratch.filePath(QStringLiteral("saved-%1.txt").arg(count)));
        const double saveSeconds = seconds([&] { save.cmdSave_Click(); });

        form.chkSkipExisting->setChecked(true);
        form.txtStartLinksFrom->setText(QStringLiteral("1"));
        form.txtStartLinksTo->setText(QString::number(count));
        const double skipSeconds = seconds([&] { form.cmdStart(); });
        const QString last = form.lvwLinks->topLevelItem(count - 1)->text(app::kColStatus);
        if (last != QLatin1String("Snapshot Exists")) {
            std::fprintf(stderr, "the last row says \"%s\"\n", qPrintable(last));
            return 1;
        }
        std::printf("%8d  %8.3f (%7.4f)  %8.3f (%7.4f)  %10.3f (%9.4f)  %9.2f\n", count, loadSeconds,
            loadSeconds * 1000 / count, saveSeconds, saveSeconds * 1000 / count, skipSeconds,
            skipSeconds * 1000 / count, saveSeconds / loadSeconds);
        std::fflush(stdout);
    }
    return 0;
}
