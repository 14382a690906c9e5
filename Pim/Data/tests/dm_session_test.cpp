// Short uses of DM tables on real files: what a session leaves in its
// folder, on success and whichever step fails, and the code page 936 text
// fields.
#include "Pim/Data/DMSession.h"

#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Must follow the order of kSchema, because the DM calls and index keys name a field by its place
// in the table.
enum : WORD { NAME = 0, ID = 1, NOTE = 2 };

// The tests count on these sizes: NAME's 20 bytes decide where text is cut, and with three fields
// the numbers 7 and 9 used below name no field.
const DMField kSchema[] = {
    {"NAME", DM_FIELD_TYPE_CHAR, 20},
    {"ID", DM_FIELD_TYPE_ULONG, 4},
    {"NOTE", DM_FIELD_TYPE_CHAR, 40},
};

// Ignores case, since the tests use both "T.ndx" and "Ndx1.Ndx". The cast is needed because
// tolower is undefined for a negative char.
bool IsIndexFile(const std::string &name)
{
    std::string lower;
    for (char c : name)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower.ends_with(".ndx");
}

class DMSessionTest : public ::testing::Test {
protected:
    fs::path Table() const { return folder / "T.dm"; }
    fs::path Index(const std::string &name) const { return folder / name; }

    // Index files in the folder, whoever made them.
    std::vector<std::string> IndexFiles() const
    {
        // FolderEntries sorts the names, so expected lists must be in byte order, "Id.ndx" before
        // "Name.ndx".
        std::vector<std::string> names = FolderEntries(folder.path());
        std::erase_if(names, [](const std::string &name) { return !IsIndexFile(name); });
        return names;
    }

    // A table holding the rows (name, id) in this storage order.
    void MakeTable(const std::vector<std::pair<std::string, uint32_t>> &rows)
    {
        // Uses no index, so the rows lie in the order given, and closes the session so that a test
        // starts from a table nobody has open. A failed ASSERT leaves only this helper; the
        // calling test runs on.
        DMSession session;
        ASSERT_EQ(session.Open(Table(), {}, kSchema), DMOpenResult::Opened);
        for (const auto &[name, id] : rows) {
            ASSERT_GE(DMAppend(session.Handle()), 0);
            ASSERT_TRUE(WriteCp936Field(session.Handle(), NAME, name));
            ASSERT_GE(DMWrite(session.Handle(), ID, &id, sizeof id), 0);
            ASSERT_GE(DMFlush(session.Handle()), 0);
        }
        ASSERT_EQ(session.Close(), DMCloseResult::Closed);
    }

    // Names in the order of the session's master index.
    static std::vector<std::string> NamesInIndexOrder(const DMSession &session)
    {
        std::vector<std::string> names;
        for (WORD i = 0; i < DMGetRecordCount(session.Handle()); ++i) {
            // The position counts along the master index, not in storage order. EXPECT is used
            // because ASSERT can't stand in a function that returns a value.
            EXPECT_GE(DMSeekWithNDX(session.Handle(), i, DMSEEK_SET), 0);
            // An unreadable name becomes "?", so it shows up in the comparison instead of ending
            // the pass.
            names.push_back(ReadCp936Field(session.Handle(), NAME).value_or("?"));
        }
        return names;
    }

    // Every engine slot is free again: as many tables as the engine allows
    // can be opened at once.
    void ExpectNoHandleLeft()
    {
        // Opens all handles before closing the first; closing each at once would let a single free
        // slot serve every open. If one slot were still held, the last open would return null. The
        // table must exist and the test's own sessions must be closed by then.
        std::vector<DMCS *> handles;
        for (int i = 0; i < DM_MAX_DBOPENED; ++i)
            handles.push_back(DMDBOpen(Table().c_str()));
        for (DMCS *handle : handles) {
            EXPECT_NE(handle, nullptr);
            if (handle)
                DMDBClose(handle);
        }
    }

    // Belongs to the fixture, so it outlives the sessions inside a test body and the folder is
    // removed only after they have closed their files.
    TempFolder folder;
};

