// Pooled browser: process start-up, the tab session, event routing, tab recycling.
#include "browser.h"

#include "capture_job.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

namespace pagecapture {

namespace {
constexpr int kStartLimitMs = 20000; // launch to a ready tab
constexpr int kRecycleLimitMs = 10000; // a tab replacement
constexpr int kParkAfterMs = 1000; // idle time before the tab leaves its last page
} // namespace

Browser::Browser(const QString& executable, QObject* parent)
    : QObject(parent)
    , m_executable(executable)
{
    m_watchdog.setSingleShot(true);
    m_parkTimer.setSingleShot(true);
    connect(&m_parkTimer, &QTimer::timeout, this, &Browser::park);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { fail(QStringLiteral("browser not responding")); });
}

Browser::~Browser()
{
    shutdown(0);
}

void Browser::armWatchdog(int ms)
{
    m_watchdog.start(ms);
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
    m_pipe->setClosedHandler([this] { fail(QStringLiteral("browser exited")); });
    m_pipe->setEventHandler([this](const std::string& method, const std::string& session, Json& params) {
        onEvent(method, session, params);
    });
    armWatchdog(kStartLimitMs);
    sendBrowser("Browser.setDownloadBehavior", {{"behavior", "deny"}});
    attachFirstTab();
}

void Browser::attachFirstTab()
{
    // Captures run in a browser context of their own, kept in memory: cookies and cache never
    // touch the disk, and clearing them between captures is cheap. One context per browser (a
    // new one per capture would cost a renderer start each time).
    sendBrowser("Target.createBrowserContext", Json::object(), [this](Reply& r) {
        if (!r.ok) return fail(QStringLiteral("no browser context: ") + QString::fromStdString(r.error));
        m_contextId = r.result.value("browserContextId", std::string());
        // The browser-wide setting does not reach a context made later: downloads are refused
        // here too, so nothing a page sends is written anywhere.
        sendBrowser("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"browserContextId", m_contextId}});
        createTab();
    });
}

void Browser::createTab()
{
    sendBrowser("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", m_contextId}}, [this](Reply& r) {
        if (!r.ok) return fail(QStringLiteral("cannot open a tab: ") + QString::fromStdString(r.error));
        attachTarget(r.result.value("targetId", std::string()));
    });
}

void Browser::attachTarget(const std::string& targetId)
{
    m_targetId = targetId;
    sendBrowser("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, [this](Reply& r) {
        if (!r.ok) return fail(QStringLiteral("cannot attach to the tab: ") + QString::fromStdString(r.error));
        m_sessionId = r.result.value("sessionId", std::string());
        setUpSession();
    });
}

void Browser::setUpSession()
{
    m_viewWidth = m_viewHeight = m_scriptDisabled = -1; // a new tab has no emulation yet
    auto check = [this](Reply& r) {
        if (!r.ok) fail(QStringLiteral("tab set-up failed: ") + QString::fromStdString(r.error));
    };
    sendPage("Page.enable", Json::object(), check);
    sendPage("Page.setLifecycleEventsEnabled", {{"enabled", true}}, check);
    sendPage("Network.enable", Json::object(), check);
    // The session answers in order: the last reply means the tab is ready.
    sendPage("Inspector.enable", Json::object(), [this](Reply& r) {
        if (!r.ok) return fail(QStringLiteral("tab set-up failed: ") + QString::fromStdString(r.error));
        if (m_state == State::Dead) return;
        becomeIdle();
    });
}

void Browser::becomeIdle()
{
    m_watchdog.stop();
    m_state = State::Idle;
    m_wasReady = true;
    m_idleSince.start();
    if (!m_parked) m_parkTimer.start(kParkAfterMs);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_state == State::Idle && onIdle) onIdle(this);
        },
        Qt::QueuedConnection);
}

void Browser::run(CaptureJob* job)
{
    m_state = State::Busy;
    m_parkTimer.stop();
    m_job = job;
    job->begin(this);
}

void Browser::jobFinished(CaptureJob* job, bool tabClean)
{
    if (job != m_job) return;
    m_job = nullptr;
    if (m_state == State::Dead) return;
    if (tabClean)
        recycleTab();
    else
        replaceTab();
}

