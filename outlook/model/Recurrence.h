// The six kinds of pattern an appointment holds, as RRULEs, and their
// occurrences. A pattern counts from its first start as RFC 5545 counts
// from a DTSTART (days from that day, weeks from its week, months from its
// month, years from its year) and holds at most one occurrence a day, at
// the start's time of day. No state beyond the values; libical iterates.
#ifndef OUTLOOK_MODEL_RECURRENCE_H
#define OUTLOOK_MODEL_RECURRENCE_H

#include "outlook/model/EventTime.h"
#include "outlook/model/RecurrencePattern.h"

#include <libical/ical.h>
#include <optional>

namespace Outlook {

// A rule none of the six types holds.
inline constexpr long kOtherRecurrence = -1;
// Where the event keeps Regenerate (TRUE), iCalendar having no place.
inline constexpr char kRegenerateProperty[] = "X-OL-REGENERATE";

// A pattern as the members of RecurrencePattern give it. A member the type
// does not use holds what the first start gives it.
struct Recurrence {
    long type = olRecursWeekly;   // OlRecurrenceType, or kOtherRecurrence
    long interval = 1;
    long dayOfWeekMask = 0;       // OlDaysOfWeek bits
    long dayOfMonth = 1;
    long monthOfYear = 1;
    long instance = 1;            // 1 to 4, 5 the last
    std::optional<Clock> until;   // the wall clock of the last moment the rule covers
    int count = 0;                // the number of occurrences; 0: none given
    icalrecurrencetype_weekday weekStart = ICAL_MONDAY_WEEKDAY;
};

// The OlDaysOfWeek bit of a weekday (0 Sunday ... 6 Saturday).
long WeekdayBit(int weekday);

// Weekly on the start's weekday, every week, without end.
Recurrence WeeklyFrom(Clock start);
// DayOfWeekMask, DayOfMonth, MonthOfYear and Instance of the start's day.
void DeriveFromStart(Recurrence &recurrence, Clock start);

// What a parsed RRULE holds, with its UNTIL read as the wall clock `until`;
// type kOtherRecurrence for a rule none of the six types holds (another
// frequency, other BY parts, several days of the month or months).
Recurrence RecurrenceFromRule(const icalrecurrencetype &rule, Clock start, std::optional<Clock> until);

// The RRULE of a pattern of the six types, UNTIL left null for the caller
// to give in the event's form.
icalrecurrencetype RuleOf(const Recurrence &recurrence);

class Occurrences {
public:
    // The occurrences of a pattern of the six types counted from `start`,
    // as wall-clock times (days when all-day).
    Occurrences(const Recurrence &recurrence, Clock start, bool allDay);
    ~Occurrences();
    Occurrences(const Occurrences &) = delete;
    Occurrences &operator=(const Occurrences &) = delete;

    // The first occurrence at or after `from`, nothing when there is none
    // (libical reckons up to the year 2582). A rule with COUNT is walked
    // from its start: libical cannot start it anywhere else.
    std::optional<Clock> From(Clock from);
    // The occurrence after the one last given.
    std::optional<Clock> Next();
    // The last occurrence of a rule with an end.
    std::optional<Clock> Last();

private:
    void Restart();

    icalrecurrencetype m_rule;
    icaltimetype m_start;
    Clock m_startClock;
    bool m_allDay;
    icalrecur_iterator *m_iterator = nullptr;
};

} // namespace Outlook

#endif
