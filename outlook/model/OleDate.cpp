/*
 * Converts between calendar dates and OLE day numbers by way of a day count from 1970, and checks
 * dates against the calendar and the stored range. DaysFromCivil and CivilFromDays are inverses
 * that must change together. kOleEpoch moves their count to the OLE one.
 */
#include "outlook/model/OleDate.h"

#include "outlook/model/Error.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Outlook {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (the well-known
// era-based formula, exact for every year).
long DaysFromCivil(long year, long month, long day)
{
    // The year is taken to start in March, so January and February belong to the year before and
    // the leap day comes last.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero; the -399 makes it round down for negative years, which keeps
    // yearOfEra within 0 to 399.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(long days, int &year, int &month, int &day)
{
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Day 0 is 1 March. Day 31 gives (155 + 2) / 153 = 1, which is April, and the day 31 - 31 + 1
    // = 1.
    const long shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// This comes to -25569.
const long kOleEpoch = DaysFromCivil(1899, 12, 30);

} // namespace

double OleDateFromCivil(const CivilTime &time)
{
    const long days = DaysFromCivil(time.year, time.month, time.day) - kOleEpoch;
    const double fraction = (time.hour * 3600.0 + time.minute * 60.0 + time.second) / 86400.0;
    // Before the epoch the fraction is added to the magnitude of the day.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

CivilTime CivilFromOleDate(double date)
{
    // Written as a negated test so that a NaN, which fails each comparison, is refused too. The
    // upper limit's .99999 of a day is 86399.136 seconds and rounds to 23:59:59, so no accepted
    // date rolls into the year 10000.
    if (!(date >= kFirstOleDate && date <= kLastOleDate))
        throw Error("The date " + std::to_string(date) + " lies outside the years 100 to 9999.");
    long days = long(std::trunc(date));
    // For -2.75 the day is -2 and the fraction 0.75, or 64800 seconds: 1899-12-28 18:00.
    long seconds = std::lround(std::fabs(date - double(days)) * 86400.0);
    if (seconds >= 86400) {
        // Rounding reached the next midnight (the day count runs forward on
        // both sides of the epoch; only the fraction's sign flips).
        seconds -= 86400;
        days += 1;
    }
    CivilTime time;
    CivilFromDays(days + kOleEpoch, time.year, time.month, time.day);
    time.hour = int(seconds / 3600);
    time.minute = int(seconds / 60 % 60);
    time.second = int(seconds % 60);
    return time;
}

bool IsValidCivilDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month was checked above, so the index is within the table. 1900 has no 29 February, 2000
    // has one.
    return day <= kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsStoredDate(int year, int month, int day)
{
    return year >= kFirstStoredYear && year <= kLastStoredYear && IsValidCivilDate(year, month, day);
}

void RequireStoredDate(const char *property, const CivilTime &time)
{
    if (IsStoredDate(time.year, time.month, time.day))
        return;
    char date[40];  // room for any int
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", time.year, time.month, time.day);
    throw Error(std::string(property) + " takes a date in the years " + std::to_string(kFirstStoredYear) + " to " +
                std::to_string(kLastStoredYear) + ", not " + date + ".");
}

} // namespace Outlook
