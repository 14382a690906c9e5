// The memory an action needs at its peak: the resident memory the process
// reaches while it runs, above what it held just before.
#ifndef BENCH_PEAK_MEMORY_H
#define BENCH_PEAK_MEMORY_H

#include <functional>

// KiB, or -1 where the system cannot reset its record of the peak.
long PeakExtraKiB(const std::function<void()> &action);

#endif
