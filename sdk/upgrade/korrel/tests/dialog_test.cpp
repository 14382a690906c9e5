// Korrel's dialog driven offscreen: file dialogs and message boxes answered
// by a script, buttons clicked, the profile and the project files read back.
#include "sdk/upgrade/korrel/BuilderDialog.h"

#include "platform/dialogscript.h"
#include "platform/profile.h"
#include "sdk/common/ToolAbout.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/ToolDialogTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace fs = std::filesystem;

namespace {

// The profile section in which the dialog keeps its inputs. The tests read it after an edit and
// seed it before a start.
const char kSection[] = "Korrel";
// The caption while no project is named. Once one is named, the tests expect this text followed by
// a space and the path in square brackets.
const char kTitle[] = "Korrel v1.8 (Korrel=ZLK+UPG) Utility";
// The project text for the inputs typed by FillTwoApplications(), so the two have to change
// together. Each entry ends in LF CR, not CR LF, and the ZLKNAME line has no value of its own
// because the indexed lines after it carry the paths.
const char kTwoApplications[] = "OFWNAME:/p/os.upg\n\rDESKTOPNAME:/p/d.zlk\n\rWITHDESKTOP:WITH\n\rZLKCOUNT:2\n\r"
                                "ZLKNAME:\n\r[0]:/p/a.zlk\n\r[1]:/p/b.zlk\n\rKORRELNAME:/p/o.upg\n\rROMSIZE:2\n\r";

// Drives one dialog through its control names. Tests act by clicking and typing, then compare
// three places that must agree: the controls, the profile keys and the project files in the test's
// folder.
class KorrelTest : public ToolDialogTest<BuilderDialog> {
protected:
    template <class T>
    T *Get(const char *name) { return Control<T>(dialog.get(), name); }
    QLineEdit *Edit(const char *name) { return Get<QLineEdit>(name); }
    QTreeWidget *List() { return Get<QTreeWidget>("id1005"); }
    bool Enabled(const char *name) { return Get<QWidget>(name)->isEnabled(); }
    void Press(const char *name) { Click(dialog.get(), name); }
    // Clicks near the left edge instead of the middle, because a check box reacts only over its
    // indicator and label. In a wide control the middle may lie beyond both.
    void ClickBox() { QTest::mouseClick(Get<QCheckBox>("id1016"), Qt::LeftButton, {}, QPoint(6, 6)); }
    // A key that is absent reads as "(none)", which keeps it apart from a key stored with an empty
    // value.
    std::string Key(const std::string &key) const { return profile.ReadString(kSection, key, "(none)"); }

    // The list's rows, one cell after another.
    std::vector<QStringList> Rows()
    {
        std::vector<QStringList> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = List()->topLevelItem(i);
            rows.push_back({item->text(0), item->text(1), item->text(2)});
        }
        return rows;
    }
    QStringList Names()
    {
        QStringList names;
        for (const QStringList &row : Rows())
            names << row[0];
        return names;
    }

    // Clicks a file picker and answers its dialog; gives what was shown.
    ShownDialog Pick(const char *button, const QStringList &answer)
    {
        // The script has to exist and hold its answer before the click, since the dialog opens
        // while the click is being handled. An empty answer plays the user's cancel.
        DialogScript script;
        script.AnswerPaths(answer);
        Press(button);
        EXPECT_EQ(script.Shown().size(), 1u) << button;
        // The expectation above does not stop the test, so an empty list still reaches this line.
        // Returning a blank ShownDialog avoids indexing past the end.
        return script.Shown().empty() ? ShownDialog{} : script.Shown()[0];
    }
    void AddApplications(const QStringList &paths) { Pick("id1006", paths); }

    // Fills every input as the user would.
    void FillTwoApplications()
    {
        // Typed keys are added to what a field already holds, so this helper expects empty edits,
        // an unchecked box and an empty list. Called on a dialog with inputs, it would join the
        // paths and switch the box off.
        QTest::keyClicks(Edit("id1000"), "/p/os.upg");
        QTest::keyClicks(Edit("id1002"), "/p/d.zlk");
        ClickBox();
        AddApplications({"/p/a.zlk", "/p/b.zlk"});
        QTest::keyClicks(Edit("id1007"), "/p/o.upg");
        QTest::keyClicks(Edit("id1015"), "2");
    }

