// The PC's edited and new records sent from its change log one by one, each
// row removed only once acknowledged: checked on the blocks handed out, the
// change-log rows and the tables afterwards.
#include "sync/Function.h"

#include "dm/tests/support/dmfields.h"
#include "platform/assertion.h"
#include "sync/tests/SendTestSupport.h"

#include <string>

namespace {

const Bytes kSeven = NoteImage(7, "seven");
const Bytes kEight = NoteImage(8, "eight", 2);
const Bytes kNew = NoteImage(0x80000001, "new on the PC");

std::vector<std::string> g_assertions;

void KeepAssertion(const std::string &message)
{
    g_assertions.push_back(message);
}

class SendRecordsTest : public SendTest {
protected:
    void TearDown() override
    {
        SetAssertionReporter(nullptr);
        SendTest::TearDown();
    }
};

TEST_F(SendRecordsTest, EditedRecordsInTurnThenNewOnes)
{
    MakeRecords(PIM_NOTE, {kSeven, kNew, kEight});
    MakeLog(PIM_NOTE, {{EDITED_TABLE, 7}, {NEW_TABLE, 0x80000001}, {EDITED_TABLE, 8}});

    Sent sent = Get(PIM_NOTE, EDITED_TABLE);
    EXPECT_EQ(sent.result, 1);
    EXPECT_EQ(sent.block, kSeven);
    EXPECT_EQ(sent.length, kSeven.size());
    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), 1);
    sent = Get(PIM_NOTE, EDITED_TABLE);
    EXPECT_EQ(sent.block, kEight);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), 1);
    sent = Get(PIM_NOTE, EDITED_TABLE);
    EXPECT_EQ(sent.result, 0);
    EXPECT_EQ(sent.length, 0u);

    sent = Get(PIM_NOTE, NEW_TABLE);
    EXPECT_EQ(sent.result, 1);
    EXPECT_EQ(sent.block, kNew);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, NEW_TABLE), 1);
    EXPECT_EQ(Get(PIM_NOTE, NEW_TABLE).result, 0);

    EXPECT_EQ(LogRows(user, PIM_NOTE), Log{});
    EXPECT_EQ(StoredImages(PIM_NOTE), (Images{kSeven, kNew, kEight}));
    EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
}

TEST_F(SendRecordsTest, AfterSendAllNewRecordsGoInLogOrder)
{
    MakeRecords(PIM_NOTE, {NoteImage(40, "a"), NoteImage(30, "b"), NoteImage(20, "c")});
    ASSERT_EQ(SendAll(PIM_NOTE), 1);

    EXPECT_EQ(SendAllOfKind(PIM_NOTE, NEW_TABLE), (std::vector<uint32_t>{0x80000001, 0x80000002, 0x80000003}));
    EXPECT_EQ(LogRows(user, PIM_NOTE), Log{});
    // The last row removed takes the log's data file with it.
    EXPECT_EQ(fs::file_size(Module(PIM_NOTE) / "Modify.dat"), 0u);
}

// A row whose record was deleted without logging, or whose id two records
// hold: nothing is sent, the row goes, and the next call sends the next row.
struct UnsendableCase {
    const char *name;
    Images records;
};

void PrintTo(const UnsendableCase &unsendable, std::ostream *out)
{
    *out << unsendable.name;
}

class UnsendableRowTest : public SendRecordsTest, public testing::WithParamInterface<UnsendableCase> {};

TEST_P(UnsendableRowTest, RowIsDroppedAndTheNextOneSent)
{
    MakeRecords(PIM_NOTE, GetParam().records);
    MakeLog(PIM_NOTE, {{EDITED_TABLE, 9}, {EDITED_TABLE, 7}});

    const Sent dropped = Get(PIM_NOTE, EDITED_TABLE);
    EXPECT_EQ(dropped.result, 0);
    EXPECT_EQ(dropped.length, kUntouchedLength);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), 0);
    const Sent next = Get(PIM_NOTE, EDITED_TABLE);
    EXPECT_EQ(next.result, 1);
    EXPECT_EQ(next.block, kSeven);
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{EDITED_TABLE, 7}}));
    EXPECT_EQ(StoredImages(PIM_NOTE), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnsendableRowTest,
                         testing::Values(UnsendableCase{"missing", {kSeven}},
                                         UnsendableCase{"doubled", {NoteImage(9, "one"), kSeven, NoteImage(9, "two")}}),
                         [](const testing::TestParamInfo<UnsendableCase> &info) { return std::string(info.param.name); });

