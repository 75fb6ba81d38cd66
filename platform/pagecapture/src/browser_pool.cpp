// Browser pool: scheduling of captures onto tabs, growth in browsers and tabs, replacement and idle
// shutdown.
#include "browser_pool.h"

#include "browser.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

namespace pagecapture {

namespace {

BrowserPool* s_pool = nullptr;

// A browser's own processes, and what each tab with a rendered page adds. Measured as proportional
// set sizes over pages 600-3500 px tall with full-page screenshots: eight browsers with one tab
// each peaked at 2.5 GB, with four tabs each at 4.5 GB (this model: 2.4 and 4.8 GB). Since the
// windows no longer preload the address bar's popups, eight browsers with four tabs each peaked at
// 2.8 GB and six with six at 2.4 GB: the model leaves room to spare.
constexpr qint64 kBrowserBytes = qint64(200) << 20;
constexpr qint64 kTabBytes = qint64(100) << 20;
constexpr int kHardMaxBrowsers = 16;
// Tabs let the waiting phases of captures (navigation, slow servers, the delay) overlap, so their
// number per browser follows the captures waiting, up to what the memory model allows. Measured at
// 32 captures on 6 CPUs, six tabs per browser against four: 1000 ms after each load, 20.7 against
// 17.5 pages/s (the CPUs 83 % busy against 78 %); with no delay, 31.6 against 29.4 (thumbnails) and
// 27.2 against 24.1 (full size) with the CPUs 98 % busy either way. (While every window still ran
// the address bar's popup pages, more tabs had cost pages per second.)
constexpr int kHardMaxTabs = 16;
// Without a memory figure: the tabs per browser that were measured safe at one browser per core.
constexpr int kTabsMemoryUnknown = 4;
// A browser that cannot start (missing libraries, an unusable profile folder) dies at once: the
// next start waits a little longer each time, and after a few the waiting captures fail with the
// reason, and so does every capture for a while, instead of the pool relaunching without pause.
constexpr int kMaxStartFailures = 3; // browsers in a row that never became ready
constexpr int kFirstBackOffMs = 250; // doubled after each further failed start
constexpr int kRefuseMs = 5000; // after giving up, new captures fail at once for this long
constexpr int kCloseGraceMs = 1000; // a closing browser's time to leave on its own

qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> lines = meminfo.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("MemAvailable:")) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2) return parts[1].toLongLong() * 1024;
        }
    }
    return 0;
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

} // namespace

BrowserPool::Bound BrowserPool::boundFor(int cores, qint64 availableBytes)
{
    Bound bound;
    bound.browsers = std::clamp(cores, 1, kHardMaxBrowsers);
    bound.tabsPerBrowser = kTabsMemoryUnknown;
    if (availableBytes > 0) {
        // Half of the available memory: the program holds the pictures too, and others run.
        const qint64 budget = availableBytes / 2;
        bound.browsers = int(std::clamp<qint64>(budget / (kBrowserBytes + kTabBytes), 1, bound.browsers));
        const qint64 perBrowser = budget / bound.browsers;
        bound.tabsPerBrowser = int(std::clamp<qint64>((perBrowser - kBrowserBytes) / kTabBytes, 1, kHardMaxTabs));
    }
    return bound;
}

BrowserPool::Bound BrowserPool::configuredBound()
{
    Bound bound = boundFor(QThread::idealThreadCount(), availableMemory());
    const int browsers = envInt("TAVRINE_CAPTURE_BROWSERS", 0);
    const int tabs = envInt("TAVRINE_CAPTURE_TABS", 0);
    if (browsers > 0) {
        bound.browsers = std::min(browsers, 64);
        // A browser count alone keeps one capture per browser, so that the count bounds the
        // captures in flight as it always has.
        if (tabs <= 0) bound.tabsPerBrowser = 1;
    }
    if (tabs > 0) bound.tabsPerBrowser = std::min(tabs, kHardMaxTabs);
    return bound;
}

BrowserPool* BrowserPool::instance()
{
    if (!s_pool) {
        s_pool = new BrowserPool();
        qAddPostRoutine(&BrowserPool::shutdownInstance);
    }
    return s_pool;
}

void BrowserPool::shutdownInstance()
{
    delete std::exchange(s_pool, nullptr);
}

