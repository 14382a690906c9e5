// OutlookHost under a burst of new files: N new notes written into the
// store's Notes folder at once (N = 500 and 5,000), timed from the first
// write to the last SetTable report of the add-in ZLKOLK (a libZLKOLTB.so
// that writes each report down, as the add-in's tests use); and the fence
// (SettleHost): how long it waits after the burst's last write, and its
// round trip to an idle host.
//
// The table at the end gives per size the time per file, its growth from
// 500 files, and the fence's wait after the burst. The target: the time per
// file at 5,000 at most 1.5 times that at 500.
#include "outlook/host/tests/support/HostFixture.h"
#include "outlook/model/Store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetGrowth = 1.5;
constexpr long kSmallest = 500;
// However busy the machine, a burst that has not reached its last report
// by then has failed.
constexpr auto kGiveUp = std::chrono::minutes(2);

struct Measured {
    double seconds = 0;           // fastest run
    double fenceSeconds = 0;      // its fence's wait after the last write
};
std::map<long, Measured> g_bursts;
double g_idleFence = 0;
bool g_failed = false;

// The store, the host's program folder and the running host.
struct Setting {
    TestStore store;
    ProgramFolder programs{store.folders() / "programs"};
    std::filesystem::path record = store.folders() / "settable.txt";
    std::unique_ptr<OutlookHostProcess> host;
    long lastName = 0;
};
Setting *g_setting = nullptr;

std::string Note(long name)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\nBEGIN:VJOURNAL\r\nUID:n" + std::to_string(name) +
           "\r\nDTSTAMP:20020101T000000Z\r\nDESCRIPTION:Note number " + std::to_string(name) +
           "\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n";
}

size_t Reports()
{
    return FileLines(g_setting->record).size();
}

// Waits by the fence until the record holds that many reports.
bool AwaitReports(size_t count)
{
    const auto deadline = Clock::now() + kGiveUp;
    while (Reports() < count) {
        if (Clock::now() > deadline)
            return false;
        Outlook::SettleHost(g_setting->store.path());
    }
    return true;
}

void BM_Burst(benchmark::State &state)
{
    const long files = state.range(0);
    const std::filesystem::path notes = g_setting->store.Folder(Outlook::olFolderNotes);
    Measured &best = g_bursts[files];
    for (auto _ : state) {
        std::vector<std::pair<std::filesystem::path, std::string>> burst;
        for (long i = 0; i < files; ++i) {
            const long name = ++g_setting->lastName;
            burst.emplace_back(notes / ("n" + std::to_string(name) + ".ics"), Note(name));
        }
        const auto start = Clock::now();
        for (const auto &[path, text] : burst) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
                state.SkipWithError("cannot write the burst");
                g_failed = true;
                return;
            }
            close(fd);
        }
        const auto written = Clock::now();
        const bool reached = AwaitReports(size_t(files));
        const auto reported = Clock::now();
        if (!reached || Reports() != size_t(files)) {
            state.SkipWithError(("the reports did not come once per file: " + std::to_string(Reports()) + " of " + std::to_string(files)).c_str());
            g_failed = true;
            return;
        }
        const double seconds = std::chrono::duration<double>(reported - start).count();
        state.SetIterationTime(seconds);
        if (best.seconds == 0 || seconds < best.seconds)
            best = {seconds, std::chrono::duration<double>(reported - written).count()};

        state.PauseTiming();
        for (const auto &file : burst)
            std::filesystem::remove(file.first);
        Outlook::SettleHost(g_setting->store.path());
        std::filesystem::resize_file(g_setting->record, 0);
        state.ResumeTiming();
    }
    state.counters["us_per_file"] = best.seconds * 1e6 / double(files);
}
BENCHMARK(BM_Burst)->Arg(500)->Arg(5000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleFence(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!Outlook::SettleHost(g_setting->store.path())) {
            state.SkipWithError("the host did not answer its fence");
            g_failed = true;
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (g_idleFence == 0 || seconds < g_idleFence)
            g_idleFence = seconds;
    }
}
BENCHMARK(BM_IdleFence)->Iterations(50)->Unit(benchmark::kMicrosecond);

void PrintTable()
{
    std::printf("\n%6s %12s %12s %8s %16s\n", "files", "total ms", "us per file", "growth", "fence wait ms");
    const auto smallest = g_bursts.find(kSmallest);
    for (const auto &[files, measured] : g_bursts) {
        const double perFile = measured.seconds / double(files);
        std::printf("%6ld %12.1f %12.1f", files, measured.seconds * 1e3, perFile * 1e6);
        if (smallest != g_bursts.end() && smallest->second.seconds > 0) {
            const double growth = perFile / (smallest->second.seconds / double(kSmallest));
            std::printf(" %8.2f", growth);
            std::printf(" %16.1f", measured.fenceSeconds * 1e3);
            if (files != kSmallest)
                std::printf("  %s", growth <= kTargetGrowth ? "within target" : "OVER TARGET");
        } else {
            std::printf(" %8s %16.1f", "-", measured.fenceSeconds * 1e3);
        }
        std::printf("\n");
    }
    if (g_idleFence > 0)
        std::printf("fence round trip to an idle host: %.0f us\n", g_idleFence * 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Setting setting;
    g_setting = &setting;
    setting.programs.Add(ZLKOLK_PATH);
    setting.programs.Add(RECORDING_ZLKOLTB_PATH);
    setenv("ZLKOLTB_RECORD", setting.record.c_str(), 1);
    ProgramRun registered = RunProgram({setting.programs.Host().string(), "--register", "ZLKOLK"},
                                       setting.store.folders().path());
    if (registered.exitCode != 0) {
        std::fprintf(stderr, "cannot register the add-in: %s", registered.output.c_str());
        return 1;
    }
    setting.host = std::make_unique<OutlookHostProcess>(setting.programs.Host(), std::vector<std::string>{},
                                                 setting.store.folders() / "host-errors.txt");
    if (!setting.host->WaitUntilReady()) {
        std::fprintf(stderr, "the host did not start: %s", FileContents(setting.store.folders() / "host-errors.txt").c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return g_failed ? 1 : 0;
}
