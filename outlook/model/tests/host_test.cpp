// What the store offers its host: host.lock and the Items events.
#include "outlook/model/Store.h"

#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Item.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/tests/support/TestStore.h"

#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Outlook;

namespace {

// Checks how a process holding the store's lock is found and waited for, and how item events reach
// their handlers. The lock tests put the host in a forked child or hold the lock in the test
// itself. SettleHost then writes a fence file into the store folder and waits until the host
// removes it, the host ends or time runs out. The event tests register handlers on an Items
// collection, raise an event by folder and EntryID through the application, and compare the
// returned count with what the handlers recorded.
class HostTest : public StoreTest {
protected:
    std::shared_ptr<Items> ItemsOf(int folderNumber)
    {
        return app->GetNamespace("MAPI")->GetDefaultFolder(folderNumber)->Items();
    }

    // Saves first and hands back only the id. The item object is let go here, so the tests raise
    // their events by id alone.
    std::string NewItem(int itemType)
    {
        auto item = app->CreateItem(itemType);
        item->Save();
        return item->EntryID();
    }
};

} // namespace

TEST_F(HostTest, RunningHostGivesTheHostsProcessWhileItHoldsTheLock)
{
    EXPECT_FALSE(RunningHost(store.path()));
    // The child reports through ready whether it got the lock; done keeps it alive, holding the
    // lock, until the parent closes its write end.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        close(ready[0]);
        // Without this the child would itself keep a write end of done open, and its read below
        // would not see the end of the pipe.
        close(done[1]);
        HostLock lock;
        const char taken = lock.TryTake(store.path()) ? 'y' : 'n';
        (void)!write(ready[1], &taken, 1);
        char end;
        (void)!read(done[0], &end, 1);  // until the test lets it go
        // Leaves without running destructors or the rest of the test run, which the child
        // inherited through fork; the lock goes with the process.
        _exit(0);
    }
    // With the parent's copy closed, a child that dies before writing makes the read below return
    // 0 instead of blocking.
    close(ready[1]);
    close(done[0]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y');
    EXPECT_EQ(RunningHost(store.path()), std::optional<pid_t>(host));
    HostLock second;
    EXPECT_FALSE(second.TryTake(store.path()));
    // Closes the last write end, so the child's read returns 0 and the child exits.
    close(done[1]);
    int status = 0;
    // The child must be gone before the lock is looked at again, or the checks below would race
    // with its exit.
    ASSERT_EQ(waitpid(host, &status, 0), host);
    close(ready[0]);
    // Its id is still in the file, but nobody holds the lock.
    EXPECT_NE(FileContents(store.path() / "host.lock"), "");
    EXPECT_FALSE(RunningHost(store.path()));
    EXPECT_TRUE(second.TryTake(store.path()));
    EXPECT_EQ(RunningHost(store.path()), std::optional<pid_t>(getpid()));
    second.Release();
    EXPECT_FALSE(RunningHost(store.path()));
    EXPECT_FALSE(RunningHost(store.folders() / "no store"));
}

