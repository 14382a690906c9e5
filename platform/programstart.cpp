// Program starts through posix_spawn.
#include "platform/programstart.h"

#include "platform/suitelibrary.h"

#include <cerrno>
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

pid_t StartRedirected(const std::vector<std::string> &argv, const std::filesystem::path &outputFile)
{
    if (argv.empty() || argv.front().empty())
        return -1;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char *> pointers = ArgumentVector(argv);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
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
