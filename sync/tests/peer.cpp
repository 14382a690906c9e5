// The other program in the sync program's tests. It takes something the
// program wants, prints "held" (or "refused" when it could not), and keeps
// it until its standard input is closed:
//   lock <name>   holds the named lock
//   port <index>  holds COM(index + 1) through the serial library
#include "platform/namedlock.h"
#include "serial/serrin.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Ignore(const uint8_t *, int32_t)
{
}

void Say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void WaitForEndOfInput()
{
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const std::string command = argv[1];
    if (command == "lock") {
        NamedLock lock(argv[2]);
        Say(lock.TryLock() ? "held" : "refused");
        WaitForEndOfInput();
        return 0;
    }
    if (command == "port") {
        bool held = SerrinInit2(static_cast<uint16_t>(std::atoi(argv[2])), 0, Ignore) != 0;
        Say(held ? "held" : "refused");
        WaitForEndOfInput();
        SerrinTerminate2();
        return 0;
    }
    return 2;
}
