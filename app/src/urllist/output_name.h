// The one way a list ID becomes a file name: IDs stay as written, file names stay in their folder.
#pragma once

#include <QString>

namespace urllist {

/// The file base name made from an ID: "/", "\", NUL and every other control character become
/// "_", and "", "." and ".." become "_". Everything else is kept, so ordinary IDs (MD5 digests,
/// host names) are their own file names.
QString safeFileBaseName(const QString& id);

/// folder (with exactly one trailing "/" added when it has none), the safe base name of id, then
/// tail (such as ".jpg" or ".temp.jpg"). The name part never holds a separator, so the result
/// always lies directly inside folder.
QString outputFilePath(const QString& folder, const QString& id, const QString& tail);

} // namespace urllist
