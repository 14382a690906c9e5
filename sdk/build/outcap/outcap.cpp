// outcap CAPTURE PROGRAM [ARGUMENT...]
// Runs PROGRAM with its standard output and standard error both in the file
// CAPTURE, and ends with PROGRAM's exit status, so the build that reads the
// file also learns how the program ended. Fewer than two arguments: nothing
// is done and the status is 0. 1 when CAPTURE cannot be made, 127 when
// PROGRAM cannot be started (each with a line on standard error), 128 plus
// the signal when PROGRAM was killed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kCaptureFailed = 1;
constexpr int kCannotStart = 127;

// Both standard streams into the capture file, an old one replaced.
bool RedirectInto(const char *capture)
{
    int fd = open(capture, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "outcap: cannot create %s: %s\n", capture, std::strerror(errno));
        return false;
    }
    bool redirected = dup2(fd, STDOUT_FILENO) >= 0 && dup2(fd, STDERR_FILENO) >= 0;
    if (!redirected)
        std::fprintf(stderr, "outcap: cannot write into %s: %s\n", capture, std::strerror(errno));
    close(fd);
    return redirected;
}

// First by the name as given, then, for a bare name, through PATH.
int Start(char **argv, pid_t &pid)
{
    int error = posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ);
    if (error == ENOENT && std::strchr(argv[0], '/') == nullptr)
        error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    return error;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return kCannotStart;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 0;
    if (!RedirectInto(argv[1]))
        return kCaptureFailed;
    pid_t pid = -1;
    if (int error = Start(argv + 2, pid); error != 0) {
        std::fprintf(stderr, "outcap: cannot run %s: %s\n", argv[2], std::strerror(error));
        return kCannotStart;
    }
    return WaitFor(pid);
}
