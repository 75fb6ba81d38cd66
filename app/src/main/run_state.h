// The flags through which the commands steer a running batch.
#pragma once

namespace app {

/// Set by the Stop, Pause and Abort commands, read by the batch run between message pumps; Start
/// clears them. One object, owned by the main window and handed to the run and the wait notice.
struct RunState {
    bool StopRequested = false;
    bool PauseRequested = false;
    bool AbortRequested = false;

    void clear() { *this = RunState {}; }
};

} // namespace app
