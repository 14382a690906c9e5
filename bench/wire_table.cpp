/*
 * Keeps the fastest run for each operation and size and prints them as a table against the time
 * the records need on the serial line. Keep fills the nested map while the benchmarks run, and
 * Print walks it afterwards, in order of operation name and then size. Growth and verdict depend
 * on a kept run at the smallest size; without one, those columns stay blank.
 */
#include "bench/wire_table.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kBitsPerSecond = 115200;
constexpr double kBitsPerByte = 10;
constexpr size_t kFraming = 12;
constexpr double kTargetRatio = 0.05;
constexpr double kTargetGrowth = 1.5;
constexpr long kSmallest = 500;
constexpr long kLargest = 5000;

} // namespace

double WireSeconds(size_t recordBytes)
{
    // For a record of 100 bytes: 112 bytes with framing, 1,120 bits, about 9.7 ms.
    return double(recordBytes + kFraming) * kBitsPerByte / kBitsPerSecond;
}

void WireTable::Keep(benchmark::State &state, const std::string &operation, long records, double seconds,
                     double wireSeconds)
{
    state.SetIterationTime(seconds);
    Measured &kept = m_measured[operation][records];
    // A new map entry starts at 0 seconds, which here means nothing kept yet. Both figures are
    // replaced together, so the ratio always comes from a single run.
    if (kept.seconds == 0 || seconds < kept.seconds)
        kept = {seconds, wireSeconds};
}

void WireTable::Fail(benchmark::State &state, const std::string &why)
{
    m_failed = true;
    state.SkipWithError(why.c_str());
}

void WireTable::Print(const std::string &records, const std::function<bool(const std::string &)> &targeted) const
{
    int width = 9;
    for (const auto &[operation, sizes] : m_measured)
        width = std::max(width, int(operation.size()));
    std::printf("\n%-*s %6s %12s %14s %14s %8s %10s\n", width, "operation", "N", "total ms",
                ("us per " + records).c_str(), ("wire ms/" + records).c_str(), "ratio", "vs N=500");
    for (const auto &[operation, sizes] : m_measured) {
        const auto smallest = sizes.find(kSmallest);
        for (const auto &[count, measured] : sizes) {
            const double perRecord = measured.seconds / double(count);
            const double ratio = measured.seconds / measured.wireSeconds;
            std::printf("%-*s %6ld %12.1f %14.1f %14.2f %8.4f", width, operation.c_str(), count,
                        measured.seconds * 1e3, perRecord * 1e6, measured.wireSeconds / double(count) * 1e3, ratio);
            if (smallest != sizes.end()) {
                // With 500 records in 10 ms (20 us each) and 5,000 in 120 ms (24 us each), growth
                // is 1.20.
                const double growth = perRecord / (smallest->second.seconds / double(kSmallest));
                std::printf(" %10.2f", growth);
                if (count == kLargest && targeted(operation))
                    std::printf("  %s", ratio <= kTargetRatio && growth <= kTargetGrowth ? "within target"
                                                                                          : "OVER TARGET");
            }
            std::printf("\n");
        }
    }
}
