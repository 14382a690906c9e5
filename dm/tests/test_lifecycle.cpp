// The engine frame: handle slots, bad handles, close and delete, the
// result codes kept for DMGetLastError, and the assertion report.
#include "dm/dm.h"
#include "dm/dmint.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks the rules that hold across calls rather than the contents of records: how many databases
// may be open, which pointers count as handles, and what is left in the files and in the stored
// result code afterwards. Tests share the engine's control block through gpDMCB, so each must
// start from DMInitial and end with no database open. A change passes through append, write and
// flush, and reaches the files at the flush; a close then stamps a database that was changed. The
// last test breaks handle fields on purpose, inside child processes, to see the assertion text.
const DMField kFields[] = {MakeField("Id", DM_FIELD_TYPE_ULONG, 4), MakeField("Name", DM_FIELD_TYPE_CHAR, 16)};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DMInitial(), 0); }
    // The order matters: the count is read through gpDMCB after the databases are closed but
    // before DMTerminate ends this test's use of the engine.
    void TearDown() override
    {
        DMDBCloseAll();
        EXPECT_EQ(gpDMCB->iDBOpened, 0);
        DMTerminate();
    }

    std::string Create(const std::string &name)
    {
        std::string path = dir.file(name);
        EXPECT_EQ(DMDBCreate(path.c_str(), kFields, 2), 0);
        return path;
    }

    TempFolder dir;
};

TEST_F(LifecycleTest, NinthOpenIsRefusedUntilOneCloses)
{
    std::vector<DMCS *> handles;
    for (int i = 0; i < DM_MAX_DBOPENED; ++i) {
        // The string from Create is a temporary that lives until the end of this statement, so its
        // c_str() is valid for the whole DMDBOpen call.
        DMCS *db = DMDBOpen(Create("db" + std::to_string(i) + ".dm").c_str());
        ASSERT_NE(db, nullptr) << i;
        handles.push_back(db);
    }
    // Creating a database takes no slot, so this works even with all of them in use; only the open
    // that follows is refused.
    std::string ninth = Create("ninth.dm");
    EXPECT_EQ(DMDBOpen(ninth.c_str()), nullptr);
    EXPECT_EQ(DMGetLastError(), DMERR_TOO_MANY_DB);
    EXPECT_EQ(DMDBClose(handles[3]), 0);
    DMCS *db = DMDBOpen(ninth.c_str());
    EXPECT_NE(db, nullptr);
    EXPECT_EQ(gpDMCB->iDBOpened, DM_MAX_DBOPENED);
    DMDBCloseAll();
    EXPECT_EQ(gpDMCB->iDBOpened, 0);
    EXPECT_EQ(DMGetLastError(), 0);
}

