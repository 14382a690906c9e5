/*
 * Parses, builds and writes iCalendar documents that hold an item, with helpers to read and
 * replace properties. Parse refuses text with values a rewrite would lose or change, but an
 * event's rule that libical cannot read is renamed before parsing and named back afterwards, so it
 * survives as an X property. A document owns its component tree, and its main component points
 * into it. Serialize writes the tree as it stands, so PrepareForSave has to come first if missing
 * UIDs and headers are to be filled in.
 */
#include "outlook/model/ICalendar.h"

#include "outlook/model/EventTime.h"
#include "outlook/model/OleDate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace Outlook {

namespace {

const char kProductId[] = "-//Zelkor//PC suite store//EN";
const char kEmptyValueNote[] = "No value for";
const char kRuleName[] = "RRULE";
// The name an event's RRULE that libical cannot read goes through the
// parser under, so that it is kept (as an X property) and not dropped.
const char kUnreadableRuleName[] = "X-ZELKOR-UNREADABLE-RRULE";

bool IsItemComponent(icalcomponent_kind kind)
{
    return kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT || kind == ICAL_VJOURNAL_COMPONENT;
}

// The main component: the first item component without RECURRENCE-ID, else
// the first item component at all.
icalcomponent *FindMain(icalcomponent *root)
{
    // Remembers a fallback for a calendar that holds changed occurrences alone, without their
    // series.
    icalcomponent *first = nullptr;
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        if (!IsItemComponent(icalcomponent_isa(c)))
            continue;
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            return c;
        if (!first)
            first = c;
    }
    return first;
}

// libical's notes on what it could not read: an empty property costs
// nothing, any other note means a value that a rewrite would lose.
bool HasLosingError(icalcomponent *component, std::string &error)
{
    for (icalproperty *p : ICalProperties(component, ICAL_XLICERROR_PROPERTY)) {
        const char *note = icalproperty_get_xlicerror(p);
        if (!note || std::strncmp(note, kEmptyValueNote, sizeof kEmptyValueNote - 1) != 0) {
            error = note ? note : "a value libical cannot read";
            return true;
        }
    }
    for (icalcomponent *child : ICalChildren(component))
        if (HasLosingError(child, error))
            return true;
    return false;
}

// Whether a content line is a property of that name (in any case).
bool IsNamed(std::string_view line, std::string_view name)
{
    // The character after the name must start parameters or the value, so "RRULES:" is not taken
    // for RRULE. The size check comes first to keep line[name.size()] in range.
    return line.size() > name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0 &&
           (line[name.size()] == ';' || line[name.size()] == ':');
}

// A content line's value: what follows its first colon outside quotes.
std::string_view ValueOf(std::string_view line)
{
    // A quoted parameter may hold a colon: from X;P="a:b":c the value is c.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return line.substr(i + 1);
    }
    return {};
}

// The text with every RRULE of an event that libical cannot read renamed
// kUnreadableRuleName; nothing when there is none. An empty rule is left
// (libical reads it as none), and so is one holding a backslash, which
// libical would not write back as it was.
std::optional<std::string> RenameUnreadableRules(std::string_view text)
{
    std::string renamed;
    // End of the part of text already in renamed; what lies beyond it is copied at the next match
    // or at the end.
    size_t copied = 0;
    std::vector<std::string> open;  // the components around the line
    for (size_t at = 0; at < text.size();) {
        // A content line: a line of the text and those folded onto it.
        std::string line;
        size_t next = at;
        do {
            const size_t end = std::min(text.find('\n', next), text.size());
            std::string_view piece = text.substr(next, end - next);
            if (!piece.empty() && piece.back() == '\r')
                piece.remove_suffix(1);
            // A folded line begins with a space or tab that belongs to the folding and not to the
            // value; the loop condition has made sure it is there.
            line.append(next == at ? piece : piece.substr(1));
            // Without a final newline, end is text.size() and next goes one past it, which ends
            // both loops.
            next = end + 1;
        } while (next < text.size() && (text[next] == ' ' || text[next] == '\t'));

        if (IsNamed(line, "BEGIN")) {
            // Keeps the component's name so that a rule counts only directly inside a VEVENT; the
            // RRULE in a time zone's STANDARD part, for one, is left alone.
            open.emplace_back(ValueOf(line));
        } else if (IsNamed(line, "END")) {
            if (!open.empty())
                open.pop_back();
        } else if (!open.empty() && strcasecmp(open.back().c_str(), "VEVENT") == 0 && IsNamed(line, kRuleName)) {
            const std::string value(ValueOf(line));
            if (!value.empty() && value.find('\\') == std::string::npos &&
                icalrecurrencetype_from_string(value.c_str()).freq == ICAL_NO_RECURRENCE) {
                // Copies everything up to the line, then the new name, and skips the five
                // characters of the old one. Parameters and value follow unchanged with the next
                // copy: RRULE:FOO becomes X-ZELKOR-UNREADABLE-RRULE:FOO.
                renamed.append(text.substr(copied, at - copied)).append(kUnreadableRuleName);
                copied = at + std::strlen(kRuleName);
            }
        }
        at = next;
    }
    if (copied == 0)
        return std::nullopt;
    return renamed.append(text.substr(copied));
}

