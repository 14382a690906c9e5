// A serial library that lacks ComSendData: the program must take it for
// one it cannot use and call none of what it has.
#include <cstdint>
#include <cstdlib>

extern "C" {

__attribute__((visibility("default"))) uint16_t SerrinInit2(uint16_t, uint16_t, void (*)(const uint8_t *, int32_t))
{
    std::abort();
}

__attribute__((visibility("default"))) uint16_t SerrinTerminate2(void)
{
    std::abort();
}
}
