/*
 * Translates between libical's recurrence rules and the model's Recurrence, and walks the dates a
 * recurrence gives. RecurrenceFromRule begins with values derived from the start and replaces
 * those the rule states; a rule that fits none of the model's patterns keeps the type
 * kOtherRecurrence. RuleOf goes the other way but leaves out the end date, which Occurrences adds
 * in the form of its start. Occurrences owns one libical iterator that Next, From and Last share,
 * so each of them moves the position the others see.
 */
#include "outlook/model/Recurrence.h"

#include <cstdlib>

namespace Outlook {

namespace {

// Counts the entries before libical's end marker. The size is tested first, since a full array has
// no marker.
int Length(const short *values, int size)
{
    int length = 0;
    while (length < size && values[length] != ICAL_RECURRENCE_ARRAY_MAX)
        ++length;
    return length;
}

// Expects a cleared rule, whose end markers close the list after the last day written. Mask 10 (2
// + 8) writes Monday and Wednesday.
void PutWeekdays(icalrecurrencetype &rule, long mask)
{
    int n = 0;
    for (int weekday = 0; weekday < 7; ++weekday)
        if (mask & WeekdayBit(weekday))
            rule.by_day[n++] = short(ICAL_SUNDAY_WEEKDAY + weekday);
}

// BYSETPOS of an Instance: 5 is the last.
short SetPosition(long instance)
{
    return short(instance == 5 ? -1 : instance);
}

} // namespace

long WeekdayBit(int weekday)
{
    return 1L << weekday;
}

void DeriveFromStart(Recurrence &recurrence, Clock start)
{
    const CivilTime day = CivilFromClock(start);
    recurrence.dayOfWeekMask = WeekdayBit(WeekdayOf(start));
    recurrence.dayOfMonth = day.day;
    recurrence.monthOfYear = day.month;
    // Days 1 to 7 give 1 and days 22 to 28 give 4; day 30 gives 29 / 7 + 1 = 5, which stands for
    // the last.
    recurrence.instance = (day.day - 1) / 7 + 1;
}

// Sets just the fields that follow from the start; the type, interval and end keep the initial
// values of Recurrence.
Recurrence WeeklyFrom(Clock start)
{
    Recurrence recurrence;
    DeriveFromStart(recurrence, start);
    return recurrence;
}

Recurrence RecurrenceFromRule(const icalrecurrencetype &rule, Clock start, std::optional<Clock> until)
{
    Recurrence recurrence;
    DeriveFromStart(recurrence, start);
    // Stays so on each path below that does not recognise the rule.
    recurrence.type = kOtherRecurrence;
    recurrence.interval = rule.interval;
    recurrence.until = until;
    recurrence.count = rule.count;
    recurrence.weekStart = rule.week_start;
    // Recurrence has no field for these parts, so a rule that uses one cannot be expressed. The
    // interval, count and end copied above are still returned.
    if (Length(rule.by_second, ICAL_BY_SECOND_SIZE) || Length(rule.by_minute, ICAL_BY_MINUTE_SIZE) ||
        Length(rule.by_hour, ICAL_BY_HOUR_SIZE) || Length(rule.by_year_day, ICAL_BY_YEARDAY_SIZE) ||
        Length(rule.by_week_no, ICAL_BY_WEEKNO_SIZE) || rule.rscale || rule.interval < 1 || rule.count < 0)
        return recurrence;

    const int days = Length(rule.by_day, ICAL_BY_DAY_SIZE);
    const int monthDays = Length(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    const int months = Length(rule.by_month, ICAL_BY_MONTH_SIZE);
    const int setPositions = Length(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
    long mask = 0;
    int position = 0;  // of the last BYDAY with one (2TU)
    for (int i = 0; i < days; ++i) {
        // 2TU gives the bit 4 for Tuesday here and the position 2 below.
        mask |= WeekdayBit(icalrecurrencetype_day_day_of_week(rule.by_day[i]) - ICAL_SUNDAY_WEEKDAY);
        if (int p = icalrecurrencetype_day_position(rule.by_day[i]))
            position = p;
    }
    // The n-th of some weekdays in a month: BYDAY=TU;BYSETPOS=2, or BYDAY=2TU.
    auto nth = [&]() {
        // Stays 0, and is refused below, when neither form matches, as with BYDAY=TU alone, which
        // means every Tuesday. BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1 gives the mask 62 and the instance
        // 5.
        int instance = 0;
        if (days && !monthDays && setPositions == 1 && !position)
            instance = rule.by_set_pos[0];
        else if (days == 1 && !monthDays && !setPositions)
            instance = position;
        if (instance == -1)
            instance = 5;  // the last
        else if (instance < 1 || instance > 4)
            return false;  // a fifth one is not the last
        // Written only once the pattern is accepted, so a refusal leaves the values taken from the
        // start.
        recurrence.dayOfWeekMask = mask;
        recurrence.instance = instance;
        return true;
    };
    // One day of the month, or none (the start's).
    auto monthDay = [&]() {
        // Days counted from the end of the month, such as BYMONTHDAY=-1, are refused, for
        // dayOfMonth counts from the start.
        if (days || setPositions || monthDays > 1 || (monthDays && rule.by_month_day[0] < 1))
            return false;
        if (monthDays)
            recurrence.dayOfMonth = rule.by_month_day[0];
        return true;
    };

    switch (rule.freq) {
    case ICAL_DAILY_RECURRENCE:
        if (!days && !monthDays && !months && !setPositions)
            recurrence.type = olRecursDaily;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        // A weekly rule without BYDAY keeps the start's weekday.
        if (!monthDays && !months && !setPositions && !position) {
            recurrence.type = olRecursWeekly;
            if (days)
                recurrence.dayOfWeekMask = mask;
        }
        break;
    case ICAL_MONTHLY_RECURRENCE:
        if (months)
            break;
        // The two cannot both match: monthDay refuses any BYDAY and nth needs one.
        if (monthDay())
            recurrence.type = olRecursMonthly;
        else if (nth())
            recurrence.type = olRecursMonthNth;
        break;
    case ICAL_YEARLY_RECURRENCE:
        // monthOfYear holds one ordinary month. The n-th weekday below needs BYMONTH as well,
        // since BYDAY=2TU without it counts the Tuesdays of the year.
        if (months > 1 || (months && icalrecurrencetype_month_is_leap(rule.by_month[0])))
            break;
        if (months)
            recurrence.monthOfYear = icalrecurrencetype_month_month(rule.by_month[0]);
        // Without BYMONTH a day of the month means that day of every month.
        if ((months || !monthDays) && monthDay())
            recurrence.type = olRecursYearly;
        else if (months && nth())
            recurrence.type = olRecursYearNth;
        break;
    default:
        break;
    }
    return recurrence;
}

// Builds the rule from a cleared one, so the parts not set here stay unused. The n-th weekday is
// written with BYSETPOS: a rule read as BYDAY=2TU comes back as BYDAY=TU;BYSETPOS=2, which gives
// the same days.
icalrecurrencetype RuleOf(const Recurrence &recurrence)
{
    icalrecurrencetype rule;
    icalrecurrencetype_clear(&rule);
    rule.interval = short(recurrence.interval);
    rule.count = recurrence.count;
    rule.week_start = recurrence.weekStart;
    switch (recurrence.type) {
    case olRecursDaily:
        rule.freq = ICAL_DAILY_RECURRENCE;
        break;
    case olRecursWeekly:
        rule.freq = ICAL_WEEKLY_RECURRENCE;
        PutWeekdays(rule, recurrence.dayOfWeekMask);
        break;
    case olRecursMonthly:
        rule.freq = ICAL_MONTHLY_RECURRENCE;
        rule.by_month_day[0] = short(recurrence.dayOfMonth);
        break;
    case olRecursMonthNth:
        rule.freq = ICAL_MONTHLY_RECURRENCE;
        PutWeekdays(rule, recurrence.dayOfWeekMask);
        rule.by_set_pos[0] = SetPosition(recurrence.instance);
        break;
    case olRecursYearly:
        rule.freq = ICAL_YEARLY_RECURRENCE;
        rule.by_month[0] = short(recurrence.monthOfYear);
        rule.by_month_day[0] = short(recurrence.dayOfMonth);
        break;
    case olRecursYearNth:
        rule.freq = ICAL_YEARLY_RECURRENCE;
        rule.by_month[0] = short(recurrence.monthOfYear);
        PutWeekdays(rule, recurrence.dayOfWeekMask);
        rule.by_set_pos[0] = SetPosition(recurrence.instance);
        break;
    // The frequency stays ICAL_NO_RECURRENCE, for which Restart makes no iterator.
    default:
        break;
    }
    return rule;
}

Occurrences::Occurrences(const Recurrence &recurrence, Clock start, bool allDay)
    : m_rule(RuleOf(recurrence)), m_start(IcalFromClock(start, allDay)), m_startClock(start), m_allDay(allDay)
{
    // Given the same date or date-time form as the start. It must be in m_rule before Restart,
    // which makes the iterator from that rule.
    if (recurrence.until)
        m_rule.until = IcalFromClock(*recurrence.until, allDay);
    Restart();
}

Occurrences::~Occurrences()
{
    if (m_iterator)
        icalrecur_iterator_free(m_iterator);
}

// Goes back to the start by making a new iterator in place of the old. It is null for a rule
// without a frequency or one libical does not take, and Next then reports the end.
void Occurrences::Restart()
{
    if (m_iterator)
        icalrecur_iterator_free(m_iterator);
    m_iterator = m_rule.freq == ICAL_NO_RECURRENCE ? nullptr : icalrecur_iterator_new(m_rule, m_start);
}

std::optional<Clock> Occurrences::Next()
{
    if (!m_iterator)
        return std::nullopt;
    const icaltimetype next = icalrecur_iterator_next(m_iterator);
    if (icaltime_is_null_time(next))
        return std::nullopt;
    return ClockFromIcal(next);
}

// Finds the first occurrence at or after the given time and leaves the iterator just behind it, so
// Next carries on from there.
std::optional<Clock> Occurrences::From(Clock from)
{
    Restart();
    if (!m_iterator)
        return std::nullopt;
    // Only a rule without COUNT may jump ahead: a counted one has to be walked from its start, for
    // the occurrences passed over use up the count.
    if (from > m_startClock && m_rule.count == 0 &&
        !icalrecur_iterator_set_start(m_iterator, IcalFromClock(m_allDay ? DayOf(from) : from, m_allDay)))
        Restart();  // libical would not start there (past UNTIL): walked from the start
    for (;;) {
        std::optional<Clock> next = Next();
        if (!next || *next >= from)
            return next;
    }
}

std::optional<Clock> Occurrences::Last()
{
    // A rule with neither COUNT nor UNTIL has no last occurrence, and the loop below might not
    // end.
    if (m_rule.count == 0 && icaltime_is_null_time(m_rule.until))
        return std::nullopt;
    std::optional<Clock> last;
    // Walks every occurrence and leaves the iterator used up; call Restart or From before Next
    // again. The result is empty when there are no occurrences.
    for (std::optional<Clock> next = From(m_startClock); next; next = Next())
        last = next;
    return last;
}

} // namespace Outlook
