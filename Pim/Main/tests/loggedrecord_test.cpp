// Record changes in step with the change log, on a real Note table: what
// the table, Modify.dm and ID.dat hold after a change that is stored, one
// the log refuses and one whose store fails after the log took it.
#include "Pim/Frame/LoggedRecord.h"

#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Main/tests/LorvaneFixture.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::pair<uint32_t, uint32_t>>;

class LoggedRecordTest : public ::testing::Test {
protected:
    LoggedRecordTest() { fs::create_directories(folder); }

    // The table opened in id order, as the editors open it.
    bool OpenById(DMSession &opened) const
    {
        const std::vector<DMSessionIndex> byId = {{folder / "Ndx.Ndx", {0}}};
        return opened.Open(folder / "Note.dm", byId, NoteDMField) == DMOpenResult::Opened;
    }
    void Open() { ASSERT_TRUE(OpenById(session)); }
    long Append(const RecordFields &fields, PIMModule module = PIM_NOTE)
    {
        return AppendLoggedRecord(session, [this](DMSession &opened) { return OpenById(opened); }, folder, module, 0,
                                  fields);
    }
    long Records()
    {
        DMSession reader;
        EXPECT_EQ(reader.Open(folder / "Note.dm"), DMOpenResult::Opened);
        return DMGetRecordCount(reader.Handle());
    }
    Log LogPairs() const { return ReadLogPairs(folder); }
    static bool WriteGroup(DMCS *table)
    {
        const uint16_t group = 1;
        return DMWrite(table, 2, &group, 2) >= 0;
    }

    TempFolder temp;
    fs::path folder = temp / "Note";
    DMSession session;
};

TEST_F(LoggedRecordTest, AStoredRecordIsLoggedAndCounted)
{
    EXPECT_EQ(Append(WriteGroup), 0);
    EXPECT_EQ(session.Close(), DMCloseResult::Closed);
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(LogPairs(), (Log{{NEW_TABLE, 0x80000001u}}));
    EXPECT_EQ(ReadBytes(folder / ID_FILE_NAME), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x80, 0x01, 0x01}));
}

TEST_F(LoggedRecordTest, AStoreThatFailsAfterLoggingTakesTheLogRowBack)
{
    EXPECT_EQ(Append([](DMCS *) { return false; }), -1);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(Records(), 0);
    EXPECT_TRUE(LogPairs().empty());
}

TEST_F(LoggedRecordTest, RefusedLogEntriesChangeNothing)
{
    ASSERT_EQ(Append(WriteGroup), 0);
    ASSERT_EQ(session.Close(), DMCloseResult::Closed);
    // A record logged as new cannot be logged as new again; once logged as
    // deleted it can be neither edited nor deleted.
    StoreLogRows(folder, {{NEW_TABLE, 0x80000002u}});
    EXPECT_EQ(Append(WriteGroup), -1);
    ASSERT_EQ(session.Close(), DMCloseResult::Closed);
    EXPECT_EQ(ReadBytes(folder / ID_FILE_NAME), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x80, 0x01, 0x01}));

    DMSession log;
    ASSERT_EQ(OpenModifyLog(log, folder), DMOpenResult::Opened);
    ASSERT_GE(DMSeek(log.Handle(), 0, DMSEEK_SET), 0);
    ASSERT_TRUE(SetModifyType(log.Handle(), DELETED_TABLE));
    ASSERT_EQ(log.Close(), DMCloseResult::Closed);
    Open();
    ASSERT_GE(DMSeek(session.Handle(), 0, DMSEEK_SET), 0);
    bool written = false;
    EXPECT_EQ(RewriteLoggedRecord(session.Handle(), folder, 0, [&](DMCS *) { return written = true; }),
              LoggedChange::NotLogged);
    EXPECT_FALSE(written);
    EXPECT_EQ(DeleteLoggedRecord(session.Handle(), folder, 0), LoggedDelete::NotLogged);
    ASSERT_EQ(session.Close(), DMCloseResult::Closed);
    EXPECT_EQ(Records(), 1);
}

TEST_F(LoggedRecordTest, EditsAndDeletionsAreLoggedFirst)
{
    Open();
    ASSERT_EQ(DMAppend(session.Handle()), 0);
    const uint32_t id = 0x10;
    ASSERT_GE(DMWrite(session.Handle(), 0, &id, 4), 0);
    ASSERT_TRUE(WriteGroup(session.Handle()));
    ASSERT_GE(DMFlush(session.Handle()), 0);
    ASSERT_GE(DMSeek(session.Handle(), 0, DMSEEK_SET), 0);
    EXPECT_EQ(RewriteLoggedRecord(session.Handle(), folder, 0, WriteGroup), LoggedChange::Written);
    EXPECT_EQ(LogPairs(), (Log{{EDITED_TABLE, 0x10u}}));
    ASSERT_GE(DMSeek(session.Handle(), 0, DMSEEK_SET), 0);
    EXPECT_EQ(DeleteLoggedRecord(session.Handle(), folder, 0), LoggedDelete::Deleted);
    ASSERT_EQ(session.Close(), DMCloseResult::Closed);
    EXPECT_EQ(LogPairs(), (Log{{DELETED_TABLE, 0x10u}}));
    EXPECT_EQ(Records(), 0);
}

// Each module's rule, seen in ID.dat: what it holds after a record that is
// stored, and after one the change log refuses (its id already logged).
TEST_F(LoggedRecordTest, EachModuleIssuesIdsByItsOwnRule)
{
    using Bytes = std::vector<uint8_t>;
    const struct {
        PIMModule module;
        Bytes stored;   // ID.dat after 0x80000001 is stored
        Bytes refused;  // ID.dat after the next record is refused
    } cases[] = {
        // Above the table, written once logged, the word 257 of a new file kept.
        {PIM_NOTE, {0x01, 0x00, 0x00, 0x80, 0x01, 0x01}, {0x01, 0x00, 0x00, 0x80, 0x01, 0x01}},
        {PIM_TODO, {0x01, 0x00, 0x00, 0x80, 0x01, 0x01}, {0x01, 0x00, 0x00, 0x80, 0x01, 0x01}},
        // Written with the word 0 once stored; a refused record leaves it.
        {PIM_ADDRESS, {0x01, 0x00, 0x00, 0x80, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x80, 0x00, 0x00}},
        // Moved on before the table is opened, refused or not.
        {PIM_SCHEDULE, {0x01, 0x00, 0x00, 0x80, 0x00, 0x00}, {0x02, 0x00, 0x00, 0x80, 0x00, 0x00}},
    };
    for (const auto &c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_EQ(Append(WriteGroup, c.module), 0) << c.module;
        ASSERT_EQ(session.Close(), DMCloseResult::Closed);
        EXPECT_EQ(ReadBytes(folder / ID_FILE_NAME), c.stored) << c.module;
        StoreLogRows(folder, {{NEW_TABLE, 0x80000002u}});
        EXPECT_EQ(Append(WriteGroup, c.module), -1) << c.module;
        session.Close();
        EXPECT_EQ(ReadBytes(folder / ID_FILE_NAME), c.refused) << c.module;
        EXPECT_EQ(Records(), 1) << c.module;
    }
}

TEST_F(LoggedRecordTest, ModulesWithoutAnEditorIssueNoIds)
{
    EXPECT_EQ(Append(WriteGroup, PIM_MONEY), -1);
    EXPECT_EQ(Append(WriteGroup, PIM_EMAIL), -1);
    EXPECT_FALSE(fs::exists(folder / ID_FILE_NAME));
    EXPECT_FALSE(fs::exists(folder / "Note.dm"));
}

} // namespace
