// The dates of the schedule and expense tables (DATE): signed 32-bit counts
// of seconds since 1970-01-01 00:00 UTC, read as calendar days in the fixed
// zone UTC+8 without daylight saving, the handheld's own reading, whatever
// zone the machine is set to. Pure arithmetic: no time-zone setting is read
// or changed. No Qt.
#ifndef PIM_DATA_PIMDATE_H
#define PIM_DATA_PIMDATE_H

#include <chrono>
#include <cstdint>

// The day a DATE falls on: floor((DATE + 28800) / 86400) days after
// 1970-01-01, also for DATE values before it.
std::chrono::year_month_day DayOfDATE(int32_t date);

// The DATE of the start of a day at UTC+8: (days since 1970-01-01) x 86400
// - 28800. Days whose start does not fit in 32 bits (before 1901-12-14 or
// after 2038-01-19) are outside the field and give the nearest end.
int32_t DATEOfDay(std::chrono::year_month_day day);

#endif
