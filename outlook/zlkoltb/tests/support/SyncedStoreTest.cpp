/*
 * Fills a store through the Outlook object model, then plays the handheld's part in a first sync,
 * so that tests begin with mapped items and empty change tables. The reading helpers look straight
 * into a table's folder, while edits go through the object model. The lock holder stands apart: it
 * forks a child that keeps the run lock until the parent closes a pipe.
 */
#include "outlook/zlkoltb/tests/support/SyncedStoreTest.h"

#include "outlook/model/Application.h"
#include "outlook/model/Item.h"
#include "outlook/model/NameSpace.h"
#include "platform/namedlock.h"
#include "testsupport/FileBytes.h"

#include <sys/wait.h>
#include <unistd.h>

// A failed ASSERT ends only this method, not the test that called it.
void SyncedStoreTest::SyncItems(int noteCount, int contactCount)
{
    auto app = Outlook::Application::Create();
    for (int i = 0; i < noteCount; ++i)
        notes.push_back(NewNote("note " + std::to_string(i)));
    for (int i = 0; i < contactCount; ++i) {
        auto contact = app->CreateItem(Outlook::olContactItem);
        contact->SetProperty("LastName", std::string("Li") + std::to_string(i));
        contact->Save();
        contacts.push_back(contact->EntryID());
    }
    ASSERT_EQ(Start("bob"), 1);
    // The handheld takes every new note and contact.
    for (uint16_t table : {1, 6})
        while (GetFromPC(table, 3))
            ASSERT_EQ(mirelle->GetOK(table, 3), 1);
    End();
    ASSERT_TRUE(Changes("Note").empty());
    ASSERT_TRUE(Changes("Address").empty());
}

uint32_t SyncedStoreTest::MappedID(const std::string &tableName, const std::string &entryId)
{
    // value_or returns the vector by value, so the loop keeps it alive. A map that gives no rows
    // at all ends in 0, like an unknown EntryID.
    for (const MapRowSeen &row : MapRows(TableFolder(tableName)).value_or(std::vector<MapRowSeen>{}))
        if (row.entryId == entryId)
            return row.id;
    return 0;
}

std::vector<ChangeRowSeen> SyncedStoreTest::Changes(const std::string &tableName)
{
    return ChangeRows(TableFolder(tableName)).value_or(std::vector<ChangeRowSeen>{});
}

std::string SyncedStoreTest::ChangeTableBytes(const std::string &tableName)
{
    // The separator keeps the two files apart: "ab" with "c" must not compare equal to "a" with
    // "bc".
    return ReadFile(TableFolder(tableName) / "ModifyTable.dm") + "|" + ReadFile(TableFolder(tableName) / "ModifyTable.dat");
}

void SyncedStoreTest::Edit(const std::string &entryId, const std::string &property, const std::string &value)
{
    auto item = Outlook::Application::Create()->GetNamespace("MAPI")->GetItemFromID(entryId);
    item->SetProperty(property, value);
    item->Save();
}

RunLockHolder::RunLockHolder()
{
    int held[2], release[2];
    if (pipe(held) != 0)
        return;
    if (pipe(release) != 0) {
        close(held[0]);
        close(held[1]);
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        close(held[0]);
        // The child must drop its own copy of the write end, or its read below would never see the
        // end of the pipe.
        close(release[1]);
        NamedLock lock("QuaylinkWithOutlook");
        const char taken = lock.TryLock() ? 'y' : 'n';
        (void)!write(held[1], &taken, 1);
        char end;
        (void)!read(release[0], &end, 1);  // until the object goes
        // Leaves without running the exit handlers and stream flushes that fork copied from the
        // test program.
        _exit(0);
    }
    // With this end closed, a child that dies before it writes gives a read of 0 bytes instead of
    // a wait without end.
    close(held[1]);
    close(release[0]);
    m_release = release[1];
    char taken = 0;
    m_held = m_pid > 0 && read(held[0], &taken, 1) == 1 && taken == 'y';
    close(held[0]);
}

RunLockHolder::~RunLockHolder()
{
    // Closing comes before waiting: the close is what ends the child's read, so the other order
    // would hang.
    if (m_release >= 0)
        close(m_release);
    if (m_pid > 0)
        waitpid(m_pid, nullptr, 0);
}
