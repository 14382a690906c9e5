/*
 * Pins down how the next record id is derived from a small counter file and how that file is read
 * and written. The file holds the last id, four bytes little-endian, and usually a word of two
 * bytes after it; ids issued here have bit 31 set. ReadNextUniqueID falls back to 0x80000001 when
 * the counter is no use, while ReadNextUniqueIDChecked reports the reason instead. Recording an id
 * is a separate step, done by WriteLastUniqueID. NextIDAboveTable also takes the ids already in a
 * DM table into account.
 */
#include "Pim/Data/PIMIDCounter.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMSchema.h"
#include "testsupport/FileBytes.h"
#include "testsupport/StalledFifo.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

TEST(ReadNextUniqueID, FirstIdInEmptyFolderIsStoredAtOnce)
{
    TempFolder folder;
    EXPECT_EQ(ReadNextUniqueID(folder / "ID.dat"), 0x80000001u);
    // A missing counter is created with the id just given out as its last id: 0x80000001 is 01 00
    // 00 80, followed by a zero word.
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), (std::vector<uint8_t>{0x01, 0, 0, 0x80, 0, 0}));
}

TEST(ReadNextUniqueID, ReadsWithoutWritingAndCountsOnAfterWriteLast)
{
    TempFolder folder;
    std::filesystem::path id = folder / "ID.dat";
    uint32_t first = ReadNextUniqueID(id);
    // The first read already stored this id because the file was missing, so the write puts the
    // same value there again, and the next id is one higher.
    ASSERT_TRUE(WriteLastUniqueID(id, first));
    EXPECT_EQ(ReadNextUniqueID(id), 0x80000002u);
    // Without WriteLastUniqueID the same id comes again.
    EXPECT_EQ(ReadNextUniqueID(id), 0x80000002u);
    // Two reads returned 0x80000002, but the file still names 0x80000001 as the last id used.
    EXPECT_EQ(ReadBytes(id), (std::vector<uint8_t>{0x01, 0, 0, 0x80, 0, 0}));
}

struct StoredCase {
    const char *what;
    std::vector<uint8_t> file;
    // What ReadNextUniqueID returns, which has no way to report trouble: 0x80000001 can mean a
    // fresh counter or a useless one.
    uint32_t next;
    // What the checked form says of the same file.
    NextIDResult checked;
    // 0 whenever the result is not Issued, so it cannot be mistaken for a PC id.
    uint32_t checkedId;
};

void PrintTo(const StoredCase &c, std::ostream *os)
{
    *os << c.what;
}

class NextFromFile : public testing::TestWithParam<StoredCase> {};

TEST_P(NextFromFile, GivesAnIdWithBit31)
{
    TempFolder folder;
    WriteBytes(folder / "ID.dat", GetParam().file);
    EXPECT_EQ(ReadNextUniqueID(folder / "ID.dat"), GetParam().next) << GetParam().what;
}

// The checked form tells a real id from a counter that must not be used; it
// never writes over a file that is there.
TEST_P(NextFromFile, CheckedFormGivesARealIdOrSaysWhyNot)
{
    TempFolder folder;
    WriteBytes(folder / "ID.dat", GetParam().file);
    NextUniqueID next = ReadNextUniqueIDChecked(folder / "ID.dat");
    EXPECT_EQ(next.result, GetParam().checked);
    EXPECT_EQ(next.id, GetParam().checkedId);
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), GetParam().file);
}

// The next id is the stored one plus 1, so 0xFFFFFFFE still yields a last id, while 0xFFFFFFFF
// would wrap to 0. The range check has to look at the stored value, not at the sum: 0x7FFFFFFF
// plus 1 has bit 31 set, yet the counter counts as damaged. Four bytes are enough, because the
// word plays no part in the id.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextFromFile,
    testing::Values(
        StoredCase{"fresh counter of the sync program", {0, 0, 0, 0x80, 0x01, 0x01}, 0x80000001u, NextIDResult::Issued,
                   0x80000001u},
        StoredCase{"ordinary counter", {0x10, 0, 0, 0x80, 0, 0}, 0x80000011u, NextIDResult::Issued, 0x80000011u},
        StoredCase{"four-byte file of a backup", {0x05, 0, 0, 0x80}, 0x80000006u, NextIDResult::Issued, 0x80000006u},
        StoredCase{"last id of all used", {0xFE, 0xFF, 0xFF, 0xFF, 0, 0}, 0xFFFFFFFFu, NextIDResult::Issued,
                   0xFFFFFFFFu},
        StoredCase{"would wrap to 0", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 0x80000001u, NextIDResult::UsedUp, 0},
        StoredCase{"id without bit 31", {0x05, 0, 0, 0, 0, 0}, 0x80000001u, NextIDResult::Damaged, 0},
        StoredCase{"just below bit 31", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0}, 0x80000001u, NextIDResult::Damaged, 0},
        StoredCase{"three bytes", {0x07, 0x00, 0x00}, 0x80000001u, NextIDResult::Damaged, 0},
        StoredCase{"empty file", {}, 0x80000001u, NextIDResult::Damaged, 0}));

