/*
 * Translates repeat rules between a record's one-byte fields and Outlook's recurrence pattern, and
 * compares the two. The rule is picked by its type, and the end date is handled apart from it. In
 * ScheduleModule.cpp, BuildSchedule reads a pattern into fields; WriteSchedule clears the old
 * pattern and sets Start before the new one is written, and saves afterwards; SameSchedule matches
 * the dates before the rules are compared. The OLE date helpers serve that file's own dates as
 * well.
 */
#include "outlook/library/ScheduleRepeat.h"

#include "outlook/model/AppointmentItem.h"
#include "outlook/model/Error.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/RecurrencePattern.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace std::chrono;

namespace {

// The year byte counts from here: 54 stands for 2024. ScheduleModule.cpp has a constant of the
// same name with another value, the first year it sends.
constexpr int kFirstYear = 1970;
// RPTFREQ of the yearly rules: every year, and every 12 months.
constexpr uint8_t kEveryYear = 1;
constexpr uint8_t kTwelveMonths = 12;

// These values go into the record's type byte as they are, so they can't be renumbered.
enum RepeatType : uint8_t {
    REPEAT_DAILY = 1,
    REPEAT_WEEKLY = 2,
    REPEAT_MONTHLY_NTH = 3,
    REPEAT_MONTHLY = 4,
    REPEAT_YEARLY = 5,
};

// The pattern's Interval as RPTFREQ holds it; above 99 the pattern and the
// appointment take 99 as well.
uint8_t ClampedInterval(Outlook::RecurrencePattern &pattern, Outlook::AppointmentItem &appointment)
{
    const long interval = std::max(pattern.Interval(), 1L);
    if (interval <= SCHEDULE_MOST_COUNT)
        return uint8_t(interval);
    // An interval of 120 becomes 99 on both sides. The save belongs here because BuildSchedule
    // saves only for changes of its own and isn't told of this one.
    pattern.SetInterval(SCHEDULE_MOST_COUNT);
    appointment.Save();
    return uint8_t(SCHEDULE_MOST_COUNT);
}

} // namespace

// The time of day is dropped, so two moments of one day give equal results.
year_month_day DayOfOleDate(double date)
{
    const Outlook::CivilTime time = Outlook::CivilFromOleDate(date);
    return year(time.year) / month(unsigned(time.month)) / day(unsigned(time.day));
}

double OleDateOfDay(year_month_day date, int hour, int minute)
{
    Outlook::CivilTime time;
    time.year = int(date.year());
    time.month = int(unsigned(date.month()));
    time.day = int(unsigned(date.day()));
    time.hour = hour;
    time.minute = minute;
    return Outlook::OleDateFromCivil(time);
}

long WeekdayBit(year_month_day day)
{
    // c_encoding counts from Sunday as 0, so a Wednesday, 3, gives 1 << 3 = 8.
    return 1L << weekday(sys_days(day)).c_encoding();
}

RepeatFields ReadRepeat(Outlook::AppointmentItem &appointment)
{
    const std::shared_ptr<Outlook::RecurrencePattern> pattern = appointment.GetRecurrencePattern();
    RepeatFields fields;
    switch (pattern->RecurrenceType()) {
    case Outlook::olRecursDaily:
        fields.type = REPEAT_DAILY;
        fields.interval = ClampedInterval(*pattern, appointment);
        break;
    case Outlook::olRecursWeekly:
        fields.type = REPEAT_WEEKLY;
        fields.interval = ClampedInterval(*pattern, appointment);
        // All seven weekdays add up to 127, which still fits the signed byte this field is read
        // as.
        fields.weekdays = uint8_t(pattern->DayOfWeekMask());
        break;
    case Outlook::olRecursMonthly:
        fields.type = REPEAT_MONTHLY;
        fields.interval = ClampedInterval(*pattern, appointment);
        break;
    case Outlook::olRecursMonthNth:
        fields.type = REPEAT_MONTHLY_NTH;
        fields.interval = ClampedInterval(*pattern, appointment);
        fields.weekdays = uint8_t(pattern->DayOfWeekMask());
        fields.week = uint8_t(pattern->Instance());
        break;
    case Outlook::olRecursYearly:
        fields.type = REPEAT_YEARLY;
        fields.interval = kEveryYear;
        break;
    case Outlook::olRecursYearNth:
        fields.type = REPEAT_MONTHLY_NTH;
        fields.interval = kTwelveMonths;
        fields.weekdays = uint8_t(pattern->DayOfWeekMask());
        fields.week = uint8_t(pattern->Instance());
        break;
    // The type stays none, which WriteRepeat and SameSchedule take as not repeating.
    default:
        break;
    }
    // An end on 2024-03-15 is stored as 54, 2, 15. Without an end the three fields keep their
    // 0xFF, which WriteRepeat turns back into no end.
    if (!pattern->NoEndDate()) {
        const year_month_day end = DayOfOleDate(pattern->PatternEndDate());
        fields.endYear = uint8_t(int(end.year()) - kFirstYear);
        fields.endMonth = uint8_t(unsigned(end.month()) - 1);
        fields.endDay = uint8_t(unsigned(end.day()));
    }
    return fields;
}

