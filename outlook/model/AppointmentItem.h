// An appointment (Class 26): the first VEVENT without RECURRENCE-ID of a
// calendar file, with its changed occurrences as further VEVENTs of the
// same UID in that file (STORE.md has the mapping).
//
// Start and End are wall-clock OLE dates (a zoned event reads in its
// DTSTART's zone and is written back in it). Setting Start keeps the
// duration, setting End changes it; an End before Start is saved as End =
// Start. AllDayEvent true moves Start to 00:00 and End to the next
// midnight, at least a day after Start; false keeps the times; a Start or
// End with a time of day makes an all-day appointment timed. ReminderSet
// and ReminderMinutesBeforeStart are separate: the minutes stay while the
// reminder is off. A new appointment starts at the next half hour and
// lasts 30 minutes.
//
// An occurrence (RecurrencePattern::GetOccurrence, Exception::
// AppointmentItem) is an appointment of its own without EntryID or
// pattern: its Save writes it into its series' file as a changed
// occurrence and saves the series, its Delete deletes that occurrence from
// the series (and saves it), its Copy is a plain appointment.
//
// Start and End as written (an all-day End is the next midnight) lie on
// days the store holds (IsStoredDate).
//
// Every member may throw Outlook::Error; a setter given a value out of
// range leaves the item as it was. One thread at a time.
#ifndef OUTLOOK_MODEL_APPOINTMENTITEM_H
#define OUTLOOK_MODEL_APPOINTMENTITEM_H

#include "outlook/model/EventTime.h"
#include "outlook/model/Item.h"

#include <optional>
#include <vector>

namespace Outlook {

class Exception;
class ICalendarDocument;
class RecurrencePattern;
struct Recurrence;

class AppointmentItem : public Item, public std::enable_shared_from_this<AppointmentItem> {
public:
    AppointmentItem(std::shared_ptr<StoreSession> session, std::unique_ptr<ItemDocument> document, int folderNumber,
                    std::string entryId);
    // An occurrence of a series, over its own one-event document.
    AppointmentItem(const std::shared_ptr<AppointmentItem> &series, std::unique_ptr<ItemDocument> document,
                    Clock originalStart);

    // The document of a new appointment.
    static std::unique_ptr<ItemDocument> NewDocument();

    std::string Subject() const;
    void SetSubject(const std::string &text);
    // With CR LF between lines; stored with LF.
    std::string Body() const;
    void SetBody(const std::string &text);
    // kNoDate for an event without DTSTART.
    double Start() const;
    void SetStart(double date);
    double End() const;
    void SetEnd(double date);
    bool AllDayEvent() const;
    void SetAllDayEvent(bool allDay);
    bool ReminderSet() const;
    void SetReminderSet(bool set);
    // 15 when the file says nothing.
    long ReminderMinutesBeforeStart() const;
    void SetReminderMinutesBeforeStart(long minutes);

    bool IsRecurring() const;
    // The pattern; a plain appointment becomes recurring: weekly, every
    // week, on Start's weekday, without end. Throws for an occurrence.
    std::shared_ptr<RecurrencePattern> GetRecurrencePattern();
    // A plain appointment again: no rule, deleted or changed occurrences.
    void ClearRecurrencePattern();

    void Save() override;
    void Delete() override;
    // The pattern and its exceptions go with a series.
    std::shared_ptr<Item> Copy() const override;

    std::span<const PropertyInfo> Properties() const override;

protected:
    PropertyValue GetAt(size_t index) const override;
    void SetAt(size_t index, const PropertyValue &value) override;
    void BeforeSave() override;

private:
    friend class Exception;
    friend class RecurrencePattern;

    icalcomponent *Root() const;
    icalcomponent *Event() const;
    TimeForm Form() const;
    std::optional<Clock> StartClock() const;
    // Throws when the event has no DTSTART.
    Clock RequireStart() const;
    Clock EndClock() const;
    // Writes DTSTART and DTEND (DURATION:PT0S for End = Start), as DATEs
    // when allDay; a recurring appointment's pattern is then looked at
    // again at Save.
    void WriteTimes(Clock start, Clock end, bool allDay);
    void MendTimes();
    icalcomponent *Reminder() const;
    void CheckSeries() const;

    // The pattern: what the RRULE holds (throws when there is none), the
    // same for writing (throws for a rule the six types do not hold), and
    // the RRULE written.
    Recurrence ReadRecurrence() const;
    Recurrence WritableRecurrence() const;
    void WriteRecurrence(const Recurrence &recurrence);
    // At Save: Start on the first occurrence, the exceptions on the days
    // that are still occurrences.
    void Normalize();

    struct ExceptionEntry {
        Clock originalStart;
        icalproperty *property;      // EXDATE, or the RECURRENCE-ID of a changed one
        icalcomponent *changed;      // the changed occurrence's VEVENT, null when deleted
    };
    std::vector<ExceptionEntry> ExceptionEntries() const;
    std::vector<std::shared_ptr<Exception>> MakeExceptions();
    // The changed occurrence whose original start lies on that day; null
    // when the day has no exception, throws when it was deleted.
    std::shared_ptr<AppointmentItem> ChangedOccurrence(Clock day);
    // The occurrence of that day (RecurrencePattern::GetOccurrence).
    std::shared_ptr<AppointmentItem> OccurrenceOn(Clock day);
    // Takes the event over.
    std::shared_ptr<AppointmentItem> MakeOccurrence(icalcomponent *event, Clock originalStart);
    void SaveOccurrence(const AppointmentItem &occurrence);
    void DeleteOccurrence(Clock originalStart);

    std::shared_ptr<AppointmentItem> m_series;   // an occurrence's series
    Clock m_originalStart = 0;                    // an occurrence's start in the series
    bool m_patternChanged = false;               // Start or the pattern changed since the last Save
};

} // namespace Outlook

#endif
