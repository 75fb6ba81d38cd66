// The folder picker.
#pragma once

#include <QString>

class QWidget;

namespace app {

/// The start folder of the picker last opened.
inline QString BrowseStartFolder;

/// Shows the folder picker opened at `startFolder` and returns the chosen folder, or "" after Cancel.
/// `root` (a special folder number; the callers pass 17, the machine's drives) opens the tree at the
/// file system's root here.
QString BrowseForFolder(const QString& title, const QString& startFolder, int root = 17, bool editBox = true,
    bool includeFiles = false, QWidget* owner = nullptr);

} // namespace app
