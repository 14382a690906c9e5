// The wizard's text format: the text-mode reader, the field reader's four
// states, the header and type lines, the proposed field table, quoting and
// the names of the files that belong together.
#include "dmtool/builder/sourcefile.h"
#include "dmtool/builder/tests/KestrineTestSupport.h"
#include "dmtool/builder/textformat.h"
#include "dmtool/builder/wizardtexts.h"
#include "testsupport/FileBytes.h"

#include <utility>

namespace {

using Field = std::pair<std::string, int>;

// Drives the text-mode reader, the field and header parsers, the quoting and path helpers, and the
// loading of a source file. Source writes its bytes to a file in the test's folder and opens the
// shared reader on it; AllFields then drains that reader through ReadTextField. Source returns a
// reference to the one reader member, so a second call moves an earlier reference on to the new
// file. The loading tests go through LoadSourceFile with app.Delimiter set beforehand, and read
// the proposed table back from app.
class TextFormatTest : public KestrineTest {
protected:
    // Opens a file of those bytes.
    TextReader &Source(const std::string &bytes, const std::string &name = "source.csv")
    {
        WriteFile(folder / name, bytes);
        EXPECT_TRUE(reader.Open(folder.file(name)));
        return reader;
    }

    // Every field of the text up to its end, with its result.
    std::vector<Field> AllFields(const std::string &bytes, char delimiter)
    {
        TextReader &file = Source(bytes);
        std::vector<Field> fields;
        std::string text;
        int result;
        // The body runs before the test, so the closing TextFileEnd entry is recorded too and each
        // expected list has to end with it. The limit of 100 fields ends the loop if the reader
        // should fail to report the end.
        do {
            result = ReadTextField(file, text, delimiter);
            fields.emplace_back(text, result);
        } while (result != TextFileEnd && fields.size() < 100);
        return fields;
    }

