// The add-in ZLKOLK in OutlookHost: its registration, the reports each
// folder's events make, the inspector's watch, unhooking, and a missing
// SetTable. The host runs from a program folder with a libZLKOLTB.so that
// writes each SetTable call down.
#include "outlook/host/tests/support/HostFixture.h"
#include "outlook/model/AddIn.h"
#include "outlook/model/ContactItem.h"
#include "outlook/model/Item.h"
#include "outlook/model/NoteItem.h"
#include "outlook/model/Store.h"
#include "outlook/model/TaskItem.h"
#include "platform/registry.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

const std::string kAddInKey = AddInKey("ZLKOLK.Connect");

// The tests expect the UID of a card or event as its EntryID, here li.
const char kCard[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:li\r\nFN:Li Wei\r\nN:Li;Wei;;;\r\nEND:VCARD\r\n";
// X-ADDRESSBOOKSERVER-KIND marks a group. In Contacts the add-in reports olContact alone, so a
// group has to pass in silence.
const char kGroupCard[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Team\r\nN:Team;;;;\r\nX-ADDRESSBOOKSERVER-KIND:group\r\nEND:VCARD\r\n";
// No alarm is given, yet the inspector test treats a reminder of 15 as the value it opens with.
const char kEvent[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:e1\r\nDTSTAMP:20020101T000000Z\r\n"
                      "DTSTART:20020514T100000\r\nDTEND:20020514T110000\r\nSUMMARY:Meet\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const char kMail[] = "Subject: hello\r\n\r\nhello\r\n";

class TrackingTest : public HostFixture {
protected:
    // Prepares the host before a test starts it: the add-in library goes into its program folder,
    // the record file's path into the environment a child process inherits, and a first run with
    // --register writes the registry key. No libZLKOLTB.so is added here, so tests on this fixture
    // begin without SetTable.
    void SetUp() override
    {
        programs.Add(ZLKOLK_PATH);
        setenv("ZLKOLTB_RECORD", reports.path().c_str(), 1);
        ProgramRun registered = Registration("--register");
        ASSERT_EQ(registered.exitCode, 0) << registered.output;
    }
    // The variable belongs to the whole test process, so it would otherwise carry over into the
    // next test.
    void TearDown() override { unsetenv("ZLKOLTB_RECORD"); }

    ProgramRun Registration(const std::string &option, const std::string &name = "ZLKOLK")
    {
        return RunProgram({programs.Host().string(), option, name}, store.folders().path());
    }

    // The reports since the last look, once the host has raised every
    // event of the changes made so far.
    std::vector<std::string> Reports()
    {
        // Settling comes first: a report still on its way would be missed here and turn up in the
        // next look. As only new lines are taken, each expectation is exact, and a surplus report
        // fails it as surely as a lacking one.
        Settle();
        return reports.TakeNew();
    }

    // Saves the note through the model in this process, so the host learns of it from the store,
    // and returns the ID its report will carry.
    std::string NewNote(const std::string &body)
    {
        auto note = std::dynamic_pointer_cast<NoteItem>(app->CreateItem(olNoteItem));
        note->SetBody(body);
        note->Save();
        return note->EntryID();
    }

    // The model in this process: another program on the same store.
    std::shared_ptr<Application> app = store.Open();
    RecordFile reports{store.folders() / "settable.txt"};
};

// With the recording SetTable beside the host.
class RecordedTrackingTest : public TrackingTest {
protected:
    void SetUp() override
    {
        TrackingTest::SetUp();
        programs.Add(RECORDING_ZLKOLTB_PATH);
    }
};

} // namespace

TEST_F(TrackingTest, RegisteringWritesTheAddInsKeyAndUnregisteringRemovesIt)
{
    EXPECT_EQ(RegistryReadString(kAddInKey, "FriendlyName"), "Zelkor Outlook Add-in");
    EXPECT_EQ(RegistryReadString(kAddInKey, "Description"), "This Add-in will set some data for sync Zelkor PDA");
    EXPECT_EQ(RegistryReadInt(kAddInKey, "LoadBehavior"), 3);
    // Comparing the whole list also proves that no further value was written; the names are
    // expected sorted, not in the order DllRegisterServer writes them.
    EXPECT_EQ(RegistryValueNames(kAddInKey), (std::vector<std::string>{"Description", "FriendlyName", "LoadBehavior"}));
    // A neighbour's key has to survive: it would vanish too if unregistering removed the parent
    // key.
    ASSERT_TRUE(RegistryWriteInt(AddInKey("Other.Connect"), "LoadBehavior", 3));
    ProgramRun unregistered = Registration("--unregister");
    EXPECT_EQ(unregistered.exitCode, 0) << unregistered.output;
    EXPECT_NE(unregistered.output.find("DllUnregisterServer of libZLKOLK.so succeeded."), std::string::npos);
    EXPECT_FALSE(RegistryKeyExists(kAddInKey));
    EXPECT_EQ(RegistrySubKeys(OUTLOOK_ADDINS_KEY), std::vector<std::string>{"Other.Connect"});
    ProgramRun missing = Registration("--register", "ZLKOLKX");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("Cannot register the add-in library ZLKOLKX: cannot load " +
                                  (programs.path() / "libZLKOLKX.so").string()),
              std::string::npos)
        << missing.output;
}

// Each block checks the lines its changes gave, as table, kind and entry ID: "6 3 li" is
// kAddressTable, kNewKind and li. The blocks share one host and store, and the last removes the
// e1.ics that the appointment block moved to Deleted Items.
TEST_F(RecordedTrackingTest, EachFolderReportsItsAdditionsChangesAndDeletionsByClass)
{
    StartHost();
    {
        SCOPED_TRACE("a vCard copied into Contacts, then edited and deleted");
        const std::filesystem::path card = store.folders() / "li.vcf";
        std::ofstream(card) << kCard;
        std::filesystem::copy_file(card, store.Folder(olFolderContacts) / "li.vcf");
        EXPECT_EQ(Reports(), std::vector<std::string>{"6 3 li"});
        auto contact = std::dynamic_pointer_cast<ContactItem>(app->GetNamespace("MAPI")->GetItemFromID("li"));
        contact->SetProperty("JobTitle", std::string("Engineer"));
        contact->Save();
        EXPECT_EQ(Reports(), std::vector<std::string>{"6 2 li"});
        // Deleting moves the card to Deleted Items, where it arrives as an Add of class olContact
        // and gives kind 1. Leaving Contacts gives no line of its own.
        contact->Delete();
        EXPECT_EQ(Reports(), std::vector<std::string>{"6 1 li"});
    }
    {
        SCOPED_TRACE("a group card in Contacts, and deleted");
        store.Plant(olFolderContacts, "team.vcf", kGroupCard);
        EXPECT_TRUE(Reports().empty());
        std::filesystem::rename(store.Folder(olFolderContacts) / "team.vcf", store.Folder(olFolderDeletedItems) / "team.vcf");
        EXPECT_TRUE(Reports().empty());
    }
    {
        SCOPED_TRACE("a note added, edited, deleted");
        const std::string note = NewNote("first");
        EXPECT_EQ(Reports(), std::vector<std::string>{"1 3 " + note});
        auto item = app->GetNamespace("MAPI")->GetItemFromID(note);
        item->SetProperty("Body", std::string("second"));
        item->Save();
        EXPECT_EQ(Reports(), std::vector<std::string>{"1 2 " + note});
        item->Delete();
        EXPECT_EQ(Reports(), std::vector<std::string>{"1 1 " + note});
    }
    {
        SCOPED_TRACE("a task added, edited, moved to Deleted Items");
        auto task = std::dynamic_pointer_cast<TaskItem>(app->CreateItem(olTaskItem));
        task->SetSubject("Call Li");
        task->Save();
        EXPECT_EQ(Reports(), std::vector<std::string>{"4 3 " + task->EntryID()});
        task->SetStatus(olTaskComplete);
        task->Save();
        EXPECT_EQ(Reports(), std::vector<std::string>{"4 2 " + task->EntryID()});
        task->Delete();
        EXPECT_EQ(Reports(), std::vector<std::string>{"4 1 " + task->EntryID()});
    }
    {
        SCOPED_TRACE("an appointment added, edited, deleted");
        store.Plant(olFolderCalendar, "e1.ics", kEvent);
        EXPECT_EQ(Reports(), std::vector<std::string>{"2 3 e1"});
        store.Plant(olFolderCalendar, "e1.ics", std::string(kEvent).replace(std::string(kEvent).find("Meet"), 4, "Talk"));
        EXPECT_EQ(Reports(), std::vector<std::string>{"2 2 e1"});
        std::filesystem::rename(store.Folder(olFolderCalendar) / "e1.ics", store.Folder(olFolderDeletedItems) / "e1.ics");
        EXPECT_EQ(Reports(), std::vector<std::string>{"2 1 e1"});
    }
    {
        SCOPED_TRACE("mail in Deleted Items; a file that does not parse; a temporary file");
        // Mail has no row for its class. The two Notes files prove more: the Notes rows take any
        // class, so silence means that the host raised no item event for them.
        store.Plant(olFolderDeletedItems, "m1.eml", kMail);
        store.Plant(olFolderNotes, "broken.ics", "BEGIN:VCALENDAR\r\n");
        store.Plant(olFolderNotes, "n.ics.4711.1.tmp", "x");
        EXPECT_TRUE(Reports().empty());
    }
    {
        SCOPED_TRACE("deleted from Deleted Items, and a file removed outside it: Mirelle's scan finds these");
        // HookOutlook subscribes to adding and changing alone, so a file that disappears reaches
        // no handler.
        std::filesystem::remove(store.Folder(olFolderDeletedItems) / "e1.ics");
        const std::string note = NewNote("third");
        EXPECT_EQ(Reports(), std::vector<std::string>{"1 3 " + note});
        std::filesystem::remove(store.Folder(olFolderNotes) / (note + ".ics"));
        EXPECT_TRUE(Reports().empty());
    }
    EXPECT_EQ(host->Command("quit"), "ok quitting");
    EXPECT_EQ(host->WaitForExit(), std::optional<int>(0));
    // A dropped report leaves a ZLKOLK line, so its absence shows that the silent steps above had
    // nothing to report.
    EXPECT_EQ(Errors().find("ZLKOLK"), std::string::npos) << Errors();
}

TEST_F(RecordedTrackingTest, TasksTodomanWritesAreReportedAsAnyOthers)
{
    StartHost();
    auto todoman = [&](const std::vector<std::string> &args) {
        ProgramRun run = RunTodoman(store.Folder(olFolderTasks), store.folders().path(), args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
    };
    todoman({"new", "Call Li"});
    std::vector<std::string> added = Reports();
    ASSERT_EQ(added.size(), 1u);
    // The ID is not known beforehand, so only the four characters "4 3 " are checked and substr(4)
    // yields the rest, which must also name the file.
    ASSERT_EQ(added[0].rfind("4 3 ", 0), 0u) << added[0];
    const std::string entryId = added[0].substr(4);
    EXPECT_TRUE(std::filesystem::exists(store.Folder(olFolderTasks) / (entryId + ".ics")));
    todoman({"done", "1"});
    EXPECT_EQ(Reports(), std::vector<std::string>{"4 2 " + entryId});
}

TEST_F(RecordedTrackingTest, AnInspectorOnAnythingButAnAppointmentReportsNothingOfItsOwn)
{
    StartHost();
    const std::string note = NewNote("x");
    EXPECT_EQ(Reports(), std::vector<std::string>{"1 3 " + note});
    // Class 44 is olNote, so NewInspector returns with m_tracking at 0 and the deactivation below
    // is ignored in spite of the unsaved edit. The line after the save comes from the Notes
    // folder's ItemChange.
    EXPECT_EQ(host->Command("inspect " + note), "ok inspecting " + note + " (class 44)");
    EXPECT_EQ(host->Command("set Body y"), "ok Body set, not saved");
    EXPECT_EQ(host->Command("deactivate"), "ok deactivated");
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(host->Command("save"), "ok saved " + note);
    EXPECT_EQ(Reports(), std::vector<std::string>{"1 2 " + note});
}

TEST_F(RecordedTrackingTest, AnAppointmentWhoseReminderChangesInItsInspectorIsReportedAtEachDeactivation)
{
    StartHost();
    store.Plant(olFolderCalendar, "e1.ics", kEvent);
    EXPECT_EQ(Reports(), std::vector<std::string>{"2 3 e1"});
    // Kept to show later that the file had not changed, so those reports came from the
    // deactivations and not from the Calendar's ItemChange.
    const std::string saved = FileContents(store.Folder(olFolderCalendar) / "e1.ics");

    // Opening stores the reminder, 15, as m_savedValue. A deactivation at 15 is silent; at 30 it
    // reports (2, 2, e1).
    EXPECT_EQ(host->Command("inspect e1"), "ok inspecting e1 (class 26)");
    EXPECT_EQ(host->Command("deactivate"), "ok deactivated");
    EXPECT_TRUE(Reports().empty()) << "nothing changed";
    EXPECT_EQ(host->Command("set ReminderMinutesBeforeStart 30"), "ok ReminderMinutesBeforeStart set, not saved");
    EXPECT_EQ(host->Command("deactivate"), "ok deactivated");
    EXPECT_EQ(Reports(), std::vector<std::string>{"2 2 e1"});
    // Reporting does not move m_savedValue to 30, so the comparison with 15 finds a difference
    // again.
    EXPECT_EQ(host->Command("deactivate"), "ok deactivated");
    EXPECT_EQ(Reports(), std::vector<std::string>{"2 2 e1"}) << "again, while the value differs";
    EXPECT_EQ(FileContents(store.Folder(olFolderCalendar) / "e1.ics"), saved) << "unsaved";
    // Back to the value it opened with: nothing.
    EXPECT_EQ(host->Command("set ReminderMinutesBeforeStart 15"), "ok ReminderMinutesBeforeStart set, not saved");
    EXPECT_EQ(host->Command("deactivate"), "ok deactivated");
    EXPECT_TRUE(Reports().empty());
    // Another property changes nothing until it is saved, which the
    // calendar's ItemChange reports.
    EXPECT_EQ(host->Command("set Subject Talk"), "ok Subject set, not saved");
    EXPECT_EQ(host->Command("deactivate"), "ok deactivated");
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(host->Command("save"), "ok saved e1");
    EXPECT_EQ(Reports(), std::vector<std::string>{"2 2 e1"});
}

TEST_F(RecordedTrackingTest, OnlyTheInspectorOpenedLastIsWatched)
{
    StartHost();
    store.Plant(olFolderCalendar, "e1.ics", kEvent);
    const std::string note = NewNote("x");
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_EQ(host->Command("inspect e1"), "ok inspecting e1 (class 26)");
    EXPECT_EQ(host->Command("set ReminderMinutesBeforeStart 30"), "ok ReminderMinutesBeforeStart set, not saved");
    // Opening the note's inspector replaces the subscriptions on e1's and sets m_tracking to 0, so
    // the pending 30 is no longer looked at.
    EXPECT_EQ(host->Command("inspect " + note), "ok inspecting " + note + " (class 44)");
    EXPECT_EQ(host->Command("deactivate"), "ok deactivated");
    EXPECT_EQ(host->Command("close-inspector"), "ok inspector closed");
    // The appointment's inspector is active again, but no longer watched.
    EXPECT_EQ(host->Command("deactivate"), "ok deactivated");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(RecordedTrackingTest, ClosingTheOnlyExplorerUnhooksAndTheShutdownAfterIsHarmless)
{
    StartHost();
    const std::string note = NewNote("x");
    EXPECT_EQ(Reports(), std::vector<std::string>{"1 3 " + note});
    // ExplorerClose finds at most one explorer counted, so it unhooks. The edit, the new note and
    // the appointment that follow cover both event kinds and two folders.
    EXPECT_EQ(host->Command("close-explorer"), "ok explorer closed");
    auto item = app->GetNamespace("MAPI")->GetItemFromID(note);
    item->SetProperty("Body", std::string("y"));
    item->Save();
    NewNote("z");
    store.Plant(olFolderCalendar, "e1.ics", kEvent);
    EXPECT_TRUE(Reports().empty());
    // Unhooking once more, now on empty members, must neither throw nor print.
    EXPECT_EQ(host->Command("quit"), "ok quitting");
    EXPECT_EQ(host->WaitForExit(), std::optional<int>(0));
    EXPECT_EQ(Errors().find("ZLKOLK"), std::string::npos) << Errors();
    EXPECT_EQ(Errors().find("failed"), std::string::npos) << Errors();
}

TEST_F(RecordedTrackingTest, ClosingTheLastInspectorUnhooksOnlyWhenNoExplorerIsOpen)
{
    // The same steps run twice on one store. With an explorer open, InspectorClose counts 1 and
    // leaves the hooks, so the later note is reported; without one it counts 0 and unhooks, so it
    // is not. The notes of the first round must not be reported when the second host starts, since
    // hooking only subscribes.
    for (bool withExplorer : {true, false}) {
        SCOPED_TRACE(withExplorer ? "with an explorer" : "without");
        StartHost(withExplorer ? std::vector<std::string>{} : std::vector<std::string>{"--no-explorer"});
        const std::string note = NewNote("x");
        EXPECT_EQ(Reports(), std::vector<std::string>{"1 3 " + note});
        EXPECT_EQ(host->Command("inspect " + note), "ok inspecting " + note + " (class 44)");
        EXPECT_EQ(host->Command("close-inspector"), "ok inspector closed");
        const std::string later = NewNote("later");
        EXPECT_EQ(Reports(), withExplorer ? std::vector<std::string>{"1 3 " + later} : std::vector<std::string>{});
        EXPECT_EQ(host->Command("quit"), "ok quitting");
        EXPECT_EQ(host->WaitForExit(), std::optional<int>(0));
    }
}

TEST_F(RecordedTrackingTest, AnAddInThatCannotHookIsDroppedAndTheHostRunsOn)
{
    // Set only around the start: the host keeps the environment it was started with, while this
    // process and later tests are rid of it.
    setenv("ZELKOR_OUTLOOK_FAULT", "folder=1", 1);
    StartHost();
    unsetenv("ZELKOR_OUTLOOK_FAULT");
    // Two lines from two places: Guarded prints the exception, and the host prints the result it
    // got back, kAddInFail, as 0x80004005.
    EXPECT_NE(Errors().find("ZLKOLK: OnConnection failed: "), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("OnConnection of the add-in ZLKOLK.Connect returned 0x80004005."), std::string::npos)
        << Errors();
    NewNote("x");
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(host->Command("close-explorer"), "ok explorer closed");
}

TEST_F(TrackingTest, WithoutSetTableEachReportIsDroppedWithALineAndTheHostRunsOn)
{
    StartHost();
    // Two notes, as one failed bind must not settle the matter: each report tries again and leaves
    // its own line, with table 1, kind 3 and its ID.
    const std::string first = NewNote("x");
    const std::string second = NewNote("y");
    Settle();
    const std::string library = (programs.path() / "libZLKOLTB.so").string();
    std::string errors = Errors();
    EXPECT_NE(errors.find("ZLKOLK: dropped the report (1, 3, " + first + "): cannot load " + library), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("ZLKOLK: dropped the report (1, 3, " + second + "): cannot load " + library), std::string::npos)
        << errors;
    EXPECT_EQ(host->Command("inspect " + first), "ok inspecting " + first + " (class 44)");

    // A library without SetTable: still dropped, with the reason.
    programs.Add(NO_SETTABLE_ZLKOLTB_PATH);
    const std::string third = NewNote("z");
    Settle();
    errors = Errors();
    EXPECT_NE(errors.find("ZLKOLK: dropped the report (1, 3, " + third + "): the library has no export SetTable"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(FileLines(reports.path()).empty());
    EXPECT_EQ(host->Command("quit"), "ok quitting");
    EXPECT_EQ(host->WaitForExit(), std::optional<int>(0));
}

TEST_F(TrackingTest, SetTableIsBoundAtTheFirstReportThatFindsIt)
{
    StartHost();
    const std::string early = NewNote("x");
    Settle();
    EXPECT_NE(Errors().find("ZLKOLK: dropped the report (1, 3, " + early + ")"), std::string::npos) << Errors();
    // The library appears while the host runs. A failed bind leaves g_setTable null, so the next
    // report loads it; the early one is not kept, and only the later note is listed.
    programs.Add(RECORDING_ZLKOLTB_PATH);
    const std::string later = NewNote("y");
    EXPECT_EQ(Reports(), std::vector<std::string>{"1 3 " + later});
}
