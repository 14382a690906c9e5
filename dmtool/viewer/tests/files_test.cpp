// The files the viewer reads and writes itself: which index files beside a
// database belong to it, the field table and its two exports.
#include "dmtool/viewer/DatabaseFiles.h"
#include "dmtool/viewer/FieldTable.h"
#include "dmtool/viewer/tests/ViewerTestSupport.h"
#include "testsupport/FileBytes.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

QString Q(const std::string &path)
{
    return QString::fromStdString(path);
}

class IndexFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = CreateDatabase(folder, "Note.dm", IdAndTextFields(),
                            {{U32(7), Str("b")}, {U32(3), Str("a")}});
        // Without this index the tests below would have nothing to compare, so a failure here ends
        // the test at once.
        ASSERT_EQ(DMCreateNDX(db.c_str(), folder.file("Note.Ndx").c_str(), 1), 0);
    }

    bool Belongs(const std::string &ndxName) const
    {
        return IsIndexOfDatabase(Q(db), "Note.dm", Q(folder.file(ndxName)));
    }

    // The index file's bytes with one byte changed.
    void Patch(const std::string &ndxName, size_t offset, uint8_t value) const
    {
        // at() throws when the offset lies past the end, so a wrong offset fails the test and
        // never lengthens the file.
        std::vector<uint8_t> bytes = ReadBytes(folder / ndxName);
        bytes.at(offset) = value;
        WriteBytes(folder / ndxName, bytes);
    }

    TempFolder folder;
    std::string db;
};

TEST_F(IndexFilesTest, IndexMadeForTheDatabaseBelongsToIt)
{
    EXPECT_TRUE(Belongs("Note.Ndx"));
}

TEST_F(IndexFilesTest, NameFieldMustMatchLetterForLetter)
{
    // The two checks change one side each: first the name the caller passes, then the name stored
    // in the index.
    EXPECT_FALSE(IsIndexOfDatabase(Q(db), "note.dm", Q(folder.file("Note.Ndx"))));
    // Offset 2: the database's file name; "n" in place of "N".
    Patch("Note.Ndx", 2, 'n');
    EXPECT_FALSE(Belongs("Note.Ndx"));
}

TEST_F(IndexFilesTest, DifferentTimeStampDoesNotBelong)
{
    // Offsets 24 to 35 copy the database's time stamp.
    for (size_t offset : {24u, 35u}) {
        ASSERT_EQ(DMCreateNDX(db.c_str(), folder.file("Copy.ndx").c_str(), 1), 0);
        // Flipping the lowest bit gives a different byte whatever the time stamp is; a fixed value
        // might happen to equal it.
        Patch("Copy.ndx", offset, ReadBytes(folder / "Copy.ndx").at(offset) ^ 1);
        EXPECT_FALSE(Belongs("Copy.ndx")) << offset;
        // The next round starts from a newly made index, so that again just one byte differs.
        fs::remove(folder / "Copy.ndx");
    }
}

TEST_F(IndexFilesTest, DamagedOrShortHeadersDoNotBelong)
{
    Patch("Note.Ndx", 0, 'M'); // magic "NX"
    EXPECT_FALSE(Belongs("Note.Ndx"));

    std::vector<uint8_t> shortHeader = ReadBytes(folder / "Note.Ndx");
    // 37 bytes still hold the magic, the name and the whole time stamp up to offset 35, so only
    // the length can be the reason for the refusal.
    shortHeader.resize(37);
    WriteBytes(folder / "Short.ndx", shortHeader);
    EXPECT_FALSE(Belongs("Short.ndx"));
    EXPECT_FALSE(Belongs("Missing.ndx"));

    // Note.Ndx is already damaged, so a new index is needed. It is made while the database is
    // still sound; after that only the database's magic is wrong, and that alone must refuse the
    // match.
    ASSERT_EQ(DMCreateNDX(db.c_str(), folder.file("Good.ndx").c_str(), 1), 0);
    std::vector<uint8_t> header = ReadBytes(db);
    header[1] = 'X'; // the database's own magic "DM"
    WriteBytes(db, header);
    EXPECT_FALSE(Belongs("Good.ndx"));
}

