/*
 * Pins down the on-disk layout of the module tables and of the change log. The field lists here
 * are written out a second time, independently of the schema arrays. CreatedTable makes a table
 * from each array and compares the bytes of its .dm file with the list. A changed name, type,
 * length or order therefore fails here before it can produce files that differ from existing ones.
 * Two further tests fix the size of an empty address table and the field numbers of the schedule.
 */
#include "Pim/Data/PIMSchema.h"

#include "Pim/Data/PIMFiles.h"
#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Field {
    std::string name;
    int type;
    int length;
};

// Short names that keep the lists below readable; the values are the type codes expected in the
// file.
enum { U16 = DM_FIELD_TYPE_USHORT, U32 = DM_FIELD_TYPE_ULONG, I32 = DM_FIELD_TYPE_LONG, TEXT = DM_FIELD_TYPE_CHAR };

struct SchemaCase {
    const char *file;
    const DMField *schema;
    // Passed to DMDBCreate, while the checks use the size of the list, so a count that disagrees
    // with the list fails.
    WORD count;
    std::vector<Field> fields;
};

const std::vector<Field> kNote = {{"UNIQUEID", U32, 4}, {"CONTENT", TEXT, 4096}, {"GROUPID", U16, 2}};

const std::vector<Field> kEmail = {{"UNIQUEID", U32, 4}, {"ATTR", TEXT, 1},   {"SUBJECT", TEXT, 4096},
                                   {"FROM", TEXT, 81},   {"TO", TEXT, 4096},  {"CC", TEXT, 4096},
                                   {"BODY", TEXT, 4096}, {"GROUP", TEXT, 1},  {"TIME", TEXT, 21}};

const std::vector<Field> kTodo = {{"UNIQUEID", U32, 4}, {"CONTENT", TEXT, 4096}, {"NOTE", TEXT, 4096},
                                  {"STATUS", TEXT, 2},  {"GROUP", U16, 2},       {"PRIORITY", TEXT, 2},
                                  {"DUEDATE", TEXT, 11}};

// The blanks and tabs at the ends of the names are part of what is stored. The comparison is
// exact, so trimming them would fail.
const std::vector<Field> kMoney = {{"UNIQUEID ", U32, 4},   {"DATE     ", I32, 4},
                                   {"CUS_TYPE ", TEXT, 1},  {"PAY_TYPE ", TEXT, 1},
                                   {"CURRENCY ", TEXT, 1},  {"AMOUNT_I\t", TEXT, 6},
                                   {"AMOUNT_M\t", TEXT, 2}, {"PLACE\t", TEXT, 17},
                                   {"REMARK   ", TEXT, 4096}, {"GROUP    ", U16, 2}};

// The twelve fields from EMAIL to OTHER2 come again with the prefix Home, in the same order and
// with the same lengths. Each lies 12 places after its partner: EMAIL is field 7 and HomeEMAIL
// field 19.
const std::vector<Field> kAddress = {
    {"UNIQUEID", U32, 4},       {"GROUP", U16, 2},          {"HomeOffice", TEXT, 2},
    {"LASTNAME", TEXT, 121},    {"FIRSTNAME", TEXT, 121},   {"COMPANY", TEXT, 41},
    {"TITLE", TEXT, 41},        {"EMAIL", TEXT, 81},        {"WEB", TEXT, 201},
    {"PHONE1", TEXT, 81},       {"PHONE2", TEXT, 81},       {"PHONE3", TEXT, 81},
    {"ADDRESS", TEXT, 81},      {"CITY", TEXT, 21},         {"STATE", TEXT, 21},
    {"COUNTRY", TEXT, 21},      {"ZIPCODE", TEXT, 10},      {"OTHER1", TEXT, 81},
    {"OTHER2", TEXT, 81},       {"HomeEMAIL", TEXT, 81},    {"HomeWEB", TEXT, 201},
    {"HomePHONE1", TEXT, 81},   {"HomePHONE2", TEXT, 81},   {"HomePHONE3", TEXT, 81},
    {"HomeADDRESS", TEXT, 81},  {"HomeCITY", TEXT, 21},     {"HomeSTATE", TEXT, 21},
    {"HomeCOUNTRY", TEXT, 21},  {"HomeZIPCODE", TEXT, 10},  {"HomeOTHER1", TEXT, 81},
    {"HomeOTHER2", TEXT, 81},   {"ShowNthNo", TEXT, 2},     {"PhoneType", TEXT, 3},
    {"ShowNthNoH", TEXT, 2},    {"HPhoneType", TEXT, 3},    {"Note", TEXT, 4096}};

