/*
 * Keeps an appointment's properties in its iCalendar event: getters work them out from the event
 * on each call and setters write them back there. An occurrence is an item around an event of its
 * own that points back to its series; saving or deleting it changes the series' document and saves
 * that. A new start, all-day state or rule on a series sets m_patternChanged, and BeforeSave then
 * moves the start to a real occurrence and brings the exceptions into line. Raw libical pointers
 * are used throughout, so whatever is detached from the tree must also be freed.
 */
#include "outlook/model/AppointmentItem.h"

#include "outlook/model/Error.h"
#include "outlook/model/Exceptions.h"
#include "outlook/model/ICalendar.h"
#include "outlook/model/ItemFactory.h"
#include "outlook/model/PropertyText.h"
#include "outlook/model/Recurrence.h"
#include "outlook/model/RecurrencePattern.h"
#include "outlook/model/StoredText.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace Outlook {

namespace {

// Where iCalendar has no place: the minutes of a reminder that is off.
const char kReminderMinutes[] = "X-OL-REMINDERMINUTES";
const long kDefaultReminderMinutes = 15;
// A trigger holds its seconds in an int.
const long kMostReminderMinutes = INT_MAX / 60;

// GetAt and SetAt switch on the positions in this table, and their default case serves the last
// one. A new or moved entry needs both switches changed with it.
const PropertyInfo kProperties[] = {
    {"Subject", PropertyType::Text},     {"Body", PropertyType::Text},
    {"Start", PropertyType::Date},       {"End", PropertyType::Date},
    {"AllDayEvent", PropertyType::Long}, {"ReminderSet", PropertyType::Long},
    {"ReminderMinutesBeforeStart", PropertyType::Long},
};

// What makes an event recur, and what an occurrence of it does not carry.
const icalproperty_kind kPatternProperties[] = {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXRULE_PROPERTY,
                                                ICAL_EXDATE_PROPERTY};

std::string DayText(Clock clock)
{
    return PropertyText(OleDateFromClock(DayOf(clock)));
}

// DTSTART and DTEND in the form; DURATION:PT0S for an End equal to a
// timed Start (a DTEND must lie after DTSTART).
void PutTimes(icalcomponent *event, const TimeForm &form, Clock start, Clock end)
{
    // Checked and made before anything changes.
    RequireStoredDate("Start", CivilFromClock(start));
    RequireStoredDate("End", CivilFromClock(end));
    std::unique_ptr<icalproperty, void (*)(icalproperty *)> first(form.NewProperty(ICAL_DTSTART_PROPERTY, start),
                                                                 icalproperty_free);
    // Both properties stay in owning pointers until they are added, so if making the second one
    // throws, the first is freed and the event still has its old times.
    std::unique_ptr<icalproperty, void (*)(icalproperty *)> last(
        form.IsDate() || end != start ? form.NewProperty(ICAL_DTEND_PROPERTY, end)
                                      : icalproperty_new_duration(icaldurationtype_null_duration()),
        icalproperty_free);
    // iCalendar allows DTEND or DURATION in an event but not both, so both kinds go, whichever is
    // written next.
    for (icalproperty_kind kind : {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY})
        RemoveICalProperties(event, kind);
    icalcomponent_add_property(event, first.release());
    icalcomponent_add_property(event, last.release());
}

// Only minutes above 0 are marked negative: 15 gives -PT15M, 0 gives a plain zero duration.
// Callers keep minutes within 0 to kMostReminderMinutes, as the cast to unsigned checks nothing.
icalproperty *NewTrigger(long minutes)
{
    icaltriggertype trigger;
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    trigger.duration.is_neg = minutes > 0;
    trigger.duration.minutes = unsigned(minutes);  // -PT99M, as written, not -PT1H39M
    return icalproperty_new_trigger(trigger);
}

// The value must hold a long; std::get throws std::bad_variant_access for another type.
bool BoolValue(const PropertyValue &value, const char *name)
{
    const long number = std::get<long>(value);
    if (number != 0 && number != 1)
        throw Error(std::string(name) + " takes 0 or 1, not " + std::to_string(number) + ".");
    return number == 1;
}

} // namespace

