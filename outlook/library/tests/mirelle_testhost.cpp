// The Outlook host as the library's tests play it: takes the store's
// host.lock, says "ready" on its output and waits to be ended, answering
// the end of a run's fence (it has no item events to raise).
//   mirelle_testhost STORE [--ignore-term]
#include "outlook/model/Store.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    if (argc > 2 && std::strcmp(argv[2], "--ignore-term") == 0)
        std::signal(SIGTERM, SIG_IGN);
    Outlook::HostLock lock;
    if (!lock.TryTake(argv[1]))
        return 1;
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, argv[1], IN_CLOSE_WRITE) < 0)
        return 1;
    std::fputs("ready", stdout);
    std::fflush(stdout);
    for (;;)
        if (Outlook::ReadEventsNaming(watch, Outlook::HOST_FENCE_NAME))
            std::filesystem::remove(std::filesystem::path(argv[1]) / Outlook::HOST_FENCE_NAME);
}
