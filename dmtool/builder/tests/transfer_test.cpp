// Writing a database back as text: the list a database loads into, the
// text file the list becomes (read back by Python's csv module), and the
// destinations a transfer cannot write.
#include "dmtool/builder/buildsteps.h"
#include "dmtool/builder/tests/KestrineTestSupport.h"
#include "dmtool/builder/wizardtexts.h"
#include "testsupport/FileBytes.h"

namespace {

using namespace std::string_literals;

// Takes a database through both halves of a transfer: LoadDatabaseIntoList turns its records into
// cells of list, and TransferToText writes those cells as a text file beside the database. The
// list carries the data between the two, so a test loads before it transfers. MakeSample writes
// the database both halves work on, a .dm file with its .dat file, and view records the progress
// reported on the way.
class TransferTest : public KestrineTest {
protected:
    // Every type, one record of values at their edges and one with an empty
    // text and every other value absent.
    std::string MakeSample(const std::string &name = "a.dm")
    {
        std::string path = folder.file(name);
        // A "-" stands for an absent value. The s suffix keeps the zero bytes inside the strings;
        // a plain literal would end at the first one, and "\0" would be an empty string. SHORT and
        // LONG are given here as their unsigned bit patterns, so 65535 is the -1 the list shows.
        MakeDatabase(path,
                     {{"U", DM_FIELD_TYPE_USHORT, 2},
                      {"S", DM_FIELD_TYPE_SHORT, 2},
                      {"UL", DM_FIELD_TYPE_ULONG, 4},
                      {"L", DM_FIELD_TYPE_LONG, 4},
                      {"Name, first", DM_FIELD_TYPE_CHAR, 12},
                      {"B", DM_FIELD_TYPE_BINARY, 3}},
                     {{"65535", "65535", "2147483649", "4294967295", "Smith, \"J\"\0"s, "A\0B"s},
                      {"-", "-", "-", "-", "\0"s, "-"}});
        return path;
    }

    ListTable list;
    ScriptedView view;
};

TEST_F(TransferTest, ADatabaseLoadsIntoTheListAsItsTypesShowThem)
{
    std::string db = MakeSample();
    ASSERT_TRUE(LoadDatabaseIntoList(db, list, view));
    EXPECT_EQ(ListCaptions(list), (std::vector<std::string>{"U", "S", "UL", "L", "Name, first", "B"}));
    // The four number columns are centred, the text and binary ones are not.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(list.Centred(c), c < 4) << c;
    // Unsigned for USHORT and ULONG, signed for SHORT and LONG; texts up to
    // their first zero byte; absent values as empty cells.
    EXPECT_EQ(ListRows(list), (Rows{{"65535", "-1", "2147483649", "-1", "Smith, \"J\"", "A"}, {"", "", "", "", "", ""}}));
    // Two records make steps of 50, and loading ends by setting the bar back to 0.
    EXPECT_EQ(view.progress, (std::vector<int>{0, 50, 0}));
}

TEST_F(TransferTest, TheListIsWrittenAsCsvAndTsvBesideTheDatabase)
{
    std::string db = MakeSample();
    // Kept to show at the end that writing text leaves both files of the database byte for byte as
    // they were.
    const std::vector<uint8_t> dm = ReadBytes(db), dat = ReadBytes(folder / "a.dat");
    ASSERT_TRUE(LoadDatabaseIntoList(db, list, view));

    // The result is the number of records, without the header line. The flag chooses CSV with
    // commas or TSV with tabs.
    EXPECT_EQ(TransferToText(db, true, list, view), 2);
    EXPECT_EQ(ReadFile(folder / "a.CSV"), "U,S,UL,L,\"Name, first\",B\r\n"
                                          "65535,-1,2147483649,-1,\"Smith, \"\"J\"\"\",A\r\n"
                                          ",,,,,\r\n");
    EXPECT_EQ(PythonReadsCsv(folder / "a.CSV", ','),
              (Rows{{"U", "S", "UL", "L", "Name, first", "B"},
                    {"65535", "-1", "2147483649", "-1", "Smith, \"J\"", "A"},
                    {"", "", "", "", "", ""}}));
    // Writing leaves the bar full, unlike loading, which ends at 0.
    EXPECT_EQ(view.progress.back(), 100);

    EXPECT_EQ(TransferToText(db, false, list, view), 2);
    // With tabs the caption Name, first needs no quotes, as its comma is data here. The text with
    // J keeps them because of the quotes it contains.
    EXPECT_EQ(ReadFile(folder / "a.TXT"), "U\tS\tUL\tL\tName, first\tB\r\n"
                                          "65535\t-1\t2147483649\t-1\t\"Smith, \"\"J\"\"\"\tA\r\n"
                                          "\t\t\t\t\t\r\n");
    EXPECT_EQ(PythonReadsCsv(folder / "a.TXT", '\t')[1][4], "Smith, \"J\"");

    EXPECT_EQ(ReadBytes(db), dm);
    EXPECT_EQ(ReadBytes(folder / "a.dat"), dat);
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"a.CSV", "a.TXT", "a.dat", "a.dm"}));
}

