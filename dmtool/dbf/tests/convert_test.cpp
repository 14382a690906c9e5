// The conversion: DM databases made through the engine, converted, and the
// tables compared byte for byte with the format and read by dbfread.
#include "dmtool/dbf/DMToDBF.h"
#include "dm/tests/support/dmfields.h"
#include "dmtool/dbf/dbf.h"
#include "dmtool/dbf/tests/FerroxTestSupport.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using Fields = std::vector<std::pair<std::string, int>>;
using Records = std::vector<std::vector<DMValue>>;

std::string Blanks(size_t count) { return std::string(count, ' '); }

// Runs one conversion between two files of a temporary folder. The checks in TearDown apply to
// every test of the fixture, the refused conversions included, so a test that opens tables or
// starts the writer itself must undo that before it ends.
class ConvertTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The progress test installs a callback that refers to one of its local variables, so it
        // must not stay installed after the test.
        SetTransferCallback({});
        // Every way out of a conversion closes what it opened and ends the writer.
        EXPECT_EQ(OpenDescriptors(), descriptors);
        // Where a test leaves a sound table behind, NULL shows that the writer's starts and ends
        // balanced: one start left over would let this open succeed.
        EXPECT_EQ(DBFOpen(dbf.c_str()), nullptr);
    }

    int Convert()
    {
        // A mark no test expects, so a count the conversion did not set cannot pass for a real
        // one, such as the 0 records of an empty database.
        counts[0] = counts[1] = 0xEEEE;
        return ConvertDMToDBF(dm.c_str(), dbf.c_str(), counts);
    }

    // The order of the members matters: the two paths are made from the folder, and the
    // descriptors are counted last, when the folder is already there.
    TempFolder folder;
    std::string dm = folder.file("Test.dm");
    std::string dbf = folder.file("Test.dbf");
    uint16_t counts[2] = {};
    int descriptors = OpenDescriptors();
};

// Five field types, and one name, CATEGORY_ID_LONG, that is longer than the 10 characters a table
// holds.
const std::vector<DMField> kPeople = {
    MakeField("UNIQUEID", DM_FIELD_TYPE_ULONG, 4),  MakeField("CATEGORY_ID_LONG", DM_FIELD_TYPE_USHORT, 2),
    MakeField("NAME", DM_FIELD_TYPE_CHAR, 20),      MakeField("DELTA", DM_FIELD_TYPE_SHORT, 2),
    MakeField("AMOUNT", DM_FIELD_TYPE_LONG, 4),
};
// Values at the edges of their types: 0x80000001 is 2147483649 and would come out as -2147483647
// if it were taken as signed, and 65535 would come out as -1. Each record also leaves one field
// absent, a number in the first and a text in the second.
const Records kPeopleRecords = {
    {Number(0x80000001), Number(7), Text("Alice"), Number(-5), Absent()},
    {Number(1), Number(65535), Absent(), Number(-32768), Number(123456)},
};
// A number's width is its longest text and one or two blanks: 5 + 1 for USHORT, 6 + 1 for SHORT,
// 10 + 2 for ULONG, 11 + 2 for LONG. The five widths add up to 58, so a record takes 59 bytes with
// its flag.
const Fields kPeopleTable = {{"UNIQUEID", 12}, {"CATEGORY_I", 6}, {"NAME", 20}, {"DELTA", 7}, {"AMOUNT", 13}};

