// Pooled browser: process start-up, tabs and their sessions, event routing, tab reuse and trimming.
#include "browser.h"

#include "capture_job.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

namespace pagecapture {

namespace {
constexpr int kStartLimitMs = 20000; // launch to a ready tab
constexpr int kOpenLimitMs = 10000; // one more tab
constexpr int kTabIdleMs = 1000; // idle time before a tab leaves its last page, or is closed

} // namespace

// ---- Tab

Tab::Tab(Browser* browser)
    : QObject(browser)
    , m_browser(browser)
{
    m_openLimit.setSingleShot(true);
    m_idleTimer.setSingleShot(true);
    connect(
        &m_openLimit, &QTimer::timeout, this, [this] { m_browser->fail(QStringLiteral("browser not responding")); });
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { m_browser->onTabIdleTimer(this); });
}

void Tab::run(CaptureJob* job)
{
    m_state = State::Busy;
    m_idleTimer.stop();
    m_job = job;
    m_browser->noteActivity();
    job->begin(this);
}

void Tab::jobFinished(CaptureJob* job, bool tabClean)
{
    if (job != m_job) return;
    m_job = nullptr;
    if (m_state != State::Busy || m_browser->state() == Browser::State::Dead) return;
    if (!tabClean) {
        m_browser->closeTab(this);
        m_browser->tabFreed(nullptr);
        return;
    }
    // The next capture navigates the warm tab straight from the last page: a detour through
    // about:blank costs a renderer swap per capture and halved the throughput in measurements.
    sendPage("Network.clearBrowserCookies", Json::object());
    // Pages may have opened windows of their own: they go, only the capture tab stays.
    m_browser->sendBrowser("Target.getTargets", Json::object(), [self = QPointer<Tab>(this)](Reply& t) {
        if (!t.ok || !self) return;
        for (const Json& info : t.result.value("targetInfos", Json::array())) {
            const std::string id = info.value("targetId", std::string());
            if (info.value("type", std::string()) == "page" && id != self->m_targetId
                && info.value("browserContextId", std::string()) == self->m_contextId)
                self->m_browser->sendBrowser("Target.closeTarget", {{"targetId", id}});
        }
    });
    m_parked = false;
    m_browser->tabFreed(this);
}

int Tab::sendPage(
    const std::string& method, Json params, DevToolsPipe::ReplyHandler onReply, DevToolsPipe::Preparer prepare)
{
    if (!m_browser->m_pipe || m_sessionId.empty() || m_state == State::Closed) return 0;
    return m_browser->m_pipe->send(method, std::move(params), m_sessionId, std::move(onReply), std::move(prepare));
}

void Tab::forget(int id)
{
    m_browser->forget(id);
}

int Tab::emulate(int width, int height, bool scriptDisabled, DevToolsPipe::ReplyHandler onApplied)
{
    const bool metrics = width != m_viewWidth || height != m_viewHeight;
    const bool script = int(scriptDisabled) != m_scriptDisabled;
    int last = 0;
    if (metrics) {
        last = sendPage("Emulation.setDeviceMetricsOverride",
            {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}},
            script ? DevToolsPipe::ReplyHandler() : onApplied);
        m_viewWidth = width;
        m_viewHeight = height;
    }
    if (script) {
        last = sendPage("Emulation.setScriptExecutionDisabled", {{"value", scriptDisabled}}, onApplied);
        m_scriptDisabled = int(scriptDisabled);
    }
    return last;
}

// ---- Browser

Browser::Browser(const QString& executable, int maxTabs, QObject* parent)
    : QObject(parent)
    , m_executable(executable)
    , m_maxTabs(std::max(1, maxTabs))
{
    m_startLimit.setSingleShot(true);
    connect(&m_startLimit, &QTimer::timeout, this, [this] { fail(QStringLiteral("browser not responding")); });
}

Browser::~Browser()
{
    shutdown(0);
}

void Browser::start()
{
    QString error;
    if (!launchBrowser(m_executable, &m_process, &error)) {
        fail(error);
        return;
    }
    m_pipe = new DevToolsPipe(m_process.writeFd, m_process.readFd, this);
    // The pipe owns the descriptors now.
    m_process.writeFd = m_process.readFd = -1;
    m_pipe->setClosedHandler([this] {
        const QString how = exitDescription(m_process.pid);
        fail(how.isEmpty() ? QStringLiteral("browser exited") : QStringLiteral("browser exited (%1)").arg(how));
    });
    m_pipe->setEventHandler([this](const std::string& method, const std::string& session, Json& params) {
        onEvent(method, session, params);
    });
    m_startLimit.start(kStartLimitMs);
    sendBrowser("Browser.setDownloadBehavior", {{"behavior", "deny"}});
    openFirstTab();
}

