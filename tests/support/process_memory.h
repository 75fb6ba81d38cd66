// This test process's memory as the kernel reports it.
#pragma once

namespace testsupport {

/// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
long statusKb(const char* field);

} // namespace testsupport
