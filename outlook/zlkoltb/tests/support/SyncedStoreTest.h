// A fixture for the tests of the change tracking against the Outlook sync
// library: the library's own fixture (MirelleTest: a store, the library
// loaded, its waits scaled to 0) with notes and contacts that a first sync
// has given the handheld, so each is mapped and no change row is left.
#ifndef OUTLOOK_ZLKOLTB_TESTS_SUPPORT_SYNCEDSTORETEST_H
#define OUTLOOK_ZLKOLTB_TESTS_SUPPORT_SYNCEDSTORETEST_H

#include "outlook/library/tests/support/MirelleTest.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class SyncedStoreTest : public MirelleTest {
protected:
    // Makes that many notes and contacts, runs a first sync for another
    // user (every item sent as new and taken), and clears what that left
    // in the change tables.
    void SyncItems(int noteCount, int contactCount);

    // The PDAID the table folder's id map gives the EntryID (0: none).
    uint32_t MappedID(const std::string &tableName, const std::string &entryId);
    std::vector<ChangeRowSeen> Changes(const std::string &tableName);
    // The change table's files as they are now.
    std::string ChangeTableBytes(const std::string &tableName);
    // Rewrites an item's property through the object model, as another
    // program would.
    void Edit(const std::string &entryId, const std::string &property, const std::string &value);

    std::vector<std::string> notes;
    std::vector<std::string> contacts;
};

// Another process holding the sync's run lock, "QuaylinkWithOutlook",
// until the object goes.
class RunLockHolder {
public:
    RunLockHolder();
    ~RunLockHolder();
    RunLockHolder(const RunLockHolder &) = delete;
    RunLockHolder &operator=(const RunLockHolder &) = delete;

    // Whether it took the lock.
    bool Held() const { return m_held; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};

#endif