// The unchecked form replaces a file of fewer than four bytes with a new counter. The checked form
// reports the same three bytes as Damaged and leaves them in place.
TEST(ReadNextUniqueID, RecreatesFileTooShortToHoldAnId)
{
    TempFolder folder;
    WriteBytes(folder / "ID.dat", {0x07, 0x00, 0x00});
    EXPECT_EQ(ReadNextUniqueID(folder / "ID.dat"), 0x80000001u);
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), (std::vector<uint8_t>{0x01, 0, 0, 0x80, 0, 0}));
}

TEST(ReadNextUniqueID, LeavesUnreadableCounterAlone)
{
    TempFolder folder;
    // A directory under this name exists but cannot be read as a counter, which has to be told
    // apart from a missing file: nothing may be created in its place.
    std::filesystem::create_directory(folder / "ID.dat");
    EXPECT_EQ(ReadNextUniqueID(folder / "ID.dat"), 0x80000001u);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "ID.dat"));
}

TEST(ReadNextUniqueID, StoresNothingWhereNoFileCanBeMade)
{
    TempFolder folder;
    // The parent folder does not exist and must not be created. The id comes back all the same,
    // though nothing has recorded it.
    EXPECT_EQ(ReadNextUniqueID(folder / "Note" / "ID.dat"), 0x80000001u);
    EXPECT_FALSE(std::filesystem::exists(folder / "Note"));
}

TEST(ReadNextUniqueIDChecked, MissingCounterStartsAtTheFirstIdAndIsStored)
{
    TempFolder folder;
    NextUniqueID next = ReadNextUniqueIDChecked(folder / "ID.dat");
    EXPECT_EQ(next.result, NextIDResult::Issued);
    EXPECT_EQ(next.id, 0x80000001u);
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), (std::vector<uint8_t>{0x01, 0, 0, 0x80, 0, 0}));
}

TEST(ReadNextUniqueIDChecked, CounterThatCannotBeReadOrMadeIsUnreadable)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "ID.dat");
    EXPECT_EQ(ReadNextUniqueIDChecked(folder / "ID.dat").result, NextIDResult::Unreadable);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "ID.dat"));
    // Here the counter is merely missing, but the first id cannot be stored either. The checked
    // form issues a first id only once it is on disk, so the answer is Unreadable.
    EXPECT_EQ(ReadNextUniqueIDChecked(folder / "Note" / "ID.dat").result, NextIDResult::Unreadable);
    EXPECT_FALSE(std::filesystem::exists(folder / "Note"));
}

TEST(ReadNextUniqueIDChecked, AFifoInPlaceOfTheCounterIsRefusedWithoutWaiting)
{
    TempFolder folder;
    StalledFifo fifo(folder / "ID.dat");
    // Opening a FIFO for reading normally blocks until a writer opens the other end, so both forms
    // have to refuse it without such a wait. The limit covers the two calls together.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadNextUniqueIDChecked(fifo.path()).result, NextIDResult::Unreadable);
    EXPECT_EQ(ReadNextUniqueID(fifo.path()), 0x80000001u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "waited for a writer";
    EXPECT_TRUE(std::filesystem::is_fifo(fifo.path())) << "left alone";
}

// Works on the bare last id, with no file involved. The second case carries from the low 16 bits
// into the high ones; the others are the ends of the valid range and the values just outside it.
TEST(CheckNextPCUniqueID, NeverGivesAnIdTwice)
{
    EXPECT_EQ(CheckNextPCUniqueID(0x80000000u).id, 0x80000001u);
    EXPECT_EQ(CheckNextPCUniqueID(0x8000FFFFu).id, 0x80010000u);
    EXPECT_EQ(CheckNextPCUniqueID(0xFFFFFFFFu).result, NextIDResult::UsedUp);
    EXPECT_EQ(CheckNextPCUniqueID(0).result, NextIDResult::Damaged);
    EXPECT_EQ(CheckNextPCUniqueID(0x7FFFFFFFu).result, NextIDResult::Damaged);
}

TEST(WriteLastUniqueID, WritesIdAndZeroWordLittleEndian)
{
    TempFolder folder;
    // Eight old bytes must shrink to six, so the write has to replace the file and not just
    // overwrite its start.
    WriteBytes(folder / "ID.dat", {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(WriteLastUniqueID(folder / "ID.dat", 0x80123456u));
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x80, 0, 0}));
    // A helper file left over from the write would be listed here.
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"ID.dat"}));
}

TEST(IDCounter, KeepsTheWordBesideTheId)
{
    TempFolder folder;
    // 257 is 0x0101, stored as 01 01 after the id. WriteLastUniqueID, by contrast, sets this word
    // to zero.
    ASSERT_TRUE(WriteIDCounter(folder / "ID.dat", PIMIDCounter{0x80000009u, 257}));
    EXPECT_EQ(ReadBytes(folder / "ID.dat"), (std::vector<uint8_t>{0x09, 0, 0, 0x80, 0x01, 0x01}));
    PIMIDCounter counter{};
    EXPECT_EQ(ReadIDCounter(folder / "ID.dat", counter), SettingsRead::Whole);
    EXPECT_EQ(counter.dwLastID, 0x80000009u);
    EXPECT_EQ(counter.wWord, 257);
}

