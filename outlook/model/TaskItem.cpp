/*
 * Presents a VTODO component as a task whose values are read from the iCalendar properties on each
 * call, with no copies kept here. Each setter first compares the new value with what its getter
 * reads and returns when they agree, so an unchanged property keeps the exact form it had in the
 * file. Otherwise it replaces the property, after checking the range where there is one. GetAt and
 * SetAt reach the same getters and setters by position in kProperties.
 */
#include "outlook/model/TaskItem.h"

#include "outlook/model/Error.h"
#include "outlook/model/ICalendar.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/StoredText.h"

namespace Outlook {

namespace {

const char kOutlookStatus[] = "X-OL-STATUS";

// The order is a contract: GetAt and SetAt switch on the index into this table, so a change here
// needs the same change in both.
const PropertyInfo kProperties[] = {
    {"Subject", PropertyType::Text},   {"Body", PropertyType::Text},      {"Status", PropertyType::Long},
    {"Importance", PropertyType::Long}, {"StartDate", PropertyType::Date}, {"DueDate", PropertyType::Date},
};

// PRIORITY of each Importance (low, normal, high).
const int kPriorities[] = {9, 5, 1};

// The cast is unchecked, so a TaskItem must be built on an ICalendarDocument. The component comes
// back writable even from a const document, which the setters rely on.
icalcomponent *Todo(const ItemDocument &document)
{
    return static_cast<const ICalendarDocument &>(document).Main();
}

CivilTime Midnight(int year, int month, int day)
{
    CivilTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    return time;
}

} // namespace

TaskItem::TaskItem(std::shared_ptr<StoreSession> session, std::unique_ptr<ItemDocument> document, int folderNumber,
                   std::string entryId)
    : Item(std::move(session), olTask, std::move(document), folderNumber, std::move(entryId))
{
}

std::string TaskItem::Subject() const
{
    return ModelText(ICalText(Todo(Document()), ICAL_SUMMARY_PROPERTY).value_or(std::string()));
}

void TaskItem::SetSubject(const std::string &text)
{
    // The comparison is made in model form. A SUMMARY with a character that reads as '?' therefore
    // keeps it when a program writes back the text it has just read.
    if (Subject() != text)
        SetICalText(Todo(Document()), ICAL_SUMMARY_PROPERTY, FileText(text));
}

std::string TaskItem::Body() const
{
    return ModelBody(ICalText(Todo(Document()), ICAL_DESCRIPTION_PROPERTY).value_or(std::string()));
}

void TaskItem::SetBody(const std::string &text)
{
    // Body has CR LF between lines, so a text with bare line feeds counts as different and is
    // written again, even if the stored form comes out the same.
    if (Body() != text)
        SetICalText(Todo(Document()), ICAL_DESCRIPTION_PROPERTY, FileText(text));
}

// STATUS, and X-OL-STATUS for the two states iCalendar has no word for
// (they read as NEEDS-ACTION elsewhere). A STATUS we do not map reads 0.
long TaskItem::Status() const
{
    icalcomponent *todo = Todo(Document());
    icalproperty *property = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY);
    // A missing STATUS counts as NEEDS-ACTION, so X-OL-STATUS is still looked at below. For any
    // other STATUS it is ignored.
    const icalproperty_status status = property ? icalproperty_get_status(property) : ICAL_STATUS_NEEDSACTION;
    if (status == ICAL_STATUS_INPROCESS)
        return olTaskInProgress;
    if (status == ICAL_STATUS_COMPLETED)
        return olTaskComplete;
    if (status != ICAL_STATUS_NEEDSACTION)
        return olTaskNotStarted;
    const std::string outlookStatus = ICalXText(todo, kOutlookStatus).value_or(std::string());
    if (outlookStatus == "3")
        return olTaskWaiting;
    if (outlookStatus == "4")
        return olTaskDeferred;
    return olTaskNotStarted;
}

void TaskItem::SetStatus(long status)
{
    if (status < olTaskNotStarted || status > olTaskDeferred)
        throw Error("Status takes 0 to 4, not " + std::to_string(status) + ".");
    // A STATUS that is not mapped reads as 0, so setting 0 on such a task leaves the file's own
    // word in place.
    if (Status() == status)
        return;
    icalcomponent *todo = Todo(Document());
    RemoveICalProperties(todo, ICAL_STATUS_PROPERTY);
    const icalproperty_status written = status == olTaskInProgress ? ICAL_STATUS_INPROCESS
                                        : status == olTaskComplete ? ICAL_STATUS_COMPLETED
                                                                   : ICAL_STATUS_NEEDSACTION;
    icalcomponent_add_property(todo, icalproperty_new_status(written));
    // Waiting and deferred both write NEEDS-ACTION, and this text tells them apart: 3 is stored as
    // "3". The other states pass an empty text, so that an earlier 3 or 4 does not show through.
    SetICalXText(todo, kOutlookStatus, status >= olTaskWaiting ? std::to_string(status) : std::string());
}

