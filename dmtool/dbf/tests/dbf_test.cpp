// The dBase III writer: tables made, filled and read back through its own
// calls, compared byte for byte with the format, and read by dbfread.
#include "dmtool/dbf/dbf.h"
#include "dmtool/dbf/tests/FerroxTestSupport.h"
#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Fields = std::vector<std::pair<std::string, int>>;

// Turns (name, width) pairs into what DBFCreate takes. Widths must lie in 1 to 255: the cast to
// uint8_t would make 0 of 256.
std::vector<DBFFieldDef> Definitions(const Fields &fields)
{
    std::vector<DBFFieldDef> definitions;
    for (const auto &[name, width] : fields) {
        DBFFieldDef definition = {};
        // The array has 11 bytes, so a longer name is cut to 10 characters and its zero.
        std::snprintf(definition.name, sizeof definition.name, "%s", name.c_str());
        definition.type = 'C';
        definition.width = uint8_t(width);
        definitions.push_back(definition);
    }
    return definitions;
}

bool Create(const std::string &path, const Fields &fields)
{
    std::vector<DBFFieldDef> definitions = Definitions(fields);
    return DBFCreate(path.c_str(), definitions.data(), int(definitions.size())) == 1;
}

// Every record's data through DBFSeek and DBFRead of the whole record.
std::vector<std::string> ReadBack(DBFTable *table, long recordDataLength)
{
    std::vector<std::string> records;
    // Filled with a character the tables here do not hold, so bytes the first read leaves
    // untouched would show.
    std::string data(size_t(recordDataLength), '?');
    long length = 0;
    // Ends at the first position that is no record: DBFSeek then gives DBF_NO_RECORD, which is
    // negative and cannot equal j. Afterwards the table has no current record.
    for (long j = 0; DBFSeek(table, j, 0) == j; ++j) {
        EXPECT_EQ(DBFRead(table, DBF_WHOLE_RECORD, data.data(), &length), j);
        EXPECT_EQ(length, recordDataLength);
        records.push_back(data);
    }
    return records;
}

std::string Blanks(size_t count) { return std::string(count, ' '); }

// dbfread's lines for records of one field each.
std::string DbfreadRecords(const std::vector<std::string> &values)
{
    // The values go between the quotes as they are, so they must not need escaping in dbfread's
    // output.
    std::string lines;
    for (const std::string &value : values)
        lines += "[\"" + value + "\"]\n";
    return lines;
}

// Keeps the writer started for the length of a test. When a failed ASSERT leaves a test early, the
// DBFTerminate here still closes its tables, and the folder is destroyed after that.
class WriterTest : public ::testing::Test {
protected:
    void SetUp() override { DBFInitial(); }
    void TearDown() override { DBFTerminate(); }

    // A new table at path, open; nullptr (and a failure) when it cannot be.
    DBFTable *OpenNew(const Fields &fields)
    {
        // DBFCreate gives no handle, so the new file is opened in a second step. A failure does
        // not end the test from here; the caller checks for nullptr.
        EXPECT_TRUE(Create(path, fields));
        DBFTable *table = DBFOpen(path.c_str());
        EXPECT_NE(table, nullptr);
        return table;
    }

    TempFolder folder;
    const std::string path = folder.file("t.dbf");
};

// One table, what is done to it, and its state afterwards. An empty act leaves the new table as it
// is. The file size is written out as header, records and end mark, so that it checks the format
// apart from ExpectedTable.
struct WriterCase {
    const char *name;
    Fields fields;
    // Acts on the open table (and may check results on the way).
    std::function<void(DBFTable *table, const std::string &path)> act;
    long fileSize;
    std::vector<std::string> records; // each record's data afterwards
    std::string dbfreadRecords;       // dbfread's record lines
};

// The header takes 32 + 2 x 32 + 1 = 97 bytes and a record 1 + 6 + 100 = 107, the two numbers most
// sizes below are made of; an empty table has 98 bytes.
const Fields kTwoFields = {{"CODE", 6}, {"NOTE", 100}};

