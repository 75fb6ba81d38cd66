// Letting events through during a long loop on the window's thread, paced by time.
#pragma once

#include <QtGlobal>
#include <functional>

namespace app {

/// Paces the event pumps of a long loop on the window's thread (loading or saving a list, passing
/// over rows whose outputs exist) by time, not by rows. A pump is due once a frame's time has
/// passed since the last one, and never sooner than four times what the last one cost: in a
/// window with a long list each pump lays the list out again, and so the pumps stay a small share
/// of the loop, which stays linear in its rows, while the window still answers every frame or so.
class EventPump {
public:
    static constexpr qint64 kIntervalMs = 16;
    static constexpr qint64 kCostFactor = 4;

    EventPump();

    /// True when a pump is due.
    bool due() const { return now() - m_last >= m_interval; }
    /// Runs `work` (what the loop shows, and the pump itself) and times it: the next pump is due
    /// a frame's time, or four times this cost, from its end.
    void pump(const std::function<void()>& work);
    /// pump(work) when one is due; true when it ran.
    bool poll(const std::function<void()>& work)
    {
        if (!due()) return false;
        pump(work);
        return true;
    }

    /// Tests: the clock (milliseconds) the pumps are paced by; nullptr restores the real one.
    static void setClockForTests(qint64 (*clock)());

private:
    static qint64 now();

    qint64 m_last;
    qint64 m_interval = kIntervalMs;
};

} // namespace app
