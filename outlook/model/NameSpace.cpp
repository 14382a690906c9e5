/*
 * Hands out folders, the user and single items, all built on the one shared session. Logon,
 * GetDefaultFolder and CurrentUser ask the session's fault seam before they do anything else.
 * GetItemFromID instead searches folder by folder, first for a file name and then for its content.
 */
#include "outlook/model/NameSpace.h"

#include "outlook/model/Error.h"
#include "outlook/model/Item.h"
#include "outlook/model/ItemFactory.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/Recipient.h"
#include "outlook/model/Store.h"
#include "outlook/model/StoreSession.h"

namespace Outlook {

NameSpace::NameSpace(std::shared_ptr<StoreSession> session) : m_session(std::move(session)) {}

void NameSpace::Logon()
{
    m_session->Faults().Check("logon");
}

void NameSpace::Logoff() {}

std::shared_ptr<MAPIFolder> NameSpace::GetDefaultFolder(int folderNumber)
{
    // Asked before the number is looked at, so a fault here comes ahead of the error for an
    // unknown folder.
    m_session->Faults().CheckFolder();
    if (!FindStoreFolder(folderNumber))
        throw Error("There is no default folder " + std::to_string(folderNumber) + ".");
    return std::make_shared<MAPIFolder>(m_session, folderNumber);
}

std::shared_ptr<Recipient> NameSpace::CurrentUser()
{
    m_session->Faults().Check("user");
    return std::make_shared<Recipient>(m_session);
}

std::shared_ptr<Item> NameSpace::GetItemFromID(const std::string &entryId, const std::string &storeId)
{
    // An empty storeId stands for this store.
    if (!storeId.empty() && storeId != m_session->StoreID())
        throw Error("There is no store " + storeId + ".");
    if (IsPossibleEntryID(entryId)) {
        for (const StoreFolderInfo &folder : StoreFolders()) {
            std::optional<std::string> file = m_session->FindItemFile(folder.number, entryId);
            if (!file)
                continue;
            LoadedItem loaded = LoadItem(m_session, folder.number, *file);
            if (loaded.item)
                return loaded.item;
            // A file that went between the search and the read lets the search go on to the next
            // folder; one that is there but does not parse ends it, and the error carries the
            // folder's number.
            if (!loaded.gone)
                throw UnreadableItem("The item " + entryId + " cannot be read: " + loaded.error + ".", folder.number);
        }
    }
    throw Error("There is no item " + entryId + ".");
}

} // namespace Outlook
