// One capture: its time-out from the moment a pool tab takes it, the page's load in that tab, the
// delay, the screenshot, and exactly one final outcome reported to its owner.
#pragma once

#include "capture_request.h"
#include "devtools_pipe.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pagecapture {

class Tab;

/// Receives a capture's reports. Every call arrives from the event loop of the owner's thread
/// (never from inside a call the owner made), and none after the job is detached.
class CaptureSink {
public:
    virtual void captureProgress(int percent) = 0;
    /// An informational status (code 0).
    virtual void captureStatus(const QString& text) = 0;
    /// The one final outcome; `image` is set when `code` is 1.
    virtual void captureFinished(int code, const QString& text, const CapturedImage& image) = 0;

protected:
    ~CaptureSink() = default;
};

class CaptureJob : public QObject {
    Q_OBJECT
public:
    /// Reports are queued through `dispatcher`'s event loop and dropped once `sinkAlive` has
    /// expired (the owner is gone).
    CaptureJob(CaptureRequest request, CaptureSink* sink, std::weak_ptr<void> sinkAlive, QObject* dispatcher,
        QObject* parent = nullptr);
    ~CaptureJob() override;

    const CaptureRequest& request() const { return m_request; }
    bool isFinished() const { return m_finished; }

    /// Ends the job at once with -3 when its address cannot be captured; true when it did.
    bool rejectUnsupported();
    /// The owner is gone: no more reports; work in a tab stops and the tab is replaced.
    void detach();

    // Driven by the pool and the browser.
    void begin(Tab* tab);
    void onPageEvent(const std::string& method, Json& params);
    void tabLost(const QString& why);
    void browserLost(const QString& why);
    /// The pool cannot provide a browser at all.
    void failToStart(const QString& why);

    /// Runs once when the job has finished (or was detached), for the pool to drop it.
    std::function<void(CaptureJob*)> onFinished;

private:
    enum class Phase { Queued, Navigating, Loading, Delaying, Shooting, Done };

    void onTimeout();
    void onLoaded();
    void shoot(bool forced);
    void onShot(Reply& reply, bool forced);
    void finish(int code, const QString& text, bool tabClean, CapturedImage image = {});
    void post(std::function<void(CaptureSink*)> report);
    DevToolsPipe::ReplyHandler guarded(std::function<void(Reply&)> handler);
    void navigate();
    void progress(int percent);
    void status(const QString& text);
    void networkProgress();

    CaptureRequest m_request;
    QString m_url; ///< normalized
    CaptureSink* m_sink;
    std::weak_ptr<void> m_sinkAlive;
    QPointer<QObject> m_dispatcher;
    QPointer<Tab> m_tab;
    Phase m_phase = Phase::Queued;
    bool m_finished = false;
    std::string m_loaderId;
    std::string m_frameId;
    bool m_navigateAnswered = false;
    std::vector<std::string> m_earlyLoads;
    int m_requestsStarted = 0;
    int m_requestsDone = 0;
    int m_progress = -1;
    QElapsedTimer m_sinceProgress;
    QTimer m_timeout; ///< the caller's time-out, running since a tab took the capture
    QTimer m_delay; ///< the wait after the page has loaded
    QTimer m_shotLimit; ///< bounds the screenshot itself
    int m_pendingId = 0; ///< the command whose answer is awaited
};

} // namespace pagecapture
