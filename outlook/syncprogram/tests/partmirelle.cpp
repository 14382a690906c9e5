// An Outlook sync library that lacks MySendAll: the program must take it
// for one it cannot use and call none of what it has.
#include <cstdint>
#include <cstdlib>

#define MIRELLE_EXPORT extern "C" __attribute__((visibility("default")))

MIRELLE_EXPORT int32_t MySyncStart(uint8_t *, const char *) { std::abort(); }
MIRELLE_EXPORT uint8_t MySyncEnd(const void *) { std::abort(); }
MIRELLE_EXPORT uint8_t MySyncSetToPC(uint32_t, const uint8_t *, uint16_t, uint32_t) { std::abort(); }
MIRELLE_EXPORT uint8_t MySyncGetFromPC(uint32_t *, uint8_t **, uint16_t, uint32_t) { std::abort(); }
MIRELLE_EXPORT uint8_t MySyncGetOK(uint16_t, uint32_t) { std::abort(); }
MIRELLE_EXPORT int32_t MyGetOutlook() { std::abort(); }
MIRELLE_EXPORT void MyReleaseOutlook() { std::abort(); }
