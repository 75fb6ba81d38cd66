// The reference for capture throughput: a minimal DevTools client with no pipeline and no event
// handling, one blocking thread per browser, one reused tab each.
#pragma once

#include <QString>
#include <QStringList>

namespace capturebench {

struct RawResult {
    int pages = 0;
    int failures = 0;
    double seconds = 0; ///< from the first navigation to the last screenshot
    double browserCpu = 0; ///< CPU seconds of its browsers over the same span
};

/// CPU seconds used so far by the live processes below this one (browsers and their renderers);
/// bench::descendantsCpu under the name the capture benchmarks know.
double descendantsCpu();

/// Captures every URL (full page, JPEG at `quality`, 1024 wide) with `browsers` browsers.
RawResult runRawClient(const QStringList& urls, int browsers, int quality);

} // namespace capturebench
