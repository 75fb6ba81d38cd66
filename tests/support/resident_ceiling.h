// The peak resident memory of a stretch of work in this process, with a ceiling: past the ceiling
// the process ends at once (exit code 86), so that a test of a fault that takes gigabytes fails in
// moments instead of taking the machine's memory from everything else running on it. Measured in
// the process itself: a forked child cannot run work that hands pixels to Qt's conversion threads.
#pragma once

#include "process_memory.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace testsupport {

class ResidentCeiling {
public:
    /// From now on: the peak starts afresh from what the process holds, and the process ends when
    /// it holds more than `megabytes` above that.
    explicit ResidentCeiling(long megabytes)
        : m_baseKb(restartPeakKb())
        , m_limitKb(m_baseKb + megabytes * 1024)
        , m_watch([this] {
            while (!m_stop.load()) {
                if (statusKb("VmRSS:") > m_limitKb) {
                    std::fprintf(stderr, "[ ceiling  ] more than %ld MB above the start: the process ends\n",
                        (m_limitKb - m_baseKb) >> 10);
                    ::_exit(86);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
    {
    }
    ~ResidentCeiling()
    {
        m_stop = true;
        m_watch.join();
    }
    ResidentCeiling(const ResidentCeiling&) = delete;
    ResidentCeiling& operator=(const ResidentCeiling&) = delete;

    /// The highest resident memory since the start, above what the process held then.
    double peakGrowthMB() const { return double(statusKb("VmHWM:") - m_baseKb) / 1024.0; }

private:
    const long m_baseKb;
    const long m_limitKb;
    std::atomic<bool> m_stop {false};
    std::thread m_watch;
};

} // namespace testsupport
