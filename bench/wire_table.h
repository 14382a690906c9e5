// Time per record against the record's time on the serial line, for the
// benchmarks of the sync programs' record work: 115,200 baud, 10 bits a
// byte, each record with 12 bytes of framing. The figures of each run are
// kept per operation and size (the fastest run), and printed at the end,
// one row per operation and size: the total, the time per record, the wire
// time per record, their ratio, and the growth of the time per record from
// 500 records, with a verdict at 5,000 against the targets (a ratio of at
// most 0.05, at most 1.5 times the time per record at 500).
#ifndef BENCH_WIRE_TABLE_H
#define BENCH_WIRE_TABLE_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>

// A record's time on the wire.
double WireSeconds(size_t recordBytes);

class WireTable {
public:
    // Gives the run's time to the benchmark and keeps it with the wire time
    // of the records it moved.
    void Keep(benchmark::State &state, const std::string &operation, long records, double seconds,
              double wireSeconds);
    // Stops the benchmark with an error.
    void Fail(benchmark::State &state, const std::string &why);
    bool Failed() const { return m_failed; }

    // records names them in the heading ("record", "note"); targeted tells
    // the operations the targets are for.
    void Print(const std::string &records, const std::function<bool(const std::string &)> &targeted) const;

private:
    struct Measured {
        double seconds = 0;      // fastest run
        double wireSeconds = 0;  // the records' time on the wire
    };
    std::map<std::string, std::map<long, Measured>> m_measured;  // operation -> size -> figures
    bool m_failed = false;
};

#endif
