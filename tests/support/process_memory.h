// This test process's memory as the kernel reports it.
#pragma once

namespace testsupport {

/// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
long statusKb(const char* field);

/// Starts the kernel's peak ("VmHWM") afresh from the resident memory of now, and answers that
/// resident memory in kB.
long restartPeakKb();

} // namespace testsupport
