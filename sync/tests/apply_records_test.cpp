// The conflict rule: the handheld's deleted ids, edited and new records
// against the PC's change log, checked on the records, the change-log rows
// and the bytes of ID.dat afterwards.
#include "sync/Function.h"

#include "sync/tests/ApplyTestSupport.h"

namespace {

const Bytes kCounter = {0x10, 0x00, 0x00, 0x80, 0x01, 0x01};
const Bytes kCounterNext = {0x11, 0x00, 0x00, 0x80, 0x01, 0x01};

const Bytes kHandheld7 = NoteImage(7, "Handheld text");
const Bytes kPC7 = NoteImage(7, "PC text");
const Bytes kPC7Rekeyed = NoteImage(0x80000011, "PC text");
const Bytes kOther = NoteImage(0x80000003, "Other", 2);

// The handheld's image of a text of odd length, its pad byte not zero: the
// same record as the one stored with a zero pad byte.
Bytes WithPadByte(Bytes image)
{
    image[6 + 4 + 5] = 0xEE;  // lengths, id, "Same" and its NUL
    return image;
}

struct RuleCase {
    const char *name;
    uint32_t kind;      // the handheld's change
    Images pc;          // the PC's records before, in storage order
    Log log;            // the PC's change log before
    Bytes idFile;       // ID.dat before; empty: missing
    Bytes block;
    int result;
    Images records;     // afterwards
    Log logAfter;
    Bytes idAfter;      // empty: still missing
};

const RuleCase kRuleCases[] = {
    {"edited, no row", EDITED_TABLE, {kPC7, kOther}, {{EDITED_TABLE, 0x80000003}}, kCounter, kHandheld7, 1,
     {kHandheld7, kOther}, {{EDITED_TABLE, 0x80000003}}, kCounter},
    {"edited, neither record nor row", EDITED_TABLE, {kOther}, {}, kCounter, kHandheld7, 1,
     {kOther, kHandheld7}, {}, kCounter},
    {"edited, deleted on the PC", EDITED_TABLE, {kOther}, {{DELETED_TABLE, 7}, {EDITED_TABLE, 0x80000003}},
     kCounter, kHandheld7, 1, {kOther, kHandheld7}, {{EDITED_TABLE, 0x80000003}}, kCounter},
    {"edited the same on both sides", EDITED_TABLE, {kHandheld7}, {{EDITED_TABLE, 7}}, kCounter, kHandheld7, 1,
     {kHandheld7}, {}, kCounter},
    {"edited the same, the handheld's pad byte not zero", EDITED_TABLE, {NoteImage(7, "Same")},
     {{EDITED_TABLE, 7}}, kCounter, WithPadByte(NoteImage(7, "Same")), 1, {NoteImage(7, "Same")}, {}, kCounter},
    {"edited differently on both sides", EDITED_TABLE, {kPC7}, {{EDITED_TABLE, 7}}, kCounter, kHandheld7, 1,
     {kPC7Rekeyed, kHandheld7}, {{NEW_TABLE, 0x80000011}}, kCounterNext},
    {"edited, new on the PC", EDITED_TABLE, {kPC7}, {{NEW_TABLE, 7}}, kCounter, kHandheld7, 1,
     {kPC7Rekeyed, kHandheld7}, {{NEW_TABLE, 0x80000011}}, kCounterNext},
    {"new, no row", NEW_TABLE, {kOther}, {}, kCounter, kHandheld7, 1, {kOther, kHandheld7}, {}, kCounter},
    {"new, deleted on the PC", NEW_TABLE, {}, {{DELETED_TABLE, 7}}, kCounter, kHandheld7, 1, {kHandheld7}, {},
     kCounter},
    {"new, edited on the PC", NEW_TABLE, {kPC7}, {{EDITED_TABLE, 7}}, kCounter, kHandheld7, 1,
     {kPC7Rekeyed, kHandheld7}, {{NEW_TABLE, 0x80000011}}, kCounterNext},
    {"new, new on the PC under the same id", NEW_TABLE, {kPC7}, {{NEW_TABLE, 7}}, kCounter, kHandheld7, 1,
     {kPC7Rekeyed, kHandheld7}, {{NEW_TABLE, 0x80000011}}, kCounterNext},
    {"a row of no known kind", EDITED_TABLE, {kPC7}, {{9, 7}}, kCounter, kHandheld7, 0, {kPC7}, {{9, 7}},
     kCounter},
    {"deleted, no row", DELETED_TABLE, {kPC7, kOther}, {}, kCounter, DeletedIdsBlock(PIM_NOTE, {7}), 1, {kOther},
     {}, kCounter},
    {"deleted on both sides", DELETED_TABLE, {kOther}, {{DELETED_TABLE, 7}}, kCounter,
     DeletedIdsBlock(PIM_NOTE, {7}), 1, {kOther}, {}, kCounter},
    {"deleted, edited on the PC", DELETED_TABLE, {kPC7}, {{EDITED_TABLE, 7}}, kCounter,
     DeletedIdsBlock(PIM_NOTE, {7}), 1, {kPC7Rekeyed}, {{NEW_TABLE, 0x80000011}}, kCounterNext},
    {"deleted, new on the PC", DELETED_TABLE, {kPC7}, {{NEW_TABLE, 7}}, kCounter, DeletedIdsBlock(PIM_NOTE, {7}),
     1, {kPC7Rekeyed}, {{NEW_TABLE, 0x80000011}}, kCounterNext},
    {"deleted, an id the PC does not have", DELETED_TABLE, {kOther}, {{EDITED_TABLE, 0x80000003}}, kCounter,
     DeletedIdsBlock(PIM_NOTE, {7}), 1, {kOther}, {{EDITED_TABLE, 0x80000003}}, kCounter},
    {"deleted, several ids", DELETED_TABLE, {kPC7, NoteImage(12, "Twelve")},
     {{EDITED_TABLE, 7}, {DELETED_TABLE, 0x80000003}}, kCounter, DeletedIdsBlock(PIM_NOTE, {7, 0x80000003, 12}), 1,
     {kPC7Rekeyed}, {{NEW_TABLE, 0x80000011}}, kCounterNext},
    {"ID.dat missing", EDITED_TABLE, {kPC7}, {{EDITED_TABLE, 7}}, {}, kHandheld7, 1,
     {NoteImage(0x80000001, "PC text"), kHandheld7}, {{NEW_TABLE, 0x80000001}},
     {0x01, 0x00, 0x00, 0x80, 0x01, 0x01}},
    {"ID.dat missing, PC ids in the table", EDITED_TABLE, {kPC7, kOther}, {{EDITED_TABLE, 7}}, {}, kHandheld7, 1,
     {NoteImage(0x80000004, "PC text"), kOther, kHandheld7}, {{NEW_TABLE, 0x80000004}},
     {0x04, 0x00, 0x00, 0x80, 0x01, 0x01}},
    {"ID.dat short", DELETED_TABLE, {kPC7, kOther}, {{NEW_TABLE, 7}}, {0x10, 0x00},
     DeletedIdsBlock(PIM_NOTE, {7}), 1, {NoteImage(0x80000004, "PC text"), kOther}, {{NEW_TABLE, 0x80000004}},
     {0x04, 0x00, 0x00, 0x80, 0x01, 0x01}},
    {"ID.dat without bit 31, its word kept", EDITED_TABLE, {kPC7, kOther}, {{EDITED_TABLE, 7}},
     {0x05, 0x00, 0x00, 0x00, 0x34, 0x12}, kHandheld7, 1, {NoteImage(0x80000004, "PC text"), kOther, kHandheld7},
     {{NEW_TABLE, 0x80000004}}, {0x04, 0x00, 0x00, 0x80, 0x34, 0x12}},
};

class ApplyRecordsTest : public ApplyTest {};

TEST_F(ApplyRecordsTest, ConflictRuleOnTheNoteTable)
{
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Module(PIM_NOTE));
        MakeRecords(PIM_NOTE, c.pc);
        MakeLog(PIM_NOTE, c.log);
        if (!c.idFile.empty())
            WriteBytes(Module(PIM_NOTE) / ID_FILE_NAME, c.idFile);

