// The dates of the PIM tables: a DATE field is signed 32-bit seconds since
// 1970-01-01 00:00 UTC, and its day is the calendar day in the handheld's
// fixed zone UTC+8, without daylight saving, whatever zone the machine is in
// (the process's zone setting is never read nor changed).
#ifndef PIM_DATA_PIMDATE_H
#define PIM_DATA_PIMDATE_H

#include <chrono>
#include <cstdint>

// Seconds the handheld's zone is ahead of UTC.
inline constexpr int32_t PIM_ZONE_SECONDS = 8 * 3600;

// The calendar day of a DATE value (days rounded down, below 1970 too).
std::chrono::year_month_day DayOfDATE(int32_t date);

#endif
