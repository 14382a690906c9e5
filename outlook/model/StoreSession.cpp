/*
 * Opens a store folder and answers for its paths, item file names, fresh EntryIDs and event
 * subscribers. The constructor reads the profile once and makes sure the item folders exist; later
 * lookups go to the disk again, so files that other programs add or remove show up. NewEntryID
 * reads and writes the profile once more, under a lock named after the store id. The subscriber
 * list holds weak pointers behind a mutex of its own.
 */
#include "outlook/model/StoreSession.h"

#include "outlook/model/Error.h"
#include "outlook/model/Profile.h"
#include "outlook/model/Store.h"
#include "platform/namedlock.h"

#include <algorithm>
#include <chrono>

namespace Outlook {

namespace {

const char kLockPrefix[] = "OutlookStore.";
// Other processes hold the lock only to bump the counter: a long wait
// means a stuck store, not a busy one.
const std::chrono::seconds kLockWait(30);

// Turns an unknown folder number into an Error, so callers can use the result without a null
// check.
const StoreFolderInfo &FolderOf(int folderNumber)
{
    const StoreFolderInfo *folder = FindStoreFolder(folderNumber);
    if (!folder)
        throw Error("There is no default folder " + std::to_string(folderNumber) + ".");
    return *folder;
}

} // namespace

StoreSession::StoreSession(std::filesystem::path store, Outlook::Faults faults)
    : m_path(std::move(store)), m_faults(std::move(faults))
{
    Profile profile = ReadProfile(m_path);
    m_storeId = profile.storeId;
    m_userName = profile.userName;
    // A folder lost since the store was made is made again, empty.
    for (const StoreFolderInfo &folder : StoreFolders()) {
        // A folder that already exists sets no error here, so opening an intact store changes
        // nothing.
        std::error_code error;
        std::filesystem::create_directories(m_path / folder.directory, error);
        if (error)
            throw Error("Cannot open the folder " + (m_path / folder.directory).string() + ": " + error.message() + ".");
    }
}

std::filesystem::path StoreSession::FolderPath(int folderNumber) const
{
    return m_path / FolderOf(folderNumber).directory;
}

std::vector<std::string> StoreSession::ItemFileNames(int folderNumber) const
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entry(FolderPath(folderNumber), error), end;
    // A failed increment sets error and ends the loop; the check below then throws, so a partial
    // list is never returned.
    for (; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        std::error_code unknown;  // a broken link is no folder: the walk reports it
        if (IsItemFileName(folderNumber, name) && !entry->is_directory(unknown))
            names.push_back(std::move(name));
    }
    if (error)
        throw Error("Cannot list " + FolderPath(folderNumber).string() + ": " + error.message() + ".");
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> StoreSession::FindItemFile(int folderNumber, const std::string &entryId) const
{
    // Must come before the path is built: an id with a '/' would otherwise reach outside the
    // folder.
    if (!IsPossibleEntryID(entryId))
        return std::nullopt;
    const std::filesystem::path folder = FolderPath(folderNumber);
    for (const char *extension : FolderOf(folderNumber).extensions) {
        if (!extension)
            break;
        std::string name = entryId + extension;
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / name, error))
            return name;
    }
    return std::nullopt;
}

std::string StoreSession::NewEntryID()
{
    NamedLock lock(kLockPrefix + m_storeId);
    if (!lock.TryLock(kLockWait))
        throw Error("The store " + m_path.string() + " is locked by another program.");
    // Read again under the lock, because another process may have moved the counter since the
    // constructor ran.
    Profile profile = ReadProfile(m_path);
    std::string entryId;
    bool taken = true;
    while (taken) {
        // lastEntry is the last number used: from 7 this tries 8, and if an item in some folder
        // already has that id, 9, which is then stored.
        entryId = profile.storeId + HexDigits16(++profile.lastEntry);
        taken = false;
        for (const StoreFolderInfo &folder : StoreFolders())
            taken = taken || FindItemFile(folder.number, entryId).has_value();
    }
    // Written while the lock is still held, so the next holder starts after this number.
    WriteProfile(m_path, profile);
    return entryId;
}

void StoreSession::AddSubscriber(int folderNumber, const std::shared_ptr<Items> &items)
{
    std::lock_guard<std::mutex> guard(m_subscriberLock);
    for (const auto &[folder, known] : m_subscribers)
        if (folder == folderNumber && known.lock() == items)
            return;
    m_subscribers.emplace_back(folderNumber, items);
}

std::vector<std::shared_ptr<Items>> StoreSession::Subscribers(int folderNumber)
{
    std::lock_guard<std::mutex> guard(m_subscriberLock);
    // Dropping dead entries here keeps the list from growing. The result holds strong pointers, so
    // the collections outlive the mutex while the caller works through them.
    std::erase_if(m_subscribers, [](const auto &entry) { return entry.second.expired(); });
    std::vector<std::shared_ptr<Items>> live;
    for (const auto &[folder, items] : m_subscribers)
        if (folder == folderNumber)
            if (std::shared_ptr<Items> held = items.lock())
                live.push_back(std::move(held));
    return live;
}

} // namespace Outlook
