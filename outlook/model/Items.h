// The items of a folder. GetFirst lists the folder's item files in
// file-name order; GetFirst and GetNext then give them one at a time, read
// when reached (a file gone since is passed over; one that does not parse
// is passed over with a line on standard error). nullptr after the last.
//
// Events: handlers of ItemAdd and ItemChange are called by whoever raises
// the event for this folder in this process (the host, through
// Application::RaiseItemAdd and RaiseItemChange), on the raising thread,
// for as long as this collection lives. Otherwise one thread at a time.
#ifndef OUTLOOK_MODEL_ITEMS_H
#define OUTLOOK_MODEL_ITEMS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Outlook {

class Item;
class StoreSession;

enum class ItemEvent { Add, Change };

class Items : public std::enable_shared_from_this<Items> {
public:
    using EventHandler = std::function<void(const std::shared_ptr<Item> &item)>;

    Items(std::shared_ptr<StoreSession> session, int folderNumber);

    std::shared_ptr<Item> GetFirst();
    // The first item too when GetFirst was not called.
    std::shared_ptr<Item> GetNext();
    // The item files in the folder now (one that does not parse counts,
    // though a walk passes over it).
    long Count() const;

    void OnItemAdd(EventHandler handler);
    void OnItemChange(EventHandler handler);
    // Calls the handlers of that event with the item; how many were called.
    // A handler's exception is reported on standard error and the others
    // still run.
    int Raise(ItemEvent event, const std::shared_ptr<Item> &item);

private:
    std::shared_ptr<StoreSession> m_session;
    int m_folder;
    std::vector<std::string> m_files;
    size_t m_next = 0;
    bool m_listed = false;
    std::vector<EventHandler> m_onAdd;
    std::vector<EventHandler> m_onChange;
};

} // namespace Outlook

#endif
