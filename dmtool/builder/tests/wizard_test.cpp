// The wizard driven through its pages offscreen, as a person would: buttons
// clicked, lists chosen by keyboard, names typed; file dialogs and message
// boxes answered by a script.
#include "dmtool/builder/AboutDialog.h"
#include "dmtool/builder/WizardSheet.h"
#include "dmtool/builder/tests/KestrineTestSupport.h"
#include "dmtool/builder/wizardtexts.h"
#include "platform/codepage.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

namespace {

using namespace std::string_literals;

// Runs the real WizardSheet and works it through mouse and key events. Controls are looked up by
// object name on the page on show, so a pointer belongs to the page it was taken from. The sheet
// works on app, which lets a test compare what the grid shows with what FieldsOf(app) has stored.
// Dialogs opened by a click are answered by a DialogScript, whose answers have to be queued before
// that click.
class WizardTest : public KestrineTest {
protected:
    WizardTest()
    {
        // Qt needs its application object before the first widget is made, so this has to come
        // before the sheet.
        EnsureApplication();
        sheet = std::make_unique<WizardSheet>(app);
        sheet->show();
    }

    // A control of the page on show, by name or by number.
    template <class T>
    T *Control(const char *name)
    {
        // The :: picks the free function; without it the member templates of the same name would
        // hide it.
        return ::Control<T>(sheet->currentPage(), name);
    }
    template <class T>
    T *Control(const char *prefix, int number)
    {
        // The temporary byte array lives until the end of the full expression, so the pointer is
        // good for the whole lookup.
        return Control<T>(QByteArray(prefix).append(QByteArray::number(number)).constData());
    }
    // Asks whether the control itself, or a parent below the sheet, is hidden, and does not depend
    // on the sheet's own window being visible.
    bool Shown(QWidget *control) { return control->isVisibleTo(sheet.get()); }

    QAbstractButton *Button(QWizard::WizardButton which) { return sheet->button(which); }
    bool Usable(QWizard::WizardButton which) { return Shown(Button(which)) && Button(which)->isEnabled(); }
    void Press(QWizard::WizardButton which) { QTest::mouseClick(Button(which), Qt::LeftButton); }
    void Click(const char *name) { ::Click(sheet->currentPage(), name); }
    // A radio button is clicked on its indicator, at its left.
    void Choose(const char *name)
    {
        QRadioButton *radio = Control<QRadioButton>(name);
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    }

    // Page 2 with a file of those bytes loaded through Browse.
    void LoadOnFieldPage(const std::string &name, const std::string &bytes)
    {
        WriteFile(folder / name, bytes);
        // Next is pressed from the first page only, so a test can call this again while it is on
        // the grid to load another file.
        if (sheet->currentId() == WizardSheet::ChooseTask)
            Press(QWizard::NextButton);
        // This script ends with the function, so the dialogs it saw are copied to shownOnLoad for
        // the test to look at.
        DialogScript script;
        script.AnswerPath(QString::fromStdString(folder.file(name)));
        Click("id1002");
        shownOnLoad = script.Shown();
    }

    // Ten CHAR columns named c0 to c9.
    static std::string TenColumns(const std::string &typeLine = {})
    {
        std::string text = "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9\n";
        if (!typeLine.empty())
            text += typeLine + "\n";
        return text + "0,1,2,3,4,5,6,7,8,9\n";
    }

    std::vector<QString> RowNumbers()
    {
        std::vector<QString> numbers;
        // The grid has six rows whose number labels are id1011 to id1016. Rows without a field are
        // hidden, so the result has as many entries as there are rows in use.
        for (int r = 0; r < 6; ++r)
            if (QLabel *number = Control<QLabel>("id", 1011 + r); Shown(number))
                numbers.push_back(number->text());
        return numbers;
    }

