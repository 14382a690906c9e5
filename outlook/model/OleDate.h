// Dates as the object model passes them: OLE dates, the days since
// 1899-12-30 00:00 as a double, the fraction being the time of day. They are
// wall-clock values with no zone: every conversion here is calendar
// arithmetic, never through the machine's time zone. Before 1899-12-30 the
// whole days count down while the fraction still counts the time forward
// (-1.25 is 1899-12-29 06:00). No state; any thread.
#ifndef OUTLOOK_MODEL_OLEDATE_H
#define OUTLOOK_MODEL_OLEDATE_H

namespace Outlook {

// "No date" of a task's or a pattern's date: 4501-01-01.
inline constexpr double kNoDate = 949998.0;

// The range the model stores: 0100-01-01 00:00 to 9999-12-31 23:59:59.
inline constexpr double kFirstOleDate = -657434.0;
inline constexpr double kLastOleDate = 2958465.99999;

struct CivilTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The OLE date of a wall-clock time (fields taken as given, not normalised).
double OleDateFromCivil(const CivilTime &time);

// The wall-clock time of an OLE date, rounded to the second. Throws
// Outlook::Error for a value outside kFirstOleDate..kLastOleDate (or not a
// number); kNoDate lies inside and gives 4501-01-01.
CivilTime CivilFromOleDate(double date);

// Whether a civil date exists (month 1 to 12, day within its month, year 1 to 9999).
bool IsValidCivilDate(int year, int month, int day);

// The days the store's files hold: 0100-01-01 to 3000-12-31, for libical
// writes no date or time after the year 3000. kNoDate is not among them: a
// file holds it as no date at all.
inline constexpr int kFirstStoredYear = 100;
inline constexpr int kLastStoredYear = 3000;
bool IsStoredDate(int year, int month, int day);
// Throws Outlook::Error, naming the property, for a time on a day the store
// does not hold.
void RequireStoredDate(const char *property, const CivilTime &time);

} // namespace Outlook

#endif