TEST_F(ConvertTest, PeopleBecomeTextFieldsWithoutANulByte)
{
    ASSERT_TRUE(MakeDatabase(dm, kPeople, kPeopleRecords));
    ASSERT_EQ(Convert(), 0);
    EXPECT_EQ(counts[0], 5);
    EXPECT_EQ(counts[1], 2);

    std::vector<uint8_t> bytes = ReadBytes(dbf);
    // The header takes 32 + 5 x 32 + 1 = 193 bytes, two records take 2 x 59 = 118, and the end
    // mark one more: 312.
    ASSERT_EQ(bytes.size(), 312u);
    EXPECT_EQ(bytes[0], 0x03);
    // Bytes 4 to 11, low byte first: 2 records, the header length 0xC1 = 193, the record length
    // 0x3B = 59.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 12),
              (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00, 0xC1, 0x00, 0x3B, 0x00}));
    EXPECT_EQ(bytes[192], 0x0D);
    EXPECT_EQ(bytes.back(), 0x1A);
    // The absent AMOUNT appears as "0" and 12 blanks, while the absent NAME of the second record
    // is 20 blanks.
    const std::string first = "2147483649  7     Alice" + Blanks(15) + "-5     0" + Blanks(12);
    const std::string second = "1           65535 " + Blanks(20) + "-32768 123456       ";
    EXPECT_TRUE(bytes == ExpectedTable(kPeopleTable, {first, second}));
    // Just the records, without header and end mark: the header has zero bytes of its own, which
    // would spoil the search for a NUL. The flag bytes then lie at 0 and 59.
    const std::string records(bytes.begin() + 193, bytes.end() - 1);
    EXPECT_EQ(records.find('\0'), std::string::npos);
    EXPECT_EQ(records[0], ' ');
    EXPECT_EQ(records[59], ' ');

    EXPECT_EQ(ReadWithDbfread(dbf), DbfreadHead(2, kPeopleTable) +
                                        "[\"2147483649\", \"7\", \"Alice\", \"-5\", \"0\"]\n"
                                        "[\"1\", \"65535\", \"\", \"-32768\", \"123456\"]\n");
}

// One database, its conversion's result, and the table it must give.
struct ConvertCase {
    const char *name;
    std::vector<DMField> fields;
    Records records;
    int result;
    Fields table;                     // empty when no table may be made
    std::vector<std::string> written; // each record's data
    std::string dbfreadRecords;       // dbfread's record lines, unless the names repeat
};

// Strings with a NUL inside are given with their length, since a constructor from a plain literal
// would stop at the first one: "ab\0cd" with 5 keeps the part behind the NUL, which the conversion
// must then drop. Literals side by side are one string, so the four pieces of the USHORT and SHORT
// case are a single record of 6 + 7 + 13 + 12 = 38 bytes.
const ConvertCase kConvertCases[] = {
    {"no records: header, descriptors, 0x0D and 0x1A", kPeople, {}, 0, kPeopleTable, {}, ""},
    {"a name of 10 characters is kept whole, of 11 cut to 10",
     {MakeField("ABCDEFGHIJ", DM_FIELD_TYPE_USHORT, 2), MakeField("KLMNOPQRSTU", DM_FIELD_TYPE_USHORT, 2)},
     {{Number(1), Number(2)}}, 0, {{"ABCDEFGHIJ", 6}, {"KLMNOPQRST", 6}}, {"1     2     "},
     "[\"1\", \"2\"]\n"},
    {"two names alike in their first 10 characters give two fields of one name",
     {MakeField("STARTDATE_A", DM_FIELD_TYPE_LONG, 4), MakeField("STARTDATE_B", DM_FIELD_TYPE_LONG, 4)},
     {{Number(-1), Number(2147483647)}}, 0, {{"STARTDATE_", 13}, {"STARTDATE_", 13}},
     {"-1           2147483647   "}, "[\"-1\", \"2147483647\"]\n"},
    {"USHORT 65535 and SHORT -32768 fill their widths but one blank",
     {MakeField("U", DM_FIELD_TYPE_USHORT, 2), MakeField("S", DM_FIELD_TYPE_SHORT, 2),
      MakeField("L", DM_FIELD_TYPE_LONG, 4), MakeField("UL", DM_FIELD_TYPE_ULONG, 4)},
     {{Number(65535), Number(-32768), Number(-2147483647 - 1), Number(4294967295)}}, 0,
     {{"U", 6}, {"S", 7}, {"L", 13}, {"UL", 12}}, {"65535 " "-32768 " "-2147483648  " "4294967295  "},
     "[\"65535\", \"-32768\", \"-2147483648\", \"4294967295\"]\n"},
    {"absent numbers are 0, absent and empty texts blank",
     {MakeField("U", DM_FIELD_TYPE_USHORT, 2), MakeField("T", DM_FIELD_TYPE_CHAR, 4),
      MakeField("B", DM_FIELD_TYPE_BINARY, 3)},
     {{Absent(), Text(""), Absent()}, {Absent(), Absent(), Bytes("")}}, 0, {{"U", 6}, {"T", 4}, {"B", 3}},
     {"0" + Blanks(12), "0" + Blanks(12)}, "[\"0\", \"\", \"\"]\n[\"0\", \"\", \"\"]\n"},
    {"a text ends at its NUL; binary bytes stay as stored",
     {MakeField("T", DM_FIELD_TYPE_CHAR, 6), MakeField("B", DM_FIELD_TYPE_BINARY, 4)},
     {{Bytes(std::string("ab\0cd", 5)), Bytes(std::string("\0A\xff", 3))}}, 0, {{"T", 6}, {"B", 4}},
     {std::string("ab    \0A\xff ", 10)}, "[\"ab\", \"\\u0000A\\u00ff\"]\n"},
    {"CHAR 255 converts, a full text without NUL too", {MakeField("LONGTEXT", DM_FIELD_TYPE_CHAR, 255)},
     {{Text(std::string(254, 'x'))}, {Bytes(std::string(255, 'y'))}}, 0, {{"LONGTEXT", 255}},
     {std::string(254, 'x') + " ", std::string(255, 'y')},
     "[\"" + std::string(254, 'x') + "\"]\n[\"" + std::string(255, 'y') + "\"]\n"},
    {"CHAR 256 stops before any table is made",
     {MakeField("SHORT", DM_FIELD_TYPE_CHAR, 10), MakeField("TOOLONG", DM_FIELD_TYPE_CHAR, 256)},
     {{Text("a"), Text("b")}}, CONVERT_FIELD_TOO_LONG, {}, {}, ""},
};