void Browser::openFirstTab()
{
    noteActivity();
    auto* tab = new Tab(this);
    m_tabs.push_back(tab);
    setUpTab(tab);
}

bool Browser::openTab()
{
    if (m_state != State::Ready || int(m_tabs.size()) >= m_maxTabs) return false;
    noteActivity();
    auto* tab = new Tab(this);
    m_tabs.push_back(tab);
    tab->m_openLimit.start(kOpenLimitMs);
    setUpTab(tab);
    return true;
}

void Browser::setUpTab(Tab* tab)
{
    // Each tab has a browser context of its own: captures in flight side by side never share
    // cookies or storage, and clearing them after a capture touches no other tab. A context per
    // tab (not per capture) costs nothing per capture.
    QPointer<Tab> t(tab);
    sendBrowser("Target.createBrowserContext", Json::object(), [this, t](Reply& r) {
        if (!t) return;
        if (!r.ok) return fail(QStringLiteral("no browser context: ") + QString::fromStdString(r.error));
        t->m_contextId = r.result.value("browserContextId", std::string());
        // The browser-wide setting does not reach a context made later: downloads are refused
        // here too, so nothing a page sends is written anywhere.
        sendBrowser("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"browserContextId", t->m_contextId}});
        // A window of its own as well: the tab is never a background tab, which gets no frames
        // (measured: a screenshot of a background tab stalls until its time limit).
        sendBrowser("Target.createTarget",
            {{"url", "about:blank"}, {"browserContextId", t->m_contextId}, {"newWindow", true}}, [this, t](Reply& c) {
                if (!t) return;
                if (!c.ok) return fail(QStringLiteral("cannot open a tab: ") + QString::fromStdString(c.error));
                t->m_targetId = c.result.value("targetId", std::string());
                sendBrowser(
                    "Target.attachToTarget", {{"targetId", t->m_targetId}, {"flatten", true}}, [this, t](Reply& a) {
                        if (!t) return;
                        if (!a.ok)
                            return fail(QStringLiteral("cannot attach to the tab: ") + QString::fromStdString(a.error));
                        t->m_sessionId = a.result.value("sessionId", std::string());
                        auto check = [this](Reply& s) {
                            if (!s.ok) fail(QStringLiteral("tab set-up failed: ") + QString::fromStdString(s.error));
                        };
                        t->sendPage("Page.enable", Json::object(), check);
                        t->sendPage("Page.setLifecycleEventsEnabled", {{"enabled", true}}, check);
                        t->sendPage("Network.enable", Json::object(), check);
                        // The session answers in order: the last reply means the tab is ready.
                        t->sendPage("Inspector.enable", Json::object(), [this, t](Reply& s) {
                            if (!t) return;
                            if (!s.ok)
                                return fail(QStringLiteral("tab set-up failed: ") + QString::fromStdString(s.error));
                            tabReady(t);
                        });
                    });
            });
    });
}

void Browser::tabReady(Tab* tab)
{
    if (m_state == State::Dead || tab->m_state != Tab::State::Opening) return;
    tab->m_openLimit.stop();
    if (m_state == State::Starting) {
        m_startLimit.stop();
        m_state = State::Ready;
        m_wasReady = true;
    }
    tabFreed(tab);
}

void Browser::tabFreed(Tab* tab)
{
    if (tab) {
        tab->m_state = Tab::State::Idle;
        tab->m_idleSince.start();
        tab->m_idleTimer.start(kTabIdleMs);
    }
    if (countTabs(Tab::State::Busy) == 0 && countTabs(Tab::State::Opening) == 0) m_idleSince.start();
    notifyIdle();
}

void Browser::notifyIdle()
{
    if (m_idleNotifyQueued) return;
    m_idleNotifyQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_idleNotifyQueued = false;
            if (m_state == State::Ready && onIdle) onIdle(this);
        },
        Qt::QueuedConnection);
}

void Browser::noteActivity()
{
    m_idleSince.invalidate();
}

void Browser::onTabIdleTimer(Tab* tab)
{
    if (m_state != State::Ready || tab->m_state != Tab::State::Idle) return;
    if (m_tabs.size() > 1) {
        // Demand went down: the tab's renderer goes, one tab stays warm.
        closeTab(tab);
        return;
    }
    if (!tab->m_parked) {
        tab->m_parked = true;
        tab->sendPage("Page.navigate", {{"url", "about:blank"}});
    }
}