TEST_F(SendRecordsTest, BrokenRunLeavesTheRowForTheNextRun)
{
    MakeRecords(PIM_NOTE, {kSeven});
    MakeLog(PIM_NOTE, {{EDITED_TABLE, 7}});
    EXPECT_EQ(Get(PIM_NOTE, EDITED_TABLE).block, kSeven);
    SyncEnd();  // no acknowledgement came

    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{EDITED_TABLE, 7}}));
    EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
    StartKnownRun();
    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), 0);  // nothing handed out in this run
    EXPECT_EQ(Get(PIM_NOTE, EDITED_TABLE).block, kSeven);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), 1);
    EXPECT_EQ(LogRows(user, PIM_NOTE), Log{});
}

TEST_F(SendRecordsTest, AcknowledgementRemovesOnlyTheRowSent)
{
    MakeRecords(PIM_NOTE, {kSeven, kEight});
    MakeLog(PIM_NOTE, {{EDITED_TABLE, 7}, {EDITED_TABLE, 8}});

    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), 0);  // nothing handed out yet
    EXPECT_EQ(Get(PIM_NOTE, EDITED_TABLE).block, kSeven);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, NEW_TABLE), 0);  // not the kind handed out
    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), 0);  // that block's acknowledgement has passed
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{EDITED_TABLE, 7}, {EDITED_TABLE, 8}}));

    // The row sent is gone by the time its acknowledgement comes.
    EXPECT_EQ(Get(PIM_NOTE, EDITED_TABLE).block, kSeven);
    MakeLog(PIM_NOTE, {{EDITED_TABLE, 8}});
    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), 0);
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{EDITED_TABLE, 8}}));
}

TEST_F(SendRecordsTest, NothingOutsideARunOrATable)
{
    MakeRecords(PIM_NOTE, {kSeven});
    MakeLog(PIM_NOTE, {{EDITED_TABLE, 7}});
    for (uint16_t table : {0, 7, 0xFFFF}) {
        EXPECT_EQ(Get(table, EDITED_TABLE).result, 0) << table;
        EXPECT_EQ(SyncGetOK(table, EDITED_TABLE), 0) << table;
    }
    EXPECT_EQ(Get(PIM_NOTE, 4).result, 0);
    EXPECT_EQ(Get(PIM_NOTE, 0).result, 0);
    EXPECT_EQ(Get(PIM_SCHEDULE, EDITED_TABLE).result, 0);  // no folder, no table
    EXPECT_FALSE(fs::exists(Module(PIM_SCHEDULE) / "Schedule.dm"));
    SyncEnd();
    EXPECT_EQ(Get(PIM_NOTE, EDITED_TABLE).result, 0);
    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), 0);
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{EDITED_TABLE, 7}}));
}

TEST_F(SendRecordsTest, DamagedChangeLogGivesFailureAndChangesNothing)
{
    MakeRecords(PIM_NOTE, {kSeven});
    const Bytes garbage(300, 0x5A);
    WriteBytes(Module(PIM_NOTE) / MODIFY_DM_NAME, garbage);
    SetAssertionReporter(KeepAssertion);
    g_assertions.clear();

    EXPECT_EQ(Get(PIM_NOTE, EDITED_TABLE).result, -1);
    ASSERT_EQ(g_assertions.size(), 1u);
    EXPECT_EQ(g_assertions[0].rfind("Assertion failed: lFuncRetValue >= 0, file ", 0), 0u) << g_assertions[0];
    EXPECT_EQ(SyncGetOK(PIM_NOTE, EDITED_TABLE), -1);
    EXPECT_EQ(Get(PIM_NOTE, DELETED_TABLE).result, -1);
    EXPECT_EQ(ReadBytes(Module(PIM_NOTE) / MODIFY_DM_NAME), garbage);
    EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
    EXPECT_EQ(StoredImages(PIM_NOTE), Images{kSeven});
}

