// The repeat rule of a handheld schedule record and the recurrence pattern
// of an Outlook appointment, each way, and their comparison; the days and
// times of the calendar's OLE dates.
//
// A record repeats daily (RPTTYPE 1), weekly on some weekdays (2), monthly
// on the n-th weekday (3), monthly on a day (4) or yearly (5), every
// RPTFREQ days, weeks or months, until the day of RPTENDONY/M/D or without
// end; the day of the month and the month of the year are those of the
// record's DATE. One-byte fields hold 0xFF for none and are read as signed
// bytes. Functions throw what the object model throws (Outlook::Error).
// No state; the caller's thread.
#ifndef OUTLOOK_LIBRARY_SCHEDULEREPEAT_H
#define OUTLOOK_LIBRARY_SCHEDULEREPEAT_H

#include <chrono>
#include <cstdint>

namespace Outlook {
class AppointmentItem;
}

// A one-byte field's value for none.
inline constexpr uint8_t SCHEDULE_NONE = 0xFF;
// The largest count a one-byte field of the handheld holds (two digits).
inline constexpr long SCHEDULE_MOST_COUNT = 99;

// A one-byte field as the handheld reads it: a signed byte (0xFF is -1).
inline long SignedField(uint8_t field)
{
    return int8_t(field);
}

struct RepeatFields {
    uint8_t type = SCHEDULE_NONE;      // RPTTYPE
    uint8_t endYear = SCHEDULE_NONE;   // RPTENDONY: the year - 1970; none: no end
    uint8_t endMonth = SCHEDULE_NONE;  // RPTENDONM: the month - 1
    uint8_t endDay = SCHEDULE_NONE;    // RPTENDOND
    uint8_t interval = SCHEDULE_NONE;  // RPTFREQ
    uint8_t weekdays = SCHEDULE_NONE;  // RPTON: Sunday 1, Monday 2 ... Saturday 64
    uint8_t week = SCHEDULE_NONE;      // MONBYDAY: the n-th weekday of the month, 1 to 5
};

// The day of an OLE date, and the OLE date of a day at a time of day.
std::chrono::year_month_day DayOfOleDate(double date);
double OleDateOfDay(std::chrono::year_month_day day, int hour = 0, int minute = 0);
// The DayOfWeekMask bit of a day's weekday (RPTON's bits).
long WeekdayBit(std::chrono::year_month_day day);

// The repeat fields of a recurring appointment's pattern. An Interval above
// 99 becomes 99 in Outlook too (the appointment is saved), so that both
// sides repeat alike. A yearly pattern goes as every year; a yearly one on
// the n-th weekday as every 12 months on it; another rule as no repeat.
RepeatFields ReadRepeat(Outlook::AppointmentItem &appointment);

// Gives an appointment whose Start is set and which no longer recurs the
// pattern of the fields (nothing for type none); day is the record's DATE.
// Monthly on the n-th weekday takes the weekday and the week from Start.
// Not saved.
void WriteRepeat(const RepeatFields &fields, std::chrono::year_month_day day, Outlook::AppointmentItem &appointment);

// Whether a recurring appointment's pattern is what the fields say; day is
// the record's DATE, whose weekday stands for an RPTON of none with
// RPTTYPE 3 (the desktop keeps no weekdays for that rule).
bool SameRepeat(const RepeatFields &fields, std::chrono::year_month_day day, Outlook::AppointmentItem &appointment);

#endif
