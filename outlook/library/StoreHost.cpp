#include "outlook/library/StoreHost.h"

#include "outlook/model/Store.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Through syscall: the C library's own declarations of these two are not
// usable from C++ in every version.
int OpenProcess(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

bool Signal(int pidfd, int signal)
{
    return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// Whether the process behind pidfd ended within timeout.
bool Ended(int pidfd, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{pidfd, POLLIN, 0};
        const int ready = poll(&wait, 1, int(std::max<long>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

bool StoreHostRunning()
{
    const std::optional<std::filesystem::path> store = Outlook::ConfiguredStorePath();
    return store && Outlook::RunningHost(*store);
}

void EndStoreHost(const std::filesystem::path &store, std::chrono::milliseconds grace)
{
    const std::optional<pid_t> host = Outlook::RunningHost(store);
    if (!host)
        return;
    const int pidfd = OpenProcess(*host);
    if (pidfd < 0)
        return;
    // The descriptor is the host's only when the lock is still held under
    // that id now: then the process it names cannot have been replaced.
    if (Outlook::RunningHost(store) == host && Signal(pidfd, SIGTERM) &&
        !Ended(pidfd, grace) && Signal(pidfd, SIGKILL))
        Ended(pidfd, grace);
    close(pidfd);
}