TEST_F(DMSessionTest, MissingTableIsCreatedFromItsSchemaAndOnlyItsFilesStay)
{
    DMSession session;
    ASSERT_EQ(session.Open(Table(), {{Index("T.ndx"), {NAME}}}, kSchema), DMOpenResult::Opened);
    EXPECT_TRUE(session.IsOpen());
    EXPECT_EQ(DMGetFieldCount(session.Handle()), std::size(kSchema));
    // The index is there only while the session is open; the listing after Close shows just the
    // two files of the table.
    EXPECT_TRUE(fs::exists(Index("T.ndx")));
    EXPECT_EQ(session.Close(), DMCloseResult::Closed);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"T.dat", "T.dm"}));
}

TEST_F(DMSessionTest, MissingTableWithoutSchemaIsNotCreated)
{
    DMSession session;
    // Without a schema the result depends on the request: with a keyed index the build meets the
    // missing table first, without one the open itself does.
    EXPECT_EQ(session.Open(Table(), {{Index("T.ndx"), {NAME}}}), DMOpenResult::IndexFailed);
    EXPECT_EQ(session.Open(Table()), DMOpenResult::OpenFailed);
    EXPECT_EQ(session.FailedCode(), DMERR_OPEN);
    EXPECT_TRUE(FolderEntries(folder.path()).empty());
}

TEST_F(DMSessionTest, TableThatCannotBeCreatedIsReported)
{
    DMSession session;
    // The parent folder doesn't exist, so even with a schema the table can't be made.
    EXPECT_EQ(session.Open(folder / "Missing" / "T.dm", {}, kSchema), DMOpenResult::CreateFailed);
    EXPECT_LT(session.FailedCode(), 0);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_TRUE(FolderEntries(folder.path()).empty());
}

TEST_F(DMSessionTest, TemporaryIndexesReplaceLeftOversAndGoAtTheEnd)
{
    // Stored as bob, alice, carol, an order that neither the names nor the ids give, so a pass in
    // storage order can't be mistaken for an indexed one.
    MakeTable({{"bob", 3}, {"alice", 2}, {"carol", 1}});
    // These bytes are no usable index, so the right order below proves that the file was built
    // anew and not loaded.
    WriteBytes(Index("Name.ndx"), {'N', 'X', 1, 2, 3});  // left by an interrupted run
    DMSession session;
    ASSERT_EQ(session.Open(Table(), {{Index("Name.ndx"), {NAME}}, {Index("Id.ndx"), {ID, NAME}}}),
              DMOpenResult::Opened);
    EXPECT_EQ(NamesInIndexOrder(session), (std::vector<std::string>{"alice", "bob", "carol"}));
    // Indexes are numbered as they were listed in Open: 0, the names, is master at first, and 1 is
    // the index on ID.
    ASSERT_GE(DMSetMasterNDX(session.Handle(), 1), 0);
    EXPECT_EQ(NamesInIndexOrder(session), (std::vector<std::string>{"carol", "alice", "bob"}));
    EXPECT_EQ(IndexFiles(), (std::vector<std::string>{"Id.ndx", "Name.ndx"}));
    EXPECT_EQ(session.Close(), DMCloseResult::Closed);
    EXPECT_TRUE(IndexFiles().empty());
}

TEST_F(DMSessionTest, KeptIndexIsLoadedAsItIsAndStaysInStep)
{
    MakeTable({{"bob", 1}});
    // Built outside a session, this index is a lasting file. Listing it below with no key fields
    // tells Open to load it as it is and to leave it at the end.
    ASSERT_TRUE(BuildIndexAfresh(Table(), {Index("Ndx1.Ndx"), {NAME}}));
    {
        DMSession session;
        ASSERT_EQ(session.Open(Table(), {{Index("Ndx1.Ndx"), {}}}), DMOpenResult::Opened);
        // Appended while the index is loaded, so the engine has to enter the new row in it. The
        // block ends without Close, which leaves the closing to the destructor.
        ASSERT_GE(DMAppend(session.Handle()), 0);
        ASSERT_TRUE(WriteCp936Field(session.Handle(), NAME, "alice"));
        ASSERT_GE(DMFlush(session.Handle()), 0);
    }
    EXPECT_EQ(IndexFiles(), (std::vector<std::string>{"Ndx1.Ndx"}));
    DMSession session;
    ASSERT_EQ(session.Open(Table(), {{Index("Ndx1.Ndx"), {}}}), DMOpenResult::Opened);
    // The index isn't rebuilt here, so alice before bob shows that the earlier append reached the
    // file.
    EXPECT_EQ(NamesInIndexOrder(session), (std::vector<std::string>{"alice", "bob"}));
}

