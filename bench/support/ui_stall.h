// How long the UI thread keeps its events waiting: a monitor thread posts a stamped event to an
// object of the UI thread every few milliseconds (one at a time) and the UI thread notes, as it
// handles each, how long it waited. The longest wait is the longest the window did not react.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench {

class UiStallMonitor : public QObject {
public:
    /// Made on the UI thread, which it then watches; `periodMs` between an event handled and the next posted.
    explicit UiStallMonitor(int periodMs = 4);
    ~UiStallMonitor() override;

    /// Ends the watch; an event still waiting counts with its wait so far.
    void stop();

    double longestMs() const { return m_longestNs / 1e6; }
    /// When the longest wait began, in seconds since the watch began.
    double longestAtSeconds() const { return m_longestAtNs / 1e9; }
    /// Waits longer than `ms`.
    int countOver(double ms) const;
    /// The share `q` (0-1) of the waits, in milliseconds.
    double quantileMs(double q) const;
    int samples() const { return int(m_waitsNs.size()); }

protected:
    bool event(QEvent* e) override;

private:
    void note(int64_t postedNs, int64_t waitNs);

    int m_periodMs;
    std::atomic<bool> m_running {true};
    std::atomic<int64_t> m_postedNs {0}; ///< when the event now waiting was posted; 0: none waits
    const int64_t m_startNs;
    int64_t m_longestNs = 0;
    int64_t m_longestAtNs = 0;
    std::vector<int64_t> m_waitsNs; ///< touched on the UI thread only
    std::thread m_thread;
};

} // namespace bench
