/*
 * Gives read and write access to an appointment's recurrence rule without keeping any pattern data
 * of its own: the one field is the shared appointment. A getter asks it for a fresh Recurrence. A
 * setter of a rule member takes a copy from WritableRecurrence, changes it and hands it back
 * through WriteRecurrence, so a throw on the way leaves the rule alone. The time and date members
 * work on Start and End instead, and call ReadRecurrence or WritableRecurrence first just for
 * their checks.
 */
#include "outlook/model/RecurrencePattern.h"

#include "outlook/model/AppointmentItem.h"
#include "outlook/model/Error.h"
#include "outlook/model/Exceptions.h"
#include "outlook/model/ICalendar.h"
#include "outlook/model/PropertyText.h"
#include "outlook/model/Recurrence.h"

#include <algorithm>

namespace Outlook {

namespace {

const long kMostInterval = 999;
// A thousand days, 1440000 minutes.
const long kMostDurationMinutes = 1000L * 24 * 60;

// The values run 0 to 3, then 5 and 6, so a type is looked up here and not checked as a range.
// kOtherRecurrence is left out, which keeps it from being set.
const long kTypes[] = {olRecursDaily,    olRecursWeekly, olRecursMonthly,
                       olRecursMonthNth, olRecursYearly, olRecursYearNth};

// Both bounds are allowed values; the name is the member's, for the message.
void CheckRange(const char *name, long value, long low, long high)
{
    if (value < low || value > high)
        throw Error(std::string(name) + " takes " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
                    std::to_string(value) + ".");
}

// A pattern's dates lie within the years 1601 to 4500; the day of one.
Clock PatternDay(const char *name, double date)
{
    static const Clock first = ClockFromCivil({1601, 1, 1, 0, 0, 0});
    static const Clock last = ClockFromCivil({4500, 12, 31, 0, 0, 0});
    // Put as a negated "within" so that a NaN, which fails both comparisons, throws here and never
    // reaches the conversion.
    if (!(date >= kFirstOleDate && date <= kLastOleDate))
        throw Error(std::string(name) + " takes a date in the years 1601 to 4500.");
    // The time of day is dropped before the comparison, so any moment of 4500-12-31 still counts
    // as the last day.
    const Clock day = DayOf(ClockFromOleDate(date));
    if (day < first || day > last)
        throw Error(std::string(name) + " takes a date in the years 1601 to 4500, not " + PropertyText(date) + ".");
    return day;
}

// The types whose rule holds a member.
const long kWeekdayTypes[] = {olRecursWeekly, olRecursMonthNth, olRecursYearNth};
const long kMonthDayTypes[] = {olRecursMonthly, olRecursYearly};
const long kMonthTypes[] = {olRecursYearly, olRecursYearNth};
const long kInstanceTypes[] = {olRecursMonthNth, olRecursYearNth};


// A time of day as an OLE date on 1899-12-30.
double TimeOfDay(Clock clock)
{
    // Taking the day away leaves the seconds since midnight: 09:30 gives 34200, about 0.396 of a
    // day.
    return OleDateFromClock(clock - DayOf(clock));
}

} // namespace

// Shares ownership, so the appointment lives as long as its pattern does. The pointer must not be
// null, as the members use it untested.
RecurrencePattern::RecurrencePattern(std::shared_ptr<AppointmentItem> appointment)
    : m_appointment(std::move(appointment))
{
}

// The common path of the five numeric setters, the member pointer choosing the field. The range
// comes first, so a bad value throws whatever the type. DayOfMonth 15 on a weekly pattern passes
// the range, is not found among kMonthDayTypes and returns with nothing written.
void RecurrencePattern::SetRuleMember(const char *name, long value, long low, long high, long Recurrence::*member,
                                      std::span<const long> types)
{
    CheckRange(name, value, low, high);
    Recurrence recurrence = m_appointment->WritableRecurrence();
    if (recurrence.*member == value || std::find(types.begin(), types.end(), recurrence.type) == types.end())
        return;
    recurrence.*member = value;
    m_appointment->WriteRecurrence(recurrence);
}

long RecurrencePattern::RecurrenceType() const
{
    return m_appointment->ReadRecurrence().type;
}

// Setting the type it already has returns early, so a weekday mask chosen before survives. A real
// change takes mask, day, month and instance from Start again, while interval and end carry over.
// With Start on Wednesday the 15th they become mask 8, day 15 and instance 3.
void RecurrencePattern::SetRecurrenceType(long type)
{
    if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes))
        throw Error("RecurrenceType takes 0, 1, 2, 3, 5 or 6, not " + std::to_string(type) + ".");
    Recurrence recurrence = m_appointment->WritableRecurrence();
    if (recurrence.type == type)
        return;
    recurrence.type = type;
    DeriveFromStart(recurrence, m_appointment->RequireStart());
    m_appointment->WriteRecurrence(recurrence);
}