AppointmentItem::AppointmentItem(std::shared_ptr<StoreSession> session, std::unique_ptr<ItemDocument> document,
                                 int folderNumber, std::string entryId)
    : Item(std::move(session), olAppointment, std::move(document), folderNumber, std::move(entryId))
{
}

// An occurrence shares its series' session and folder, has an empty EntryID and keeps the series
// alive. m_originalStart is the start the pattern gave it and stays the same when Start is
// changed, so the series can still tell which occurrence this is.
AppointmentItem::AppointmentItem(const std::shared_ptr<AppointmentItem> &series, std::unique_ptr<ItemDocument> document,
                                 Clock originalStart)
    : Item(series->Session(), olAppointment, std::move(document), series->FolderNumber(), std::string()),
      m_series(series), m_originalStart(originalStart)
{
}

std::unique_ptr<ItemDocument> AppointmentItem::NewDocument()
{
    std::unique_ptr<ICalendarDocument> document = ICalendarDocument::New(ICAL_VEVENT_COMPONENT);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    CivilTime today;
    today.year = local.tm_year + 1900;
    today.month = local.tm_mon + 1;
    today.day = local.tm_mday;
    // Rounds up to the next half hour, counted in minutes of the day: 14:10 is 850, 850 / 30 + 1 =
    // 29, so 14:30. A time already on the half hour moves on too, 14:30 to 15:00, and 23:45 gives
    // midnight of the next day.
    const Clock start = ClockFromCivil(today) + ((local.tm_hour * 60 + local.tm_min) / 30 + 1) * 30 * 60;
    PutTimes(document->Main(), TimeForm(false), start, start + 30 * 60);
    return document;
}

icalcomponent *AppointmentItem::Root() const
{
    return static_cast<const ICalendarDocument &>(Document()).Root();
}

icalcomponent *AppointmentItem::Event() const
{
    return static_cast<const ICalendarDocument &>(Document()).Main();
}

TimeForm AppointmentItem::Form() const
{
    return TimeForm(static_cast<const ICalendarDocument &>(Document()), Event());
}

void AppointmentItem::CheckSeries() const
{
    if (m_series)
        throw Error("An occurrence has no pattern of its own: its series has.");
}

std::string AppointmentItem::Subject() const
{
    return ModelText(ICalText(Event(), ICAL_SUMMARY_PROPERTY).value_or(std::string()));
}

void AppointmentItem::SetSubject(const std::string &text)
{
    // Setting the text the getter already returns writes nothing, so the stored property stays
    // exactly as the file had it.
    if (Subject() != text)
        SetICalText(Event(), ICAL_SUMMARY_PROPERTY, FileText(text));
}

std::string AppointmentItem::Body() const
{
    return ModelBody(ICalText(Event(), ICAL_DESCRIPTION_PROPERTY).value_or(std::string()));
}

void AppointmentItem::SetBody(const std::string &text)
{
    if (Body() != text)
        SetICalText(Event(), ICAL_DESCRIPTION_PROPERTY, FileText(text));
}

std::optional<Clock> AppointmentItem::StartClock() const
{
    icalproperty *start = icalcomponent_get_first_property(Event(), ICAL_DTSTART_PROPERTY);
    if (!start)
        return std::nullopt;
    return Form().Read(start);
}

Clock AppointmentItem::RequireStart() const
{
    std::optional<Clock> start = StartClock();
    if (!start)
        throw Error("The appointment has no Start.");
    return *start;
}

