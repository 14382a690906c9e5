// The engine's ways that no module of the library takes yet for notes,
// tried on the notes table with a descriptor of the test's own: the copy
// way of a change on both sides.
#include "outlook/library/TableEngine.h"

#include "outlook/library/TableModule.h"
#include "outlook/library/tests/support/MirelleTest.h"
#include "outlook/model/Application.h"
#include "outlook/model/Item.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/NoteItem.h"

namespace fs = std::filesystem;

namespace {

// Calls the engine's SetToPC directly with a notes descriptor whose conflict way is Copy. The
// fixture makes a store and a sync connection over it; each test then maps note 0x10, marks it as
// changed in Outlook with a change row and sends a handheld edit of it. The engine's turn has to
// be ended with EndTableTurn before a test reads or writes the rows itself.
constexpr uint32_t kFirst = 0x80000001;

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        RunOutlookStore({"init", (folders / "store").string(), "Wei"}, folders.path());
        app = Outlook::Application::Create();
        mapi = app->GetNamespace("MAPI");
        run.emplace(*app, *mapi, folders / "sync");
        copying.conflict = ConflictWay::Copy;
    }

    // Runs before the members go, so the turn is over while the connection and the folders still
    // exist.
    ~EngineTest() override { EndTableTurn(); }

    fs::path Notes() const { return folders / "sync" / "Note"; }

    std::string Body(const std::string &entryId) const
    {
        return std::dynamic_pointer_cast<Outlook::NoteItem>(mapi->GetItemFromID(entryId))->Body();
    }

    void AddChangeRow(uint32_t id, uint16_t kind)
    {
        ASSERT_TRUE(EndTableTurn());
        ASSERT_TRUE(::AddChangeRow(Notes(), id, kind));
    }

    TestFolders folders;
    std::shared_ptr<Outlook::Application> app;
    std::shared_ptr<Outlook::NameSpace> mapi;
    std::optional<SyncConnection> run;
    // A copy by value: setting its conflict way leaves the library's own descriptor as it is.
    TableModule copying = *FindTableModule(1);
};

} // namespace

TEST_F(EngineTest, TheCopyWayKeepsTheOutlookVersionInACopy)
{
    ASSERT_EQ(SetToPC(copying, *run, 3, NoteRecord(0x10, "old", 2)), 1);
    ASSERT_TRUE(EndTableTurn());
    const std::vector<MapRowSeen> mapped = MapRows(Notes()).value_or(std::vector<MapRowSeen>{});
    ASSERT_EQ(mapped.size(), 1u);
    const std::string original = mapped[0].entryId;
    auto note = std::dynamic_pointer_cast<Outlook::NoteItem>(mapi->GetItemFromID(original));
    note->SetBody("outlook");
    note->Save();
    AddChangeRow(0x10, 2);

    // Id 0x10 stays with the original item, which takes the handheld's text and group 6. The text
    // "outlook" moves to a second item under 0x80000001, in group 1.
    EXPECT_EQ(SetToPC(copying, *run, 2, NoteRecord(0x10, "handheld", 6)), 1);
    ASSERT_TRUE(EndTableTurn());
    EXPECT_EQ(Body(original), "handheld");
    const std::vector<MapRowSeen> rows = MapRows(Notes()).value_or(std::vector<MapRowSeen>{});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (MapRowSeen{0x10, original, 6}));
    EXPECT_EQ(rows[1].id, kFirst);
    EXPECT_EQ(rows[1].group, std::optional<uint16_t>(1));
    EXPECT_EQ(Body(rows[1].entryId), "outlook");
    // Both go back: the item as edited, the copy as new.
    EXPECT_EQ(ChangeRows(Notes()), (std::vector<ChangeRowSeen>{{0x10, 2}, {kFirst, 3}}));
}

TEST_F(EngineTest, TheCopyWayLeavesAnEditOfAnIdNewInOutlookAlone)
{
    ASSERT_EQ(SetToPC(copying, *run, 3, NoteRecord(0x10, "old", 2)), 1);
    AddChangeRow(0x10, 3);
    // The change row of kind 3 marks 0x10 as new in Outlook, so the edit is answered with 1 but
    // not applied: "old" and the row both stay.
    EXPECT_EQ(SetToPC(copying, *run, 2, NoteRecord(0x10, "handheld", 6)), 1);
    ASSERT_TRUE(EndTableTurn());
    const std::vector<MapRowSeen> rows = MapRows(Notes()).value_or(std::vector<MapRowSeen>{});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Body(rows[0].entryId), "old");
    EXPECT_EQ(ChangeRows(Notes()), (std::vector<ChangeRowSeen>{{0x10, 3}}));
}