// PRIORITY 1 to 4 is high, 6 to 9 low, anything else (5, 0, none) normal.
long TaskItem::Importance() const
{
    icalproperty *property = icalcomponent_get_first_property(Todo(Document()), ICAL_PRIORITY_PROPERTY);
    const int priority = property ? icalproperty_get_priority(property) : 0;
    if (priority >= 1 && priority <= 4)
        return olImportanceHigh;
    if (priority >= 6 && priority <= 9)
        return olImportanceLow;
    return olImportanceNormal;
}

void TaskItem::SetImportance(long importance)
{
    if (importance < olImportanceLow || importance > olImportanceHigh)
        throw Error("Importance takes 0 to 2, not " + std::to_string(importance) + ".");
    // Compared by level, not by number: a PRIORITY of 2 already reads as high, so setting high
    // keeps the 2 and does not turn it into 1.
    if (Importance() == importance)
        return;
    icalcomponent *todo = Todo(Document());
    RemoveICalProperties(todo, ICAL_PRIORITY_PROPERTY);
    // The range check above keeps the index within the table; high, 2, writes PRIORITY 1.
    icalcomponent_add_property(todo, icalproperty_new_priority(kPriorities[importance]));
}

double TaskItem::DateOf(DateField field) const
{
    const bool due = field == DateField::Due;
    icalproperty *property =
        icalcomponent_get_first_property(Todo(Document()), due ? ICAL_DUE_PROPERTY : ICAL_DTSTART_PROPERTY);
    if (!property)
        return kNoDate;
    // The date as written, whatever zone a time of day would be in; a file
    // is read only when its dates are days the store holds.
    const icaltimetype time = due ? icalproperty_get_due(property) : icalproperty_get_dtstart(property);
    return OleDateFromCivil(Midnight(time.year, time.month, time.day));
}

void TaskItem::SetDate(DateField field, double date)
{
    const bool due = field == DateField::Due;
    // Stays kNoDate when the date is being cleared, so the comparison below also covers clearing a
    // date that is already absent.
    double midnight = kNoDate;
    CivilTime day;
    // Everything that can reject the date runs before the first property is removed, so a refused
    // date leaves the task as it was.
    if (date != kNoDate) {
        day = CivilFromOleDate(date);  // throws for a date out of range
        RequireStoredDate(due ? "DueDate" : "StartDate", day);
        midnight = OleDateFromCivil(Midnight(day.year, day.month, day.day));
    }
    // Only days are compared: 45000.75 becomes 45000 and changes nothing if that day is already
    // set. A time of day written in the file survives such a call.
    if (DateOf(field) == midnight)
        return;
    icalcomponent *todo = Todo(Document());
    RemoveICalProperties(todo, due ? ICAL_DUE_PROPERTY : ICAL_DTSTART_PROPERTY);
    // Reached only when the due day really changes, so a task with a DURATION and no DUE keeps its
    // DURATION when the due date is cleared.
    if (due)
        RemoveICalProperties(todo, ICAL_DURATION_PROPERTY);  // DUE and DURATION exclude each other
    if (date == kNoDate)
        return;
    // The null date is marked as a date without a time, so the property is written as a plain day.
    icaltimetype value = icaltime_null_date();
    value.year = day.year;
    value.month = day.month;
    value.day = day.day;
    icalcomponent_add_property(todo, due ? icalproperty_new_due(value) : icalproperty_new_dtstart(value));
}

double TaskItem::StartDate() const
{
    return DateOf(DateField::Start);
}

void TaskItem::SetStartDate(double date)
{
    SetDate(DateField::Start, date);
}

double TaskItem::DueDate() const
{
    return DateOf(DateField::Due);
}

void TaskItem::SetDueDate(double date)
{
    SetDate(DateField::Due, date);
}

std::span<const PropertyInfo> TaskItem::Properties() const
{
    return kProperties;
}

// The index counts in kProperties; anything above 4 reads as DueDate, so the caller must keep it
// in range.
PropertyValue TaskItem::GetAt(size_t index) const
{
    switch (index) {
    case 0:
        return Subject();
    case 1:
        return Body();
    case 2:
        return Status();
    case 3:
        return Importance();
    case 4:
        return StartDate();
    default:
        return DueDate();
    }
}

// std::get throws std::bad_variant_access when the value holds another type than the table names,
// before the setter is entered.
void TaskItem::SetAt(size_t index, const PropertyValue &value)
{
    switch (index) {
    case 0:
        return SetSubject(std::get<std::string>(value));
    case 1:
        return SetBody(std::get<std::string>(value));
    case 2:
        return SetStatus(std::get<long>(value));
    case 3:
        return SetImportance(std::get<long>(value));
    case 4:
        return SetStartDate(std::get<double>(value));
    default:
        return SetDueDate(std::get<double>(value));
    }
}

} // namespace Outlook
