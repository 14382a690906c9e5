// The .dm and .dat files: what creation writes, names, field rules, the
// update stamp, reserved header bytes, field look-ups, and the damaged
// headers that opening refuses.
#include "dm/dm.h"
#include "dm/dmint.h"
#include "dm/tests/support/dmcheck.h"
#include "dm/tests/support/dmfields.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exercises database files through the engine's own calls and checks return codes, stored error
// codes and raw file bytes. A .dm starts with a 32-byte header and a 32-byte entry for each field,
// its multi-byte numbers high byte first, and creation puts an empty .dat beside it. Where a test
// needs content that creation does not write, it reads the .dm as bytes while no handle is open,
// patches it, writes it back and opens it. DMDBOpen can only return a null pointer on failure, so
// its reason is read from DMGetLastError before another engine call replaces it.
const DMField kThreeFields[] = {
    MakeField("Number", DM_FIELD_TYPE_USHORT, 2),
    MakeField("Text", DM_FIELD_TYPE_CHAR, 10),
    MakeField("Amount", DM_FIELD_TYPE_LONG, 4),
};

class DbFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DMInitial(), 0); }
    // Runs even when a test stopped at a failed ASSERT with its handle still open, so the close
    // here keeps that handle from taking a slot in the next test. The count is shared through
    // gpDMCB and must be back at 0.
    void TearDown() override
    {
        DMDBCloseAll();
        EXPECT_EQ(gpDMCB->iDBOpened, 0);
    }

    // Uses EXPECT because googletest's ASSERT macros need a function returning void. A failed
    // creation is therefore recorded, but the test goes on with the path.
    std::string Create(const std::string &name, const DMField *fields = kThreeFields, WORD count = 3)
    {
        std::string path = dir.file(name);
        EXPECT_EQ(DMDBCreate(path.c_str(), fields, count), 0);
        return path;
    }

    // googletest builds a new fixture object for each test, so no test sees another's files. The
    // checks that the folder is empty after a refused creation depend on this.
    TempFolder dir;
};

