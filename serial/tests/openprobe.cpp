// A second process that tries to take a COM port through the library, as a
// second sync program would: it exits with SerrinInit2's result (1 when it
// got the port, 0 when it was refused).
#include "serial/serrin.h"

#include <cstdlib>

namespace {

void Ignore(const uint8_t *, int32_t)
{
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    uint16_t opened = SerrinInit2(static_cast<uint16_t>(atoi(argv[1])), 0, Ignore);
    SerrinTerminate2();
    return opened;
}
