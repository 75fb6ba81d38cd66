// Start-up procedure.
#include "main/startup.h"

#include "automation/component.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "main/program_icon.h"
#include "module/general.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "tavrine.app.startup")

namespace app {

QStringList componentLibraryNames()
{
    return {QStringLiteral("mirovexlib.so"), QStringLiteral("lumivane.so"), QStringLiteral("tessaro.so"),
        QStringLiteral("pagegrab.so")};
}

QString componentLibraryPath(const QString& programFolder, const QString& name)
{
    // One rule for the build tree and an install alike.
    for (const QString& folder : {programFolder, programFolder + QStringLiteral("/../lib/tavrine-pro")}) {
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

int registerComponentLibraries(const QString& programFolder)
{
    int registered = 0;
    for (const QString& name : componentLibraryNames()) {
        const QString path = componentLibraryPath(programFolder, name);
        if (path.isEmpty()) {
            qCInfo(lcStartup) << "component library not present:" << name << "(beside" << programFolder
                              << "or in ../lib/tavrine-pro)";
            continue;
        }
        automation::CreateError why;
        if (automation::failed(automation::registerLibrary(path.toStdString(), &why)))
            qCWarning(lcStartup) << "component library not registered:" << path << QString::fromStdString(why.message);
        else
            ++registered;
    }
    return registered;
}

frmMain* Main()
{
    QApplication::setWindowIcon(programIcon()); // every window of the program takes it
    SeedAppFolder();
    registerComponentLibraries(QCoreApplication::applicationDirPath());
    MainFormReady = false;
    auto* form = new frmMain;
    form->setAttribute(Qt::WA_DeleteOnClose);
    MainForm = form;
    form->show();
    return form;
}

} // namespace app
