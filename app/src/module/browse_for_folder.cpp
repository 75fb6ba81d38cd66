// The folder picker through the dialog provider.
#include "module/browse_for_folder.h"

#include "dialogs/dialog_provider.h"

namespace app {

QString BrowseForFolder(
    const QString& title, const QString& startFolder, int root, bool editBox, bool includeFiles, QWidget* owner)
{
    Q_UNUSED(root);
    BrowseStartFolder = startFolder;
    return dialogs().browseForFolder(owner, title, startFolder, editBox, includeFiles);
}

} // namespace app
