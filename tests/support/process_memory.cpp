/*
 * Reads kB fields of /proc/self/status, and can restart the kernel's peak resident-memory figure
 * from the resident memory of the moment.
 */
#include "process_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {

long statusKb(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) value = std::strtol(line + n, nullptr, 10);
    std::fclose(f);
    return value;
}

long restartPeakKb()
{
    // Writing 5 to clear_refs sets VmHWM back to the current VmRSS; when the file cannot be
    // opened, the peak stays as it was.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return statusKb("VmRSS:");
}

} // namespace testsupport