// GoogleTest finds this by the argument's type and prints the sentence of a failing case; the
// test's own name has just the index.
void PrintTo(const ConvertCase &c, std::ostream *out) { *out << c.name; }

// Derives from ConvertTest so that its checks after a test also run for each row.
class ConvertCaseTest : public ConvertTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertCaseTest, TableIsAsTheFormatSays)
{
    const ConvertCase &c = GetParam();
    ASSERT_TRUE(MakeDatabase(dm, c.fields, c.records));
    EXPECT_EQ(Convert(), c.result);
    // The counts are wanted from a refused conversion too: the case with CHAR 256 expects 2 fields
    // and 2 records beside its error code.
    EXPECT_EQ(counts[0], c.fields.size());
    EXPECT_EQ(counts[1], c.records.size());
    if (c.table.empty()) {
        EXPECT_FALSE(std::filesystem::exists(dbf));
        return;
    }
    // Compared inside EXPECT_TRUE, so a mismatch reports false and does not print two whole files.
    EXPECT_TRUE(ReadBytes(dbf) == ExpectedTable(c.table, c.written));
    // dbfread lists fields of one name twice, so the head is checked as well.
    EXPECT_EQ(ReadWithDbfread(dbf), DbfreadHead(long(c.written.size()), c.table) + c.dbfreadRecords);
}

// The names come from the position in the array: a row put in the middle renames the ones behind
// it.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertCaseTest, ::testing::ValuesIn(kConvertCases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(ConvertTest, ProgressIsToldBeforeEachRecord)
{
    ASSERT_TRUE(MakeDatabase(dm, kPeople, {kPeopleRecords[0], kPeopleRecords[1], kPeopleRecords[0]}));
    // Three records, the first one used twice, since only their number matters here.
    std::vector<std::pair<long, long>> told;
    SetTransferCallback([&told](long current, long total) { told.emplace_back(current, total); });
    ASSERT_EQ(Convert(), 0);
    // The first number is how many records are done, from 0, so the last call says 2 of 3 and no
    // call says 3 of 3.
    EXPECT_EQ(told, (std::vector<std::pair<long, long>>{{0, 3}, {1, 3}, {2, 3}}));
    SetTransferCallback({});
    // The second conversion needs the name free again; with the table still there it would end
    // with CONVERT_NOT_CREATED.
    std::filesystem::remove(dbf);
    ASSERT_EQ(Convert(), 0);
    EXPECT_EQ(told.size(), 3u) << "a cleared callback is not called";
}

TEST_F(ConvertTest, MissingNamesOrCountsAreRefused)
{
    // The database is sound, so that the refusals below can come from the arguments alone.
    ASSERT_TRUE(MakeDatabase(dm, kPeople, kPeopleRecords));
    EXPECT_EQ(ConvertDMToDBF(nullptr, dbf.c_str(), counts), CONVERT_BAD_NAME);
    EXPECT_EQ(ConvertDMToDBF("", dbf.c_str(), counts), CONVERT_BAD_NAME);
    EXPECT_EQ(ConvertDMToDBF(dm.c_str(), nullptr, counts), CONVERT_BAD_NAME);
    EXPECT_EQ(ConvertDMToDBF(dm.c_str(), "", counts), CONVERT_BAD_NAME);
    EXPECT_EQ(ConvertDMToDBF(dm.c_str(), dbf.c_str(), nullptr), CONVERT_BAD_NAME);
    EXPECT_FALSE(std::filesystem::exists(dbf));
}

