// The Outlook host as the library's tests play it: takes the store's
// host.lock, says "ready" on its output and waits to be ended.
//   mirelle_testhost STORE [--ignore-term]
#include "outlook/model/Store.h"

#include <csignal>
#include <cstdio>
#include <cstring>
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
    std::fputs("ready", stdout);
    std::fflush(stdout);
    for (;;)
        pause();
}