TEST(IDCounter, TellsMissingShortAndFourByteFilesApart)
{
    TempFolder folder;
    // Starting from nonzero values shows that a missing file clears the counter.
    PIMIDCounter counter{1, 1};
    EXPECT_EQ(ReadIDCounter(folder / "ID.dat", counter), SettingsRead::Missing);
    EXPECT_EQ(counter.dwLastID, 0u);

    WriteBytes(folder / "ID.dat", {0x01, 0x02});
    EXPECT_EQ(ReadIDCounter(folder / "ID.dat", counter), SettingsRead::Short);

    // Five bytes hold a complete id and half a word. The read counts as Whole, and the stray 0x09
    // is ignored, leaving the word at 0.
    WriteBytes(folder / "ID.dat", {0x03, 0, 0, 0x80, 0x09});
    EXPECT_EQ(ReadIDCounter(folder / "ID.dat", counter), SettingsRead::Whole);
    EXPECT_EQ(counter.dwLastID, 0x80000003u);
    EXPECT_EQ(counter.wWord, 0);
}

struct AboveTableCase {
    const char *what;
    std::optional<std::vector<uint8_t>> idFile;  // nothing: no ID.dat
    std::vector<uint32_t> tableIds;
    NextIDResult result;
    // Expected in counter.dwLastID, which here carries the new id to be used, not the last one
    // already in use.
    uint32_t id;
    uint16_t word;
};

void PrintTo(const AboveTableCase &c, std::ostream *os)
{
    *os << c.what;
}

class NextIDAboveTableCase : public testing::TestWithParam<AboveTableCase> {};

TEST_P(NextIDAboveTableCase, IssuesAboveCounterAndTable)
{
    const AboveTableCase &c = GetParam();
    TempFolder folder;
    const std::filesystem::path idFile = folder / "ID.dat";
    if (c.idFile)
        WriteBytes(idFile, *c.idFile);
    DMSession session;
    ASSERT_EQ(session.Open(folder / "Note.dm", {{folder / "Ndx3.Ndx", {0}}}, NoteDMField), DMOpenResult::Opened);
    // Each id gets a record of its own, filled and flushed before the next one is added, so the
    // table is complete when NextIDAboveTable looks at it.
    for (uint32_t id : c.tableIds) {
        ASSERT_GE(DMAppend(session.Handle()), 0);
        ASSERT_GE(DMWrite(session.Handle(), 0, &id, 4), 0);
        ASSERT_GE(DMFlush(session.Handle()), 0);
    }
    const TableUniqueID next = NextIDAboveTable(idFile, session.Handle(), 0);
    EXPECT_EQ(next.result, c.result);
    EXPECT_EQ(next.counter.dwLastID, c.id);
    EXPECT_EQ(next.counter.wWord, c.word);
    // Reading never writes the counter.
    EXPECT_EQ(std::filesystem::exists(idFile), c.idFile.has_value());
}

// The result is one above the higher of the counter and the table's ids with bit 31. With
// 0x80000003 in the file and 0x7 and 0x80000010 in the table, 0x7 does not count and 0x80000011
// comes out. A counter without bit 31 is passed over, not reported as Damaged. The word comes from
// the file, so 34 12 gives 0x1234; it is 257 when there is no file and 0 when the file has none.
// UsedUp leaves both id and word at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextIDAboveTableCase,
    testing::Values(
        AboveTableCase{"empty folder", std::nullopt, {}, NextIDResult::Issued, 0x80000001u, 257},
        AboveTableCase{"counter ahead of the table", std::vector<uint8_t>{0x05, 0, 0, 0x80, 0x34, 0x12},
                       {0x80000002u}, NextIDResult::Issued, 0x80000006u, 0x1234},
        AboveTableCase{"counter lagging behind a handheld id and a PC id",
                       std::vector<uint8_t>{0x03, 0, 0, 0x80, 0x01, 0x01}, {0x7u, 0x80000010u},
                       NextIDResult::Issued, 0x80000011u, 257},
        AboveTableCase{"four-byte counter from a restore", std::vector<uint8_t>{0x09, 0, 0, 0x80}, {},
                       NextIDResult::Issued, 0x8000000Au, 0},
        AboveTableCase{"damaged counter without bit 31", std::vector<uint8_t>{0x07, 0, 0, 0, 0, 0}, {0x9u},
                       NextIDResult::Issued, 0x80000001u, 0},
        AboveTableCase{"counter used up", std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, {},
                       NextIDResult::UsedUp, 0, 0},
        AboveTableCase{"highest id in the table used up", std::nullopt, {0x80000001u, 0xFFFFFFFFu},
                       NextIDResult::UsedUp, 0, 0}));

}  // namespace