TEST_F(LifecycleTest, ReadOnlyOpenTakesASlotAndWritesNothing)
{
    std::string path = Create("ro.dm");
    DMCS *db = nullptr;
    ASSERT_EQ(DMOpenDB(path.c_str(), O_RDONLY, &db), 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(gpDMCB->iDBOpened, 1);
    // Append and write succeed on a read-only handle because they only prepare the record in
    // memory. The flush is the first step that touches the files, so it is the one to fail. The
    // .dm keeps its size of 96 bytes, a header and two field entries, and the close still
    // succeeds.
    EXPECT_EQ(DMAppend(db), 0);
    DWORD id = 7;
    EXPECT_EQ(DMWrite(db, 0, &id, 4), 0);
    EXPECT_EQ(DMFlush(db), DMERR_WRITE);
    EXPECT_EQ(DMDBClose(db), 0);
    EXPECT_TRUE(CheckDMDatabase(path).empty()) << JoinViolations(CheckDMDatabase(path));
    EXPECT_EQ(fs::file_size(path), 32u + 2 * 32);
}

TEST_F(LifecycleTest, BadHandlesAreRefusedByEveryCall)
{
    std::string path = Create("h.dm");
    DMCS *stale = DMDBOpen(path.c_str());
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(DMDBClose(stale), 0);
    DMCS *open = DMDBOpen(path.c_str()); // may reuse the freed memory: still a live handle
    // Setting the lowest bit gives an address one byte into a live handle, so a check that merely
    // looks for a pointer near valid memory would accept it. The engine must compare it with the
    // handles it has open.
    DMCS *odd = reinterpret_cast<DMCS *>(reinterpret_cast<uintptr_t>(open) | 1);
    DMCS *bad[] = {nullptr, odd};
    for (DMCS *db : bad) {
        char buffer[64];
        DWORD length = sizeof buffer;
        BYTE type;
        short field;
        EXPECT_EQ(DMSeek(db, 0, DMSEEK_SET), DMERR_BAD_PARAM);
        EXPECT_EQ(DMRead(db, 0, buffer, &length), DMERR_BAD_PARAM);
        // A refused read must leave the caller's length as it was, since a caller could take a
        // changed value for the number of bytes read.
        EXPECT_EQ(length, sizeof buffer);
        EXPECT_EQ(_DMRead_68k(db, 0, buffer, &length), DMERR_BAD_PARAM);
        EXPECT_EQ(DMWrite(db, 0, buffer, 4), DMERR_BAD_PARAM);
        EXPECT_EQ(_DMWrite_68k(db, 0, buffer, 0x0400), DMERR_BAD_PARAM);
        EXPECT_EQ(_DMWrite_68k_Image(db, buffer, sizeof buffer), DMERR_BAD_PARAM);
        EXPECT_EQ(DMAppend(db), DMERR_BAD_PARAM);
        EXPECT_EQ(DMFlush(db), DMERR_BAD_PARAM);
        EXPECT_EQ(DMDelete(db), DMERR_BAD_PARAM);
        EXPECT_EQ(DMGetRecordSize(db), DMERR_BAD_PARAM);
        EXPECT_EQ(DMGetFieldType(db, 0, &type), DMERR_BAD_PARAM);
        EXPECT_EQ(DMGetFieldName(db, 0, buffer), DMERR_BAD_PARAM);
        EXPECT_EQ(DMGetFieldNo(db, "Id", &field), DMERR_BAD_PARAM);
        EXPECT_EQ(DMGetFieldLength(db, 0), 0);
        EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
        EXPECT_EQ(DMGetFieldCount(db), 0);
        EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
        EXPECT_EQ(DMGetRecordCount(db), 0);
        EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
        EXPECT_EQ(DMDBClose(db), DMERR_BAD_PARAM);
    }
    EXPECT_EQ(DMDBClose(open), 0);
    // After its close the pointer is no handle any more.
    EXPECT_EQ(DMDBClose(open), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetRecordCount(open), 0);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM);
}

TEST_F(LifecycleTest, SuccessStoresCodeZeroAndInitialStoresNothing)
{
    std::string path = Create("c.dm");
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(DMSeek(db, 0, DMSEEK_SET), DMERR_NO_RECORD);
    // This nested pair must not disturb the test's own DMInitial: the handle stays usable, and the
    // code of the failed seek is still there to be read. It takes a later successful call to set
    // the code to 0.
    EXPECT_EQ(DMInitial(), 0);
    DMTerminate();
    EXPECT_EQ(DMGetLastError(), DMERR_NO_RECORD);
    EXPECT_EQ(DMAppend(db), 0);
    DWORD id = 1;
    EXPECT_EQ(DMWrite(db, 0, &id, 4), 0);
    EXPECT_EQ(DMFlush(db), 1);
    EXPECT_EQ(DMGetLastError(), 0);
    EXPECT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    EXPECT_EQ(DMGetRecordSize(db), 4);
    EXPECT_EQ(DMGetLastError(), 0);
    EXPECT_EQ(DMGetRecordCount(db), 1);
    EXPECT_EQ(DMGetLastError(), 0);
    EXPECT_EQ(DMDBClose(db), 0);
}