BrowserPool::BrowserPool()
{
    m_executable = findBrowserExecutable(&m_findError);
    const Bound bound = configuredBound();
    m_maxBrowsers = bound.browsers;
    m_maxTabs = bound.tabsPerBrowser;
    m_idleLimitMs = std::max(0, envInt("TAVRINE_CAPTURE_IDLE_MS", 30000));
    m_idleTimer.setInterval(std::clamp(m_idleLimitMs / 2, 50, 5000));
    connect(&m_idleTimer, &QTimer::timeout, this, &BrowserPool::closeIdleBrowsers);
    m_backOff.setSingleShot(true);
    connect(&m_backOff, &QTimer::timeout, this, &BrowserPool::schedule);
    sweepStaleProfiles();
}

BrowserPool::~BrowserPool()
{
    shutdownAll();
}

CaptureJob* BrowserPool::submit(const CaptureRequest& request, CaptureSink* sink, std::weak_ptr<void> sinkAlive)
{
    auto* job = new CaptureJob(request, sink, std::move(sinkAlive), this, this);
    job->onFinished = [this](CaptureJob* j) { onJobFinished(j); };
    if (job->rejectUnsupported()) return job;
    if (m_refusingSince.isValid() && m_refusingSince.elapsed() < kRefuseMs) {
        job->failToStart(m_startError);
        return job;
    }
    m_refusingSince.invalidate();
    m_queue.push_back(job);
    schedule();
    return job;
}

std::vector<pid_t> BrowserPool::browserPids() const
{
    std::vector<pid_t> pids;
    for (Browser* b : m_browsers)
        if (b->pid() > 0) pids.push_back(b->pid());
    return pids;
}

Browser* BrowserPool::leastBusyWithIdleTab() const
{
    Browser* best = nullptr;
    int bestBusy = 0;
    for (Browser* b : m_browsers) {
        if (!b->idleTab()) continue;
        const int busy = b->countTabs(Tab::State::Busy);
        if (!best || busy < bestBusy) {
            best = b;
            bestBusy = busy;
        }
    }
    return best;
}

void BrowserPool::schedule()
{
    if (m_executable.isEmpty()) {
        while (!m_queue.empty()) {
            CaptureJob* job = m_queue.front();
            m_queue.pop_front();
            job->failToStart(m_findError);
        }
        return;
    }
    // Free tabs first, on the browser with the fewest captures (each browser composites and
    // encodes its screenshots in its own processes).
    while (!m_queue.empty()) {
        Browser* b = leastBusyWithIdleTab();
        if (!b) break;
        CaptureJob* job = m_queue.front();
        m_queue.pop_front();
        m_running.push_back(job);
        b->idleTab()->run(job);
    }
    // Tabs being opened (a starting browser opens one) take queued captures soon.
    int coming = 0;
    for (Browser* b : m_browsers)
        coming += b->countTabs(Tab::State::Opening);
    int needed = int(m_queue.size()) - coming;
    // More browsers first (each shoots in parallel with the others), then more tabs in each; no
    // browser is started while the pool backs off after a failed start.
    while (needed > 0 && int(m_browsers.size()) < m_maxBrowsers && !m_backOff.isActive()) {
        startBrowser();
        --needed;
    }
    // Tabs are spread evenly: a browser still starting gets its share once it is ready.
    while (needed > 0) {
        Browser* fewest = nullptr;
        for (Browser* b : m_browsers) {
            if (b->state() == Browser::State::Dead) continue;
            const bool ready = b->state() == Browser::State::Ready;
            if (!fewest || b->tabCount() < fewest->tabCount()
                || (b->tabCount() == fewest->tabCount() && ready && fewest->state() != Browser::State::Ready))
                fewest = b;
        }
        if (!fewest || !fewest->openTab()) break;
        --needed;
    }

    bool anyIdle = false;
    for (Browser* b : m_browsers)
        anyIdle |= b->isIdle();
    if (anyIdle && m_idleLimitMs > 0) {
        if (!m_idleTimer.isActive()) m_idleTimer.start();
    } else if (!anyIdle) {
        m_idleTimer.stop();
    }
    noteSize();
}

