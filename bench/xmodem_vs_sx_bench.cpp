// One MiB as XMODEM-1K with CRC-16 over a pseudo-terminal to a receiver that
// acknowledges every block at once: the XMODEM engine against lrzsz's
// "sx -k" on the same kind of line, with the same receiver (testsupport's).
// Each run counts from the receiver's 'C' to the sender's end (the engine's
// XMODEM_MSG_FILE_DONE, sx's exit); the last line gives the ratio of the
// fastest runs' wall times, engine / sx. The program fails when a run did
// not deliver the file byte for byte.
//
//   xmodem_vs_sx_bench --benchmark_repetitions=5
#include "clib/xmodem/xmodem.h"

#include "testsupport/FileBytes.h"
#include "testsupport/PseudoLine.h"
#include "testsupport/TempFolder.h"
#include "testsupport/TestFolders.h"
#include "testsupport/XmodemReceiver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

const size_t kFileSize = 1 << 20;

std::vector<uint8_t> File()
{
    std::vector<uint8_t> bytes(kFileSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + (i >> 10)) & 0xFF);
    return bytes;
}

// The engine's last word on a send.
struct Outcome {
    std::mutex lock;
    std::condition_variable changed;
    int32_t last = -1;

    void Reset()
    {
        std::lock_guard<std::mutex> hold(lock);
        last = -1;
    }

    // The code that ended the send (XMODEM_MSG_FILE_DONE on success).
    int32_t Wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::seconds(30), [&] { return last == XMODEM_MSG_FILE_DONE || last == XMODEM_MSG_END; });
        if (last == XMODEM_MSG_END) // FILE_DONE follows END at once when it comes
            changed.wait_for(hold, std::chrono::seconds(1), [&] { return last == XMODEM_MSG_FILE_DONE; });
        return last;
    }
} g_outcome;

void OnEvent(int32_t msg, const uint8_t *, int32_t)
{
    if (msg != XMODEM_MSG_END && msg != XMODEM_MSG_FILE_DONE)
        return;
    std::lock_guard<std::mutex> hold(g_outcome.lock);
    g_outcome.last = msg;
    g_outcome.changed.notify_all();
}

bool Received(benchmark::State &state, const std::optional<std::vector<uint8_t>> &got,
              const std::vector<uint8_t> &file)
{
    if (got && *got == file)
        return true;
    state.SkipWithError(got ? "the file arrived changed" : "the receive failed");
    return false;
}

void Engine(benchmark::State &state)
{
    TestFolders folders;
    PseudoLine line;
    folders.PointPort(0, line.device());
    CXmodem engine;
    if (!engine.SetPortSettings(0, 115200, 8, 1) || !engine.OpenPort(false)) {
        state.SkipWithError("the engine's port did not open");
        return;
    }
    XmodemReceiver receiver(line);
    const std::vector<uint8_t> file = File();
    for (auto _ : state) {
        g_outcome.Reset();
        if (!engine.SendEx(OnEvent, file.data(), static_cast<int32_t>(file.size()), 1, 10000)) {
            state.SkipWithError("the send did not start");
            break;
        }
        if (!Received(state, receiver.ReceiveFile(true), file))
            break;
        if (g_outcome.Wait() != XMODEM_MSG_FILE_DONE) {
            state.SkipWithError("the engine did not see its end");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// sx on the line's slave as its standard input and output, its messages on a
// pipe: it is ready once it asks for the receive command.
pid_t StartSx(const std::string &device, const std::string &path, int *messages)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, device.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    const char *argv[] = {"sx", "-k", "-b", path.c_str(), nullptr};
    pid_t child = -1;
    if (posix_spawnp(&child, "sx", &actions, nullptr, const_cast<char **>(argv), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    *messages = pipeFds[0];
    return child;
}

bool WaitUntilReady(int messages)
{
    std::string seen;
    char chunk[512];
    ssize_t got;
    while (seen.find("receive command now") == std::string::npos &&
           (got = read(messages, chunk, sizeof chunk)) > 0)
        seen.append(chunk, static_cast<size_t>(got));
    return seen.find("receive command now") != std::string::npos;
}

void Sx(benchmark::State &state)
{
    TempFolder folder;
    const std::vector<uint8_t> file = File();
    WriteBytes(folder / "file.bin", file);
    PseudoLine line;
    termios raw;
    tcgetattr(line.slave(), &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B115200);
    tcsetattr(line.slave(), TCSANOW, &raw);
    XmodemReceiver receiver(line);
    for (auto _ : state) {
        state.PauseTiming();
        int messages = -1;
        pid_t sx = StartSx(line.device(), folder.file("file.bin"), &messages);
        bool ready = sx > 0 && WaitUntilReady(messages);
        // Its progress reports go on while it sends: a full pipe would stop it.
        std::thread drain([messages] {
            char chunk[4096];
            while (messages >= 0 && read(messages, chunk, sizeof chunk) > 0) {
            }
        });
        state.ResumeTiming();
        std::optional<std::vector<uint8_t>> got;
        if (ready)
            got = receiver.ReceiveFile(true);
        int status = -1;
        if (sx > 0)
            waitpid(sx, &status, 0);
        drain.join();
        if (messages >= 0)
            close(messages);
        if (!ready) {
            state.SkipWithError("sx did not start (scripts/setup.sh installs lrzsz)");
            break;
        }
        if (!Received(state, got, file))
            break;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sx failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Passes every run on to the usual display and keeps the fastest wall time
// of each benchmark, for the ratio at the end.
class Fastest : public benchmark::BenchmarkReporter {
public:
    explicit Fastest(benchmark::BenchmarkReporter *display) : m_display(display) {}

    bool ReportContext(const Context &context) override { return m_display->ReportContext(context); }
    void Finalize() override { m_display->Finalize(); }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        m_display->ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.run_name.function_name;
            if (run.error_occurred) {
                m_failed = true;
                continue;
            }
            double ms = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto known = m_ms.find(name);
            m_ms[name] = known == m_ms.end() ? ms : std::min(known->second, ms);
        }
    }

    bool Failed() const { return m_failed; }
    double Ms(const std::string &name) const
    {
        auto known = m_ms.find(name);
        return known == m_ms.end() ? -1 : known->second;
    }

private:
    benchmark::BenchmarkReporter *m_display;
    std::map<std::string, double> m_ms;
    bool m_failed = false;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("Send1MiB/engine", Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Send1MiB/sx", Sx)->Unit(benchmark::kMillisecond)->UseRealTime();
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    Fastest fastest(display.get());
    benchmark::RunSpecifiedBenchmarks(&fastest);
    benchmark::Shutdown();
    double engine = fastest.Ms("Send1MiB/engine"), sx = fastest.Ms("Send1MiB/sx");
    if (engine > 0 && sx > 0)
        std::printf("\n1 MiB, XMODEM-1K with CRC-16 over a pseudo-terminal: engine %.1f ms, sx -k %.1f ms, "
                    "ratio engine / sx %.2f\n",
                    engine, sx, engine / sx);
    return fastest.Failed() ? 1 : 0;
}