// The renamed rules of the events under their own name again.
void NameUnreadableRules(icalcomponent *root)
{
    // The name alone goes back to RRULE. The kind stays ICAL_X_PROPERTY, so libical does not treat
    // it as a rule yet writes it out as one, and UnreadableRules finds it by this combination.
    for (icalcomponent *event : ICalChildren(root))
        if (icalcomponent_isa(event) == ICAL_VEVENT_COMPONENT)
            for (icalproperty *p : ICalProperties(event, ICAL_X_PROPERTY))
                if (const char *name = icalproperty_get_x_name(p); name && std::strcmp(name, kUnreadableRuleName) == 0)
                    icalproperty_set_x_name(p, kRuleName);
}

// An event's time that is no time, with a note of it.
bool HasFalseTime(icalcomponent *root, std::string &error)
{
    for (icalcomponent *event : ICalChildren(root))
        if (icalcomponent_isa(event) == ICAL_VEVENT_COMPONENT && HasFalseEventTime(event, error))
            return true;
    return false;
}

// A to-do's DUE or DTSTART on no day the store holds, with a note of it.
bool HasUnstoredTaskDate(icalcomponent *todo, std::string &error)
{
    for (icalproperty_kind kind : {ICAL_DUE_PROPERTY, ICAL_DTSTART_PROPERTY}) {
        icalproperty *property = icalcomponent_get_first_property(todo, kind);
        if (!property)
            continue;
        const bool due = kind == ICAL_DUE_PROPERTY;
        const icaltimetype time = due ? icalproperty_get_due(property) : icalproperty_get_dtstart(property);
        if (!IsStoredDate(time.year, time.month, time.day)) {
            error = std::string(due ? "DUE" : "DTSTART") + " on no day of the years " +
                    std::to_string(kFirstStoredYear) + " to " + std::to_string(kLastStoredYear);
            return true;
        }
    }
    return false;
}

void RemoveNotes(icalcomponent *component)
{
    RemoveICalProperties(component, ICAL_XLICERROR_PROPERTY);
    for (icalcomponent *child : ICalChildren(component))
        RemoveNotes(child);
}

icalproperty *FindX(icalcomponent *component, const char *name)
{
    for (icalproperty *p : ICalProperties(component, ICAL_X_PROPERTY))
        if (const char *xName = icalproperty_get_x_name(p); xName && strcasecmp(xName, name) == 0)
            return p;
    return nullptr;
}

void EnsureProperty(icalcomponent *component, icalproperty_kind kind, icalproperty *(*make)(const char *),
                    const char *value)
{
    // make runs only when the property is missing, so no unused property is created and left
    // unowned.
    if (!icalcomponent_get_first_property(component, kind))
        icalcomponent_add_property(component, make(value));
}

} // namespace

ICalendarDocument::ICalendarDocument(icalcomponent *root) : m_root(root), m_main(FindMain(root)) {}

ICalendarDocument::~ICalendarDocument()
{
    icalcomponent_free(m_root);
}

std::unique_ptr<ICalendarDocument> ICalendarDocument::Parse(std::string_view text, std::string &error)
{
    // libical wants a terminated string, which a string_view does not promise; hence the copy.
    std::string terminated(text);
    bool renamed = false;
    if (strcasestr(terminated.c_str(), kRuleName))
        if (std::optional<std::string> kept = RenameUnreadableRules(text)) {
            terminated = std::move(*kept);
            renamed = true;
        }
    icalcomponent *root = icalparser_parse_string(terminated.c_str());
    if (!root) {
        error = "not iCalendar";
        return nullptr;
    }
    // From here the document owns the tree, so each refusal below frees it on return.
    std::unique_ptr<ICalendarDocument> document(new ICalendarDocument(root));
    // libical wraps several top-level components in a root of another kind, so this also turns
    // away two calendars in one text.
    if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        error = "not one VCALENDAR";
        return nullptr;
    }
    if (!document->m_main) {
        error = "no VEVENT, VTODO or VJOURNAL";
        return nullptr;
    }
    if (HasLosingError(root, error) || HasFalseTime(root, error) ||
        (document->MainKind() == ICAL_VTODO_COMPONENT && HasUnstoredTaskDate(document->m_main, error)))
        return nullptr;
    if (renamed)
        NameUnreadableRules(root);
    return document;
}

