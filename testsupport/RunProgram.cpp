/*
 * Runs a program to its end with standard output and error gathered in one string and standard
 * input empty. The parent drains the pipe first and only then waits for the exit code. RunPeer
 * goes the same way, with env in front to set the locale and the caller's variables.
 */
#include "testsupport/RunProgram.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Needed because execv does not search PATH. A name with a slash is taken as it is, and one found
// nowhere is returned unchanged.
std::string FindInPath(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char *path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return name;
}

} // namespace

ProgramRun RunProgram(const std::vector<std::string> &argv, const std::filesystem::path &folder, long fileSizeLimit)
{
    ProgramRun run;
    // Everything the child needs is made before the fork: between fork and
    // exec it may only make system calls.
    std::string program = FindInPath(argv.at(0));
    std::vector<char *> pointers;
    for (const std::string &arg : argv)
        pointers.push_back(const_cast<char *>(arg.c_str()));
    pointers.push_back(nullptr);
    std::string where = folder.string();

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return run;
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(output[1], 1) < 0 || dup2(output[1], 2) < 0 ||
            chdir(where.c_str()) != 0)
            _exit(127);
        if (fileSizeLimit >= 0) {
            struct rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            // An ignored signal stays ignored across exec, so a write past the limit fails with an
            // error in the program instead of killing it.
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(127);
        }
        execv(program.c_str(), pointers.data());
        _exit(127);
    }
    // The read loop ends only when every write end is closed, this one included.
    close(output[1]);
    if (pid < 0) {
        close(output[0]);
        return run;
    }
    char buffer[4096];
    for (;;) {
        // Waiting for the child before reading could deadlock: it would block on a full pipe and
        // never exit.
        ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buffer, size_t(n));
    }
    close(output[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by a signal has no exit code and gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun RunPeer(const std::vector<std::string> &argv, const std::filesystem::path &folder,
                   const std::vector<std::string> &settings)
{
    // The settings come after LC_ALL, so one of them may replace it; env takes the first word
    // without "=" as the program.
    std::vector<std::string> command = {"/usr/bin/env", "LC_ALL=C.UTF-8"};
    command.insert(command.end(), settings.begin(), settings.end());
    command.insert(command.end(), argv.begin(), argv.end());
    return RunProgram(command, folder);
}
