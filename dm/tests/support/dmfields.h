// Small helpers for engine tests: a field definition in one call, and a
// fixed clock for the update stamp.
#ifndef DM_TESTS_SUPPORT_DMFIELDS_H
#define DM_TESTS_SUPPORT_DMFIELDS_H

#include "dm/dm.h"

#include <algorithm>
#include <cstring>
#include <ctime>

inline DMField MakeField(const char *name, BYTE type, WORD length)
{
    DMField field = {};
    // A name may fill all 29 bytes without a NUL: the too-long-name cases.
    std::memcpy(field.szFieldName, name, std::min(std::strlen(name), sizeof field.szFieldName));
    field.bFieldType = type;
    field.wFieldLength = length;
    return field;
}

// Runs the process in UTC and makes the engine stamp the given moment until
// the object goes.
class FixedClock {
public:
    FixedClock(int year, int month, int day, int hour, int minute, int second);
    ~FixedClock();
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;
};

#endif
