// The full re-key of a table: fresh PC ids in storage order, one NEW_TABLE
// row each, every record "Unfiled", lists back to their defaults; checked on
// the files afterwards.
#include "sync/Function.h"

#include "sync/tests/SyncDataTestSupport.h"

namespace {

using LogRow = std::pair<uint32_t, uint32_t>;
using Log = std::vector<LogRow>;

class SendAllTest : public SyncDataTest {
protected:
    fs::path Module(int module) const { return user / FindPIMModule(module)->pszFolder; }

    // The run holds a block: one of the handheld's, of no kind it stores.
    void HoldABlock()
    {
        const Bytes block(100, 0xEE);
        SyncSetToPC(uint32_t(block.size()), block.data(), PIM_NOTE, 0);
        ASSERT_EQ(BlockBuffer, block);
    }

    fs::path user;
};

TEST_F(SendAllTest, NoteTableGetsFreshIdsInStorageOrder)
{
    user = StartKnownRun();
    MakeTable(user, PIM_NOTE, {{7, 2}, {0x80000005, 3}, {3, 1}});
    WriteBytes(Module(PIM_NOTE) / ID_FILE_NAME, {0x05, 0x00, 0x00, 0x80, 0x34, 0x12});
    WriteFile(Module(PIM_NOTE) / GROUP_FILE_NAME, std::string(5120, '\0'));
    MakeTable(user, PIM_TODO, {{9, 4}});

    EXPECT_EQ(SendAll(PIM_NOTE), 1);

    EXPECT_EQ(TableRows(user, PIM_NOTE),
              (std::vector<TableRow>{{0x80000001, 1}, {0x80000002, 1}, {0x80000003, 1}}));
    EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{3, 0x80000001}, {3, 0x80000002}, {3, 0x80000003}}));
    EXPECT_EQ(ReadBytes(Module(PIM_NOTE) / ID_FILE_NAME), (Bytes{0x03, 0x00, 0x00, 0x80, 0x34, 0x12}));
    EXPECT_EQ(FolderEntries(Module(PIM_NOTE)),
              (std::vector<std::string>{"ID.dat", "Modify.dat", "Modify.dm", "Note.dat", "Note.dm"}));
    // Only the table asked for.
    EXPECT_EQ(TableRows(user, PIM_TODO), (std::vector<TableRow>{{9, 4}}));
    EXPECT_FALSE(fs::exists(Module(PIM_TODO) / MODIFY_DM_NAME));
}

// Every table: the right group field set to 1 (none for schedule and
// e-mail), the old change log replaced, the table's lists removed.
TEST_F(SendAllTest, EveryTableWithItsGroupFieldAndLists)
{
    struct ListCase {
        int module;
        std::vector<std::string> lists;  // removed by the re-key
    };
    const ListCase cases[] = {
        {PIM_NOTE, {GROUP_FILE_NAME}},
        {PIM_SCHEDULE, {GROUP_FILE_NAME}},
        {PIM_MONEY, {GROUP_FILE_NAME, CUS_TYPE_FILE_NAME, PAY_TYPE_FILE_NAME, CURRENCY_FILE_NAME}},
        {PIM_TODO, {GROUP_FILE_NAME}},
        {PIM_EMAIL, {GROUP_FILE_NAME}},
        {PIM_ADDRESS, {GROUP_FILE_NAME, CUSTOM_TITLE_FILE_NAME}},
    };
    user = StartKnownRun();
    for (const ListCase &c : cases) {
        const PIMModuleFiles *files = FindPIMModule(c.module);
        SCOPED_TRACE(files->pszFolder);
        const bool grouped = files->nGroupField >= 0;
        MakeTable(user, c.module,
                  {{0x44, grouped ? std::optional<uint16_t>(5) : std::nullopt},
                   {0x80000009, grouped ? std::optional<uint16_t>(255) : std::nullopt}});
        // A change log from the desktop, with a pending deletion.
        DMInitial();
        ASSERT_GE(DMDBCreate((Module(c.module) / MODIFY_DM_NAME).c_str(), ModifyTableField, 2), 0);
        DMTerminate();
        for (const std::string &list : c.lists)
            WriteFile(Module(c.module) / list, "list");
        // Lists of other tables stay where they are.
        WriteFile(Module(c.module) / "Other.typ", "kept");

        EXPECT_EQ(SendAll(uint16_t(c.module)), 1);

        const std::optional<uint16_t> unfiled = grouped ? std::optional<uint16_t>(1) : std::nullopt;
        EXPECT_EQ(TableRows(user, c.module), (std::vector<TableRow>{{0x80000001, unfiled}, {0x80000002, unfiled}}));
        EXPECT_EQ(LogRows(user, c.module), (Log{{3, 0x80000001}, {3, 0x80000002}}));
        EXPECT_EQ(ReadBytes(Module(c.module) / ID_FILE_NAME), (Bytes{0x02, 0x00, 0x00, 0x80, 0x01, 0x01}));
        for (const std::string &list : c.lists)
            EXPECT_FALSE(fs::exists(Module(c.module) / list)) << list;
        EXPECT_EQ(ReadFile(Module(c.module) / "Other.typ"), "kept");
    }
}

