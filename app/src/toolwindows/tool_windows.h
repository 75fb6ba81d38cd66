// Hooks the capture, folder viewer, help and About windows into the main window's commands.
#pragma once

namespace app {

/// Sets the main window's openers of frmShot, frmViewer, frmHelp and frmAbout. Called once at start.
void registerToolWindows();

} // namespace app
