// The hook tables.
#include "main/hooks.h"

namespace app {

WindowOpeners& windowOpeners()
{
    static WindowOpeners openers;
    return openers;
}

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
