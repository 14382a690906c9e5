// outlookstore, the command line over the store.
#include "outlook/model/Store.h"

#include "outlook/model/Application.h"
#include "outlook/model/tests/support/TestStore.h"
#include "platform/registry.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// Runs the outlookstore program as a separate process against a temporary store and judges it by
// exit code, printed text and the files it leaves. Most tests create an item with New, keep the
// printed EntryID and pass it to later get, set, list or delete commands. Contacts and
// appointments are also read back with khard and khal, so the files are checked by programs other
// than the store's own.
class OutlookstoreTest : public StoreTest {
protected:
    // The program runs in the folder that holds the test stores, which is what a relative path
    // given to init is resolved against. A fileSizeLimit is passed only where a write is meant to
    // fail.
    ProgramRun Tool(std::vector<std::string> args, long fileSizeLimit = -1)
    {
        args.insert(args.begin(), OUTLOOKSTORE_PATH);
        return RunProgram(args, store.folders().path(), fileSizeLimit);
    }

    // The printed EntryID, without its line end.
    std::string New(std::vector<std::string> args)
    {
        args.insert(args.begin(), "new");
        ProgramRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // 32 characters of EntryID and one line end.
        EXPECT_EQ(run.output.size(), 33u) << run.output;
        return run.output.substr(0, 32);
    }

    ProgramRun Khard(std::vector<std::string> args)
    {
        // The configuration is written anew on each call. The editors are /bin/false so that khard
        // cannot stop in an interactive one, and HOME points into the test's folder to keep the
        // user's own settings out.
        const std::filesystem::path config = store.folders() / "khard.conf";
        std::ofstream(config) << "[addressbooks]\n[[store]]\npath = " << store.Folder(olFolderContacts).string()
                              << "\n[general]\neditor = /bin/false\nmerge_editor = /bin/false\n";
        args.insert(args.begin(), {"/usr/bin/khard", "-c", config.string()});
        return RunPeer(args, store.folders().path(), {"HOME=" + store.folders().path().string()});
    }
};

} // namespace

TEST_F(OutlookstoreTest, ANewContactIsACardKhardReads)
{
    const std::string entryId = New({"contact", "LastName=Li", "BusinessFaxNumber=222"});
    EXPECT_EQ(entryId.find_first_not_of("0123456789ABCDEF"), std::string::npos) << entryId;
    EXPECT_TRUE(std::filesystem::exists(store.Folder(olFolderContacts) / (entryId + ".vcf")));
    ProgramRun phones = Khard({"phone", "--parsable"});
    ASSERT_EQ(phones.exitCode, 0) << phones.output;
    // Number, name and type are separated by tabs; the name is just Li because no first name was
    // given.
    EXPECT_EQ(phones.output, "222\tLi\tWORK, FAX\n");
}

TEST_F(OutlookstoreTest, GetSetListAndDelete)
{
    // The argument holds a backslash and n, not a real line end; get prints the subject in the
    // same one-line form.
    const std::string task = New({"task", "Subject=Call\\nLi", "Status=3", "Importance=2", "DueDate=2002-05-14"});
    ProgramRun got = Tool({"get", task});
    ASSERT_EQ(got.exitCode, 0) << got.output;
    // Without property names get prints the whole set, including those not given: Body is empty
    // and StartDate is none.
    EXPECT_EQ(got.output, "Class=48\nEntryID=" + task +
                              "\nSubject=Call\\nLi\nBody=\nStatus=3\nImportance=2\nStartDate=none\nDueDate=2002-05-14\n");
    ASSERT_EQ(Tool({"set", task, "Status=1", "Body=\xE4\xB8\xAD"}).exitCode, 0);
    EXPECT_EQ(Tool({"get", task, "Status", "Body"}).output, "Status=1\nBody=\xE4\xB8\xAD\n");
    const std::string note = New({"note", "Body=a\\r\\nb"});
    EXPECT_EQ(Tool({"get", note, "Body"}).output, "Body=a\\r\\nb\n");
    // The list goes by folder, not by age: the note comes first although the task was made before
    // it. The last column is the item's Class.
    EXPECT_EQ(Tool({"list"}).output, "notes\t" + note + "\t44\ntasks\t" + task + "\t48\n");
    EXPECT_EQ(Tool({"list", "tasks"}).output, "tasks\t" + task + "\t48\n");
    // The first delete moves the task to the deleted folder under the same id; the second, on the
    // item already there, removes it for good, and get then fails.
    ASSERT_EQ(Tool({"delete", task}).exitCode, 0);
    EXPECT_EQ(Tool({"list", "deleted"}).output, "deleted\t" + task + "\t48\n");
    ASSERT_EQ(Tool({"delete", task}).exitCode, 0);
    EXPECT_EQ(Tool({"list", "deleted"}).output, "");
    EXPECT_EQ(Tool({"get", task}).exitCode, 1);
}