long RecurrencePattern::Interval() const
{
    return m_appointment->ReadRecurrence().interval;
}

void RecurrencePattern::SetInterval(long interval)
{
    SetRuleMember("Interval", interval, 1, kMostInterval, &Recurrence::interval, kTypes);
}

long RecurrencePattern::DayOfWeekMask() const
{
    return m_appointment->ReadRecurrence().dayOfWeekMask;
}

void RecurrencePattern::SetDayOfWeekMask(long mask)
{
    // 127 is all seven weekday bits together; 0 is refused, since it names no day.
    SetRuleMember("DayOfWeekMask", mask, 1, 127, &Recurrence::dayOfWeekMask, kWeekdayTypes);
}

long RecurrencePattern::DayOfMonth() const
{
    return m_appointment->ReadRecurrence().dayOfMonth;
}

void RecurrencePattern::SetDayOfMonth(long day)
{
    SetRuleMember("DayOfMonth", day, 1, 31, &Recurrence::dayOfMonth, kMonthDayTypes);
}

long RecurrencePattern::MonthOfYear() const
{
    return m_appointment->ReadRecurrence().monthOfYear;
}

void RecurrencePattern::SetMonthOfYear(long month)
{
    SetRuleMember("MonthOfYear", month, 1, 12, &Recurrence::monthOfYear, kMonthTypes);
}

long RecurrencePattern::Instance() const
{
    return m_appointment->ReadRecurrence().instance;
}

void RecurrencePattern::SetInstance(long instance)
{
    SetRuleMember("Instance", instance, 1, 5, &Recurrence::instance, kInstanceTypes);
}

long RecurrencePattern::Duration() const
{
    // The result is not needed: the call is there to throw when the appointment no longer recurs.
    m_appointment->ReadRecurrence();
    // Seconds to whole minutes, the rest cut off: 5430 seconds read as 90.
    return long((m_appointment->EndClock() - m_appointment->RequireStart()) / 60);
}

void RecurrencePattern::SetDuration(long minutes)
{
    CheckRange("Duration", minutes, 0, kMostDurationMinutes);
    m_appointment->WritableRecurrence();
    m_appointment->SetEnd(OleDateFromClock(m_appointment->RequireStart() + Clock(minutes) * 60));
}

double RecurrencePattern::StartTime() const
{
    m_appointment->ReadRecurrence();
    return TimeOfDay(m_appointment->RequireStart());
}

void RecurrencePattern::SetStartTime(double time)
{
    // Only the time part counts, whatever date comes with it: 14:00 on any day gives 50400
    // seconds.
    const Clock timeOfDay = ClockFromOleDate(time) - DayOf(ClockFromOleDate(time));
    m_appointment->WritableRecurrence();
    m_appointment->SetStart(OleDateFromClock(DayOf(m_appointment->RequireStart()) + timeOfDay));
}

double RecurrencePattern::EndTime() const
{
    m_appointment->ReadRecurrence();
    return TimeOfDay(m_appointment->EndClock());
}

void RecurrencePattern::SetEndTime(double time)
{
    const Clock timeOfDay = ClockFromOleDate(time) - DayOf(ClockFromOleDate(time));
    m_appointment->WritableRecurrence();
    // The first such time from Start on, after as many whole days as now.
    const Clock start = m_appointment->RequireStart();
    // With Start Monday 09:00 and End Wednesday 10:00 this is 2. Setting 08:00 then gives Monday
    // 08:00, which lies before Start and so moves to Tuesday, and the 2 days make it Thursday
    // 08:00.
    const Clock days = (m_appointment->EndClock() - start) / kDaySeconds;
    Clock end = DayOf(start) + timeOfDay;
    // An end equal to Start stays, giving a length of zero.
    if (end < start)
        end += kDaySeconds;
    m_appointment->SetEnd(OleDateFromClock(end + days * kDaySeconds));
}

double RecurrencePattern::PatternStartDate() const
{
    m_appointment->ReadRecurrence();
    return OleDateFromClock(DayOf(m_appointment->RequireStart()));
}

// Both times are measured from the midnight of Start's old day and laid on the new one, which
// keeps the length even past midnight: 22:00 to 01:00 is 22 and 25 hours after it. They are
// written in one call, so End never stands against a Start of another day.
void RecurrencePattern::SetPatternStartDate(double date)
{
    const Clock day = PatternDay("PatternStartDate", date);
    m_appointment->WritableRecurrence();
    const Clock start = m_appointment->RequireStart();
    if (day == DayOf(start))
        return;
    // Start moves to the first occurrence from that day at Save.
    m_appointment->WriteTimes(day + (start - DayOf(start)), day + (m_appointment->EndClock() - DayOf(start)),
                              m_appointment->AllDayEvent());
}