// An ASSERT inside one of these functions leaves that function alone: the test goes on and still
// compares the file. The functions may leave any record current, as the reading afterwards starts
// from record 0.
const WriterCase kWriterCases[] = {
    {"no records: header, descriptors, 0x0D and 0x1A", kTwoFields, nullptr, 98, {}, ""},
    {"three appends: count 3 and one end mark", kTwoFields,
     [](DBFTable *table, const std::string &) {
         for (long j = 0; j < 3; ++j)
             EXPECT_EQ(DBFAppend(table), j);
     },
     97 + 3 * 107 + 1, std::vector<std::string>(3, Blanks(106)), "[\"\", \"\"]\n[\"\", \"\"]\n[\"\", \"\"]\n"},
    {"4 bytes into width 6: the bytes and two blanks", kTwoFields,
     [](DBFTable *table, const std::string &) {
         ASSERT_EQ(DBFAppend(table), 0);
         EXPECT_EQ(DBFWrite(table, 0, "abcd", 4), 0);
         char field[6];
         long length = 0;
         // The whole width comes back, not the 4 bytes written, so the buffer must have room for
         // 6.
         EXPECT_EQ(DBFRead(table, 0, field, &length), 0);
         EXPECT_EQ(std::string(field, 6), "abcd  ");
         EXPECT_EQ(length, 6);
     },
     97 + 107 + 1, {"abcd  " + Blanks(100)}, "[\"abcd\", \"\"]\n"},
    {"8 bytes into width 6: the first 6", kTwoFields,
     [](DBFTable *table, const std::string &) {
         ASSERT_EQ(DBFAppend(table), 0);
         // The cut matters because NOTE begins right behind CODE: the surplus "gh" would land in
         // its first two bytes.
         EXPECT_EQ(DBFWrite(table, 0, "abcdefgh", 8), 0);
         EXPECT_EQ(DBFWrite(table, 1, "note", 4), 0);
     },
     97 + 107 + 1, {"abcdef" + std::string("note") + Blanks(96)}, "[\"abcdef\", \"note\"]\n"},
    {"the whole record data at once, and no byte beyond it", kTwoFields,
     [](DBFTable *table, const std::string &) {
         ASSERT_EQ(DBFAppend(table), 0);
         ASSERT_EQ(DBFAppend(table), 1);
         // Back to the first record, so that a write too long would run into the second one, which
         // must stay blank.
         ASSERT_EQ(DBFSeek(table, 0, 0), 0);
         std::string data = "123456" + std::string(100, 'n');
         EXPECT_EQ(DBFWrite(table, DBF_WHOLE_RECORD, data.data(), 106), 0);
         // The 107th byte would fall on the flag byte of record 1. A whole-record write that is
         // too long is refused, not cut as a field is.
         EXPECT_EQ(DBFWrite(table, DBF_WHOLE_RECORD, (data + "x").data(), 107), DBF_BAD_HANDLE);
         // A shorter whole-record write changes just the bytes given, with no blanks behind them:
         // the record still begins "123456" and not "12    ".
         EXPECT_EQ(DBFWrite(table, DBF_WHOLE_RECORD, "12", 2), 0);
     },
     97 + 2 * 107 + 1, {"123456" + std::string(100, 'n'), Blanks(106)},
     "[\"123456\", \"" + std::string(100, 'n') + "\"]\n[\"\", \"\"]\n"},
    {"seek from the last record: offset 0 is the last, offset 1 is none", {{"N", 2}},
     [](DBFTable *table, const std::string &) {
         for (const char *value : {"r0", "r1", "r2"}) {
             long j = DBFAppend(table);
             EXPECT_EQ(DBFWrite(table, 0, value, 2), j);
         }
         EXPECT_EQ(DBFSeek(table, 0, 0), 0);
         EXPECT_EQ(DBFSeek(table, 0, 2), 2);
         char field[2];
         EXPECT_EQ(DBFRead(table, 0, field, nullptr), 2);
         EXPECT_EQ(std::string(field, 2), "r2");
         // Relative to record 2, so this makes record 1 current; from the last record, the next
         // line then aims at 3 and misses.
         EXPECT_EQ(DBFSeek(table, -1, 1), 1);
         EXPECT_EQ(DBFSeek(table, 1, 2), DBF_NO_RECORD);
         // Now no record is current.
         EXPECT_EQ(DBFRead(table, 0, field, nullptr), DBF_NO_RECORD);
         EXPECT_EQ(DBFWrite(table, 0, "xx", 2), DBF_NO_RECORD);
         // Origin 1 works even with no record current: -1 leads to 2, so the count starts from 3,
         // the place just behind the last record.
         EXPECT_EQ(DBFSeek(table, -1, 1), 2);
         // The last record is 2, and 2 - 3 = -1 lies before the first.
         EXPECT_EQ(DBFSeek(table, -3, 2), DBF_NO_RECORD);
         // The largest long: added to a position above 0 it would overflow, so the target has to
         // be refused without that sum wrapping into a valid number.
         EXPECT_EQ(DBFSeek(table, 0x7fffffffffffffffL, 1), DBF_NO_RECORD);
         // An unknown origin is a bad argument, which has a code of its own apart from a missing
         // record.
         EXPECT_EQ(DBFSeek(table, 0, 3), DBF_BAD_HANDLE);
     },
     65 + 3 * 3 + 1, {"r0", "r1", "r2"}, DbfreadRecords({"r0", "r1", "r2"})},
    {"65,535 records, then the table is full", {{"F", 1}},
     [](DBFTable *table, const std::string &) {
         // Mismatches are counted and checked once, so a broken writer gives one failure and not
         // 65,535.
         long failed = 0;
         for (long j = 0; j < DBF_MAX_RECORDS; ++j)
             failed += DBFAppend(table) != j;
         EXPECT_EQ(failed, 0);
         // The records have the numbers 0 to 65,534. The refused append must also leave the file
         // alone, which the size and the records below check.
         EXPECT_EQ(DBFAppend(table), DBF_TABLE_FULL);
     },
     65 + 65535 * 2 + 1, std::vector<std::string>(65535, " "), DbfreadRecords(std::vector<std::string>(65535, ""))},
    {"creating over an existing name fails and leaves it as it was", kTwoFields,
     [](DBFTable *table, const std::string &path) {
         ASSERT_EQ(DBFAppend(table), 0);
         EXPECT_EQ(DBFWrite(table, 0, "keep", 4), 0);
         // The name is refused while the table behind it is open, and the record just written must
         // survive.
         EXPECT_FALSE(Create(path, {{"OTHER", 3}}));
     },
     97 + 107 + 1, {"keep  " + Blanks(100)}, "[\"keep\", \"\"]\n"},
};

