// Hooks the URL list windows into the main window's New, Add and Save commands.
#pragma once

namespace app {

/// Sets the main window's openers of frmLoad and frmSave. Called once at start.
void registerUrlListWindows();

} // namespace app
