// OutlookHost as a process: its start and shutdown, the add-ins it loads,
// the store's item events whoever changes the files, and the fence.
#include "outlook/host/tests/support/HostFixture.h"
#include "outlook/model/AddIn.h"
#include "outlook/model/NoteItem.h"
#include "outlook/model/Store.h"
#include "platform/registry.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// The part before the dot names the library: TestAddIn.Connect is served by libTestAddIn.so, as
// Missing.Connect below is looked for in libMissing.so.
const std::string kAddIn = "TestAddIn.Connect";

// Prepares a store, a program folder with the test add-in and its registration, but starts no
// host. A test can therefore register more add-ins or set TESTADDIN_FAIL first, and then call
// StartHost.
class HostProcessTest : public HostFixture {
protected:
    void SetUp() override
    {
        programs.Add(TESTADDIN_PATH);
        Register(kAddIn, kLoadAtStartup);
        // Must be set before StartHost: the host takes its environment from this process when it
        // is started, and the add-in reads the variable there.
        setenv("TESTADDIN_RECORD", record.path().c_str(), 1);
    }
    void TearDown() override
    {
        // The variables belong to the test process and would otherwise reach the hosts of later
        // tests.
        unsetenv("TESTADDIN_RECORD");
        unsetenv("TESTADDIN_FAIL");
    }

    static void Register(const std::string &progId, int loadBehavior)
    {
        // A failed ASSERT leaves only this function; the calling test is marked as failed but goes
        // on.
        ASSERT_TRUE(RegistryWriteInt(AddInKey(progId), "LoadBehavior", loadBehavior));
    }

    // The host ends by itself within the bound, with that exit code.
    void ExpectExit(int code)
    {
        // Guards the dereference below. A host that does not end in time gives an empty optional
        // and one killed by a signal gives -1, so neither passes for an exit code of 0 or 1.
        ASSERT_TRUE(host);
        EXPECT_EQ(host->WaitForExit(), std::optional<int>(code)) << Errors();
    }

    // Lies beside the store's folders and not in a watched one, so the recording raises no events
    // itself.
    RecordFile record{store.folders() / "addin.txt"};
};

// What a host started without arguments records for one add-in. "explorers=1 active=yes" requires
// that the explorer is open before the add-ins are connected.
const std::vector<std::string> kStartLines = {
    kAddIn + " OnConnection mode=1 progid=" + kAddIn + " explorers=1 active=yes",
    kAddIn + " OnStartupComplete",
};
// The order counts, as the lists are compared whole: shutdown is announced, then the add-in is
// disconnected, and only after its object is deleted is the library asked whether it can be
// unloaded.
const std::vector<std::string> kShutdownLines = {
    kAddIn + " OnBeginShutdown",
    kAddIn + " OnDisconnection mode=0",
    "DllCanUnloadNow alive=0",
};

} // namespace

TEST_F(HostProcessTest, TheHostConnectsItsAddInsAndShutsThemDownAtQuit)
{
    StartHost();
    // Read without any wait, so this also checks that the startup calls are done by the time the
    // host says it is ready.
    EXPECT_EQ(record.TakeNew(), kStartLines);
    EXPECT_EQ(host->Command("quit"), "ok quitting");
    ExpectExit(0);
    EXPECT_EQ(record.TakeNew(), kShutdownLines);
    EXPECT_FALSE(RunningHost(store.path()));
}

TEST_F(HostProcessTest, ASignalShutsTheHostDownAsQuitDoes)
{
    // Each round starts a new host on the same store after the last one has ended. The record file
    // grows across the rounds, and TakeNew gives only the lines of the current one.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        StartHost();
        EXPECT_EQ(record.TakeNew(), kStartLines) << signal;
        ASSERT_EQ(kill(host->pid(), signal), 0);
        ExpectExit(0);
        EXPECT_EQ(record.TakeNew(), kShutdownLines) << signal;
    }
}

TEST_F(HostProcessTest, WithoutAnExplorerTheAddInsFindNone)
{
    StartHost({"--no-explorer"});
    // at() throws when nothing was recorded, which fails the test instead of reading past the end.
    EXPECT_EQ(record.TakeNew().at(0), kAddIn + " OnConnection mode=1 progid=" + kAddIn + " explorers=0 active=no");
    EXPECT_EQ(host->Command("close-explorer"), "error: No explorer is open.");
}

TEST_F(HostProcessTest, TheEndOfTheInputLeavesTheHostRunning)
{
    StartHost();
    record.TakeNew();
    host->CloseInput();
    // The expected line "ItemAdd 12 n 44" is the folder number of Notes, the file name without its
    // extension, and the class of a note.
    store.Plant(olFolderNotes, "n.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VJOURNAL\r\nUID:n\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n");
    Settle();  // it still watches its store
    EXPECT_EQ(record.TakeNew(), std::vector<std::string>{kAddIn + " ItemAdd 12 n 44"});
    EXPECT_EQ(RunningHost(store.path()), std::optional<pid_t>(host->pid()));
    // The input is closed, so quit can no longer be sent and a signal has to end the host.
    ASSERT_EQ(kill(host->pid(), SIGTERM), 0);
    ExpectExit(0);
}

