// Event pumps paced by time.
#include "module/event_pump.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>

namespace app {

namespace {

qint64 steadyMilliseconds()
{
    // The timer starts on the first reading, not at process start; only differences between
    // readings are used, so that offset never matters.
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.elapsed();
}

std::atomic<qint64 (*)()> g_clock {&steadyMilliseconds};

} // namespace

EventPump::EventPump()
    : m_last(now())
{
}

qint64 EventPump::now()
{
    return g_clock.load(std::memory_order_relaxed)();
}

void EventPump::pump(const std::function<void()>& work)
{
    const qint64 start = now();
    if (work) work();
    m_last = now();
    // Example: work that took 10 ms sets the interval to max(16, 4 × 10) = 40 ms, while work of 2
    // ms leaves it at 16 ms.
    m_interval = std::max(kIntervalMs, kCostFactor * (m_last - start));
}

void EventPump::setClockForTests(qint64 (*clock)())
{
    g_clock.store(clock ? clock : &steadyMilliseconds, std::memory_order_relaxed);
}

} // namespace app