TEST_F(DbFileTest, EmptyDatabaseOfThreeFieldsIsHeaderAndFieldTable)
{
    FixedClock clock(2001, 3, 5, 14, 7, 9);
    std::string path = Create("a.dm");
    std::vector<uint8_t> dm = ReadFileBytes(path);
    ASSERT_EQ(dm.size(), 128u);
    EXPECT_EQ(fs::file_size(dir.file("a.dat")), 0u);
    // Bytes 2-3 hold the field count, 3, and byte 10 the mark that opening requires for big-endian
    // files. From byte 20 come six words: second 9, minute 7, hour 14, day 5, month 2 (March,
    // counted from 0) and year 0x07D1, which is 2001. Bytes 16-18, the short date, stay 0 until a
    // change is stored.
    const std::vector<uint8_t> header = {'D', 'M', 0, 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 9, 0, 7, 0, 14, 0, 5, 0, 2, 0x07, 0xD1};
    EXPECT_EQ(std::vector<uint8_t>(dm.begin(), dm.begin() + 32), header);
    // Field 1: name, type and big-endian maximum length.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&dm[64])), "Text");
    EXPECT_EQ(dm[64 + 29], DM_FIELD_TYPE_CHAR);
    EXPECT_EQ(dm[64 + 30], 0);
    EXPECT_EQ(dm[64 + 31], 10);
    EXPECT_TRUE(CheckDMDatabase(path).empty()) << JoinViolations(CheckDMDatabase(path));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Only the first letter of the extension decides: "X.Dm" gives "X.DAT" although its m is small,
// and "Y.dM" gives "Y.dat" although its M is a capital. Create, open and delete must derive the
// same name, or on a case-sensitive file system one of them would miss the data file.
TEST_F(DbFileTest, DataFileNameFollowsTheCaseOfTheD)
{
    struct Case {
        const char *dm;
        const char *dat;
    } cases[] = {{"X.Dm", "X.DAT"}, {"Y.dM", "Y.dat"}, {"Z.DM", "Z.DAT"}, {"w.dm", "w.dat"}};
    for (const Case &c : cases) {
        Create(c.dm);
        EXPECT_TRUE(fs::exists(dir.file(c.dat))) << c.dm;
        DMCS *db = DMDBOpen(dir.file(c.dm).c_str());
        EXPECT_NE(db, nullptr) << c.dm;
        EXPECT_EQ(DMDBClose(db), 0);
        EXPECT_EQ(DMDBDelete(dir.file(c.dm).c_str()), 0);
        EXPECT_FALSE(fs::exists(dir.file(c.dat))) << c.dm;
    }
}

TEST_F(DbFileTest, NamesThatAreNotDmNamesAreRefused)
{
    // The name ends properly in ".dm", so its length alone is the reason for the refusal. The bare
    // ".dm" fails for the opposite reason, having nothing before the extension.
    std::string tooLong = dir.file(std::string(300, 'n') + ".dm");
    std::string names[] = {dir.file("a.db"), dir.file("a.dmx"), "", ".dm", tooLong};
    for (const std::string &name : names) {
        EXPECT_EQ(DMDBCreate(name.c_str(), kThreeFields, 3), DMERR_BAD_PARAM) << name;
        EXPECT_EQ(DMDBOpen(name.c_str()), nullptr) << name;
        EXPECT_EQ(DMGetLastError(), DMERR_BAD_PARAM) << name;
        EXPECT_EQ(DMDBDelete(name.c_str()), DMERR_BAD_PARAM) << name;
    }
    EXPECT_EQ(DMDBCreate(nullptr, kThreeFields, 3), DMERR_BAD_PARAM);
    EXPECT_EQ(DMDBOpen(nullptr), nullptr);
    EXPECT_EQ(DMDBDelete(nullptr), DMERR_BAD_PARAM);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(DbFileTest, HandleKeepsDirectoryAndFileNameParts)
{
    // Only "sub" is made, not "sub/old". On a POSIX file system a backslash is an ordinary
    // character, so "old\Note.dm" is a single file inside "sub", and only the split kept in the
    // handle treats "old\" as part of the folder.
    fs::create_directory(dir.path() / "sub");
    struct Case {
        std::string path;
        std::string folder;
        std::string name;
    } cases[] = {
        {dir.file("sub/Data.dm"), dir.file("sub/"), "Data.dm"},
        // A name written the old way still splits at its backslash.
        {dir.file("sub/old\\Note.dm"), dir.file("sub/old\\"), "Note.dm"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(DMDBCreate(c.path.c_str(), kThreeFields, 3), 0) << c.path;
        DMCS *db = DMDBOpen(c.path.c_str());
        ASSERT_NE(db, nullptr) << c.path;
        EXPECT_EQ(std::string(db->szDBPath), c.folder);
        EXPECT_EQ(std::string(db->szDBFilename), c.name);
        DMDBClose(db);
    }
}

TEST_F(DbFileTest, SecondCreateFailsAndLeavesTheFileAsItWas)
{
    std::string path = Create("a.dm");
    std::vector<uint8_t> before = ReadFileBytes(path);
    // A different field count, type and length, so an overwrite would show in the bytes: one field
    // makes a file of 32 + 32 = 64 bytes, against 128 for the three already there.
    const DMField other[] = {MakeField("Other", DM_FIELD_TYPE_BINARY, 7)};
    EXPECT_EQ(DMDBCreate(path.c_str(), other, 1), DMERR_CREATE);
    EXPECT_EQ(DMGetLastError(), DMERR_CREATE);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_TRUE(fs::exists(dir.file("a.dat")));
}

// Creation needs both names to be free. When the .dat is taken, the call must leave no .dm behind,
// since that would pair a new field table with foreign data, and must not empty the .dat it found.
TEST_F(DbFileTest, CreateWithAnExistingDataFileLeavesNoDmFile)
{
    WriteFileBytes(dir.file("b.dat"), {1, 2, 3});
    EXPECT_EQ(DMDBCreate(dir.file("b.dm").c_str(), kThreeFields, 3), DMERR_CREATE);
    EXPECT_FALSE(fs::exists(dir.file("b.dm")));
    EXPECT_EQ(ReadFileBytes(dir.file("b.dat")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(DbFileTest, FieldLengthsFollowTheirTypes)
{
    // The numeric types ignore the length they are given: 10 and 0 both become 2 for the short
    // types, 1 and 400 both become 4 for the long ones. CHAR and BINARY keep theirs, up to 65535,
    // the largest value a WORD holds.
    const DMField fields[] = {
        MakeField("u", DM_FIELD_TYPE_USHORT, 10), MakeField("s", DM_FIELD_TYPE_SHORT, 0),
        MakeField("ul", DM_FIELD_TYPE_ULONG, 1),  MakeField("l", DM_FIELD_TYPE_LONG, 400),
        MakeField("c", DM_FIELD_TYPE_CHAR, 3),    MakeField("b", DM_FIELD_TYPE_BINARY, 65535),
    };
    std::string path = Create("t.dm", fields, 6);
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    const WORD expected[] = {2, 2, 4, 4, 3, 65535};
    for (WORD i = 0; i < 6; ++i) {
        EXPECT_EQ(DMGetFieldLength(db, i), expected[i]) << i;
        BYTE type = 99;
        EXPECT_EQ(DMGetFieldType(db, i, &type), 0);
        EXPECT_EQ(type, fields[i].bFieldType);
    }
    DMDBClose(db);
}

// A wrong number of fields is a bad parameter, while a wrong type or an empty CHAR or BINARY field
// is a bad field. The "empty text" case puts the fault in the second field, so a check of the
// first alone would not pass. Each case reuses the name f.dm, which works only because no earlier
// case left a file.
TEST_F(DbFileTest, FaultyFieldTablesCreateNoFile)
{
    struct Case {
        const char *what;
        std::vector<DMField> fields;
        long expected;
    } cases[] = {
        {"type 4", {MakeField("a", 4, 2)}, DMERR_BAD_FIELD},
        {"type 7", {MakeField("a", 7, 2)}, DMERR_BAD_FIELD},
        {"empty text", {MakeField("a", DM_FIELD_TYPE_USHORT, 2), MakeField("b", DM_FIELD_TYPE_CHAR, 0)},
         DMERR_BAD_FIELD},
        {"empty binary", {MakeField("b", DM_FIELD_TYPE_BINARY, 0)}, DMERR_BAD_FIELD},
        {"no fields", {}, DMERR_BAD_PARAM},
        {"65 fields", std::vector<DMField>(65, MakeField("f", DM_FIELD_TYPE_SHORT, 2)), DMERR_BAD_PARAM},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DMDBCreate(dir.file("f.dm").c_str(), c.fields.data(), WORD(c.fields.size())), c.expected)
            << c.what;
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.what;
    }
    EXPECT_EQ(DMDBCreate(dir.file("f.dm").c_str(), nullptr, 1), DMERR_BAD_PARAM);
}

// The name array has 29 bytes, so 28 characters and the closing NUL are the most that fit. A name
// filling all 29 is refused at creation, before a file is made.
TEST_F(DbFileTest, FieldNamesUpToTwentyEightCharacters)
{
    DMField longest = MakeField(std::string(28, 'x').c_str(), DM_FIELD_TYPE_CHAR, 5);
    EXPECT_EQ(DMDBCreate(dir.file("ok.dm").c_str(), &longest, 1), 0);
    DMField tooLong = {};
    memset(tooLong.szFieldName, 'y', sizeof tooLong.szFieldName); // 29 characters, no NUL
    tooLong.bFieldType = DM_FIELD_TYPE_CHAR;
    tooLong.wFieldLength = 5;
    EXPECT_EQ(DMDBCreate(dir.file("no.dm").c_str(), &tooLong, 1), DMERR_BAD_PARAM);
    EXPECT_FALSE(fs::exists(dir.file("no.dm")));
}

TEST_F(DbFileTest, FieldLookUps)
{
    // An unnamed field may be created, but it can be reached only by its number, because looking
    // up an empty name is a bad parameter. The look-up ignores case, so "phone" finds field 2. A
    // name of 29 characters could not be stored, and is reported as a bad parameter rather than as
    // not found.
    const DMField fields[] = {MakeField("Name", DM_FIELD_TYPE_CHAR, 20), MakeField("", DM_FIELD_TYPE_CHAR, 4),
                              MakeField("Phone", DM_FIELD_TYPE_CHAR, 20)};
    std::string path = Create("n.dm", fields, 3);
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    short field = -1;
    EXPECT_EQ(DMGetFieldNo(db, "phone", &field), 0);
    EXPECT_EQ(field, 2);
    EXPECT_EQ(DMGetFieldNo(db, "NAME", &field), 0);
    EXPECT_EQ(field, 0);
    EXPECT_EQ(DMGetFieldNo(db, "Fax", &field), DMERR_NOT_FOUND);
    EXPECT_EQ(DMGetFieldNo(db, std::string(29, 'a').c_str(), &field), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetFieldNo(db, "", &field), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetFieldNo(db, nullptr, &field), DMERR_BAD_PARAM);

    char name[40];
    EXPECT_EQ(DMGetFieldName(db, 2, name), 0);
    EXPECT_STREQ(name, "Phone");
    EXPECT_EQ(DMGetFieldName(db, 3, name), DMERR_BAD_FIELD);
    EXPECT_EQ(DMGetFieldName(db, 0, nullptr), DMERR_BAD_PARAM);
    // The length call has no room for an error code in its result, so field 3, one past the last,
    // gives 0 and leaves the reason in DMGetLastError.
    EXPECT_EQ(DMGetFieldLength(db, 3), 0);
    EXPECT_EQ(DMGetLastError(), DMERR_BAD_FIELD);
    BYTE type;
    EXPECT_EQ(DMGetFieldType(db, 3, &type), DMERR_BAD_FIELD);
    EXPECT_EQ(DMGetFieldType(db, 0, nullptr), DMERR_BAD_PARAM);
    EXPECT_EQ(DMGetFieldCount(db), 3);
    EXPECT_EQ(DMGetRecordCount(db), 0);
    DMDBClose(db);
}

TEST_F(DbFileTest, StoredNameWithoutItsNulIsCutAtTwentyEight)
{
    // Creation refuses such a name, so it is patched into the file. Field 0's entry starts right
    // after the header, at byte 32.
    std::string path = Create("n.dm");
    std::vector<uint8_t> dm = ReadFileBytes(path);
    for (int i = 0; i < 29; ++i)
        dm[32 + i] = 'Q'; // field 0's name fills all 29 bytes
    WriteFileBytes(path, dm);
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    char name[40];
    memset(name, 0x55, sizeof name);
    EXPECT_EQ(DMGetFieldName(db, 0, name), 0);
    EXPECT_EQ(std::string(name), std::string(28, 'Q'));
    // The copy may use bytes 0 to 28, that is 28 characters and the NUL. The 0x55 filler at byte
    // 30 shows that it did not run on into the type and length stored behind the name.
    EXPECT_EQ(name[30], 0x55);
    short field;
    // The look-up does not match the shortened name that DMGetFieldName reports, so a field
    // damaged in this way can be read by number but not found by name.
    EXPECT_EQ(DMGetFieldNo(db, std::string(28, 'q').c_str(), &field), DMERR_NOT_FOUND);
    DMDBClose(db);
}

TEST_F(DbFileTest, StampOfAStoredChange)
{
    std::string path = Create("s.dm");
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    {
        FixedClock clock(2001, 3, 5, 14, 7, 9);
        ASSERT_EQ(DMAppend(db), 0);
        WORD number = 5;
        ASSERT_EQ(DMWrite(db, 0, &number, 2), 0);
        ASSERT_EQ(DMFlush(db), 1);
        std::vector<uint8_t> dm = ReadFileBytes(path);
        // The short date is the year's low byte (2001 is 0x07D1, so 0xD1), then month and day,
        // with March as 3 here but as 2 in the long stamp after it. Byte 19 is left out because it
        // is reserved, not part of the date.
        EXPECT_EQ(std::vector<uint8_t>(dm.begin() + 16, dm.begin() + 19), (std::vector<uint8_t>{0xD1, 0x03, 0x05}));
        EXPECT_EQ(std::vector<uint8_t>(dm.begin() + 20, dm.begin() + 32),
                  (std::vector<uint8_t>{0x00, 0x09, 0x00, 0x07, 0x00, 0x0E, 0x00, 0x05, 0x00, 0x02, 0x07, 0xD1}));
        // The close stamps the changed database once more.
        FixedClock later(2019, 12, 31, 23, 59, 58);
        EXPECT_EQ(DMDBClose(db), 0);
    }
    std::vector<uint8_t> dm = ReadFileBytes(path);
    EXPECT_EQ(std::vector<uint8_t>(dm.begin() + 16, dm.begin() + 32),
              (std::vector<uint8_t>{0xE3, 12, 31, 0, 0, 58, 0, 59, 0, 23, 0, 31, 0, 11, 0x07, 0xE3}));
}

TEST_F(DbFileTest, ReservedHeaderBytesSurviveEveryRewrite)
{
    std::string path = Create("r.dm");
    std::vector<uint8_t> dm = ReadFileBytes(path);
    // None of these four bytes stops the file from opening, so the engine must carry them along
    // unread. A header rebuilt from known values alone would lose them.
    dm[8] = 0x11;
    dm[9] = 0x22;
    dm[11] = 0x33;
    dm[19] = 0x44;
    WriteFileBytes(path, dm);
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(DMAppend(db), 0);
        char text[] = "abcdefghi";
        ASSERT_GE(DMWrite(db, 1, text, DWORD(1 + i * 4)), 0);
        ASSERT_GE(DMFlush(db), 0);
    }
    // Makes the header change in more ways than by appending: record 0 grows from 1 byte of text
    // to 10, the field's maximum, and then record 1 is deleted.
    ASSERT_EQ(DMSeek(db, 0, DMSEEK_SET), 0);
    ASSERT_EQ(DMWrite(db, 1, "a much longer", 10), 0);
    ASSERT_EQ(DMSeek(db, 1, DMSEEK_SET), 1);
    ASSERT_EQ(DMDelete(db), 0);
    ASSERT_EQ(DMDBClose(db), 0);
    dm = ReadFileBytes(path);
    EXPECT_EQ(dm[8], 0x11);
    EXPECT_EQ(dm[9], 0x22);
    EXPECT_EQ(dm[11], 0x33);
    EXPECT_EQ(dm[19], 0x44);
    EXPECT_TRUE(CheckDMDatabase(path).empty()) << JoinViolations(CheckDMDatabase(path));
}

// A database of two records whose header or tables are then damaged.
TEST_F(DbFileTest, DamagedFilesAreRefusedAtOpen)
{
    // Each case changes one thing in a sound file, so the error can have only that cause. The
    // negative waste, 0xFFFEFEFE, is even, which keeps it apart from the odd one. With two records
    // the last block can be 0 or 1, so 2 is out of range, and the short field table ends at 127
    // bytes, one less than three fields need.
    struct Case {
        const char *what;
        void (*damage)(std::vector<uint8_t> &dm);
        long expected;
    } cases[] = {
        {"truncated header", [](std::vector<uint8_t> &dm) { dm.resize(20); }, DMERR_BAD_FILE},
        {"wrong magic", [](std::vector<uint8_t> &dm) { dm[1] = 'X'; }, DMERR_BAD_FILE},
        {"no fields", [](std::vector<uint8_t> &dm) { dm[2] = dm[3] = 0; }, DMERR_BAD_FILE},
        {"65 fields", [](std::vector<uint8_t> &dm) { dm[3] = 65; }, DMERR_BAD_FIELD},
        {"not big-endian", [](std::vector<uint8_t> &dm) { dm[10] = 0; }, DMERR_BAD_FILE},
        {"negative waste", [](std::vector<uint8_t> &dm) { dm[12] = 0xFF, dm[13] = dm[14] = dm[15] = 0xFE; },
         DMERR_BAD_FILE},
        {"odd waste", [](std::vector<uint8_t> &dm) { dm[15] = 3; }, DMERR_BAD_FILE},
        {"short record table", [](std::vector<uint8_t> &dm) { dm.resize(dm.size() - 12); }, DMERR_BAD_FILE},
        {"more records than entries", [](std::vector<uint8_t> &dm) { dm[5] = 9; }, DMERR_BAD_FILE},
        {"last block beyond the count", [](std::vector<uint8_t> &dm) { dm[7] = 2; }, DMERR_BAD_FILE},
        {"short field table", [](std::vector<uint8_t> &dm) { dm.resize(32 + 3 * 32 - 1); }, DMERR_BAD_FILE},
    };
    std::string path = Create("d.dm");
    DMCS *db = DMDBOpen(path.c_str());
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(DMAppend(db), i);
        ASSERT_EQ(DMWrite(db, 1, "hello", 6), i);
        ASSERT_EQ(DMFlush(db), i + 1);
    }
    ASSERT_EQ(DMDBClose(db), 0);
    const std::vector<uint8_t> sound = ReadFileBytes(path);
    for (const Case &c : cases) {
        std::vector<uint8_t> dm = sound;
        c.damage(dm);
        WriteFileBytes(path, dm);
        EXPECT_EQ(DMDBOpen(path.c_str()), nullptr) << c.what;
        EXPECT_EQ(DMGetLastError(), c.expected) << c.what;
        // A refused open must give its slot back. Otherwise the later cases could run out of slots
        // and fail with DMERR_TOO_MANY_DB instead of their own error.
        EXPECT_EQ(gpDMCB->iDBOpened, 0) << c.what;
    }
    // Opening the sound bytes again shows that the refusals came from the damage and that they
    // left the .dat fit for use.
    WriteFileBytes(path, sound);
    db = DMDBOpen(path.c_str());
    EXPECT_NE(db, nullptr);
    EXPECT_EQ(DMDBClose(db), 0);
}

TEST_F(DbFileTest, MissingFilesCannotBeOpened)
{
    EXPECT_EQ(DMDBOpen(dir.file("none.dm").c_str()), nullptr);
    EXPECT_EQ(DMGetLastError(), DMERR_OPEN);
    std::string path = Create("nodat.dm");
    // With the .dm intact, the open can fail only at the second file, and the slot count must
    // still return to 0.
    fs::remove(dir.file("nodat.dat"));
    EXPECT_EQ(DMDBOpen(path.c_str()), nullptr);
    EXPECT_EQ(DMGetLastError(), DMERR_OPEN);
    EXPECT_EQ(gpDMCB->iDBOpened, 0);
}

} // namespace
