// Building a database from text: the preview, the build's cases with the
// questions answered by a script, the sources a build must refuse, the
// full database, and text written by Python's csv module.
#include "dmtool/builder/buildsteps.h"
#include "dmtool/builder/sourcefile.h"
#include "dmtool/builder/tests/KestrineTestSupport.h"
#include "dmtool/builder/textformat.h"
#include "dmtool/builder/wizardtexts.h"
#include "testsupport/FileBytes.h"

#include <optional>

namespace {

using namespace std::string_literals;

constexpr BYTE USHORT = DM_FIELD_TYPE_USHORT, SHORT = DM_FIELD_TYPE_SHORT, ULONG = DM_FIELD_TYPE_ULONG,
               LONG = DM_FIELD_TYPE_LONG, CHAR = DM_FIELD_TYPE_CHAR, BINARY = DM_FIELD_TYPE_BINARY;

// A test calls Source, which writes the file and sets the fields, then Build. app and list live
// through the whole test, so a second build meets what the first one left.
class BuildTest : public KestrineTest {
protected:
    // Makes src.csv of those bytes the loaded source with those fields.
    void Source(const std::string &bytes, const std::vector<FieldSpec> &fields, const std::string &name = "src.csv")
    {
        WriteFile(folder / name, bytes);
        app.SourcePath = folder.file(name);
        app.Delimiter = ',';
        SetFields(app, fields);
    }

    // As the build page runs it: the preview, then the build.
    int Build()
    {
        // The preview leaves rows in the list that the build then uses, and the counts checked
        // later hold only if the build replaces them. With the records 1,2 then "x" y,3 then 4,5
        // the preview makes three rows, while the build, told to drop the bad line, ends with two.
        PreviewSource(app, list);
        return BuildDatabase(app, list, view);
    }

    std::string Database() const { return DMPathOfSource(app.SourcePath); }