TEST_F(DMSessionTest, BuildAfreshReplacesAnOldFileAndRefusesBadKeys)
{
    MakeTable({{"bob", 1}});
    WriteBytes(Index("A.ndx"), {1, 2, 3});
    // Three key fields are the most that is accepted. The refusals below cover no key, four keys
    // and a field number the table lacks, and none of them may leave a B.ndx.
    EXPECT_TRUE(BuildIndexAfresh(Table(), {Index("A.ndx"), {ID, NOTE, NAME}}));
    EXPECT_NE(ReadBytes(Index("A.ndx")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(BuildIndexAfresh(Table(), {Index("B.ndx"), {}}));
    EXPECT_FALSE(BuildIndexAfresh(Table(), {Index("B.ndx"), {NAME, ID, NOTE, NAME}}));
    EXPECT_FALSE(BuildIndexAfresh(Table(), {Index("B.ndx"), {7}}));
    EXPECT_EQ(IndexFiles(), (std::vector<std::string>{"A.ndx"}));
}

// An open that fails at any step leaves no index of its own, no handle and
// the table as it was.
struct FailedOpen {
    // One way for Open to fail. The index list comes from a function because the temporary folder
    // is known only once the test runs.
    const char *what;
    std::vector<DMSessionIndex> (*indexes)(const fs::path &folder);
    DMOpenResult result;
};

void PrintTo(const FailedOpen &c, std::ostream *out)
{
    *out << c.what;
}

// DMSessionTest is already a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FailedOpenTest : public DMSessionTest, public ::testing::WithParamInterface<FailedOpen> {};

TEST_P(FailedOpenTest, LeavesNoIndexAndNoHandle)
{
    MakeTable({{"bob", 1}, {"alice", 2}});
    // Both files are kept as bytes after MakeTable has closed them, so any change the failed open
    // makes to the table will show.
    const std::string dm = ReadFile(Table());
    const std::string dat = ReadFile(folder / "T.dat");
    DMSession session;
    EXPECT_EQ(session.Open(Table(), GetParam().indexes(folder.path()), kSchema), GetParam().result);
    EXPECT_LT(session.FailedCode(), 0);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_TRUE(IndexFiles().empty());
    EXPECT_EQ(ReadFile(Table()), dm);
    EXPECT_EQ(ReadFile(folder / "T.dat"), dat);
    // Comes last because it opens the table itself, which must not happen before the files are
    // compared.
    ExpectNoHandleLeft();
}

// The first index of each list is valid, so every failure finds work already done that must be
// undone. A bad key fails while indexes are built; a missing kept index or one too many fails only
// at the open. The last argument makes "what" part of the test name, so it may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailedOpenTest,
    ::testing::Values(
        FailedOpen{"SecondIndexOnAFieldTheTableLacks",
                   [](const fs::path &f) { return std::vector<DMSessionIndex>{{f / "A.ndx", {NAME}}, {f / "B.ndx", {9}}}; },
                   DMOpenResult::IndexFailed},
        FailedOpen{"IndexOnFourFields",
                   [](const fs::path &f) {
                       return std::vector<DMSessionIndex>{{f / "A.ndx", {NAME}}, {f / "B.ndx", {NAME, ID, NOTE, ID}}};
                   },
                   DMOpenResult::IndexFailed},
        FailedOpen{"KeptIndexThatIsMissing",
                   [](const fs::path &f) { return std::vector<DMSessionIndex>{{f / "A.ndx", {NAME}}, {f / "Gone.ndx", {}}}; },
                   DMOpenResult::OpenFailed},
        FailedOpen{"MoreIndexesThanATableMayLoad",
                   [](const fs::path &f) {
                       // Every one is built before the engine refuses the open.
                       std::vector<DMSessionIndex> indexes;
                       // The bound is inclusive on purpose and gives one index more than
                       // DM_MAX_NDXOPENED.
                       for (int i = 0; i <= DM_MAX_NDXOPENED; ++i)
                           indexes.push_back({f / ("I" + std::to_string(i) + ".ndx"), {ID}});
                       return indexes;
                   },
                   DMOpenResult::OpenFailed}),
    [](const ::testing::TestParamInfo<FailedOpen> &info) { return std::string(info.param.what); });

TEST_F(DMSessionTest, DamagedTableIsRefusedAndLeftAsItWas)
{
    const std::string damaged(96, '\x5A');
    WriteFile(Table(), damaged);
    WriteFile(folder / "T.dat", "ZKMC");
    DMSession session;
    // Only success is ruled out; which step refuses the table is left open. The schema is passed
    // to show that a damaged table isn't replaced by a new one.
    EXPECT_NE(session.Open(Table(), {{Index("T.ndx"), {NAME}}}, kSchema), DMOpenResult::Opened);
    EXPECT_EQ(ReadFile(Table()), damaged);
    EXPECT_TRUE(IndexFiles().empty());
}

TEST_F(DMSessionTest, EveryWayOutEndsTheUse)
{
    MakeTable({{"bob", 1}});
    {
        DMSession session;
        ASSERT_EQ(session.Open(Table(), {{Index("A.ndx"), {NAME}}}), DMOpenResult::Opened);
        // A second open first ends the use of the first table.
        ASSERT_EQ(session.Open(Table(), {{Index("B.ndx"), {ID}}}), DMOpenResult::Opened);
        // A.ndx is gone although Close was never called, because the second Open ended the first
        // use and its temporary index.
        EXPECT_EQ(IndexFiles(), (std::vector<std::string>{"B.ndx"}));
        // Moved away, the use goes with the new owner.
        DMSession owner = std::move(session);
        // The source of a move must count as closed, or both objects would close the same handle
        // and delete the same index.
        EXPECT_FALSE(session.IsOpen());
        ASSERT_TRUE(owner.IsOpen());
        EXPECT_EQ(DMGetRecordCount(owner.Handle()), 1);
        DMSession other;
        ASSERT_EQ(other.Open(Table(), {{Index("C.ndx"), {NAME}}}), DMOpenResult::Opened);
        // The target had a use of its own: assigning ends it and removes C.ndx, then takes over
        // the table with B.ndx.
        other = std::move(owner);
        EXPECT_EQ(IndexFiles(), (std::vector<std::string>{"B.ndx"}));
        EXPECT_EQ(session.Close(), DMCloseResult::Closed);  // nothing to close
    }
    // B.ndx goes with its last owner at the end of the block, not with the objects it was moved
    // from.
    EXPECT_TRUE(IndexFiles().empty());
    ExpectNoHandleLeft();
}

TEST_F(DMSessionTest, SessionsOfTwoTablesRunSideBySide)
{
    MakeTable({{"bob", 7}});
    DMSession table;
    DMSession log;
    ASSERT_EQ(table.Open(Table(), {{Index("T.ndx"), {ID}}}), DMOpenResult::Opened);
    // Modify.dm doesn't exist yet and is created from the schema while the first table stays open.
    ASSERT_EQ(log.Open(folder / "Modify.dm", {{Index("Modify.ndx"), {ID}}}, kSchema), DMOpenResult::Opened);
    uint32_t id = 7;
    EXPECT_EQ(DMSearchFirst(table.Handle(), &id, sizeof id), 0);
    EXPECT_EQ(log.Close(), DMCloseResult::Closed);
    // The same search is repeated after the log is closed, to show that closing one session
    // touches neither the handle nor the index of the other.
    EXPECT_EQ(DMSearchFirst(table.Handle(), &id, sizeof id), 0);
    EXPECT_EQ(IndexFiles(), (std::vector<std::string>{"T.ndx"}));
}

// Text fields: written with their NUL, cut between characters to the field.
TEST_F(DMSessionTest, TextIsWrittenWithItsNulAndCutBetweenCharacters)
{
    // NAME holds 20 bytes, NUL included. Nineteen letters fit and a twentieth is cut. Ten two-byte
    // characters keep nine, 18 bytes and the NUL, since half a character may not be stored. With a
    // leading "a", 1 + 18 + 1 fills the field exactly. A NUL inside the text ends it.
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {
        {"", ""},
        {"bob", "bob"},
        {"abcdefghijklmnopqrs", "abcdefghijklmnopqrs"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrs"},
        // Ten two-byte characters: the tenth does not fit beside the NUL.
        {"\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE",
         "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5"},
        {"a\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE",
         "a\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5"},
        {std::string("ab\0cd", 5), "ab"},
    };
    DMSession session;
    ASSERT_EQ(session.Open(Table(), {}, kSchema), DMOpenResult::Opened);
    ASSERT_GE(DMAppend(session.Handle()), 0);
    // All cases go into the same record, so a shorter text must also replace the longer one before
    // it.
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteCp936Field(session.Handle(), NAME, c.text)) << c.text;
        char raw[20];
        // Passes the buffer's size in and gets the stored length back, which lets the next check
        // include the NUL.
        DWORD length = sizeof raw;
        ASSERT_GE(DMRead(session.Handle(), NAME, raw, &length), 0);
        EXPECT_EQ(std::string(raw, length), c.stored + '\0') << c.text;
        EXPECT_EQ(ReadCp936Field(session.Handle(), NAME), c.stored) << c.text;
    }
}

