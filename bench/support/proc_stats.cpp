// Reading process memory and process trees from /proc for the benchmarks.
#include "proc_stats.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <chrono>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

namespace {

long fieldKb(const QString& path, const char* field)
{
    QFile f(path);
    // Returns 0 both when the file cannot be read and when no line starts with the field.
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const size_t length = strlen(field);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(length)).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

long statusKb(const char* field, int pid)
{
    // A pid of 0 reads this process's own status.
    return fieldKb(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"), field);
}

long pssKb(int pid)
{
    return fieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
}

void resetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Under Linux's proc interface, writing "5" to clear_refs resets this process's peak resident
    // size.
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

QList<ProcessEntry> processTable()
{
    // Clock ticks per second, used to turn utime and stime from ticks into seconds.
    static const double tick = double(sysconf(_SC_CLK_TCK));
    QList<ProcessEntry> table;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = name.toInt(&isPid);
        if (!isPid) continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        // The command name may hold spaces and parentheses: the fields start after the last ')'.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) continue;
        // Index 0 is the state, 1 the parent, 2 the process group, and 11 and 12 are utime and
        // stime in ticks.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // Index 12 is needed, so at least 13 fields must be present. A process that has vanished
        // fails the open above and is skipped.
        if (fields.size() < 13) continue;
        table.append({pid, fields[1].toInt(), fields[2].toInt(), fields[0].isEmpty() ? '?' : fields[0][0],
            (fields[11].toDouble() + fields[12].toDouble()) / tick});
    }
    return table;
}

QList<int> liveDescendants(const QList<ProcessEntry>& table, int root)
{
    // Groups the processes by parent once, so each step of the walk is a single lookup.
    QHash<int, QList<const ProcessEntry*>> children;
    for (const ProcessEntry& e : table)
        children[e.parent].append(&e);
    QList<int> found;
    QList<int> pending {root};
    while (!pending.isEmpty()) {
        // Walks depth-first from root. Zombie (Z) and dead (X) processes are not counted, but
        // their children are still followed.
        for (const ProcessEntry* e : children.value(pending.takeLast())) {
            if (e->state != 'Z' && e->state != 'X') found.append(e->pid);
            pending.append(e->pid);
        }
    }
    return found;
}

double descendantsCpu()
{
    const QList<ProcessEntry> table = processTable();
    QHash<int, double> cpu;
    for (const ProcessEntry& e : table)
        cpu.insert(e.pid, e.cpuSeconds);
    double total = 0;
    // Only live descendants are summed. Children that have ended no longer appear in /proc, so
    // they add nothing.
    for (int pid : liveDescendants(table, int(getpid())))
        total += cpu.value(pid);
    return total;
}

int countRenderers(const QList<int>& pids)
{
    int renderers = 0;
    for (int pid : pids) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("--type=renderer")) ++renderers;
    }
    return renderers;
}

int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the affinity query fails, it falls back to the count of all online CPUs.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return int(sysconf(_SC_NPROCESSORS_ONLN));
    return CPU_COUNT(&set);
}

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    // Adds user and system time together. For example, 1.5 s user and 0.5 s system give 2.0.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

ProcessSampler::ProcessSampler(int intervalMs, int childrenEveryMs)
    : m_intervalMs(std::max(intervalMs, 10))
    , m_childrenEveryMs(childrenEveryMs > 0 ? std::max(childrenEveryMs, m_intervalMs) : 0)
{
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "MemSampler");
        // Starts at the threshold, so the first sample includes the children.
        int sinceChildren = m_childrenEveryMs;
        while (m_running) {
            const bool children = m_childrenEveryMs > 0 && sinceChildren >= m_childrenEveryMs;
            sample(children, false);
            if (children) sinceChildren = 0;
            // Sleeps in 10 ms steps, so after m_running is cleared, stop waits for about 10 ms at
            // most.
            for (int waited = 0; waited < m_intervalMs && m_running; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sinceChildren += m_intervalMs;
        }
        // Read in the sampler thread itself, so it records that thread's own CPU cost.
        m_cpuSeconds = bench::cpuSeconds(RUSAGE_THREAD);
    });
}

ProcessSampler::~ProcessSampler()
{
    stop();
}

void ProcessSampler::stop()
{
    if (!m_thread.joinable()) return;
    m_running = false;
    m_thread.join();
    // Takes one last sample after the thread has ended, with the process table forced, so the
    // peaks include the state at stop.
    sample(m_childrenEveryMs > 0, true);
}

QSet<int> ProcessSampler::directChildrenSeen() const
{
    std::lock_guard lock(m_mutex);
    return m_direct;
}

void ProcessSampler::sample(bool withChildren, bool withTable)
{
    auto raise = [](auto& peak, auto value) {
        // Updates the maximum without a lock. It retries only while another writer got in first
        // and the new value is still larger.
        for (auto seen = peak.load(); value > seen && !peak.compare_exchange_weak(seen, value);) { }
    };
    const long own = statusKb("VmRSS:");
    raise(m_peakOwnKb, own);
    ++m_samples;
    // Reading every process of the machine is the dearer part of a sample: once a second is enough
    // to count the browsers, which live for the whole run.
    if (!withChildren && !withTable && (m_samples - 1) % std::max(1000 / m_intervalMs, 1) != 0) return;
    const int self = int(getpid());
    const QList<ProcessEntry> table = processTable();
    int direct = 0;
    {
        std::lock_guard lock(m_mutex);
        for (const ProcessEntry& e : table) {
            // Counts only live direct children. m_direct is guarded by the mutex because
            // directChildrenSeen reads it from another thread.
            if (e.parent != self || e.state == 'Z' || e.state == 'X') continue;
            ++direct;
            m_direct.insert(e.pid);
        }
    }
    raise(m_peakDirect, direct);
    const QList<int> below = liveDescendants(table, self);
    raise(m_peakRenderers, countRenderers(below));
    if (!withChildren) return;

    // Walking every page of the browsers for their proportional sizes is the costly part.
    long children = 0;
    for (int pid : below)
        children += pssKb(pid);
    raise(m_peakChildrenKb, children);
    // Both parts come from the same sample, so the total is own RSS plus the children's PSS at one
    // moment.
    raise(m_peakTotalKb, own + children);
}

int leftoverProcesses(const QSet<int>& groupLeaders)
{
    const QList<ProcessEntry> table = processTable();
    const QList<int> below = liveDescendants(table, int(getpid()));
    // Live descendants plus any live process in a listed group, with the set counting each process
    // once.
    QSet<int> left(below.begin(), below.end());
    for (const ProcessEntry& e : table)
        if (e.state != 'Z' && e.state != 'X' && groupLeaders.contains(e.group)) left.insert(e.pid);
    return int(left.size());
}

} // namespace bench
