// The hook through which the main window's Start command reaches the batch run that lives elsewhere.
// An unset hook does nothing.
#pragma once

#include <functional>

namespace app {

class frmMain;

/// The batch run the Start command calls; it returns when the run is over.
using BatchRunner = std::function<void(frmMain&)>;
void setBatchRunner(BatchRunner runner);
const BatchRunner& batchRunner();

} // namespace app