void PrintTo(const WriterCase &c, std::ostream *out) { *out << c.name; }

class WriterCaseTest : public WriterTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(WriterCaseTest, FileReadBackAndDbfreadAgree)
{
    // Three views of one table must agree: the records read through the open handle, the bytes of
    // the file after the close, and what dbfread makes of it.
    const WriterCase &c = GetParam();
    DBFTable *table = OpenNew(c.fields);
    ASSERT_NE(table, nullptr);
    if (c.act)
        c.act(table, path);
    long recordDataLength = 0;
    for (const auto &field : c.fields)
        recordDataLength += field.second;
    EXPECT_EQ(ReadBack(table, recordDataLength), c.records);
    EXPECT_EQ(DBFClose(table), 0);

    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(long(bytes.size()), c.fileSize);
    // Checked by itself before the whole file is compared, since the comparison below says only
    // that something differs.
    EXPECT_EQ(GetLE32(&bytes[4]), c.records.size()) << "the count at offset 4";
    EXPECT_EQ(bytes.back(), 0x1A);
    // The byte before the mark is the last one of a record, or the 0x0D of an empty table. An
    // append that left the old mark in place and added another would show here.
    EXPECT_NE(bytes[bytes.size() - 2], 0x1A) << "one end mark only";
    EXPECT_TRUE(bytes == ExpectedTable(c.fields, c.records));
    EXPECT_EQ(ReadWithDbfread(path), DbfreadHead(long(c.records.size()), c.fields) + c.dbfreadRecords);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterCaseTest, ::testing::ValuesIn(kWriterCases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(WriterTest, NewFileTakesTheUsualPermissionsLessTheUmask)
{
    // 0666 less 027 is 0640: the group loses writing and the others lose everything.
    mode_t saved = umask(027);
    bool created = Create(path, kTwoFields);
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    umask(saved);
    ASSERT_TRUE(created);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(WriterTest, BadDefinitionsMakeNoFile)
{
    // Sixty-five sound definitions. The rows with a count of 1 use the first of them, so what is
    // refused there is the path alone.
    std::vector<DBFFieldDef> sixtyFive = Definitions(Fields(65, {"F", 1}));
    DBFFieldDef zeroWidth = Definitions({{"F", 1}})[0];
    zeroWidth.width = 0;
    DBFFieldDef unterminated = Definitions({{"F", 1}})[0];
    // All 11 bytes are filled and no zero is left, so reading the name as a C string would run
    // past the array.
    std::memset(unterminated.name, 'N', sizeof unterminated.name);
    const std::string unreachable = folder.file("missing/t.dbf");
    struct Refused {
        const char *what;
        const char *path;
        const DBFFieldDef *fields;
        int count;
    } refused[] = {
        {"no name", nullptr, sixtyFive.data(), 1},
        {"empty name", "", sixtyFive.data(), 1},
        {"no fields", path.c_str(), nullptr, 1},
        {"zero fields", path.c_str(), sixtyFive.data(), 0},
        {"65 fields", path.c_str(), sixtyFive.data(), 65},
        {"width 0", path.c_str(), &zeroWidth, 1},
        {"name of 11 characters", path.c_str(), &unterminated, 1},
        {"folder missing", unreachable.c_str(), sixtyFive.data(), 1},
    };
    for (const Refused &r : refused) {
        EXPECT_EQ(DBFCreate(r.path, r.fields, r.count), 0) << r.what;
        // Checked after every row, so a file made and left by one refusal is blamed on that row.
        EXPECT_TRUE(FolderEntries(folder.path()).empty()) << r.what;
    }
    // The same definitions with a count one lower pass, so it was the number that was refused.
    // Field names may repeat: all 64 are "F".
    EXPECT_EQ(DBFCreate(path.c_str(), sixtyFive.data(), 64), 1) << "64 fields are allowed";
}

TEST_F(WriterTest, FailedCreateWriteRemovesThePartialFile)
{
    {
        // The header and two descriptors end at byte 96, so the limit cuts the third descriptor
        // short and leaves a partial file to remove.
        FileSizeLimit limit(100); // the empty table of three fields is 130 bytes
        EXPECT_FALSE(Create(path, {{"A", 1}, {"B", 1}, {"C", 1}}));
    }
    EXPECT_TRUE(FolderEntries(folder.path()).empty());
}

TEST_F(WriterTest, FailedAppendLeavesTheFileAsItWas)
{
    DBFTable *table = OpenNew(kTwoFields);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(DBFAppend(table), 0);
    ASSERT_EQ(DBFWrite(table, 0, "first", 5), 0);
    // The file has 97 + 107 + 1 = 205 bytes and a second record would make it 312. The limit of
    // 255 lets part of that record through, and the place where it begins, offset 204, is that of
    // the old end mark, so a failed append has to restore the mark as well as the length.
    std::vector<uint8_t> before = ReadBytes(path);
    {
        FileSizeLimit limit(long(before.size()) + 50);
        EXPECT_EQ(DBFAppend(table), DBF_IO_ERROR);
    }
    EXPECT_TRUE(ReadBytes(path) == before);
    // The table goes on where it was.
    EXPECT_EQ(DBFAppend(table), 1);
    EXPECT_EQ(DBFClose(table), 0);
    // The retried append took number 1, so the failure used up no record number.
    EXPECT_EQ(ReadWithDbfread(path), DbfreadHead(2, kTwoFields) + "[\"first\", \"\"]\n[\"\", \"\"]\n");
}

// The count in the header of a table file and its first `count` records.
std::vector<std::string> CountedRecords(const std::vector<uint8_t> &file, long recordDataLength)
{
    // The start of the records is taken from the file's own header. The 1 added below skips a
    // record's flag byte: with 106 bytes of data, record 1 begins at 97 + 107 + 1 = 205.
    const long count = long(GetLE32(&file[4])), start = GetLE16(&file[8]);
    std::vector<std::string> records;
    for (long j = 0; j < count; ++j)
        records.emplace_back(reinterpret_cast<const char *>(&file[size_t(start + j * (recordDataLength + 1) + 1)]),
                             size_t(recordDataLength));
    return records;
}

// Records built in memory reach the file a batch at a time: read at any
// moment, the file holds whole records up to the count its header gives,
// ended by the end mark; a flush writes the rest.
TEST_F(WriterTest, RecordsBuiltInMemoryReachTheFileWholeInBatches)
{
    DBFTable *table = OpenNew(kTwoFields);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(DBFRecordDataLength(table), 106);
    // Used again for every record. The two fields cover all 106 bytes, so neither this filling nor
    // the text of the record before may be left in it.
    std::vector<uint8_t> record(106, '?');
    std::vector<std::string> added, lines;
    for (long j = 0; j < 1500; ++j) {
        // Every fifth note is empty and follows a longer one in the same buffer, so length 0 must
        // really blank the field. The longest code is 1499 x 13 = 19487, five digits in a width of
        // six.
        const std::string code = std::to_string(j * 13), note = j % 5 ? "note " + std::to_string(j) : "";
        ASSERT_EQ(DBFPutField(table, 0, record.data(), code.data(), long(code.size())), 0);
        ASSERT_EQ(DBFPutField(table, 1, record.data(), note.data(), long(note.size())), 0);
        ASSERT_EQ(DBFAppendRecord(table, record.data()), j);
        added.push_back(code + Blanks(6 - code.size()) + note + Blanks(100 - note.size()));
        lines.push_back("[\"" + code + "\", \"" + note + "\"]\n");
        // Read from disk after each record, and not through the table, because a call such as
        // DBFSeek would write the waiting batch first.
        const std::vector<uint8_t> file = ReadBytes(path);
        const std::vector<std::string> counted = CountedRecords(file, 106);
        ASSERT_LE(counted.size(), added.size());
        // The counted records must be the first ones added, in their order; how many there are
        // depends on the batches written so far.
        ASSERT_TRUE(std::equal(counted.begin(), counted.end(), added.begin())) << j;
        // The length must follow from the count alone, so no part of a record lies behind what the
        // header tells.
        ASSERT_EQ(file.size(), 97 + 107 * counted.size() + 1) << j;
        ASSERT_EQ(file.back(), 0x1A) << j;
    }
    // A batch of about 64 KiB holds some 612 records of 107 bytes, so 1500 records are two batches
    // and a rest. A number of records that fills its last batch exactly would make this check
    // fail.
    EXPECT_LT(CountedRecords(ReadBytes(path), 106).size(), added.size()) << "some records wait for the flush";
    EXPECT_EQ(DBFFlush(table), 0);
    EXPECT_TRUE(ReadBytes(path) == ExpectedTable(kTwoFields, added));

    // A field is cut to its width, and an empty one is blank.
    ASSERT_EQ(DBFPutField(table, 0, record.data(), "12345678", 8), 0);
    // A null pointer is accepted here because the length is 0; DBFWrite, in contrast, refuses
    // both.
    ASSERT_EQ(DBFPutField(table, 1, record.data(), nullptr, 0), 0);
    EXPECT_EQ(std::string(record.begin(), record.end()), "123456" + Blanks(100));
    // The table has the fields 0 and 1, so 2 is the first number beyond them.
    EXPECT_EQ(DBFPutField(table, 2, record.data(), "x", 1), DBF_BAD_HANDLE);
    EXPECT_EQ(DBFPutField(table, 0, nullptr, "x", 1), DBF_BAD_HANDLE);
    EXPECT_EQ(DBFAppendRecord(table, nullptr), DBF_BAD_HANDLE);
    // Reads see the records still waiting: every call writes them first.
    ASSERT_EQ(DBFAppendRecord(table, record.data()), 1500);
    added.push_back("123456" + Blanks(100));
    lines.push_back("[\"123456\", \"\"]\n");
    // ReadBack begins with DBFSeek, which must bring record 1500 into the file before the reading
    // reaches it.
    EXPECT_EQ(ReadBack(table, 106), added);
    EXPECT_EQ(DBFClose(table), 0);
    std::string all;
    for (const std::string &line : lines)
        all += line;
    // 1501 records: the 1500 of the loop and the one added after the flush.
    EXPECT_EQ(ReadWithDbfread(path), DbfreadHead(1501, kTwoFields) + all);
}

// A batch whose write the disk cuts short keeps the records it wrote whole,
// and the count says as many; the table goes on from there.
TEST_F(WriterTest, ABatchCutShortKeepsTheRecordsItWroteWhole)
{
    DBFTable *table = OpenNew(kTwoFields);
    ASSERT_NE(table, nullptr);
    // Starts as zero bytes; the two fields laid into it cover them all.
    std::vector<uint8_t> record(106);
    std::vector<std::string> added;
    // Twenty records are 2140 bytes, far less than a batch, so none reaches the file before the
    // flush below.
    for (long j = 0; j < 20; ++j) {
        const std::string code = std::to_string(j);
        DBFPutField(table, 0, record.data(), code.data(), long(code.size()));
        DBFPutField(table, 1, record.data(), "n", 1);
        ASSERT_EQ(DBFAppendRecord(table, record.data()), j);
        added.push_back(code + Blanks(6 - code.size()) + "n" + Blanks(99));
    }
    {
        FileSizeLimit limit(97 + 7 * 107 + 50); // 7 records and part of the 8th
        EXPECT_EQ(DBFFlush(table), DBF_IO_ERROR);
    }
    // The part of the eighth record is cut off again, and the end mark stands behind the seventh.
    EXPECT_TRUE(ReadBytes(path) == ExpectedTable(kTwoFields, {added.begin(), added.begin() + 7}));
    // The next number is 7 and not 20: the records 7 to 19 of the failed batch are gone, and a
    // caller that wants them must add them again.
    EXPECT_EQ(DBFAppendRecord(table, record.data()), 7);
    EXPECT_EQ(DBFClose(table), 0);
    added.resize(7);
    // The buffer still holds the last record of the loop, so it is code 19 that becomes record 7.
    added.push_back("19    n" + Blanks(99));
    EXPECT_TRUE(ReadBytes(path) == ExpectedTable(kTwoFields, added));
}

// Opening makes record 0 current only when there is one; here reading, writing and seeking to 0
// must all say that there is no record.
TEST_F(WriterTest, EmptyTableHasNoCurrentRecord)
{
    DBFTable *table = OpenNew(kTwoFields);
    ASSERT_NE(table, nullptr);
    char field[6];
    EXPECT_EQ(DBFRead(table, 0, field, nullptr), DBF_NO_RECORD);
    EXPECT_EQ(DBFWrite(table, 0, "x", 1), DBF_NO_RECORD);
    EXPECT_EQ(DBFSeek(table, 0, 0), DBF_NO_RECORD);
    EXPECT_EQ(DBFClose(table), 0);
}

TEST_F(WriterTest, BadFieldsDataAndLengthsAreRefused)
{
    DBFTable *table = OpenNew(kTwoFields);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(DBFAppend(table), 0);
    char buffer[200];
    // The value -1 is left out because it is DBF_WHOLE_RECORD. Field 2 is one beyond this table's
    // fields, and 64 one beyond the most a table can have.
    for (int field : {2, -2, 64})
        EXPECT_EQ(DBFWrite(table, field, "x", 1), DBF_BAD_HANDLE) << field;
    for (int field : {2, -2, 64})
        EXPECT_EQ(DBFRead(table, field, buffer, nullptr), DBF_BAD_HANDLE) << field;
    EXPECT_EQ(DBFWrite(table, 0, nullptr, 1), DBF_BAD_HANDLE);
    // A length of 0 is an error for DBFWrite, while DBFPutField takes it as a blank field.
    EXPECT_EQ(DBFWrite(table, 0, "x", 0), DBF_BAD_HANDLE);
    EXPECT_EQ(DBFWrite(table, 0, "x", -1), DBF_BAD_HANDLE);
    EXPECT_EQ(DBFRead(table, 0, nullptr, nullptr), DBF_BAD_HANDLE);
    EXPECT_EQ(DBFClose(table), 0);
    // The record is still blank, so none of the refused writes reached the file.
    EXPECT_TRUE(ReadBytes(path) == ExpectedTable(kTwoFields, {Blanks(106)}));
}

// The results of every call that takes a handle, with the handle given.
std::vector<long> CallsWith(DBFTable *table)
{
    // Large enough for field 0 of kTwoFields, which is 6 bytes wide, should a read succeed against
    // expectation.
    char buffer[8];
    // The elements of a braced list are evaluated from left to right, so DBFClose comes last and
    // the calls before it still meet the handle as it was given.
    return {DBFAppend(table), DBFWrite(table, 0, "x", 1), DBFRead(table, 0, buffer, nullptr), DBFSeek(table, 0, 0),
            DBFClose(table)};
}

// Round brackets make this five times DBF_BAD_HANDLE, one for each call in CallsWith; a call added
// there needs the number raised here.
const std::vector<long> kAllRefused(5, DBF_BAD_HANDLE);

TEST_F(WriterTest, StaleForeignAndNullHandlesAreRefusedByEveryCall)
{
    DBFTable *stale = OpenNew(kTwoFields);
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(DBFClose(stale), 0);
    // Zeroed and aligned memory that is no slot of the writer: it must be refused, whatever its
    // contents.
    alignas(16) unsigned char foreign[4096] = {};
    // The casts give the three elements one type, without which the list's type could not be
    // deduced.
    for (DBFTable *table : {stale, reinterpret_cast<DBFTable *>(foreign), static_cast<DBFTable *>(nullptr)})
        EXPECT_EQ(CallsWith(table), kAllRefused);
    EXPECT_TRUE(ReadBytes(path) == ExpectedTable(kTwoFields, {}));
}

// A plain TEST, because the WriterTest fixture would have started the writer already.
TEST(WriterStartTest, NothingOpensBeforeTheStartOrAfterTheEnd)
{
    TempFolder folder;
    const std::string path = folder.file("t.dbf");
    // Creating a table works without a start; opening one does not.
    ASSERT_TRUE(Create(path, kTwoFields));
    EXPECT_EQ(DBFOpen(path.c_str()), nullptr);

    // Two starts, so the first DBFTerminate below is an inner one and the second closes the table.
    DBFInitial();
    DBFInitial();
    DBFTable *table = DBFOpen(path.c_str());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(DBFAppend(table), 0);
    DBFTerminate();
    EXPECT_EQ(DBFAppend(table), 1) << "an inner end leaves the tables open";
    // Counted while the table is open, so the last end must bring the number down by exactly one.
    int descriptors = OpenDescriptors();
    DBFTerminate();
    EXPECT_EQ(OpenDescriptors(), descriptors - 1) << "the last end closes the table";
    EXPECT_EQ(CallsWith(table), kAllRefused);
    EXPECT_EQ(DBFOpen(path.c_str()), nullptr);
    DBFTerminate(); // one end too many does nothing
    // Both appends are in the file with a count of 2, though the table was closed by the last end
    // and not by DBFClose.
    EXPECT_TRUE(ReadBytes(path) == ExpectedTable(kTwoFields, {Blanks(106), Blanks(106)}));
}

TEST_F(WriterTest, SixteenTablesAtOnceAndNoSeventeenth)
{
    ASSERT_TRUE(Create(path, kTwoFields));
    std::vector<DBFTable *> tables;
    // The same file is opened every time: the limit is on slots, not on different files.
    for (int i = 0; i < DBF_MAX_TABLES; ++i) {
        tables.push_back(DBFOpen(path.c_str()));
        ASSERT_NE(tables.back(), nullptr) << i;
    }
    EXPECT_EQ(DBFOpen(path.c_str()), nullptr);
    ASSERT_EQ(DBFClose(tables[5]), 0);
    DBFTable *again = DBFOpen(path.c_str());
    // The handle is the address of the slot, so the new one equals the old one. That makes
    // tables[5] valid again, and the loop below closes the new table through it.
    EXPECT_EQ(again, tables[5]) << "a freed slot is taken again";
    for (DBFTable *table : tables)
        EXPECT_EQ(DBFClose(table), 0);
}

// Tables the writer cannot fill: each made from a sound one by a change.
struct DamagedTable {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
};

// Each row breaks one agreement of a table of kTwoFields, whose header length is 97 and record
// length 107. Changing the width of CODE from 6 to 7, for example, makes the descriptors add up to
// 108. Byte 96 is the place of the 0x0D, and 90 bytes end inside the second descriptor.
const DamagedTable kDamagedTables[] = {
    {"a header length of 32 x n + 34", [](std::vector<uint8_t> &b) { PutLE16(&b[8], uint16_t(GetLE16(&b[8]) + 1)); }},
    {"a header length of 32 x n + 32", [](std::vector<uint8_t> &b) { PutLE16(&b[8], uint16_t(GetLE16(&b[8]) - 1)); }},
    {"a header length of 0", [](std::vector<uint8_t> &b) { PutLE16(&b[8], 0); }},
    {"a record length one short", [](std::vector<uint8_t> &b) { PutLE16(&b[10], uint16_t(GetLE16(&b[10]) - 1)); }},
    {"a record length one long", [](std::vector<uint8_t> &b) { PutLE16(&b[10], uint16_t(GetLE16(&b[10]) + 1)); }},
    {"a descriptor width that does not add up", [](std::vector<uint8_t> &b) { b[32 + 16] = 7; }},
    {"no 0x0D after the descriptors", [](std::vector<uint8_t> &b) { b[96] = 0x20; }},
    {"a file shorter than its header", [](std::vector<uint8_t> &b) { b.resize(90); }},
    {"a file shorter than 32 bytes", [](std::vector<uint8_t> &b) { b.resize(20); }},
    {"an empty file", [](std::vector<uint8_t> &b) { b.clear(); }},
    {"65 fields", [](std::vector<uint8_t> &b) {
         // A table that agrees with itself, only too wide.
         Fields wide(65, {"F", 1});
         // Replaces the sound table altogether: header length 32 x 65 + 33 = 2113 and record
         // length 66 both fit the descriptors, so the number of fields is the one thing to refuse.
         b = ExpectedTable(wide, {});
     }},
};

TEST_F(WriterTest, OpenRefusesTablesItCannotFill)
{
    for (const DamagedTable &d : kDamagedTables) {
        // Built anew for each row, so the damages do not add up.
        std::vector<uint8_t> bytes = ExpectedTable(kTwoFields, {Blanks(106)});
        d.damage(bytes);
        WriteBytes(path, bytes);
        EXPECT_EQ(DBFOpen(path.c_str()), nullptr) << d.what;
        // An open that is refused must not have changed the file, neither its count nor its end
        // mark.
        EXPECT_TRUE(ReadBytes(path) == bytes) << d.what;
    }
    EXPECT_EQ(DBFOpen(folder.file("missing.dbf").c_str()), nullptr);
    EXPECT_EQ(DBFOpen(nullptr), nullptr);
    // The widest table allowed still opens, which fixes the limit at exactly 64.
    WriteBytes(path, ExpectedTable(Fields(64, {"F", 1}), {}));
    DBFTable *widest = DBFOpen(path.c_str());
    EXPECT_NE(widest, nullptr) << "64 fields open";
    EXPECT_EQ(DBFClose(widest), 0);
}

TEST_F(WriterTest, ReadOfARecordTheFileDoesNotHoldFails)
{
    std::vector<uint8_t> bytes = ExpectedTable(kTwoFields, {Blanks(106), Blanks(106)});
    // That is 254 bytes. The second record begins at 204 and would need 107, but only 50 are
    // there, while the header still counts two records.
    bytes.resize(97 + 107 + 50); // the second record cut short
    WriteBytes(path, bytes);
    DBFTable *table = DBFOpen(path.c_str());
    ASSERT_NE(table, nullptr);
    char data[106];
    // No seek is needed first, as opening made record 0 current.
    EXPECT_EQ(DBFRead(table, DBF_WHOLE_RECORD, data, nullptr), 0);
    // The seek goes by the count in the header and succeeds; that the record is incomplete comes
    // out only when it is read.
    EXPECT_EQ(DBFSeek(table, 1, 0), 1);
    EXPECT_EQ(DBFRead(table, DBF_WHOLE_RECORD, data, nullptr), DBF_NO_RECORD);
    EXPECT_EQ(DBFClose(table), 0);
}

TEST_F(WriterTest, DeleteRemovesTheFile)
{
    ASSERT_TRUE(Create(path, kTwoFields));
    EXPECT_EQ(DBFDelete(path.c_str()), 0);
    EXPECT_TRUE(FolderEntries(folder.path()).empty());
    // The file is gone after the first call, so the second reports failure, as a null name does.
    EXPECT_EQ(DBFDelete(path.c_str()), -1);
    EXPECT_EQ(DBFDelete(nullptr), -1);
}

} // namespace
