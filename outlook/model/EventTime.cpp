/*
 * Converts an event's times between libical values, calendar fields, OLE dates and whole seconds,
 * in the form its DTSTART sets. Reading takes the value by property kind, finds its zone and lets
 * WallClock shift it into the form's zone; writing turns seconds back into fields, attaches the
 * zone and adds the TZID. Days are floored, not truncated, so clocks before the epoch work like
 * later ones. HasFalseEventTime tests the raw fields and belongs before any conversion.
 */
#include "outlook/model/EventTime.h"

#include "outlook/model/ICalendar.h"

namespace Outlook {

namespace {

// Rounds to the earlier day where plain division would round toward zero: -1 gives -((1 + 86399) /
// 86400) = -1, the day before the epoch, and -86400 gives -1 as well.
Clock FloorDays(Clock clock)
{
    return clock >= 0 ? clock / kDaySeconds : -((-clock + kDaySeconds - 1) / kDaySeconds);
}

const char *TzidOf(icalproperty *property)
{
    icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return parameter ? icalparameter_get_tzid(parameter) : nullptr;
}

icaltimetype TimeOf(icalproperty *property)
{
    switch (icalproperty_isa(property)) {
    case ICAL_DTSTART_PROPERTY:
        return icalproperty_get_dtstart(property);
    case ICAL_DTEND_PROPERTY:
        return icalproperty_get_dtend(property);
    case ICAL_EXDATE_PROPERTY:
        return icalproperty_get_exdate(property);
    case ICAL_RECURRENCEID_PROPERTY:
        return icalproperty_get_recurrenceid(property);
    default:
        return icaltime_null_time();
    }
}

// A DATE passes on its day alone; its hour fields are not looked at. Second 60 passes, as
// iCalendar allows a leap second.
bool IsTrueTime(const icaltimetype &time)
{
    return IsValidCivilDate(time.year, time.month, time.day) &&
           (time.is_date || (time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 &&
                             time.second >= 0 && time.second <= 60));
}

icalproperty *NewTimeProperty(icalproperty_kind kind, const icaltimetype &time)
{
    switch (kind) {
    case ICAL_DTSTART_PROPERTY:
        return icalproperty_new_dtstart(time);
    case ICAL_DTEND_PROPERTY:
        return icalproperty_new_dtend(time);
    case ICAL_EXDATE_PROPERTY:
        return icalproperty_new_exdate(time);
    default:
        return icalproperty_new_recurrenceid(time);
    }
}

} // namespace

Clock ClockFromCivil(const CivilTime &time)
{
    // The time of day is kept out of the OLE date and added in integers: a fraction of a day
    // rounds, and before the epoch it counts forward from a negative day.
    CivilTime midnight;
    midnight.year = time.year;
    midnight.month = time.month;
    midnight.day = time.day;
    const Clock days = Clock(OleDateFromCivil(midnight));  // whole days: exact
    return days * kDaySeconds + time.hour * 3600 + time.minute * 60 + time.second;
}

CivilTime CivilFromClock(Clock clock)
{
    // Flooring keeps the remainder within 0 to 86399: clock -1 is day -1 with 86399 seconds left,
    // so 23:59:59 on 1899-12-29.
    const Clock days = FloorDays(clock);
    CivilTime time = CivilFromOleDate(double(days));
    const Clock seconds = clock - days * kDaySeconds;
    time.hour = int(seconds / 3600);
    time.minute = int(seconds / 60 % 60);
    time.second = int(seconds % 60);
    return time;
}

Clock ClockFromOleDate(double date)
{
    return ClockFromCivil(CivilFromOleDate(date));
}

double OleDateFromClock(Clock clock)
{
    return OleDateFromCivil(CivilFromClock(clock));
}

Clock DayOf(Clock clock)
{
    return FloorDays(clock) * kDaySeconds;
}

// Day 0 gives 6 and day 1 gives 0. Adding 7 lifts the negative remainder C++ leaves for early
// days: day -7 gives -1, then 6.
int WeekdayOf(Clock clock)
{
    // 1899-12-30 was a Saturday.
    return int(((FloorDays(clock) + 6) % 7 + 7) % 7);
}

Clock ClockFromIcal(const icaltimetype &time)
{
    CivilTime civil;
    civil.year = time.year;
    civil.month = time.month;
    civil.day = time.day;
    if (!time.is_date) {
        civil.hour = time.hour;
        civil.minute = time.minute;
        civil.second = time.second;
    }
    return ClockFromCivil(civil);
}

icaltimetype IcalFromClock(Clock clock, bool isDate)
{
    const CivilTime civil = CivilFromClock(clock);
    // Not icaltime_null_date(): its hours of -1 lead libical's iteration a day astray.
    icaltimetype time = icaltime_null_time();
    time.is_date = isDate;
    time.year = civil.year;
    time.month = civil.month;
    time.day = civil.day;
    if (!isDate) {
        time.hour = civil.hour;
        time.minute = civil.minute;
        time.second = civil.second;
    }
    return time;
}

bool HasFalseEventTime(icalcomponent *event, std::string &error)
{
    for (icalproperty *property : ICalProperties(event, ICAL_ANY_PROPERTY)) {
        const icalproperty_kind kind = icalproperty_isa(property);
        icaltimetype time;
        switch (kind) {
        case ICAL_DTSTART_PROPERTY:
        case ICAL_DTEND_PROPERTY:
        case ICAL_EXDATE_PROPERTY:
        case ICAL_RECURRENCEID_PROPERTY:
            time = TimeOf(property);
            break;
        case ICAL_RRULE_PROPERTY:
            time = icalproperty_get_rrule(property).until;
            // A rule without an end, or ended by COUNT, has a null UNTIL, which is no false time.
            if (icaltime_is_null_time(time))
                continue;
            break;
        default:
            continue;
        }
        if (!IsTrueTime(time)) {
            error = std::string(icalproperty_kind_to_string(kind)) + " holds no date or time";
            return true;
        }
    }
    return false;
}

TimeForm::TimeForm(bool isDate) : m_isDate(isDate) {}

TimeForm::TimeForm(const ICalendarDocument &calendar, icalcomponent *event) : m_calendar(&calendar)
{
    // Without a DTSTART the member defaults stand: floating date-times.
    icalproperty *start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!start)
        return;
    const icaltimetype time = icalproperty_get_dtstart(start);
    m_isDate = time.is_date;
    if (m_isDate)
        return;
    m_utc = icaltime_is_utc(time);
    if (m_utc) {
        m_zone = icaltimezone_get_utc_timezone();
    } else if (const char *tzid = TzidOf(start)) {
        // The name is kept even when Zone finds nothing, so NewProperty can still write the TZID
        // back.
        m_tzid = tzid;
        m_zone = calendar.Zone(tzid);
    }
}

