// Opening web addresses and folders with the desktop.
#pragma once

#include <QString>

namespace app {

/// Whether a text is an http or https address with a host.
bool isWebAddress(const QString& target);

/// Hands a web address to the desktop opener. Only http and https addresses are opened; anything
/// else opens nothing and answers false. The verb, parameters, folder and show value are kept
/// for the callers' sake and do not change what is opened.
bool ShellOpen(const QString& target, const QString& verb = QStringLiteral("Open"), const QString& parameters = {},
    const QString& folder = {}, int show = 0);

/// Shows an existing folder in the desktop's file manager; errors are ignored.
void OpenFolderInExplorer(const QString& folder);

} // namespace app
