// An event's times as the object model reckons with them: wall-clock
// seconds from the OLE epoch (1899-12-30 00:00), without a zone, and the
// form the event's DTSTART gives every time of the event in its file.
//
// The model reads each time of an event (DTEND, EXDATE, RECURRENCE-ID, a
// rule's UNTIL) as the wall clock of DTSTART's zone, converting a value
// given in another zone when both zones are known, and writes times back in
// DTSTART's own form: a DATE for an all-day event, else floating, UTC, or
// local to DTSTART's TZID. No state beyond the values (a form keeps its
// calendar, which must outlive it); one thread at a time per calendar
// (libical's time zones are shared).
#ifndef OUTLOOK_MODEL_EVENTTIME_H
#define OUTLOOK_MODEL_EVENTTIME_H

#include "outlook/model/OleDate.h"

#include <libical/ical.h>
#include <optional>
#include <string>

namespace Outlook {

class ICalendarDocument;

// Wall-clock seconds from 1899-12-30 00:00.
using Clock = long long;
inline constexpr Clock kDaySeconds = 86400;

// Throws Outlook::Error outside the years 100 to 9999 (CivilFromOleDate).
Clock ClockFromOleDate(double date);
double OleDateFromClock(Clock clock);
Clock ClockFromCivil(const CivilTime &time);
CivilTime CivilFromClock(Clock clock);
// 00:00 of the clock's day.
Clock DayOf(Clock clock);
// 0 Sunday ... 6 Saturday.
int WeekdayOf(Clock clock);

// The wall clock of a libical time's fields as they stand, and back (a
// DATE when isDate, floating otherwise).
Clock ClockFromIcal(const icaltimetype &time);
icaltimetype IcalFromClock(Clock clock, bool isDate);

// Whether one of the event's times (DTSTART, DTEND, EXDATE, RECURRENCE-ID,
// a rule's UNTIL) is no time: a day its month has not, a 13th month, a 25th
// hour. libical keeps such values; read, they would turn into another day.
// error names the property.
bool HasFalseEventTime(icalcomponent *event, std::string &error);

class TimeForm {
public:
    // The form of the event's DTSTART (floating when it has none) in the
    // calendar whose zones resolve a TZID.
    TimeForm(const ICalendarDocument &calendar, icalcomponent *event);
    // A form of its own: all-day, or floating date-times.
    explicit TimeForm(bool isDate);

    bool IsDate() const { return m_isDate; }

    // A time property's value (DTSTART, DTEND, EXDATE, RECURRENCE-ID) as
    // the wall clock of this form's zone.
    Clock Read(icalproperty *property) const;
    // A rule's UNTIL likewise (UTC or floating: it carries no TZID).
    Clock ReadUntil(const icaltimetype &until) const;

    // A new property of that kind (DTSTART, DTEND, EXDATE, RECURRENCE-ID)
    // holding the wall clock in this form.
    icalproperty *NewProperty(icalproperty_kind kind, Clock clock) const;
    // The UNTIL that ends a rule with the day of `day`: that DATE in an
    // all-day form, else its 23:59:59, floating, or as UTC for a zone.
    icaltimetype Until(Clock day) const;

private:
    icaltimetype Value(Clock clock) const;
    Clock WallClock(icaltimetype value, const icaltimezone *zone) const;

    const ICalendarDocument *m_calendar = nullptr;  // null: a form of its own, without zones
    bool m_isDate = false;
    bool m_utc = false;
    std::string m_tzid;                     // empty: none
    const icaltimezone *m_zone = nullptr;   // null: floating, or a TZID nobody defines
};

} // namespace Outlook

#endif
