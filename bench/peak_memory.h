// The memory an action needs at its peak: the resident memory the process
// reaches while it runs, above what it held just before.
#ifndef BENCH_PEAK_MEMORY_H
#define BENCH_PEAK_MEMORY_H

#include <functional>
#include <string>

namespace benchmark {
class State;
}

// KiB, or -1 where the system cannot reset its record of the peak.
long PeakExtraKiB(const std::function<void()> &action);

// Sets state's counter "peak_KiB" to the peak of action. The peak is taken
// once per run name, on a run of its own before the timed iterations (after
// setup, which it leaves out), and kept for that name's later runs; without
// a figure the counter is left out.
void CountPeakKiB(benchmark::State &state, const std::string &name, const std::function<void()> &action,
                  const std::function<void()> &setup = {});

// One benchmark run: prepare (not timed) gives the action, whose peak is
// counted as CountPeakKiB does and which is then timed in state's
// iterations. An exception stops the run with its message.
void MeasureRun(benchmark::State &state, const std::string &name,
                const std::function<std::function<void()>()> &prepare);

#endif