TEST_F(ConvertTest, DatabaseThatCannotBeOpenedMakesNoTable)
{
    // No database file exists yet; the second attempt finds one whose contents are not a database.
    // Both give the same code.
    EXPECT_EQ(Convert(), CONVERT_NO_DATABASE);
    WriteFile(dm, "not a database");
    EXPECT_EQ(Convert(), CONVERT_NO_DATABASE);
    EXPECT_FALSE(std::filesystem::exists(dbf));
}

// The database is made with sound fields and its NAME entry patched afterwards. A type code that
// is not known gives CONVERT_READ_FAILED even with a plausible length of 20, while a known type
// with length 0 gives CONVERT_BAD_FIELD.
TEST_F(ConvertTest, FieldsTheTableCannotHoldMakeNoTable)
{
    struct Damage {
        const char *what;
        uint8_t type;
        uint16_t maxLength;
        int result;
    } damages[] = {
        {"a type code none of the six", 4, 20, CONVERT_READ_FAILED},
        {"a type code beyond them", 200, 20, CONVERT_READ_FAILED},
        {"a maximum length of 0", DM_FIELD_TYPE_CHAR, 0, CONVERT_BAD_FIELD},
    };
    for (const Damage &d : damages) {
        std::filesystem::remove(dm);
        // The engine keeps the records in Test.dat beside Test.dm, so both go before the next
        // round makes the database anew. On the first round neither exists, and remove simply
        // returns false.
        std::filesystem::remove(folder.file("Test.dat"));
        ASSERT_TRUE(MakeDatabase(dm, kPeople, kPeopleRecords));
        PatchDMField(dm, 2, d.type, d.maxLength);
        EXPECT_EQ(Convert(), d.result) << d.what;
        EXPECT_FALSE(std::filesystem::exists(dbf)) << d.what;
    }
}

TEST_F(ConvertTest, ExistingTableIsLeftAsItWas)
{
    ASSERT_TRUE(MakeDatabase(dm, kPeople, kPeopleRecords));
    WriteFile(dbf, "someone else's table");
    EXPECT_EQ(Convert(), CONVERT_NOT_CREATED);
    EXPECT_EQ(ReadFile(dbf), "someone else's table");
    // The second attempt meets the same file and must end the same way: a refusal does not clear
    // the name for the next conversion.
    EXPECT_EQ(Convert(), CONVERT_NOT_CREATED);
}

TEST_F(ConvertTest, TableInAMissingFolderIsNotCreated)
{
    ASSERT_TRUE(MakeDatabase(dm, kPeople, kPeopleRecords));
    // TearDown uses this changed path as well.
    dbf = folder.file("missing/Test.dbf");
    EXPECT_EQ(Convert(), CONVERT_NOT_CREATED);
}

TEST_F(ConvertTest, TableThatCannotBeOpenedAfterCreationIsRemoved)
{
    ASSERT_TRUE(MakeDatabase(dm, kPeople, kPeopleRecords));
    // Every table slot taken by someone else in the process.
    const std::string other = folder.file("other.dbf");
    // One field of width 1 is enough, as the table is needed only to fill the slots. Creating a
    // table takes no slot, so the conversion gets past its own creation and fails at the open that
    // follows.
    DBFFieldDef field = {"F", 'C', 1, 0};
    ASSERT_EQ(DBFCreate(other.c_str(), &field, 1), 1);
    // This start encloses the one inside the conversion, whose end is then not the last and must
    // leave these tables open. Without it the opens below would give NULL.
    DBFInitial();
    std::vector<DBFTable *> taken;
    for (int i = 0; i < DBF_MAX_TABLES; ++i)
        taken.push_back(DBFOpen(other.c_str()));
    EXPECT_EQ(Convert(), CONVERT_WRITE_FAILED);
    EXPECT_FALSE(std::filesystem::exists(dbf));
    for (DBFTable *table : taken)
        EXPECT_EQ(DBFClose(table), 0) << "the conversion's end left the other tables open";
    // Must come before TearDown, which expects the writer to be ended.
    DBFTerminate();
}

