// An .ics file through libical: one VCALENDAR whose main component (the
// first VEVENT, VTODO or VJOURNAL without RECURRENCE-ID) is the item; any
// further components (time zones, an event's changed occurrences) and every
// property the model does not know stay in the tree and are written back.
// libical keeps what it parses: it drops parameters it does not know on
// standard properties and empty properties (of which it leaves a note,
// X-LIC-ERROR, which is never written back), but for an event's RRULE it
// cannot read, which stays as it was read (UnreadableRules). One thread at
// a time.
#ifndef OUTLOOK_MODEL_ICALENDAR_H
#define OUTLOOK_MODEL_ICALENDAR_H

#include "outlook/model/ItemDocument.h"

#include <libical/ical.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Outlook {

class ICalendarDocument : public ItemDocument {
public:
    // Nothing, with error set, when libical cannot parse the text, it holds
    // no VEVENT, VTODO or VJOURNAL, a value would be lost (libical could
    // not read it: rewriting the file would drop it), a time of an event
    // is no time (libical keeps a 30 February or a 25th hour, which every
    // reading would turn into another day), or the main to-do's DUE or
    // DTSTART lies on no day the store holds (IsStoredDate).
    static std::unique_ptr<ICalendarDocument> Parse(std::string_view text, std::string &error);
    // A VCALENDAR with one empty component of that kind.
    static std::unique_ptr<ICalendarDocument> New(icalcomponent_kind kind);
    // A VCALENDAR with the calendar's own properties and time zones around
    // the component, which it takes over.
    static std::unique_ptr<ICalendarDocument> Around(const ICalendarDocument &calendar, icalcomponent *component);

    ~ICalendarDocument() override;
    ICalendarDocument(const ICalendarDocument &) = delete;
    ICalendarDocument &operator=(const ICalendarDocument &) = delete;

    const char *Extension() const override { return ".ics"; }
    std::unique_ptr<ItemDocument> Clone() const override;
    void ForgetIdentity() override;
    // Every VEVENT, VTODO and VJOURNAL gets a UID (the main one's, else uid)
    // and a DTSTAMP of now; every DISPLAY alarm a DESCRIPTION; the VCALENDAR
    // its VERSION and PRODID.
    void PrepareForSave(const std::string &uid) override;
    std::string Serialize() const override;

    icalcomponent *Root() const { return m_root; }
    icalcomponent *Main() const { return m_main; }
    icalcomponent_kind MainKind() const { return icalcomponent_isa(m_main); }

    // The zone a TZID names: the calendar's own VTIMEZONE, else libical's;
    // null for none. Each name is looked up once (libical reads the zone
    // files again for every lookup of a name it does not hold).
    const icaltimezone *Zone(const char *tzid) const;

private:
    explicit ICalendarDocument(icalcomponent *root);

    icalcomponent *m_root;
    icalcomponent *m_main;
    mutable std::map<std::string, const icaltimezone *> m_zones;
};

// The first property of that kind in the component; its text value (as
// libical unescapes it), nothing when there is none.
std::optional<std::string> ICalText(icalcomponent *component, icalproperty_kind kind);
// Replaces every property of that kind by one with this text; an empty
// text removes them (an empty property is not valid iCalendar to libical).
void SetICalText(icalcomponent *component, icalproperty_kind kind, const std::string &text);
// The same for a property named X-...
std::optional<std::string> ICalXText(icalcomponent *component, const char *name);
void SetICalXText(icalcomponent *component, const char *name, const std::string &text);
void RemoveICalProperties(icalcomponent *component, icalproperty_kind kind);
// The component's properties of that kind, and its child components, in
// file order (safe to remove from while walking the list).
std::vector<icalproperty *> ICalProperties(icalcomponent *component, icalproperty_kind kind);
std::vector<icalcomponent *> ICalChildren(icalcomponent *parent);
// An event's RRULEs that libical cannot read, held as X properties of that
// name, which libical writes back as they were read.
std::vector<icalproperty *> UnreadableRules(icalcomponent *event);

} // namespace Outlook

#endif
