// Browser processes seen through /proc.
#include "browser_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <unistd.h>

namespace testenv {

namespace {

struct ProcStat {
    int pid = 0, ppid = 0, pgid = 0;
};

std::vector<ProcStat> processes()
{
    std::vector<ProcStat> all;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // The command name in parentheses may itself hold spaces or ')', so the fields are cut
        // after the last ')' and the ") " that follows it.
        const QByteArray text = stat.readAll();
        // After the command name: state, ppid, pgrp, ...
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // fields[0] is the state, fields[1] the parent pid and fields[2] the process group; a
        // short or unreadable stat line drops the process.
        if (fields.size() > 2) all.push_back({pid, fields[1].toInt(), fields[2].toInt()});
    }
    return all;
}

// Proportional set size of a process (its resident size where the kernel gives no share), in kB.
qint64 memoryKb(int pid)
{
    // smaps_rollup is tried first for Pss, and status for VmRSS after it; a line such as "Pss:
    // 12345 kB" simplifies to "Pss: 12345 kB", and its second word gives 12345. It returns 0 when
    // neither file opens or holds the key, as for a process that has already exited.
    for (const char* file : {"smaps_rollup", "status"}) {
        QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray key = QByteArray(file) == "smaps_rollup" ? "Pss:" : "VmRSS:";
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key)) return line.simplified().split(' ').value(1).toLongLong();
    }
    return 0;
}

} // namespace

BrowserWatch::BrowserWatch()
{
    // The timer only fires while an event loop runs, for example inside waitFor.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
    m_timer.start(50);
}

void BrowserWatch::sample()
{
    const int self = int(getpid());
    const std::vector<ProcStat> all = processes();
    QSet<int> alive;
    // Browsers are direct children of this process, and each leads its own group, so a child's pid
    // is also its group id.
    for (const ProcStat& p : all)
        if (p.ppid == self) alive.insert(p.pid);
    // Groups are only ever added, so left() can still find a group's helpers after its leader has
    // gone.
    m_groups.unite(alive);
    m_mostAtOnce = std::max(m_mostAtOnce, int(alive.size()));
    // Memory every tenth sample: reading it for every process costs more than the listing.
    if (!m_measure || m_samples++ % 10 != 0) return;
    qint64 browsers = 0;
    for (const ProcStat& p : all)
        if (alive.contains(p.pgid) || alive.contains(p.pid)) browsers += memoryKb(p.pid);
    m_peakBrowsersKb = std::max(m_peakBrowsersKb, browsers);
    m_peakSelfKb = std::max(m_peakSelfKb, memoryKb(self));
}

std::vector<int> BrowserWatch::left() const
{
    std::vector<int> pids;
    for (const ProcStat& p : processes())
        if (m_groups.contains(p.pgid) || m_groups.contains(p.pid)) pids.push_back(p.pid);
    return pids;
}

// done() is checked before every pump, so a condition that already holds returns true at once.
// Each pump runs for up to 50 ms, so the time-out can be passed by about that much.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace testenv
