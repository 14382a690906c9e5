// A reporter that passes every run on to the usual display and keeps the
// times of runs named "<operation>/<store>" with the size as argument, to
// print at the end one row per operation and size: both stores' times, their
// ratio, their peak memory (counter "peak_KiB") and how the time per record
// grows from the smallest size.
#ifndef BENCH_RATIO_TABLE_H
#define BENCH_RATIO_TABLE_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class RatioTable : public benchmark::BenchmarkReporter {
public:
    // The ratio is first store / second store.
    RatioTable(benchmark::BenchmarkReporter *display, std::string first, std::string second);

    bool ReportContext(const Context &context) override;
    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

    void Print(std::ostream &out) const;
    // Some run stopped with an error.
    bool Failed() const;

private:
    struct Measured {
        double milliseconds = 0;
        double peakKiB = -1;
        int runs = 0;
        std::string error;
    };
    struct Row {
        Measured side[2];
    };
    using Key = std::pair<std::string, long>; // operation, size

    // The measurement of a store at the smallest size it has for an
    // operation, and that size.
    const Measured *Smallest(const std::string &operation, int side, long *size) const;

    benchmark::BenchmarkReporter *m_display;
    std::string m_names[2];
    std::map<std::string, int64_t> m_operations; // operation -> its first family index
    std::map<Key, Row> m_rows;
};

// Runs the benchmarks registered so far with the usual display and a
// RatioTable of the two sides, prints the table and gives the program's exit
// code: 1 when some run stopped with an error.
int RunWithRatioTable(const std::string &first, const std::string &second);

#endif
