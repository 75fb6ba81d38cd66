// Start-up procedure.
#include "main/startup.h"

#include "app_info.h"
#include "automation/component.h"
#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/globals.h"
#include "main/program_icon.h"
#include "module/general.h"
#include "settings/c_registry.h"

#include "registry/store.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

// Start-up messages go to this category, so logging rules can filter them by its name.
Q_LOGGING_CATEGORY(lcStartup, "tavrine.app.startup")

namespace app {

QStringList componentLibraryNames()
{
    // Libraries are registered, and failures listed, in this order.
    return {QStringLiteral("mirovexlib.so"), QStringLiteral("lumivane.so"), QStringLiteral("tessaro.so"),
        QStringLiteral("pagegrab.so")};
}

QString componentLibraryPath(const QString& programFolder, const QString& name)
{
    // One rule for the build tree and an install alike.
    for (const QString& folder : {programFolder, programFolder + QStringLiteral("/../lib/tavrine-pro")}) {
        // cleanPath folds the "/../": "/opt/x/bin/../lib/tavrine-pro/lumivane.so" becomes
        // "/opt/x/lib/tavrine-pro/lumivane.so". The first folder holding a regular file wins, and
        // a directory of that name does not count.
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

int registerComponentLibraries(const QString& programFolder, QStringList* failures)
{
    int registered = 0;
    for (const QString& name : componentLibraryNames()) {
        const QString path = componentLibraryPath(programFolder, name);
        // An absent library is only logged: it is not counted, not put in failures, and so not
        // part of the start-up notice.
        if (path.isEmpty()) {
            qCInfo(lcStartup) << "component library not present:" << name << "(beside" << programFolder
                              << "or in ../lib/tavrine-pro)";
            continue;
        }
        automation::CreateError why;
        if (automation::failed(automation::registerLibrary(path.toStdString(), &why))) {
            // `why` carries the reason only when registration failed.
            const QString reason = QString::fromStdString(why.message);
            qCWarning(lcStartup).noquote() << "component library not registered:" << path << reason;
            if (failures) failures->append(name + QStringLiteral(": ") + reason);
        } else {
            ++registered;
        }
    }
    return registered;
}

QString startupNotice(const std::string& settingsNotice, const QStringList& failedLibraries)
{
    QStringList parts;
    // Settings come first, then libraries, with a blank line between the two parts.
    if (!settingsNotice.empty())
        parts << QStringLiteral("The settings could not be read; the program starts with its default settings.\n")
                + QString::fromStdString(settingsNotice);
    if (!failedLibraries.isEmpty())
        parts << QStringLiteral("These components could not be registered; the features that use them will not work:\n")
                + failedLibraries.join(QLatin1Char('\n'));
    return parts.join(QStringLiteral("\n\n"));
}

frmMain* Main()
{
    // Set before any window exists.
    QApplication::setWindowIcon(programIcon()); // every window of the program takes it
    SeedAppFolder();
    QStringList failedLibraries;
    registerComponentLibraries(QCoreApplication::applicationDirPath(), &failedLibraries);
    // Cleared before the window is built, so resizes during its load do not lay out the columns
    // yet.
    MainFormReady = false;
    auto* form = new frmMain;
    form->setAttribute(Qt::WA_DeleteOnClose);
    MainForm = form;
    form->show();
    // Told once, before anything is run: settings that were reset, components that are missing.
    const QString notice = startupNotice(settingsStore().takeNotice(), failedLibraries);
    // Shown after the window, so the message box has a visible owner to sit over.
    if (!notice.isEmpty()) {
        qCWarning(lcStartup).noquote() << notice;
        dialogs().msgBox(form, notice, vbExclamation, kDisplayName);
    }
    return form;
}

} // namespace app
