// Opening the URL list windows over the main window.
#include "urllist/url_list_windows.h"

#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/hooks.h"
#include "urllist/frm_load.h"
#include "urllist/frm_save.h"

namespace app {

void registerUrlListWindows()
{
    windowOpeners().frmLoad = [](frmMain& main) {
        // The dialog lives on the stack only for its modal run; the callback it gets refreshes
        // main's row count through the captured reference, which stays valid because main outlives
        // this call.
        frmLoad dialog(&main, main.lvwLinks, [&main] { main.UpdateRowCount(); });
        showModalOver(dialog, &main);
    };
    windowOpeners().frmSave = [](frmMain& main) {
        frmSave dialog(&main, main.lvwLinks);
        showModalOver(dialog, &main);
    };
}

} // namespace app