    WizardApp app;
    ListTable list;
    ScriptedView view;
};

// One source text with its fields and scripted answers, and what must come of it: the result of
// the build, the stored records, the messages shown and, where given, the rows of the list.
struct BuildCase {
    const char *name;
    std::string text;
    std::vector<FieldSpec> fields;
    std::vector<MessageAnswer> answers;
    int records; // or StepFailed
    // As StoredRecords gives them; empty also when no database was made.
    Rows stored;
    // Ids of all messages expected, in order, those that only report too.
    std::vector<int> asked;
    std::optional<Rows> listed = std::nullopt;
    int line = 0; // the line a message of a stop names
};

TEST_F(BuildTest, EdgeCasesOfTheBuild)
{
    const MessageAnswer Yes = MessageAnswer::Yes, No = MessageAnswer::No, Cancel = MessageAnswer::Cancel;
    // A CHAR field of length 5 keeps four bytes and the zero byte, so abcdef is cut to abcd, while
    // abcd fits. 70000 in two bytes is 70000 - 65536 = 4464. The bytes of 32768 read as a signed
    // SHORT give -32768, which the list shows, while StoredRecords gives the unsigned value. The
    // suffix s keeps the zero byte in a string such as "2\0"s; without it the text would end
    // there.
    const BuildCase cases[] = {
        {"a header without records fails", "A\n", {{"A", CHAR, 8}}, {}, StepFailed, {}, {IdsNoRecordLine}, {}, 1},
        {"a header without its line end fails", "A,B", {{"A", CHAR, 8}, {"B", CHAR, 8}}, {}, StepFailed, {},
         {IdsNoRecordLine}, {}, 1},
        {"a header and a type line without records fail", "A\n~5|8", {{"A", CHAR, 8}}, {}, StepFailed, {},
         {IdsNoRecordLine}, {}, 2},
        {"a quote never closed in the header", "\"A,B\n1,2\n", {{"A", CHAR, 8}}, {}, StepFailed, {},
         {IdsOpenQuote}, {}, 1},
        {"text after a closing quote in the header", "\"A\" x,B\n1,2\n", {{"A", CHAR, 8}, {"B", CHAR, 8}}, {},
         StepFailed, {}, {IdsLineFormat}, {}, 1},
        {"a quote never closed in a record stops there",
         "A,B\n1,2\n3,\"four\n5,6\n7,8\n",
         {{"A", USHORT, 2}, {"B", CHAR, 20}},
         {},
         StepFailed,
         {{"1", "2\0"s}},
         {IdsOpenQuote},
         {},
         3},
        {"a type line giving a length of 0", "A,B\n~5|0,5|4\nx,y\n", {{"A", CHAR, 0}, {"B", CHAR, 4}}, {},
         StepFailed, {}, {IdsBadFields}, {}, 2},
        {"one empty line builds no record", "A\n\n", {{"A", CHAR, 8}}, {}, 0, {}, {}},
        {"a one-column 0 is a record", "N\n0\n5\n\n-0\n", {{"N", USHORT, 2}}, {}, 3, {{"0"}, {"5"}, {"0"}}, {}},
        {"one-column text drops only empty lines",
         "S\n0\n\n\"\"\nx",
         {{"S", CHAR, 4}},
         {},
         2,
         {{"0\0"s}, {"x\0"s}},
         {}},
        {"a long text cut on Yes", "S\nabcdef\n", {{"S", CHAR, 5}}, {Yes}, 1, {{"abcd\0"s}}, {IdsItemTooLong},
         Rows{{"abcd"}}},
        {"a text that just fits is not asked about", "S\nabcd\n", {{"S", CHAR, 5}}, {}, 1, {{"abcd\0"s}}, {}},
        {"No to a cut drops the whole line",
         "S,N\nabcdef,1\nok,2\n",
         {{"S", CHAR, 5}, {"N", USHORT, 2}},
         {No},
         1,
         {{"ok\0"s, "2"}},
         {IdsItemTooLong}},
        {"Cancel to a cut stops and keeps what was stored",
         "S\nok\nabcdef\nlast\n",
         {{"S", CHAR, 5}},
         {Cancel},
         StepFailed,
         {{"ok\0"s}},
         {IdsItemTooLong}},
        {"numbers are cut to their width and shown by their sign",
         "U,S,UL,L\n70000,-1,-1,-1\n65535,32768,4294967295,2147483648\n",
         {{"U", USHORT, 2}, {"S", SHORT, 2}, {"UL", ULONG, 4}, {"L", LONG, 4}},
         {},
         2,
         {{"4464", "65535", "4294967295", "4294967295"}, {"65535", "32768", "4294967295", "2147483648"}},
         {},
         Rows{{"4464", "-1", "4294967295", "-1"}, {"65535", "-32768", "4294967295", "-2147483648"}}},
        {"empty cells store one zero byte or 0", "A,B\n,\n", {{"A", CHAR, 4}, {"B", USHORT, 2}}, {}, 1,
         {{"\0"s, "0"}}, {}},
        {"Yes to a format error drops that line only",
         "A,B\n1,2\n\"x\" y,3\n4,5\n",
         {{"A", USHORT, 2}, {"B", USHORT, 2}},
         {Yes},
         2,
         {{"1", "2"}, {"4", "5"}},
         {IdsFormatError},
         Rows{{"1", "2"}, {"4", "5"}}},
        {"No to a format error stops",
         "A,B\n1,2\n\"x\" y,3\n4,5\n",
         {{"A", USHORT, 2}, {"B", USHORT, 2}},
         {No},
         StepFailed,
         {{"1", "2"}},
         {IdsFormatError}},
        {"a format error on the last line", "A\n1\n\"2\"x", {{"A", USHORT, 2}}, {Yes}, 1, {{"1"}}, {IdsFormatError}},
        {"short lines leave fields absent, long lines lose their extra fields",
         "A,B,C\n1\n1,2,3,4,5\n",
         {{"A", USHORT, 2}, {"B", USHORT, 2}, {"C", CHAR, 3}},
         {},
         2,
         {{"1", "-", "-"}, {"1", "2", "3\0"s}},
         {}},
        {"Ctrl-Z ends the text", "A\nx\n\x1Ay\n", {{"A", CHAR, 4}}, {}, 1, {{"x\0"s}}, {}},
        {"CR LF ends a line, a lone CR is data", "A\r\na\rb\r\n", {{"A", CHAR, 8}}, {}, 1, {{"a\rb\0"s}}, {}},
        {"bytes go in as the file holds them", "A\n\xC4\xE3\xFF\n", {{"A", BINARY, 4}}, {}, 1,
         {{"\xC4\xE3\xFF\0"s}}, {}},
        {"a type code the engine does not know fails", "A\n1\n", {{"A", 4, 4}}, {}, StepFailed, {}, {IdsBadFields},
         {}, 1},
    };
    for (const BuildCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own keeps the database of one case from the next, so a build that fails
        // early leaves none and StoredRecords gives no rows. app and list carry over.
        TempFolder caseFolder;
        WriteFile(caseFolder / "src.csv", c.text);
        app.SourcePath = caseFolder.file("src.csv");
        app.Delimiter = ',';
        SetFields(app, c.fields);
        // The script must exist before Build, whose questions take the queued answers in order.
        DialogScript script;
        for (MessageAnswer answer : c.answers)
            script.Answer(answer);

        EXPECT_EQ(Build(), c.records);
        EXPECT_EQ(StoredRecords(Database()), c.stored);
        std::vector<QString> asked;
        // c.line fills the number in the expected text; the cases that ask about a cut or a format
        // error leave it at 0.
        for (int id : c.asked)
            asked.push_back(WizardText(id, c.line));
        EXPECT_EQ(ShownTexts(script), asked);
        EXPECT_EQ(script.Pending(), 0u);
        if (c.records >= 0)
            EXPECT_EQ(list.RowCount(), c.records);
        if (c.listed)
            EXPECT_EQ(ListRows(list), *c.listed);
    }
}

TEST_F(BuildTest, QuestionsComeWithTheirButtonsAndIcons)
{
    // abcdef is too long for length 5 and brings the question about the cut; text after the
    // closing quote brings the one about the format. Yes to both stores abcd and drops the second
    // record, so Build gives 1.
    Source("A,B\nabcdef,1\n\"x\" y,3\n", {{"A", CHAR, 5}, {"B", USHORT, 2}});
    DialogScript script;
    script.Answer(MessageAnswer::Yes);
    script.Answer(MessageAnswer::Yes);
    EXPECT_EQ(Build(), 1);
    ASSERT_EQ(script.Shown().size(), 2u);
    const ShownDialog &cut = script.Shown()[0], &format = script.Shown()[1];
    EXPECT_EQ(cut.caption, "Kestrine Wizard");
    EXPECT_EQ(cut.buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(cut.icon, MessageIcon::Warning);
    EXPECT_EQ(format.caption, "Kestrine Wizard");
    EXPECT_EQ(format.buttons, MessageButtons::YesNo);
    EXPECT_EQ(format.icon, MessageIcon::Warning);
    EXPECT_EQ(format.defaultButton, 1); // No
}

TEST_F(BuildTest, ProgressFollowsTheFileToItsEnd)
{
    std::string text = "A\n";
    for (int i = 0; i < 50; ++i)
        text += std::to_string(i) + "\n";
    Source(text, {{"A", USHORT, 2}});
    ASSERT_EQ(Build(), 50);
    // One report for each record; equal values may follow each other, as is_sorted allows.
    ASSERT_EQ(view.progress.size(), 50u);
    EXPECT_TRUE(std::is_sorted(view.progress.begin(), view.progress.end()));
    // The header's 2 bytes, ten lines of 2 and forty of 3 make 142 bytes. The first record ends at
    // byte 4, about 2 percent, so progress measured by bytes is above 0 from the first report.
    EXPECT_GT(view.progress.front(), 0);
    EXPECT_EQ(view.progress.back(), 100);
}

TEST_F(BuildTest, ABuildStartsFromAFreshDatabase)
{
    Source("Id,Name\n7,x\n", {{"Id", ULONG, 4}, {"Name", CHAR, 6}});
    // Database() takes its path from app.SourcePath, so Source has to come first. The old table
    // has another field and three records, so anything kept of it would show.
    MakeDatabase(Database(), {{"Other", USHORT, 2}}, {{"1"}, {"2"}, {"3"}});
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(StoredFields(Database()), (std::vector<FieldSpec>{{"Id", ULONG, 4}, {"Name", CHAR, 6}}));
    EXPECT_EQ(StoredRecords(Database()), (Rows{{"7", "x\0"s}}));

    // Again, as after going back to the grid: the same one record.
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(StoredRecords(Database()), (Rows{{"7", "x\0"s}}));

    // A data file left without its .DM does not stand in the way.
    ASSERT_TRUE(std::filesystem::remove(Database()));
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(StoredRecords(Database()), (Rows{{"7", "x\0"s}}));
}

TEST_F(BuildTest, ASourceThatTheBuildWouldDeleteIsRefused)
{
    // The text file is the database's own name.
    const std::string text = "Id\n1\n2\n";
    // DMPathOfSource gives Adr.DM for this source too, so a fresh database would replace the very
    // text that is being read.
    Source(text, {{"Id", USHORT, 2}}, "Adr.DM");
    EXPECT_EQ(Build(), StepFailed);
    EXPECT_EQ(ReadFile(folder / "Adr.DM"), text);
    EXPECT_FALSE(std::filesystem::exists(folder / "Adr.DAT"));

    // The text file is the data file of a database that exists.
    std::filesystem::remove(folder / "Adr.DM");
    MakeDatabase(folder.file("Adr.DM"), {{"Id", USHORT, 2}}, {{"5"}});
    // The bytes before the build, since equal records alone would not show that the files were
    // left as they were.
    const std::vector<uint8_t> dm = ReadBytes(folder / "Adr.DM"), dat = ReadBytes(folder / "Adr.DAT");
    // Set by hand, as Source would write over Adr.DAT. The delimiter and the field table stay from
    // the call above.
    app.SourcePath = folder.file("Adr.DAT");
    EXPECT_EQ(Build(), StepFailed);
    EXPECT_EQ(ReadBytes(folder / "Adr.DM"), dm);
    EXPECT_EQ(ReadBytes(folder / "Adr.DAT"), dat);
}

TEST_F(BuildTest, AFullDatabaseStopsTheBuildAndKeepsItsRecords)
{
    std::string text = "N\n";
    for (int i = 0; i < DM_MAX_RECORD; ++i)
        text += std::to_string(i) + "\n";
    Source(text, {{"N", USHORT, 2}});
    EXPECT_EQ(Build(), DM_MAX_RECORD) << "the line end after the last record asks for no further record";

    // One line more, the 65,536th record. Its value 65535 still fits a USHORT, so it is the number
    // of records that stops the build.
    Source(text + "65535\n", {{"N", USHORT, 2}});
    DialogScript script;
    EXPECT_EQ(Build(), StepFailed);
    // The header is line 1: the record that does not fit is on line 65,537.
    EXPECT_EQ(ShownTexts(script), std::vector<QString>{WizardText(IdsDatabaseFull, DM_MAX_RECORD + 2)});
    Rows stored = StoredRecords(Database());
    // back() needs a record to be there, so the size is asserted first.
    ASSERT_EQ(stored.size(), size_t(DM_MAX_RECORD));
    EXPECT_EQ(stored.back(), std::vector<std::string>{"65534"});
    EXPECT_EQ(list.RowCount(), DM_MAX_RECORD);
}

// Field tables from a type line that the engine cannot make a database of:
// the build names the type line.
TEST_F(BuildTest, TypeLinesTheEngineRefusesAreNamed)
{
    // The lines give a length of 0, a length one above the 65,535 a WORD holds, and a type code,
    // 9, that the engine does not know.
    for (const char *typeLine : {"~5|0", "~5|65536", "~6|0", "~9|4"}) {
        SCOPED_TRACE(typeLine);
        TempFolder caseFolder;
        WriteFile(caseFolder / "src.csv", std::string("Name\n") + typeLine + "\nx\n");
        app.SourcePath = caseFolder.file("src.csv");
        app.Delimiter = ',';
        // The fields come from the file here, not from SetFields, so the type line goes through
        // ParseTypeSpec. The folder is new and holds no database, so loading does not ask whether
        // to use one and needs no script yet.
        ASSERT_TRUE(LoadSourceFile(app, app.SourcePath, view));
        DialogScript script;
        EXPECT_EQ(Build(), StepFailed);
        EXPECT_EQ(ShownTexts(script), std::vector<QString>{WizardText(IdsBadFields, 2)});
        EXPECT_FALSE(std::filesystem::exists(Database()));
    }
}

TEST_F(BuildTest, PreviewShowsTheFirstLinesAsTheyRead)
{
    std::string text = "Id,Name\n~2|4,5|12\n";
    for (int i = 0; i < 20; ++i)
        text += (i == 2 ? "\"bad\" x,y" : std::to_string(i) + ",\"n " + std::to_string(i) + "\"") + "\n";
    Source(text, {{"Id", ULONG, 4}, {"Name", CHAR, 12}});
    PreviewSource(app, list);
    EXPECT_EQ(ListCaptions(list), (std::vector<std::string>{"Id", "Name"}));
    EXPECT_TRUE(list.Centred(0));
    EXPECT_FALSE(list.Centred(1));
    Rows rows = ListRows(list);
    // Index 14 is read below, so PreviewLines must be at least 15, and at most 20, the number of
    // records in the text.
    ASSERT_EQ(rows.size(), size_t(PreviewLines));
    EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "n 0"}));
    // The error comes in the first cell, so the row keeps what AddRow gave it: "0" and an empty
    // cell.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"0", ""})) << "the rest of a bad line is skipped";
    EXPECT_EQ(rows[3], (std::vector<std::string>{"3", "n 3"}));
    EXPECT_EQ(rows[14], (std::vector<std::string>{"14", "n 14"}));

    // A short file shows its lines and no row for its last line end.
    Source("Id,Name\n1,a\n2\n", {{"Id", ULONG, 4}, {"Name", CHAR, 12}});
    PreviewSource(app, list);
    EXPECT_EQ(ListRows(list), (Rows{{"1", "a"}, {"2", ""}}));

    // A file that cannot be built shows its columns and no rows.
    Source("Id,Name\n", {{"Id", ULONG, 4}, {"Name", CHAR, 12}});
    // The list still has the two rows of the preview above; a count of 0 shows that they were
    // cleared.
    PreviewSource(app, list);
    EXPECT_EQ(list.ColumnCount(), 2);
    EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(BuildTest, TextWrittenByPythonsCsvModuleBuildsTheSameCells)
{
    const Rows rows = {
        {"Name", "Note"},
        {"Smith, J", "said \"hi\""},
        {"  padded", "two\nlines"},
        {"", "x"},
        {"\xC4\xE3\xBA\xC3", "tab\there"},
    };
    PythonWritesCsv(folder / "py.csv", rows, ',');
    Source(ReadFile(folder / "py.csv"), {{"Name", CHAR, 20}, {"Note", CHAR, 20}}, "py.csv");
    // Five rows less the header; the line end inside the quoted cell does not start a record.
    ASSERT_EQ(Build(), 4);
    Rows expected;
    for (size_t r = 1; r < rows.size(); ++r)
        expected.push_back({rows[r][0] + '\0', rows[r][1] + '\0'});
    // Python leaves a cell that begins with blanks unquoted, and blanks
    // before an unquoted field are no data in this format.
    expected[1][0] = "padded\0"s;
    EXPECT_EQ(StoredRecords(Database()), expected);
}

} // namespace

