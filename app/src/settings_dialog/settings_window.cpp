// The settings dialog over the main window.
#include "settings_dialog/settings_window.h"

#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/hooks.h"
#include "settings_dialog/frm_settings.h"

namespace app {

void registerSettingsWindow()
{
    windowOpeners().frmSettings = [](frmMain& main) {
        frmSettings dialog(&main);
        showModalOver(dialog, &main);
    };
}

} // namespace app
