// A task (Class 48): a VTODO. Subject is its SUMMARY, Body its DESCRIPTION,
// Status its STATUS (with X-OL-STATUS for waiting and deferred), Importance
// its PRIORITY, StartDate and DueDate its DTSTART and DUE as dates (kNoDate
// when absent). Status takes 0 to 4, Importance 0 to 2, the dates kNoDate or
// a day the store holds (IsStoredDate): another value is an Outlook::Error
// and leaves the item as it was. A file whose DUE or DTSTART is no such day
// is no task.
#ifndef OUTLOOK_MODEL_TASKITEM_H
#define OUTLOOK_MODEL_TASKITEM_H

#include "outlook/model/Item.h"

namespace Outlook {

enum TaskStatus {
    olTaskNotStarted = 0,
    olTaskInProgress = 1,
    olTaskComplete = 2,
    olTaskWaiting = 3,
    olTaskDeferred = 4,
};

enum Importance {
    olImportanceLow = 0,
    olImportanceNormal = 1,
    olImportanceHigh = 2,
};

class TaskItem : public Item {
public:
    TaskItem(std::shared_ptr<StoreSession> session, std::unique_ptr<ItemDocument> document, int folderNumber,
             std::string entryId);

    std::string Subject() const;
    void SetSubject(const std::string &text);
    // With CR LF between lines; stored with LF.
    std::string Body() const;
    void SetBody(const std::string &text);
    long Status() const;
    void SetStatus(long status);
    long Importance() const;
    void SetImportance(long importance);
    // Whole days (a time of day is dropped when set); kNoDate for none.
    double StartDate() const;
    void SetStartDate(double date);
    double DueDate() const;
    void SetDueDate(double date);

    std::span<const PropertyInfo> Properties() const override;

protected:
    PropertyValue GetAt(size_t index) const override;
    void SetAt(size_t index, const PropertyValue &value) override;

private:
    enum class DateField { Start, Due };
    double DateOf(DateField field) const;
    void SetDate(DateField field, double date);
};

} // namespace Outlook

#endif