// The word after the id stays as stored; a counter too short to hold an id
// counts as missing.
TEST_F(SendAllTest, EmptyTableAndTheCounterWord)
{
    struct CounterCase {
        const char *what;
        std::optional<Bytes> before;
        Bytes after;
    };
    const CounterCase cases[] = {
        {"missing", std::nullopt, {0x00, 0x00, 0x00, 0x80, 0x01, 0x01}},
        {"empty", Bytes{}, {0x00, 0x00, 0x00, 0x80, 0x01, 0x01}},
        {"three bytes", Bytes{0x01, 0x02, 0x03}, {0x00, 0x00, 0x00, 0x80, 0x01, 0x01}},
        {"the id alone", Bytes{0x01, 0x02, 0x03, 0x84}, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00}},
        {"used up", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12}, {0x00, 0x00, 0x00, 0x80, 0x34, 0x12}},
        {"a handheld id", Bytes{0x09, 0x00, 0x00, 0x00, 0xCD, 0xAB}, {0x00, 0x00, 0x00, 0x80, 0xCD, 0xAB}},
    };
    user = StartKnownRun();
    for (const CounterCase &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Module(PIM_NOTE));
        if (c.before) {
            fs::create_directories(Module(PIM_NOTE));
            WriteBytes(Module(PIM_NOTE) / ID_FILE_NAME, *c.before);
        }
        EXPECT_EQ(SendAll(PIM_NOTE), 1);
        EXPECT_EQ(ReadBytes(Module(PIM_NOTE) / ID_FILE_NAME), c.after);
        EXPECT_EQ(LogRows(user, PIM_NOTE), Log{});
        EXPECT_EQ(TableRows(user, PIM_NOTE), std::vector<TableRow>{});
    }
}

// A change log that is damaged, or a data file left without its table, is
// replaced by the fresh one.
TEST_F(SendAllTest, DamagedChangeLogIsReplaced)
{
    user = StartKnownRun();
    for (const char *left : {MODIFY_DM_NAME, "Modify.dat"}) {
        SCOPED_TRACE(left);
        fs::remove_all(Module(PIM_NOTE));
        MakeTable(user, PIM_NOTE, {{5, 2}});
        WriteFile(Module(PIM_NOTE) / left, std::string(77, '\x41'));
        EXPECT_EQ(SendAll(PIM_NOTE), 1);
        EXPECT_EQ(LogRows(user, PIM_NOTE), (Log{{3, 0x80000001}}));
    }
}

