#include "bench/peak_memory.h"

#include <fstream>
#include <malloc.h>
#include <string>

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in KiB.
long StatusKiB(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

} // namespace

long PeakExtraKiB(const std::function<void()> &action)
{
    // Heap that earlier work freed but the allocator kept would be reused
    // without showing: hand it back first.
    malloc_trim(0);
    // "5" resets the peak to the present resident size.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    if (!clear)
        return -1;
    long before = StatusKiB("VmRSS:");
    action();
    long peak = StatusKiB("VmHWM:");
    return before < 0 || peak < 0 ? -1 : peak - before;
}