std::unique_ptr<ICalendarDocument> ICalendarDocument::New(icalcomponent_kind kind)
{
    icalcomponent *root = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_component(root, icalcomponent_new(kind));
    return std::unique_ptr<ICalendarDocument>(new ICalendarDocument(root));
}

// Takes component over: it joins the new tree and is freed with it. The calendar's properties and
// zones are cloned, which leaves calendar as it was and lets a TZID in component still resolve.
std::unique_ptr<ICalendarDocument> ICalendarDocument::Around(const ICalendarDocument &calendar,
                                                             icalcomponent *component)
{
    icalcomponent *root = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    for (icalproperty *p : ICalProperties(calendar.m_root, ICAL_ANY_PROPERTY))
        icalcomponent_add_property(root, icalproperty_new_clone(p));
    for (icalcomponent *zone : ICalChildren(calendar.m_root))
        if (icalcomponent_isa(zone) == ICAL_VTIMEZONE_COMPONENT)
            icalcomponent_add_component(root, icalcomponent_new_clone(zone));
    icalcomponent_add_component(root, component);
    return std::unique_ptr<ICalendarDocument>(new ICalendarDocument(root));
}

const icaltimezone *ICalendarDocument::Zone(const char *tzid) const
{
    if (!tzid || !*tzid)
        return nullptr;
    // Failed lookups are cached too, as null, so an unknown TZID is searched for once.
    if (auto known = m_zones.find(tzid); known != m_zones.end())
        return known->second;
    // The file's own VTIMEZONE wins over libical's zone of the same name. Then the TZID is tried
    // as a plain zone name such as Europe/Berlin, and last as an identifier with libical's own
    // prefix.
    const icaltimezone *zone = icalcomponent_get_timezone(m_root, tzid);
    if (!zone)
        zone = icaltimezone_get_builtin_timezone(tzid);
    if (!zone)
        zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
    m_zones.emplace(tzid, zone);
    return zone;
}

std::unique_ptr<ItemDocument> ICalendarDocument::Clone() const
{
    // The constructor finds m_main anew in the copied tree; a pointer into the old one would die
    // with it.
    return std::unique_ptr<ItemDocument>(new ICalendarDocument(icalcomponent_new_clone(m_root)));
}

// Changed occurrences lose their UID along with the main component. PrepareForSave fills in
// missing ones only, so an old one left behind would split a series from its exceptions.
void ICalendarDocument::ForgetIdentity()
{
    for (icalcomponent *c : ICalChildren(m_root))
        if (IsItemComponent(icalcomponent_isa(c)))
            RemoveICalProperties(c, ICAL_UID_PROPERTY);
}

void ICalendarDocument::PrepareForSave(const std::string &uid)
{
    // libical's notes would otherwise be written out as properties of the item.
    RemoveNotes(m_root);
    EnsureProperty(m_root, ICAL_VERSION_PROPERTY, icalproperty_new_version, "2.0");
    EnsureProperty(m_root, ICAL_PRODID_PROPERTY, icalproperty_new_prodid, kProductId);
    // uid counts only when the main component has none, and must not be empty then: SetICalText
    // adds nothing for an empty text, and the next step needs a UID.
    if (!ICalText(m_main, ICAL_UID_PROPERTY))
        SetICalText(m_main, ICAL_UID_PROPERTY, uid);
    const std::string mainUid = *ICalText(m_main, ICAL_UID_PROPERTY);
    const icaltimetype now = icaltime_from_timet_with_zone(std::time(nullptr), 0, icaltimezone_get_utc_timezone());
    for (icalcomponent *c : ICalChildren(m_root)) {
        if (!IsItemComponent(icalcomponent_isa(c)))
            continue;
        if (!ICalText(c, ICAL_UID_PROPERTY))
            SetICalText(c, ICAL_UID_PROPERTY, mainUid);
        RemoveICalProperties(c, ICAL_DTSTAMP_PROPERTY);
        icalcomponent_add_property(c, icalproperty_new_dtstamp(now));
        const std::string summary = ICalText(c, ICAL_SUMMARY_PROPERTY).value_or("Reminder");
        for (icalcomponent *alarm : ICalChildren(c)) {
            if (icalcomponent_isa(alarm) != ICAL_VALARM_COMPONENT)
                continue;
            icalproperty *action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
            // iCalendar requires a DESCRIPTION in a DISPLAY alarm; one without it gets the item's
            // summary, or "Reminder" where the item has no SUMMARY.
            if (action && icalproperty_get_action(action) == ICAL_ACTION_DISPLAY &&
                !ICalText(alarm, ICAL_DESCRIPTION_PROPERTY))
                SetICalText(alarm, ICAL_DESCRIPTION_PROPERTY, summary);
        }
    }
}

