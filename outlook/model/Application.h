// The Outlook stand-in's application object, and with it the whole object
// model (namespace Outlook, library outlookmodel):
//   Application::Create()                       the store the registry names
//     ->GetNamespace("MAPI")                    NameSpace.h
//       ->GetDefaultFolder(n)->Items()          MAPIFolder.h, Items.h
//       ->GetItemFromID(entryId)                Item.h and its kinds
//     ->CreateItem(type)                        AppointmentItem.h, ContactItem.h, NoteItem.h, TaskItem.h
//                                                 (RecurrencePattern.h, Exceptions.h)
//     ->Explorers(), ActiveExplorer()           Explorers.h
//     ->Inspectors()                            Inspectors.h
// Add-ins and their host: AddIn.h.
// The store's layout is STORE.md; Store.h has its names and the host's lock.
// Every object is a std::shared_ptr; objects of one Application are used on
// one thread at a time. Failures throw Outlook::Error (Error.h). Tests make
// calls fail through ZELKOR_OUTLOOK_FAULT (Faults.h).
#ifndef OUTLOOK_MODEL_APPLICATION_H
#define OUTLOOK_MODEL_APPLICATION_H

#include <filesystem>
#include <memory>
#include <string>

namespace Outlook {

class Explorer;
class Explorers;
class Inspectors;
class Item;
class NameSpace;
class StoreSession;
enum class ItemEvent;

class Application {
public:
    // Opens the store named by the registry's App Paths value of
    // outlook.exe. Throws when there is none, or its profile.ini is missing
    // or damaged.
    static std::shared_ptr<Application> Create();

    explicit Application(std::shared_ptr<StoreSession> session);

    // "MAPI" is the only type.
    std::shared_ptr<NameSpace> GetNamespace(const std::string &type);
    // A new, unsaved item: 1 appointment, 2 contact, 3 task, 5 note. Another
    // type throws.
    std::shared_ptr<Item> CreateItem(int itemType);

    const std::filesystem::path &StorePath() const;

    // The windows the host has open: none until it opens them.
    std::shared_ptr<Outlook::Explorers> Explorers() const { return m_explorers; }
    std::shared_ptr<Outlook::Inspectors> Inspectors() const { return m_inspectors; }
    // The explorer opened last of those open; nullptr when none is (as when
    // Outlook runs without a window).
    std::shared_ptr<Explorer> ActiveExplorer() const;

    // The host's side of the Items events: reads the item of that EntryID
    // in the folder and calls the handlers that collections of that folder
    // in this process hold. How many were called; none when the file is not
    // there or does not parse.
    int RaiseItemAdd(int folderNumber, const std::string &entryId);
    int RaiseItemChange(int folderNumber, const std::string &entryId);

private:
    int Raise(int folderNumber, const std::string &entryId, ItemEvent event);

    std::shared_ptr<StoreSession> m_session;
    std::shared_ptr<Outlook::Explorers> m_explorers;
    std::shared_ptr<Outlook::Inspectors> m_inspectors;
};

} // namespace Outlook

#endif
