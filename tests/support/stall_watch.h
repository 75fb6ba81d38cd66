// How long the event loop of the calling thread went without running a 10 ms timer, for tests
// that check a wait or a failure keeps the window responsive.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace testenv {

class StallWatch {
public:
    StallWatch()
    {
        m_since.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestMs = std::max(m_longestMs, m_since.restart());
            ++m_ticks;
        });
        m_timer.start(10);
    }
    /// The longest time between two ticks, in milliseconds.
    qint64 longestMs() const { return m_longestMs; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longestMs = 0;
    int m_ticks = 0;
};

} // namespace testenv
