// What the benchmarks read about processes from /proc: memory of this process and of the
// processes it started (the capture browsers), sampled on a thread of its own so that the thread
// being measured does not pay for the reading.
#pragma once

#include <QList>
#include <QSet>

#include <atomic>
#include <mutex>
#include <thread>

namespace bench {

/// A field of /proc/<pid>/status in kB ("VmRSS:", "VmHWM:"), 0 when unreadable; pid 0 is this process.
long statusKb(const char* field, int pid = 0);
/// Proportional set size of one process (shared pages split among their users), from smaps_rollup.
long pssKb(int pid);
/// Resets this process's peak resident size ("VmHWM:").
void resetPeakResident();

struct ProcessEntry {
    int pid = 0;
    int parent = 0;
    int group = 0;
    char state = '?';
    double cpuSeconds = 0; ///< user and system time so far
};
/// Every process of the machine, as far as /proc shows it.
QList<ProcessEntry> processTable();
/// The live (not zombie) processes below `root` in `table`.
QList<int> liveDescendants(const QList<ProcessEntry>& table, int root);
/// CPU seconds used so far by the live processes below this one.
double descendantsCpu();
/// Renderer processes (one per tab with a page of its own) among `pids`.
int countRenderers(const QList<int>& pids);
/// The CPUs this process may run on (its affinity mask).
int usableCpus();
/// CPU seconds (user and system) used so far, as getrusage reports them for `who`
/// (RUSAGE_SELF: this process; RUSAGE_THREAD: the calling thread).
double cpuSeconds(int who);

/// The processes this process started (the browsers and theirs), sampled while it runs: this
/// process's resident size and its direct children every `intervalMs`, the others' proportional
/// sizes (which costs the kernel a walk over all their pages) every `childrenEveryMs` (never when
/// 0), and the peaks.
class ProcessSampler {
public:
    explicit ProcessSampler(int intervalMs = 200, int childrenEveryMs = 200);
    ~ProcessSampler();
    ProcessSampler(const ProcessSampler&) = delete;
    ProcessSampler& operator=(const ProcessSampler&) = delete;

    /// Takes a last sample and ends the thread.
    void stop();

    long peakOwnKb() const { return m_peakOwnKb; } ///< resident, of this process
    long peakChildrenKb() const { return m_peakChildrenKb; } ///< proportional, of all processes below it (0: not read)
    long peakTotalKb() const { return m_peakTotalKb; } ///< the sum, at one sample
    int peakDirectChildren() const { return m_peakDirect; } ///< processes started by this one, at once
    int peakRenderers() const { return m_peakRenderers; } ///< renderer processes below this one, at once
    int samples() const { return m_samples; }
    /// CPU seconds the sampling thread used (known once it has stopped).
    double cpuSeconds() const { return m_cpuSeconds; }
    /// Every process this one started directly while the sampler ran.
    QSet<int> directChildrenSeen() const;

private:
    void sample(bool withChildren, bool withTable);

    int m_intervalMs;
    int m_childrenEveryMs;
    std::atomic<bool> m_running {true};
    std::atomic<long> m_peakOwnKb {0}, m_peakChildrenKb {0}, m_peakTotalKb {0};
    std::atomic<int> m_peakDirect {0}, m_peakRenderers {0}, m_samples {0};
    std::atomic<double> m_cpuSeconds {0};
    mutable std::mutex m_mutex;
    QSet<int> m_direct;
    std::thread m_thread;
};

/// Live processes that are below this one, or in the process group of one of `groupLeaders` (a
/// browser starts in a group of its own; a helper it leaves behind may have lost its parent).
int leftoverProcesses(const QSet<int>& groupLeaders);

} // namespace bench
