/*
 * Keeps a note's one property, Body, in the description of its journal component. Text passes
 * through ModelBody on the way out and FileText on the way in, and the indexed access of Item ends
 * in the same two methods.
 */
#include "outlook/model/NoteItem.h"

#include "outlook/model/ICalendar.h"
#include "outlook/model/StoredText.h"

namespace Outlook {

namespace {
const PropertyInfo kProperties[] = {{"Body", PropertyType::Text}};
}

NoteItem::NoteItem(std::shared_ptr<StoreSession> session, std::unique_ptr<ItemDocument> document, int folderNumber,
                   std::string entryId)
    : Item(std::move(session), olNote, std::move(document), folderNumber, std::move(entryId))
{
}

std::string NoteItem::Body() const
{
    const auto &journal = static_cast<const ICalendarDocument &>(Document());
    return ModelBody(ICalText(journal.Main(), ICAL_DESCRIPTION_PROPERTY).value_or(std::string()));
}

void NoteItem::SetBody(const std::string &text)
{
    // Compared in the form Body returns, so setting the same text again leaves the document
    // untouched.
    if (Body() == text)
        return;
    auto &journal = static_cast<ICalendarDocument &>(Document());
    SetICalText(journal.Main(), ICAL_DESCRIPTION_PROPERTY, FileText(text));
}

std::span<const PropertyInfo> NoteItem::Properties() const
{
    return kProperties;
}

PropertyValue NoteItem::GetAt(size_t) const
{
    // The index is ignored because kProperties has a single entry.
    return Body();
}

void NoteItem::SetAt(size_t, const PropertyValue &value)
{
    SetBody(std::get<std::string>(value));
}

} // namespace Outlook
