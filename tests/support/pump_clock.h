// A clock the test sets for the event pumps of the program's long loops (module/event_pump.h), so
// that how often they show progress and let events through can be checked without timing.
#pragma once

#include "module/event_pump.h"

namespace testenv {

/// While alive, the pumps read this clock: it stands still, or moves `msPerReading` milliseconds
/// at every reading.
class ScopedPumpClock {
public:
    explicit ScopedPumpClock(qint64 msPerReading = 0)
    {
        s_now = 0;
        s_step = msPerReading;
        app::EventPump::setClockForTests([] { return s_now += s_step; });
    }
    ~ScopedPumpClock() { app::EventPump::setClockForTests(nullptr); }
    ScopedPumpClock(const ScopedPumpClock&) = delete;
    ScopedPumpClock& operator=(const ScopedPumpClock&) = delete;

private:
    static inline qint64 s_now = 0;
    static inline qint64 s_step = 0;
};

/// One case of a long loop under a pump clock: its rows, the clock's move at every reading, and
/// whether what the loop shows (progress, scrolling) moves while it runs.
struct PumpCase {
    int rows;
    qint64 msPerReading;
    bool moves;
};

} // namespace testenv
