// Start-up: the program folder, the component libraries and the main window.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

class frmMain;

/// File names of the component libraries the program registers when they lie beside it.
QStringList componentLibraryNames();
/// Registers every component library found in `folder`; returns how many registered. A missing or
/// failing library is logged, never shown.
int registerComponentLibraries(const QString& folder);

/// The start-up procedure: seeds the program folder, registers the components beside the
/// executable, creates the main window into MainForm and shows it.
frmMain* Main();

} // namespace app
