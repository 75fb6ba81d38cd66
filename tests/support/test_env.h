// What every test process gets: a private registry file and app folder, offscreen Qt.
#pragma once

#include <QString>

namespace testenv {

/// A folder private to this test process, removed at exit.
QString tempRoot();
/// A new empty folder below tempRoot().
QString makeTempDir(const QString& name = QStringLiteral("t"));
/// The folder that holds the built binaries and component libraries.
QString binDir();
/// The source tree.
QString sourceDir();

} // namespace testenv