// DTEND wins over DURATION. With neither, an all-day event lasts one day and a timed one ends when
// it starts. The end is exclusive: an all-day event on 10 March ends at midnight of 11 March.
Clock AppointmentItem::EndClock() const
{
    const Clock start = RequireStart();
    const TimeForm form = Form();
    if (icalproperty *end = icalcomponent_get_first_property(Event(), ICAL_DTEND_PROPERTY))
        return form.Read(end);
    if (icalproperty *duration = icalcomponent_get_first_property(Event(), ICAL_DURATION_PROPERTY))
        return start + icaldurationtype_as_int(icalproperty_get_duration(duration));
    return form.IsDate() ? start + kDaySeconds : start;
}

void AppointmentItem::WriteTimes(Clock start, Clock end, bool allDay)
{
    // Both old values must be read before PutTimes replaces the properties they come from.
    const std::optional<Clock> oldStart = StartClock();
    const bool wasAllDay = AllDayEvent();
    // The event's present form is kept while the all-day state stays the same; a fresh one is made
    // only for a switch between dates and times.
    TimeForm form = Form();
    if (allDay != form.IsDate())
        form = TimeForm(allDay);
    PutTimes(Event(), form, start, end);
    // A new End alone does not set the flag, since neither the occurrences nor the exceptions'
    // days and times depend on it.
    if (IsRecurring() && (oldStart != start || wasAllDay != allDay))
        m_patternChanged = true;
}

double AppointmentItem::Start() const
{
    const std::optional<Clock> start = StartClock();
    return start ? OleDateFromClock(*start) : kNoDate;
}

// Moves the appointment and keeps its length: 10:00 to 10:30 set to 14:00 ends at 14:30. Without a
// Start there is no length to keep, so End is set equal to Start.
void AppointmentItem::SetStart(double date)
{
    const Clock clock = ClockFromOleDate(date);
    const std::optional<Clock> start = StartClock();
    if (!start) {
        WriteTimes(clock, clock, false);
        return;
    }
    if (clock == *start)
        return;
    const Clock duration = EndClock() - *start;
    // An all-day event moved to a time other than midnight becomes a timed one of the same length:
    // one day moved to 09:00 runs until 09:00 the day after.
    WriteTimes(clock, clock + duration, AllDayEvent() && clock == DayOf(clock));
}

double AppointmentItem::End() const
{
    // EndClock throws when there is no Start, so that is asked first.
    return StartClock() ? OleDateFromClock(EndClock()) : kNoDate;
}

// An End before Start is not refused here; MendTimes raises it at saving. To set both, set Start
// first, because SetStart shifts End along with it.
void AppointmentItem::SetEnd(double date)
{
    const Clock clock = ClockFromOleDate(date);
    const Clock start = RequireStart();
    if (clock == EndClock())
        return;
    WriteTimes(start, clock, AllDayEvent() && clock == DayOf(clock));
}

bool AppointmentItem::AllDayEvent() const
{
    return StartClock() && Form().IsDate();
}

void AppointmentItem::SetAllDayEvent(bool allDay)
{
    const Clock start = RequireStart();
    if (allDay == AllDayEvent())
        return;
    const Clock end = EndClock();
    if (!allDay) {
        WriteTimes(start, end, false);
        return;
    }
    const Clock first = DayOf(start);
    // Widens to whole days. 14:00 to 15:00 on 10 March ends at midnight of 11 March; an End
    // already at midnight stays, as it is exclusive.
    const Clock next = end == DayOf(end) ? end : DayOf(end) + kDaySeconds;
    // The max is for an appointment of no length at midnight: its End equals the first day, and an
    // all-day event needs at least one.
    WriteTimes(first, std::max(next, first + kDaySeconds), true);
}

