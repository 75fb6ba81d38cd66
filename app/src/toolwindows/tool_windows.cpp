// Opening the tool and help windows over the main window.
#include "toolwindows/tool_windows.h"

#include "dialogs/dialog_provider.h"
#include "main/frm_main.h"
#include "main/hooks.h"
#include "toolwindows/frm_help.h"
#include "toolwindows/frm_shot.h"
#include "toolwindows/frm_viewer.h"

namespace app {

void registerToolWindows()
{
    windowOpeners().frmShot = [](frmMain& main) {
        frmShot dialog(&main);
        showModalOver(dialog, &main);
    };
    windowOpeners().frmViewer = [](frmMain& main) {
        frmViewer dialog(&main);
        showModalOver(dialog, &main);
    };
    windowOpeners().frmHelp = [](frmMain& main) {
        frmHelp dialog(&main);
        showModalOver(dialog, &main);
    };
    // The About box opens where the system places it, not centred.
    windowOpeners().frmAbout = [](frmMain& main) {
        frmAbout dialog(&main);
        showModalOver(dialog, &main, false);
    };
}

} // namespace app
