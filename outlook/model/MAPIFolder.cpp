/*
 * Stands for one folder by session and number, and makes its item collections from the two.
 */
#include "outlook/model/MAPIFolder.h"

#include "outlook/model/Items.h"
#include "outlook/model/Store.h"
#include "outlook/model/StoreSession.h"

namespace Outlook {

MAPIFolder::MAPIFolder(std::shared_ptr<StoreSession> session, int folderNumber)
    : m_session(std::move(session)), m_folder(folderNumber)
{
}

std::shared_ptr<Items> MAPIFolder::Items() const
{
    return std::make_shared<Outlook::Items>(m_session, m_folder);
}

std::string MAPIFolder::StoreID() const
{
    return m_session->StoreID();
}

std::string MAPIFolder::Name() const
{
    // m_folder must be a number FindStoreFolder knows; GetDefaultFolder tests that before it makes
    // the folder.
    return FindStoreFolder(m_folder)->name;
}

} // namespace Outlook
