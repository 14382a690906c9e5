// The main window driven as a person would: databases chosen in the open
// dialog or dropped on the window, index files picked or typed, the option,
// the About box; every file read back afterwards to see that none changed.
#include "dmtool/viewer/AboutForm.h"
#include "dmtool/viewer/DragDrop.h"
#include "dmtool/viewer/LoadingForm.h"
#include "dmtool/viewer/OptionForm.h"
#include "dmtool/viewer/tests/WindowTestSupport.h"
#include "testsupport/FileBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QUrl>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Names stored out of name order, so that an index on NAME shows another order.
std::vector<DMField> PeopleFields()
{
    // The position here is the field number the index calls use (1 is NAME, 2 is AGE). In the list
    // each field sits one column further right, because column 0 is "Nth": AGE is field 2 and
    // column 3.
    return {MakeField("UNIQUEID", DM_FIELD_TYPE_ULONG, 4), MakeField("NAME", DM_FIELD_TYPE_CHAR, 20),
            MakeField("AGE", DM_FIELD_TYPE_SHORT, 2)};
}

std::vector<Record> People()
{
    // The rows are picked for their edge cases: a negative age, an absent one (nullopt), and two
    // alices whose ages differ, so that an index on name alone leaves a tie which an index on name
    // and age settles. Changing a row shifts the expected orders in the index tests.
    return {{U32(10), Str("carol"), U16(40)},
            {U32(11), Str("alice"), U16(uint16_t(-3))},
            {U32(12), Str("bob"), std::nullopt},
            {U32(13), Str("alice"), U16(7)}};
}

class MainFormTest : public ViewerWindowTest {
protected:
    QComboBox *IndexBox() const { return Control<QComboBox>(form.get(), "NDXCB"); }

    QStringList IndexNames() const
    {
        QStringList names;
        // Keeps the box's own order, so a comparison with a QStringList checks the order and any
        // duplicates as well as the names.
        for (int i = 0; i < IndexBox()->count(); ++i)
            names << IndexBox()->itemText(i);
        return names;
    }

    // Picks an index from the list, as a click in its drop-down does.
    void PickIndex(const QString &name)
    {
        // findText gives -1 for a name that is not listed. The assertion then leaves only this
        // helper, and the calling test runs on with no index picked. Setting the current item in
        // code does not raise activated, which Qt keeps for the user's choice, so the signal is
        // emitted by hand.
        const int item = IndexBox()->findText(name);
        ASSERT_GE(item, 0) << name.toStdString();
        IndexBox()->setCurrentIndex(item);
        emit IndexBox()->activated(item);
    }

