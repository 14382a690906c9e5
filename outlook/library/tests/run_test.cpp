// A run's start and end through the exports: the user mapping, the tables a
// full start leaves, the marker, the run lock, the registry, Outlook that
// cannot be reached.
#include "outlook/library/tests/support/MirelleTest.h"

#include "outlook/model/Store.h"
#include "platform/codepage.h"
#include "platform/namedlock.h"
#include "platform/registry.h"
#include "testsupport/FileBytes.h"
#include "testsupport/LibraryExports.h"

#include <cstdlib>
#include <set>

namespace fs = std::filesystem;

namespace {

// The start is expected not to create this key, so the test that needs it writes a value there
// first and checks before that it is absent.
constexpr char kAddinKey[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Outlook\\Addins\\ZLKOLK.Connect";
constexpr char kLorvaneKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Lorvane.exe";
const char *const kTables[] = {"Note", "Schedule", "Todo", "Address"};

// The SyncInfo as it went in, with the name field as expected.
SyncInfoBytes WithName(SyncInfoBytes info, const std::string &name)
{
    // The name field is the 20 bytes at 10 to 29. It is cleared before the copy, so a short name
    // leaves no tail of a longer one. A name over 20 bytes would run into the bytes behind the
    // field.
    std::fill(info.begin() + 10, info.begin() + 30, 0);
    std::copy(name.begin(), name.end(), info.begin() + 10);
    return info;
}

class RunTest : public MirelleTest {
protected:
    // Every file below the data folder.
    std::vector<fs::path> DataFiles() const
    {
        std::vector<fs::path> files;
        std::error_code error;
        // The error code overloads keep a missing data folder from throwing. The loop then does
        // not run and the list is empty, which the tests of a failed start compare with.
        for (fs::recursive_directory_iterator entry(folders.DataFolder(), error), end; !error && entry != end;
             entry.increment(error))
            if (entry->is_regular_file())
                files.push_back(entry->path());
        return files;
    }
};

} // namespace

TEST_F(RunTest, AFullStartOnAnEmptyStoreLeavesEmptyTablesAndTheOutlookName)
{
    SyncInfoBytes info;
    // "bob" is not the Outlook user "Wei", so the start returns 1, a full start, and writes the
    // Outlook name into the caller's SyncInfo in place.
    ASSERT_EQ(Start("bob", &info), 1);
    EXPECT_EQ(info, WithName(MakeSyncInfo("bob"), "Wei"));
    const fs::path marker = SyncFolder() / "SyNCHK";
    EXPECT_TRUE(fs::is_regular_file(marker));
    EXPECT_EQ(fs::file_size(marker), 0u);
    End();

    EXPECT_FALSE(fs::exists(marker));
    for (const char *table : kTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(MapRows(TableFolder(table)), std::vector<MapRowSeen>{});
        EXPECT_EQ(ChangeRows(TableFolder(table)), std::vector<ChangeRowSeen>{});
    }
    // ID.dat holds the last id given as a little-endian number, here 0x80000000, so the first item
    // gets 0x80000001. Only Note and Schedule have this file after a full start.
    EXPECT_EQ(ReadBytes(TableFolder("Note") / "ID.dat"), (Bytes{0x00, 0x00, 0x00, 0x80}));
    EXPECT_EQ(ReadBytes(TableFolder("Schedule") / "ID.dat"), (Bytes{0x00, 0x00, 0x00, 0x80}));
    EXPECT_FALSE(fs::exists(TableFolder("Todo") / "ID.dat"));
    EXPECT_FALSE(fs::exists(TableFolder("Address") / "ID.dat"));
}

TEST_F(RunTest, TheSameUserIsTheOutlookNameByteForByte)
{
    struct Case {
        // Result 0 means the same user and 1 another one. Case, a trailing blank and an empty name
        // each count as a difference. The 20-byte name fills the whole field, so its end must be
        // found without a NUL.
        std::string given;
        int32_t result;
    };
    const Case cases[] = {
        {"Wei", 0},
        {"wei", 1},
        {"Wei ", 1},
        {"", 1},
        {"WeiWeiWeiWeiWeiWeiWe", 1},  // 20 bytes, no NUL
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        SyncInfoBytes info;
        EXPECT_EQ(Start(c.given, &info), c.result);
        // With result 0 the SyncInfo must come back exactly as it went in. With 1 only the name
        // field may differ.
        EXPECT_EQ(info, c.result == 0 ? MakeSyncInfo(c.given) : WithName(MakeSyncInfo(c.given), "Wei"));
        End();
    }
}

TEST_F(RunTest, ALongOutlookNameIsWrittenCutAndThenKnown)
{
    struct Case {
        std::string utf8;
        // The field's 20 bytes must include a NUL, which leaves 19 for the name. Nine two-byte
        // characters take 18, and a tenth would need byte 20, so it is dropped whole and not
        // split.
        size_t keptBytes;  // of its code page 936 form
    };
    const Case cases[] = {
        {"Abcdefghijklmnopqrstuv", 19},                     // 22 bytes
        {"\xE5\xBC\xA0\xE4\xB8\x89\xE6\x9D\x8E\xE5\x9B\x9B\xE7\x8E\x8B\xE4\xBA\x94\xE8\xB5\xB5\xE5\x85\xAD"
         "\xE9\x92\xB1\xE4\xB8\x83x",
         18},  // ten two-byte characters and one more: the tenth does not fit
    };
    for (const Case &c : cases) {
        const std::string cp936 = Utf8ToCp936(c.utf8).bytes;
        SCOPED_TRACE(cp936.size());
        // The kept length, 19 or 18, goes into the folder name so that each case gets a store of
        // its own.
        const fs::path other = folders / ("store" + std::to_string(c.keptBytes));
        ASSERT_EQ(RunOutlookStore({"init", other.string(), c.utf8}, folders.path()), 0);

        SyncInfoBytes info;
        ASSERT_EQ(Start("bob", &info), 1);
        End();
        EXPECT_EQ(info, WithName(MakeSyncInfo("bob"), cp936.substr(0, c.keptBytes)));
        // This passes the returned bytes straight back. The comparison must cut Outlook's long
        // name in the same way as the write did, or each later run would be a full start again.
        EXPECT_EQ(mirelle->SyncStart(info.data(), nullptr), 0) << "the name as written is the same user";
        End();
    }
}

TEST_F(RunTest, WithoutAStoreTheStartFailsAndWritesNothing)
{
    // Without this key no store is found. The start has to fail with -2 before it writes anything,
    // and the SyncInfo, the data folder and the lock show that.
    ASSERT_TRUE(RegistryRemoveKey(Outlook::OUTLOOK_APP_PATHS_KEY));
    SyncInfoBytes info;
    EXPECT_EQ(Start("bob", &info), -2);
    EXPECT_EQ(info, MakeSyncInfo("bob"));
    EXPECT_EQ(DataFiles(), std::vector<fs::path>{});
    EXPECT_FALSE(IsNamedLockHeld("QuaylinkWithOutlook"));
    End();
    EXPECT_EQ(DataFiles(), std::vector<fs::path>{});
}

TEST_F(RunTest, AnOutlookThatFailsToConnectEndsTheStartWithAWholeEnd)
{
    for (const char *fault : {"namespace", "logon", "folder=240", "user", "username"}) {
        SCOPED_TRACE(fault);
        // The fault is set before the host is created and the run started, so that both happen
        // under it.
        setenv("ZELKOR_OUTLOOK_FAULT", fault, 1);
        HostProcess host(store);
        ASSERT_TRUE(host.Ready());
        SyncInfoBytes info;
        EXPECT_EQ(Start("bob", &info), -2);
        EXPECT_EQ(info, MakeSyncInfo("bob"));
        // The end ran: Outlook, not open before, is closed again.
        EXPECT_TRUE(host.Ended(std::chrono::seconds(30)));
        EXPECT_FALSE(fs::exists(SyncFolder() / "SyNCHK"));
        EXPECT_FALSE(IsNamedLockHeld("QuaylinkWithOutlook"));
        EXPECT_EQ(mirelle->SendAll(1), 0) << "no run is open";
        End();
    }
    // One failure fewer than the readiness loop takes: the run goes on.
    setenv("ZELKOR_OUTLOOK_FAULT", "folder=239", 1);
    // Together with "folder=240" above this pins the limit: 240 failures end the start with -2,
    // while after 239 the next attempt still succeeds.
    EXPECT_EQ(Start("bob"), 1);
    End();
    // The environment belongs to the whole process, so a fault left set would reach the tests that
    // run after this one.
    unsetenv("ZELKOR_OUTLOOK_FAULT");
}

TEST_F(RunTest, TheRunHoldsTheRunLockAndTheMarkerUntilItsEnd)
{
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_TRUE(IsNamedLockHeld("QuaylinkWithOutlook"));
    EXPECT_TRUE(fs::exists(SyncFolder() / "SyNCHK"));
    End();
    EXPECT_FALSE(IsNamedLockHeld("QuaylinkWithOutlook"));
    EXPECT_FALSE(fs::exists(SyncFolder() / "SyNCHK"));
}

TEST_F(RunTest, AStartWhileAnotherHoldsTheRunLockFails)
{
    NamedLock other("QuaylinkWithOutlook");
    ASSERT_TRUE(other.TryLock());
    EXPECT_EQ(Start("bob"), -2);
    EXPECT_FALSE(fs::exists(SyncFolder() / "SyNCHK"));
    // The missing Note folder shows that the lock is tried before any table is made. A refused
    // start must not touch the tables of the run that holds the lock.
    EXPECT_FALSE(fs::exists(TableFolder("Note")));
    other.Release();
    EXPECT_EQ(Start("bob"), 1);
}

TEST_F(RunTest, LoadBehaviorGoesOnlyIntoAnExistingAddinKey)
{
    ASSERT_EQ(Start("bob"), 1);
    End();
    EXPECT_FALSE(RegistryKeyExists(kAddinKey));

    ASSERT_TRUE(RegistryWriteInt(kAddinKey, "LoadBehavior", 2));
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(RegistryReadInt(kAddinKey, "LoadBehavior"), 3);
    // The value is put back to 2 while the run is open, so the 3 read after the end can only come
    // from the end itself.
    ASSERT_TRUE(RegistryWriteInt(kAddinKey, "LoadBehavior", 2));
    End();
    EXPECT_EQ(RegistryReadInt(kAddinKey, "LoadBehavior"), 3);
}

TEST_F(RunTest, TheSyncFolderLiesInTheDesktopsInstallFolderWhenOneIsNamed)
{
    const fs::path installed = folders / "Lorvane";
    ASSERT_TRUE(RegistryWriteString(kLorvaneKey, "Path", installed.string()));
    ASSERT_EQ(Start("bob"), 1);
    End();
    // The install folder was not created by the test, so the start has to make the whole path
    // below the one the registry names.
    EXPECT_TRUE(fs::exists(installed / "QuaylinkWithOutlook" / "Note" / "MapID.dm"));
    EXPECT_FALSE(fs::exists(SyncFolder()));
    EXPECT_EQ(RegistryReadString(kLorvaneKey, "Path"), installed.string());
    // The desktop's key is only read: its path is unchanged and no second value has appeared
    // beside it.
    EXPECT_EQ(RegistryValueNames(kLorvaneKey), std::vector<std::string>{"Path"});
}

TEST_F(RunTest, TableExportsOutsideARunOrWithNullPointersGiveNothing)
{
    const Bytes note = NoteRecord(0x10, "a", 1);
    uint32_t length = 7;
    // The pointer starts out non-null, so the null seen after GetFromPC proves that the call
    // cleared it.
    const uint8_t *block = note.data();
    auto outside = [&] {
        EXPECT_EQ(SetToPC(1, 3, note), 0);
        EXPECT_EQ(mirelle->GetFromPC(&length, &block, 1, 3), 0);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(mirelle->GetOK(1, 3), 0);
        EXPECT_EQ(mirelle->SendAll(1), 0);
        mirelle->CheckScheduleException();
    };
    // The same calls are made before any run and again after two ends in a row. An end without an
    // open run must therefore do no harm.
    outside();
    End();
    End();
    outside();

    ASSERT_EQ(Start("bob"), 1);
    EXPECT_EQ(mirelle->SyncStart(nullptr, nullptr), -2);
    ASSERT_EQ(Start("Wei"), 0) << "a start over an open run ends it first";
    EXPECT_EQ(mirelle->SetToPC(uint32_t(note.size()), nullptr, 1, 3), 0);
    EXPECT_EQ(mirelle->SetToPC(0, note.data(), 1, 3), 0);
    EXPECT_EQ(mirelle->GetFromPC(nullptr, &block, 1, 1), 0);
    EXPECT_EQ(mirelle->GetFromPC(&length, nullptr, 1, 1), 0);
    for (uint16_t table : {0, 3, 5, 7, 0xFFFF}) {
        SCOPED_TRACE(table);
        // Cleared on each pass, so that a non-null pointer afterwards was set by this very call,
        // though its result is 0.
        block = nullptr;
        EXPECT_EQ(SetToPC(table, 1, DeletedIDs(table, {1})), 0);
        EXPECT_EQ(mirelle->GetFromPC(&length, &block, table, 1), 0);
        EXPECT_NE(block, nullptr) << "the current block all the same";
        EXPECT_EQ(mirelle->GetOK(table, 1), 0);
        EXPECT_EQ(mirelle->SendAll(table), 0);
    }
    // The low 16 bits of 0x10003 are 3, a valid kind. The case fails if the kind is cut to 16 bits
    // before it is checked.
    for (uint32_t kind : {0u, 4u, 0x10003u}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(SetToPC(1, kind, note), 0);
        EXPECT_EQ(mirelle->GetFromPC(&length, &block, 1, kind), 0);
        EXPECT_EQ(mirelle->GetOK(1, kind), 0);
    }
    EXPECT_EQ(MapRows(TableFolder("Note")), std::vector<MapRowSeen>{}) << "nothing applied";
    End();
    End();
}

TEST(MirelleExports, TheNineExportsAreAllTheLibraryDefines)
{
    // The sets are compared as a whole, so an internal symbol that leaks out fails the test just
    // as a missing export does.
    const std::set<std::string> expected = {
        "MySyncStart", "MySyncEnd",    "MySyncSetToPC",    "MySyncGetFromPC",          "MySyncGetOK",
        "MySendAll",   "MyGetOutlook", "MyReleaseOutlook", "MyCheckScheduleException",
    };
    EXPECT_EQ(ExportedSymbols(MIRELLE_LIBRARY_PATH), expected);
}
