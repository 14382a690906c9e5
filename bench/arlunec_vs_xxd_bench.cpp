// Arlunec against Debian's xxd -i: both turn the same 4 MB file into C array
// text, each run as its own process. The time of a run is the processor time
// of that process (user and system), which a busy machine disturbs less than
// wall time; the ratio Arlunec / xxd ends the output. The program fails when
// either tool fails.
#include "testsupport/RunProgram.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

const size_t kSourceBytes = 4 << 20;

double ChildrenSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Total {
    double seconds = 0;
    long runs = 0;
};
std::map<std::string, Total> g_totals;
bool g_failed = false;

void Convert(benchmark::State &state, const TempFolder &folder, const std::string &tool,
             const std::vector<std::string> &argv)
{
    for (auto _ : state) {
        double before = ChildrenSeconds();
        ProgramRun run = RunProgram(argv, folder.path());
        double seconds = ChildrenSeconds() - before;
        if (run.exitCode != 0) {
            g_failed = true;
            state.SkipWithError((tool + " failed: " + run.output).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        g_totals[tool].seconds += seconds;
        ++g_totals[tool].runs;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSourceBytes));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TempFolder folder;
    std::vector<char> bytes(kSourceBytes);
    std::mt19937 dice(1);
    for (char &byte : bytes)
        byte = char(dice());
    FILE *source = std::fopen((folder / "source.bin").c_str(), "wb");
    if (!source || std::fwrite(bytes.data(), 1, bytes.size(), source) != bytes.size() || std::fclose(source) != 0) {
        std::fprintf(stderr, "cannot write the source file\n");
        return 1;
    }

    benchmark::RegisterBenchmark("Convert4MB/Arlunec", [&](benchmark::State &state) {
        Convert(state, folder, "Arlunec", {ARLUNEC_PATH, "source.bin", "arlunec.h"});
    })->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Convert4MB/xxd", [&](benchmark::State &state) {
        Convert(state, folder, "xxd", {"xxd", "-i", "source.bin", "xxd.h"});
    })->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Total &arlunec = g_totals["Arlunec"];
    const Total &xxd = g_totals["xxd"];
    if (!g_failed && arlunec.runs > 0 && xxd.runs > 0) {
        double a = arlunec.seconds / double(arlunec.runs) * 1e3;
        double x = xxd.seconds / double(xxd.runs) * 1e3;
        std::printf("\n4 MB to C array text, processor time per run:\n"
                    "  Arlunec %8.1f ms\n  xxd -i  %8.1f ms\n  ratio Arlunec / xxd: %.2f\n",
                    a, x, x > 0 ? a / x : 0.0);
    }
    return g_failed ? 1 : 0;
}