    // Types into the index box, then confirms with Enter.
    void TypeIndex(const QString &name)
    {
        // Selecting all first makes the typed name replace what the box holds; otherwise the keys
        // would add to an earlier entry, such as a refused index name.
        QLineEdit *edit = IndexBox()->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Expects exactly one message since the test began, so it suits only the first error of a
    // test. The path is that of the database, even where the index was the cause.
    void ExpectOpenError(const std::string &path)
    {
        ASSERT_EQ(Messages().size(), 1u);
        const ShownDialog box = Messages()[0];
        EXPECT_EQ(box.text, "Error when open " + QString::fromStdString(path));
        EXPECT_EQ(box.caption, "ERROR");
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
    }
};

// A text as wide as the list measures it: its characters side by side.
int TextWidth(const QTreeView *list, const QString &text)
{
    // Adds up the advance of each UTF-16 unit on its own. Measuring the whole string at once could
    // give another sum through kerning or shaping, and the exact width checks would then fail.
    const QFontMetrics metrics = list->fontMetrics();
    int sum = 0;
    for (QChar c : text)
        sum += metrics.horizontalAdvance(c);
    return sum;
}

TEST_F(MainFormTest, ShowsEveryRecordInStorageOrder)
{
    const std::string db = CreateDatabase(folder, "People.dm", PeopleFields(), People());
    // With no index chosen the rows follow storage order, and "Nth" counts the records from 0. The
    // age written as uint16_t(-3), which is 65533, must come back as -3 because the field is
    // signed; bob's absent age is an empty cell.
    Open(db);
    EXPECT_EQ(Captions(), (QStringList{"Nth", "UNIQUEID", "NAME", "AGE"}));
    ASSERT_EQ(Records()->rowCount(), 4);
    EXPECT_EQ(Row(0), (QStringList{"0", "10", "carol", "40"}));
    EXPECT_EQ(Row(1), (QStringList{"1", "11", "alice", "-3"}));
    EXPECT_EQ(Row(2), (QStringList{"2", "12", "bob", ""}));
    EXPECT_EQ(Row(3), (QStringList{"3", "13", "alice", "7"}));
    EXPECT_EQ(form->windowTitle(), QString::fromStdString(db));
    EXPECT_EQ(form->DMPathname, QString::fromStdString(db));
    EXPECT_EQ(form->FilePath, QString::fromStdString(folder.path().string() + "/"));
    EXPECT_EQ(form->DMFileName, "People.dm");
    EXPECT_TRUE(form->NDXPathname.isEmpty());
    QTreeView *list = Control<QTreeView>(form.get(), "RecordList");
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->isEnabled());
    EXPECT_FALSE(form->LoadingForm->isVisible());
    EXPECT_EQ(form->LoadingForm->windowTitle(), "Loading...");
    // The loading window is hidden after the load but still exists, so its bar can be read: the
    // maximum is the record count and the value has reached it.
    EXPECT_EQ(form->LoadingForm->ProgressBar->maximum(), 4);
    EXPECT_EQ(form->LoadingForm->ProgressBar->value(), 4);

    const std::vector<ShownDialog> &shown = script.Shown();
    // One dialog in all means that the load raised no message box besides the open dialog.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, DialogKind::OpenFile);
    EXPECT_TRUE(shown[0].filter.contains("*.dm *.DM")) << shown[0].filter.toStdString();
}