double RecurrencePattern::PatternEndDate() const
{
    const Recurrence recurrence = m_appointment->ReadRecurrence();
    if (!recurrence.until && recurrence.count == 0)
        return kNoDate;
    const Clock start = m_appointment->RequireStart();
    const bool allDay = m_appointment->AllDayEvent();
    if (recurrence.until) {
        // An UNTIL that lets its own day's occurrence through ends the
        // series on that day.
        const Clock day = DayOf(*recurrence.until);
        // For a 09:00 start, an UNTIL of 10 June 23:59:59 reads 10 June, but one of 10 June 00:00
        // goes on to the walk below, which for a daily pattern finds 9 June. A rule of another
        // type cannot be walked, so its UNTIL day has to do.
        if (allDay || recurrence.type == kOtherRecurrence || *recurrence.until >= day + (start - DayOf(start)))
            return OleDateFromClock(day);
    }
    // A COUNT, or an UNTIL before its own day's occurrence (00:00, as other
    // programs write the end they are given): the last occurrence's day.
    if (recurrence.type == kOtherRecurrence)
        return kNoDate;
    const std::optional<Clock> last = Occurrences(recurrence, start, allDay).Last();
    if (last)
        return OleDateFromClock(DayOf(*last));
    // No occurrence at all, as when UNTIL lies before the first one: the day of UNTIL is what
    // remains.
    return recurrence.until ? OleDateFromClock(DayOf(*recurrence.until)) : kNoDate;
}

// kNoDate is a marker and not a day, so it is handled before the range check. The comparison with
// the present end also spares a COUNT: three daily occurrences from 1 June read 3 June, and
// setting 3 June leaves the COUNT in place.
void RecurrencePattern::SetPatternEndDate(double date)
{
    if (date == kNoDate)
        return SetNoEndDate(true);
    const Clock day = PatternDay("PatternEndDate", date);
    Recurrence recurrence = m_appointment->WritableRecurrence();
    // Ending on the day the series ends on already adds or drops nothing.
    if (PatternEndDate() == OleDateFromClock(day))
        return;
    // The last second of the day lets that day's occurrence through at any hour. The count goes to
    // 0 because a rule may carry UNTIL or COUNT, not both.
    recurrence.until = day + kDaySeconds - 1;
    recurrence.count = 0;
    m_appointment->WriteRecurrence(recurrence);
}

bool RecurrencePattern::NoEndDate() const
{
    const Recurrence recurrence = m_appointment->ReadRecurrence();
    return !recurrence.until && recurrence.count == 0;
}

void RecurrencePattern::SetNoEndDate(bool noEnd)
{
    Recurrence recurrence = m_appointment->WritableRecurrence();
    const bool hasEnd = recurrence.until || recurrence.count;
    // Equal values ask for a change, unequal ones describe what already holds: noEnd true with no
    // end, or false with an end, leaves the rule and its end as they are.
    if (noEnd != hasEnd)
        return;
    recurrence.until.reset();
    recurrence.count = 0;
    if (!noEnd)
        recurrence.until = DayOf(m_appointment->RequireStart()) + kDaySeconds - 1;
    m_appointment->WriteRecurrence(recurrence);
}

bool RecurrencePattern::Regenerate() const
{
    m_appointment->ReadRecurrence();
    // The property's presence decides, not its text.
    return ICalXText(m_appointment->Event(), kRegenerateProperty).has_value();
}

void RecurrencePattern::SetRegenerate(bool regenerate)
{
    // This flag is no part of Recurrence, so it is written to the event directly and not through
    // WriteRecurrence.
    m_appointment->WritableRecurrence();
    if (regenerate != Regenerate())
        SetICalXText(m_appointment->Event(), kRegenerateProperty, regenerate ? "TRUE" : "");
}

std::shared_ptr<Outlook::Exceptions> RecurrencePattern::Exceptions() const
{
    m_appointment->ReadRecurrence();
    return std::make_shared<Outlook::Exceptions>(m_appointment->MakeExceptions());
}

std::shared_ptr<AppointmentItem> RecurrencePattern::GetOccurrence(double date) const
{
    // The time of day is dropped, so any moment of the day finds its occurrence.
    return m_appointment->OccurrenceOn(DayOf(ClockFromOleDate(date)));
}

} // namespace Outlook