// Next to the two add-ins that load, there is one for each way not to: Later has another load
// behavior, Missing has no library, and Unknown has a library that does not serve its ProgID.
TEST_F(HostProcessTest, OnlyAddInsLoadedAtStartAreLoadedEachFromItsLibraryBesideTheHost)
{
    Register("TestAddIn.Second", kLoadAtStartup);
    Register("TestAddIn.Later", 2);
    Register("Missing.Connect", kLoadAtStartup);
    Register("TestAddIn.Unknown", kLoadAtStartup);
    StartHost();
    // The calls go in rounds: every add-in is connected before the first one hears that the
    // startup is complete.
    const std::vector<std::string> expected = {
        kAddIn + " OnConnection mode=1 progid=" + kAddIn + " explorers=1 active=yes",
        "TestAddIn.Second OnConnection mode=1 progid=TestAddIn.Second explorers=1 active=yes",
        kAddIn + " OnStartupComplete",
        "TestAddIn.Second OnStartupComplete",
    };
    EXPECT_EQ(record.TakeNew(), expected);
    const std::string errors = Errors();
    EXPECT_NE(errors.find("cannot load the add-in Missing.Connect: cannot load " + (programs.path() / "libMissing.so").string()),
              std::string::npos)
        << errors;
    // The result is the kAddInClassNotAvailable that DllGetClassObject returns for a ProgID it
    // does not serve.
    EXPECT_NE(errors.find("DllGetClassObject of the add-in TestAddIn.Unknown returned 0x80040111."), std::string::npos)
        << errors;
    // The library does not serve TestAddIn.Later either, so an attempt to load it would have left
    // an error naming it.
    EXPECT_EQ(errors.find("TestAddIn.Later"), std::string::npos) << errors;
}

TEST_F(HostProcessTest, AnAddInWhoseConnectionFailsIsDroppedAndTheHostRunsOn)
{
    const struct {
        const char *fail;
        const char *report;
    } cases[] = {
        {"OnConnection", "OnConnection of the add-in TestAddIn.Connect returned 0x80004005."},
        {"throw:OnConnection", "OnConnection of the add-in TestAddIn.Connect threw: OnConnection was told to throw."},
    };
    for (const auto &one : cases) {
        // Set before the start in each round, as the running host would not see a later change.
        setenv("TESTADDIN_FAIL", one.fail, 1);
        StartHost();
        EXPECT_NE(Errors().find(one.report), std::string::npos) << Errors();
        EXPECT_EQ(host->Command("quit"), "ok quitting");
        ExpectExit(0);
        // Connected and dropped: no start completed, no shutdown.
        const std::vector<std::string> expected = {
            kAddIn + " OnConnection mode=1 progid=" + kAddIn + " explorers=1 active=yes",
            "DllCanUnloadNow alive=0",
        };
        EXPECT_EQ(record.TakeNew(), expected) << one.fail;
    }
}

// The add-in records a call before it throws, so the record looks like that of an ordinary
// shutdown; only standard error shows the failure. OnDisconnection must still follow.
TEST_F(HostProcessTest, AFailingShutdownCallStillEndsTheHostInOrder)
{
    setenv("TESTADDIN_FAIL", "throw:OnBeginShutdown", 1);
    StartHost();
    record.TakeNew();
    EXPECT_EQ(host->Command("quit"), "ok quitting");
    ExpectExit(0);
    EXPECT_EQ(record.TakeNew(), kShutdownLines);
    EXPECT_NE(Errors().find("OnBeginShutdown of the add-in TestAddIn.Connect threw"), std::string::npos) << Errors();
}

TEST_F(HostProcessTest, ASecondHostOnTheStoreEndsWithAMessage)
{
    StartHost();
    // Started with the same registry, the second program finds the same store and has to give way
    // to the first host.
    ProgramRun second = RunProgram({programs.Host().string()}, store.folders().path());
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.output.find("another host (process " + std::to_string(host->pid()) + ") runs on the store " +
                                 store.path().string()),
              std::string::npos)
        << second.output;
    EXPECT_EQ(RunningHost(store.path()), std::optional<pid_t>(host->pid()));
    EXPECT_EQ(host->Command("deactivate"), "error: No inspector is open.");  // the first runs on
}

TEST_F(HostProcessTest, WithoutAStoreOrWithWrongArgumentsTheHostEndsWithAMessage)
{
    // Only "--no-explorer" is an option, so this one brings up the usage message.
    ProgramRun usage = RunProgram({programs.Host().string(), "--explorer"}, store.folders().path());
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_NE(usage.output.find("usage: OutlookHost"), std::string::npos) << usage.output;
    // Without this key the host cannot find its store, so the second run gets past its arguments
    // and fails there.
    ASSERT_TRUE(RegistryRemoveKey(OUTLOOK_APP_PATHS_KEY));
    ProgramRun noStore = RunProgram({programs.Host().string()}, store.folders().path());
    EXPECT_EQ(noStore.exitCode, 1);
    EXPECT_NE(noStore.output.find("No store is set up"), std::string::npos) << noStore.output;
    // The add-in makes the record file with its first line, so no lines means that it was not
    // called.
    EXPECT_TRUE(FileLines(record.path()).empty()) << "no add-in was loaded";
}