// The reminder: the first alarm at or before the start (a trigger relative
// to the start); other alarms are the file's own.
icalcomponent *AppointmentItem::Reminder() const
{
    for (icalcomponent *alarm : ICalChildren(Event())) {
        if (icalcomponent_isa(alarm) != ICAL_VALARM_COMPONENT)
            continue;
        icalproperty *trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trigger)
            continue;
        icalparameter *related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
        if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
            continue;
        const icaltriggertype value = icalproperty_get_trigger(trigger);
        // A non-null time means the alarm rings at a fixed moment, not relative to the start. A
        // duration of 0 counts as a reminder, one that rings at the start itself.
        if (icaltime_is_null_time(value.time) && icaldurationtype_as_int(value.duration) <= 0)
            return alarm;
    }
    return nullptr;
}

bool AppointmentItem::ReminderSet() const
{
    return Reminder() != nullptr;
}

void AppointmentItem::SetReminderSet(bool set)
{
    if (set == ReminderSet())
        return;
    // Read before the alarm is touched: while the reminder is on, the minutes come from the
    // alarm's trigger and would be gone with it. Stored in the event below, they are used again
    // when the reminder is next switched on.
    const long minutes = ReminderMinutesBeforeStart();
    icalcomponent *event = Event();
    if (set) {
        icalcomponent *alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, NewTrigger(minutes));
        icalcomponent_add_component(event, alarm);  // its DESCRIPTION comes at Save
        SetICalXText(event, kReminderMinutes, std::string());
    } else {
        icalcomponent *alarm = Reminder();
        // Removing only detaches the alarm from the event, so it has to be freed as well.
        icalcomponent_remove_component(event, alarm);
        icalcomponent_free(alarm);
        SetICalXText(event, kReminderMinutes, std::to_string(minutes));
    }
}

