// One pooled browser process with its one warm tab: start-up, the tab's session, routing of
// page events to the capture that runs in it, and reusing or replacing the tab afterwards.
#pragma once

#include "browser_process.h"
#include "devtools_pipe.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>

namespace pagecapture {

class CaptureJob;

class Browser : public QObject {
    Q_OBJECT
public:
    enum class State { Starting, Idle, Busy, Recycling, Dead };

    explicit Browser(const QString& executable, QObject* parent = nullptr);
    ~Browser() override;

    /// Launches the process and prepares its tab; becomes Idle or Dead (see the callbacks).
    void start();
    State state() const { return m_state; }
    pid_t pid() const { return m_process.pid; }
    QString lastError() const { return m_error; }
    /// True once the browser has been ready for a capture at least once.
    bool wasReady() const { return m_wasReady; }
    /// How long the browser has been idle (0 unless Idle).
    qint64 idleMs() const { return m_state == State::Idle && m_idleSince.isValid() ? m_idleSince.elapsed() : 0; }

    /// Runs `job` in the tab (the browser must be Idle).
    void run(CaptureJob* job);
    /// Called by the running job when it is over. A clean tab is reset and reused; any other is
    /// closed and replaced.
    void jobFinished(CaptureJob* job, bool tabClean);

    /// A command to the tab's session.
    int sendPage(const std::string& method, Json params, DevToolsPipe::ReplyHandler onReply = {},
        DevToolsPipe::Preparer prepare = {});
    /// A command to the browser itself.
    int sendBrowser(const std::string& method, Json params, DevToolsPipe::ReplyHandler onReply = {});
    void forget(int id);

    /// Page emulation for the next capture; commands are sent only when the tab's current
    /// settings differ (a warm tab keeps them from the last capture).
    void emulate(int width, int height, bool scriptDisabled);

    /// Asks the browser to close, then ends its process group, reaps it and removes its profile
    /// after at most `graceMs`. Idempotent; the browser is Dead afterwards.
    void shutdown(int graceMs);
    /// Sends the close command without waiting (first half of a shutdown of many browsers).
    void requestClose();

    std::function<void(Browser*)> onIdle; ///< ready for a capture (after start-up or recycling)
    std::function<void(Browser*)> onDead; ///< the process is gone or was given up

private:
    void attachFirstTab();
    void createTab();
    void attachTarget(const std::string& targetId);
    void setUpSession();
    void recycleTab();
    void replaceTab();
    void park();
    void becomeIdle();
    void fail(const QString& why);
    void onEvent(const std::string& method, const std::string& sessionId, Json& params);
    void armWatchdog(int ms);

    QString m_executable;
    BrowserProcess m_process;
    DevToolsPipe* m_pipe = nullptr;
    State m_state = State::Starting;
    QString m_error;
    std::string m_contextId;
    std::string m_targetId;
    std::string m_sessionId;
    QPointer<CaptureJob> m_job;
    QTimer m_watchdog; ///< bounds start-up and tab recycling
    QElapsedTimer m_idleSince;
    bool m_wasReady = false;
    bool m_parked = true; ///< the tab shows about:blank
    int m_viewWidth = -1, m_viewHeight = -1; ///< the tab's emulated viewport (-1: not set)
    int m_scriptDisabled = -1;
    QTimer m_parkTimer;
};

} // namespace pagecapture