TEST_F(HostTest, ItemAddAndItemChangeReachTheCollectionsOfThatFolder)
{
    // Declared before the collections, so they outlive the handlers that capture them by
    // reference.
    std::vector<std::pair<std::string, long>> added, changed, contacts;
    auto notes = ItemsOf(olFolderNotes);
    auto contactItems = ItemsOf(olFolderContacts);
    notes->OnItemAdd([&](const std::shared_ptr<Item> &item) { added.emplace_back(item->EntryID(), item->Class()); });
    contactItems->OnItemAdd([&](const std::shared_ptr<Item> &item) { contacts.emplace_back(item->EntryID(), item->Class()); });
    const std::string note = NewItem(olNoteItem);
    // The result is the number of handlers called: one here, as the contacts collection listens to
    // another folder.
    EXPECT_EQ(app->RaiseItemAdd(olFolderNotes, note), 1);
    EXPECT_EQ(app->RaiseItemChange(olFolderNotes, note), 0);  // nobody listens to changes yet
    notes->OnItemChange([&](const std::shared_ptr<Item> &item) { changed.emplace_back(item->EntryID(), item->Class()); });
    EXPECT_EQ(app->RaiseItemChange(olFolderNotes, note), 1);
    const std::vector<std::pair<std::string, long>> expected = {{note, olNote}};
    EXPECT_EQ(added, expected);
    EXPECT_EQ(changed, expected);
    EXPECT_TRUE(contacts.empty());
    // Not in that folder, or gone: nothing.
    EXPECT_EQ(app->RaiseItemAdd(olFolderContacts, note), 0);
    EXPECT_EQ(app->RaiseItemAdd(olFolderNotes, "gone"), 0);
    // An id that climbs out of the folder finds no item, even though the note itself exists.
    EXPECT_EQ(app->RaiseItemAdd(olFolderNotes, "../" + note), 0);
    EXPECT_EQ(added.size(), 1u);
}

TEST_F(HostTest, AnItemMovedToDeletedItemsIsAddedThereWithItsClass)
{
    std::vector<std::pair<std::string, long>> added;
    auto deleted = ItemsOf(olFolderDeletedItems);
    deleted->OnItemAdd([&](const std::shared_ptr<Item> &item) { added.emplace_back(item->EntryID(), item->Class()); });
    auto task = app->CreateItem(olTaskItem);
    task->Save();
    // Delete moves the task and keeps its EntryID, so the same id is found in Deleted Items below.
    task->Delete();
    store.Plant(olFolderDeletedItems, "m1.eml", "Subject: x\r\n\r\nx\r\n");
    EXPECT_EQ(app->RaiseItemAdd(olFolderDeletedItems, task->EntryID()), 1);
    // The id of a planted file is its name without the extension, and an .eml file comes back as a
    // mail item.
    EXPECT_EQ(app->RaiseItemAdd(olFolderDeletedItems, "m1"), 1);
    const std::vector<std::pair<std::string, long>> expected = {{task->EntryID(), olTask}, {"m1", olMail}};
    EXPECT_EQ(added, expected);
}