TEST_F(IndexFilesTest, NamesEndingInNdxInAnyCaseSortedByName)
{
    // The files hold just "x", which shows that the listing goes by name and does not ask whether
    // an index belongs to a database.
    for (const char *name : {"a.ndx", "b.NDX", "c.ndx.bak", "d.nd", "e.dm"})
        WriteFile(folder / name, "x");
    fs::create_directory(folder / "f.ndx");
    // "Note.Ndx" comes first because capitals sort before small letters by character code. The
    // folder f.ndx is left out although its name fits.
    EXPECT_EQ(IndexFileNames(Q(folder.path().string() + "/")), (QStringList{"Note.Ndx", "a.ndx", "b.NDX"}));
}

class FieldTableTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(FieldTableTest, CStructureOfTheExample)
{
    const std::string db = CreateDatabase(folder, "Memo.dm", IdAndTextFields());
    DMCS *pDMCS = DMDBOpen(db.c_str());
    ASSERT_NE(pDMCS, nullptr);
    const QStringList lines = CStructureLines(ReadFieldTable(pDMCS));
    DMDBClose(pDMCS);
    EXPECT_EQ(lines, (QStringList{"DMField DMFieldA[] = {",
                                  "    \"UNIQUEID\", DM_FIELD_TYPE_ULONG,  4,",
                                  "    \"TEXT\",     DM_FIELD_TYPE_CHAR,   100,",
                                  "};"}));
}

TEST_F(FieldTableTest, CStructureColumnsLineUpForEveryType)
{
    const std::vector<FieldInfo> fields = {
        {"A", DM_FIELD_TYPE_USHORT, 2}, {"BB", DM_FIELD_TYPE_SHORT, 2},   {"CCC", DM_FIELD_TYPE_ULONG, 4},
        {"DDDD", DM_FIELD_TYPE_LONG, 4}, {"E", DM_FIELD_TYPE_CHAR, 30},    {"F", DM_FIELD_TYPE_BINARY, 512},
        {"G", 4, 1},                      {"H", 9, 1},
    };
    const QStringList lines = CStructureLines(fields);
    // The two extra lines are the opening one and the closing "};", which is why field k is found
    // at line k + 1.
    ASSERT_EQ(lines.size(), qsizetype(fields.size() + 2));
    const int longest = 4;
    for (size_t k = 0; k < fields.size(); ++k) {
        const QString &line = lines[qsizetype(k + 1)];
        const QString type = FieldTypeName(fields[k].type);
        // Before the type stand 4 blanks, the name, 2 quotes, a comma and at least one blank: 4 +
        // 8 = 12 with DDDD as the longest name.
        EXPECT_EQ(line.indexOf(type), longest + 8) << line.toStdString();
        // The type column is 22 wide: 20 letters of DM_FIELD_TYPE_USHORT or DM_FIELD_TYPE_BINARY,
        // a comma and a blank. 8 + 22 gives the 30, so lengths start at 34 here.
        EXPECT_EQ(line.indexOf(QString::number(fields[k].length) + ","), longest + 30) << line.toStdString();
        EXPECT_TRUE(line.endsWith(",")) << line.toStdString();
    }
    // A field of unknown type keeps its line, and "unknown," is padded from 8 to 22 characters
    // like the others.
    EXPECT_EQ(lines[7], "    \"G\",    unknown,              1,");
    EXPECT_EQ(lines[8], "    \"H\",    unknown,              1,");
}

TEST_F(FieldTableTest, LongestNameHasOneBlankAfterItsComma)
{
    // The name fills its field to the last character, so the reader has to supply the end of the
    // string itself.
    const std::string name(DM_FIELD_NAME_SIZE, 'N');
    const std::string db = CreateDatabase(folder, "Long.dm", {MakeField(name.c_str(), DM_FIELD_TYPE_BINARY, 8)});
    DMCS *pDMCS = DMDBOpen(db.c_str());
    ASSERT_NE(pDMCS, nullptr);
    const QStringList lines = CStructureLines(ReadFieldTable(pDMCS));
    DMDBClose(pDMCS);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], QString::fromStdString("    \"" + name + "\", DM_FIELD_TYPE_BINARY, 8,"));
}

