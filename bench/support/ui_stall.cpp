// The UI thread's longest wait, seen from a thread of its own.
#include "ui_stall.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace bench {

namespace {

// Measures how long the UI thread leaves posted events waiting. A background thread posts a
// StampEvent carrying its post time whenever `m_postedNs` is 0. When the UI thread handles it,
// `event()` clears `m_postedNs` and records the wait through `note()`, so at most one stamp is
// ever queued. `stop()` joins the thread, counts a stamp still waiting with its wait so far, and
// removes it from the queue.
const QEvent::Type kStamp = QEvent::Type(QEvent::registerEventType());

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class StampEvent : public QEvent {
public:
    explicit StampEvent(int64_t posted)
        : QEvent(kStamp)
        , postedNs(posted)
    {
    }
    const int64_t postedNs;
};

} // namespace

UiStallMonitor::UiStallMonitor(int periodMs)
    : m_periodMs(std::max(periodMs, 1))
    , m_startNs(nowNs())
{
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "StallStamps");
        while (m_running) {
            // Posting only when the last stamp has been handled means a stalled UI thread builds
            // no backlog; its stall shows up as one long wait.
            if (m_postedNs.load() == 0) {
                const int64_t now = nowNs();
                m_postedNs = now;
                QCoreApplication::postEvent(this, new StampEvent(now));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(m_periodMs));
        }
    });
}

UiStallMonitor::~UiStallMonitor()
{
    stop();
}

void UiStallMonitor::stop()
{
    if (!m_thread.joinable()) return;
    m_running = false;
    m_thread.join();
    // Joining first means the thread cannot post again, and `exchange(0)` claims the waiting stamp
    // so that a late `event()` skips it.
    if (const int64_t posted = m_postedNs.exchange(0)) note(posted, nowNs() - posted);
    QCoreApplication::removePostedEvents(this, kStamp);
}

bool UiStallMonitor::event(QEvent* e)
{
    if (e->type() != kStamp) return QObject::event(e);
    // After stop() an event handled late has already been counted.
    if (m_postedNs.exchange(0) != 0) {
        const int64_t posted = static_cast<StampEvent*>(e)->postedNs;
        note(posted, nowNs() - posted);
    }
    return true;
}

void UiStallMonitor::note(int64_t postedNs, int64_t waitNs)
{
    if (waitNs > m_longestNs) {
        m_longestNs = waitNs;
        m_longestAtNs = postedNs - m_startNs;
    }
    m_waitsNs.push_back(waitNs);
}

int UiStallMonitor::countOver(double ms) const
{
    return int(std::count_if(m_waitsNs.begin(), m_waitsNs.end(), [ms](int64_t w) { return w / 1e6 > ms; }));
}

double UiStallMonitor::quantileMs(double q) const
{
    if (m_waitsNs.empty()) return 0;
    std::vector<int64_t> sorted = m_waitsNs;
    // Nearest rank. With 5 waits and q 0.9, 0.9·4+0.5 = 4.1 gives index 4, the longest wait; `min`
    // clamps q above 1.
    const size_t at = std::min(sorted.size() - 1, size_t(q * double(sorted.size() - 1) + 0.5));
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(at), sorted.end());
    return sorted[at] / 1e6;
}

} // namespace bench
