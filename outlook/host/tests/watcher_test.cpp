// The host's watch on the store: which changes of the folders' files become
// which item events, once each, and the fence.
#include "outlook/host/StoreWatcher.h"

#include "outlook/model/Store.h"
#include "outlook/model/tests/support/TestStore.h"
#include "platform/replacefile.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using Outlook::ItemEvent;

namespace {

// The uid goes into the text alone, while the expected entry IDs are file names without their
// ending: late.ics, written with the UID copy, is reported as late.
std::string Note(const std::string &uid, const std::string &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VJOURNAL\r\nUID:" + uid +
           "\r\nDTSTAMP:20020101T000000Z\r\nDESCRIPTION:" + body + "\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n";
}

StoreChange Added(int folder, const std::string &entryId)
{
    return {folder, entryId, ItemEvent::Add};
}

StoreChange Changed(int folder, const std::string &entryId)
{
    return {folder, entryId, ItemEvent::Change};
}

// Each test makes the watcher itself, as files written before that are the starting state and
// files written after it are events. Until then the pointer is null and Pass must not be called.
class WatcherTest : public ::testing::Test {
protected:
    std::filesystem::path FileIn(int folder, const std::string &name) const { return store.Folder(folder) / name; }

    // As a program that writes the file where it stands.
    void Write(int folder, const std::string &name, const std::string &bytes)
    {
        std::ofstream out(FileIn(folder, name), std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.flush());
    }

    // As the model saves: a temporary file beside it, renamed over it.
    void Replace(int folder, const std::string &name, const std::string &bytes)
    {
        ASSERT_TRUE(ReplaceFileContents(FileIn(folder, name), bytes.data(), bytes.size()));
    }

    // Reads the pending events, then takes the changes gathered from them. Taking empties the
    // list, so another Pass with no file touched in between gives nothing.
    std::vector<StoreChange> Pass()
    {
        watcher->ReadEvents();
        return watcher->TakeChanges();
    }

    TestStore store;
    std::unique_ptr<StoreWatcher> watcher;
};

} // namespace

TEST_F(WatcherTest, WhatIsThereAtTheStartRaisesNothing)
{
    Write(Outlook::olFolderNotes, "a.ics", Note("a", "x"));
    Write(Outlook::olFolderContacts, "c.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:C\r\nEND:VCARD\r\n");
    watcher = std::make_unique<StoreWatcher>(store.path());
    EXPECT_TRUE(Pass().empty());
    EXPECT_FALSE(watcher->FenceWaiting());
}

TEST_F(WatcherTest, ANewFileIsAnAdditionAndEachLaterWriteAChange)
{
    watcher = std::make_unique<StoreWatcher>(store.path());
    Write(Outlook::olFolderNotes, "a.ics", Note("a", "one"));
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderNotes, "a")});
    Write(Outlook::olFolderNotes, "a.ics", Note("a", "two"));  // same size, perhaps the same time stamp
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Changed(Outlook::olFolderNotes, "a")});
    // The rename puts a new file under the name, yet the name is already known, so it counts as a
    // change. t.ics below arrives the same way under an unknown name and is an addition.
    Replace(Outlook::olFolderNotes, "a.ics", Note("a", "three"));
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Changed(Outlook::olFolderNotes, "a")});
    Replace(Outlook::olFolderTasks, "t.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderTasks, "t")});
    EXPECT_TRUE(Pass().empty());
}