TEST_F(LifecycleTest, CloseWithoutChangesLeavesTheFilesAlone)
{
    std::string path = Create("u.dm");
    std::vector<uint8_t> before = ReadFileBytes(path);
    // Set to a date far from the creation stamp, so even a rewrite of the stamp alone would make
    // the bytes differ. An append with nothing written counts as no change, and the flush returns
    // 0 records.
    FixedClock clock(2030, 1, 2, 3, 4, 5);
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(DMAppend(db), 0);
    EXPECT_EQ(DMFlush(db), 0); // nothing was written: nothing stored
    EXPECT_EQ(DMDBClose(db), 0);
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(LifecycleTest, DeletingTheOnlyRecordStampsAgainAtClose)
{
    std::string path = Create("o.dm");
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    {
        FixedClock clock(2001, 3, 5, 14, 7, 9);
        ASSERT_EQ(DMAppend(db), 0);
        ASSERT_EQ(DMWrite(db, 1, "abc", 3), 0);
        ASSERT_EQ(DMFlush(db), 1);
        ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
        ASSERT_EQ(DMDelete(db), 0);
    }
    // The delete ran under the 2001 clock, so the 2002 date found in bytes 16 to 18 can only come
    // from the close. 2002 is 0x07D2, which leaves 0xD2 as the year byte. Both files are back at
    // the size of an empty database.
    FixedClock clock(2002, 4, 6, 1, 2, 3);
    ASSERT_EQ(DMDBClose(db), 0);
    std::vector<uint8_t> dm = ReadFileBytes(path);
    ASSERT_EQ(dm.size(), 32u + 64);
    EXPECT_EQ(dm[16], 2002 & 0xFF);
    EXPECT_EQ(dm[17], 4);
    EXPECT_EQ(dm[18], 6);
    EXPECT_EQ(fs::file_size(dir.file("o.dat")), 0u);
    EXPECT_TRUE(CheckDMDatabase(path).empty()) << JoinViolations(CheckDMDatabase(path));
}

TEST_F(LifecycleTest, DeleteRemovesBothFiles)
{
    std::string path = Create("del.DM");
    EXPECT_EQ(DMDBDelete(path.c_str()), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(dir.file("del.DAT")));
    EXPECT_EQ(DMDBDelete(path.c_str()), DMERR_BAD_PARAM);
}

std::string g_reported;
// Prints what it was given because EXPECT_DEATH runs its statement in a child process: g_reported
// changes only there, and the parent can see nothing but the child's stderr.
void RecordingReporter(const char *message)
{
    g_reported = message;
    fprintf(stderr, "reporter saw: %s\n", g_reported.c_str());
}

TEST_F(LifecycleTest, BrokenInvariantIsReportedAndEndsTheProgram)
{
    std::string path = Create("a.dm");
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_DEATH(
        {
            db->dwRecordSize = DM_RECORD_MAX_SIZE + 2;
            dm_CheckHandle(db);
        },
        "^Assertion failed: pDMCS->dwRecordSize <= DM_RECORD_MAX_SIZE, file dm, line [0-9]+\n$");
    // Position 5 in a database of 0 records breaks the rule that the pointer may not pass the
    // record count, and an ordinary DMSeek finds it. The pattern also fixes the order: the
    // reporter is called first, then the engine writes its own message and ends.
    EXPECT_DEATH(
        {
            DMSetAssertReporter(RecordingReporter);
            db->lRecordPointer = 5;
            DMSeek(db, 0, DMSEEK_CUR);
        },
        "reporter saw: Assertion failed: pDMCS->lRecordPointer <= pDMCS->dhDB.wNumberOfRecords, file dm, "
        "line [0-9]+\nAssertion failed: pDMCS->lRecordPointer");
    // The parent's handle was never damaged, as both changes were made in the children, so it
    // closes normally.
    EXPECT_EQ(DMDBClose(db), 0);
}

} // namespace