// Both directions of one table in the state machine's order: the handheld's
// deletion, edit and new record stored, then the PC's deletion and new
// records sent, each acknowledged.
class BothWaysTest : public SendRecordsTest {
protected:
    // The PC's side before the run: two records of its own (one new, one
    // edited), one the handheld deletes, one deletion logged.
    void MakePCSide()
    {
        MakeRecords(PIM_NOTE, {NoteImage(0x80000001, "pc-new"), NoteImage(7, "pc-edit"), NoteImage(9, "nine")});
        MakeLog(PIM_NOTE, {{NEW_TABLE, 0x80000001}, {EDITED_TABLE, 7}, {DELETED_TABLE, 0x80000002}});
        WriteBytes(Module(PIM_NOTE) / ID_FILE_NAME, {0x02, 0x00, 0x00, 0x80, 0x01, 0x01});
    }

    // The whole turn; endEachCall closes the files after every call, as a
    // data layer that keeps nothing open between calls would.
    void RunTurn(bool endEachCall)
    {
        const auto step = [&] {
            if (endEachCall)
                EndTableTurn();
        };
        EXPECT_EQ(Apply(PIM_NOTE, DELETED_TABLE, DeletedIdsBlock(PIM_NOTE, {9})), 1);
        step();
        EXPECT_EQ(Apply(PIM_NOTE, EDITED_TABLE, NoteImage(7, "hh-edit")), 1);
        step();
        EXPECT_EQ(Apply(PIM_NOTE, NEW_TABLE, NoteImage(0x100, "hh-new")), 1);
        step();

        const Sent deleted = Get(PIM_NOTE, DELETED_TABLE);
        EXPECT_EQ(deleted.block, DeletedIdsBlock(PIM_NOTE, {0x80000002}));
        step();
        EXPECT_EQ(SyncGetOK(PIM_NOTE, DELETED_TABLE), 1);
        step();
        EXPECT_EQ(Get(PIM_NOTE, EDITED_TABLE).result, 0);
        step();
        std::vector<Bytes> sentNew;
        for (Sent sent = Get(PIM_NOTE, NEW_TABLE); sent.result == 1 && sentNew.size() < 10;
             sent = Get(PIM_NOTE, NEW_TABLE)) {
            sentNew.push_back(sent.block);
            step();
            EXPECT_EQ(SyncGetOK(PIM_NOTE, NEW_TABLE), 1);
            step();
        }
        EXPECT_EQ(sentNew, (Images{NoteImage(0x80000001, "pc-new"), NoteImage(0x80000003, "pc-edit")}));
    }
};

TEST_F(BothWaysTest, NoteTableThroughTheDataLayer)
{
    MakePCSide();
    RunTurn(false);

    EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
    EXPECT_EQ(StoredImages(PIM_NOTE), (Images{NoteImage(0x80000001, "pc-new"), NoteImage(0x80000003, "pc-edit"),
                                              NoteImage(7, "hh-edit"), NoteImage(0x100, "hh-new")}));
    EXPECT_EQ(LogRows(user, PIM_NOTE), Log{});
    EXPECT_EQ(ReadBytes(Module(PIM_NOTE) / ID_FILE_NAME), (Bytes{0x03, 0x00, 0x00, 0x80, 0x01, 0x01}));
}

TEST_F(BothWaysTest, OneTurnLeavesTheBytesOfClosingAfterEveryCall)
{
    const FixedClock clock(2024, 5, 17, 9, 30, 0);
    MakePCSide();
    const Snapshot pristine = FolderSnapshot(Module(PIM_NOTE));
    RunTurn(true);
    const Snapshot closedEachTime = FolderSnapshot(Module(PIM_NOTE));

    fs::remove_all(Module(PIM_NOTE));
    fs::create_directories(Module(PIM_NOTE));
    for (const auto &[name, bytes] : pristine)
        WriteBytes(Module(PIM_NOTE) / name, bytes);
    RunTurn(false);
    EXPECT_EQ(FolderSnapshot(Module(PIM_NOTE)), closedEachTime);
}

} // namespace