TEST_F(HostTest, EventsStopWhenTheCollectionGoes)
{
    int calls = 0;
    auto notes = ItemsOf(olFolderNotes);
    notes->OnItemAdd([&](const std::shared_ptr<Item> &) { ++calls; });
    const std::string note = NewItem(olNoteItem);
    EXPECT_EQ(app->RaiseItemAdd(olFolderNotes, note), 1);
    // Drops the test's only reference to the collection; its handler goes with it, so the next
    // raise counts 0 and calls stays at 1.
    notes.reset();
    EXPECT_EQ(app->RaiseItemAdd(olFolderNotes, note), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(HostTest, AFileThatDoesNotParseRaisesNothing)
{
    int calls = 0;
    auto tasks = ItemsOf(olFolderTasks);
    tasks->OnItemChange([&](const std::shared_ptr<Item> &) { ++calls; });
    // The calendar is begun but not ended, so no item can be made from it and the listening
    // handler is not called.
    store.Plant(olFolderTasks, "bad.ics", "BEGIN:VCALENDAR\r\n");
    EXPECT_EQ(app->RaiseItemChange(olFolderTasks, "bad"), 0);
    EXPECT_EQ(calls, 0);
}

TEST_F(HostTest, AFailingHandlerLeavesTheOthersTheirEvent)
{
    int calls = 0;
    auto first = ItemsOf(olFolderContacts);
    auto second = ItemsOf(olFolderContacts);
    first->OnItemAdd([](const std::shared_ptr<Item> &) { throw Error("handler failed"); });
    first->OnItemAdd([&](const std::shared_ptr<Item> &) { ++calls; });
    second->OnItemAdd([&](const std::shared_ptr<Item> &) { ++calls; });
    const std::string contact = NewItem(olContactItem);
    testing::internal::CaptureStderr();
    // The count includes the handler that threw: two on the first collection and one on the second
    // make 3, while only the two that count bring calls to 2. The error text goes to stderr and
    // does not reach the caller.
    EXPECT_EQ(app->RaiseItemAdd(olFolderContacts, contact), 3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("handler failed"), std::string::npos);
    EXPECT_EQ(calls, 2);
}

TEST_F(HostTest, WithoutAHostSettlingReturnsAtOnceAndLeavesNoFence)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(SettleHost(store.path()));
    // Four seconds is below the five that an unanswered wait takes, so passing shows that the
    // timeout was not run into.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(std::filesystem::exists(store.path() / HOST_FENCE_NAME));
}

TEST_F(HostTest, SettlingWaitsForTheHostToRemoveTheFence)
{
    HostLock lock;
    ASSERT_TRUE(lock.TryTake(store.path()));
    // The host's part, as far as the fence goes: remove it once it is written.
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to exist before SettleHost writes the fence, or the event could be missed and
    // the thread would sit in poll.
    ASSERT_GE(inotify_add_watch(watch, store.path().c_str(), IN_CLOSE_WRITE), 0);
    bool fenceSeen = false;
    std::thread host([&] {
        pollfd ready = {watch, POLLIN, 0};
        // The 30 second limit lets the thread end, and join return, even if no fence appears.
        while (!fenceSeen && poll(&ready, 1, 30000) == 1)
            fenceSeen = ReadEventsNaming(watch, HOST_FENCE_NAME);
        if (fenceSeen)
            std::filesystem::remove(store.path() / HOST_FENCE_NAME);
    });
    EXPECT_TRUE(SettleHost(store.path()));
    // Joining comes before closing the watch and reading fenceSeen, since the thread uses both.
    host.join();
    close(watch);
    EXPECT_TRUE(fenceSeen);
    EXPECT_FALSE(std::filesystem::exists(store.path() / HOST_FENCE_NAME));
}

TEST_F(HostTest, AHostThatNeverAnswersIsWaitedForFiveSecondsAndTheFenceGoes)
{
    HostLock lock;
    ASSERT_TRUE(lock.TryTake(store.path()));
    const auto start = std::chrono::steady_clock::now();
    // The lock is held but nothing removes the fence, so the wait runs out and gives false;
    // SettleHost still takes its fence away.
    EXPECT_FALSE(SettleHost(store.path()));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(5));
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_FALSE(std::filesystem::exists(store.path() / HOST_FENCE_NAME));
}

TEST_F(HostTest, AHostThatEndsWhileItIsWaitedForEndsTheWait)
{
    // A host that ends when it sees the fence, leaving it where it is.
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Set up before the fork, so the child inherits a watch that already covers the moment the
    // fence is written.
    ASSERT_GE(inotify_add_watch(watch, store.path().c_str(), IN_CLOSE_WRITE), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        HostLock lock;
        const char taken = lock.TryTake(store.path()) ? 'y' : 'n';
        (void)!write(ready[1], &taken, 1);
        pollfd events = {watch, POLLIN, 0};
        while (poll(&events, 1, 30000) == 1)
            if (ReadEventsNaming(watch, HOST_FENCE_NAME))
                _exit(0);
        // Reached when poll times out or fails; the exit code tells the parent that the fence was
        // not seen.
        _exit(1);
    }
    close(watch);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    // SettleHost may start only once the child holds the lock; with no host it would return at
    // once and prove nothing.
    ASSERT_EQ(taken, 'y');
    const auto start = std::chrono::steady_clock::now();
    // A host that is gone counts as settled, so the result is true although the child left the
    // fence for SettleHost to remove.
    EXPECT_TRUE(SettleHost(store.path()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(std::filesystem::exists(store.path() / HOST_FENCE_NAME));
    int status = 0;
    ASSERT_EQ(waitpid(host, &status, 0), host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
}
