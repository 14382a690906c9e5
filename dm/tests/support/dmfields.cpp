/*
 * Gives the engine a constant time through dm_SetClock; the moment is a file-wide variable, so
 * FixedClock objects that overlap share it.
 */
#include "dm/tests/support/dmfields.h"

#include "dm/dmint.h"

#include <cstdlib>

namespace {
time_t g_moment;
time_t FixedNow() { return g_moment; }
} // namespace

FixedClock::FixedClock(int year, int month, int day, int hour, int minute, int second)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    g_moment = timegm(&t);
    dm_SetClock(FixedNow);
}

FixedClock::~FixedClock() { dm_SetClock(nullptr); }