TEST_F(WatcherTest, ManyEventsOfOneFileMakeOneEventPerPassInTheOrderNamesCame)
{
    watcher = std::make_unique<StoreWatcher>(store.path());
    Write(Outlook::olFolderNotes, "b.ics", Note("b", "1"));
    Write(Outlook::olFolderContacts, "c.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    // Three more saves before any pass. The file is still untold, so they neither add entries nor
    // turn its addition into a change.
    for (const char *body : {"2", "3", "4"})
        Replace(Outlook::olFolderNotes, "b.ics", Note("b", body));
    Write(Outlook::olFolderNotes, "a.ics", Note("a", "1"));
    // This is the order of first appearance: sorted by name a would come first, and sorted by
    // latest event c would come before b.
    const std::vector<StoreChange> expected = {Added(Outlook::olFolderNotes, "b"), Added(Outlook::olFolderContacts, "c"),
                                               Added(Outlook::olFolderNotes, "a")};
    EXPECT_EQ(Pass(), expected);
}

TEST_F(WatcherTest, ALinkedNameIsThereAtOnceAFileMadeEmptyWhenWritten)
{
    watcher = std::make_unique<StoreWatcher>(store.path());
    // As programs do that never write over another file: a temporary file
    // linked to its name, then unlinked.
    Write(Outlook::olFolderTasks, "tmpab12cd", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    // A hard link raises a creation but no close after writing, so the file, which already has its
    // bytes, must count when its name appears.
    ASSERT_EQ(link(FileIn(Outlook::olFolderTasks, "tmpab12cd").c_str(), FileIn(Outlook::olFolderTasks, "u1@host.ics").c_str()), 0);
    std::filesystem::remove(FileIn(Outlook::olFolderTasks, "tmpab12cd"));
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderTasks, "u1@host")});
    // Written over later: a change.
    Write(Outlook::olFolderTasks, "u1@host.ics", "BEGIN:VCALENDAR\r\nPRODID:y\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Changed(Outlook::olFolderTasks, "u1@host")});

    // As cp does: made empty, then written and closed.
    const std::string note = Note("copy", "x");
    // Creation alone leaves a file of no bytes, which the watcher must hold back until something
    // has been written.
    int fd = open(FileIn(Outlook::olFolderNotes, "copy.ics").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Pass().empty());
    ASSERT_EQ(write(fd, note.data(), note.size()), ssize_t(note.size()));
    close(fd);
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderNotes, "copy")});
    // Seen whole before its writer closed it: the close is no change.
    fd = open(FileIn(Outlook::olFolderNotes, "late.ics").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, note.data(), note.size()), ssize_t(note.size()));
    // The descriptor is still open, but the file has bytes when the pass looks, so it is reported
    // now. The close below belongs to this same addition.
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderNotes, "late")});
    close(fd);
    EXPECT_TRUE(Pass().empty());
    // Later writes are changes again.
    Write(Outlook::olFolderNotes, "late.ics", note);
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Changed(Outlook::olFolderNotes, "late")});
}

TEST_F(WatcherTest, TemporaryHiddenAndForeignFilesAreNoItems)
{
    watcher = std::make_unique<StoreWatcher>(store.path());
    // The names fail for different reasons: a leading dot, a temporary ending, .txt, and two
    // endings, .vcf and .eml, that Notes does not take.
    for (const char *name : {".hidden.ics", "a.ics.4711.1.tmp", "readme.txt", "b.vcf", "c.eml"})
        Write(Outlook::olFolderNotes, name, "x");
    Write(Outlook::olFolderContacts, "m.eml", "x");
    std::filesystem::create_directory(FileIn(Outlook::olFolderNotes, "folder.ics"));
    EXPECT_TRUE(Pass().empty());
    // The same name was ignored in Contacts just above, so which endings count depends on the
    // folder.
    Write(Outlook::olFolderDeletedItems, "m.eml", "Subject: x\r\n\r\nx\r\n");
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderDeletedItems, "m")});
}

TEST_F(WatcherTest, AMoveIsAnAdditionWhereTheFileArrivesAndNothingWhereItLeft)
{
    Write(Outlook::olFolderTasks, "t.ics", "x");
    watcher = std::make_unique<StoreWatcher>(store.path());
    // Only the arrival gives a change. The departure just drops t from what is known of Tasks,
    // which makes the move back an addition too.
    std::filesystem::rename(FileIn(Outlook::olFolderTasks, "t.ics"), FileIn(Outlook::olFolderDeletedItems, "t.ics"));
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderDeletedItems, "t")});
    // Back again: new to Tasks, as it left its listing.
    std::filesystem::rename(FileIn(Outlook::olFolderDeletedItems, "t.ics"), FileIn(Outlook::olFolderTasks, "t.ics"));
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderTasks, "t")});
}

TEST_F(WatcherTest, AFileRemovedAndMadeAgainIsAnAddition)
{
    Write(Outlook::olFolderNotes, "a.ics", Note("a", "x"));
    watcher = std::make_unique<StoreWatcher>(store.path());
    std::filesystem::remove(FileIn(Outlook::olFolderNotes, "a.ics"));
    // The removal raises no item event but takes the name off the listing. Were it kept, the same
    // file made again would be a change.
    EXPECT_TRUE(Pass().empty());
    Write(Outlook::olFolderNotes, "a.ics", Note("a", "x"));
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderNotes, "a")});
}