TEST_F(OutlookstoreTest, ANewAppointmentIsAnEventKhalLists)
{
    const std::string entryId = New({"appointment", "Subject=Meet", "Start=2002-05-14 09:30", "End=2002-05-14 10:15",
                                     "ReminderSet=1", "ReminderMinutesBeforeStart=10"});
    ProgramRun got = Tool({"get", entryId});
    ASSERT_EQ(got.exitCode, 0) << got.output;
    EXPECT_EQ(got.output, "Class=26\nEntryID=" + entryId +
                              "\nSubject=Meet\nBody=\nStart=2002-05-14 09:30:00\nEnd=2002-05-14 10:15:00\n"
                              "AllDayEvent=0\nReminderSet=1\nReminderMinutesBeforeStart=10\n");
    ASSERT_EQ(Tool({"set", entryId, "AllDayEvent=1"}).exitCode, 0);
    // Turning on AllDayEvent widens 09:30 to 10:15 into whole days: Start falls back to the 14th
    // and End moves up to the 15th, the first day after the event.
    EXPECT_EQ(Tool({"get", entryId, "Start", "End"}).output, "Start=2002-05-14\nEnd=2002-05-15\n");
    // khal has the event on the 14th alone. An id it did not list would give an empty set here and
    // fail the comparison.
    EXPECT_EQ(KhalStarts(store, "2002-05-14", "1d")[entryId], (std::set<std::string>{"2002-05-14"}));
    EXPECT_EQ(Tool({"list", "calendar"}).output, "calendar\t" + entryId + "\t26\n");
}

TEST_F(OutlookstoreTest, AFailureEndsWithOneAndAMessageAndWritesNothing)
{
    const std::string task = New({"task", "Subject=s"});
    const std::filesystem::path file = store.Folder(olFolderTasks) / (task + ".ics");
    const std::string before = FileContents(file);
    const std::string profile = FileContents(store.path() / "profile.ini");
    // Covers bad values, unknown properties, ids and commands, and init on a store that exists.
    // Where a good assignment comes before a bad one, as in Subject=new with Status=5, the good
    // one must not be saved either.
    const std::vector<std::vector<std::string>> failing = {
        {"new", "task", "Status=5"},
        {"new", "task", "Importance=3"},
        {"new", "task", "Subject=ok", "Status=x"},
        {"new", "contact", "Subject=s"},
        {"new", "appointment", "AllDayEvent=2"},
        {"set", task, "Subject=new", "Status=5"},
        {"set", task, "Subject"},
        {"set", "../" + task, "Subject=x"},
        {"get", "nothing"},
        {"delete", "nothing"},
        {"list", "inbox"},
        {"init", store.path().string(), "Wei"},
        {"frobnicate"},
        {},
    };
    for (const std::vector<std::string> &args : failing) {
        ProgramRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 1) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(run.output.empty());
    }
    EXPECT_EQ(FileContents(file), before);
    EXPECT_EQ(FileContents(store.path() / "profile.ini"), profile);
    // One task in the list shows that the refused new commands left no item behind.
    EXPECT_EQ(Tool({"list"}).output, "tasks\t" + task + "\t48\n");
}

