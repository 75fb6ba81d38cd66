// Start-up: the program folder, the component libraries and the main window.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace app {

class frmMain;

/// File names of the component libraries the program registers.
QStringList componentLibraryNames();
/// Where the program whose executable lies in `programFolder` registers the component library
/// `name` from: beside the executable (a build tree), else `../lib/tavrine-pro/` (an installed
/// copy); empty when neither holds it.
QString componentLibraryPath(const QString& programFolder, const QString& name);
/// Registers every component library found by `componentLibraryPath`; returns how many registered.
/// A missing library is logged; one that fails is logged with its reason and added to `failures` as
/// "<file name>: <reason>".
int registerComponentLibraries(const QString& programFolder, QStringList* failures = nullptr);

/// The one start-up message: the settings store's notice (a file put aside or unreadable) and the
/// component libraries that could not be registered. Empty when there is nothing to tell.
QString startupNotice(const std::string& settingsNotice, const QStringList& failedLibraries);

/// The start-up procedure: seeds the program folder, registers the component libraries, creates
/// the main window into MainForm and shows it.
frmMain* Main();

} // namespace app
