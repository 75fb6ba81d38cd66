// One capture in a pool tab, from Page.navigate to the screenshot.
#include "capture_job.h"

#include "browser.h"
#include "capture_image.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pagecapture {

namespace {

constexpr int kProgressIntervalMs = 100; // progress reports are thinned to about ten a second
constexpr int kShotLimitMs = 15000; // a screenshot of a loaded page
constexpr int kForcedShotLimitMs = 5000; // a screenshot of whatever a late page shows

const QString kTextSuccess = QStringLiteral("The snapshot is successfully taken");
const QString kTextTimeout = QStringLiteral("Time is out before taking a snapshot");
const QString kTextOpenFailed = QStringLiteral("Fail to open the URL");
const QString kTextSaveFailed = QStringLiteral("Fail to save to file");
const QString kTextShotFailed = QStringLiteral("Fail to take the snapshot of the page");

// Appends the reason in parentheses, e.g. "Fail to open the URL (address not supported)"; an empty
// reason leaves the text as it is.
QString withReason(const QString& text, const QString& reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral(" (") + reason + QLatin1Char(')');
}

// A side of 0 or less takes the fallback and larger sides are capped: for the width, 0 gives 1024
// and 20000 gives 16384.
int clampSide(int v, int fallback)
{
    return v <= 0 ? fallback : std::min(v, kMaxCaptureSide);
}

} // namespace

QString normalizeCaptureUrl(const QString& url)
{
    const QString text = url.trimmed();
    if (text.isEmpty()) return {};
    // A scheme is letters, digits, "+", "-", "." before a colon; "host:port/..." is not one.
    static const QRegularExpression schemeRe(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):(.*)$"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression portRe(
        QStringLiteral("^\\d+(?:[/?#].*)?$"), QRegularExpression::DotMatchesEverythingOption);
    const auto m = schemeRe.match(text);
    if (!m.hasMatch() || portRe.match(m.captured(2)).hasMatch()) return QStringLiteral("http://") + text;
    const QString scheme = m.captured(1).toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file"))
        return text;
    return {};
}

CaptureJob::CaptureJob(
    CaptureRequest request, CaptureSink* sink, std::weak_ptr<void> sinkAlive, QObject* dispatcher, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_sink(sink)
    , m_sinkAlive(std::move(sinkAlive))
    , m_dispatcher(dispatcher)
{
    // An empty m_url is kept as it is; the job is ended later by rejectUnsupported or begin.
    m_url = normalizeCaptureUrl(m_request.url);
    if (m_request.timeoutMs <= 0) m_request.timeoutMs = kDefaultTimeoutMs;
    m_request.jpegQuality = std::clamp(m_request.jpegQuality, 0, 100);
    m_request.delayMs = std::max(0, m_request.delayMs);
    // Every timer fires once. The delay timer takes the shot, and the shot limit ends the job with
    // a failure when no picture has come.
    for (QTimer* t : {&m_timeout, &m_delay, &m_shotLimit})
        t->setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &CaptureJob::onTimeout);
    connect(&m_delay, &QTimer::timeout, this, [this] { shoot(false); });
    connect(&m_shotLimit, &QTimer::timeout, this, [this] {
        finish(kCodeShotFailed, withReason(kTextShotFailed, QStringLiteral("no picture from the browser")), false);
    });
}

CaptureJob::~CaptureJob() = default;

void CaptureJob::post(std::function<void(CaptureSink*)> report)
{
    // Nothing is queued without a living owner and dispatcher. The lambda copies the sink pointer
    // and the weak reference and checks it again on arrival, because the owner may go away while
    // the report waits in the queue.
    if (!m_sink || !m_dispatcher || m_sinkAlive.expired()) return;
    CaptureSink* sink = m_sink;
    QMetaObject::invokeMethod(
        m_dispatcher.data(),
        [sink, alive = m_sinkAlive, report = std::move(report)] {
            if (alive.expired()) return;
            report(sink);
        },
        Qt::QueuedConnection);
}

