// The desktop's date limit: its dates are 32-bit counts of seconds, so it
// refuses to run from 1 January 2037 00:00 on, by the machine's own clock
// and zone (the process's zone setting is never changed).
#ifndef PIM_MAIN_DATELIMIT_H
#define PIM_MAIN_DATELIMIT_H

#include <ctime>

// Whether now, in local time, is on or after 2037-01-01 00:00.
bool DateLimitReached(std::time_t now);
bool DateLimitReached();

#endif
