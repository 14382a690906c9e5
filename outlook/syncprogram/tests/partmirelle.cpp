// An Outlook sync library that lacks MySendAll: the program must take it
// for one it cannot use and call none of what it has.
#include "outlook/library/Mirelle.h"

#include <cstdlib>

int32_t MySyncStart(uint8_t *, const char *) { std::abort(); }
uint8_t MySyncEnd(const void *) { std::abort(); }
uint8_t MySyncSetToPC(uint32_t, const uint8_t *, uint16_t, uint32_t) { std::abort(); }
uint8_t MySyncGetFromPC(uint32_t *, const uint8_t **, uint16_t, uint32_t) { std::abort(); }
uint8_t MySyncGetOK(uint16_t, uint32_t) { std::abort(); }
int32_t MyGetOutlook() { std::abort(); }
void MyReleaseOutlook() { std::abort(); }
