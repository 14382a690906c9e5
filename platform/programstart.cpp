// Program starts through posix_spawn.
#include "platform/programstart.h"

#include "platform/suitelibrary.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

std::vector<char *> ArgumentVector(const std::vector<std::string> &argv)
{
    std::vector<char *> pointers;
    for (const std::string &argument : argv)
        pointers.push_back(const_cast<char *>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv in a session of its own and reaps it on a thread of its own, so
// a program that outlives our interest leaves no zombie behind.
bool SpawnDetached(const std::vector<std::string> &argv, bool searchPath)
{
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char *> pointers = ArgumentVector(argv);
    pid_t pid = -1;
    int error = searchPath ? posix_spawnp(&pid, pointers[0], nullptr, &attributes, pointers.data(), environ)
                           : posix_spawn(&pid, pointers[0], nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return false;
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// The caller's PATH, or the system's default when it has none.
std::string CallersSearchPath()
{
    if (const char *path = std::getenv("PATH"))
        return path;
    char fallback[256] = "/usr/bin:/bin";
    confstr(_CS_PATH, fallback, sizeof fallback);
    return fallback;
}

// What execve is given for name: name itself when it holds a '/', else the
// first executable file of that name in the folders of searchPath (an empty
// entry is the working folder, as the shell reads it). A relative result is
// taken from the working folder, as the child runs it after changing there.
// Empty when there is none.
std::string FindProgram(const std::string &name, const std::string &searchPath, const std::filesystem::path &folder)
{
    if (name.find('/') != std::string::npos)
        return name;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        std::string directory = searchPath.substr(start, end - start);
        std::filesystem::path candidate = std::filesystem::path(directory.empty() ? "." : directory) / name;
        std::filesystem::path seen = candidate.is_relative() && !folder.empty() ? folder / candidate : candidate;
        std::error_code error;
        if (access(seen.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(seen, error))
            return candidate.string();
        if (end == searchPath.size())
            return {};
        start = end + 1;
    }
}

// The caller's environment with PATH set to searchPath.
std::vector<std::string> EnvironmentWithPath(const std::string &searchPath)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "PATH=", 5) != 0)
            environment.emplace_back(*entry);
    environment.push_back("PATH=" + searchPath);
    return environment;
}

} // namespace

bool StartSiblingProgram(const std::string &name, const std::vector<std::string> &arguments)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    std::filesystem::path folder = ExecutableFolder();
    if (folder.empty())
        return false;
    std::vector<std::string> argv{(folder / name).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return SpawnDetached(argv, false);
}

bool OpenWithDesktop(const std::string &target)
{
    if (target.empty() || target.front() == '-')
        return false;
    return SpawnDetached({"xdg-open", target}, true);
}

pid_t StartInOwnGroup(const std::vector<std::string> &argv, const GroupStart &how)
{
    if (argv.empty() || argv.front().empty())
        return -1;
    const std::string searchPath = how.searchPath.empty() ? CallersSearchPath() : how.searchPath;
    const std::string program = FindProgram(argv.front(), searchPath, how.folder);
    if (program.empty())
        return -1;

    // The actions run in this order in the child: the output file's path is
    // taken from the working folder.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (!how.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, how.folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (how.outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, how.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // A new group, so a stop reaches everything the tool starts; signals as a
    // fresh program has them, whatever the calling thread blocks or ignores.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> environment = EnvironmentWithPath(searchPath);
    std::vector<char *> environmentPointers = ArgumentVector(environment);
    std::vector<char *> pointers = ArgumentVector(argv);
    pid_t pid = -1;
    int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, pointers.data(),
                            environmentPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int StopProgramGroup(pid_t leader, std::chrono::milliseconds grace)
{
    if (leader <= 0)
        return -1;
    // The group keeps the leader's id while the leader is not reaped, so the
    // signals cannot reach a stranger's group.
    kill(-leader, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    std::optional<int> exitCode;
    for (;;) {
        if (!exitCode)
            exitCode = ProgramExitCode(leader, false);
        // Reaped, and no member left: the group is gone.
        if (exitCode && kill(-leader, 0) != 0 && errno == ESRCH)
            return *exitCode;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-leader, SIGKILL);
    return exitCode ? *exitCode : *ProgramExitCode(leader, true);
}

std::optional<int> ProgramExitCode(pid_t pid, bool wait)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, wait ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return std::nullopt;
    if (result < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
