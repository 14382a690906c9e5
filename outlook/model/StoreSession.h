// What the objects of one Application share: the store folder, its
// profile, the fault seam, and the Items collections that take events.
// Used on one thread, except the subscriber list, which has its own lock.
#ifndef OUTLOOK_MODEL_STORESESSION_H
#define OUTLOOK_MODEL_STORESESSION_H

#include "outlook/model/Faults.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Outlook {

class Items;

class StoreSession {
public:
    // Reads the store's profile; throws Outlook::Error when it cannot.
    StoreSession(std::filesystem::path store, Faults faults);

    const std::filesystem::path &Path() const { return m_path; }
    const std::string &StoreID() const { return m_storeId; }
    const std::string &UserName() const { return m_userName; }   // UTF-8
    Outlook::Faults &Faults() { return m_faults; }

    std::filesystem::path FolderPath(int folderNumber) const;
    // The folder's item files, in file-name order.
    std::vector<std::string> ItemFileNames(int folderNumber) const;
    // The name of the item file of that EntryID in the folder, if there is one.
    std::optional<std::string> FindItemFile(int folderNumber, const std::string &entryId) const;

    // A new EntryID: the store id and the next counter, taken under the
    // store's named lock; skips a name some file already has.
    std::string NewEntryID();

    // Items collections with event handlers, per folder; the list holds
    // them weakly, so a collection that goes stops its events.
    void AddSubscriber(int folderNumber, const std::shared_ptr<Items> &items);
    std::vector<std::shared_ptr<Items>> Subscribers(int folderNumber);

private:
    std::filesystem::path m_path;
    std::string m_storeId;
    std::string m_userName;
    Outlook::Faults m_faults;
    std::mutex m_subscriberLock;
    std::vector<std::pair<int, std::weak_ptr<Items>>> m_subscribers;
};

} // namespace Outlook

#endif
