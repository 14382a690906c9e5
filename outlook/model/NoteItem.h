// A note (Class 44): a VJOURNAL whose DESCRIPTION is the Body.
#ifndef OUTLOOK_MODEL_NOTEITEM_H
#define OUTLOOK_MODEL_NOTEITEM_H

#include "outlook/model/Item.h"

namespace Outlook {

class NoteItem : public Item {
public:
    NoteItem(std::shared_ptr<StoreSession> session, std::unique_ptr<ItemDocument> document, int folderNumber,
             std::string entryId);

    // With CR LF between lines; stored with LF.
    std::string Body() const;
    void SetBody(const std::string &text);

    std::span<const PropertyInfo> Properties() const override;

protected:
    PropertyValue GetAt(size_t index) const override;
    void SetAt(size_t index, const PropertyValue &value) override;
};

} // namespace Outlook

#endif