DevToolsPipe::ReplyHandler CaptureJob::guarded(std::function<void(Reply&)> handler)
{
    // The reply may arrive after the job was destroyed (the QPointer is null) or after it
    // finished; in both cases the handler is skipped.
    return [self = QPointer<CaptureJob>(this), handler = std::move(handler)](Reply& r) {
        if (!self || self->m_finished) return;
        handler(r);
    };
}

void CaptureJob::progress(int percent)
{
    percent = std::clamp(percent, 0, 100);
    // Progress only rises. A value arriving within 100 ms of the last report is dropped unless it
    // is the first or 100. A dropped value is not resent; the next higher one reaches the sink
    // instead.
    if (percent <= m_progress) return;
    if (m_progress >= 0 && percent < 100 && m_sinceProgress.isValid()
        && m_sinceProgress.elapsed() < kProgressIntervalMs)
        return;
    m_progress = percent;
    m_sinceProgress.start();
    post([percent](CaptureSink* s) { s->captureProgress(percent); });
}

void CaptureJob::status(const QString& text)
{
    post([text](CaptureSink* s) { s->captureStatus(text); });
}

bool CaptureJob::rejectUnsupported()
{
    if (!m_url.isEmpty()) return false;
    finish(kCodeOpenFailed, withReason(kTextOpenFailed, QStringLiteral("address not supported")), true);
    return true;
}

void CaptureJob::begin(Tab* tab)
{
    if (m_finished) return;
    m_tab = tab;
    m_phase = Phase::Navigating;
    // The time-out measures the page, not the wait for a free tab: a capture queued behind
    // others on a small machine must not fail a page that loads in time.
    m_timeout.start(m_request.timeoutMs);
    progress(0);
    if (m_url.isEmpty())
        return finish(kCodeOpenFailed, withReason(kTextOpenFailed, QStringLiteral("address not supported")), true);
    status(QStringLiteral("Loading page"));
    const int w = clampSide(m_request.snapWidth, kDefaultViewportWidth);
    const int h = clampSide(m_request.snapHeight, kDefaultViewportHeight);
    // The page handles emulation and the browser handles navigation: only the emulation's answer
    // makes sure that the new document starts with it (a script switched off must not run).
    m_pendingId = tab->emulate(w, h, !m_request.script, guarded([this](Reply&) { navigate(); }));
    // With no emulation command pending (id 0), navigation starts at once.
    if (!m_pendingId) navigate();
}

void CaptureJob::navigate()
{
    if (m_finished || !m_tab) return;
    m_pendingId = m_tab->sendPage("Page.navigate", {{"url", m_url.toStdString()}}, guarded([this](Reply& r) {
        // A failed command is reported with the tab not clean. A page the browser answered with an
        // errorText is reported with a clean tab.
        if (!r.ok) return finish(kCodeOpenFailed, withReason(kTextOpenFailed, QString::fromStdString(r.error)), false);
        const std::string errorText = r.result.value("errorText", std::string());
        if (!errorText.empty())
            return finish(kCodeOpenFailed, withReason(kTextOpenFailed, QString::fromStdString(errorText)), true);
        // Later load events are matched against this loader id. If it is already among the early
        // loads, the load event came before this answer.
        m_loaderId = r.result.value("loaderId", std::string());
        m_frameId = r.result.value("frameId", std::string());
        m_navigateAnswered = true;
        m_phase = Phase::Loading;
        progress(20);
        // A navigation within the document has no loader and no load event of its own.
        if (m_loaderId.empty() || std::find(m_earlyLoads.begin(), m_earlyLoads.end(), m_loaderId) != m_earlyLoads.end())
            onLoaded();
    }));
    // An id of 0 means nothing was sent, so the job fails now instead of at its time-out.
    if (!m_pendingId) finish(kCodeShotFailed, withReason(kTextShotFailed, QStringLiteral("browser not ready")), false);
}

