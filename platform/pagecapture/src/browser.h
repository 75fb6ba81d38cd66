// One pooled browser process and its tabs: start-up, each tab's session, browser context and
// window, routing of page events to the capture that runs in a tab, and reusing, closing or
// trimming tabs afterwards.
#pragma once

#include "browser_process.h"
#include "devtools_pipe.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace pagecapture {

class Browser;
class CaptureJob;

/// One tab of a browser, in a browser context and a window of its own: cookies and cache stay in
/// memory and are never shared by two captures in flight, a renderer crash stays in its tab, and
/// the tab is always its window's front tab, so it renders and can be shot while its neighbours
/// are shot too. A tab runs one capture at a time.
class Tab : public QObject {
    Q_OBJECT
public:
    enum class State { Opening, Idle, Busy, Closed };

    State state() const { return m_state; }
    Browser* browser() const { return m_browser; }

    /// Runs `job` in the tab (the tab must be Idle).
    void run(CaptureJob* job);
    /// Called by the running job when it is over. A clean tab is kept for the next capture; any
    /// other is closed with its context (the pool opens tabs as captures need them).
    void jobFinished(CaptureJob* job, bool tabClean);

    /// A command to the tab's session; 0 when the tab or its browser is gone.
    int sendPage(const std::string& method, Json params, DevToolsPipe::ReplyHandler onReply = {},
        DevToolsPipe::Preparer prepare = {});
    void forget(int id);

    /// Page emulation for the next capture; commands are sent only when the tab's current
    /// settings differ (a warm tab keeps them from the last capture). Answers the id of the last
    /// command sent, whose reply goes to `onApplied`, or 0 when nothing had to change.
    int emulate(int width, int height, bool scriptDisabled, DevToolsPipe::ReplyHandler onApplied);

private:
    friend class Browser;
    explicit Tab(Browser* browser);

    Browser* m_browser;
    State m_state = State::Opening;
    std::string m_contextId;
    std::string m_targetId;
    std::string m_sessionId;
    QPointer<CaptureJob> m_job;
    QElapsedTimer m_idleSince;
    QTimer m_openLimit; ///< bounds the opening of the tab
    QTimer m_idleTimer; ///< an idle tab is parked, or closed when the browser has others
    bool m_parked = true; ///< the tab shows about:blank
    int m_viewWidth = -1, m_viewHeight = -1; ///< the tab's emulated viewport (-1: not set)
    int m_scriptDisabled = -1;
};

class Browser : public QObject {
    Q_OBJECT
public:
    enum class State { Starting, Ready, Dead };

    /// `maxTabs`: the most tabs the browser holds at once.
    Browser(const QString& executable, int maxTabs, QObject* parent = nullptr);
    ~Browser() override;

    /// Launches the process and opens its first tab; becomes Ready or Dead (see the callbacks).
    void start();
    State state() const { return m_state; }
    pid_t pid() const { return m_process.pid; }
    QString lastError() const { return m_error; }
    /// True once the browser has been ready for a capture at least once.
    bool wasReady() const { return m_wasReady; }

    int tabCount() const { return int(m_tabs.size()); }
    int maxTabs() const { return m_maxTabs; }
    int countTabs(Tab::State state) const;
    /// An idle tab, or null.
    Tab* idleTab() const;
    /// Opens one more tab when below the bound; false otherwise.
    bool openTab();
    /// Ready, with no capture in any tab and no tab opening.
    bool isIdle() const;
    /// How long the browser has been idle (0 unless it is).
    qint64 idleMs() const;

    /// A command to the browser itself.
    int sendBrowser(const std::string& method, Json params, DevToolsPipe::ReplyHandler onReply = {});
    void forget(int id);

    /// Asks the browser to close, then ends its process group, reaps it and removes its profile
    /// after at most `graceMs`. Idempotent; the browser is Dead afterwards.
    void shutdown(int graceMs);
    /// Sends the close command without waiting (first half of a shutdown of many browsers).
    void requestClose();

    std::function<void(Browser*)> onIdle; ///< a tab became free (after opening or a capture)
    std::function<void(Browser*)> onDead; ///< the process is gone or was given up

private:
    friend class Tab;
    void openFirstTab();
    void setUpTab(Tab* tab);
    void tabReady(Tab* tab);
    void tabFreed(Tab* tab);
    void closeTab(Tab* tab);
    void onTabIdleTimer(Tab* tab);
    void fail(const QString& why);
    void onEvent(const std::string& method, const std::string& sessionId, Json& params);
    Tab* tabBySession(const std::string& sessionId) const;
    void notifyIdle();
    void noteActivity();

    QString m_executable;
    int m_maxTabs;
    BrowserProcess m_process;
    DevToolsPipe* m_pipe = nullptr;
    State m_state = State::Starting;
    QString m_error;
    std::vector<Tab*> m_tabs;
    QTimer m_startLimit; ///< bounds start-up
    QElapsedTimer m_idleSince;
    bool m_wasReady = false;
    bool m_idleNotifyQueued = false;
};

} // namespace pagecapture