    void ExpectTwoApplications()
    {
        // The counterpart of FillTwoApplications(), used after a restart, an opened project, a
        // cancel or a failure to show that the inputs are as typed.
        EXPECT_EQ(Edit("id1000")->text(), "/p/os.upg");
        EXPECT_EQ(Edit("id1002")->text(), "/p/d.zlk");
        EXPECT_TRUE(Get<QCheckBox>("id1016")->isChecked());
        EXPECT_EQ(Names(), QStringList({"/p/a.zlk", "/p/b.zlk"}));
        EXPECT_EQ(Edit("id1007")->text(), "/p/o.upg");
        EXPECT_EQ(Edit("id1015")->text(), "2");
    }

    // Opens the profile under the same name as the dialog's own, so a value written here before
    // Open() is what the dialog starts from, and a key the dialog writes can be read here at once.
    Profile profile{"Korrel"};
};

TEST_F(KorrelTest, StartsEmptyWithBuildAndRemovalDisabled)
{
    Open();
    EXPECT_EQ(dialog->windowTitle(), kTitle);
    EXPECT_TRUE(Get<QPushButton>("id1")->isDefault());
    EXPECT_EQ(Get<QPushButton>("id1")->text(), "BUILD");
    EXPECT_EQ(Get<QPushButton>("id2")->text(), "EXIT");
    // With no inputs there is nothing to build, no row selected to remove and no list to empty, so
    // these three buttons start disabled.
    for (const char *button : {"id1", "id1009", "id1014"})
        EXPECT_FALSE(Enabled(button)) << button;
    for (const char *edit : {"id1000", "id1002", "id1007", "id1015"})
        EXPECT_EQ(Edit(edit)->text(), "") << edit;
    EXPECT_FALSE(Get<QCheckBox>("id1016")->isChecked());
    QTreeWidgetItem *header = List()->headerItem();
    EXPECT_EQ(QStringList({header->text(0), header->text(1), header->text(2)}),
              QStringList({"Name", "Size", "Modified"}));
    EXPECT_EQ(Get<QProgressBar>("id1023")->value(), 0);
    // Opening alone writes nothing.
    EXPECT_FALSE(fs::exists(profile.FilePath()));
}

TEST_F(KorrelTest, ControlsCarryTheirToolTips)
{
    Open();
    const std::pair<const char *, const char *> tips[] = {
        {"id2", "Exit"}, {"id1012", "About Korrel"}, {"id1008", "Select an output file"},
        {"id1006", "Select the application files"}, {"id1003", "Select the desktop file"},
        {"id1001", "Select the OS file"}, {"id1016", "With/Without a desktop"},
        {"id1015", "Fill in the ROM size for checking"}, {"id1", "Build the UPG file"},
        {"id1014", "Unselect all files"}, {"id1009", "Unselect file/files"}, {"id1007", "Output file name"},
        {"id1005", "Application files list"}, {"id1002", "Desktop file name"}, {"id1000", "OS file name"},
        {"id1025", "Detail for processing"}, {"id1023", "Progress indicator"}, {"id1011", "Clear Detail"},
        {"id1026", "Open..."}, {"id1027", "Save"}, {"id1029", "Save As..."},
    };
    for (auto [name, tip] : tips)
        EXPECT_EQ(Get<QWidget>(name)->toolTip(), tip) << name;
    EXPECT_EQ(dialog->toolTip(), "Korrel");
}

TEST_F(KorrelTest, BuildNeedsEveryInputAndADesktopOnlyWhenReplacing)
{
    Open();
    QTest::keyClicks(Edit("id1000"), "/p/os.upg");
    QTest::keyClicks(Edit("id1007"), "/p/o.upg");
    QTest::keyClicks(Edit("id1015"), "2");
    // OS file, output and ROM size are filled, but the list is still empty. One application is
    // what finally enables the build.
    EXPECT_FALSE(Enabled("id1"));
    AddApplications({"/p/a.zlk"});
    EXPECT_TRUE(Enabled("id1"));

    ClickBox();
    EXPECT_FALSE(Enabled("id1")) << "Replace Desktop without a desktop";
    QTest::keyClicks(Edit("id1002"), "/p/d.zlk");
    EXPECT_TRUE(Enabled("id1"));
    Edit("id1002")->clear();
    EXPECT_FALSE(Enabled("id1"));
    ClickBox();
    EXPECT_TRUE(Enabled("id1")) << "unchecked, the desktop is not needed";

    // Empties one field at a time and puts its text back before the next, so each is shown to
    // block the build on its own. The check after the restore also shows that the button follows
    // setText(), not just typing.
    for (const char *edit : {"id1000", "id1007", "id1015"}) {
        QLineEdit *field = Edit(edit);
        QString kept = field->text();
        field->clear();
        EXPECT_FALSE(Enabled("id1")) << edit;
        field->setText(kept);
        EXPECT_TRUE(Enabled("id1")) << edit;
    }
    Press("id1014");
    EXPECT_FALSE(Enabled("id1"));
}

