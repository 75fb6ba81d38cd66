// The reference for capture throughput: a minimal DevTools client with no pipeline and no event
// handling, one blocking thread per browser, one reused tab each.
#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace capturebench {

struct RawResult {
    int pages = 0;
    int failures = 0;
    double seconds = 0; ///< from the first navigation to the last screenshot
    double browserCpu = 0; ///< CPU seconds of its browsers over the same span
};

/// One process of the system, as /proc/<pid>/stat shows it.
struct ProcessInfo {
    int parent = 0;
    bool zombie = false;
    double cpuSeconds = 0; ///< user and system time so far
};
/// Every process of the system, by process id.
std::map<int, ProcessInfo> processTable();
/// True when `pid` runs below this process (a browser or one of its helpers).
bool isDescendant(const std::map<int, ProcessInfo>& table, int pid);

/// CPU seconds used so far by the live processes below this one (browsers and their renderers).
double descendantsCpu();

/// Captures every URL (full page, JPEG at `quality`, 1024 wide) with `browsers` browsers.
RawResult runRawClient(const QStringList& urls, int browsers, int quality);

} // namespace capturebench