void Browser::recycleTab()
{
    // The next capture navigates the warm tab straight from the last page: a detour through
    // about:blank costs a renderer swap per capture and halved the throughput in measurements.
    // The tab is parked on about:blank only once the browser has been idle for a moment.
    sendPage("Network.clearBrowserCookies", Json::object());
    // Pages may have opened windows of their own: they go, only the capture tab stays.
    sendBrowser("Target.getTargets", Json::object(), [this](Reply& t) {
        if (!t.ok) return;
        for (const Json& info : t.result.value("targetInfos", Json::array())) {
            const std::string id = info.value("targetId", std::string());
            if (info.value("type", std::string()) == "page" && id != m_targetId
                && info.value("browserContextId", std::string()) == m_contextId)
                sendBrowser("Target.closeTarget", {{"targetId", id}});
        }
    });
    m_parked = false;
    becomeIdle();
}

void Browser::park()
{
    if (m_state != State::Idle || m_parked) return;
    m_parked = true;
    sendPage("Page.navigate", {{"url", "about:blank"}});
}

void Browser::replaceTab()
{
    m_state = State::Recycling;
    armWatchdog(kRecycleLimitMs);
    if (!m_targetId.empty()) sendBrowser("Target.closeTarget", {{"targetId", m_targetId}});
    m_targetId.clear();
    m_sessionId.clear(); // events of the old tab are ignored from here on
    m_parked = true; // a new tab starts blank
    createTab();
}

int Browser::sendPage(
    const std::string& method, Json params, DevToolsPipe::ReplyHandler onReply, DevToolsPipe::Preparer prepare)
{
    if (!m_pipe || m_sessionId.empty()) return 0;
    return m_pipe->send(method, std::move(params), m_sessionId, std::move(onReply), std::move(prepare));
}

int Browser::sendBrowser(const std::string& method, Json params, DevToolsPipe::ReplyHandler onReply)
{
    if (!m_pipe) return 0;
    return m_pipe->send(method, std::move(params), {}, std::move(onReply));
}

void Browser::emulate(int width, int height, bool scriptDisabled)
{
    if (width != m_viewWidth || height != m_viewHeight) {
        sendPage("Emulation.setDeviceMetricsOverride",
            {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
        m_viewWidth = width;
        m_viewHeight = height;
    }
    if (int(scriptDisabled) != m_scriptDisabled) {
        sendPage("Emulation.setScriptExecutionDisabled", {{"value", scriptDisabled}});
        m_scriptDisabled = int(scriptDisabled);
    }
}

void Browser::forget(int id)
{
    if (m_pipe && id) m_pipe->forget(id);
}

void Browser::onEvent(const std::string& method, const std::string& sessionId, Json& params)
{
    if (sessionId.empty()) {
        if (method == "Target.detachedFromTarget" && params.value("sessionId", std::string()) == m_sessionId
            && !m_sessionId.empty()) {
            m_sessionId.clear();
            if (m_job)
                m_job->tabLost(QStringLiteral("tab closed"));
            else if (m_state == State::Idle)
                replaceTab();
        }
        return;
    }
    if (sessionId != m_sessionId) return;
    if (method == "Page.javascriptDialogOpening") {
        // Nobody answers dialogs here: dismiss them, but let a page be left when it asks.
        const bool leave = params.value("type", std::string()) == "beforeunload";
        sendPage("Page.handleJavaScriptDialog", {{"accept", leave}});
        return;
    }
    if (method == "Inspector.targetCrashed") {
        if (m_job)
            m_job->tabLost(QStringLiteral("page crashed"));
        else if (m_state == State::Idle)
            replaceTab();
        return;
    }
    if (m_job) m_job->onPageEvent(method, params);
}

void Browser::fail(const QString& why)
{
    if (m_state == State::Dead) return;
    qCDebug(lcBrowser) << "browser" << m_process.pid << "given up:" << why;
    m_error = why;
    m_state = State::Dead;
    m_watchdog.stop();
    QPointer<CaptureJob> job = m_job;
    m_job = nullptr;
    shutdown(0);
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
        m_watchdog.stop();
    }
    m_parkTimer.stop();
    if (m_pipe) m_pipe->close(); // no handler runs after this
    endBrowser(m_process, graceMs);
}

} // namespace pagecapture
