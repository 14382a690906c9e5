// The "MAPI" namespace of an Application: the default folders, the user,
// and items by EntryID. One thread at a time.
#ifndef OUTLOOK_MODEL_NAMESPACE_H
#define OUTLOOK_MODEL_NAMESPACE_H

#include <memory>
#include <string>

namespace Outlook {

class Item;
class MAPIFolder;
class Recipient;
class StoreSession;

class NameSpace {
public:
    explicit NameSpace(std::shared_ptr<StoreSession> session);

    // The store is open from Application::Create on: Logon and Logoff only
    // stand where a program calls them (Logon can fail by the fault seam).
    void Logon();
    void Logoff();

    // 3 Deleted Items, 9 Calendar, 10 Contacts, 12 Notes, 13 Tasks; another
    // number throws.
    std::shared_ptr<MAPIFolder> GetDefaultFolder(int folderNumber);
    std::shared_ptr<Recipient> CurrentUser();

    // The item with that EntryID in any of the five folders (in the order
    // of StoreFolders()). Throws when there is none, when the EntryID
    // cannot name a file of the store (empty, holding '/' or NUL, starting
    // with '.'), when the file does not parse (UnreadableItem), or for the id of
    // another store.
    std::shared_ptr<Item> GetItemFromID(const std::string &entryId, const std::string &storeId = std::string());

private:
    std::shared_ptr<StoreSession> m_session;
};

} // namespace Outlook

#endif
