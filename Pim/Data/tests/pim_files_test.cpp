/*
 * Checks the table that describes the six modules and the functions that build folder and file
 * names from it. Each ModuleCase holds the full expected entry of one module, and FindPIMModule is
 * asked for it by number. The path functions rest on the same numbers: an unknown module gives a
 * null entry there and an empty path here.
 */
#include "Pim/Data/PIMFiles.h"

#include "Pim/Data/PIMSchema.h"

#include <gtest/gtest.h>

namespace {

struct ModuleCase {
    int module;
    std::string folder, database, dataFile, index;
    const DMField *schema;
    WORD fields;
    // Field number counted from 0, or -1 for none: Note has its GROUPID as the third field, hence
    // 2.
    int groupField;
    bool idCounter, groupTable, changeLog;
};

void PrintTo(const ModuleCase &c, std::ostream *os)
{
    *os << c.folder;
}

class ModuleTable : public testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleTable, NamesTheModuleFiles)
{
    const ModuleCase &c = GetParam();
    const PIMModuleFiles *files = FindPIMModule(c.module);
    // Stops the test here, since the lines below read through the pointer.
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->nModule, c.module);
    EXPECT_EQ(files->pszFolder, c.folder);
    EXPECT_EQ(files->pszDatabase, c.database);
    EXPECT_EQ(files->pszDataFile, c.dataFile);
    EXPECT_EQ(files->pszIndex, c.index);
    // Compares addresses: the entry must point to the shared schema array itself, not to an equal
    // copy.
    EXPECT_EQ(files->pSchema, c.schema);
    EXPECT_EQ(files->wFieldCount, c.fields);
    EXPECT_EQ(files->nGroupField, c.groupField);
    EXPECT_EQ(files->fIDCounter, c.idCounter);
    EXPECT_EQ(files->fGroupTable, c.groupTable);
    EXPECT_EQ(files->fChangeLog, c.changeLog);
}

// In these rows a group table goes with a group field, and an id counter with a change log. Email
// has -1 even though its schema holds a one-byte GROUP text.
INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleTable,
    testing::Values(
        ModuleCase{1, "Note", "Note.dm", "Note.dat", "Note.Ndx", NoteDMField, 3, 2, true, true, true},
        ModuleCase{2, "Schedule", "Schedule.dm", "Schedule.dat", "Schedule.Ndx", SchDMField, 19, -1,
                   true, false, true},
        ModuleCase{3, "Money", "Money.dm", "Money.dat", "Money.Ndx", MoneyDMField, 10, 9, false,
                   true, false},
        ModuleCase{4, "Todo", "Todo.dm", "Todo.dat", "Todo.Ndx", TodoDMField, 7, 4, true, true, true},
        ModuleCase{5, "Email", "Email.dm", "Email.dat", "Email.Ndx", EmailDMField, 9, -1, false,
                   false, false},
        ModuleCase{6, "Address", "Address.dm", "Address.dat", "Address.Ndx", AddrDMField, 36, 1,
                   true, true, true}));

TEST(FindPIMModule, KnowsOnlyOneToSix)
{
    EXPECT_EQ(FindPIMModule(0), nullptr);
    EXPECT_EQ(FindPIMModule(7), nullptr);
    EXPECT_EQ(FindPIMModule(-1), nullptr);
}

TEST(PIMModuleFile, JoinsUserFolderModuleFolderAndFile)
{
    EXPECT_EQ(PIMModuleFolder("Tom", PIM_ADDRESS), std::filesystem::path("Tom/Address"));
    EXPECT_EQ(PIMModuleFile("Tom", PIM_NOTE, MODIFY_DM_NAME), std::filesystem::path("Tom/Note/Modify.dm"));
    EXPECT_EQ(PIMModuleFile("/data/Tom", PIM_MONEY, CUS_TYPE_FILE_NAME).string(),
              "/data/Tom/Money/Cus.typ");
    // An unknown module must not yield "Tom" or "Tom/ID.dat", which would point at the user's own
    // folder.
    EXPECT_TRUE(PIMModuleFolder("Tom", 9).empty());
    EXPECT_TRUE(PIMModuleFile("Tom", 0, ID_FILE_NAME).empty());
}

// The number goes between "Ndx" and ".Ndx", so 9 gives "Ndx9.Ndx".
TEST(NumberedIndexName, SpellsIndexFilesOfTheLists)
{
    EXPECT_EQ(NumberedIndexName(1), "Ndx1.Ndx");
    EXPECT_EQ(NumberedIndexName(9), "Ndx9.Ndx");
}

}  // namespace
