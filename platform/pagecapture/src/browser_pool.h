// The process-wide pool of capture browsers: each capture runs in a tab of its own; the pool grows
// with the captures in flight, first in browsers, then in tabs per browser, up to a bound from cores
// and memory, and captures beyond it wait in a queue (their time-out starts when a tab takes them).
// Idle tabs are closed and idle browsers ended after a while.
#pragma once

#include "capture_job.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

namespace pagecapture {

class Browser;

class BrowserPool : public QObject {
    Q_OBJECT
public:
    /// The pool of this process, made on first use on the calling (UI) thread and ended with the
    /// application object.
    static BrowserPool* instance();
    /// Ends every browser now (also done when the application object goes).
    static void shutdownInstance();

    /// Queues a capture; the pool owns the job. Reports go to `sink` while `sinkAlive` lives.
    CaptureJob* submit(const CaptureRequest& request, CaptureSink* sink, std::weak_ptr<void> sinkAlive);

    int maxBrowsers() const { return m_maxBrowsers; }
    int maxTabsPerBrowser() const { return m_maxTabs; }
    int browserCount() const { return int(m_browsers.size()); }
    int queuedCount() const { return int(m_queue.size()); }
    /// Process ids of the live browsers.
    std::vector<pid_t> browserPids() const;

    struct Bound {
        int browsers = 1;
        int tabsPerBrowser = 1;
    };
    /// The bound from `cores` and `availableBytes` (0: unknown): browsers up to the cores, then
    /// tabs per browser, all within a share of the available memory.
    static Bound boundFor(int cores, qint64 availableBytes);
    /// The bound of this machine, with the environment's overrides (TAVRINE_CAPTURE_BROWSERS,
    /// TAVRINE_CAPTURE_TABS).
    static Bound configuredBound();

    ~BrowserPool() override;

private:
    BrowserPool();
    void schedule();
    void startBrowser();
    void onBrowserIdle(Browser* b);
    Browser* leastBusyWithIdleTab() const;
    void onBrowserDead(Browser* b);
    void giveUpStarting(const QString& why);
    void onJobFinished(CaptureJob* job);
    void noteSize();
    void retire(QObject* object);
    void closeIdleBrowsers();
    void shutdownAll();

    QString m_executable;
    QString m_findError;
    int m_maxBrowsers = 1;
    int m_maxTabs = 1;
    int m_idleLimitMs = 30000;
    std::vector<Browser*> m_browsers;
    std::deque<CaptureJob*> m_queue;
    std::vector<CaptureJob*> m_running;
    int m_startFailures = 0; ///< browsers in a row that died before they were ready
    QTimer m_backOff; ///< no browser is started while it runs (after a failed start)
    QString m_startError; ///< why starting failed, while captures are refused
    QElapsedTimer m_refusingSince; ///< valid while new captures fail at once (the browser does not start)
    int m_notedTabs = 0, m_notedMostTabs = 0, m_notedBrowsers = 0; ///< last logged size
    QTimer m_idleTimer;
};

} // namespace pagecapture