namespace {

TEST(ListTableTest, RowsComeAndGoWithoutTouchingTheOthers)
{
    ListTable list;
    {
        // The guard's scope closes before the checks, so the reset has ended when the model is
        // asked.
        ListFill fill(list);
        list.AddColumn("Id", true);
        list.AddColumn("\xC4\xE3\xBA\xC3", false);
        for (int r = 0; r < 4; ++r) {
            int row = list.AddRow();
            if (r != 1)
                list.SetCell(row, 0, std::to_string(r));
            list.SetCell(row, 1, "text " + std::to_string(r));
            // Two columns exist, so SetCell ignores column 2.
            list.SetCell(row, 2, "no such column");
        }
        list.SetCell(2, 1, "again");
        // The last row goes first, because removing row 0 moves the others up by one. Old rows 1
        // and 2 become 0 and 1, and the new row is 2.
        list.RemoveRow(3);
        list.RemoveRow(0);
        int row = list.AddRow();
        list.SetCell(row, 1, "\xFF");
    }
    EXPECT_EQ(ListRows(list), (Rows{{"0", "text 1"}, {"2", "again"}, {"0", "\xFF"}}));
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("你好"));
    EXPECT_EQ(list.index(2, 1).data().toString(), QString(QChar(0xFFFD))) << "a byte that does not decode";
    EXPECT_EQ(list.index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignVCenter | Qt::AlignHCenter));
    // With three rows, index refuses row 5 and gives an invalid index.
    EXPECT_FALSE(list.index(5, 0).isValid());
}

} // namespace
