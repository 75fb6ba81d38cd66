// What the tests of the tool windows share: the real controls registered from the build folder,
// small picture files and the settings a window reads.
#pragma once

#include <QString>
#include <QStringList>

namespace windowstest {

/// Registers these component libraries of the build folder (once per process); false on failure.
bool registerLibraries(const QStringList& libraries);
/// A small JPEG (solid colour) written to `path`.
void writeJpeg(const QString& path, int width = 8, int height = 6);
/// Empty files (their names are what matters).
void touch(const QString& path);
/// Sorted names of the plain files of a folder (hidden ones too).
QStringList filesIn(const QString& folder);

} // namespace windowstest