        EXPECT_EQ(Apply(PIM_NOTE, c.kind, c.block), c.result);

        EXPECT_EQ(StoredImages(PIM_NOTE), c.records);
        EXPECT_EQ(LogRows(user, PIM_NOTE), c.logAfter);
        EXPECT_EQ(fs::exists(Module(PIM_NOTE) / ID_FILE_NAME), !c.idAfter.empty());
        EXPECT_EQ(ReadBytes(Module(PIM_NOTE) / ID_FILE_NAME), c.idAfter);
        EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
    }
}

// Each table finds the id after its own length table, and the tables
// without categories apply deleted ids as well.
TEST_F(ApplyRecordsTest, EveryTableStoresRecordsUnderTheirIds)
{
    for (int module = PIM_NOTE; module <= PIM_ADDRESS; ++module) {
        SCOPED_TRACE(FindPIMModule(module)->pszFolder);
        const auto table = uint16_t(module);
        MakeRecords(module, {BareImage(module, 7), BareImage(module, 8)});

        EXPECT_EQ(Apply(table, NEW_TABLE, BareImage(module, 9)), 1);
        EXPECT_EQ(Apply(table, DELETED_TABLE, DeletedIdsBlock(table, {7})), 1);

        // A deletion may move records in storage order: compared as a set.
        Images stored = StoredImages(module);
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, (Images{BareImage(module, 8), BareImage(module, 9)}));
        EXPECT_EQ(LogRows(user, module), Log{});
        EXPECT_EQ(IndexFiles(user), std::vector<std::string>{});
    }
}

