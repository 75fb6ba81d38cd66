// Opening the settings dialog from the main window's Settings command.
#pragma once

namespace app {

/// Hooks the settings dialog into the main window: modal, centred over it.
void registerSettingsWindow();

} // namespace app