TEST_F(OutlookstoreTest, ADateTheStoreCannotHoldIsRefusedAndWritesNothing)
{
    const std::string task = New({"task", "Subject=s", "DueDate=2002-05-14"});
    const std::filesystem::path file = store.Folder(olFolderTasks) / (task + ".ics");
    const std::string before = FileContents(file);
    // These dates are well formed and within what an OLE date can count, but beyond the year 3000
    // where the store's range ends. The third case also changes Subject, which must not be saved
    // on its own.
    const std::vector<std::vector<std::string>> refused = {
        {"new", "task", "Subject=far", "DueDate=3001-01-01"},
        {"new", "task", "StartDate=9999-12-31"},
        {"set", task, "Subject=far", "DueDate=3001-01-01"},
        {"new", "appointment", "Subject=far", "Start=3001-01-01 10:00"},
    };
    for (const std::vector<std::string> &args : refused) {
        ProgramRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 1) << args[1] << " " << args.back() << "\n" << run.output;
        EXPECT_NE(run.output.find("takes a date in the years 100 to 3000"), std::string::npos) << run.output;
    }
    EXPECT_EQ(FileContents(file), before);
    EXPECT_EQ(Tool({"list"}).output, "tasks\t" + task + "\t48\n");
    EXPECT_EQ(Tool({"get", task, "DueDate"}).output, "DueDate=2002-05-14\n");
}

TEST_F(OutlookstoreTest, AWriteThatFailsLeavesTheOldFile)
{
    const std::string note = New({"note", "Body=short"});
    const std::filesystem::path file = store.Folder(olFolderNotes) / (note + ".ics");
    const std::string before = FileContents(file);
    // A body of 8192 bytes cannot fit into a file limited to 4096, so the write fails partway and
    // not before it starts.
    ProgramRun run = Tool({"set", note, "Body=" + std::string(8192, 'x')}, 4096);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Cannot save"), std::string::npos) << run.output;
    EXPECT_EQ(FileContents(file), before);
    // A partly written file left under another extension would show up here.
    for (const auto &entry : std::filesystem::directory_iterator(store.Folder(olFolderNotes)))
        EXPECT_EQ(entry.path().extension(), ".ics") << entry.path();
}

TEST_F(OutlookstoreTest, InitMakesAStoreAndNamesIt)
{
    const std::filesystem::path second = store.folders() / "second";
    ProgramRun run = Tool({"init", second.string(), "\xE6\x9D\x8E\xE4\xBC\x9F"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // init also makes the new store the configured one, so the commands that follow work in second
    // and not in the fixture's store.
    EXPECT_EQ(ConfiguredStorePath(), std::optional<std::filesystem::path>(second));
    for (const StoreFolderInfo &folder : StoreFolders())
        EXPECT_TRUE(std::filesystem::is_directory(second / folder.directory)) << folder.directory;
    const std::string note = New({"note", "Body=x"});
    EXPECT_TRUE(std::filesystem::exists(second / "notes" / (note + ".ics")));
    EXPECT_EQ(Tool({"list", "notes"}).output, "notes\t" + note + "\t44\n");
    // A relative folder is named by its whole path.
    ASSERT_EQ(Tool({"init", "third", "Wu"}).exitCode, 0);
    EXPECT_EQ(ConfiguredStorePath(), std::optional<std::filesystem::path>(store.folders() / "third"));
}

TEST_F(OutlookstoreTest, TheFaultSeamReachesTheTool)
{
    // The tool gets the variable through the environment it inherits. It is unset right after the
    // run, or later tests in this process would fail as well.
    setenv("ZELKOR_OUTLOOK_FAULT", "open", 1);
    ProgramRun run = Tool({"list"});
    unsetenv("ZELKOR_OUTLOOK_FAULT");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("open failed"), std::string::npos) << run.output;
}