TEST_F(TransferTest, TheTextFileIsNamedAfterTheDatabase)
{
    // The old extension goes whatever its case, and the new one is in capitals. A dot in a
    // folder's name is no extension.
    const std::tuple<const char *, bool, const char *> cases[] = {
        {"/x/a.dm", true, "/x/a.CSV"},
        {"/data/Adr.DM", false, "/data/Adr.TXT"},
        {"/data/Adr.Dm", true, "/data/Adr.CSV"},
        {"/d.x/note", true, "/d.x/note.CSV"},
        {"/d/a.b.dm", false, "/d/a.b.TXT"},
    };
    for (const auto &[dm, csv, text] : cases)
        EXPECT_EQ(TextPathOfDatabase(dm, csv), text) << dm;
}

TEST_F(TransferTest, ADestinationThatCannotBeWrittenIsReportedAndNothingElseHappens)
{
    std::string db = MakeSample();
    ASSERT_TRUE(LoadDatabaseIntoList(db, list, view));
    // A folder under the destination's name makes opening it for writing fail. The file inside
    // shows that the folder is not cleared away to make room.
    std::filesystem::create_directory(folder / "a.CSV");
    WriteFile(folder / "a.CSV" / "keep", "kept");
    DialogScript script;
    EXPECT_EQ(TransferToText(db, true, list, view), StepFailed);
    // Here the folder of the destination does not exist, and the transfer must not create it.
    EXPECT_EQ(TransferToText(folder.file("missing/a.dm"), true, list, view), StepFailed);
    ASSERT_EQ(script.Shown().size(), 2u);
    for (const ShownDialog &shown : script.Shown()) {
        EXPECT_EQ(shown.text, "Can't open the destination file !!");
        EXPECT_EQ(shown.caption, "Kestrine Wizard");
        EXPECT_EQ(shown.icon, MessageIcon::Error);
    }
    EXPECT_EQ(ReadFile(folder / "a.CSV" / "keep"), "kept");
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"a.CSV", "a.dat", "a.dm"}));
}

TEST_F(TransferTest, AnExistingTextFileIsReplaced)
{
    std::string db = MakeSample();
    // Far longer than the new text, so any old bytes left behind it would show up in the rows read
    // back: the header and two records make 3.
    WriteFile(folder / "a.CSV", std::string(100000, 'x'));
    ASSERT_TRUE(LoadDatabaseIntoList(db, list, view));
    EXPECT_EQ(TransferToText(db, true, list, view), 2);
    EXPECT_EQ(PythonReadsCsv(folder / "a.CSV", ',').size(), 3u);
}

TEST_F(TransferTest, ADatabaseThatCannotBeOpenedLeavesTheListEmpty)
{
    // Fills the list first; otherwise an empty list after the failure would prove nothing.
    ASSERT_TRUE(LoadDatabaseIntoList(MakeSample(), list, view));
    WriteFile(folder / "b.dm", "DM but not a database");
    DialogScript script;
    // A file that merely starts with DM, a missing one, and the data file of a good database. Each
    // failure is told by the result alone, without a dialog.
    for (const std::string &path : {folder.file("b.dm"), folder.file("none.dm"), folder.file("a.dat")}) {
        EXPECT_FALSE(LoadDatabaseIntoList(path, list, view)) << path;
        EXPECT_EQ(list.ColumnCount(), 0);
        EXPECT_EQ(list.RowCount(), 0);
    }
    EXPECT_TRUE(script.Shown().empty());
}

} // namespace
