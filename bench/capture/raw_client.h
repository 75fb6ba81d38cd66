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
    long peakBrowsersKb = 0; ///< proportional memory of its browsers, at the peak (0: not read)
};

/// CPU seconds used so far by the live processes below this one (browsers and their renderers);
/// bench::descendantsCpu under the name the capture benchmarks know.
double descendantsCpu();

/// Captures every URL (full page, JPEG at `quality`, 1024 wide) with `browsers` browsers, waiting
/// `delayMs` after each load event before the page is measured and shot (a browser per capture in
/// flight, as a client that gives every slot a browser of its own does). The browsers' proportional
/// memory is read every `memoryEveryMs` (never when 0), counting its own browsers only.
RawResult runRawClient(const QStringList& urls, int browsers, int quality, int delayMs = 0, int memoryEveryMs = 0);

} // namespace capturebench
