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
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const inotify_event *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && std::strcmp(event->name, Outlook::HOST_FENCE_NAME) == 0)
                std::filesystem::remove(std::filesystem::path(argv[1]) / Outlook::HOST_FENCE_NAME);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}