// A table the engine refuses stops the re-key before anything changes.
TEST_F(SendAllTest, DamagedTableChangesNothing)
{
    user = StartKnownRun();
    fs::create_directories(Module(PIM_NOTE));
    const std::string damaged(300, '\x20');
    WriteFile(Module(PIM_NOTE) / "Note.dm", damaged);
    WriteBytes(Module(PIM_NOTE) / ID_FILE_NAME, {0x05, 0x00, 0x00, 0x80, 0x34, 0x12});
    WriteFile(Module(PIM_NOTE) / GROUP_FILE_NAME, "categories");
    DMInitial();
    ASSERT_GE(DMDBCreate((Module(PIM_NOTE) / MODIFY_DM_NAME).c_str(), ModifyTableField, 2), 0);
    DMTerminate();
    const Bytes logBefore = ReadBytes(Module(PIM_NOTE) / MODIFY_DM_NAME);

    EXPECT_EQ(SendAll(PIM_NOTE), 0);

    EXPECT_EQ(ReadFile(Module(PIM_NOTE) / "Note.dm"), damaged);
    EXPECT_EQ(ReadBytes(Module(PIM_NOTE) / ID_FILE_NAME), (Bytes{0x05, 0x00, 0x00, 0x80, 0x34, 0x12}));
    EXPECT_EQ(ReadFile(Module(PIM_NOTE) / GROUP_FILE_NAME), "categories");
    EXPECT_EQ(ReadBytes(Module(PIM_NOTE) / MODIFY_DM_NAME), logBefore);
    EXPECT_EQ(FolderEntries(Module(PIM_NOTE)),
              (std::vector<std::string>{"Group.grp", "ID.dat", "Modify.dat", "Modify.dm", "Note.dm"}));
}

// A module folder that cannot be made (a plain file in its place).
TEST_F(SendAllTest, ModuleFolderThatCannotBeMade)
{
    user = StartKnownRun();
    WriteFile(Module(PIM_NOTE), "not a folder");
    EXPECT_EQ(SendAll(PIM_NOTE), 0);
    EXPECT_EQ(ReadFile(Module(PIM_NOTE)), "not a folder");
}

TEST_F(SendAllTest, TableNumbersWithoutATableDoNothing)
{
    user = StartKnownRun();
    const std::vector<std::string> before = FolderEntries(user);
    for (uint16_t table : {uint16_t(0), uint16_t(7), uint16_t(0x10), uint16_t(0xFFFF)}) {
        EXPECT_EQ(SendAll(table), 0) << table;
        EXPECT_EQ(MakeRunModuleFolder(table), std::nullopt) << table;
    }
    EXPECT_EQ(FolderEntries(user), before);
}

// Outside a run nothing is re-keyed: before the first start, after the end,
// and after a start that gave no run, even one that follows a good start.
TEST_F(SendAllTest, NothingOutsideARun)
{
    EXPECT_EQ(SendAll(PIM_NOTE), 0);
    EXPECT_EQ(RunUserFolderPath(), std::nullopt);
    user = StartKnownRun();
    EXPECT_EQ(RunUserFolderPath(), user);
    HoldABlock();
    EXPECT_TRUE(SyncEnd());
    EXPECT_TRUE(BlockBuffer.empty());
    EXPECT_EQ(SendAll(PIM_NOTE), 0);
    EXPECT_FALSE(fs::exists(Module(PIM_NOTE)));

    user = StartKnownRun();
    HoldABlock();
    SyncInfo stranger = MakeSyncInfo("", kHandheldSerial);
    char folder[USER_PATH_SIZE] = {};
    {
        DialogDriver driver;
        driver.When<TUsers>([](TUsers *users) { users->close(); });
        EXPECT_EQ(SyncStart(stranger.bytes, folder), -1);
    }
    EXPECT_TRUE(BlockBuffer.empty());
    EXPECT_EQ(SendAll(PIM_NOTE), 0);
    EXPECT_FALSE(fs::exists(Module(PIM_NOTE)));
}

} // namespace