    TextReader reader;
    WizardApp app;
    ScriptedView view;
};

TEST_F(TextFormatTest, FieldsOfCommaSeparatedTextFollowTheFourStateTable)
{
    // The blank before f is dropped, and a doubled quote inside quotes stands for one. In "ab" x
    // the x after the closing quote gives TextFormatError together with the text ab, and the line
    // end is still to be read, hence the empty field with TextLineEnd after it. Blanks between a
    // closing quote and the delimiter do no harm. The last empty line gives one empty field before
    // the end of the file.
    EXPECT_EQ(AllFields("a,\"b,c\",\"d\"\"e\", f\n\"x\ny\"\n\"ab\" x\n\"ab\"   ,z\n\n", ','),
              (std::vector<Field>{{"a", TextFieldEnd},
                                  {"b,c", TextFieldEnd},
                                  {"d\"e", TextFieldEnd},
                                  {"f", TextLineEnd},
                                  {"x\ny", TextLineEnd},
                                  {"ab", TextFormatError},
                                  {"", TextLineEnd},
                                  {"ab", TextFieldEnd},
                                  {"z", TextLineEnd},
                                  {"", TextLineEnd},
                                  {"", TextFileEnd}}));
}

TEST_F(TextFormatTest, EachDelimiterKeepsTheOtherAsData)
{
    struct Case {
        std::string text;
        char delimiter;
        std::vector<Field> fields;
    };
    // TextOpenQuote does not stand for the end of the file: one more call follows it and gives the
    // empty TextFileEnd. In the case with b and c,d the line feeds and the comma after the open
    // quote all belong to the field, the last line feed included.
    const Case cases[] = {
        {"a,b\tc\n", '\t', {{"a,b", TextFieldEnd}, {"c", TextLineEnd}, {"", TextFileEnd}}},
        {"a,b\tc\n", ',', {{"a", TextFieldEnd}, {"b\tc", TextLineEnd}, {"", TextFileEnd}}},
        // Blanks before a field go, blanks after an unquoted one stay; a
        // quote inside an unquoted field is data.
        {"  a b  ,x\"y\"\n", ',', {{"a b  ", TextFieldEnd}, {"x\"y\"", TextLineEnd}, {"", TextFileEnd}}},
        // A quoted field may hold the delimiter, line ends and CR LF.
        {"\"p,q\r\nr\"\r\n", ',', {{"p,q\nr", TextLineEnd}, {"", TextFileEnd}}},
        // The text ends inside quotes: the field read so far.
        // A quote never closed takes the rest of the text, and says so.
        {"\"open", ',', {{"open", TextOpenQuote}, {"", TextFileEnd}}},
        {"a,\"b\nc,d\n", ',', {{"a", TextFieldEnd}, {"b\nc,d\n", TextOpenQuote}, {"", TextFileEnd}}},
        {"", ',', {{"", TextFileEnd}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AllFields(c.text, c.delimiter), c.fields) << c.text;
}

TEST_F(TextFormatTest, TextModeJoinsCrLfKeepsALoneCrAndEndsAtCtrlZ)
{
    // The literal is broken after \x1A because a hex escape takes in the hex digits that follow,
    // so e would become part of it. Of the two CRs before the LF the first stays as data and the
    // second joins the LF. Ctrl-Z ends d with TextFileEnd, and e,f is not read.
    EXPECT_EQ(AllFields("a\r\nb\rc\r\r\nd\x1A"
                        "e,f\n",
                        ','),
              (std::vector<Field>{{"a", TextLineEnd}, {"b\rc\r", TextLineEnd}, {"d", TextFileEnd}}));
}

TEST_F(TextFormatTest, ReaderGivesRawPositionsAcrossItsBuffer)
{
    // CR LF pairs fall on every offset around the 64 KiB buffer's edge.
    std::string bytes;
    // Stops at exactly 70000 bytes, which are 17500 lines of four raw bytes, so the text is longer
    // than one buffer of 65536.
    while (bytes.size() < 70000)
        bytes += "xy\r\n";
    // A CR without an LF is data, and with no line end after it the last field has to come back
    // with TextFileEnd.
    bytes += "\rz";
    TextReader &file = Source(bytes);
    EXPECT_EQ(file.Length(), int64_t(bytes.size()));
    std::string text;
    int64_t lines = 0;
    while (!file.AtEnd()) {
        int result = ReadTextField(file, text, ',');
        if (result == TextLineEnd) {
            ASSERT_EQ(text, "xy");
            ++lines;
            // Positions count bytes of the file, not characters delivered: a line reads as xy and
            // one line end, yet moves the position by 4.
            ASSERT_EQ(file.Position(), lines * 4);
        } else {
            EXPECT_EQ(text, "\rz");
            EXPECT_EQ(result, TextFileEnd);
        }
    }
    // 17500 lines of 4 bytes and the two bytes of the tail make 70002. This also shows that no
    // line was lost or read twice at the buffer's edge.
    EXPECT_EQ(lines * 4 + 2, int64_t(bytes.size()));
    EXPECT_EQ(file.Position(), int64_t(bytes.size()));

    // Going back to a noted position reads the same again.
    file.Seek(65536);
    // 65536 is 4 * 16384 and so the start of a line, which is why a whole xy comes back. The
    // reader had reached its end before the seek, and must be able to leave it again.
    EXPECT_EQ(ReadTextField(file, text, ','), TextLineEnd);
    EXPECT_EQ(text, "xy");
    EXPECT_FALSE(file.Failed());
}

TEST_F(TextFormatTest, CountingTheHeaderKeepsThePosition)
{
    TextReader &file = Source("a,b,\"c,d\",e\n1,2\n");
    std::string text;
    ReadTextField(file, text, ',');
    int64_t at = file.Position();
    // One field has been read already, yet the count is 4 and not 3: counting starts at the
    // beginning of the file, not at the current position. The comma inside "c,d" does not add a
    // field.
    EXPECT_EQ(CountTextFields(file, ','), 4);
    EXPECT_EQ(file.Position(), at);
    // The header holds no tab, so the whole line is one field.
    EXPECT_EQ(CountTextFields(file, '\t'), 1);
}

TEST_F(TextFormatTest, DecimalsReadAsTheOldRunTimeDid)
{
    // Values wrap modulo 2^32, so 4294967296 becomes 0 and -1 becomes 0xFFFFFFFF. Leading blanks,
    // tabs and one sign are taken, and reading stops at the first character that is no digit,
    // which gives 12 for 12abc. In "- 5" no digit follows the sign directly, so the result is 0.
    const std::pair<const char *, uint32_t> cases[] = {
        {"70000", 70000u},       {"-1", 0xFFFFFFFFu},         {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0u},      {"  \t+12abc", 12u},         {"abc", 0u},
        {"", 0u},                {"-2147483648", 0x80000000u}, {"2147483649", 0x80000001u},
        {"- 5", 0u},             {"007", 7u},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(ReadDecimal(text), value) << text;
}

TEST_F(TextFormatTest, TypeSpecsSetTypeAndTextLengths)
{
    struct Case {
        const char *entry;
        BYTE type;
        WORD length;
    };
    // The type keeps its low byte, 261 - 256 = 5, and the length its low 16 bits, 70000 - 65536 =
    // 4464. A length is taken over for types 5 and 6 here; the entries with types 0, 2 and 4 leave
    // the preset 64. An entry without a bar, such as 6, changes neither value, while an empty type
    // before the bar reads as 0.
    const Case cases[] = {
        {"5|20", DM_FIELD_TYPE_CHAR, 20},    {"2|100", DM_FIELD_TYPE_ULONG, 64}, {"6", DM_FIELD_TYPE_CHAR, 64},
        {"6|300", DM_FIELD_TYPE_BINARY, 300}, {" 0 | 9", DM_FIELD_TYPE_USHORT, 64}, {"5|70000", 5, 4464},
        {"|7", 0, 64},                        {"4|9", 4, 64},                     {"261|3", 5, 3},
    };
    for (const Case &c : cases) {
        DMField field = {};
        // Both members start with values that most cases do not name, so that a kept value can be
        // told from a set one.
        field.bFieldType = DM_FIELD_TYPE_CHAR;
        field.wFieldLength = 64;
        ParseTypeSpec(c.entry, field);
        EXPECT_EQ(int(field.bFieldType), int(c.type)) << c.entry;
        EXPECT_EQ(field.wFieldLength, c.length) << c.entry;
    }
}

TEST_F(TextFormatTest, HeaderLinesAreSkippedToTheFirstRecord)
{
    struct Case {
        const char *text;
        bool positioned;
        const char *firstRecordField;
        HeaderLines lines; // the field table's line, and where a failure stopped
    };
    const Case cases[] = {
        {"a,b\n1,2\n", true, "1", {1, 0, 0}},
        {"a,b\n~5|3,0|2\n1,2\n", true, "1", {2, 0, 0}},
        {"a,b\n\n", true, "", {1, 0, 0}},     // an empty line is a record line
        {"a,b\n~5|3\n", true, "", {2, 0, 0}}, // nothing after the type line's end
        {"a,b\n", false, nullptr, {1, 2, TextFileEnd}}, // nothing after the header
        {"a,b", false, nullptr, {1, 1, TextFileEnd}},   // no line end after the header
        {"a,b\n~5|3", false, nullptr, {2, 2, TextFileEnd}},
        {"\"a\" x\n1\n", false, nullptr, {1, 1, TextFormatError}},
        {"a\n\"~\" x\n", false, nullptr, {1, 2, TextFormatError}},
        {"\"a,b\n1,2\n", false, nullptr, {1, 1, TextOpenQuote}},
        {"a\n~5|3,\"0|2\n1\n", false, nullptr, {2, 2, TextOpenQuote}},
    };
    for (const Case &c : cases) {
        TextReader &file = Source(c.text);
        HeaderLines lines;
        ASSERT_EQ(SkipHeaderLines(file, ',', &lines), c.positioned) << c.text;
        EXPECT_EQ(lines.fieldsLine, c.lines.fieldsLine) << c.text;
        EXPECT_EQ(lines.stopLine, c.lines.stopLine) << c.text;
        EXPECT_EQ(lines.stopResult, c.lines.stopResult) << c.text;
        if (c.positioned) {
            std::string text;
            // Reading one field from where the reader was left shows which line it stands on. At
            // the end of the file this gives an empty text, as the case with nothing after the
            // type line expects.
            ReadTextField(file, text, ',');
            EXPECT_EQ(text, c.firstRecordField) << c.text;
        }
    }
}

TEST_F(TextFormatTest, LinesAreCountedByTheirLineFeedsAndThePositionIsKept)
{
    // CR LF ends a line once, a lone CR is data.
    TextReader &file = Source("a\r\nb\rc\n\nd");
    // Puts the reader away from the start, so that the last check can tell a restored position
    // from a rewound one.
    file.Seek(4);
    EXPECT_EQ(LineAt(file, 0), 1);
    EXPECT_EQ(LineAt(file, 1), 1);
    EXPECT_EQ(LineAt(file, 3), 2);
    EXPECT_EQ(LineAt(file, 5), 2);
    EXPECT_EQ(LineAt(file, 7), 3);
    EXPECT_EQ(LineAt(file, 8), 4);
    // An offset past the nine bytes counts the three line feeds there are and gives the last line.
    EXPECT_EQ(LineAt(file, 100), 4);
    EXPECT_EQ(file.Position(), 4);
}

TEST_F(TextFormatTest, CellsAreQuotedOnlyWhenTheyMustBe)
{
    struct Case {
        const char *text;
        char delimiter;
        const char *written;
    };
    // A quote, a line feed or the delimiter in use calls for quotes. A lone CR, a leading blank
    // and the other delimiter do not, and an empty cell is written as nothing at all.
    const Case cases[] = {
        {"a\"b", ',', "\"a\"\"b\""}, {"a,b", ',', "\"a,b\""},   {"plain", ',', "plain"},
        {"a,b", '\t', "a,b"},        {"a\tb", '\t', "\"a\tb\""}, {"x\ny", ',', "\"x\ny\""},
        {"x\ry", ',', "x\ry"},       {" lead", ',', " lead"},   {"", ',', ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteTextCell(c.text, c.delimiter), c.written) << c.text;
}

TEST_F(TextFormatTest, FilesOfADatabaseAreNamedBesideTheSource)
{
    // A dot counts as the start of an extension when it comes after the last slash, so /d.x/note
    // gets .DM appended instead of being cut at the folder's dot. With several dots the last part
    // alone is replaced.
    const std::pair<const char *, const char *> dm[] = {
        {"/data/Adr.csv", "/data/Adr.DM"},     {"/data/Adr.TXT", "/data/Adr.DM"}, {"Adr.csv", "Adr.DM"},
        {"/d.x/note", "/d.x/note.DM"},         {"/data/a.b.csv", "/data/a.b.DM"}, {"/data/Adr.DM", "/data/Adr.DM"},
    };
    for (const auto &[source, path] : dm)
        EXPECT_EQ(DMPathOfSource(source), path) << source;
    // The data file follows the case of the database's extension: DM gives DAT and dm gives dat.
    EXPECT_EQ(DataPathOfDatabase("/data/Adr.DM"), "/data/Adr.DAT");
    EXPECT_EQ(DataPathOfDatabase("/data/adr.dm"), "/data/adr.dat");
}

TEST_F(TextFormatTest, HeaderProposesCharFieldsOf64)
{
    // Two bytes more than a field name keeps, so the third name is expected cut to 28. The
    // record's digits have no say in the type: the columns stay CHAR.
    std::string longName(30, 'n');
    WriteFile(folder / "a.csv", "Id,\"Na,me\"," + longName + "\n1,2,3\n");
    app.Delimiter = ',';
    ASSERT_TRUE(LoadSourceFile(app, folder.file("a.csv"), view));
    EXPECT_EQ(FieldsOf(app), (std::vector<FieldSpec>{{"Id", DM_FIELD_TYPE_CHAR, 64},
                                                     {"Na,me", DM_FIELD_TYPE_CHAR, 64},
                                                     {std::string(28, 'n'), DM_FIELD_TYPE_CHAR, 64}}));
}

TEST_F(TextFormatTest, TypeLineSetsTheColumnsItNames)
{
    // The tilde stands before the first entry only and marks the whole line. B takes its type but
    // not the 100, C has no bar and keeps the proposal, and D keeps 64 in spite of the 0.
    WriteFile(folder / "a.txt", "A\tB\tC\tD\n~5|20\t2|100\t6\t1|0\n");
    app.Delimiter = '\t';
    ASSERT_TRUE(LoadSourceFile(app, folder.file("a.txt"), view));
    EXPECT_EQ(FieldsOf(app), (std::vector<FieldSpec>{{"A", DM_FIELD_TYPE_CHAR, 20},
                                                     {"B", DM_FIELD_TYPE_ULONG, 64},
                                                     {"C", DM_FIELD_TYPE_CHAR, 64},
                                                     {"D", DM_FIELD_TYPE_SHORT, 64}}));
}

TEST_F(TextFormatTest, SeventyColumnsLoadSixtyFourAfterTheWarning)
{
    std::string header, types, record;
    for (int k = 0; k < 70; ++k) {
        header += (k ? "," : "") + ("c" + std::to_string(k));
        // Column k below 64 gets BINARY with length k + 1, so each length tells which entry it
        // came from: column 0 has 1 and column 63 has 64.
        types += (k ? "," : "~") + std::string(k < 64 ? "6|" + std::to_string(k + 1) : "0|0");
        record += (k ? ",": "") + std::to_string(k);
    }
    WriteFile(folder / "wide.csv", header + "\n" + types + "\n" + record + "\n");
    app.Delimiter = ',';
    // The count itself is not held to 64. The header goes into a file of its own name, which
    // leaves wide.csv as written.
    TextReader &file = Source(header + "\n", "count.csv");
    EXPECT_EQ(CountTextFields(file, ','), 70);

    DialogScript script;
    ASSERT_TRUE(LoadSourceFile(app, folder.file("wide.csv"), view));
    ASSERT_EQ(script.Shown().size(), 1u);
    const ShownDialog &warning = script.Shown()[0];
    EXPECT_EQ(warning.text, "The field number of the source file is up to 64, some columns will disappear.");
    EXPECT_EQ(warning.caption, "Kestrine Wizard");
    EXPECT_EQ(warning.icon, MessageIcon::Warning);
    ASSERT_EQ(app.FieldCount, 64);
    EXPECT_EQ(FieldsOf(app)[63], (FieldSpec{"c63", DM_FIELD_TYPE_BINARY, 64}));
    EXPECT_EQ(FieldsOf(app)[0], (FieldSpec{"c0", DM_FIELD_TYPE_BINARY, 1}));
}

TEST_F(TextFormatTest, AnExistingDatabaseCanGiveTheFieldsWhenAskedFor)
{
    // Lies beside Adr.csv under the name DMPathOfSource would give, which is what brings up the
    // question.
    MakeDatabase(folder.file("Adr.DM"), {{"UID", DM_FIELD_TYPE_ULONG, 4}, {"Title", DM_FIELD_TYPE_CHAR, 40}}, {});
    WriteFile(folder / "Adr.csv", "a,b,c\n~6|9,6|9,6|9\n");
    app.Delimiter = ',';

    DialogScript script;
    script.Answer(MessageAnswer::Yes);
    // With Yes the database wins over both the header names and the type line: UID replaces a, and
    // the 6|9 entries have no effect, not even on the third column.
    ASSERT_TRUE(LoadSourceFile(app, folder.file("Adr.csv"), view));
    ASSERT_EQ(ShownTexts(script), std::vector<QString>{"Use existing DM to initial the field setting?"});
    EXPECT_EQ(script.Shown()[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Question);
    // The third column is not in the database: its length is 0.
    EXPECT_EQ(FieldsOf(app), (std::vector<FieldSpec>{{"UID", DM_FIELD_TYPE_ULONG, 4},
                                                     {"Title", DM_FIELD_TYPE_CHAR, 40},
                                                     {"c", DM_FIELD_TYPE_CHAR, 0}}));

    // With No the header and the type line count again, so the same file now gives BINARY fields
    // of 9.
    script.Answer(MessageAnswer::No);
    ASSERT_TRUE(LoadSourceFile(app, folder.file("Adr.csv"), view));
    EXPECT_EQ(FieldsOf(app), (std::vector<FieldSpec>{{"a", DM_FIELD_TYPE_BINARY, 9},
                                                     {"b", DM_FIELD_TYPE_BINARY, 9},
                                                     {"c", DM_FIELD_TYPE_BINARY, 9}}));
}

TEST_F(TextFormatTest, AnUnreadableDatabaseGivesEveryColumnLengthZero)
{
    // The file exists, so the question still comes and is answered Yes. The load goes through with
    // the header's names, but the zero lengths have to be filled in before the wizard lets the
    // user go on to the build.
    WriteFile(folder / "Adr.DM", "not a database");
    WriteFile(folder / "Adr.csv", "a,b\n");
    app.Delimiter = ',';
    DialogScript script;
    script.Answer(MessageAnswer::Yes);
    ASSERT_TRUE(LoadSourceFile(app, folder.file("Adr.csv"), view));
    EXPECT_EQ(FieldsOf(app),
              (std::vector<FieldSpec>{{"a", DM_FIELD_TYPE_CHAR, 0}, {"b", DM_FIELD_TYPE_CHAR, 0}}));
}

TEST_F(TextFormatTest, AFileThatCannotBeOpenedIsNotLoadedAndShowsNothing)
{
    DialogScript script;
    EXPECT_FALSE(LoadSourceFile(app, folder.file("missing.csv"), view));
    EXPECT_FALSE(LoadSourceFile(app, folder.path().string(), view)); // a folder
    EXPECT_TRUE(script.Shown().empty());
}

} // namespace
