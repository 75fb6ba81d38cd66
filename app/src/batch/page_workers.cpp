// The rendering workers.
#include "batch/page_workers.h"

#include "dialogs/dialog_provider.h"

#include "lumivane_typelib.h"
#include "mirovex_typelib.h"

#include "automation/component.h"

#include <QDir>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QWidget>

#include <malloc.h>
#include <mutex>
#include <pthread.h>

Q_LOGGING_CATEGORY(lcWorkers, "tavrine.batch.workers")

namespace app {

using automation::Dispatch;

namespace {

/// Pages rendered between two returns of the allocator's free memory to the system.
constexpr int kPagesPerTrim = 64;

// Pages allocate and free megabytes on several threads while the strip keeps its thumbnails for
// long: the free pages in the holes between them stay with the allocator's arenas, and a long run's
// resident memory would creep up page after page with nothing held. Giving them back now and then
// keeps it level.
void releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

#ifdef __GLIBC__
// Each page takes and frees some tens of megabytes (the capture, its pixels, the JPEGs and the
// viewer's copies). With the allocator's defaults those blocks went back to the system at every
// free and came back as fresh zeroed pages for the next page: page faults, zeroing and unmapping
// were about a quarter of a worker's time on full-size pages. While pages are rendered, blocks up
// to kPageMmapThreshold come from the allocator's arenas and an arena keeps up to
// kPageTrimThreshold free at its top, so they are reused. Each worker renders one page at a time in
// an arena of its own, and there are no more workers than slots, so what is kept is about one
// page's blocks per page in flight (a lower trim threshold gave those blocks back after every page,
// at a third more of the worker's time). Setting either value ends the allocator's own adjusting
// of both, so both are set, and both are set back when no pages are rendered any more.
constexpr int kPageMmapThreshold = 32 * 1024 * 1024;
constexpr int kPageTrimThreshold = 64 * 1024 * 1024;
/// The allocator's starting values.
constexpr int kDefaultMmapThreshold = 128 * 1024;
constexpr int kDefaultTrimThreshold = 128 * 1024;
/// A block below the default mmap threshold, and large enough that freeing it trims its arena.
constexpr size_t kArenaTrimBlock = 64 * 1024;

std::mutex g_pageHeapLock;
int g_pageHeapHolders = 0; ///< page worker pools alive
#endif

void keepPageSizedBlocks()
{
#ifdef __GLIBC__
    std::lock_guard guard(g_pageHeapLock);
    if (g_pageHeapHolders++ > 0) return;
    mallopt(M_MMAP_THRESHOLD, kPageMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kPageTrimThreshold);
#endif
}

void stopKeepingPageSizedBlocks()
{
#ifdef __GLIBC__
    std::lock_guard guard(g_pageHeapLock);
    if (--g_pageHeapHolders > 0) return;
    mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
#endif
}

// The free top of a thread's arena goes back to the system only as a block of that arena is freed
// (malloc_trim leaves the tops of the threads' arenas alone): a worker frees one as it ends, once the
// thresholds are back at their defaults, so that its arena keeps no page.
void trimThisThreadsArena()
{
#ifdef __GLIBC__
    void* volatile block = malloc(kArenaTrimBlock);
    free(block);
#endif
}

} // namespace

WorkerControls createWindowlessControls()
{
    // No window is ever asked of these instances: the viewer and the image processing work on
    // their images alone, which any thread may do.
    WorkerControls c;
    automation::ComPtr<automation::IDispatch> object;
    if (automation::succeeded(automation::createInstance(typelib::mirovex::kClsid, &object)) && object)
        c.mirovex = Dispatch(std::move(object));
    object = {};
    if (automation::succeeded(automation::createInstance(typelib::lumivane::kClsid, &object)) && object)
        c.lumivane = Dispatch(std::move(object));
    return c;
}

PageWorkers::PageWorkers(WorkerControlsFactory factory, const RenderContext& base, QWidget* owner, QObject* wake)
    : m_factory(std::move(factory))
    , m_base(base)
    , m_owner(owner)
    , m_wake(wake)
{
}

PageWorkers::~PageWorkers()
{
    // The run is over: the allocator's settings are set back before the workers end, so that what
    // they and their controls free now is trimmed, and the rest goes back once they are gone.
    if (m_keepsPageSizedBlocks) stopKeepingPageSizedBlocks();
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_wakeWorkers.notify_all();
    for (auto& w : m_workers)
        if (w->thread.joinable()) w->thread.join();
    m_workers.clear();
    releaseFreeMemory();
}

bool PageWorkers::start(int count)
{
    if (!m_keepsPageSizedBlocks) keepPageSizedBlocks();
    m_keepsPageSizedBlocks = true;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<Worker>();
        w->controls = m_factory();
        if (!w->controls) return false;
        if (!m_base.workFolder.isEmpty()) {
            w->folder = m_base.workFolder + QStringLiteral("/w") + QString::number(i + 1);
            if (!QDir().mkpath(w->folder)) return false;
        }
        workers.push_back(std::move(w));
    }
    m_workers = std::move(workers);
    for (auto& w : m_workers)
        w->thread = std::thread([this, worker = w.get()] {
            pthread_setname_np(pthread_self(), "PageWorker");
            work(*worker);
        });
    return true;
}

