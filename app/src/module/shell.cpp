// Desktop opening, limited to web addresses and existing folders.
#include "module/shell.h"

#include "dialogs/dialog_provider.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcShell, "tavrine.app.shell")

namespace app {

bool isWebAddress(const QString& target)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool ShellOpen(const QString& target, const QString& verb, const QString& parameters, const QString& folder, int show)
{
    Q_UNUSED(verb);
    Q_UNUSED(parameters);
    Q_UNUSED(folder);
    Q_UNUSED(show);
    if (!isWebAddress(target)) {
        qCInfo(lcShell) << "not opened (not a web address):" << target;
        return false;
    }
    // The target is parsed the same way isWebAddress parsed it, so what is opened is what was
    // checked.
    return dialogs().openUrl(QUrl(target.trimmed(), QUrl::StrictMode));
}

void OpenFolderInExplorer(const QString& folder)
{
    if (!QFileInfo(folder).isDir()) return;
    // The folder is made absolute and handed over as a file URL. The opener's result is ignored.
    dialogs().openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

} // namespace app