void BrowserPool::noteSize()
{
    int tabs = 0, most = 0;
    for (Browser* b : m_browsers) {
        tabs += b->tabCount();
        most = std::max(most, b->tabCount());
    }
    if (tabs == m_notedTabs && most == m_notedMostTabs && int(m_browsers.size()) == m_notedBrowsers) return;
    m_notedTabs = tabs;
    m_notedMostTabs = most;
    m_notedBrowsers = int(m_browsers.size());
    // What the pool holds as it grows and shrinks with the captures (the benchmarks read it).
    qCDebug(lcBrowser, "capture pool: %d tabs in %d browsers, at most %d in one (bound %d x %d)", tabs, m_notedBrowsers,
        most, m_maxBrowsers, m_maxTabs);
}

void BrowserPool::startBrowser()
{
    auto* b = new Browser(m_executable, m_maxTabs, this);
    b->onIdle = [this](Browser* browser) { onBrowserIdle(browser); };
    b->onDead = [this](Browser* browser) { onBrowserDead(browser); };
    m_browsers.push_back(b);
    b->start();
}

void BrowserPool::onBrowserIdle(Browser*)
{
    m_startFailures = 0;
    m_refusingSince.invalidate();
    schedule();
}

void BrowserPool::onBrowserDead(Browser* b)
{
    auto it = std::find(m_browsers.begin(), m_browsers.end(), b);
    if (it == m_browsers.end()) return;
    m_browsers.erase(it);
    const QString why = b->lastError();
    const bool failedStart = !b->wasReady();
    retire(b);
    if (failedStart) {
        // Counted whatever else is starting: browsers started side by side all fail alike.
        ++m_startFailures;
        qCDebug(lcBrowser) << "browser start" << m_startFailures << "failed:" << why;
        if (m_startFailures >= kMaxStartFailures) return giveUpStarting(why);
        m_backOff.start(kFirstBackOffMs << (m_startFailures - 1));
    }
    schedule();
}

void BrowserPool::giveUpStarting(const QString& why)
{
    m_startFailures = 0;
    m_backOff.stop();
    m_startError = QStringLiteral("the browser does not start: ") + why;
    m_refusingSince.start();
    qCWarning(lcBrowser).noquote() << m_startError << "-" << m_queue.size() << "waiting captures fail";
    while (!m_queue.empty()) {
        CaptureJob* job = m_queue.front();
        m_queue.pop_front();
        job->failToStart(m_startError);
    }
}

void BrowserPool::onJobFinished(CaptureJob* job)
{
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), job), m_queue.end());
    m_running.erase(std::remove(m_running.begin(), m_running.end(), job), m_running.end());
    retire(job);
}

void BrowserPool::retire(QObject* object)
{
    // Never deleted from inside its own call chain: from the event loop, a moment later.
    QTimer::singleShot(0, this, [p = QPointer<QObject>(object)] { delete p.data(); });
}

void BrowserPool::closeIdleBrowsers()
{
    bool anyIdle = false;
    for (Browser* b : std::vector<Browser*>(m_browsers)) {
        if (!b->isIdle()) continue;
        if (b->idleMs() < m_idleLimitMs || !m_queue.empty()) {
            anyIdle = true;
            continue;
        }
        m_browsers.erase(std::find(m_browsers.begin(), m_browsers.end(), b));
        b->onIdle = nullptr;
        b->onDead = nullptr;
        b->requestClose();
        QTimer::singleShot(kCloseGraceMs, this, [p = QPointer<Browser>(b)] { delete p.data(); });
    }
    if (!anyIdle) m_idleTimer.stop();
}

void BrowserPool::shutdownAll()
{
    m_idleTimer.stop();
    for (CaptureJob* job : std::vector<CaptureJob*>(m_running))
        job->detach();
    for (CaptureJob* job : std::deque<CaptureJob*>(m_queue))
        job->detach();
    m_queue.clear();
    m_running.clear();
    // Ask every browser to close first, then give them one shared grace period.
    const auto browsers = findChildren<Browser*>(Qt::FindDirectChildrenOnly);
    for (Browser* b : browsers) {
        b->onIdle = nullptr;
        b->onDead = nullptr;
        b->requestClose();
    }
    for (Browser* b : browsers)
        b->shutdown(kCloseGraceMs);
    m_browsers.clear();
    qDeleteAll(browsers);
    qDeleteAll(findChildren<CaptureJob*>(Qt::FindDirectChildrenOnly));
}

} // namespace pagecapture
