// Start-up procedure.
#include "main/startup.h"

#include "automation/component.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "main/program_icon.h"
#include "module/general.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "tavrine.app.startup")

namespace app {

QStringList componentLibraryNames()
{
    return {QStringLiteral("mirovexlib.so"), QStringLiteral("lumivane.so"), QStringLiteral("tessaro.so"),
        QStringLiteral("pagegrab.so")};
}

int registerComponentLibraries(const QString& folder)
{
    int registered = 0;
    for (const QString& name : componentLibraryNames()) {
        const QString path = AddBackslash(folder) + name;
        if (!QFileInfo(path).isFile()) {
            qCInfo(lcStartup) << "component library not present:" << path;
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