long AppointmentItem::ReminderMinutesBeforeStart() const
{
    if (icalcomponent *alarm = Reminder()) {
        const icaltriggertype trigger =
            icalproperty_get_trigger(icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
        // The duration is in seconds and negative before the start: -PT15M is -900 and gives 15.
        // Odd seconds are dropped, so 930 seconds also give 15.
        return -icaldurationtype_as_int(trigger.duration) / 60;
    }
    const std::optional<std::string> stored = ICalXText(Event(), kReminderMinutes);
    if (!stored)
        return kDefaultReminderMinutes;
    char *end = nullptr;
    const long minutes = std::strtol(stored->c_str(), &end, 10);
    // Empty text, trailing characters, negative numbers and numbers over the limit all fall back
    // to the default. A number too big for a long comes back from strtol as LONG_MAX and fails the
    // same limit.
    return end != stored->c_str() && *end == '\0' && minutes >= 0 && minutes <= kMostReminderMinutes
               ? minutes
               : kDefaultReminderMinutes;
}

void AppointmentItem::SetReminderMinutesBeforeStart(long minutes)
{
    // The limit is 35791394 minutes, or 2147483640 seconds, just within an int.
    if (minutes < 0 || minutes > kMostReminderMinutes)
        throw Error("ReminderMinutesBeforeStart takes 0 to " + std::to_string(kMostReminderMinutes) + ", not " +
                    std::to_string(minutes) + ".");
    if (minutes == ReminderMinutesBeforeStart())
        return;
    if (icalcomponent *alarm = Reminder()) {
        // Only the trigger is replaced, so the alarm's action and other properties stay.
        RemoveICalProperties(alarm, ICAL_TRIGGER_PROPERTY);
        icalcomponent_add_property(alarm, NewTrigger(minutes));
    } else {
        SetICalXText(Event(), kReminderMinutes, std::to_string(minutes));
    }
}

// An occurrence never recurs itself, whatever its event holds. Rules libical could not read count
// too; otherwise GetRecurrencePattern would take such a series for a single appointment and write
// a weekly rule into it.
bool AppointmentItem::IsRecurring() const
{
    return !m_series && (icalcomponent_get_first_property(Event(), ICAL_RRULE_PROPERTY) ||
                         icalcomponent_get_first_property(Event(), ICAL_RDATE_PROPERTY) ||
                         !UnreadableRules(Event()).empty());
}

// Asking for the pattern changes an appointment that does not recur: it gets a weekly rule from
// its Start at once, though nothing is saved yet. Without a Start it throws before anything is
// written.
std::shared_ptr<RecurrencePattern> AppointmentItem::GetRecurrencePattern()
{
    CheckSeries();
    const Clock start = RequireStart();
    if (!IsRecurring())
        WriteRecurrence(WeeklyFrom(start));
    return std::make_shared<RecurrencePattern>(shared_from_this());
}

void AppointmentItem::ClearRecurrencePattern()
{
    CheckSeries();
    icalcomponent *event = Event();
    for (icalproperty_kind kind : kPatternProperties)
        RemoveICalProperties(event, kind);
    for (icalproperty *rule : UnreadableRules(event)) {
        icalcomponent_remove_property(event, rule);
        icalproperty_free(rule);
    }
    SetICalXText(event, kRegenerateProperty, std::string());
    // The EXDATEs went with the pattern properties above, so what is left to remove are the
    // changed occurrences. The entries are a copied list, so taking components out of the tree
    // does not disturb the loop.
    for (const ExceptionEntry &entry : ExceptionEntries())
        if (entry.changed) {
            icalcomponent_remove_component(Root(), entry.changed);
            icalcomponent_free(entry.changed);
        }
    m_patternChanged = false;
}

// Throws for an appointment that does not recur or has no Start. Rules that a pattern cannot
// express come back with type kOtherRecurrence, which callers must check before they work out
// occurrences.
Recurrence AppointmentItem::ReadRecurrence() const
{
    icalcomponent *event = Event();
    const std::vector<icalproperty *> rules = ICalProperties(event, ICAL_RRULE_PROPERTY);
    if (!IsRecurring())
        throw Error("The appointment does not recur.");
    const Clock start = RequireStart();
    if (rules.empty()) {
        Recurrence dates = WeeklyFrom(start);  // RDATE alone, or a rule libical cannot read: no pattern
        dates.type = kOtherRecurrence;
        return dates;
    }
    const icalrecurrencetype rule = icalproperty_get_rrule(rules.front());
    std::optional<Clock> until;
    if (!icaltime_is_null_time(rule.until))
        until = Form().ReadUntil(rule.until);
    Recurrence recurrence = RecurrenceFromRule(rule, start, until);
    // More than one rule, or dates added or taken away by rule: no pattern holds them.
    if (rules.size() > 1 || !UnreadableRules(event).empty() ||
        icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) ||
        icalcomponent_get_first_property(event, ICAL_EXRULE_PROPERTY))
        recurrence.type = kOtherRecurrence;
    return recurrence;
}

// WriteRecurrence puts a single RRULE in place of all the present ones, so a series whose rules do
// not fit a pattern is refused here, before part of them is lost.
Recurrence AppointmentItem::WritableRecurrence() const
{
    Recurrence recurrence = ReadRecurrence();
    if (recurrence.type == kOtherRecurrence)
        throw Error("The appointment's rule is not one a pattern holds; clear the pattern to give it another.");
    return recurrence;
}

void AppointmentItem::WriteRecurrence(const Recurrence &recurrence)
{
    icalrecurrencetype rule = RuleOf(recurrence);
    // UNTIL is written in the form of the present Start. When that form changes, the rule must be
    // written again, as Normalize does after WriteTimes.
    if (recurrence.until)
        rule.until = Form().Until(*recurrence.until);
    icalcomponent *event = Event();
    RemoveICalProperties(event, ICAL_RRULE_PROPERTY);
    icalcomponent_add_property(event, icalproperty_new_rrule(rule));
    m_patternChanged = true;
}

void AppointmentItem::MendTimes()
{
    const std::optional<Clock> start = StartClock();
    if (!start)
        return;
    // iCalendar holds no End before Start, nor an all-day event of no day.
    const bool allDay = AllDayEvent();
    // A timed appointment may have no length, an all-day one needs a day. With Start 10:00 and End
    // 09:00, End becomes 10:00, which PutTimes stores as a zero DURATION.
    const Clock least = allDay ? *start + kDaySeconds : *start;
    if (EndClock() < least)
        WriteTimes(*start, least, allDay);
}

