// Browser processes seen through /proc.
#include "browser_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
        const QByteArray text = stat.readAll();
        // After the command name: state, ppid, pgrp, ...
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2) all.push_back({pid, fields[1].toInt(), fields[2].toInt()});
    }
    return all;
}

} // namespace

BrowserWatch::BrowserWatch()
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
    m_timer.start(50);
}

void BrowserWatch::sample()
{
    const int self = int(getpid());
    for (const ProcStat& p : processes())
        if (p.ppid == self) m_groups.insert(p.pid);
}

std::vector<int> BrowserWatch::left() const
{
    std::vector<int> pids;
    for (const ProcStat& p : processes())
        if (m_groups.contains(p.pgid) || m_groups.contains(p.pid)) pids.push_back(p.pid);
    return pids;
}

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