const std::vector<Field> kSchedule = {
    {"UNIQUEID", U32, 4},  {"STARTTIMEH", TEXT, 1}, {"STARTTIMEM", TEXT, 1}, {"ENDTIMEH", TEXT, 1},
    {"ENDTIMEM", TEXT, 1}, {"DATE", I32, 4},        {"WARN", TEXT, 1},       {"WARNUNIT", TEXT, 1},
    {"WARNID", I32, 4},    {"RPTTYPE", TEXT, 1},    {"RPTENDONY", TEXT, 1},  {"RPTENDONM", TEXT, 1},
    {"RPTENDOND", TEXT, 1}, {"RPTFREQ", TEXT, 1},   {"RPTON", TEXT, 1},      {"MONBYDAY", TEXT, 1},
    {"PREMIN", TEXT, 1},   {"SUBJECT", TEXT, 250},  {"NOTE", TEXT, 4096}};

// Both fields are 4 bytes wide, the size in which the change log's type and id are written.
const std::vector<Field> kModify = {{"ModifyType", U32, 4}, {"UID", U32, 4}};

void PrintTo(const SchemaCase &c, std::ostream *os)
{
    *os << c.file;
}

class CreatedTable : public testing::TestWithParam<SchemaCase> {};

// The .dm of a new table is its 32-byte header and one 32-byte entry per
// field: the name NUL-terminated in 29 bytes, the type, the length big-endian.
TEST_P(CreatedTable, StoresTheFieldsOfItsSchema)
{
    const SchemaCase &c = GetParam();
    TempFolder folder;
    std::string dm = (folder / c.file).string();
    ASSERT_EQ(DMDBCreate(dm.c_str(), c.schema, c.count), 0);

    std::vector<uint8_t> bytes = ReadBytes(dm);
    // An ASSERT, because the loop below reads 32 bytes for each expected field and would run past
    // the end of a shorter file. Note, with 3 fields, takes 32 + 96 = 128 bytes.
    ASSERT_EQ(bytes.size(), 32 + 32 * c.fields.size());
    EXPECT_EQ(GetBE16(bytes.data() + 2), c.fields.size());
    for (size_t i = 0; i < c.fields.size(); ++i) {
        const uint8_t *entry = bytes.data() + 32 + 32 * i;
        const Field &f = c.fields[i];
        // The limit of 29 keeps a name without its NUL from running on into the type byte.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(entry), strnlen(reinterpret_cast<const char *>(entry), 29)),
                  f.name)
            << c.file << " field " << i;
        EXPECT_EQ(entry[29], f.type) << c.file << " field " << i;
        EXPECT_EQ(GetBE16(entry + 30), f.length) << c.file << " field " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CreatedTable,
    testing::Values(SchemaCase{"Note.dm", NoteDMField, 3, kNote},
                    SchemaCase{"Email.dm", EmailDMField, 9, kEmail},
                    SchemaCase{"Todo.dm", TodoDMField, 7, kTodo},
                    SchemaCase{"Money.dm", MoneyDMField, 10, kMoney},
                    SchemaCase{"Address.dm", AddrDMField, 36, kAddress},
                    SchemaCase{"Schedule.dm", SchDMField, TOTAL_FIELD_NUM, kSchedule},
                    SchemaCase{"Modify.dm", ModifyTableField, 2, kModify}));

// 36 fields give 32 + 32 * 36 = 1184 bytes. Creating the table also makes its data file, which is
// empty until a record is added.
TEST(AddressTable, EmptyFileIs1184Bytes)
{
    TempFolder folder;
    const PIMModuleFiles *address = FindPIMModule(PIM_ADDRESS);
    std::string dm = (folder / address->pszDatabase).string();
    ASSERT_EQ(DMDBCreate(dm.c_str(), address->pSchema, address->wFieldCount), 0);
    EXPECT_EQ(std::filesystem::file_size(dm), 1184u);
    EXPECT_EQ(std::filesystem::file_size(folder / address->pszDataFile), 0u);
}

// Code that names a field by constant depends on its place in the schema. A field put in before
// WARNID would shift it and all later ones, and the constants would then reach the wrong data.
TEST(ScheduleFields, ConstantsAreFieldNumbers)
{
    EXPECT_EQ(FLD_UNIQUEID, 0);
    EXPECT_EQ(FLD_DATE, 5);
    EXPECT_EQ(FLD_WARNID, 8);
    EXPECT_EQ(FLD_PREMIN, 16);
    EXPECT_EQ(FLD_SUBJECT, 17);
    EXPECT_EQ(FLD_NOTE, 18);
    EXPECT_EQ(TOTAL_FIELD_NUM, 19);
    EXPECT_STREQ(SchDMField[FLD_WARNID].szFieldName, "WARNID");
}

}  // namespace