TEST_F(MainFormTest, EveryTypeReadsAsItsText)
{
    const std::vector<DMField> fields = {
        MakeField("U16", DM_FIELD_TYPE_USHORT, 2), MakeField("S16", DM_FIELD_TYPE_SHORT, 2),
        MakeField("U32", DM_FIELD_TYPE_ULONG, 4),  MakeField("S32", DM_FIELD_TYPE_LONG, 4),
        MakeField("TEXT", DM_FIELD_TYPE_CHAR, 8),  MakeField("BYTES", DM_FIELD_TYPE_BINARY, 8),
        MakeField("LONG", DM_FIELD_TYPE_CHAR, 300), MakeField("NAME", DM_FIELD_TYPE_CHAR, 8)};
    // Text ends at its NUL, so this reads "ABC", while the binary value keeps its zero byte and is
    // listed byte by byte in hex. The last value is code page 936 for two Chinese characters,
    // expected below as their UTF-8.
    const Bytes padded = {'A', 'B', 'C', 0};
    const Bytes binary = {0x01, 0x00, 0x41};
    const Bytes chinese = {0xc4, 0xe3, 0xba, 0xc3, 0};
    const std::string db = CreateDatabase(
        folder, "Types.dm", fields,
        {{U16(65535), U16(uint16_t(-32768)), U32(4000000000u), U32(uint32_t(-5)), padded, binary,
          Bytes(300, 'x'), chinese}});
    Open(db);
    // The empty cell before the last one is the 300-character text: it is too long to show and is
    // left blank, not cut short.
    EXPECT_EQ(Row(0), (QStringList{"0", "65535", "-32768", "4000000000", "-5", "ABC", "0x01,0x00,0x41", "",
                                   QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd")}));
}

TEST_F(MainFormTest, ColumnsAreAsWideAsTheirTextsUpTo200Pixels)
{
    const std::string db = CreateDatabase(folder, "Wide.dm",
                                          {MakeField("ID", DM_FIELD_TYPE_USHORT, 2),
                                           MakeField("A_RATHER_LONG_FIELD_NAME", DM_FIELD_TYPE_CHAR, 4),
                                           MakeField("NOTE", DM_FIELD_TYPE_CHAR, 200)},
                                          {{U16(1), Str("x"), Str(std::string(150, 'W'))}, {U16(2), Str("y"), Str("z")}});
    // Read before the load, since a load replaces the list widget; for the same reason the list is
    // looked up again after Open. Column 0 keeps this default width and is not fitted to its text.
    const int nthDefault = Control<QTreeView>(form.get(), "RecordList")->header()->defaultSectionSize();
    Open(db);
    QTreeView *list = Control<QTreeView>(form.get(), "RecordList");
    auto width = [list](const QString &text) { return TextWidth(list, text); };
    EXPECT_EQ(list->columnWidth(0), nthDefault);
    // A column takes the widest of its caption and its cells, plus 14 pixels. The limit of 200
    // applies after the 14 are added: a text of 190 would give 204 and so 200.
    EXPECT_EQ(list->columnWidth(1), std::max({width("ID"), width("1"), width("2")}) + 14);
    EXPECT_EQ(list->columnWidth(2), std::min(width("A_RATHER_LONG_FIELD_NAME") + 14, 200));
    // Makes sure that the 150 letters are wider than the limit in the font at hand; without this
    // the next check might not be testing the limit at all.
    EXPECT_GT(width(QString(150, 'W')), 200);
    EXPECT_EQ(list->columnWidth(3), 200);
}

TEST_F(MainFormTest, ColumnsOfCodePageTextAreAsWideAsTheCharactersShown)
{
    // Two-byte characters, a byte that does not decode (shown as U+FFFD) and
    // a lead byte whose pair is none (shown as U+FFFD, then the next byte).
    const std::string db = CreateDatabase(folder, "Chinese.dm", {MakeField("T", DM_FIELD_TYPE_CHAR, 12)},
                                          {{Str("\xc4\xe3\xba\xc3")}, {Str("a\xff\x81\x30")}});
    Open(db);
    QTreeView *list = Control<QTreeView>(form.get(), "RecordList");
    auto width = [list](const QString &text) { return TextWidth(list, text); };
    const QString hello = QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd");
    // The "0" is a literal of its own because a hex escape takes in all the hex digits that
    // follow, and "\xbd0" would be read as one number.
    const QString marked = QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd" "0");
    // The decoded texts are compared first, so that a wrong width below can be told apart from a
    // wrong decoding.
    EXPECT_EQ(Column(1), (QStringList{hello, marked}));
    EXPECT_EQ(list->columnWidth(1), std::min(std::max(width(hello), width(marked)) + 14, 200));
}

TEST_F(MainFormTest, EmptyDatabaseShowsOnlyTheColumnHeaders)
{
    const std::string db = CreateDatabase(folder, "Empty.dm", PeopleFields());
    Open(db);
    EXPECT_EQ(Captions(), (QStringList{"Nth", "UNIQUEID", "NAME", "AGE"}));
    // The captions come from the field definitions and need no record. With nothing to load the
    // progress bar's maximum is 0, and an empty database is no error.
    EXPECT_EQ(Records()->rowCount(), 0);
    EXPECT_EQ(form->LoadingForm->ProgressBar->maximum(), 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainFormTest, OpeningTheShownFileAgainDoesNotReloadButCancelDoes)
{
    const std::string db = CreateDatabase(folder, "People.dm", PeopleFields(), People());
    Open(db);
    // A QPointer turns null when its object is deleted. As a load replaces the list widget, this
    // shows whether one took place, even if the rows came out the same.
    QPointer<QTreeView> first = Control<QTreeView>(form.get(), "RecordList");
    // Another program adds a record meanwhile.
    DMCS *pDMCS = DMDBOpen(db.c_str());
    ASSERT_NE(pDMCS, nullptr);
    ASSERT_GE(AppendRecord(pDMCS, {U32(14), Str("dave"), U16(1)}), 0);
    ASSERT_EQ(DMDBClose(pDMCS), 0);

    // Choosing the path already shown leaves the same widget with its 4 rows, although the file
    // now holds 5 records.
    Open(db);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(Records()->rowCount(), 4);

    // An empty path stands for Cancel. It loads the current database again, so the old list is
    // gone and the record added meanwhile appears as row 4.
    script.AnswerPath({});
    Click(form.get(), "OpenBtn");
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(Records()->rowCount(), 5);
    EXPECT_EQ(Row(4), (QStringList{"4", "14", "dave", "1"}));
    EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(MainFormTest, NothingHappensBeforeADatabaseIsChosen)
{
    // Without a database, the two buttons, a cancelled open dialog and a typed index name must all
    // leave the window as it started, with no error message.
    for (const char *button : {"ReloadBtn", "DetailBtn"})
        Click(form.get(), button);
    script.AnswerPath({});
    Click(form.get(), "OpenBtn");
    TypeIndex("x.ndx");
    EXPECT_EQ(form->windowTitle(), "Quillet");
    EXPECT_EQ(Records()->rowCount(), 0);
    EXPECT_EQ(script.Shown().size(), 1u); // the open dialog alone
}

TEST_F(MainFormTest, DamagedDatabaseGivesTheOpenErrorAndKeepsTheRows)
{
    const std::string db = CreateDatabase(folder, "People.dm", PeopleFields(), People());
    Open(db);
    const std::string bad = folder.file("Bad.dm");
    // Forty equal bytes are no valid database. The failed open must not disturb what is shown: the
    // rows and the title still belong to the first file.
    WriteFile(bad, std::string(40, 'Q'));
    Open(bad);
    ExpectOpenError(bad);
    EXPECT_EQ(Records()->rowCount(), 4);
    EXPECT_EQ(Row(0), (QStringList{"0", "10", "carol", "40"}));
    EXPECT_EQ(form->windowTitle(), QString::fromStdString(db));
}

TEST_F(MainFormTest, NullOptionTakesEffectAtTheNextLoad)
{
    const std::string db = CreateDatabase(folder, "People.dm", PeopleFields(), People());
    Open(db);
    EXPECT_EQ(Row(2).back(), "");
    {
        // The handler has to be in place before the click that opens the dialog, because it is
        // what ticks the box and presses OK.
        DialogDriver driver;
        driver.When<TOptionForm>([](TOptionForm *option) {
            EXPECT_EQ(option->windowTitle(), "Option");
            QCheckBox *box = Control<QCheckBox>(option, "ShowNullCB");
            EXPECT_EQ(box->text(), "is show \"NULL\"");
            EXPECT_FALSE(box->isChecked());
            QTest::mouseClick(box, Qt::LeftButton);
            Click(option, "OKBtn");
        });
        Click(form.get(), "OptionBtn");
    }
    EXPECT_TRUE(form->ShowNull);
    // The flag is already set, but the cells were filled during the load and stay as they are
    // until the reload below.
    EXPECT_EQ(Row(2).back(), "");
    Click(form.get(), "ReloadBtn");
    EXPECT_EQ(Row(2), (QStringList{"2", "12", "bob", "NULL"}));
}

TEST_F(MainFormTest, ValueLargerThanTheCellBufferReadsAsAbsent)
{
    const std::string db = CreateDatabase(folder, "Big.dm",
                                          {MakeField("ID", DM_FIELD_TYPE_USHORT, 2),
                                           MakeField("BLOB", DM_FIELD_TYPE_BINARY, 1000)},
                                          {{U16(1), Bytes(513, 0x7f)}, {U16(2), Bytes(512, 0)}});
    Open(db);
    // With the option off, both values look alike. Turning it on separates them: the 513-byte
    // value counts as absent and reads "NULL", while the 512-byte one stays blank.
    EXPECT_EQ(Column(2), (QStringList{"", ""}));
    form->SetShowNull(true);
    Click(form.get(), "ReloadBtn");
    // The 512-byte value fits and is only too long to show; the 513-byte
    // one does not fit at all.
    EXPECT_EQ(Column(2), (QStringList{"NULL", ""}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainFormTest, UnreachableRecordLeavesItsRowEmptyAndTheLoadGoesOn)
{
    const std::string db = CreateDatabase(folder, "People.dm", PeopleFields(), People());
    // Spoil the block magic "ZKMC" of the second record in the .dat.
    std::string dat = ReadFile(folder / "People.dat");
    // The inner search finds the first magic, and the outer one starts a byte after it. If there
    // were none, npos + 1 wraps to 0, the outer search fails too, and the assertion stops the test
    // before anything is written.
    const size_t second = dat.find("ZKMC", dat.find("ZKMC") + 1);
    ASSERT_NE(second, std::string::npos);
    dat[second] = 'X';
    WriteFile(folder / "People.dat", dat);
    // Switched on before the load so that an unread record can be told from an absent value: the
    // damaged row stays blank even in "Nth", whereas bob's missing age reads "NULL". The row keeps
    // its place, so the total is still 4.
    form->SetShowNull(true);
    Open(db);
    ASSERT_EQ(Records()->rowCount(), 4);
    EXPECT_EQ(Row(0), (QStringList{"0", "10", "carol", "40"}));
    EXPECT_EQ(Row(1), (QStringList{"", "", "", ""}));
    EXPECT_EQ(Row(2), (QStringList{"2", "12", "bob", "NULL"}));
}

TEST_F(MainFormTest, UnknownTypeCodeGivesEmptyCells)
{
    const std::string db = CreateDatabase(folder, "People.dm", PeopleFields(), People());
    // The type code of field 2 (offset 32 + 32 x 2 + 29) becomes 4, which no
    // type has.
    std::vector<uint8_t> header = ReadBytes(db);
    // The offset comes to 125; at() throws if the header were shorter than that. Only the type
    // code changes, so the database still opens and the other columns read as before.
    header.at(32 + 64 + 29) = 4;
    WriteBytes(db, header);
    Open(db);
    ASSERT_TRUE(Messages().empty());
    EXPECT_EQ(Column(3), (QStringList{"", "", "", ""}));
    EXPECT_EQ(Column(2), (QStringList{"carol", "alice", "bob", "alice"}));
}

// Drops as the drop target reports them: full names in the order dropped.
struct DropCase {
    std::vector<std::string> names; // in the test's folder; a name without "/" is given as it is
    std::string loaded;             // the database shown afterwards, or nothing
};

void PrintTo(const DropCase &drop, std::ostream *out)
{
    // GoogleTest finds this function by its name and uses it to describe the parameter when a case
    // fails.
    for (const std::string &name : drop.names)
        *out << name << " ";
    *out << "-> " << (drop.loaded.empty() ? "nothing" : drop.loaded);
}

class DropTest : public MainFormTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, OnlyAFirstNameEndingInDMLoads)
{
    // x.Dm would share its .dat with x.DM; it never gets as far as the engine.
    for (const char *name : {"x.DM", "x.dm"})
        CreateDatabase(folder, name, PeopleFields(), People());
    // These files hold no database, so an attempt to load one would raise the open error and be
    // caught by the last check of the test. The names differ only in case, which needs a file
    // system that tells them apart.
    for (const char *name : {"x.Dm", "x.db", "a.dmx"})
        WriteFile(folder / name, "not a database");
    QStringList files;
    // A name beginning with a dot is passed bare, so ".dm" arrives as three characters with no
    // folder; the others get their full path.
    for (const std::string &name : GetParam().names)
        files << (name.find('.') == 0 ? QString::fromStdString(name) : Path(name));
    form->FileDropTargetDropFiles(form->FileDropTarget, files, 5, 5);
    if (GetParam().loaded.empty()) {
        EXPECT_TRUE(form->DMPathname.isEmpty());
        EXPECT_EQ(form->windowTitle(), "Quillet");
        EXPECT_EQ(Records()->rowCount(), 0);
    } else {
        EXPECT_EQ(form->DMPathname, Path(GetParam().loaded));
        EXPECT_EQ(form->windowTitle(), Path(GetParam().loaded));
        EXPECT_EQ(Records()->rowCount(), 4);
        // After a dropped database has loaded, the current directory is its folder; FilePath
        // differs from it only by the closing slash.
        EXPECT_EQ(QDir::currentPath() + "/", form->FilePath);
    }
    EXPECT_TRUE(script.Shown().empty());
}

// "x_DM_then_x_db" for the drop of x.DM and x.db.
std::string DropName(const ::testing::TestParamInfo<DropCase> &info)
{
    // GoogleTest accepts only letters, digits and underscores in a case name, hence the replaced
    // dots. Names must also be unique: x_DM, x_dm and x_Dm differ by case alone.
    std::string name;
    for (const std::string &file : info.param.names)
        name += (name.empty() ? "" : "_then_") + file;
    for (char &c : name)
        if (c == '.')
            c = '_';
    return name;
}

// The lists of several names show that only the first counts: x.db followed by x.dm loads nothing,
// and x.dm followed by two more loads x.dm.
INSTANTIATE_TEST_SUITE_P(Names, DropTest,
                         ::testing::Values(DropCase{{"x.DM"}, "x.DM"}, DropCase{{"x.dm"}, "x.dm"},
                                           DropCase{{"x.Dm"}, ""}, DropCase{{"x.db"}, ""},
                                           DropCase{{"a.dmx"}, ""}, DropCase{{".dm"}, ""},
                                           DropCase{{"x.db", "x.dm"}, ""},
                                           DropCase{{"x.dm", "x.db", "x.DM"}, "x.dm"}),
                         DropName);

TEST_F(MainFormTest, FilesDroppedOnTheRecordListReachTheDropTarget)
{
    const std::string db = CreateDatabase(folder, "People.dm", PeopleFields(), People());
    QStringList reported;
    // This listener only records what the drop target reports. The form's own handling still runs
    // beside it and loads the database, as the last checks show.
    QObject::connect(form->FileDropTarget, &TFileDropTarget::OnDropFiles,
                     [&reported](QObject *, const QStringList &files, int, int) { reported = files; });
    QMimeData data;
    // The web address is not a local file and must be left out of the report, even though it ends
    // in .dm; the two local paths keep their order.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(db)), QUrl("https://example.org/x.dm"),
                  QUrl::fromLocalFile(Path("other.dm"))});
    // In a scrolling Qt view the viewport receives the drag and drop events, not the view itself,
    // so they are sent there.
    QWidget *target = Control<QTreeView>(form.get(), "RecordList")->viewport();
    const QPoint point = target->rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(reported, (QStringList{QString::fromStdString(db), Path("other.dm")}));
    EXPECT_EQ(form->DMPathname, QString::fromStdString(db));
    EXPECT_EQ(Records()->rowCount(), 4);
}

class IndexTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        db = CreateDatabase(folder, "Note.dm", PeopleFields(), People());
        CreateDatabase(folder, "Other.dm", PeopleFields(), People());
        // The last argument is the field number, counted from 0. The extensions are spelled in
        // different cases on purpose, as the list must find all three spellings.
        ASSERT_EQ(DMCreateNDX(db.c_str(), folder.file("Note.Ndx").c_str(), 1), 0);     // by name
        ASSERT_EQ(DMCreateNDX(db.c_str(), folder.file("a.ndx").c_str(), 2), 0);        // by age
        ASSERT_EQ(DMCreateNDX3(db.c_str(), folder.file("three.NDX").c_str(), 1, 2, 0), 0);
        ASSERT_EQ(DMCreateNDX(folder.file("Other.dm").c_str(), folder.file("Other.ndx").c_str(), 1), 0);
        ASSERT_EQ(DMCreateNDX(db.c_str(), folder.file("Case.ndx").c_str(), 1), 0);
        Patch("Case.ndx", 2, 'n'); // made for "note.dm"
        ASSERT_EQ(DMCreateNDX(db.c_str(), folder.file("Stale.ndx").c_str(), 1), 0);
        // Flipping one bit changes the byte whatever it held, so the stamp is sure to differ.
        Patch("Stale.ndx", 35, ReadBytes(folder / "Stale.ndx").at(35) ^ 1); // another time stamp
        WriteFile(folder / "junk.ndx", "NX");
    }

    // Overwrites a single byte and keeps the file's length; an offset past the end throws instead
    // of extending the file.
    void Patch(const std::string &name, size_t offset, uint8_t value)
    {
        std::vector<uint8_t> bytes = ReadBytes(folder / name);
        bytes.at(offset) = value;
        WriteBytes(folder / name, bytes);
    }

    std::string db;
};

TEST_F(IndexTest, ListsTheIndexFilesOfTheDatabaseOnceHoweverOftenReloaded)
{
    Open(db);
    // Three of the seven index files qualify. Left out are the one for Other.dm, the one whose
    // stored database name differs in case, the one with another time stamp, and the two-byte
    // file. The order puts the capital N before the small letters.
    const QStringList own = {"Note.Ndx", "a.ndx", "three.NDX"};
    EXPECT_EQ(IndexNames(), own);
    EXPECT_TRUE(IndexBox()->currentText().isEmpty());
    // Each reload must fill the list afresh; names added to the old ones would show up as
    // duplicates.
    for (int i = 0; i < 3; ++i)
        Click(form.get(), "ReloadBtn");
    EXPECT_EQ(IndexNames(), own);
    EXPECT_TRUE(IndexBox()->currentText().isEmpty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(IndexTest, PickedIndexShowsTheRecordsInItsOrder)
{
    Open(db);
    PickIndex("Note.Ndx");
    EXPECT_EQ(form->NDXPathname, Path("Note.Ndx"));
    EXPECT_EQ(Column(2), (QStringList{"alice", "alice", "bob", "carol"}));
    const QStringList byName = Column(0);
    // Both alices have the same key in this index, so records 1 and 3 may come in either order.
    // "Nth" still gives the storage position, not the row on screen.
    EXPECT_TRUE(byName == (QStringList{"1", "3", "2", "0"}) || byName == (QStringList{"3", "1", "2", "0"}))
        << byName.join(",").toStdString();
    // Choosing an index keeps the list.
    EXPECT_EQ(IndexNames(), (QStringList{"Note.Ndx", "a.ndx", "three.NDX"}));

    PickIndex("a.ndx");
    EXPECT_EQ(Column(0), (QStringList{"1", "3", "0", "2"})); // -3, 7, 40, then the absent age
    // Here the age decides between the alices, -3 before 7, so a single order is expected.
    PickIndex("three.NDX");
    EXPECT_EQ(Column(0), (QStringList{"1", "3", "2", "0"})); // name, then age
    EXPECT_TRUE(Messages().empty());
    // Reload keeps the index.
    Click(form.get(), "ReloadBtn");
    EXPECT_EQ(Column(0), (QStringList{"1", "3", "2", "0"}));
}

TEST_F(IndexTest, TypedIndexLoadsOnlyWhenConfirmed)
{
    Open(db);
    QLineEdit *edit = IndexBox()->lineEdit();
    QTest::keyClicks(edit, "Stale.ndx");
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(form->NDXPathname.isEmpty());
    QTest::keyClick(edit, Qt::Key_Return);
    // Typing alone read nothing; Enter tries the index. The message names the database although
    // the index was refused, and the rows stay in storage order.
    ExpectOpenError(db);
    // The engine refuses the index for its time stamp.
    EXPECT_EQ(DMGetLastError(), DMERR_NDX_BAD_FILE);
    EXPECT_EQ(Column(0), (QStringList{"0", "1", "2", "3"}));
    // Leaving the box after that confirms nothing new.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &focusOut);
    EXPECT_EQ(Messages().size(), 1u);

    // A good index still works after a refused one. The message count stays at 1 because it
    // includes the earlier error.
    TypeIndex("a.ndx");
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(form->NDXPathname, Path("a.ndx"));
    EXPECT_EQ(Column(0), (QStringList{"1", "3", "0", "2"}));
}

TEST_F(IndexTest, TypedIndexIsTakenWhenTheBoxIsLeft)
{
    Open(db);
    QLineEdit *edit = IndexBox()->lineEdit();
    QTest::keyClicks(edit, "a.ndx");
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    // The event is sent directly, so the test does not depend on the window having the real
    // keyboard focus. Leaving the box confirms a new name just as Enter does.
    QApplication::sendEvent(edit, &focusOut);
    EXPECT_EQ(form->NDXPathname, Path("a.ndx"));
    EXPECT_EQ(Column(0), (QStringList{"1", "3", "0", "2"}));
}

TEST_F(IndexTest, IndexNamingNoFileGivesTheOpenError)
{
    Open(db);
    TypeIndex("missing.ndx");
    ExpectOpenError(db);
    EXPECT_EQ(Records()->rowCount(), 4);
}

TEST_F(IndexTest, AnotherDatabaseClearsTheIndexList)
{
    Open(db);
    PickIndex("Note.Ndx");
    // The picked index belongs to the first database, so its path must be dropped; the list is
    // built again for Other.dm alone, and its rows come in storage order.
    Open(folder.file("Other.dm"));
    EXPECT_TRUE(form->NDXPathname.isEmpty());
    EXPECT_EQ(IndexNames(), (QStringList{"Other.ndx"}));
    EXPECT_TRUE(IndexBox()->currentText().isEmpty());
    EXPECT_EQ(Column(0), (QStringList{"0", "1", "2", "3"}));
}

// Every byte and every modification time of the folder's files.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const fs::path &folder)
{
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    // Keyed by file name, so that comparing two snapshots also reveals files added or removed, in
    // whatever order the directory is read. Subfolders are not entered.
    for (const auto &entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = {ReadFile(entry.path()), fs::last_write_time(entry.path())};
    return files;
}

TEST_F(IndexTest, ViewingChangesNoFile)
{
    // Taken after the set-up has written its files and before the first open. The steps below
    // include a refused index and a second database, so failed opens are covered too.
    const auto before = Snapshot(folder.path());
    Open(db);
    PickIndex("Note.Ndx");
    PickIndex("three.NDX");
    TypeIndex("Stale.ndx");
    Click(form.get(), "ReloadBtn");
    Open(folder.file("Other.dm"));
    EXPECT_EQ(Snapshot(folder.path()), before);
}

TEST_F(MainFormTest, AboutBoxShowsTheBuildOnDoubleClick)
{
    DialogDriver driver;
    driver.When<TAboutForm>([](TAboutForm *about) {
        EXPECT_EQ(about->windowTitle(), "About");
        QLabel *label = Control<QLabel>(about, "Label1");
        EXPECT_EQ(label->text(), "Quillet v1.0");
        QTest::mouseDClick(label, Qt::LeftButton);
        EXPECT_EQ(label->text(), "build:Aug 31 2001 / 18:10:32");
        QTest::mouseDClick(label, Qt::LeftButton);
        EXPECT_EQ(label->text(), "Quillet v1.0");
        // The third double-click leaves the build line showing when the box is closed; the check
        // after it expects the version text to be back.
        QTest::mouseDClick(label, Qt::LeftButton);
        Click(about, "CloseBtn");
    });
    Click(form.get(), "AboutBtn");
    EXPECT_FALSE(form->AboutForm->isVisible());
    EXPECT_EQ(Control<QLabel>(form->AboutForm, "Label1")->text(), "Quillet v1.0");
}

TEST_F(MainFormTest, CloseEndsTheWindow)
{
    EXPECT_EQ(form->windowTitle(), "Quillet");
    // The controls are looked up by object name, as the other tests do, so renaming one breaks
    // them.
    for (const char *name : {"FileDropTarget", "Panel1", "Splitter1", "Panel2", "Label1", "NDXCB", "RecordList"})
        EXPECT_NE(form->findChild<QWidget *>(name), nullptr) << name;
    Click(form.get(), "CloseBtn");
    EXPECT_FALSE(form->isVisible());
}

} // namespace
