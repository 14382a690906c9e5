// One of the store's five default folders. Any thread that owns it.
#ifndef OUTLOOK_MODEL_MAPIFOLDER_H
#define OUTLOOK_MODEL_MAPIFOLDER_H

#include <memory>
#include <string>

namespace Outlook {

class Items;
class StoreSession;

class MAPIFolder {
public:
    MAPIFolder(std::shared_ptr<StoreSession> session, int folderNumber);

    // A new collection over the folder's items at each call.
    std::shared_ptr<Outlook::Items> Items() const;
    // The store's id (16 hex digits), as GetItemFromID takes it.
    std::string StoreID() const;
    // "Contacts", "Deleted Items" ...
    std::string Name() const;

private:
    std::shared_ptr<StoreSession> m_session;
    int m_folder;
};

} // namespace Outlook

#endif
