// The build runner and its worker.
#include "sdk/build/vudur/BuildRunner.h"

#include "platform/programstart.h"
#include "sdk/build/vudur/BuildOutput.h"
#include "sdk/build/vudur/ThisLibrary.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often the worker looks at the tool and its capture file; a stop
// wakes it at once.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

std::vector<std::string> CleanCommand(const std::string &name)
{
    return {"make", "-f", name + ".mak", "clean"};
}

std::vector<std::string> BuildCommand(const std::string &name)
{
    return {"outcap", name + ".tmp", "make", "-f", name + ".mak"};
}

// The PATH the tools are found through: this library's folder first, where
// outcap and the executable builders are installed beside it.
std::string ToolSearchPath()
{
    const char *inherited = std::getenv("PATH");
    std::string path = inherited && *inherited ? inherited : "/usr/bin:/bin";
    const std::string library = ThisLibraryPath();
    if (library.empty())
        return path;
    return std::filesystem::path(library).parent_path().string() + ":" + path;
}

// The capture file as the tool writes it: the lines that have arrived since
// the last look, complete ones only until the tool has ended.
class CaptureFile {
public:
    explicit CaptureFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~CaptureFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CaptureFile(const CaptureFile &) = delete;
    CaptureFile &operator=(const CaptureFile &) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // False while the tool has not made it yet. Only a plain file is one.
    bool Open()
    {
        if (m_fd >= 0)
            return true;
        m_fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (m_fd >= 0 && (fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))) {
            close(m_fd);
            m_fd = -1;
        }
        return m_fd >= 0;
    }

    // Each non-empty line that has arrived; with ended, also a last line
    // without its end.
    template <class Hand>
    void TakeLines(bool ended, Hand hand)
    {
        if (m_fd < 0)
            return;
        char chunk[4096];
        for (;;) {
            ssize_t count = read(m_fd, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            m_pending.append(chunk, std::size_t(count));
        }
        std::size_t start = 0;
        for (std::size_t end; (end = m_pending.find('\n', start)) != std::string::npos; start = end + 1)
            HandLine(m_pending.substr(start, end - start), hand);
        m_pending.erase(0, start);
        if (ended) {
            HandLine(m_pending, hand);
            m_pending.clear();
        }
    }

private:
    template <class Hand>
    static void HandLine(std::string line, Hand &hand)
    {
        // Text written on Windows ends its lines in CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            hand(line);
    }

    std::filesystem::path m_path;
    int m_fd = -1;
    std::string m_pending;
};

} // namespace

BuildRunner::BuildRunner(IDevApplication *application) : m_application(application) {}

BuildRunner::~BuildRunner()
{
    m_runCounter.store(-1);
    Wake();
    if (m_worker.joinable())
        m_worker.join();
}

bool BuildRunner::Running() const
{
    return m_runCounter.load() > 0;
}

void BuildRunner::Start(std::vector<std::string> names, std::vector<std::string> directories, bool rebuild)
{
    if (m_worker.joinable())
        m_worker.join();
    m_names = std::move(names);
    m_directories = std::move(directories);
    m_searchPath = ToolSearchPath();
    // Set here, not by the worker, so the build command sees the run at once.
    m_runCounter.store(int(m_names.size()));
    m_worker = std::thread(&BuildRunner::Work, this, rebuild);
}

void BuildRunner::Stop()
{
    EndRun();
    Wake();
}

void BuildRunner::CleanApplications(const std::vector<std::string> &names,
                                    const std::vector<std::string> &directories)
{
    const std::string searchPath = ToolSearchPath();
    for (std::size_t index = 0; index < names.size() && index < directories.size(); ++index) {
        pid_t pid = StartInOwnGroup(CleanCommand(names[index]), {.folder = directories[index], .searchPath = searchPath});
        if (pid > 0)
            ProgramExitCode(pid, true);
        Print(CleanLine());
        Print(DeletingLine(names[index]));
    }
}

void BuildRunner::Work(bool rebuild)
{
    if (m_runCounter.load() < 1) {
        Print(StopBuildLine());
        EndRun();
        return;
    }
    for (std::size_t index = 0; int(index) < m_runCounter.load(); ++index)
        BuildApplication(m_names[index], m_directories[index], rebuild);
    Print(m_runCounter.load() >= 1 ? BatchCompleteLine() : StopBuildLine());
    EndRun();
}

void BuildRunner::BuildApplication(const std::string &name, const std::string &directory, bool rebuild)
{
    if (rebuild) {
        Print(CleanLine());
        RunClean(name, directory);
        Print(DeletingLine(name));
        if (m_runCounter.load() <= 0)
            return;
    }

    // A capture left by an earlier run must not be read as this one's.
    const std::filesystem::path capturePath = std::filesystem::path(directory) / (name + ".tmp");
    std::error_code error;
    std::filesystem::remove(capturePath, error);
    pid_t pid = StartInOwnGroup(BuildCommand(name), {.folder = directory, .searchPath = m_searchPath});
    if (pid < 0) {
        Print(CannotStartLine(name));
        Print(FailedLine(name));
        return;
    }

    CaptureFile capture(capturePath);
    std::optional<int> exitCode;
    for (;;) {
        // Read before the file: once the tool has ended, all it wrote is there.
        if (!exitCode)
            exitCode = ProgramExitCode(pid, false);
        if (!capture.IsOpen() && capture.Open())
            Print(BuildLine(name));
        capture.TakeLines(exitCode.has_value(),
                          [&](const std::string &line) { Print(RewriteCapturedLine(line, directory)); });
        if (exitCode)
            break;
        if (m_runCounter.load() <= 0)
            exitCode = StopProgramGroup(pid);  // one more pass copies what it left
        else
            WaitForTick();
    }
    const bool captured = capture.IsOpen();
    std::filesystem::remove(capturePath, error);

    if (m_runCounter.load() <= 0)
        return;
    if (!captured) {
        Print(CannotStartLine(name));
        Print(FailedLine(name));
        return;
    }
    Print(*exitCode == 0 ? SuccessedLine(name) : FailedLine(name));
}

void BuildRunner::RunClean(const std::string &name, const std::string &directory)
{
    pid_t pid = StartInOwnGroup(CleanCommand(name), {.folder = directory, .searchPath = m_searchPath});
    if (pid < 0)
        return;
    while (!ProgramExitCode(pid, false)) {
        if (m_runCounter.load() <= 0) {
            StopProgramGroup(pid);
            return;
        }
        WaitForTick();
    }
}

void BuildRunner::WaitForTick()
{
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_wake.wait_for(lock, kPollInterval, [this] { return m_runCounter.load() <= 0; });
}

void BuildRunner::Wake()
{
    // Taking the lock orders the change before a wait that has checked it.
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
    }
    m_wake.notify_all();
}

void BuildRunner::Print(const std::string &line)
{
    if (m_runCounter.load() >= 0)
        m_application->PrintToOutputWindow(line);
}

void BuildRunner::EndRun()
{
    int running = m_runCounter.load();
    while (running > 0 && !m_runCounter.compare_exchange_weak(running, 0)) {
    }
}