    // Declared before the sheet that uses it: members are destroyed in reverse order, so the sheet
    // goes first.
    WizardApp app;
    std::unique_ptr<WizardSheet> sheet;
    std::vector<ShownDialog> shownOnLoad;
};

TEST_F(WizardTest, StepOneLeadsToTheGridOrTheTransferAndBackLeadsHome)
{
    EXPECT_EQ(sheet->windowTitle(), "sample wizard");
    EXPECT_EQ(sheet->currentId(), int(WizardSheet::ChooseTask));
    EXPECT_EQ(sheet->currentPage()->title(), "Kestrine Wizard - Step 1");
    EXPECT_TRUE(Control<QRadioButton>("id1061")->isChecked());
    EXPECT_TRUE(Usable(QWizard::NextButton));
    EXPECT_FALSE(Usable(QWizard::BackButton));
    EXPECT_FALSE(Usable(QWizard::FinishButton));

    Press(QWizard::NextButton);
    EXPECT_EQ(sheet->currentId(), int(WizardSheet::FieldSetup));
    EXPECT_EQ(sheet->currentPage()->title(), "Kestrine Wizard - Step 2");
    EXPECT_TRUE(Usable(QWizard::BackButton));
    EXPECT_FALSE(Usable(QWizard::NextButton)) << "no source file is loaded";
    Press(QWizard::BackButton);
    EXPECT_EQ(sheet->currentId(), int(WizardSheet::ChooseTask));

    Choose("id1062");
    Press(QWizard::NextButton);
    EXPECT_EQ(sheet->currentId(), int(WizardSheet::Transfer));
    EXPECT_TRUE(Usable(QWizard::BackButton));
    EXPECT_FALSE(Usable(QWizard::FinishButton));
    // Transfer stays disabled until a database has been loaded, and Finish until a transfer has
    // gone through.
    EXPECT_FALSE(Control<QPushButton>("id1067")->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>("id1065")->isChecked());
    EXPECT_EQ(Control<QLabel>("id1058")->text(), "Press \"TRANSFER\" to generate CSV/TSV file.");
    Press(QWizard::BackButton);
    EXPECT_EQ(sheet->currentId(), int(WizardSheet::ChooseTask)) << "page 4 goes back to page 1, not page 3";
}

TEST_F(WizardTest, ThreeColumnsHideTheLastRowsAndTheScrollBar)
{
    LoadOnFieldPage("three.csv", "a,b,c\n1,2,3\n");
    EXPECT_TRUE(Usable(QWizard::NextButton));
    EXPECT_EQ(Control<QLineEdit>("id1001")->text().toStdString(), folder.file("three.csv"));
    EXPECT_EQ(RowNumbers(), (std::vector<QString>{"0", "1", "2"}));
    // Names start at id1021, types at id1031 and lengths at id1041, one number per row, so row 3
    // is made of id1024, id1034 and id1044.
    for (int r = 3; r < 6; ++r)
        for (int column : {1021, 1031, 1041})
            EXPECT_FALSE(Shown(Control<QWidget>("id", column + r))) << column + r;
    EXPECT_FALSE(Shown(Control<QScrollBar>("id1004")));
    EXPECT_EQ(Control<QLineEdit>("id1022")->text(), "b");
    EXPECT_EQ(Control<QComboBox>("id1032")->currentText(), "CHAR");
    EXPECT_EQ(Control<QLineEdit>("id1042")->text(), "64");
}

TEST_F(WizardTest, TenColumnsScrollSixRowsAtATime)
{
    LoadOnFieldPage("ten.csv", TenColumns());
    QScrollBar *scroll = Control<QScrollBar>("id1004");
    ASSERT_TRUE(Shown(scroll));
    EXPECT_EQ(scroll->minimum(), 0);
    // Ten fields less the six rows on show leave 4 as the last first row.
    EXPECT_EQ(scroll->maximum(), 4);
    EXPECT_EQ(RowNumbers(), (std::vector<QString>{"0", "1", "2", "3", "4", "5"}));

    scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(RowNumbers(), (std::vector<QString>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(Control<QLineEdit>("id1021")->text(), "c1");
    // A page on from 1 would pass the end, so it stops at 4 and the last row shows field 4 + 5 =
    // 9. The page back stops at 0 in the same way.
    scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(RowNumbers(), (std::vector<QString>{"4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(Control<QLineEdit>("id1026")->text(), "c9");
    scroll->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(RowNumbers(), (std::vector<QString>{"0", "1", "2", "3", "4", "5"}));
}

TEST_F(WizardTest, ChosenTypesSetOrKeepTheLength)
{
    // The type line makes a BINARY of 20 and b CHAR of 30, the starting point for the changes
    // below.
    LoadOnFieldPage("types.csv", "a,b\n~6|20,5|30\n");
    QComboBox *first = Control<QComboBox>("id1031");
    QLineEdit *firstLength = Control<QLineEdit>("id1041");
    EXPECT_EQ(first->currentText(), "BINARY");
    EXPECT_EQ(firstLength->text(), "20");

    // CHAR has a free length like BINARY, so the 20 stays. One step further up, LONG sets its own
    // 4 and locks the length field.
    QTest::keyClick(first, Qt::Key_Up); // CHAR
    EXPECT_EQ(first->currentText(), "CHAR");
    EXPECT_EQ(firstLength->text(), "20");
    EXPECT_TRUE(firstLength->isEnabled());
    QTest::keyClick(first, Qt::Key_Up); // LONG
    EXPECT_EQ(first->currentText(), "LONG");
    EXPECT_EQ(firstLength->text(), "4");
    EXPECT_FALSE(firstLength->isEnabled());
    // The choice is in app at once, without leaving the page.
    EXPECT_EQ(FieldsOf(app)[0], (FieldSpec{"a", DM_FIELD_TYPE_LONG, 4}));

    QLineEdit *secondLength = Control<QLineEdit>("id1042");
    // With the old 30 selected the typing replaces it; the x is refused, and 7 and 5 remain.
    secondLength->selectAll();
    QTest::keyClicks(secondLength, "7x5");
    EXPECT_EQ(secondLength->text(), "75") << "digits only";
    EXPECT_EQ(FieldsOf(app)[1], (FieldSpec{"b", DM_FIELD_TYPE_CHAR, 75}));
}

TEST_F(WizardTest, AFieldWithoutLengthOrNameBlocksNext)
{
    // The eighth entry, 5|0, gives field 7 a length of 0. The messages count fields from 0, as the
    // grid does.
    LoadOnFieldPage("ten.csv", TenColumns("~6|1,6|1,6|1,6|1,6|1,6|1,6|1,5|0,6|1,6|1"));
    DialogScript script;
    Press(QWizard::NextButton);
    EXPECT_EQ(sheet->currentId(), int(WizardSheet::FieldSetup));
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, "The field length of record #7 cannot be zero !!");
    EXPECT_EQ(script.Shown()[0].caption, "Kestrine Wizard");
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);

    // At the maximum of 4 the first row shows field 4, so field 7 is in row 3 and its length in
    // id1044, while field 8 is in row 4 and its name in id1025.
    Control<QScrollBar>("id1004")->triggerAction(QAbstractSlider::SliderToMaximum);
    QLineEdit *length = Control<QLineEdit>("id1044"); // field 7
    length->selectAll();
    QTest::keyClicks(length, "12");
    QLineEdit *name = Control<QLineEdit>("id1025"); // field 8
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    // The length is put right by now, so the empty name is the one thing left to report. The
    // script keeps its earlier dialog, which makes this the second.
    Press(QWizard::NextButton);
    EXPECT_EQ(sheet->currentId(), int(WizardSheet::FieldSetup));
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].text, "The field name of record #8 cannot be NULL !!");

    QTest::keyClicks(name, "back");
    Press(QWizard::NextButton);
    EXPECT_EQ(sheet->currentId(), int(WizardSheet::Build));
    // Values typed while the grid was scrolled have gone to the fields shown in those rows, not to
    // fields 3 and 4.
    EXPECT_EQ(FieldsOf(app)[7], (FieldSpec{"c7", DM_FIELD_TYPE_CHAR, 12}));
    EXPECT_EQ(FieldsOf(app)[8], (FieldSpec{"back", DM_FIELD_TYPE_BINARY, 1}));
}

TEST_F(WizardTest, NamesTypedInTheGridAreStoredInCodePage936UpTo28Bytes)
{
    LoadOnFieldPage("names.csv", "a\n");
    QLineEdit *name = Control<QLineEdit>("id1021");
    name->selectAll();
    // Typed as an input method hands over characters, one key event each.
    for (QChar character : QString::fromUtf8("客户名称客户名称客户名称客户名称")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(name, &key);
    }
    std::string stored = FieldsOf(app)[0].name;
    EXPECT_EQ(stored.size(), 28u);
    EXPECT_EQ(Cp936ToUtf8(stored), "客户名称客户名称客户名称客户");
    // The field on screen stops at the same place as the stored name, so the user sees what is
    // kept.
    EXPECT_EQ(name->text(), QString::fromUtf8("客户名称客户名称客户名称客户"));
}

TEST_F(WizardTest, BrowseListsTsvFilesFirstOnlyAfterATsvFile)
{
    LoadOnFieldPage("first.csv", "a,b\n");
    ASSERT_EQ(shownOnLoad.size(), 1u);
    EXPECT_EQ(shownOnLoad[0].kind, DialogKind::OpenFile);
    EXPECT_EQ(shownOnLoad[0].filter, WizardText(IdsCsvFilter));
    EXPECT_EQ(app.Delimiter, ',');
    EXPECT_EQ(app.FieldCount, 2);

    // The wizard sets the delimiter from the file chosen: with .TXT it is the tab, which leaves
    // a,b as one name.
    LoadOnFieldPage("second.TXT", "a,b\tc\n");
    EXPECT_EQ(shownOnLoad[0].filter, WizardText(IdsCsvFilter)) << "the file before was a CSV file";
    EXPECT_EQ(app.Delimiter, '\t');
    EXPECT_EQ(FieldsOf(app)[0].name, "a,b");

    LoadOnFieldPage("third.csv", "a\n");
    EXPECT_EQ(shownOnLoad[0].filter, WizardText(IdsTsvFilter)) << "the file before was a TSV file";
    EXPECT_EQ(WizardText(IdsTsvFilter), "TSV Files (*.TXT *.txt);;CSV Files (*.CSV *.csv);;All Files (*)");
}

TEST_F(WizardTest, ASourceThatCannotBeOpenedLeavesNothingLoaded)
{
    // A good file comes first, so that the failure has a loaded grid to clear and a usable Next
    // button to disable.
    LoadOnFieldPage("good.csv", "a,b\n");
    ASSERT_TRUE(Usable(QWizard::NextButton));
    DialogScript script;
    script.AnswerPath(QString::fromStdString(folder.file("missing.csv")));
    Click("id1002");
    EXPECT_EQ(script.Shown().size(), 1u) << "the file dialog only";
    EXPECT_FALSE(Usable(QWizard::NextButton));
    EXPECT_TRUE(RowNumbers().empty());
    // The path that failed stays on show, although nothing is loaded from it.
    EXPECT_EQ(Control<QLineEdit>("id1001")->text().toStdString(), folder.file("missing.csv"));
}

TEST_F(WizardTest, FinishComesOnlyAfterABuildThatWentThrough)
{
    // A header alone is enough to set up the fields and reach the build page; the lack of a record
    // comes out when the build starts.
    LoadOnFieldPage("none.csv", "a\n");
    Press(QWizard::NextButton);
    ASSERT_EQ(sheet->currentId(), int(WizardSheet::Build));
    EXPECT_EQ(sheet->currentPage()->title(), "Kestrine Wizard - Step 3");
    EXPECT_FALSE(Usable(QWizard::FinishButton));
    EXPECT_TRUE(Usable(QWizard::BackButton));
    EXPECT_EQ(Control<QLabel>("id1058")->text(), "Press \"START\" to transfer DM file.");

    DialogScript script;
    Click("id1057"); // nothing after the header: why, then that the file is not whole
    ASSERT_EQ(ShownTexts(script),
              (std::vector<QString>{"The source file ends after line 1: it has no record line to build from.",
                                    "The DM file was not generated completely !!"}));
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(script.Shown()[1].icon, MessageIcon::Warning);
    // The start button stays usable after a failed build, so the user can try again without
    // leaving the page.
    EXPECT_TRUE(Control<QPushButton>("id1057")->isEnabled());
    EXPECT_FALSE(Usable(QWizard::FinishButton));

    // Same path, new contents: the second click has to read the file afresh for the build to find
    // the two records.
    WriteFile(folder / "none.csv", "a\nx\ny\n");
    Click("id1057");
    // Still the two dialogs from the first try, so a build that goes through shows none.
    EXPECT_EQ(script.Shown().size(), 2u);
    EXPECT_FALSE(Control<QPushButton>("id1057")->isEnabled());
    EXPECT_EQ(Control<QProgressBar>("id1056")->value(), 100);
    EXPECT_EQ(Control<QLabel>("id1058")->text(), "This job is finished !!! ( Record Number: 2 )");
    EXPECT_TRUE(Usable(QWizard::FinishButton));
    EXPECT_TRUE(Usable(QWizard::BackButton));

    // Back to the grid and forward again: a new build is offered.
    Press(QWizard::BackButton);
    Press(QWizard::NextButton);
    EXPECT_FALSE(Usable(QWizard::FinishButton));
    EXPECT_TRUE(Control<QPushButton>("id1057")->isEnabled());
    EXPECT_EQ(Control<QProgressBar>("id1056")->value(), 0);
    Press(QWizard::CancelButton);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(WizardTest, TextToDatabaseAndBackRoundTrip)
{
    // Holds the awkward cases on purpose: a quoted comma, a doubled quote, a quoted number, a
    // number too large for USHORT, a negative one for ULONG and a text that is no number.
    LoadOnFieldPage("Adr.csv", "Id,Name,Qty\r\n~2|4,5|12,0|2\r\n1,\"Smith, J\",70000\r\n-1,plain,5\r\n"
                               "\"3\",\"a\"\"b\",x\r\n");
    EXPECT_EQ(Control<QComboBox>("id1031")->currentText(), "ULONG(DWORD)");
    EXPECT_EQ(Control<QLineEdit>("id1041")->text(), "4");
    EXPECT_EQ(Control<QLineEdit>("id1042")->text(), "12");
    EXPECT_EQ(Control<QComboBox>("id1033")->currentText(), "USHORT(WORD)");
    Press(QWizard::NextButton);
    ASSERT_EQ(sheet->currentId(), int(WizardSheet::Build));
    // Before the build the preview shows the source as text, so 70000 stands there although the
    // column is a USHORT.
    QTreeView *preview = Control<QTreeView>("id1054");
    EXPECT_EQ(preview->model()->rowCount(), 3);
    EXPECT_EQ(preview->model()->index(0, 1).data().toString(), "Smith, J");
    EXPECT_EQ(preview->model()->index(0, 2).data().toString(), "70000");

    Click("id1057");
    EXPECT_EQ(Control<QLabel>("id1058")->text(), "This job is finished !!! ( Record Number: 3 )");
    // After the build it shows what was stored: 70000 - 65536 = 4464, and -1 in a ULONG is
    // 4294967295.
    EXPECT_EQ(preview->model()->index(0, 2).data().toString(), "4464");
    EXPECT_EQ(preview->model()->index(1, 0).data().toString(), "4294967295");
    const std::string dm = folder.file("Adr.DM");
    EXPECT_EQ(StoredFields(dm), (std::vector<FieldSpec>{{"Id", DM_FIELD_TYPE_ULONG, 4},
                                                        {"Name", DM_FIELD_TYPE_CHAR, 12},
                                                        {"Qty", DM_FIELD_TYPE_USHORT, 2}}));
    // A CHAR value is stored with a zero byte after its text, and the x in the USHORT column has
    // become 0.
    EXPECT_EQ(StoredRecords(dm), (Rows{{"1", "Smith, J\0"s, "4464"},
                                       {"4294967295", "plain\0"s, "5"},
                                       {"3", "a\"b\0"s, "0"}}));

    // Twice back, from the build page over the grid to the first page, where the other task can be
    // chosen.
    Press(QWizard::BackButton);
    Press(QWizard::BackButton);
    Choose("id1062");
    Press(QWizard::NextButton);
    ASSERT_EQ(sheet->currentId(), int(WizardSheet::Transfer));
    DialogScript script;
    script.AnswerPath(QString::fromStdString(dm));
    Click("id1002");
    EXPECT_EQ(script.Shown()[0].filter, "DM Files (*.DM *.dm);;All Files (*)");
    EXPECT_EQ(Control<QTreeView>("id1054")->model()->rowCount(), 3);
    ASSERT_TRUE(Control<QPushButton>("id1067")->isEnabled());
    Click("id1067");
    // The text holds the stored values, not those of the source file: 4464, 4294967295 and 0 stand
    // where 70000, -1 and x were. The type line is not written back.
    EXPECT_EQ(ReadFile(folder / "Adr.CSV"), "Id,Name,Qty\r\n1,\"Smith, J\",4464\r\n4294967295,plain,5\r\n3,\"a\"\"b\",0\r\n");
    EXPECT_EQ(PythonReadsCsv(folder / "Adr.CSV", ','), (Rows{{"Id", "Name", "Qty"},
                                                             {"1", "Smith, J", "4464"},
                                                             {"4294967295", "plain", "5"},
                                                             {"3", "a\"b", "0"}}));
    EXPECT_EQ(Control<QLabel>("id1058")->text(), "This job is finished !!! ( Record Number: 3 )");
    EXPECT_TRUE(Usable(QWizard::FinishButton));
    Press(QWizard::FinishButton);
    EXPECT_EQ(sheet->result(), int(QDialog::Accepted));
}

TEST_F(WizardTest, ADatabaseThatCannotBeOpenedDisablesTransfer)
{
    MakeDatabase(folder.file("good.dm"), {{"N", DM_FIELD_TYPE_USHORT, 2}}, {{"1"}});
    WriteFile(folder / "bad.dm", "not a database");
    Choose("id1062");
    Press(QWizard::NextButton);
    // Chosen before any file is loaded, to show further down that neither loading nor changing
    // pages resets it.
    Choose("id1066"); // TSV

    DialogScript script;
    script.AnswerPath(QString::fromStdString(folder.file("good.dm")));
    Click("id1002");
    EXPECT_TRUE(Control<QPushButton>("id1067")->isEnabled());
    // Comes after a good database, so the button has to go from enabled back to disabled and the
    // list has to be emptied.
    script.AnswerPath(QString::fromStdString(folder.file("bad.dm")));
    Click("id1002");
    EXPECT_FALSE(Control<QPushButton>("id1067")->isEnabled());
    EXPECT_EQ(Control<QTreeView>("id1054")->model()->rowCount(), 0);
    EXPECT_EQ(Control<QTreeView>("id1054")->model()->columnCount(), 0);
    EXPECT_EQ(script.Shown().size(), 2u) << "the file dialogs only";

    script.AnswerPath(QString::fromStdString(folder.file("good.dm")));
    Click("id1002");
    Press(QWizard::BackButton);
    Press(QWizard::NextButton);
    EXPECT_TRUE(Control<QRadioButton>("id1066")->isChecked()) << "TSV stays chosen";
    // No database is picked after the return to this page, so the one loaded before is still there
    // to be written, here with tabs and as .TXT.
    Click("id1067");
    EXPECT_EQ(ReadFile(folder / "good.TXT"), "N\r\n1\r\n");
}

TEST_F(WizardTest, TheAboutButtonShowsTheAboutBox)
{
    // Looked up in the whole sheet, since the button belongs to the wizard's frame and not to one
    // of its pages.
    QAbstractButton *about = sheet->findChild<QAbstractButton *>("id16");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "About Kestrine Wizard(&A)...");
    DialogDriver driver;
    // Set up before the click that opens the box, so that the handler is waiting when it appears;
    // the handler also presses OK.
    driver.When<AboutDialog>([](AboutDialog *box) {
        EXPECT_EQ(box->windowTitle(), "About Kestrine Wizard");
        QStringList texts;
        for (QLabel *label : box->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains("Kestrine Wizard (Version 1.5)"));
        EXPECT_TRUE(texts.contains("Zelkor Data System Inc."));
        QPushButton *ok = box->findChild<QPushButton *>("IDOK");
        // A fatal check inside the lambda leaves the lambda alone, not the whole test. It is
        // needed here because the pointer is used right after.
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        ok->click();
    });
    QTest::mouseClick(about, Qt::LeftButton);
}

} // namespace
