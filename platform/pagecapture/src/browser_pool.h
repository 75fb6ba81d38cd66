// The process-wide pool of capture browsers: one capture renders per browser at a time, the pool
// grows with the captures in flight up to a bound from cores and memory, and captures beyond it
// wait in a queue (their time-out starts when a browser takes them). Idle browsers are ended after
// a while.
#pragma once

#include "capture_job.h"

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
    int browserCount() const { return int(m_browsers.size()); }
    int queuedCount() const { return int(m_queue.size()); }
    /// Process ids of the live browsers.
    std::vector<pid_t> browserPids() const;

    /// The bound used when the environment does not set one (TAVRINE_CAPTURE_BROWSERS).
    static int defaultMaxBrowsers();

    ~BrowserPool() override;

private:
    BrowserPool();
    void schedule();
    void startBrowser();
    void onBrowserIdle(Browser* b);
    void onBrowserDead(Browser* b);
    void onJobFinished(CaptureJob* job);
    void retire(QObject* object);
    void closeIdleBrowsers();
    void shutdownAll();

    QString m_executable;
    QString m_findError;
    int m_maxBrowsers = 1;
    int m_idleLimitMs = 30000;
    std::vector<Browser*> m_browsers;
    std::deque<CaptureJob*> m_queue;
    std::vector<CaptureJob*> m_running;
    int m_startFailures = 0; ///< browsers in a row that died before their first capture
    QTimer m_idleTimer;
};

} // namespace pagecapture