void CaptureJob::onPageEvent(const std::string& method, Json& params)
{
    if (m_finished) return;
    if (method == "Page.lifecycleEvent") {
        const std::string name = params.value("name", std::string());
        const std::string loader = params.value("loaderId", std::string());
        if (name == "load") {
            if (!m_navigateAnswered) {
                // A load may overtake the navigation's answer, which names our loader; loads
                // of the blank page before it may arrive here too.
                if (m_earlyLoads.size() < 16) m_earlyLoads.push_back(loader);
            } else if (loader == m_loaderId) {
                onLoaded();
            }
        } else if (name == "DOMContentLoaded" && m_navigateAnswered && loader == m_loaderId) {
            progress(60);
        }
        return;
    }
    // Requests are counted in every phase, but they move progress only while Loading.
    if (method == "Network.requestWillBeSent") {
        ++m_requestsStarted;
        networkProgress();
    } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
        ++m_requestsDone;
        networkProgress();
    }
}

void CaptureJob::networkProgress()
{
    if (m_phase != Phase::Loading) return;
    // Worked example: 3 of 10 requests done gives 20 + 55 * 3 / 10 = 36. Done is capped at
    // started, which keeps the value within 20..75, and started is at least 1 to avoid dividing by
    // zero.
    const int started = std::max(1, m_requestsStarted);
    progress(20 + 55 * std::min(m_requestsDone, started) / started);
}

void CaptureJob::onLoaded()
{
    // Only the first load in the Loading phase goes on, so a second load event or the early-load
    // path cannot take the shot twice.
    if (m_phase != Phase::Loading) return;
    m_phase = Phase::Delaying;
    progress(80);
    status(QStringLiteral("Page loaded"));
    if (m_request.delayMs > 0)
        m_delay.start(m_request.delayMs);
    else
        shoot(false);
}

void CaptureJob::shoot(bool forced)
{
    if (m_finished || !m_tab) return;
    m_phase = Phase::Shooting;
    // From here the caller's time-out no longer applies; the shot limit (15 s, or 5 s for a forced
    // shot) bounds the rest.
    m_timeout.stop();
    m_delay.stop();
    m_shotLimit.start(forced ? kForcedShotLimitMs : kShotLimitMs);
    if (!forced) progress(90);
    status(QStringLiteral("Taking snapshot"));
    m_pendingId = m_tab->sendPage("Page.getLayoutMetrics", Json::object(), guarded([this, forced](Reply& r) {
        if (!r.ok || !m_tab)
            return finish(kCodeShotFailed, withReason(kTextShotFailed, QString::fromStdString(r.error)), false);
        const int vw = clampSide(m_request.snapWidth, kDefaultViewportWidth);
        const int vh = clampSide(m_request.snapHeight, kDefaultViewportHeight);
        int height = vh;
        bool beyond = false;
        // With snapAsImageSize the shot is exactly the viewport. Otherwise its height follows the
        // content, preferring cssContentSize, and is never less than the viewport. For example, a
        // 3000.4 px page in a 1024 x 768 viewport gives ceil(3000.4) = 3001 when that is within
        // 16384 and kMaxCapturePixels / 1024. beyond then becomes true, so the part below the
        // viewport is taken too.
        if (!m_request.snapAsImageSize) {
            const Json& content
                = r.result.contains("cssContentSize") ? r.result["cssContentSize"] : r.result["contentSize"];
            const double contentHeight = content.is_object() ? content.value("height", 0.0) : 0.0;
            const qint64 byPixels = kMaxCapturePixels / vw;
            height = int(
                std::min<qint64>({qint64(std::ceil(std::max<double>(contentHeight, vh))), kMaxCaptureSide, byPixels}));
            beyond = height > vh;
        }
        Json clip = {{"x", 0}, {"y", 0}, {"width", vw}, {"height", height}, {"scale", 1}};
        m_pendingId = m_tab->sendPage("Page.captureScreenshot",
            {{"format", "jpeg"}, {"quality", m_request.jpegQuality}, {"clip", clip}, {"captureBeyondViewport", beyond},
                {"fromSurface", true}},
            guarded([this, forced](Reply& shot) { onShot(shot, forced); }), decodeScreenshotReply);
    }));
}

