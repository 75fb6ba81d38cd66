// Hooks the main window calls into for the windows and the batch run that live elsewhere. An unset
// hook does nothing.
#pragma once

#include <functional>

namespace app {

class frmMain;

/// Opens a window modal over the main window.
struct WindowOpeners {
    std::function<void(frmMain&)> frmSettings;
    std::function<void(frmMain&)> frmLoad;
    std::function<void(frmMain&)> frmSave;
    std::function<void(frmMain&)> frmShot;
    std::function<void(frmMain&)> frmViewer;
    std::function<void(frmMain&)> frmHelp;
    std::function<void(frmMain&)> frmAbout;
};

WindowOpeners& windowOpeners();

/// The batch run the Start command calls; it returns when the run is over.
using BatchRunner = std::function<void(frmMain&)>;
void setBatchRunner(BatchRunner runner);
const BatchRunner& batchRunner();

} // namespace app
