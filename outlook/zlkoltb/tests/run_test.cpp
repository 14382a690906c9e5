// The change tracking whole around runs of the Outlook sync library: the
// host with the add-in ZLKOLK and the real libZLKOLTB.so (and the test
// add-in, which writes down the host's calls and events), the library
// loaded in this process as the sync program loads it.
#include "outlook/host/tests/support/HostFixture.h"
#include "outlook/library/SyncStoreFiles.h"
#include "outlook/library/tests/support/AddressRecords.h"
#include "outlook/model/AddIn.h"
#include "outlook/model/Store.h"
#include "outlook/zlkoltb/tests/support/SyncedStoreTest.h"
#include "platform/byteorder.h"
#include "platform/registry.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

// Edits travel from the store through the host and its add-ins to the change table, while the test
// drives the sync runs from its own process. The tests that look at change rows sync their items
// before StartHost, so the items have PDAIDs by the time the first event is raised.
class TrackedRunTest : public SyncedStoreTest {
protected:
    void SetUp() override
    {
        programs.Add(ZLKOLK_PATH);
        programs.Add(ZLKOLTB_PATH);
        programs.Add(TESTADDIN_PATH);
        ProgramRun registered = RunProgram({programs.Host().string(), "--register", "ZLKOLK"}, folders.path());
        ASSERT_EQ(registered.exitCode, 0) << registered.output;
        ASSERT_TRUE(RegistryWriteInt(Outlook::AddInKey("TestAddIn.Connect"), "LoadBehavior",
                                     Outlook::kLoadAtStartup));
        // Set in this process's environment before StartHost, so that a host started later can
        // inherit it.
        setenv("TESTADDIN_RECORD", addInRecord.path().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TESTADDIN_RECORD");
        SyncedStoreTest::TearDown();
    }

    // A fatal assertion here returns from this helper only; the calling test goes on.
    void StartHost()
    {
        host = std::make_unique<OutlookHostProcess>(programs.Host(), std::vector<std::string>{}, errorFile);
        ASSERT_TRUE(host->WaitUntilReady()) << ReadFile(errorFile);
    }
    void Settle() { EXPECT_TRUE(Outlook::SettleHost(store)); }

    // The test add-in's lines of an event since the last look.
    long NewEvents(const std::string &event)
    {
        // Taking the lines uses them up for each event, not just the one counted, so a second call
        // for another event would not see lines this call has passed over.
        const std::vector<std::string> lines = addInRecord.TakeNew();
        // The blanks on both sides make the name match as a whole word with something after it:
        // "TestAddIn.Connect OnBeginShutdown" would count as 0, since nothing follows the event
        // there.
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string &line) { return line.find(" " + event + " ") != std::string::npos; });
    }

    ProgramFolder programs{folders / "programs"};
    std::filesystem::path errorFile = folders / "host-errors.txt";
    RecordFile addInRecord{folders / "addin.txt"};
    // Null until StartHost. Being declared last it is destroyed first, before the record file and
    // the program folder that the host uses.
    std::unique_ptr<OutlookHostProcess> host;
};

// Where an address record's id stands: after its fields' lengths.
constexpr size_t kAddressIdAt = 2 * ADDR_FIELD_COUNT;

// Reads a note record's id from bytes 6 to 9, highest byte first: 00 00 01 02 gives 258. The casts
// keep the shifts unsigned, and at() throws for a record shorter than 10 bytes.
uint32_t RecordId(const Bytes &record)
{
    return uint32_t(record.at(6)) << 24 | uint32_t(record.at(7)) << 16 | uint32_t(record.at(8)) << 8 | record.at(9);
}

} // namespace

TEST_F(TrackedRunTest, TheRunningHostIsOutlookAndItsReleaseShutsItDownInOrder)
{
    EXPECT_EQ(mirelle->GetOutlook(), 0);
    StartHost();
    EXPECT_EQ(mirelle->GetOutlook(), 1);
    mirelle->ReleaseOutlook();
    // Waiting for the exit comes before reading the record, so the lines written during shutdown
    // are there to be found.
    EXPECT_EQ(host->WaitForExit(std::chrono::seconds(2)), std::optional<int>(0)) << ReadFile(errorFile);
    const std::vector<std::string> lines = addInRecord.TakeNew();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TestAddIn.Connect OnBeginShutdown"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TestAddIn.Connect OnDisconnection mode=0"), lines.end());
    EXPECT_EQ(mirelle->GetOutlook(), 0);
}