void PageWorkers::submit(PageJob job)
{
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back(std::move(job));
        ++m_pending;
    }
    m_wakeWorkers.notify_one();
}

std::vector<PageWorkers::Done> PageWorkers::takeDone()
{
    std::lock_guard guard(m_lock);
    std::vector<Done> done;
    done.swap(m_done);
    m_pending -= int(done.size());
    return done;
}

int PageWorkers::pending() const
{
    std::lock_guard guard(m_lock);
    return m_pending;
}

void PageWorkers::renewControls()
{
    // Made here (the thread that owns the pool), handed over under the lock.
    std::vector<WorkerControls> fresh;
    for (size_t i = 0; i < m_workers.size(); ++i)
        fresh.push_back(m_factory());
    std::vector<WorkerControls> old;
    {
        std::lock_guard guard(m_lock);
        for (size_t i = 0; i < m_workers.size(); ++i) {
            // A pair that could not be made leaves the worker with the one it has.
            if (!fresh[i]) continue;
            old.push_back(std::move(m_workers[i]->fresh));
            m_workers[i]->fresh = std::move(fresh[i]);
        }
    }
}

int PageWorkers::ask(const QString& text)
{
    // The box belongs to the window's thread; the worker waits for the answer.
    int answer = vbCancel;
    QMetaObject::invokeMethod(
        m_wake, [&] { answer = AskErrorProcessing(m_owner, text); }, Qt::BlockingQueuedConnection);
    return answer;
}

void PageWorkers::work(Worker& w)
{
    RenderContext ctx = m_base;
    ctx.workFolder = w.folder;
    ctx.ask = [this](const QString& text) { return ask(text); };
    for (;;) {
        PageJob job;
        WorkerControls retired;
        {
            std::unique_lock guard(m_lock);
            m_wakeWorkers.wait(guard, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty()) { // stopping
                guard.unlock();
                trimThisThreadsArena();
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            if (w.fresh) {
                retired = std::move(w.controls);
                w.controls = std::move(w.fresh);
                w.fresh = WorkerControls();
            }
        }
        retired = WorkerControls();
        ctx.mirovex = &w.controls.mirovex;
        ctx.lumivane = &w.controls.lumivane;
        Done done;
        try {
            done.outcome = RenderPage(job, ctx);
            // The viewer keeps no page between two: a failing clear asks as any step does.
            if (done.outcome != SnapshotOutcome::Cancelled) {
                for (;;) {
                    try {
                        w.controls.lumivane.call(typelib::lumivane::id("ClearImage"));
                        break;
                    } catch (const automation::AutomationError& e) {
                        if (ask(QString::fromStdString(e.displayText())) != vbRetry) {
                            done.outcome = SnapshotOutcome::Cancelled;
                            break;
                        }
                    }
                }
            }
        } catch (const std::exception& e) {
            qCWarning(lcWorkers) << "rendering" << job.outputFile << "failed:" << e.what();
            done.outcome = SnapshotOutcome::ImageSaveFailed;
        }
        done.job = std::move(job);
        bool trim = false;
        {
            std::lock_guard guard(m_lock);
            m_done.push_back(std::move(done));
            if (++m_renderedSinceTrim >= kPagesPerTrim) {
                m_renderedSinceTrim = 0;
                trim = true;
            }
        }
        QMetaObject::invokeMethod(
            m_wake, [] {}, Qt::QueuedConnection);
        if (trim) releaseFreeMemory();
    }
}

} // namespace app