// Moves Start to the first occurrence of the rule, End along with it. If the rule names only
// Mondays and Start is a Wednesday, the series then begins on the Monday after. The appointment
// must recur, as ReadRecurrence throws otherwise.
void AppointmentItem::Normalize()
{
    const Recurrence recurrence = ReadRecurrence();
    if (recurrence.type == kOtherRecurrence)
        return;
    const Clock start = RequireStart();
    // Length and all-day state are taken from the old times, before WriteTimes replaces them.
    const Clock duration = EndClock() - start;
    const bool allDay = AllDayEvent();
    Occurrences occurrences(recurrence, start, allDay);
    const std::optional<Clock> first = occurrences.From(start);
    if (!first)
        throw Error("The pattern has no occurrence from " + DayText(start) + " on.");
    WriteTimes(*first, *first + duration, allDay);
    WriteRecurrence(recurrence);  // its UNTIL in the form the start now has

    // Each exception stays on its day, at the new time of day, while that
    // day is an occurrence.
    const TimeForm form = Form();
    // With the series moved from 09:00 to 10:00, an exception of 12 March 09:00 is rewritten as 12
    // March 10:00. EXDATE and RECURRENCE-ID must name the start of the occurrence they stand for,
    // or they no longer match it.
    const Clock timeOfDay = *first - DayOf(*first);
    for (const ExceptionEntry &entry : ExceptionEntries()) {
        const Clock day = DayOf(entry.originalStart);
        const std::optional<Clock> on = occurrences.From(day);
        // The next occurrence from that day on may fall on a later day; then the day has left the
        // pattern and its exception is dropped, along with the changed event if there is one.
        const bool kept = on && DayOf(*on) == day;
        icalcomponent *holder = entry.changed ? entry.changed : Event();
        // The kind has to be read before the property is freed; it decides whether an EXDATE or a
        // RECURRENCE-ID is put back.
        const icalproperty_kind kind = icalproperty_isa(entry.property);
        icalcomponent_remove_property(holder, entry.property);
        icalproperty_free(entry.property);
        if (kept) {
            icalcomponent_add_property(holder, form.NewProperty(kind, day + timeOfDay));
        } else if (entry.changed) {
            icalcomponent_remove_component(Root(), entry.changed);
            icalcomponent_free(entry.changed);
        }
    }
    // WriteRecurrence has set the flag again, so it is cleared last.
    m_patternChanged = false;
}

void AppointmentItem::BeforeSave()
{
    // Comes before Normalize, which gives the moved start the present length; an End before Start
    // would otherwise be carried along.
    MendTimes();
    if (m_patternChanged && IsRecurring())
        Normalize();
    m_patternChanged = false;
}

// Lists deleted occurrences (changed is null) and changed ones, by original start. The pointers
// lead into the document and hold only until that property or component is freed; callers may free
// entries while looping, since the list itself is a copy.
std::vector<AppointmentItem::ExceptionEntry> AppointmentItem::ExceptionEntries() const
{
    std::vector<ExceptionEntry> entries;
    const TimeForm form = Form();
    icalcomponent *event = Event();
    for (icalproperty *deleted : ICalProperties(event, ICAL_EXDATE_PROPERTY))
        entries.push_back({form.Read(deleted), deleted, nullptr});
    for (icalcomponent *changed : ICalChildren(Root())) {
        // The series' own event is a child of the same root and must not count as an exception to
        // itself.
        if (changed == event || icalcomponent_isa(changed) != ICAL_VEVENT_COMPONENT)
            continue;
        if (icalproperty *id = icalcomponent_get_first_property(changed, ICAL_RECURRENCEID_PROPERTY))
            entries.push_back({form.Read(id), id, changed});
    }
    // The sort is stable, so where a deletion and a changed event have the same original start,
    // the deletion comes first and ChangedOccurrence reports the occurrence as deleted.
    std::stable_sort(entries.begin(), entries.end(), [](const ExceptionEntry &a, const ExceptionEntry &b) {
        return a.originalStart < b.originalStart;
    });
    return entries;
}