TEST_F(ConvertTest, FailedWriteKeepsTheRecordsConvertedSoFar)
{
    // All 40 records would need 193 + 40 x 59 + 1 = 2554 bytes; the limit below allows 784, so the
    // eleventh record does not fit.
    Records many(40, kPeopleRecords[0]);
    ASSERT_TRUE(MakeDatabase(dm, kPeople, many));
    {
        // Room for the header and 10 records, and the end mark.
        FileSizeLimit limit(193 + 10 * 59 + 1);
        EXPECT_EQ(Convert(), CONVERT_WRITE_FAILED);
    }
    // Ten whole records stay, the header counts ten, and the end mark stands directly behind them.
    // Unlike a conversion refused at its start, this one does not remove its table.
    const std::string first = "2147483649  7     Alice" + Blanks(15) + "-5     0" + Blanks(12);
    EXPECT_TRUE(ReadBytes(dbf) == ExpectedTable(kPeopleTable, std::vector<std::string>(10, first)));
}

TEST_F(ConvertTest, UnreadableRecordStopsTheConversion)
{
    ASSERT_TRUE(MakeDatabase(dm, kPeople, kPeopleRecords));
    // The first record's block loses its magic: the engine opens the
    // database and refuses that record.
    std::vector<uint8_t> data = ReadBytes(folder.file("Test.dat"));
    // The exclusive or changes the byte whatever it was, and at() throws if the data file is
    // empty.
    data.at(0) ^= 0xFF;
    WriteBytes(folder.file("Test.dat"), data);
    EXPECT_EQ(Convert(), CONVERT_READ_FAILED);
    // The failure comes after the table was made, so an empty but well-formed table stays.
    EXPECT_TRUE(ReadBytes(dbf) == ExpectedTable(kPeopleTable, {}));
}

TEST_F(ConvertTest, DatabaseWhoseBlocksTheDataFileDoesNotHoldMakesNoTable)
{
    ASSERT_TRUE(MakeDatabase(dm, kPeople, kPeopleRecords));
    // Ten bytes cannot hold the blocks the database refers to. Here the open itself fails, in
    // contrast to the damaged magic of the test before, so no table is begun.
    std::filesystem::resize_file(folder.file("Test.dat"), 10);
    EXPECT_EQ(Convert(), CONVERT_NO_DATABASE);
    EXPECT_FALSE(std::filesystem::exists(dbf));
}

TEST_F(ConvertTest, DeleteTargetFileRemovesOnlyAFile)
{
    WriteFile(dbf, "old");
    EXPECT_EQ(DeleteTargetFile(dbf.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dbf));
    // The name is gone by now: deleting a file that does not exist is an error, not a success.
    EXPECT_EQ(DeleteTargetFile(dbf.c_str()), CONVERT_NOT_DELETED);
    // An empty directory could be removed by a general remove call; the function must refuse it
    // and leave it in place.
    std::filesystem::create_directory(dbf);
    EXPECT_EQ(DeleteTargetFile(dbf.c_str()), CONVERT_NOT_DELETED);
    EXPECT_TRUE(std::filesystem::is_directory(dbf));
    std::filesystem::remove(dbf);
}

TEST(ConvertNameTest, ProposedTableName)
{
    // The letter after the last dot decides the case of the new extension: "Dm" gives "DBF" and
    // "dM" gives "dbf". With no letter there, or no dot in the file name, it is lower case. Dots
    // in folder names do not count, so "d.x/note" gains an extension and keeps its folder, and of
    // "note.tar.dm" just the last part is replaced.
    const std::pair<const char *, const char *> names[] = {
        {"d/Note.DM", "d/Note.DBF"},
        {"d/note.dm", "d/note.dbf"},
        {"d/note.Dm", "d/note.DBF"},
        {"d/note.dM", "d/note.dbf"},
        {"d.x/note", "d.x/note.dbf"},
        {"note", "note.dbf"},
        {"/a.b/c.d/note.tar.dm", "/a.b/c.d/note.tar.dbf"},
        {"note.", "note.dbf"},
        {"note.DMX", "note.DBF"},
        {".dm", ".dbf"},
    };
    for (const auto &[dm, expected] : names)
        EXPECT_EQ(helper_GetDBFNameWithPath(dm), expected) << dm;
}

} // namespace
