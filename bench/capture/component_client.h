// The capture component driven as directly as a caller can: a fixed number of captures in flight,
// each finished one replaced by the next page as soon as its report is handled. What a batch run
// over the same component is measured against.
#pragma once

#include <QStringList>

namespace capturebench {

struct ComponentResult {
    int pages = 0;
    int failures = 0;
    qint64 bytes = 0; ///< of the full-size JPEGs
    double seconds = 0;
    double processCpu = 0; ///< CPU seconds of this process (not the browsers): UI thread and pipe readers
    double uiCpu = 0; ///< of the calling thread alone
    double browserCpu = 0; ///< of the browsers
};

/// Captures every URL (full page, JPEG at `quality`, the component's default viewport and no
/// delay) with `concurrency` capture objects in flight, one new object per page; the pool sizes
/// itself. Runs on the calling (UI) thread's event loop. The component must be registered.
ComponentResult runComponentClient(const QStringList& urls, int concurrency, int quality);

} // namespace capturebench