// A folder of a new user: the module folder, the table, the change log and
// the counter are made as the first record arrives.
TEST_F(ApplyRecordsTest, FirstRecordMakesTheModuleFiles)
{
    const Bytes todo = TodoImage(0x21, 3);
    EXPECT_EQ(Apply(PIM_TODO, EDITED_TABLE, todo), 1);

    EXPECT_EQ(StoredImages(PIM_TODO), Images{todo});
    EXPECT_EQ(LogRows(user, PIM_TODO), Log{});
    EXPECT_EQ(FolderEntries(Module(PIM_TODO)),
              (std::vector<std::string>{"Modify.dat", "Modify.dm", "Todo.dat", "Todo.dm"}));
}

// The same block twice, as a handheld sends it again after a run that
// broke off: the second application changes nothing more.
TEST_F(ApplyRecordsTest, SameBlockTwiceGivesWhatOnceGives)
{
    MakeRecords(PIM_NOTE, {kPC7, kOther});
    MakeLog(PIM_NOTE, {{EDITED_TABLE, 7}});
    WriteBytes(Module(PIM_NOTE) / ID_FILE_NAME, kCounter);
    const Bytes deleted = DeletedIdsBlock(PIM_NOTE, {7, 0x80000003});

    EXPECT_EQ(Apply(PIM_NOTE, DELETED_TABLE, deleted), 1);
    const Snapshot once = FolderSnapshot(Module(PIM_NOTE));
    EXPECT_EQ(Apply(PIM_NOTE, DELETED_TABLE, deleted), 1);

    EXPECT_EQ(StoredImages(PIM_NOTE), Images{kPC7Rekeyed});
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{NEW_TABLE, 0x80000011}}));
    EXPECT_EQ(ReadBytes(Module(PIM_NOTE) / ID_FILE_NAME), kCounterNext);
    EXPECT_EQ(FolderSnapshot(Module(PIM_NOTE)), once);
}

TEST_F(ApplyRecordsTest, NothingOutsideARunOrForAnUnknownTableOrKind)
{
    EXPECT_EQ(Apply(7, EDITED_TABLE, kHandheld7), 0);
    EXPECT_EQ(Apply(0, DELETED_TABLE, DeletedIdsBlock(0, {7})), 0);
    EXPECT_EQ(Apply(PIM_NOTE, GROUP_TABLE, kHandheld7), 0);
    EXPECT_EQ(Apply(PIM_NOTE, 0, kHandheld7), 0);
    ExpectNoTables(user);

    SyncEnd();
    EXPECT_EQ(Apply(PIM_NOTE, EDITED_TABLE, kHandheld7), 0);
    EXPECT_EQ(Apply(PIM_NOTE, DELETED_TABLE, DeletedIdsBlock(PIM_NOTE, {7})), 0);
    ExpectNoTables(user);
}

} // namespace