std::vector<std::shared_ptr<Exception>> AppointmentItem::MakeExceptions()
{
    std::vector<std::shared_ptr<Exception>> exceptions;
    for (const ExceptionEntry &entry : ExceptionEntries())
        exceptions.push_back(
            std::make_shared<Exception>(shared_from_this(), OleDateFromClock(entry.originalStart), !entry.changed));
    return exceptions;
}

// Callers pass a clone, so edits to the occurrence leave the series alone until SaveOccurrence.
std::shared_ptr<AppointmentItem> AppointmentItem::MakeOccurrence(icalcomponent *event, Clock originalStart)
{
    return std::make_shared<AppointmentItem>(
        shared_from_this(), ICalendarDocument::Around(static_cast<const ICalendarDocument &>(Document()), event),
        originalStart);
}

// Returns nullptr when the day has no exception and throws when its occurrence was deleted. The
// day must be a midnight, as DayOf gives it, or nothing compares equal.
std::shared_ptr<AppointmentItem> AppointmentItem::ChangedOccurrence(Clock day)
{
    for (const ExceptionEntry &entry : ExceptionEntries())
        if (DayOf(entry.originalStart) == day) {
            if (!entry.changed)
                throw Error("The occurrence of " + DayText(day) + " was deleted.");
            return MakeOccurrence(icalcomponent_new_clone(entry.changed), entry.originalStart);
        }
    return nullptr;
}

std::shared_ptr<AppointmentItem> AppointmentItem::OccurrenceOn(Clock day)
{
    const Recurrence recurrence = ReadRecurrence();
    if (recurrence.type == kOtherRecurrence)
        throw Error("The appointment's rule is not one a pattern holds: its occurrences are not known.");
    // Exceptions come before the rule and go by original day: an occurrence moved from 12 to 13
    // March is found under 12 March.
    if (std::shared_ptr<AppointmentItem> changed = ChangedOccurrence(day))
        return changed;
    const Clock start = RequireStart();
    const Clock duration = EndClock() - start;
    const std::optional<Clock> on = Occurrences(recurrence, start, AllDayEvent()).From(day);
    if (!on || DayOf(*on) != day)
        throw Error("The series has no occurrence on " + DayText(day) + ".");

    // The clone brings the series' Subject, Body and reminder along. What makes it recur must go,
    // or the occurrence would be a series itself.
    icalcomponent *event = icalcomponent_new_clone(Event());
    for (icalproperty_kind kind : kPatternProperties)
        RemoveICalProperties(event, kind);
    for (icalproperty_kind kind : {ICAL_UID_PROPERTY, ICAL_DTSTAMP_PROPERTY, ICAL_RECURRENCEID_PROPERTY})
        RemoveICalProperties(event, kind);
    SetICalXText(event, kRegenerateProperty, std::string());
    const TimeForm form = Form();
    PutTimes(event, form, *on, *on + duration);
    // Names the occurrence this event replaces. PutTimes never touches it, so once saved the event
    // is still listed under its original day after Start has moved.
    icalcomponent_add_property(event, form.NewProperty(ICAL_RECURRENCEID_PROPERTY, *on));
    return MakeOccurrence(event, *on);
}

// An earlier version for the same day is taken out first, so saving twice leaves one changed
// event, not two. The series gets a clone, and the occurrence keeps its own event for further
// edits.
void AppointmentItem::SaveOccurrence(const AppointmentItem &occurrence)
{
    const Clock day = DayOf(occurrence.m_originalStart);
    for (const ExceptionEntry &entry : ExceptionEntries())
        if (entry.changed && DayOf(entry.originalStart) == day) {
            icalcomponent_remove_component(Root(), entry.changed);
            icalcomponent_free(entry.changed);
        }
    icalcomponent_add_component(Root(), icalcomponent_new_clone(occurrence.Event()));
    Save();
}