TEST_F(TrackedRunTest, EditsOfMappedItemsLeaveOneRowEachAndTheNextRunSendsThemAsEdited)
{
    SyncItems(2, 2);
    StartHost();
    // Table 1 is "Note" and table 6 is "Address" in the numbered calls further down.
    const uint32_t note = MappedID("Note", notes[1]);
    const uint32_t contact = MappedID("Address", contacts[0]);
    Edit(notes[1], "Body", "first edit");
    Edit(notes[1], "Body", "second edit");
    Edit(contacts[0], "JobTitle", "Engineer");
    Edit(contacts[0], "JobTitle", "Manager");
    Settle();
    // Two edits give one row because NoteEdited finds the PDAID on the second report and adds
    // nothing.
    EXPECT_EQ(Changes("Note"), (std::vector<ChangeRowSeen>{{note, 2}}));
    EXPECT_EQ(Changes("Address"), (std::vector<ChangeRowSeen>{{contact, 2}}));
    EXPECT_EQ(ReadFile(errorFile), "");

    // The next run (the same user) sends both as edited, then clears their rows.
    ASSERT_EQ(Start("Wei"), 0);
    std::optional<Bytes> sent = GetFromPC(1, 2);
    ASSERT_TRUE(sent);
    EXPECT_EQ(RecordId(*sent), note);
    // A change row holds only the PDAID and the kind, so the text sent is the item's state at the
    // run, with the later edit in it.
    EXPECT_NE(std::string(sent->begin(), sent->end()).find("second edit"), std::string::npos);
    // The acknowledgement moves the run past this record; with one edited note, the next GetFromPC
    // has nothing to give.
    EXPECT_EQ(mirelle->GetOK(1, 2), 1);
    EXPECT_FALSE(GetFromPC(1, 2));
    sent = GetFromPC(6, 2);
    ASSERT_TRUE(sent);
    const std::optional<std::vector<std::string>> values = ImageValues(*sent, ADDR_FIELD_COUNT);
    ASSERT_TRUE(values);
    EXPECT_EQ(GetBE32(&(*sent)[kAddressIdAt]), contact);
    EXPECT_EQ(TextOf((*values)[ADDR_TITLE]), "Manager");
    EXPECT_EQ(mirelle->GetOK(6, 2), 1);
    EXPECT_FALSE(GetFromPC(6, 2));
    End();
    Settle();
    EXPECT_TRUE(Changes("Note").empty());
    EXPECT_TRUE(Changes("Address").empty());
}

TEST_F(TrackedRunTest, AnUnmappedItemOrAHeldRunLockLeavesTheChangeTableAsItWas)
{
    SyncItems(1, 0);
    StartHost();
    const std::string before = ChangeTableBytes("Note");
    const std::string unmapped = NewNote("new since the sync");
    Settle();
    // This also takes the lines of the new note's arrival, so the next count covers the edit
    // alone.
    EXPECT_EQ(NewEvents("ItemAdd"), 1);
    Edit(unmapped, "Body", "edited");
    Settle();
    // Without this count an unchanged table would prove nothing, as the edit might never have
    // reached the add-ins.
    EXPECT_EQ(NewEvents("ItemChange"), 1) << "the edit was raised";
    EXPECT_EQ(ChangeTableBytes("Note"), before);

    RunLockHolder holder;
    ASSERT_TRUE(holder.Held());
    // This note is mapped and would get a row if the lock were free, so the held lock alone
    // accounts for the unchanged table.
    Edit(notes[0], "Body", "edited while another holds the lock");
    Settle();
    EXPECT_EQ(NewEvents("ItemChange"), 1);
    EXPECT_EQ(ChangeTableBytes("Note"), before);
}