TEST_F(WatcherTest, AFenceComesAfterTheChangesBeforeItAndGoesWhenRemoved)
{
    watcher = std::make_unique<StoreWatcher>(store.path());
    Write(Outlook::olFolderNotes, "a.ics", Note("a", "x"));
    // Other files of the store folder are no fence.
    Write(Outlook::olFolderNotes, "../profile.ini.copy", "x");
    watcher->ReadEvents();
    EXPECT_FALSE(watcher->FenceWaiting());
    const std::filesystem::path fence = store.path() / Outlook::HOST_FENCE_NAME;
    std::ofstream(fence).close();
    // Nothing was taken after the first read, so the addition of a.ics must still be waiting. A
    // caller that sees the fence can then take what happened before it.
    watcher->ReadEvents();
    EXPECT_TRUE(watcher->FenceWaiting());
    EXPECT_EQ(watcher->TakeChanges(), std::vector<StoreChange>{Added(Outlook::olFolderNotes, "a")});
    watcher->RemoveFence();
    EXPECT_FALSE(std::filesystem::exists(fence));
    EXPECT_FALSE(watcher->FenceWaiting());
    // Its removal is no fence.
    watcher->ReadEvents();
    EXPECT_FALSE(watcher->FenceWaiting());
}

TEST_F(WatcherTest, AFenceMadeBeforeTheWatchBeganIsAnsweredAtOnce)
{
    std::ofstream(store.path() / Outlook::HOST_FENCE_NAME).close();
    watcher = std::make_unique<StoreWatcher>(store.path());
    // ReadEvents is not called first: a file already there raises no event, so the constructor
    // itself must look for the fence.
    EXPECT_TRUE(watcher->FenceWaiting());
}

TEST_F(WatcherTest, AnOverflowedQueueIsMadeGoodByListingEveryFolderAnew)
{
    Write(Outlook::olFolderContacts, "kept.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    Write(Outlook::olFolderContacts, "edited.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    Write(Outlook::olFolderContacts, "gone.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    watcher = std::make_unique<StoreWatcher>(store.path());
    // Once this many events are queued the kernel drops further ones and reports an overflow. The
    // limit differs between machines, so it is read here.
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    ASSERT_TRUE(limitFile >> limit);
    if (limit > 200000)
        GTEST_SKIP() << "the kernel's event queue holds " << limit << " events";
    // More files than the queue holds events: it overflows.
    const long files = limit + 100;
    for (long i = 0; i < files; ++i) {
        // Counting from 100000000 gives every name nine digits, so order by name is order by
        // number, which the check of the changes relies on.
        const std::string name = std::to_string(100000000 + i) + ".ics";
        int fd = open(FileIn(Outlook::olFolderNotes, name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(write(fd, "x", 1), 1);
        close(fd);
    }
    // The queue is already full by now, so no event tells of this write. The longer text lets a
    // comparison of sizes show it even if the time stamp does not.
    Write(Outlook::olFolderContacts, "edited.vcf", "BEGIN:VCARD\r\nFN:longer now\r\nEND:VCARD\r\n");
    std::filesystem::remove(FileIn(Outlook::olFolderContacts, "gone.vcf"));
    std::vector<StoreChange> changes = Pass();
    // With a limit of 16384 there are 16484 new notes and so 16485 changes, the extra one being
    // edited.vcf. kept.vcf is unchanged and gone.vcf was removed, so neither counts.
    ASSERT_EQ(changes.size(), size_t(files) + 1);
    EXPECT_EQ(changes[0], Changed(Outlook::olFolderContacts, "edited"));
    for (long i = 0; i < files; ++i)
        ASSERT_EQ(changes[size_t(i) + 1], Added(Outlook::olFolderNotes, std::to_string(100000000 + i))) << i;
    EXPECT_TRUE(Pass().empty());
}

TEST_F(WatcherTest, AFolderTakenAwayIsReportedAndTheOthersAreStillWatched)
{
    watcher = std::make_unique<StoreWatcher>(store.path());
    std::filesystem::remove_all(store.Folder(Outlook::olFolderTasks));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Pass().empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tasks was moved or removed"), std::string::npos);
    Write(Outlook::olFolderNotes, "a.ics", Note("a", "x"));
    EXPECT_EQ(Pass(), std::vector<StoreChange>{Added(Outlook::olFolderNotes, "a")});
}

TEST_F(WatcherTest, AStoreWithoutItsFoldersCannotBeWatched)
{
    std::filesystem::remove_all(store.Folder(Outlook::olFolderCalendar));
    // One missing folder is enough to make the constructor throw, unlike a folder lost later,
    // which is reported while the others stay watched.
    EXPECT_THROW(StoreWatcher{store.path()}, std::system_error);
}
