// Worker threads that render captured pages into their output files, each with windowless
// instances of the image processing and picture viewer controls of its own, so that pages are
// rendered side by side and the window's thread only takes captures and finishes rows.
#pragma once

#include "batch/pipeline.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

/// A pair of working controls for one worker.
struct WorkerControls {
    automation::Dispatch mirovex, lumivane;
    explicit operator bool() const { return bool(mirovex) && bool(lumivane); }
};

/// Makes a pair of working controls; called on the thread that owns the pool. The default creates
/// the two components without windows.
using WorkerControlsFactory = std::function<WorkerControls()>;
WorkerControls createWindowlessControls();

class PageWorkers {
public:
    struct Done {
        PageJob job;
        SnapshotOutcome outcome = SnapshotOutcome::ImageSaveFailed;
    };

    /// `base` gives the FreeImage library and the work folder (each worker takes a folder of its
    /// own below it); `owner` is the error box's owner, asked on the thread of `wake`. The pool
    /// posts to `wake` whenever a page is done, so that a thread waiting for events wakes up. Both
    /// outlive the pool, which is destroyed only once nothing is pending (a worker may be waiting
    /// for an answer from the thread that destroys it).
    PageWorkers(WorkerControlsFactory factory, const RenderContext& base, QWidget* owner, QObject* wake);
    ~PageWorkers();
    PageWorkers(const PageWorkers&) = delete;
    PageWorkers& operator=(const PageWorkers&) = delete;

    /// Starts `count` workers; false (and none started) when the controls could not be made.
    bool start(int count);
    /// Queues a page; the next free worker renders it.
    void submit(PageJob job);
    /// Pages finished since the last call, in the order they finished.
    std::vector<Done> takeDone();
    /// Pages submitted and not yet taken back with takeDone.
    int pending() const;
    /// Every worker takes fresh controls before its next page.
    void renewControls();

private:
    struct Worker {
        std::thread thread;
        WorkerControls controls;
        WorkerControls fresh; ///< made by renewControls, taken before the next page
        QString folder;
    };
    void work(Worker& w);
    int ask(const QString& text);

    WorkerControlsFactory m_factory;
    RenderContext m_base;
    QWidget* m_owner; // outlives the pool
    QObject* m_wake; // outlives the pool
    std::vector<std::unique_ptr<Worker>> m_workers;
    mutable std::mutex m_lock;
    std::condition_variable m_wakeWorkers;
    std::deque<PageJob> m_queue;
    std::vector<Done> m_done;
    int m_pending = 0;
    int m_renderedSinceTrim = 0;
    bool m_stop = false;
    bool m_keepsPageSizedBlocks = false; ///< the allocator's settings for pages are in force
};

} // namespace app