// Drops the changed version, if any, and excludes the day with an EXDATE. Without that, the rule
// would bring the plain occurrence back. A day already excluded gets no second EXDATE.
void AppointmentItem::DeleteOccurrence(Clock originalStart)
{
    bool listed = false;
    for (const ExceptionEntry &entry : ExceptionEntries()) {
        if (DayOf(entry.originalStart) != DayOf(originalStart))
            continue;
        if (entry.changed) {
            icalcomponent_remove_component(Root(), entry.changed);
            icalcomponent_free(entry.changed);
        } else {
            listed = true;
        }
    }
    if (!listed)
        icalcomponent_add_property(Event(), Form().NewProperty(ICAL_EXDATE_PROPERTY, originalStart));
    Save();
}

void AppointmentItem::Save()
{
    if (!m_series)
        return Item::Save();
    CheckNotDeleted();
    // The occurrence's times are mended here because the series' BeforeSave looks only at the
    // series' own event.
    MendTimes();
    m_series->SaveOccurrence(*this);
}

// The series is changed and saved before the occurrence is ended, so when that save throws,
// Item::Delete is not reached. The check comes first so that deleting twice does not touch the
// series again.
void AppointmentItem::Delete()
{
    if (m_series) {
        CheckNotDeleted();
        m_series->DeleteOccurrence(m_originalStart);
    }
    Item::Delete();  // an occurrence has no file of its own: it only ends
}

std::shared_ptr<Item> AppointmentItem::Copy() const
{
    if (!m_series) {
        std::shared_ptr<Item> copy = Item::Copy();
        // The copied document may hold a rule or start not yet brought into line, so the copy must
        // know that it still needs Normalize.
        std::static_pointer_cast<AppointmentItem>(copy)->m_patternChanged = m_patternChanged;
        return copy;
    }
    CheckNotDeleted();
    std::unique_ptr<ItemDocument> document = Document().Clone();
    // The copy of an occurrence becomes an appointment of its own. It has to lose its
    // RECURRENCE-ID, which marks an event as part of a series, and its identity.
    RemoveICalProperties(static_cast<ICalendarDocument &>(*document).Main(), ICAL_RECURRENCEID_PROPERTY);
    document->ForgetIdentity();
    return MakeItem(Session(), olAppointment, std::move(document), FolderNumber(), std::string());
}

std::span<const PropertyInfo> AppointmentItem::Properties() const
{
    return kProperties;
}

PropertyValue AppointmentItem::GetAt(size_t index) const
{
    switch (index) {
    case 0:
        return Subject();
    case 1:
        return Body();
    case 2:
        return Start();
    case 3:
        return End();
    case 4:
        // Flags go out as the longs 0 and 1, the type the table declares and the one BoolValue
        // reads back.
        return long(AllDayEvent());
    case 5:
        return long(ReminderSet());
    default:
        return ReminderMinutesBeforeStart();
    }
}

// The value must hold the type the table gives for this index; std::get throws
// std::bad_variant_access otherwise.
void AppointmentItem::SetAt(size_t index, const PropertyValue &value)
{
    switch (index) {
    case 0:
        return SetSubject(std::get<std::string>(value));
    case 1:
        return SetBody(std::get<std::string>(value));
    case 2:
        return SetStart(std::get<double>(value));
    case 3:
        return SetEnd(std::get<double>(value));
    case 4:
        return SetAllDayEvent(BoolValue(value, kProperties[index].name));
    case 5:
        return SetReminderSet(BoolValue(value, kProperties[index].name));
    default:
        return SetReminderMinutesBeforeStart(std::get<long>(value));
    }
}

} // namespace Outlook