void CaptureJob::onShot(Reply& reply, bool forced)
{
    if (!reply.ok || reply.payload.isEmpty()) {
        const QString why = reply.ok ? QStringLiteral("unreadable picture") : QString::fromStdString(reply.error);
        return finish(kCodeShotFailed, withReason(kTextShotFailed, why), false);
    }
    CapturedImage image;
    image.jpeg = std::move(reply.payload);
    image.size = QSize(reply.result.value("width", 0), reply.result.value("height", 0));
    // A forced shot may catch a page still loading, so its tab is not reported clean; the image
    // still counts as a success.
    finish(kCodeSuccess, kTextSuccess, !forced, std::move(image));
}

void CaptureJob::onTimeout()
{
    switch (m_phase) {
    case Phase::Queued: // the timer only runs once a browser has taken the capture
        return;
    case Phase::Navigating:
    case Phase::Loading:
    case Phase::Delaying:
        if (m_request.forceSnap) return shoot(true);
        return finish(kCodeTimeout, kTextTimeout, false);
    // The shot limit governs a running screenshot, and a finished job ignores the timer.
    case Phase::Shooting:
    case Phase::Done:
        return;
    }
}

void CaptureJob::tabLost(const QString& why)
{
    finish(kCodeShotFailed, withReason(kTextShotFailed, why), false);
}

void CaptureJob::browserLost(const QString& why)
{
    // The tab belonged to the lost browser, so it is dropped before finish and never handed back.
    m_tab = nullptr;
    finish(kCodeShotFailed, withReason(kTextShotFailed, why), false);
}

void CaptureJob::failToStart(const QString& why)
{
    finish(kCodeShotFailed, withReason(kTextShotFailed, why), true);
}

void CaptureJob::finish(int code, const QString& text, bool tabClean, CapturedImage image)
{
    // This guard makes the outcome unique. Timers, late replies and losses may all call here, but
    // only the first call counts.
    if (m_finished) return;
    m_finished = true;
    m_phase = Phase::Done;
    m_timeout.stop();
    m_delay.stop();
    m_shotLimit.stop();

    QString finalText = text;
    if (code == kCodeSuccess) {
        // A target of "*" keeps the image in memory for the sink. Any other target is written to
        // that path, and a failed write turns the success into -2 with its reason.
        if (m_request.target == QLatin1String("*")) {
            status(QStringLiteral("Captured in memory succeeded"));
        } else {
            QString why;
            if (!writeImageFile(image, m_request.target, m_request.jpegQuality, &why)) {
                code = kCodeSaveFailed;
                finalText = withReason(kTextSaveFailed, why);
            } else {
                status(QStringLiteral("Saved to file"));
            }
        }
        if (code == kCodeSuccess) progress(100);
    }
    // A failed outcome never carries an image.
    if (code != kCodeSuccess) image = {};
    post([code, finalText, image = std::move(image)](CaptureSink* s) { s->captureFinished(code, finalText, image); });

    if (Tab* t = m_tab) {
        // m_tab is cleared before jobFinished, so any call back into this job finds no tab.
        m_tab = nullptr;
        t->jobFinished(this, tabClean);
    }
    // onFinished runs last, so the pool may drop the job once everything else here is done.
    if (onFinished) onFinished(this);
}

void CaptureJob::detach()
{
    // The sink is forgotten first, so no later post reaches it.
    m_sink = nullptr;
    m_sinkAlive.reset();
    if (m_finished) return;
    m_finished = true;
    m_phase = Phase::Done;
    m_timeout.stop();
    m_delay.stop();
    m_shotLimit.stop();
    if (Tab* t = m_tab) {
        m_tab = nullptr;
        // Unlike finish, nothing is posted, and the tab is never reported clean because the page
        // may still be working in it.
        t->jobFinished(this, false);
    }
    if (onFinished) onFinished(this);
}

} // namespace pagecapture