TEST_F(TrackedRunTest, TheRunsOwnWritesNeverComeBackAsEdits)
{
    const int count = 50;
    SyncItems(count, count);
    StartHost();
    // Drops what the host recorded while starting, so the count at the end is of the run's writes
    // only.
    addInRecord.TakeNew();
    // The host lags behind the run: stopped until the run's end sets its
    // fence (or, were there none, until the run has ended).
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, store.c_str(), IN_CLOSE_WRITE), 0);
    // A second way to wake the resuming thread, for a run that ends without the fence ever being
    // seen.
    int runEnded[2];
    ASSERT_EQ(pipe(runEnded), 0);
    // A stopped process raises no events, so the run's writes pile up and are reported late, when
    // the lock might already be free.
    ASSERT_EQ(kill(host->pid(), SIGSTOP), 0);
    // Resuming needs its own thread, because this one is busy inside the run, whose end waits for
    // the host to catch up.
    std::thread resume([&] {
        pollfd ready[2] = {{watch, POLLIN, 0}, {runEnded[0], POLLIN, 0}};
        // Writes to other files in the store wake the poll too, and the loop goes on until the
        // fence is named. It also stops on the pipe, on a poll error or after 60 seconds without
        // an event; SIGCONT follows in each case, so the host is not left stopped.
        for (bool fence = false; !fence && poll(ready, 2, 60000) > 0 && !ready[1].revents;)
            fence = Outlook::ReadEventsNaming(watch, Outlook::HOST_FENCE_NAME);
        kill(host->pid(), SIGCONT);
    });
    ASSERT_EQ(Start("Wei"), 0);
    for (int i = 0; i < count; ++i) {
        const std::string text = "from the handheld " + std::to_string(i);
        EXPECT_EQ(SetToPC(1, 2, NoteRecord(MappedID("Note", notes[size_t(i)]), text, 1)), 1) << i;
        EXPECT_EQ(SetToPC(6, 2, AddressRecord(MappedID("Address", contacts[size_t(i)]), {{ADDR_LASTNAME, text}})), 1) << i;
    }
    End();
    (void)!write(runEnded[1], "e", 1);
    // The descriptors are closed only after the join, as the thread may still be polling them.
    resume.join();
    close(watch);
    close(runEnded[0]);
    close(runEnded[1]);
    Settle();
    // 50 notes and 50 contacts make 100 events. Fewer would mean that some writes were never put
    // to the test by the row check below.
    EXPECT_EQ(NewEvents("ItemChange"), 2 * count) << "the host raised every write of the run";
    // Only rows of kind 2 are ruled out, since that is the kind SetTable writes; rows of other
    // kinds would not fail the test.
    for (const char *table : {"Note", "Address"})
        for (const ChangeRowSeen &row : Changes(table))
            EXPECT_NE(row.kind, 2) << table << " " << row.id;
    EXPECT_EQ(ReadFile(errorFile), "");
}

// The run's marker goes once the host has raised the events of the run's
// own writes and the run lock is free: an edit made from then on is noted,
// while the end still lets Outlook go.
TEST_F(TrackedRunTest, AnEditOnceTheRunMarkerIsGoneIsNoted)
{
    SyncItems(1, 1);
    StartHost();
    ASSERT_EQ(mirelle->GetOutlook(), 1) << "the end leaves this Outlook running";
    const uint32_t contact = MappedID("Address", contacts[0]);
    ASSERT_EQ(Start("Wei"), 0);
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is set before the end begins, so the marker's deletion cannot slip by unseen.
    ASSERT_GE(inotify_add_watch(watch, SyncFolder().c_str(), IN_DELETE), 0);
    EXPECT_EQ(SetToPC(1, 2, NoteRecord(MappedID("Note", notes[0]), "from the handheld", 1)), 1);
    // The end runs beside this thread so that the edit can be made as soon as the marker goes,
    // possibly before End has returned.
    std::thread end([&] { End(); });
    bool gone = false;
    pollfd ready{watch, POLLIN, 0};
    while (!gone && poll(&ready, 1, 60000) > 0)
        gone = Outlook::ReadEventsNaming(watch, SYNC_MARKER_NAME);
    // Skipped when the wait failed, since an edit made during the run would be dropped and tell
    // nothing.
    if (gone) {
        Edit(contacts[0], "JobTitle", "Engineer");
        Settle();
    }
    end.join();
    close(watch);
    // Checked only after the join: a fatal assertion returns from the test, and destroying a
    // thread not yet joined would terminate the program.
    ASSERT_TRUE(gone);
    // The run wrote the note and the user edited the contact, so the two tables show apart which
    // write was dropped and which was noted.
    EXPECT_TRUE(Changes("Note").empty()) << "the run's own write is no edit";
    EXPECT_EQ(Changes("Address"), (std::vector<ChangeRowSeen>{{contact, CHANGE_EDITED}}));
    EXPECT_EQ(ReadFile(errorFile), "");
}