void WriteRepeat(const RepeatFields &fields, year_month_day day, Outlook::AppointmentItem &appointment)
{
    // This must come before the pattern is fetched: in Outlook, asking a single appointment for
    // its pattern makes it a recurring one.
    if (fields.type == SCHEDULE_NONE)
        return;
    const std::shared_ptr<Outlook::RecurrencePattern> pattern = appointment.GetRecurrencePattern();
    const long interval = SignedField(fields.interval);
    switch (fields.type) {
    case REPEAT_DAILY:
        pattern->SetRecurrenceType(Outlook::olRecursDaily);
        pattern->SetInterval(interval);
        break;
    case REPEAT_WEEKLY:
        pattern->SetRecurrenceType(Outlook::olRecursWeekly);
        pattern->SetInterval(interval);
        pattern->SetDayOfWeekMask(SignedField(fields.weekdays));
        break;
    case REPEAT_MONTHLY_NTH:
        pattern->SetRecurrenceType(Outlook::olRecursMonthNth);
        pattern->SetInterval(interval);
        break;
    case REPEAT_MONTHLY:
        pattern->SetRecurrenceType(Outlook::olRecursMonthly);
        pattern->SetInterval(interval);
        pattern->SetDayOfMonth(long(unsigned(day.day())));
        break;
    case REPEAT_YEARLY:
        pattern->SetRecurrenceType(Outlook::olRecursYearly);
        pattern->SetMonthOfYear(long(unsigned(day.month())));
        pattern->SetDayOfMonth(long(unsigned(day.day())));
        break;
    default:
        break;
    }
    // Tested on the raw byte, before the base year is added; otherwise 0xFF, read as -1, would
    // come out as 1969.
    if (fields.endYear == SCHEDULE_NONE) {
        pattern->SetNoEndDate(true);
        return;
    }
    const int endYear = int(SignedField(fields.endYear)) + kFirstYear;
    const int endMonth = int(SignedField(fields.endMonth)) + 1;
    const int endDay = int(SignedField(fields.endDay));
    // Fields 54, 1, 30 would mean 2024-02-30 and end here. The pattern is already changed by then,
    // but the exception leaves WriteSchedule before its Save.
    if (!Outlook::IsValidCivilDate(endYear, endMonth, endDay))
        throw Outlook::Error("The repeat's last day " + std::to_string(endYear) + "-" + std::to_string(endMonth) +
                             "-" + std::to_string(endDay) + " is not a date.");
    // The type is spelled std::chrono::day because the parameter day hides the short name.
    pattern->SetPatternEndDate(OleDateOfDay(year(endYear) / month(unsigned(endMonth)) / std::chrono::day(unsigned(endDay))));
}

bool SameRepeat(const RepeatFields &fields, year_month_day day, Outlook::AppointmentItem &appointment)
{
    const std::shared_ptr<Outlook::RecurrencePattern> pattern = appointment.GetRecurrencePattern();
    if (pattern->NoEndDate()) {
        // An end year of 0xFF reads as -1 and so passes as no end.
        if (SignedField(fields.endYear) > 0)
            return false;
    } else {
        if (fields.endYear == SCHEDULE_NONE)
            return false;
        const year_month_day end = DayOfOleDate(pattern->PatternEndDate());
        if (int(end.year()) != SignedField(fields.endYear) + kFirstYear ||
            long(unsigned(end.month())) != SignedField(fields.endMonth) + 1 || long(unsigned(end.day())) != SignedField(fields.endDay))
            return false;
    }
    const long type = pattern->RecurrenceType();
    const long interval = SignedField(fields.interval);
    // Monthly and yearly rules are checked against the appointment's own start; SameSchedule has
    // already made sure that it falls on the record's DATE.
    const year_month_day start = DayOfOleDate(appointment.Start());
    switch (fields.type) {
    case REPEAT_DAILY:
        return type == Outlook::olRecursDaily && pattern->Interval() == interval;
    case REPEAT_WEEKLY:
        return type == Outlook::olRecursWeekly && pattern->Interval() == interval &&
               pattern->DayOfWeekMask() == SignedField(fields.weekdays);
    case REPEAT_MONTHLY_NTH: {
        const long weekdays = fields.weekdays == SCHEDULE_NONE ? WeekdayBit(day) : SignedField(fields.weekdays);
        return type == Outlook::olRecursMonthNth && pattern->Interval() == interval &&
               pattern->DayOfWeekMask() == weekdays && pattern->Instance() == SignedField(fields.week);
    }
    case REPEAT_MONTHLY:
        return type == Outlook::olRecursMonthly && pattern->Interval() == interval &&
               pattern->DayOfMonth() == long(unsigned(start.day()));
    case REPEAT_YEARLY:
        return type == Outlook::olRecursYearly && pattern->MonthOfYear() == long(unsigned(start.month())) &&
               pattern->DayOfMonth() == long(unsigned(start.day()));
    // WriteRepeat sets no rule for such a type either, so the end compared above decides alone.
    default:
        return true;
    }
}
