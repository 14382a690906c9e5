/*
 * Passes benchmark results through to another reporter while gathering its own comparison of two
 * sides, which it prints as one table after the run. RunWithRatioTable drives it: the library
 * hands finished runs to ReportRuns, which files them by operation, size and side, and Print and
 * Failed then read what was gathered. Only runs named "operation/side/size" with one of the two
 * given side names enter the table; others are just displayed.
 */
#include "bench/ratio_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

RatioTable::RatioTable(benchmark::BenchmarkReporter *display, std::string first, std::string second)
    : m_display(display), m_names{std::move(first), std::move(second)}
{
}

bool RatioTable::ReportContext(const Context &context) { return m_display->ReportContext(context); }

void RatioTable::ReportRuns(const std::vector<Run> &runs)
{
    m_display->ReportRuns(runs);
    for (const Run &run : runs) {
        // Aggregates such as mean or stddev over repetitions would otherwise be counted as
        // measurements.
        if (run.run_type != Run::RT_Iteration)
            continue;
        const std::string &name = run.run_name.function_name;
        // "Load/Viewer" splits into "Load" and "Viewer"; the size stands apart in args. A name
        // without a slash gets an empty side.
        size_t slash = name.find('/');
        std::string operation = name.substr(0, slash);
        std::string store = slash == std::string::npos ? "" : name.substr(slash + 1);
        int side = store == m_names[0] ? 0 : store == m_names[1] ? 1 : -1;
        if (side < 0)
            continue;
        // Operations keep the order they were registered in, even when runs
        // come interleaved.
        auto known = m_operations.find(operation);
        // Each side is a family of its own, so an operation keeps the lowest index among them:
        // with Load/Viewer at 0 and Load/Engine at 1, Load sorts at 0.
        if (known == m_operations.end() || run.family_index < known->second)
            m_operations[operation] = run.family_index;
        // The run needs a numeric argument, as std::stol throws on an empty one. The row is
        // created even for a failed run, so that its error has a place in the table.
        Measured &m = m_rows[{operation, std::stol(run.run_name.args)}].side[side];
        if (run.error_occurred) {
            m.error = run.error_message;
            continue;
        }
        // Processor time, since on a shared machine wall time also counts the
        // waits for a processor; of repetitions the fastest, as the one least
        // disturbed by the rest of the machine.
        double milliseconds = run.GetAdjustedCPUTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // The first successful run is taken as it is, since there is nothing yet to compare it
        // with.
        m.milliseconds = m.runs ? std::min(m.milliseconds, milliseconds) : milliseconds;
        ++m.runs;
        auto peak = run.counters.find("peak_KiB");
        if (peak != run.counters.end())
            m.peakKiB = peak->second.value;
    }
}

void RatioTable::Finalize() { m_display->Finalize(); }

bool RatioTable::Failed() const
{
    for (const auto &[key, row] : m_rows)
        for (const Measured &m : row.side)
            if (!m.error.empty())
                return true;
    return false;
}

// The first match is therefore the smallest size that succeeded on this side; a failed smaller
// size is passed over. On nullptr, size is left untouched.
const RatioTable::Measured *RatioTable::Smallest(const std::string &operation, int side, long *size) const
{
    // The map is ordered by operation, then size.
    for (const auto &[key, row] : m_rows)
        if (key.first == operation && row.side[side].runs > 0) {
            *size = key.second;
            return &row.side[side];
        }
    return nullptr;
}

namespace {

std::string Number(double value, const char *format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

void RatioTable::Print(std::ostream &out) const
{
    if (m_rows.empty())
        return;
    const std::string &a = m_names[0], &b = m_names[1];
    out << "\nProcessor time of one whole operation (the fastest repetition), " << a << " against " << b << " (ratio " << a << " / " << b
        << ", below 1 means " << a << " is faster).\n"
        << "Peak: resident memory the operation adds at its peak, KiB.\n"
        << "Growth: time per record against the smallest size;\n"
        << "growth of n log n allows log(n) / log(smallest n).\n\n";
    // The buffer takes only the fixed columns. Notes are streamed separately, so a long error
    // message is not cut off.
    char line[256];
    std::snprintf(line, sizeof line, "%-11s %7s %11s %11s %8s %10s %10s %8s %8s %8s  ", "operation", "records",
                  (a + " ms").c_str(), (b + " ms").c_str(), "ratio", (a + " peak").c_str(), (b + " peak").c_str(),
                  (a + " grow").c_str(), (b + " grow").c_str(), "allowed");
    out << line << "notes\n";
    // The map is sorted by name; turning its pairs round lets the sort follow registration order.
    std::vector<std::pair<int64_t, std::string>> operations;
    for (const auto &[operation, order] : m_operations)
        operations.emplace_back(order, operation);
    std::sort(operations.begin(), operations.end());
    for (const auto &[order, operation] : operations) {
        for (const auto &[key, row] : m_rows) {
            if (key.first != operation)
                continue;
            const Measured &x = row.side[0], &y = row.side[1];
            std::string ratio = "-", growth[2] = {"-", "-"}, allowed = "-", notes;
            if (x.runs && y.runs && y.milliseconds > 0)
                ratio = Number(x.milliseconds / y.milliseconds, "%.3f");
            if (x.runs && y.runs && x.milliseconds > y.milliseconds)
                notes += a + " slower; ";
            for (int side = 0; side < 2; ++side) {
                const Measured &m = row.side[side];
                long smallestSize = 0;
                const Measured *s = Smallest(operation, side, &smallestSize);
                // A smallest size of 1 would make the divisor log(1) = 0 below.
                if (!m.runs || !s || smallestSize <= 1)
                    continue;
                // If 1,000 records take 2 ms and 20,000 take 50 ms, time per record grows 0.0025 /
                // 0.002 = 1.25, while log(20000) / log(1000) allows 1.43, or 1.58 with the slack.
                double grown = (m.milliseconds / double(key.second)) / (s->milliseconds / double(smallestSize));
                double allowance = std::log(double(key.second)) / std::log(double(smallestSize));
                growth[side] = Number(grown, "%.2f");
                allowed = Number(allowance, "%.2f");
                // 10 percent of slack for the noise of the smallest run.
                if (grown > allowance * 1.1)
                    notes += m_names[side] + " grows beyond n log n; ";
            }
            for (int side = 0; side < 2; ++side)
                if (!row.side[side].error.empty())
                    notes += m_names[side] + " error: " + row.side[side].error + "; ";
            std::snprintf(line, sizeof line, "%-11s %7ld %11s %11s %8s %10s %10s %8s %8s %8s  ", operation.c_str(),
                          key.second, x.runs ? Number(x.milliseconds, "%.3f").c_str() : "-",
                          y.runs ? Number(y.milliseconds, "%.3f").c_str() : "-", ratio.c_str(),
                          x.peakKiB >= 0 ? Number(x.peakKiB, "%.0f").c_str() : "-",
                          y.peakKiB >= 0 ? Number(y.peakKiB, "%.0f").c_str() : "-", growth[0].c_str(),
                          growth[1].c_str(), allowed.c_str());
            out << line << notes << "\n";
        }
    }
}

int RunWithRatioTable(const std::string &first, const std::string &second)
{
    // The table only borrows the display, so the display is declared first and destroyed last.
    // benchmark::Initialize must already have run for the output flags to count here.
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    RatioTable table(display.get(), first, second);
    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    return table.Failed() ? 1 : 0;
}