TEST_F(HostProcessTest, AFailingRegistrationEndsWithItsResult)
{
    for (const char *option : {"--register", "--unregister"}) {
        // The option takes the library's short name: TestAddIn becomes libTestAddIn.so, whose
        // register and unregister functions both return kAddInFail.
        ProgramRun run = RunProgram({programs.Host().string(), option, "TestAddIn"}, store.folders().path());
        EXPECT_EQ(run.exitCode, 1) << option;
        EXPECT_NE(run.output.find(" of libTestAddIn.so failed: 0x80004005."), std::string::npos) << run.output;
    }
}

TEST_F(HostProcessTest, ItemEventsComeOfWhateverChangesTheFiles)
{
    StartHost();
    record.TakeNew();
    const std::string prefix = kAddIn + " ";
    // The model in another process (this one).
    auto app = store.Open();
    // The note is made and saved by this process, so the host can learn of it only from the
    // store's files.
    auto note = std::dynamic_pointer_cast<NoteItem>(app->CreateItem(olNoteItem));
    note->SetBody("one");
    note->Save();
    // Settle returns only after the host has raised the events of all changes before it. The exact
    // comparisons depend on that, and so do the checks that nothing came.
    Settle();
    EXPECT_EQ(record.TakeNew(), std::vector<std::string>{prefix + "ItemAdd 12 " + note->EntryID() + " 44"});
    note->SetBody("two");
    note->Save();
    Settle();
    EXPECT_EQ(record.TakeNew(), std::vector<std::string>{prefix + "ItemChange 12 " + note->EntryID() + " 44"});
    // The host's own inspector.
    EXPECT_EQ(host->Command("inspect " + note->EntryID()), "ok inspecting " + note->EntryID() + " (class 44)");
    EXPECT_EQ(host->Command("set Body three"), "ok Body set, not saved");
    Settle();
    EXPECT_TRUE(record.TakeNew().empty()) << "nothing saved yet";
    EXPECT_EQ(host->Command("save"), "ok saved " + note->EntryID());
    Settle();
    // The host's own save is heard once, as a change of the file, just like a save from outside.
    EXPECT_EQ(record.TakeNew(), std::vector<std::string>{prefix + "ItemChange 12 " + note->EntryID() + " 44"});
    // A copy by hand, and a file that does not parse (nothing).
    store.Plant(olFolderContacts, "bad.vcf", "BEGIN:VCARD\r\n");
    const std::filesystem::path card = store.folders() / "li.vcf";
    // Written outside the watched folders first, so the copy is the one change the host sees. The
    // unnamed stream is closed at the end of this statement, so the card is complete before it is
    // copied.
    std::ofstream(card) << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Li\r\nN:Li;;;;\r\nEND:VCARD\r\n";
    std::filesystem::copy_file(card, store.Folder(olFolderContacts) / "li.vcf");
    Settle();
    // A single line for two new files: bad.vcf has no end and raises nothing.
    EXPECT_EQ(record.TakeNew(), std::vector<std::string>{prefix + "ItemAdd 10 li 40"});
    // A move to Deleted Items.
    note->Delete();
    Settle();
    // The move raises only the addition to Deleted Items (folder 3); Notes reports nothing for the
    // file that left it.
    EXPECT_EQ(record.TakeNew(), std::vector<std::string>{prefix + "ItemAdd 3 " + note->EntryID() + " 44"});
}

TEST_F(HostProcessTest, ABurstOfFilesIsRaisedOncePerFile)
{
    StartHost();
    record.TakeNew();
    const int files = 300;
    // Numbering from 1000 gives all names four digits, so their order by name is the order in
    // which they are made. The expected order then holds even if the host had to list the folder
    // anew. The UIDs run from t0 and differ from the file names, which shows that the ids in the
    // record come from the names.
    for (int i = 0; i < files; ++i)
        store.Plant(olFolderTasks, "t" + std::to_string(1000 + i) + ".ics",
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VTODO\r\nUID:t" + std::to_string(i) +
                        "\r\nDTSTAMP:20020101T000000Z\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    Settle();
    std::vector<std::string> lines = record.TakeNew();
    // An ASSERT, since the loop below indexes the lines and must not run when there are fewer.
    ASSERT_EQ(lines.size(), size_t(files));
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(lines[size_t(i)], kAddIn + " ItemAdd 13 t" + std::to_string(1000 + i) + " 48");
}

TEST_F(HostProcessTest, TheFenceIsAnsweredAndLeavesNothingBehind)
{
    StartHost();
    // Repeated because a fence left behind, or one still noted in the host, would show only in the
    // next round.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(SettleHost(store.path())) << round;
        EXPECT_FALSE(std::filesystem::exists(store.path() / HOST_FENCE_NAME));
    }
}