Clock TimeForm::WallClock(icaltimetype value, const icaltimezone *zone) const
{
    // Nothing to convert for a DATE, an unknown zone on either side, or the same zone. Comparing
    // pointers works because Zone returns one pointer per TZID.
    if (value.is_date || !zone || !m_zone || zone == m_zone)
        return ClockFromIcal(value);
    value.zone = zone;
    // 10:00 UTC read into a zone two hours ahead becomes 12:00. The cast is for libical's
    // signature, which takes a non-const zone.
    return ClockFromIcal(icaltime_convert_to_zone(value, const_cast<icaltimezone *>(m_zone)));
}

Clock TimeForm::Read(icalproperty *property) const
{
    const icaltimetype value = TimeOf(property);
    const icaltimezone *zone = nullptr;
    if (icaltime_is_utc(value))
        zone = icaltimezone_get_utc_timezone();
    else if (m_calendar)
        zone = m_calendar->Zone(TzidOf(property));
    return WallClock(value, zone);
}

Clock TimeForm::ReadUntil(const icaltimetype &until) const
{
    return WallClock(until, icaltime_is_utc(until) ? icaltimezone_get_utc_timezone() : nullptr);
}

icaltimetype TimeForm::Value(Clock clock) const
{
    icaltimetype time = IcalFromClock(clock, m_isDate);
    if (!m_isDate && m_zone)
        time.zone = m_zone;
    return time;
}

icalproperty *TimeForm::NewProperty(icalproperty_kind kind, Clock clock) const
{
    icalproperty *property = NewTimeProperty(kind, Value(clock));
    // A UTC form has an empty m_tzid: the zone set in Value makes libical write a Z instead.
    if (!m_isDate && !m_tzid.empty())
        icalproperty_add_parameter(property, icalparameter_new_tzid(m_tzid.c_str()));
    return property;
}

icaltimetype TimeForm::Until(Clock day) const
{
    if (m_isDate)
        return IcalFromClock(DayOf(day), true);
    // The day's last second, so an occurrence at any hour of that day is still within the rule. In
    // a zone two hours ahead, 23:59:59 leaves here as 21:59:59 UTC.
    icaltimetype until = IcalFromClock(DayOf(day) + kDaySeconds - 1, false);
    if (!m_utc && m_tzid.empty())
        return until;
    // A rule of a zoned start ends in UTC: the local end converted (the wall
    // clock of a zone nobody defines taken as UTC).
    until.zone = m_zone;
    return icaltime_convert_to_zone(until, icaltimezone_get_utc_timezone());
}

} // namespace Outlook