TEST_F(DMSessionTest, FieldFilledWithoutNulIsReadWhole)
{
    DMSession session;
    ASSERT_EQ(session.Open(Table(), {}, kSchema), DMOpenResult::Opened);
    ASSERT_GE(DMAppend(session.Handle()), 0);
    const std::string full = "abcdefghijklmnopqrst";  // 20 bytes, no NUL
    // DMWrite is called directly because WriteCp936Field would cut the text to make room for its
    // NUL.
    ASSERT_GE(DMWrite(session.Handle(), NAME, full.data(), DWORD(full.size())), 0);
    EXPECT_EQ(ReadCp936Field(session.Handle(), NAME), full);
    ASSERT_GE(DMWrite(session.Handle(), NAME, "ab\0cd", 5), 0);
    EXPECT_EQ(ReadCp936Field(session.Handle(), NAME), "ab");
}

// A pass over many records reads every field into one buffer: a shorter
// field, with or without its NUL, shows none of the longer one read before.
TEST_F(DMSessionTest, AFieldReadIntoAKeptBufferShowsOnlyItsOwnBytes)
{
    DMSession session;
    ASSERT_EQ(session.Open(Table(), {}, kSchema), DMOpenResult::Opened);
    // The longest text comes first: if the buffer weren't cut back, "xyz" would be followed by the
    // rest of the alphabet letters.
    const std::string stored[] = {"abcdefghijklmnopqrst", "xyz", std::string("ab\0cd", 5), ""};
    for (const std::string &text : stored) {
        ASSERT_GE(DMAppend(session.Handle()), 0);
        ASSERT_GE(DMWrite(session.Handle(), NAME, text.data(), DWORD(text.size())), 0);
        ASSERT_GE(DMFlush(session.Handle()), 0);
    }
    const char *const expected[] = {"abcdefghijklmnopqrst", "xyz", "ab", ""};
    std::string buffer;
    for (long record = 0; record < long(std::size(expected)); ++record) {
        // No index is loaded, so records are reached by storage position, in the order they were
        // appended.
        ASSERT_GE(DMSeek(session.Handle(), record, DMSEEK_SET), 0);
        // Compared at once, before the next read uses the same buffer again.
        EXPECT_EQ(ReadCp936FieldInto(session.Handle(), NAME, buffer), expected[record]) << record;
    }
    // The buffer has been used by earlier reads, yet a field that doesn't exist must give no value
    // rather than an old or empty text.
    EXPECT_EQ(ReadCp936FieldInto(session.Handle(), 9, buffer), std::nullopt);
}

TEST_F(DMSessionTest, FieldThatIsNotThereIsNeitherReadNorWritten)
{
    DMSession session;
    ASSERT_EQ(session.Open(Table(), {}, kSchema), DMOpenResult::Opened);
    ASSERT_GE(DMAppend(session.Handle()), 0);
    // No value is distinct from an empty text: callers can tell a failed read from a blank field.
    // A null handle is answered in the same way.
    EXPECT_EQ(ReadCp936Field(session.Handle(), 9), std::nullopt);
    EXPECT_FALSE(WriteCp936Field(session.Handle(), 9, "x"));
    EXPECT_EQ(ReadCp936Field(nullptr, NAME), std::nullopt);
}

} // namespace
