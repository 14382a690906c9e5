#include "bench/peak_memory.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <stdexcept>
#include <map>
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

void CountPeakKiB(benchmark::State &state, const std::string &name, const std::function<void()> &action,
                  const std::function<void()> &setup)
{
    static std::map<std::string, long> peaks;
    auto peak = peaks.find(name);
    if (peak == peaks.end()) {
        if (setup)
            setup();
        peak = peaks.emplace(name, PeakExtraKiB(action)).first;
    }
    if (peak->second >= 0)
        state.counters["peak_KiB"] = double(peak->second);
}

void MeasureRun(benchmark::State &state, const std::string &name,
                const std::function<std::function<void()>()> &prepare)
{
    try {
        const std::function<void()> action = prepare();
        CountPeakKiB(state, name, action);
        for (auto _ : state)
            action();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}