std::string ICalendarDocument::Serialize() const
{
    // The _r call hands its buffer to the caller, so it is copied and then freed; a null result
    // gives an empty string.
    char *text = icalcomponent_as_ical_string_r(m_root);
    std::string bytes(text ? text : "");
    std::free(text);
    return bytes;
}

// nullopt means the property is absent; an empty string means it is there without text. With
// several of the kind, the first is read.
std::optional<std::string> ICalText(icalcomponent *component, icalproperty_kind kind)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return std::nullopt;
    const icalvalue *value = icalproperty_get_value(property);
    const char *text = value && icalvalue_isa(value) == ICAL_TEXT_VALUE ? icalvalue_get_text(value) : nullptr;
    if (!text) {
        // Not a TEXT value (a UID written as something else): its string form.
        char *string = icalproperty_get_value_as_string_r(property);
        std::string copy(string ? string : "");
        std::free(string);
        return copy;
    }
    return std::string(text);
}

void SetICalText(icalcomponent *component, icalproperty_kind kind, const std::string &text)
{
    // Clears all properties of the kind, their parameters included; an empty text thus deletes.
    RemoveICalProperties(component, kind);
    if (text.empty())
        return;
    icalproperty *property = icalproperty_new(kind);
    icalproperty_set_value(property, icalvalue_new_text(text.c_str()));
    icalcomponent_add_property(component, property);
}

std::optional<std::string> ICalXText(icalcomponent *component, const char *name)
{
    icalproperty *property = FindX(component, name);
    if (!property)
        return std::nullopt;
    const char *text = icalproperty_get_x(property);
    return std::string(text ? text : "");
}

void SetICalXText(icalcomponent *component, const char *name, const std::string &text)
{
    // Searches afresh after each removal, so duplicates go too, in whatever case their names are
    // written.
    while (icalproperty *old = FindX(component, name)) {
        icalcomponent_remove_property(component, old);
        icalproperty_free(old);
    }
    if (text.empty())
        return;
    icalproperty *property = icalproperty_new_x(text.c_str());
    icalproperty_set_x_name(property, name);
    icalcomponent_add_property(component, property);
}

// Collects the pointers first because libical keeps its iteration position inside the component:
// callers can then remove properties or walk the component again during their loop. The component
// still owns them.
std::vector<icalproperty *> ICalProperties(icalcomponent *component, icalproperty_kind kind)
{
    std::vector<icalproperty *> properties;
    for (icalproperty *p = icalcomponent_get_first_property(component, kind); p;
         p = icalcomponent_get_next_property(component, kind))
        properties.push_back(p);
    return properties;
}

std::vector<icalcomponent *> ICalChildren(icalcomponent *parent)
{
    std::vector<icalcomponent *> children;
    for (icalcomponent *c = icalcomponent_get_first_component(parent, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(parent, ICAL_ANY_COMPONENT))
        children.push_back(c);
    return children;
}

// Rules that libical could read have the kind ICAL_RRULE_PROPERTY and do not turn up here.
std::vector<icalproperty *> UnreadableRules(icalcomponent *event)
{
    std::vector<icalproperty *> rules;
    for (icalproperty *p : ICalProperties(event, ICAL_X_PROPERTY))
        if (const char *name = icalproperty_get_x_name(p); name && strcasecmp(name, kRuleName) == 0)
            rules.push_back(p);
    return rules;
}

void RemoveICalProperties(icalcomponent *component, icalproperty_kind kind)
{
    for (icalproperty *p : ICalProperties(component, kind)) {
        // Detached before it is freed, so the component keeps no pointer to it.
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
    }
}

} // namespace Outlook