void Browser::closeTab(Tab* tab)
{
    auto it = std::find(m_tabs.begin(), m_tabs.end(), tab);
    if (it == m_tabs.end()) return;
    m_tabs.erase(it);
    tab->m_state = Tab::State::Closed;
    tab->m_openLimit.stop();
    tab->m_idleTimer.stop();
    tab->m_sessionId.clear(); // events of the tab are ignored from here on
    // Disposing of the context closes its tab and any window a page opened in it.
    if (!tab->m_contextId.empty())
        sendBrowser("Target.disposeBrowserContext", {{"browserContextId", tab->m_contextId}});
    else if (!tab->m_targetId.empty())
        sendBrowser("Target.closeTarget", {{"targetId", tab->m_targetId}});
    tab->deleteLater();
}

int Browser::countTabs(Tab::State state) const
{
    return int(std::count_if(m_tabs.begin(), m_tabs.end(), [state](const Tab* t) { return t->m_state == state; }));
}

Tab* Browser::idleTab() const
{
    if (m_state != State::Ready) return nullptr;
    for (Tab* t : m_tabs)
        if (t->m_state == Tab::State::Idle) return t;
    return nullptr;
}

bool Browser::isIdle() const
{
    return m_state == State::Ready && countTabs(Tab::State::Busy) == 0 && countTabs(Tab::State::Opening) == 0;
}

qint64 Browser::idleMs() const
{
    return isIdle() && m_idleSince.isValid() ? m_idleSince.elapsed() : 0;
}

int Browser::sendBrowser(const std::string& method, Json params, DevToolsPipe::ReplyHandler onReply)
{
    if (!m_pipe) return 0;
    return m_pipe->send(method, std::move(params), {}, std::move(onReply));
}

void Browser::forget(int id)
{
    if (m_pipe && id) m_pipe->forget(id);
}

Tab* Browser::tabBySession(const std::string& sessionId) const
{
    if (sessionId.empty()) return nullptr;
    for (Tab* t : m_tabs)
        if (t->m_sessionId == sessionId) return t;
    return nullptr;
}

void Browser::onEvent(const std::string& method, const std::string& sessionId, Json& params)
{
    if (sessionId.empty()) {
        if (method == "Target.detachedFromTarget") {
            if (Tab* tab = tabBySession(params.value("sessionId", std::string()))) {
                tab->m_sessionId.clear();
                if (tab->m_job) {
                    tab->m_job->tabLost(QStringLiteral("tab closed"));
                } else {
                    closeTab(tab);
                    tabFreed(nullptr);
                }
            }
        }
        return;
    }
    Tab* tab = tabBySession(sessionId);
    if (!tab) return;
    if (method == "Page.javascriptDialogOpening") {
        // Nobody answers dialogs here: dismiss them, but let a page be left when it asks.
        const bool leave = params.value("type", std::string()) == "beforeunload";
        tab->sendPage("Page.handleJavaScriptDialog", {{"accept", leave}});
        return;
    }
    if (method == "Inspector.targetCrashed") {
        if (tab->m_job) {
            tab->m_job->tabLost(QStringLiteral("page crashed"));
        } else {
            closeTab(tab);
            tabFreed(nullptr);
        }
        return;
    }
    if (tab->m_job) tab->m_job->onPageEvent(method, params);
}

void Browser::fail(const QString& why)
{
    if (m_state == State::Dead) return;
    qCDebug(lcBrowser) << "browser" << m_process.pid << "given up:" << why;
    m_error = why;
    m_state = State::Dead;
    m_startLimit.stop();
    std::vector<QPointer<CaptureJob>> jobs;
    for (Tab* t : m_tabs) {
        if (t->m_job) jobs.emplace_back(t->m_job);
        t->m_job = nullptr;
        t->m_state = Tab::State::Closed;
        t->m_openLimit.stop();
        t->m_idleTimer.stop();
        t->m_sessionId.clear();
        t->deleteLater();
    }
    m_tabs.clear();
    shutdown(0);
    // Every capture in flight in this browser fails; each reports once.
    for (const QPointer<CaptureJob>& job : jobs)
        if (job) job->browserLost(why);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (onDead) onDead(this);
        },
        Qt::QueuedConnection);
}

void Browser::requestClose()
{
    if (m_pipe && m_pipe->isOpen()) m_pipe->send("Browser.close", Json::object());
}

void Browser::shutdown(int graceMs)
{
    if (m_state != State::Dead) {
        m_state = State::Dead;
        m_startLimit.stop();
    }
    for (Tab* t : m_tabs) {
        t->m_openLimit.stop();
        t->m_idleTimer.stop();
    }
    if (m_pipe) m_pipe->close(); // no handler runs after this
    endBrowser(m_process, graceMs);
}

} // namespace pagecapture
