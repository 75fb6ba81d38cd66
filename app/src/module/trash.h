// The desktop trash the folder viewer deletes into, laid out as desktops share it (a trash folder
// holding files/ and info/, one ".trashinfo" record per file).
#pragma once

#include <QString>

namespace app {

/// Where a trashed file went.
struct TrashedFile {
    QString trash; ///< the trash folder (holding files/ and info/)
    QString name; ///< its name in files/; its record is info/<name>.trashinfo
};

/// Where the trash is looked for. Empty members are found from the environment and the file system.
struct TrashPlaces {
    /// The home trash; empty: homeTrashFolder().
    QString homeTrash;
    /// The top folder of the file's volume. When given, the file counts as lying on another volume
    /// than the home trash (tests use this to stand for a second volume).
    QString volumeTop;
};

/// The user's home trash: $XDG_DATA_HOME/Trash (~/.local/share/Trash without it).
QString homeTrashFolder();

/// Moves a file, or a symbolic link itself (never its target), into the trash. A file on the home
/// trash's volume goes to the home trash. One on another volume goes to that volume's
/// `<top>/.Trash-<uid>` only when it is a real folder (not a link) of this user with mode 0700
/// (made so when missing); otherwise to the home trash, copied and then removed. The record is
/// written first, with O_EXCL, and names the original path percent-encoded, so no character of a
/// name can add a line to it. False, with the reason, when no trash took the file; it is then
/// where it was.
bool moveToTrash(const QString& path, TrashedFile* trashed = nullptr, QString* why = nullptr);
bool moveToTrash(
    const QString& path, const TrashPlaces& places, TrashedFile* trashed = nullptr, QString* why = nullptr);

} // namespace app
