/*
 * Describes deleted and changed occurrences as a fixed list and fetches a changed one's
 * appointment on demand. An entry shares ownership of the series and keeps just the original date,
 * so the series must still hold the occurrence when AppointmentItem is called.
 */
#include "outlook/model/Exceptions.h"

#include "outlook/model/AppointmentItem.h"
#include "outlook/model/Error.h"

namespace Outlook {

Exception::Exception(std::shared_ptr<Outlook::AppointmentItem> series, double originalDate, bool deleted)
    : m_series(std::move(series)), m_originalDate(originalDate), m_deleted(deleted)
{
}

std::shared_ptr<Outlook::AppointmentItem> Exception::AppointmentItem() const
{
    if (m_deleted)
        throw Error("A deleted occurrence has no appointment.");
    // Matched by day: the time of day in the original date is dropped before the lookup.
    std::shared_ptr<Outlook::AppointmentItem> changed =
        m_series->ChangedOccurrence(DayOf(ClockFromOleDate(m_originalDate)));
    if (!changed)
        throw Error("The changed occurrence is no longer in its series.");
    return changed;
}

Exceptions::Exceptions(std::vector<std::shared_ptr<Exception>> exceptions) : m_exceptions(std::move(exceptions)) {}

long Exceptions::Count() const
{
    return long(m_exceptions.size());
}

std::shared_ptr<Exception> Exceptions::Item(long index) const
{
    if (index < 1 || index > Count())
        throw Error("Exceptions has items 1 to " + std::to_string(Count()) + ", not " + std::to_string(index) + ".");
    return m_exceptions[size_t(index - 1)];
}

} // namespace Outlook
