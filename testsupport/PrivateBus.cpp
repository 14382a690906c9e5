/*
 * Starts a dbus-daemon as a child, reads the address it prints through a pipe, and puts that into
 * the environment. An exit handler stops and reaps the daemon. If any step fails, the environment
 * is left as it was.
 */
#include "testsupport/PrivateBus.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t g_daemon = -1;

void EndDaemon()
{
    if (g_daemon > 0) {
        kill(g_daemon, SIGTERM);
        waitpid(g_daemon, nullptr, 0);
    }
}

std::string DaemonPath()
{
    const char *path = getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, end - start)) / "dbus-daemon";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

bool StartDaemon()
{
    const std::string daemon = DaemonPath();
    int address[2];
    if (daemon.empty() || pipe(address) != 0)
        return false;
    const pid_t parent = getpid();
    g_daemon = fork();
    if (g_daemon == 0) {
        // Ends with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come; a changed parent pid
        // shows that case.
        if (getppid() != parent)
            _exit(1);
        dup2(address[1], STDOUT_FILENO);
        close(address[0]);
        close(address[1]);
        execl(daemon.c_str(), "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    // With this end closed, a daemon that dies without printing gives end of file below instead of
    // a read that blocks for good.
    close(address[1]);
    std::string line;
    char c;
    while (g_daemon > 0 && read(address[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(address[0]);
    if (g_daemon < 0 || line.empty()) {
        EndDaemon();
        g_daemon = -1;
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
    atexit(EndDaemon);
    return true;
}

} // namespace

bool UsePrivateSessionBus()
{
    // The static keeps the first result, a failure included, so a later call neither starts a
    // second daemon nor tries again.
    static const bool started = StartDaemon();
    return started;
}
