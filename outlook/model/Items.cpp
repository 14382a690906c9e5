/*
 * Walks a folder's items one file at a time and passes the folder's events to handlers. GetFirst
 * takes a snapshot of the file names and GetNext moves m_next through it, so a file added later is
 * seen only after another GetFirst. The handlers are kept here, and subscribing also registers the
 * collection with the session.
 */
#include "outlook/model/Items.h"

#include "outlook/model/Item.h"
#include "outlook/model/ItemFactory.h"
#include "outlook/model/StoreSession.h"

#include <cstdio>
#include <exception>

namespace Outlook {

Items::Items(std::shared_ptr<StoreSession> session, int folderNumber)
    : m_session(std::move(session)), m_folder(folderNumber)
{
}

std::shared_ptr<Item> Items::GetFirst()
{
    m_files = m_session->ItemFileNames(m_folder);
    m_next = 0;
    m_listed = true;
    return GetNext();
}

std::shared_ptr<Item> Items::GetNext()
{
    // GetFirst sets m_listed before it calls back here, so the two call each other just once.
    if (!m_listed)
        return GetFirst();
    while (m_next < m_files.size()) {
        // m_next moves on before the load, so a file that fails is not tried again by the next
        // call.
        const std::string &name = m_files[m_next++];
        LoadedItem loaded = LoadItem(m_session, m_folder, name);
        if (loaded.item)
            return loaded.item;
        if (!loaded.gone)
            std::fprintf(stderr, "Outlook store: passing over %s: %s\n",
                         (m_session->FolderPath(m_folder) / name).c_str(), loaded.error.c_str());
    }
    return nullptr;
}

long Items::Count() const
{
    return long(m_session->ItemFileNames(m_folder).size());
}

void Items::OnItemAdd(EventHandler handler)
{
    m_onAdd.push_back(std::move(handler));
    // shared_from_this needs a shared_ptr that already owns this collection.
    m_session->AddSubscriber(m_folder, shared_from_this());
}

void Items::OnItemChange(EventHandler handler)
{
    m_onChange.push_back(std::move(handler));
    m_session->AddSubscriber(m_folder, shared_from_this());
}

int Items::Raise(ItemEvent event, const std::shared_ptr<Item> &item)
{
    // A copy: a handler may subscribe more.
    const std::vector<EventHandler> handlers = event == ItemEvent::Add ? m_onAdd : m_onChange;
    for (const EventHandler &handler : handlers) {
        try {
            handler(item);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "Outlook store: an item event handler failed: %s\n", error.what());
        }
    }
    // Handlers that threw are counted too.
    return int(handlers.size());
}

} // namespace Outlook