TEST_F(KorrelTest, RomSizeTakesDigitsOnly)
{
    Open();
    // Typed key by key because a line edit's validator filters typing but not setText(). From
    // "2a-3 .5" the letter, minus, space and dot are dropped, which leaves 2, 3 and 5.
    QTest::keyClicks(Edit("id1015"), "2a-3 .5");
    EXPECT_EQ(Edit("id1015")->text(), "235");
    EXPECT_EQ(Key("ROMSIZE"), "235");
}

TEST_F(KorrelTest, RowsShowSizeAndTimeInTheOrderAdded)
{
    // The names are out of alphabetical order so that a sorted list would fail. The sizes have
    // seven, six and three digits and so need two, one and no thousands separators.
    const std::pair<const char *, uintmax_t> sizes[] = {{"c.zlk", 1234567}, {"a.zlk", 123456}, {"b.zlk", 999}};
    const QDateTime modified(QDate(2024, 5, 17), QTime(13, 45, 30));
    for (auto [name, size] : sizes) {
        WriteFile(files / name, "");
        // Gives the file its length without writing that many bytes.
        fs::resize_file(files / name, size);
        QFile file(File(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set after the resize, which would otherwise replace it with the current
        // time, and Qt requires the file to be open for this call. The 30 seconds do not appear in
        // the row, which shows 13:45.
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    Open();
    AddApplications({File("c.zlk"), File("a.zlk")});
    // A path that does not exist is still listed, with blank size and time. The second a.zlk gets
    // a row of its own, so duplicates are kept.
    AddApplications({File("b.zlk"), File("gone.zlk"), File("a.zlk")});
    const std::vector<QStringList> expected = {
        {File("c.zlk"), "1,234,567", "2024/05/17 13:45"}, {File("a.zlk"), "123,456", "2024/05/17 13:45"},
        {File("b.zlk"), "999", "2024/05/17 13:45"},       {File("gone.zlk"), "", ""},
        {File("a.zlk"), "123,456", "2024/05/17 13:45"},
    };
    EXPECT_EQ(Rows(), expected);
    // Only the horizontal bits are compared, so the vertical alignment of the cell does not matter
    // here.
    EXPECT_EQ(List()->topLevelItem(0)->textAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // A click on a column header changes nothing.
    QTest::mouseClick(List()->header()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(Rows(), expected);
}

TEST_F(KorrelTest, PickersFillTheirEditAndKeyAndACancelLeavesBoth)
{
    Open();
    // One row per single-file picker: the button, the edit and profile key it fills, and the kind
    // and filter of the dialog it must show.
    struct Picker {
        const char *button, *edit, *key;
        DialogKind kind;
        const char *filter;
    };
    const Picker pickers[] = {
        {"id1001", "id1000", "OFWNAME", DialogKind::OpenFile, "UPG Files (*.upg);;All Files (*)"},
        {"id1003", "id1002", "DESKTOPNAME", DialogKind::OpenFile, "ZLK Files (*.zlk);;All Files (*)"},
        {"id1008", "id1007", "KORRELNAME", DialogKind::SaveFile, "UPG Files (*.upg);;All Files (*)"},
    };
    for (const Picker &p : pickers) {
        // Text is typed first so that the cancel below has something to lose. With an empty edit,
        // a picker that cleared the field on cancel would go unnoticed.
        QTest::keyClicks(Edit(p.edit), "typed");
        EXPECT_EQ(Key(p.key), "typed") << p.key;
        ShownDialog shown = Pick(p.button, {});
        EXPECT_EQ(shown.kind, p.kind) << p.button;
        EXPECT_EQ(shown.filter, p.filter) << p.button;
        EXPECT_EQ(Edit(p.edit)->text(), "typed") << p.button;
        EXPECT_EQ(Key(p.key), "typed") << p.key;

        // The chosen path replaces "typed" instead of being added to it, and the key follows
        // without a separate save.
        Pick(p.button, {File("chosen")});
        EXPECT_EQ(Edit(p.edit)->text(), File("chosen")) << p.button;
        EXPECT_EQ(Key(p.key), (files / "chosen").string()) << p.key;
    }
    ShownDialog shown = Pick("id1006", {});
    EXPECT_EQ(shown.kind, DialogKind::OpenFiles);
    EXPECT_EQ(shown.filter, "ZLK Files (*.zlk);;All Files (*)");
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(KorrelTest, RemovingRowsRewritesTheCountAndLeavesStaleKeys)
{
    Open();
    // Each name carries its starting index, so the key checks below show which row ended up where.
    AddApplications({"/p/0.zlk", "/p/1.zlk", "/p/2.zlk", "/p/3.zlk", "/p/4.zlk"});
    EXPECT_EQ(Key("ZLKCOUNT"), "5");
    EXPECT_FALSE(Enabled("id1009"));
    EXPECT_TRUE(Enabled("id1014"));
    // Rows 3 and 1 are selected in descending order and are not neighbours. Removing row 1 first
    // moves row 3 to index 2, so the removal must not go on using the old indexes.
    List()->topLevelItem(3)->setSelected(true);
    List()->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(Enabled("id1009"));
    Press("id1009");

    EXPECT_EQ(Names(), QStringList({"/p/0.zlk", "/p/2.zlk", "/p/4.zlk"}));
    EXPECT_EQ(Key("ZLKCOUNT"), "3");
    // The three rows left are written to keys 0 to 2, while keys 3 and 4 keep their values from
    // the five-row list. Hence /p/4.zlk appears twice: once at its new index 2 and once at its old
    // index 4. ZLKCOUNT, now 3, marks where the valid keys end.
    const char *keys[] = {"/p/0.zlk", "/p/2.zlk", "/p/4.zlk", "/p/3.zlk", "/p/4.zlk"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Key(std::to_string(i)), keys[i]) << i;
    EXPECT_FALSE(Enabled("id1009"));

    // Any number of rows at once.
    List()->selectAll();
    Press("id1009");
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_EQ(Key("ZLKCOUNT"), "0");
    EXPECT_FALSE(Enabled("id1014"));
}

TEST_F(KorrelTest, ARestartBringsBackEveryInput)
{
    Open();
    FillTwoApplications();
    // Adds a third row, empties the list and adds two again, which leaves key 2 behind with
    // /p/c.zlk. The restart must go by the count of 2 and not pick that key up.
    AddApplications({"/p/c.zlk"});
    Press("id1014");
    AddApplications({"/p/a.zlk", "/p/b.zlk"});
    EXPECT_EQ(Key("WITHDESKTOP"), "WITH");
    EXPECT_EQ(Key("2"), "/p/c.zlk");

    // The first dialog is destroyed before the second opens, so what the second shows has to come
    // from stored state.
    dialog.reset();
    Open();
    ExpectTwoApplications();
    EXPECT_EQ(dialog->windowTitle(), kTitle);
    EXPECT_TRUE(Enabled("id1"));
    EXPECT_TRUE(Enabled("id1014"));
    EXPECT_EQ(Get<QProgressBar>("id1023")->maximum(), 2);

    ClickBox();
    EXPECT_EQ(Key("WITHDESKTOP"), "WITHOUT");
    dialog.reset();
    Open();
    EXPECT_FALSE(Get<QCheckBox>("id1016")->isChecked());
}

TEST_F(KorrelTest, ADamagedCountReadsOnlyTheKeysThere)
{
    // The count claims two billion rows but just keys 0 and 1 exist. Loading has to end at the
    // first absent key, or the start would run through the whole count.
    ASSERT_TRUE(profile.WriteInt(kSection, "ZLKCOUNT", 2000000000));
    ASSERT_TRUE(profile.WriteString(kSection, "0", "/p/a.zlk"));
    ASSERT_TRUE(profile.WriteString(kSection, "1", "/p/b.zlk"));
    Open();
    EXPECT_EQ(Names(), QStringList({"/p/a.zlk", "/p/b.zlk"}));
}

TEST_F(KorrelTest, SaveAsWritesTheProjectAndNamesItInTheCaption)
{
    Open();
    FillTwoApplications();
    ShownDialog shown = Pick("id1029", {File("two.krp")});
    EXPECT_EQ(shown.kind, DialogKind::SaveFile);
    EXPECT_EQ(shown.filter, "KRP Files (*.krp);;All Files (*)");
    EXPECT_EQ(ReadFile(files / "two.krp"), kTwoApplications);
    EXPECT_EQ(dialog->windowTitle(), QString(kTitle) + " [" + File("two.krp") + "]");

    // From now on SAVE writes there without asking.
    Edit("id1015")->setText("4");
    {
        // No answer is scripted, because SAVE should not ask for anything. The script is there to
        // record a dialog if one appears.
        DialogScript script;
        Press("id1027");
        EXPECT_TRUE(script.Shown().empty());
    }
    std::string saved = kTwoApplications;
    // The text ends in the ROM size digit, LF and CR, so the digit stands three characters from
    // the end. Changing 2 to 4 there gives the file expected after the edit.
    saved.replace(saved.size() - 3, 1, "4");
    EXPECT_EQ(ReadFile(files / "two.krp"), saved);
}

TEST_F(KorrelTest, SaveWithoutAProjectAsksForOneAndACancelWritesNothing)
{
    Open();
    FillTwoApplications();
    // Without a project name SAVE behaves like SAVE AS. A cancel must leave the caption bare and
    // the folder empty.
    EXPECT_EQ(Pick("id1027", {}).kind, DialogKind::SaveFile);
    EXPECT_EQ(dialog->windowTitle(), kTitle);
    EXPECT_TRUE(FolderEntries(files).empty());

    Pick("id1027", {File("first.krp")});
    EXPECT_EQ(ReadFile(files / "first.krp"), kTwoApplications);
    // The first save has named the project, so a second press writes without showing a dialog.
    DialogScript script;
    Press("id1027");
    EXPECT_TRUE(script.Shown().empty());
}

TEST_F(KorrelTest, OpenRestoresEveryFieldAndTheList)
{
    // The file is written directly from the expected text, so this test does not depend on saving.
    WriteFile(files / "two.krp", kTwoApplications);
    Open();
    // A row from before the open. It has to be gone afterwards, which shows that opening replaces
    // the list instead of adding to it.
    AddApplications({"/p/old.zlk"});
    ShownDialog shown = Pick("id1026", {File("two.krp")});
    EXPECT_EQ(shown.kind, DialogKind::OpenFile);
    EXPECT_EQ(shown.filter, "KRP Files (*.krp);;All Files (*)");
    ExpectTwoApplications();
    EXPECT_EQ(dialog->windowTitle(), QString(kTitle) + " [" + File("two.krp") + "]");
    EXPECT_TRUE(Enabled("id1"));

    // The opened project is what the next start shows.
    for (auto [key, value] : {std::pair{"OFWNAME", "/p/os.upg"}, {"DESKTOPNAME", "/p/d.zlk"}, {"WITHDESKTOP", "WITH"},
                              {"ZLKCOUNT", "2"}, {"0", "/p/a.zlk"}, {"1", "/p/b.zlk"}, {"KORRELNAME", "/p/o.upg"},
                              {"ROMSIZE", "2"}})
        EXPECT_EQ(Key(key), value) << key;
    dialog.reset();
    Open();
    ExpectTwoApplications();
}

TEST_F(KorrelTest, APathHoldingKeyTextsRoundTrips)
{
    Open();
    // These paths contain key names, colons and bracketed indexes. The reader must not take such
    // text for an entry of its own when it stands inside a path.
    QTest::keyClicks(Edit("id1000"), "/p/ROMSIZE/os.upg");
    QTest::keyClicks(Edit("id1002"), "/p/[1]/d.zlk");
    AddApplications({"/p/[1]/a.zlk", "/p/ROMSIZE:[0]:b.zlk", "/p/KORRELNAME:c.zlk"});
    QTest::keyClicks(Edit("id1007"), "/p/[2]:o.upg");
    QTest::keyClicks(Edit("id1015"), "8");
    Pick("id1029", {File("keys.krp")});

    dialog.reset();
    // With the count at 0 the restarted dialog begins with an empty list, so the names checked
    // below come from keys.krp and not from the profile.
    profile.WriteInt(kSection, "ZLKCOUNT", 0);
    Open();
    Pick("id1026", {File("keys.krp")});
    EXPECT_EQ(Edit("id1000")->text(), "/p/ROMSIZE/os.upg");
    EXPECT_EQ(Edit("id1002")->text(), "/p/[1]/d.zlk");
    EXPECT_FALSE(Get<QCheckBox>("id1016")->isChecked());
    EXPECT_EQ(Names(), QStringList({"/p/[1]/a.zlk", "/p/ROMSIZE:[0]:b.zlk", "/p/KORRELNAME:c.zlk"}));
    EXPECT_EQ(Edit("id1007")->text(), "/p/[2]:o.upg");
    EXPECT_EQ(Edit("id1015")->text(), "8");
}

TEST_F(KorrelTest, AProjectThatCannotBeReadOrWrittenFails)
{
    Open();
    FillTwoApplications();
    // Expects the error box as the last dialog shown. The count takes in the file picker too: 2
    // when a picker came first, 1 when the box stands alone. A wrong count leaves this lambda
    // early, so back() is not called on an empty list.
    const auto expectFail = [](const DialogScript &script, size_t dialogs) {
        ASSERT_EQ(script.Shown().size(), dialogs);
        const ShownDialog &box = script.Shown().back();
        EXPECT_EQ(box.kind, DialogKind::MessageBox);
        EXPECT_EQ(box.text, "FAIL !");
        EXPECT_EQ(box.caption, "ZLKUPG Builder Message");
        EXPECT_EQ(box.icon, MessageIcon::Error);
    };
    {
        DialogScript script;
        script.AnswerPath(File("missing.krp"));
        Press("id1026");
        expectFail(script, 2);
    }
    // The name stays, the inputs too.
    EXPECT_EQ(dialog->windowTitle(), QString(kTitle) + " [" + File("missing.krp") + "]");
    ExpectTwoApplications();
    {
        DialogScript script;
        // The parent folder does not exist, so the write cannot succeed even though the dialog
        // gave a path.
        script.AnswerPath(File("no/such/folder.krp"));
        Press("id1029");
        expectFail(script, 2);
    }
    EXPECT_EQ(dialog->windowTitle(), QString(kTitle) + " [" + File("no/such/folder.krp") + "]");
    {
        DialogScript script;
        // The failed name was kept, so SAVE goes straight to the same path. No picker opens, and
        // the box is the single dialog.
        Press("id1027");
        expectFail(script, 1);
    }
}

TEST_F(KorrelTest, ACancelledOpenChangesNothingButTheListKeys)
{
    Open();
    FillTwoApplications();
    // Changes the count behind the dialog's back. Its return to 2 below shows that pressing the
    // button rewrites the list keys even when the file dialog is cancelled.
    ASSERT_TRUE(profile.WriteInt(kSection, "ZLKCOUNT", 7));
    Pick("id1026", {});
    ExpectTwoApplications();
    EXPECT_EQ(dialog->windowTitle(), kTitle);
    EXPECT_EQ(Key("ZLKCOUNT"), "2");
}

TEST_F(KorrelTest, ClearDetailCutsTheLogToTheClipboard)
{
    Open();
    QPlainTextEdit *detail = Get<QPlainTextEdit>("id1025");
    // The log is filled by hand, so no build has to run. Both the line break inside it and the one
    // at its end must reach the clipboard.
    detail->setPlainText("Start Processing...\nEnd of Processing\n");
    Press("id1011");
    EXPECT_EQ(detail->toPlainText(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "Start Processing...\nEnd of Processing\n");
}

TEST_F(KorrelTest, AboutShowsTheVersionAndExitCloses)
{
    Open();
    DialogDriver driver;
    // Registered before the click because the About box opens during it. The handler checks the
    // box and then accepts it, so that the test can go on.
    driver.When<ToolAbout>([](ToolAbout *about) {
        EXPECT_EQ(about->windowTitle(), "About Korrel v1.8");
        EXPECT_TRUE(about->findChild<QLabel *>("AboutText")->text().startsWith("Korrel v1.8 (ZLK+UPG) Utility"));
        about->accept();
    });
    Press("id1012");
    // Closing the About box must leave the main dialog open. It is EXIT that hides it.
    EXPECT_TRUE(dialog->isVisible());
    Press("id2");
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
