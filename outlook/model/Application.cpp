/*
 * Opens the store, hands out the objects that work on it and passes the host's item events on to
 * subscribers. One StoreSession, shared through m_session, links namespaces, new items and event
 * subscriptions, so a handler registered through one object is found when Raise asks the session
 * for the folder's collections.
 */
#include "outlook/model/Application.h"

#include "outlook/model/Error.h"
#include "outlook/model/Explorers.h"
#include "outlook/model/Inspectors.h"
#include "outlook/model/ItemFactory.h"
#include "outlook/model/Items.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/Store.h"
#include "outlook/model/StoreSession.h"

namespace Outlook {

std::shared_ptr<Application> Application::Create()
{
    // The faults are checked before the store path is looked up, so a call made to fail at "open"
    // does so even where no store is set up.
    Faults faults = Faults::FromEnvironment();
    faults.Check("open");
    std::optional<std::filesystem::path> store = ConfiguredStorePath();
    if (!store)
        throw Error(std::string("No store is set up: the registry has no ") + OUTLOOK_APP_PATHS_VALUE + " under " +
                    OUTLOOK_APP_PATHS_KEY + ".");
    return std::make_shared<Application>(std::make_shared<StoreSession>(*store, std::move(faults)));
}

Application::Application(std::shared_ptr<StoreSession> session)
    : m_session(std::move(session)), m_explorers(std::make_shared<Outlook::Explorers>()),
      m_inspectors(std::make_shared<Outlook::Inspectors>())
{
}

std::shared_ptr<Explorer> Application::ActiveExplorer() const
{
    return m_explorers->Active();
}

std::shared_ptr<NameSpace> Application::GetNamespace(const std::string &type)
{
    m_session->Faults().Check("namespace");
    if (type != "MAPI")
        throw Error("There is no namespace " + type + ".");
    return std::make_shared<NameSpace>(m_session);
}

std::shared_ptr<Item> Application::CreateItem(int itemType)
{
    return NewItem(m_session, itemType);
}

const std::filesystem::path &Application::StorePath() const
{
    return m_session->Path();
}

int Application::RaiseItemAdd(int folderNumber, const std::string &entryId)
{
    return Raise(folderNumber, entryId, ItemEvent::Add);
}

int Application::RaiseItemChange(int folderNumber, const std::string &entryId)
{
    return Raise(folderNumber, entryId, ItemEvent::Change);
}

// Subscribers are looked up first, so an event nobody listens to reads no file. The item is loaded
// once and every collection gets the same object, so a change one handler makes to it is seen by
// the next. The result adds up what each collection reports.
int Application::Raise(int folderNumber, const std::string &entryId, ItemEvent event)
{
    std::vector<std::shared_ptr<Items>> subscribers = m_session->Subscribers(folderNumber);
    if (subscribers.empty())
        return 0;
    std::optional<std::string> file = m_session->FindItemFile(folderNumber, entryId);
    if (!file)
        return 0;
    LoadedItem loaded = LoadItem(m_session, folderNumber, *file);
    if (!loaded.item)
        return 0;
    int called = 0;
    for (const std::shared_ptr<Items> &items : subscribers)
        called += items->Raise(event, loaded.item);
    return called;
}

} // namespace Outlook
