// The exceptions of a recurring appointment (RecurrencePattern::
// Exceptions): its deleted occurrences (EXDATE) and its changed ones (the
// VEVENTs with RECURRENCE-ID in its file), as they stood when the
// collection was made, ordered by the original occurrence's start. One
// thread at a time, with the appointment.
#ifndef OUTLOOK_MODEL_EXCEPTIONS_H
#define OUTLOOK_MODEL_EXCEPTIONS_H

#include <memory>
#include <vector>

namespace Outlook {

class AppointmentItem;

class Exception {
public:
    Exception(std::shared_ptr<Outlook::AppointmentItem> series, double originalDate, bool deleted);

    // The start the occurrence had in the series (an OLE date).
    double OriginalDate() const { return m_originalDate; }
    bool Deleted() const { return m_deleted; }
    // The changed occurrence with its own Start, End and properties; its
    // Copy is a plain appointment. Throws for a deleted one.
    std::shared_ptr<Outlook::AppointmentItem> AppointmentItem() const;

private:
    std::shared_ptr<Outlook::AppointmentItem> m_series;
    double m_originalDate;
    bool m_deleted;
};

class Exceptions {
public:
    explicit Exceptions(std::vector<std::shared_ptr<Exception>> exceptions);

    long Count() const;
    // 1 to Count; throws otherwise.
    std::shared_ptr<Exception> Item(long index) const;

private:
    std::vector<std::shared_ptr<Exception>> m_exceptions;
};

} // namespace Outlook

#endif
