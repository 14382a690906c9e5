// The recurrence pattern of an appointment (AppointmentItem::
// GetRecurrencePattern): its RRULE read and written through the object
// model's members. Changes stay in the appointment until its Save.
//
// Six types are held: daily, weekly on some weekdays, monthly on a day,
// monthly on the n-th of some weekdays, yearly on a day of a month, yearly
// on the n-th of some weekdays of a month. Setting RecurrenceType gives
// DayOfWeekMask (Start's weekday), DayOfMonth, MonthOfYear and Instance
// (the week of Start's day, 1 to 5) the values of Start; a member the type
// does not use reads so and its setting is checked, not kept. At Save the
// appointment's Start becomes the pattern's first occurrence counted from
// PatternStartDate, at Start's time of day, End moving with it.
//
// A rule none of the six types holds reads RecurrenceType -1, and every
// setter then throws: ClearRecurrencePattern is the way to another one.
// Every member throws Outlook::Error once the appointment no longer recurs,
// and a setter for a value out of range, leaving the item as it was. Dates
// are OLE dates; a pattern's dates lie in 1601 to 4500, kNoDate being the
// end of a pattern without one. One thread at a time, with its appointment.
#ifndef OUTLOOK_MODEL_RECURRENCEPATTERN_H
#define OUTLOOK_MODEL_RECURRENCEPATTERN_H

#include <memory>
#include <span>

namespace Outlook {

class AppointmentItem;
class Exceptions;
struct Recurrence;

enum OlRecurrenceType {
    olRecursDaily = 0,
    olRecursWeekly = 1,
    olRecursMonthly = 2,
    olRecursMonthNth = 3,
    olRecursYearly = 5,
    olRecursYearNth = 6,
};

enum OlDaysOfWeek {
    olSunday = 1,
    olMonday = 2,
    olTuesday = 4,
    olWednesday = 8,
    olThursday = 16,
    olFriday = 32,
    olSaturday = 64,
};

class RecurrencePattern {
public:
    explicit RecurrencePattern(std::shared_ptr<AppointmentItem> appointment);

    long RecurrenceType() const;
    void SetRecurrenceType(long type);
    // Every n days, weeks, months or years: 1 to 999.
    long Interval() const;
    void SetInterval(long interval);
    // OlDaysOfWeek bits, 1 to 127 (weekly and the n-th weekday types).
    long DayOfWeekMask() const;
    void SetDayOfWeekMask(long mask);
    // 1 to 31 (monthly and yearly).
    long DayOfMonth() const;
    void SetDayOfMonth(long day);
    // 1 to 12 (the yearly types).
    long MonthOfYear() const;
    void SetMonthOfYear(long month);
    // 1 to 4, or 5 the last (the n-th weekday types).
    long Instance() const;
    void SetInstance(long instance);

    // Minutes from Start to End; setting moves End.
    long Duration() const;
    void SetDuration(long minutes);
    // Start's and End's times of day (the date part is 1899-12-30).
    // Setting StartTime keeps the duration, setting EndTime changes it.
    double StartTime() const;
    void SetStartTime(double time);
    double EndTime() const;
    void SetEndTime(double time);

    // The day of the first occurrence.
    double PatternStartDate() const;
    void SetPatternStartDate(double date);
    // The day the pattern ends on: the day of its UNTIL, or of its last
    // occurrence where a COUNT ends it or its UNTIL lies before that day's
    // occurrence (00:00 of the day, as other programs write an end);
    // kNoDate without end. Setting a day ends the pattern with that day's
    // last second (kNoDate: no end), every occurrence up to that day
    // kept; setting the day it ends on already changes nothing.
    double PatternEndDate() const;
    void SetPatternEndDate(double date);
    // Setting false on a pattern without end ends it on its first day until
    // PatternEndDate says otherwise.
    bool NoEndDate() const;
    void SetNoEndDate(bool noEnd);
    bool Regenerate() const;
    void SetRegenerate(bool regenerate);

    // The deleted and changed occurrences, by original start.
    std::shared_ptr<Outlook::Exceptions> Exceptions() const;
    // The occurrence whose original start lies on that date's day (a
    // changed one with its own times); throws when there is none that day
    // or it was deleted.
    std::shared_ptr<AppointmentItem> GetOccurrence(double date) const;

private:
    // Sets a member the rule holds for some types: checked for every type,
    // kept by those.
    void SetRuleMember(const char *name, long value, long low, long high, long Recurrence::*member,
                       std::span<const long> types);

    std::shared_ptr<AppointmentItem> m_appointment;
};

} // namespace Outlook

#endif