TEST_F(FieldTableTest, TypeNames)
{
    // The position in the array is the type code; 4 is a gap among the known codes and 7 the first
    // one after them.
    const char *const names[] = {"DM_FIELD_TYPE_USHORT", "DM_FIELD_TYPE_SHORT", "DM_FIELD_TYPE_ULONG",
                                 "DM_FIELD_TYPE_LONG",   "unknown",             "DM_FIELD_TYPE_CHAR",
                                 "DM_FIELD_TYPE_BINARY", "unknown"};
    for (BYTE type = 0; type < 8; ++type)
        EXPECT_STREQ(FieldTypeName(type), names[type]);
    EXPECT_STREQ(FieldTypeName(0xFF), "unknown");
}

TEST_F(FieldTableTest, DMIIsTheStartOfTheDMFile)
{
    const std::string db = CreateDatabase(folder, "Memo.dm", IdAndTextFields(), {{U32(1), Str("x")}});
    // A longer file is replaced, not overwritten in place.
    WriteFile(folder / "Memo.dmi", std::string(500, 'z'));
    // The caller states the number of fields, and the size follows from it: 32 + 2 * 32 = 96
    // bytes.
    ASSERT_EQ(WriteDMIFile(Q(db), 2, Q(folder.file("Memo.dmi"))), DMIExport::Written);
    const std::vector<uint8_t> dm = ReadBytes(db);
    EXPECT_EQ(ReadBytes(folder / "Memo.dmi"), std::vector<uint8_t>(dm.begin(), dm.begin() + 96));
    // The full listing would also reveal a temporary file left behind by the export.
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"Memo.dat", "Memo.dm", "Memo.dmi"}));
}

TEST_F(FieldTableTest, DMIOfSixtyFourFields)
{
    std::vector<DMField> fields;
    for (int i = 0; i < DM_MAX_FIELD; ++i)
        fields.push_back(MakeField(("F" + std::to_string(i)).c_str(), DM_FIELD_TYPE_SHORT, 2));
    const std::string db = CreateDatabase(folder, "Wide.dm", fields);
    ASSERT_EQ(WriteDMIFile(Q(db), DM_MAX_FIELD, Q(folder.file("Wide.dmi"))), DMIExport::Written);
    // 32 bytes of header and 64 entries of 32 bytes: 32 + 2048 = 2080.
    EXPECT_EQ(fs::file_size(folder / "Wide.dmi"), 2080u);
}

TEST_F(FieldTableTest, ShortReadLeavesTheTargetAsItWas)
{
    const std::string db = CreateDatabase(folder, "Memo.dm", IdAndTextFields());
    WriteFile(folder / "Old.dmi", "kept");
    // The .dm holds 96 bytes of header and field table, not the 128 of
    // three fields.
    std::vector<uint8_t> dm = ReadBytes(db);
    dm.resize(96);
    WriteBytes(db, dm);
    EXPECT_EQ(WriteDMIFile(Q(db), 3, Q(folder.file("Old.dmi"))), DMIExport::ReadFailed);
    // A database that is gone gives the same result as one that is too short, and the target is
    // spared in both cases.
    EXPECT_EQ(WriteDMIFile(Q(folder.file("Gone.dm")), 2, Q(folder.file("Old.dmi"))), DMIExport::ReadFailed);
    EXPECT_EQ(ReadFile(folder / "Old.dmi"), "kept");
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"Memo.dat", "Memo.dm", "Old.dmi"}));
}

TEST_F(FieldTableTest, TargetThatCannotBeMadeIsAnOpenFailure)
{
    const std::string db = CreateDatabase(folder, "Memo.dm", IdAndTextFields());
    // The database is readable here, so the result must tell a target that cannot be made from a
    // failed read.
    EXPECT_EQ(WriteDMIFile(Q(db), 2, Q(folder.file("no/such/folder/x.dmi"))), DMIExport::CreateFailed);
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"Memo.dat", "Memo.dm"}));
}

} // namespace
