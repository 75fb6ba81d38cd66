// The hook tables.
#include "main/hooks.h"

namespace app {

namespace {
BatchRunner& runnerSlot()
{
    static BatchRunner runner;
    return runner;
}
} // namespace

void setBatchRunner(BatchRunner runner)
{
    runnerSlot() = std::move(runner);
}

const BatchRunner& batchRunner()
{
    return runnerSlot();
}

} // namespace app
