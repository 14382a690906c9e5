// The build dialog and the Options dialog, driven offscreen as a developer
// would: items checked, buttons clicked, text typed, a double-click on an
// application; and the build command that shows them from the IDE.
#include "sdk/build/vudur/BuildDialog.h"
#include "platform/dialogscript.h"
#include "platform/registry.h"
#include "sdk/build/vudur/Commands.h"
#include "sdk/build/vudur/LanguageDefine.h"
#include "sdk/build/vudur/OptionsDialog.h"
#include "sdk/build/vudur/SetupDialog.h"
#include "sdk/build/vudur/tests/RecordingHost.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/TestFolders.h"

#include <QDate>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

// Tests both read and seed this key: two read BinPath back after the dialog has run, and one
// plants a LibCcPath value before it opens. It has to be the key LoadToolPaths reads, or those
// tests would look in the wrong place.
const std::string kToolPathsKey = "HKEY_USERS\\.DEFAULT\\Software\\ZelkorComponent";
// "时钟" in code page 936 and in UTF-8.
const std::string kClockGbk = "\xCA\xB1\xD6\xD3";
// Two characters: four bytes in kClockGbk, six in UTF-8, two code units here. Tests type or expect
// this form in an edit and look for kClockGbk in the makefile or record, which checks the
// conversion in both directions.
const QString kClockUtf8 = QString::fromUtf8("\xE6\x97\xB6\xE9\x92\x9F");

// Common ground for the dialog tests. SetUp prepares three scanned records; a test may still alter
// them before ShowBuildDialog hands them over. After that the outcome is read from the dialog's
// own Applications() and from the makefiles on disk, not from the applications member.
class DialogsTest : public UserFoldersTest {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made, so this comes ahead of
        // whatever a test builds.
        EnsureApplication();
        // Calendar2001 is long enough to be cut by the defaults: its File Name becomes
        // Calendar.zlk and its App ID Cale, while Clock and Pad keep their full names as Project.
        applications = {Scanned("Clock", " main.c list.c"), Scanned("Calendar2001", " cal.c"),
                        Scanned("Pad", " pad.c")};
    }

    // The language define is global and outlives a test. One test switches it to _GB_, so it goes
    // back to English here; otherwise the tests that follow would write the wrong LANG line.
    void TearDown() override { SetCurrentLanguageDefine("_ENG_"); }

    // Builds a record as it stands after a scan, with only name, directory and sources filled in.
    // The other fields come later, from an existing makefile or from SetApplicationDefaults.
    ApplicationRecord Scanned(const std::string &name, const std::string &sources)
    {
        // The makefile is written into this folder, so it has to exist; the test that removes
        // Pad's folder gets a write failure instead.
        std::filesystem::create_directories(folder / "src" / name);
        ApplicationRecord record;
        record[NAME_FIELD] = name;
        // The directory carries its closing slash, the same form the build command gives its
        // scanned records.
        record[DIRECTORY_FIELD] = (folder / "src" / name).string() + "/";
        record[SOURCES_FIELD] = sources;
        return record;
    }

    std::filesystem::path Makefile(const std::string &name) const
    {
        // The file is named after the application and not after its Project: with Project set to
        // wclock, the makefile of Clock is still Clock.mak.
        return folder / "src" / name / (name + ".mak");
    }

    // The line of the application's makefile that starts with text.
    std::string Line(const std::string &name, const std::string &text) const
    {
        std::string contents = ReadFile(Makefile(name));
        std::size_t start = contents.find("\r\n" + text);
        if (start == std::string::npos)
            return "<none>";
        // Steps over the two bytes of the line break that were part of the search.
        start += 2;
        // On a last line without a line break, find gives npos; the length is then huge and substr
        // stops at the end of the contents.
        return contents.substr(start, contents.find("\r\n", start) - start);
    }

    // Uses show() and not exec(), so control returns to the test, which then works the open
    // dialog. A second call replaces the dialog, and pointers into the old one become invalid.
    void ShowBuildDialog()
    {
        dialog = std::make_unique<BuildDialog>(applications);
        dialog->show();
    }

    // Looked up afresh on each call, because ShowBuildDialog may have replaced the dialog since.
    QListWidget *List() { return Control<QListWidget>(dialog.get(), "id1000"); }

    std::vector<bool> Checks()
    {
        std::vector<bool> checks;
        for (int row = 0; row < List()->count(); ++row)
            checks.push_back(List()->item(row)->checkState() == Qt::Checked);
        return checks;
    }

    // Sets the state on the item itself, so it neither selects the row nor depends on where the
    // check box is drawn.
    void Check(int row) { List()->item(row)->setCheckState(Qt::Checked); }

    // The first click of a double-click selects the item.
    void DoubleClick(int row)
    {
        // visualItemRect answers in viewport coordinates, which is why the clicks go to the
        // viewport and not to the list widget.
        QPoint text = List()->visualItemRect(List()->item(row)).center();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, text);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, text);
    }

    static QLineEdit *Edit(QWidget *form, const char *name) { return Control<QLineEdit>(form, name); }

    // As if typed over the whole text: plain keys for ASCII, input method
    // commits for every other character, as a Chinese input method sends them.
    static void Type(QWidget *form, const char *name, const QString &text)
    {
        QLineEdit *edit = Edit(form, name);
        // With everything selected, the first character replaces the old text. Without this the
        // old text would count towards the byte limit. An empty text sends nothing and leaves the
        // edit as it was.
        edit->selectAll();
        for (int at = 0; at < text.size(); ++at) {
            if (text[at].unicode() < 0x80) {
                QTest::keyClick(edit, text[at].toLatin1());
                continue;
            }
            // A character beyond the basic plane takes two code units, and both must go in one
            // commit. U+1F600, for instance, is D83D DE00: length is 2, at moves on by one here
            // and by one more in the loop, so the second half isn't sent alone.
            int length = text[at].isHighSurrogate() ? 2 : 1;
            QInputMethodEvent commit;
            commit.setCommitString(text.mid(at, length));
            QCoreApplication::sendEvent(edit, &commit);
            at += length - 1;
        }
    }

    ApplicationList applications;
    // Holds the answers queued for message boxes and the list of those shown. It is declared
    // before dialog, so it is destroyed after it.
    DialogScript script;
    std::unique_ptr<BuildDialog> dialog;
};

// The seven edits of the Options dialog, in its order.
const char *const kOptionEdits[] = {"id1015", "id1016", "id1017", "id1012", "id1013", "id1014", "id1023"};

} // namespace

TEST_F(DialogsTest, BuildDialogOpensWithGrayAndNothingChecked)
{
    ShowBuildDialog();
    EXPECT_EQ(dialog->windowTitle(), "Build DownLoad Application v2.2");
    ASSERT_EQ(List()->count(), 3);
    EXPECT_EQ(List()->item(0)->text(), "Clock");
    EXPECT_EQ(List()->item(1)->text(), "Calendar2001");
    EXPECT_EQ(List()->item(2)->text(), "Pad");
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false}));
    // Each item as high as its text, not more than a line.
    EXPECT_GE(List()->visualItemRect(List()->item(0)).height(), List()->fontMetrics().height());
    EXPECT_LT(List()->visualItemRect(List()->item(0)).height(), 2 * List()->fontMetrics().height());
    EXPECT_TRUE(Control<QRadioButton>(dialog.get(), "id1024")->isChecked());
    EXPECT_EQ(Control<QRadioButton>(dialog.get(), "id1024")->text(), "Gray");
    EXPECT_FALSE(Control<QRadioButton>(dialog.get(), "id1025")->isChecked());
    EXPECT_EQ(Control<QRadioButton>(dialog.get(), "id1025")->text(), "Color");

    const struct {
        const char *name;
        const char *text;
    } buttons[] = {{"id1019", "Build"},      {"id1020", "Rebuild"},  {"id1021", "Clean"},    {"id1004", "Cancel"},
                   {"id1005", "Select All"}, {"id1011", "UnSelect"}, {"id1006", "Setup ..."}};
    for (const auto &button : buttons)
        EXPECT_EQ(Control<QPushButton>(dialog.get(), button.name)->text(), button.text) << button.name;
    // findChildren returns the boxes in the order of the widget tree; sorting keeps the comparison
    // independent of how the dialog is put together.
    QStringList boxes;
    for (QGroupBox *box : dialog->findChildren<QGroupBox *>())
        boxes << box->title();
    boxes.sort();
    EXPECT_EQ(boxes, (QStringList{"ICON", "Select Applications :"}));

    // The tool paths came from the registry, which now holds the defaults.
    EXPECT_EQ(dialog->Paths(), LoadToolPaths());
    EXPECT_EQ(RegistryReadString(kToolPathsKey, "BinPath"), "/opt/zlkgsdk");
}

TEST_F(DialogsTest, SelectAllAndUnSelectCheckEveryItem)
{
    ShowBuildDialog();
    // One item is checked beforehand to tell setting from toggling: a toggle would give true,
    // false, true.
    Check(1);
    Click(dialog.get(), "id1005");
    EXPECT_EQ(Checks(), (std::vector<bool>{true, true, true}));
    Click(dialog.get(), "id1011");
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false}));
}

TEST_F(DialogsTest, BuildRebuildAndCleanWriteTheCheckedMakefilesThenClose)
{
    const struct {
        const char *button;
        int result;
    } cases[] = {{"id1019", BUILD_RESULT}, {"id1020", REBUILD_RESULT}, {"id1021", CLEAN_RESULT}};
    for (const auto &c : cases) {
        // Clears what the previous round wrote, so the exists checks below prove that this button
        // did the writing. Removing a file that isn't there is no error, which the first round
        // relies on.
        for (const char *name : {"Clock", "Calendar2001", "Pad"})
            std::filesystem::remove(Makefile(name));
        ShowBuildDialog();
        Check(0);
        Check(2);
        Click(dialog.get(), c.button);
        // The result code is how a caller learns which of the three buttons closed the dialog.
        EXPECT_EQ(dialog->result(), c.result) << c.button;
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->SelectedNames(), (std::vector<std::string>{"Clock", "Pad"})) << c.button;
        // Names and directories run in parallel: entry 1 is Pad in both lists, although Pad is row
        // 2 of the dialog.
        EXPECT_EQ(dialog->SelectedDirectories(),
                  (std::vector<std::string>{applications[0][DIRECTORY_FIELD], applications[2][DIRECTORY_FIELD]}));
        EXPECT_TRUE(std::filesystem::exists(Makefile("Clock"))) << c.button;
        EXPECT_FALSE(std::filesystem::exists(Makefile("Calendar2001"))) << c.button;
        EXPECT_TRUE(std::filesystem::exists(Makefile("Pad"))) << c.button;
    }
    // Without a makefile, the defaults; today's date; grey icons.
    EXPECT_EQ(Line("Clock", "PROJECT = "), "PROJECT = Clock");
    // The makefile read here is from the last round, so these lines also show that Clean writes a
    // complete one. The App ID default is the first four characters of the name.
    EXPECT_EQ(Line("Clock", "APPID = "), "APPID = Cloc");
    EXPECT_EQ(Line("Clock", "DATE = "), "DATE = \"" + QDate::currentDate().toString("yyyy/MM/dd").toStdString() + "\"");
    EXPECT_EQ(Line("Clock", "BUILDZLK = "), "BUILDZLK = makezlk");
    EXPECT_EQ(Line("Clock", "ROOTPATH = "), "ROOTPATH = /opt/zlkgsdk");
    EXPECT_EQ(dialog->Applications()[0][PROJECT_FIELD], "Clock");
    EXPECT_EQ(dialog->Applications()[1][PROJECT_FIELD], "") << "not checked, not loaded";
}

TEST_F(DialogsTest, ColorAndTheLanguageOfTheScanGoIntoTheMakefile)
{
    SetCurrentLanguageDefine("_GB_");
    ShowBuildDialog();
    Check(0);
    QTest::mouseClick(Control<QRadioButton>(dialog.get(), "id1025"), Qt::LeftButton);
    Click(dialog.get(), "id1019");
    // The Color button shows up in two places: makezlk2 takes the place of makezlk, and SMALLCICON
    // is present with an empty value.
    EXPECT_EQ(Line("Clock", "BUILDZLK = "), "BUILDZLK = makezlk2");
    EXPECT_EQ(Line("Clock", "SMALLCICON = "), "SMALLCICON = \"\"");
    // One define yields two lines: the language's name between quotes here, and the compiler flag
    // -D_GB_ in LANG.
    EXPECT_EQ(Line("Clock", "LANGUAGE = "), "LANGUAGE = \"SIMPLIFIED CHINESE\"");
    EXPECT_EQ(Line("Clock", "LANG = "), "LANG = -D_GB_");
}

TEST_F(DialogsTest, CancelWritesNothing)
{
    ShowBuildDialog();
    // Everything is checked first, so the empty SelectedNames below shows that Cancel discards the
    // checks, not that there were none.
    Click(dialog.get(), "id1005");
    Click(dialog.get(), "id1004");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->SelectedNames().empty());
    EXPECT_FALSE(std::filesystem::exists(Makefile("Clock")));
}

TEST_F(DialogsTest, BuildWithoutOptionsKeepsAHandEditedMakefile)
{
    ApplicationRecord edited = applications[0];
    // Fills in the remaining fields first; the three edits below must come after it so that they
    // are what the makefile holds.
    SetApplicationDefaults(edited);
    edited[COMMENT_FIELD] = "Edited by hand";
    edited[APP_NAME_FIELD] = "World Clock";
    edited[PROJECT_FIELD] = "wclock";
    std::string whyNot;
    ASSERT_TRUE(WriteMakefile(edited, {false, LoadToolPaths(), "_ENG_", "2001/01/01"}, whyNot)) << whyNot;

    ShowBuildDialog();
    Check(0);
    Click(dialog.get(), "id1019");
    EXPECT_EQ(Line("Clock", "COMMENT = "), "COMMENT = \"Edited by hand\"");
    EXPECT_EQ(Line("Clock", "APPNAME = "), "APPNAME = \"World Clock\"");
    EXPECT_EQ(Line("Clock", "PROJECT = "), "PROJECT = wclock");
    // The old date is the marker: had the file merely been left alone, 2001/01/01 would still be
    // there. The edited fields survive because the makefile is read before it is written again.
    EXPECT_NE(Line("Clock", "DATE = "), "DATE = \"2001/01/01\"") << "rewritten today";
    EXPECT_TRUE(script.Shown().empty());
}

TEST_F(DialogsTest, DoubleClickShowsTheOptionsAndOKWritesAtOnce)
{
    ShowBuildDialog();
    DialogDriver driver;
    // Registered before the double-click, since the handler has to run while the Options dialog is
    // up. DoubleClick returns once the dialog has been closed by the click on OK.
    driver.When<OptionsDialog>([](OptionsDialog *options) {
        EXPECT_EQ(options->windowTitle(), "Options");
        QStringList shown;
        for (const char *name : kOptionEdits)
            shown << Edit(options, name)->text();
        // No makefile yet: the defaults.
        EXPECT_EQ(shown, (QStringList{"Calendar2001", "Calendar2001", "Calendar.zlk", "Cale", "1.0", "Zelkor",
                                      "Demo"}));
        QStringList labels;
        for (QLabel *label : options->findChildren<QLabel *>())
            labels << label->text();
        EXPECT_EQ(labels, (QStringList{"Project :", "App Name :", "File Name :", "App ID :", "Version :",
                                       "Comment :", "Group Name :"}));
        Type(options, "id1014", "Year planner");
        Type(options, "id1016", kClockUtf8);
        Click(options, "id1");
    });
    DoubleClick(1);
    EXPECT_TRUE(dialog->isVisible()) << "the build dialog stays";
    EXPECT_EQ(Line("Calendar2001", "COMMENT = "), "COMMENT = \"Year planner\"");
    // Code page 936 bytes, as the handheld's header keeps them.
    EXPECT_EQ(Line("Calendar2001", "APPNAME = "), "APPNAME = \"" + kClockGbk + "\"");
    // OK updates the build dialog's record as well as the file, so a later Build starts from the
    // new values.
    EXPECT_EQ(dialog->Applications()[1][COMMENT_FIELD], "Year planner");
    EXPECT_FALSE(std::filesystem::exists(Makefile("Clock")));
}

TEST_F(DialogsTest, OptionsShowWhatTheMakefileHolds)
{
    ApplicationRecord saved = applications[2];
    SetApplicationDefaults(saved);
    saved[COMMENT_FIELD] = kClockGbk + " notes";
    saved[VERSION_FIELD] = "2.0";
    std::string whyNot;
    ASSERT_TRUE(WriteMakefile(saved, {false, LoadToolPaths(), "_ENG_", "2001/01/01"}, whyNot)) << whyNot;

    ShowBuildDialog();
    DialogDriver driver;
    driver.When<OptionsDialog>([](OptionsDialog *options) {
        // The makefile holds code page 936 bytes; the edit must show them as characters.
        EXPECT_EQ(Edit(options, "id1014")->text(), kClockUtf8 + " notes");
        EXPECT_EQ(Edit(options, "id1013")->text(), "2.0");
        Click(options, "id2");
    });
    DoubleClick(2);
    // Cancel writes nothing, but what was read stays loaded.
    EXPECT_EQ(Line("Pad", "DATE = "), "DATE = \"2001/01/01\"");
    // Comparing the whole record shows that writing and reading back loses nothing, including the
    // fields this test didn't touch.
    EXPECT_EQ(dialog->Applications()[2], saved);
}

TEST_F(DialogsTest, CancelledOptionsWriteNothing)
{
    ShowBuildDialog();
    DialogDriver driver;
    driver.When<OptionsDialog>([](OptionsDialog *options) {
        Type(options, "id1014", "Not kept");
        Click(options, "id2");
    });
    DoubleClick(0);
    EXPECT_FALSE(std::filesystem::exists(Makefile("Clock")));
    // Opening the options loads the record for good; only what was typed goes away with Cancel.
    EXPECT_EQ(dialog->Applications()[0][COMMENT_FIELD], "Zelkor") << "the defaults loaded, the typing dropped";
}

TEST_F(DialogsTest, DoubleClickWithNothingSelectedDoesNothing)
{
    ShowBuildDialog();
    DialogDriver driver;  // no dialog may come up
    List()->clearSelection();
    QRect last = List()->visualItemRect(List()->item(2));
    // Twenty pixels under the last item is empty list space, so the clicks hit no row.
    QPoint below(last.center().x(), last.bottom() + 20);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, below);
    // Called directly too, because the click on empty space may not reach it; with no selection it
    // has to return without a dialog.
    dialog->EditApplicationOptions();
    // Lets a dialog that was only queued come up now, while the driver is still there to notice
    // it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(List()->selectedItems().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(Makefile("Clock")));
}

TEST_F(DialogsTest, OptionsEditsLimitBytesOfTheHandheldsCodePage)
{
    ApplicationRecord record = applications[0];
    SetApplicationDefaults(record);
    const QString chinese = QString::fromUtf8("\xE7\x89\x88\xE6\x9C\xAC\xE5\x8F\xB7");  // "版本号": 2 bytes each
    // The limits are 18 bytes for App Name, 12 for File Name, 4 for App ID, 3 for Version, 33 for
    // Comment and 16 for Group Name. A two-byte character that would cross the limit is left out
    // whole: "a" plus one Chinese character is 3 bytes, and a second would make 5 where App ID
    // takes 4.
    const struct {
        const char *edit;
        QString typed;
        QString kept;
    } cases[] = {
        {"id1015", QString(60, 'p'), QString(60, 'p')},  // Project: no limit
        {"id1016", QString(25, 'a'), QString(18, 'a')},
        {"id1017", "Calendar2001.zlk", "Calendar2001"},
        {"id1012", "ABCDEFG", "ABCD"},
        {"id1013", "1.2.3", "1.2"},
        {"id1013", chinese, chinese.left(1)},      // a second character would need bytes 3 and 4
        {"id1012", "a" + chinese, "a" + chinese.left(1)},
        {"id1014", QString(40, 'c'), QString(33, 'c')},
        {"id1014", QString(28, 'c') + chinese, QString(28, 'c') + chinese.left(2)},  // 32 bytes, not 34
        {"id1014", QString(31, 'c') + chinese, QString(31, 'c') + chinese.left(1)},  // exactly 33
        {"id1023", QString(20, 'g'), QString(16, 'g')},
        {"id1014", QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), "ab"},  // no such character on the handheld
    };
    for (const auto &c : cases) {
        // A new dialog for each case, so that no text or limit state carries over from the one
        // before.
        OptionsDialog options(record);
        options.show();
        Type(&options, c.edit, c.typed);
        EXPECT_EQ(Edit(&options, c.edit)->text(), c.kept) << c.edit << " " << c.typed.toStdString();
    }
}

TEST_F(DialogsTest, OptionsShowALongerStoredValueAsFarAsItFits)
{
    ApplicationRecord record = applications[0];
    SetApplicationDefaults(record);
    record[COMMENT_FIELD] = std::string(40, 'x');
    OptionsDialog options(record);
    options.show();
    EXPECT_EQ(Edit(&options, "id1014")->text(), QString(33, 'x'));
    Click(&options, "id1");
    EXPECT_EQ(options.result(), QDialog::Accepted);
    // Cutting isn't just for display: OK stores the 33 characters shown, and the other 7 are gone
    // from the record even though nobody typed.
    EXPECT_EQ(options.Record()[COMMENT_FIELD], std::string(33, 'x'));
}

TEST_F(DialogsTest, OptionsRefuseWhatMakeOrTheShellWouldRun)
{
    ApplicationRecord record = applications[0];
    SetApplicationDefaults(record);
    // Project and App ID refuse blanks and '/' too, as their values stand without quotes. The
    // values are all short enough for their edits, so a refusal comes from a character and not
    // from the length.
    const struct {
        const char *edit;
        QString value;
        const char *field;
    } cases[] = {
        {"id1015", "My Clock", "Project"},    {"id1015", "a/b", "Project"},       {"id1015", "a;b", "Project"},
        {"id1012", "a b", "App ID"},          {"id1012", "a/b", "App ID"},        {"id1016", "$(X)", "App Name"},
        {"id1017", "a\"b", "File Name"},      {"id1013", "1#", "Version"},        {"id1014", "say `id`", "Comment"},
        {"id1014", "a\\b", "Comment"},        {"id1023", "a\nb", "Group Name"},   {"id1014", "a\rb", "Comment"},
    };
    for (const auto &c : cases) {
        OptionsDialog options(record);
        options.show();
        // setText puts the value in at one stroke, line breaks included, where Type would send
        // them as key presses.
        Edit(&options, c.edit)->setText(c.value);
        // The script lives as long as the test and its list grows with each case, so only the
        // difference counts.
        const std::size_t before = script.Shown().size();
        // Queued before the click, because the message box comes up during it and needs its answer
        // at once.
        script.Answer(MessageAnswer::Ok);
        Click(&options, "id1");
        // Must be an ASSERT: with nothing shown, back() below would read from an empty list.
        ASSERT_EQ(script.Shown().size(), before + 1) << c.edit;
        const ShownDialog &shown = script.Shown().back();
        EXPECT_EQ(shown.kind, DialogKind::MessageBox);
        EXPECT_TRUE(shown.text.startsWith(QString("The %1 ").arg(c.field))) << shown.text.toStdString();
        EXPECT_TRUE(options.isVisible()) << c.edit << ": stays for the value to be mended";
        // A refused OK leaves the record untouched, with nothing taken over from the edits.
        EXPECT_EQ(options.Record(), record);
    }
    // Blanks and '/' are fine where the value stands between quotes.
    OptionsDialog options(record);
    options.show();
    // Single quotes pass as well; of the quote characters tried here, only the double quote and
    // the backtick are refused.
    Type(&options, "id1014", "a b/c 'd'");
    Click(&options, "id1");
    EXPECT_EQ(options.result(), QDialog::Accepted);
    EXPECT_EQ(options.Record()[COMMENT_FIELD], "a b/c 'd'");
}

TEST_F(DialogsTest, SetupChangesThePathsOfTheNextMakefile)
{
    ShowBuildDialog();
    {
        DialogDriver driver;
        // The braces end this driver's life before the Build click, which should bring up no
        // further dialog.
        driver.When<SetupDialog>([](SetupDialog *setup) {
            Type(setup, "id1007", "/home/dev/zsdk");
            Click(setup, "id1");
        });
        Click(dialog.get(), "id1006");
    }
    EXPECT_EQ(dialog->Paths()[ROOT_PATH], "/home/dev/zsdk");
    // The root path is stored under the name BinPath. The test follows one value through three
    // places: the dialog's Paths(), the registry and the ROOTPATH line.
    EXPECT_EQ(RegistryReadString(kToolPathsKey, "BinPath"), "/home/dev/zsdk");
    Check(0);
    Click(dialog.get(), "id1019");
    EXPECT_EQ(Line("Clock", "ROOTPATH = "), "ROOTPATH = /home/dev/zsdk");
}

TEST_F(DialogsTest, ApplicationsThatCannotBeWrittenAreToldAndLeftOut)
{
    // Pad's folder is gone; Calendar2001's name makes a Project with a blank.
    std::filesystem::remove(folder / "src" / "Pad");
    // Only the name changes; the directory is still src/Calendar2001. Both the file name and the
    // default Project follow the new name, and the blank makes the Project unacceptable.
    applications[1][NAME_FIELD] = "Year Planner";
    ShowBuildDialog();
    Click(dialog.get(), "id1005");
    // One answer for each application that fails, as each gets its own message box, in list order:
    // Year Planner first, then Pad.
    script.Answer(MessageAnswer::Ok);
    script.Answer(MessageAnswer::Ok);
    Click(dialog.get(), "id1020");
    // The dialog still reports Rebuild when some applications fail, so a caller has to go by
    // SelectedNames to know what to build. Here that leaves Clock alone.
    EXPECT_EQ(dialog->result(), REBUILD_RESULT);
    EXPECT_EQ(dialog->SelectedNames(), std::vector<std::string>{"Clock"});
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_TRUE(script.Shown()[0].text.contains("Year Planner.mak")) << script.Shown()[0].text.toStdString();
    EXPECT_TRUE(script.Shown()[0].text.contains("The Project ")) << script.Shown()[0].text.toStdString();
    EXPECT_TRUE(script.Shown()[1].text.contains("Pad.mak could not be written"))
        << script.Shown()[1].text.toStdString();
    EXPECT_TRUE(std::filesystem::exists(Makefile("Clock")));
}

TEST_F(DialogsTest, UnsafeToolPathLeavesEveryApplicationOut)
{
    // Planted before the dialog opens, because that is when it loads the paths. Make would expand
    // the $( ) part, so no makefile may be written with it.
    ASSERT_TRUE(RegistryWriteString(kToolPathsKey, "LibCcPath", "/opt/sdk $(shell id)"));
    ShowBuildDialog();
    Check(0);
    Check(1);
    script.Answer(MessageAnswer::Ok);
    script.Answer(MessageAnswer::Ok);
    Click(dialog.get(), "id1019");
    EXPECT_TRUE(dialog->SelectedNames().empty());
    // The path is shared, yet the message comes once for each checked application: two checked,
    // two messages.
    ASSERT_EQ(script.Shown().size(), 2u);
    for (const ShownDialog &shown : script.Shown())
        EXPECT_TRUE(shown.text.contains("LibCc Path")) << shown.text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(Makefile("Clock")));
    EXPECT_FALSE(std::filesystem::exists(Makefile("Calendar2001")));
}

// The build command as the IDE runs it.
class BuildCommandTest : public DialogsTest {
protected:
    void SetUp() override
    {
        // The base part comes first, as it makes the Qt application. The records it prepares
        // aren't used here; these tests get theirs from the project file.
        DialogsTest::SetUp();
        std::filesystem::create_directories(folder / "Demo" / "Clock");
        // Applications are the groups nested inside the one named Applications. Clock has a source
        // with a backslash path; Pad is empty, to show that a group without sources is still
        // listed.
        WriteFile(folder / "Demo" / "Demo.dsp",
                  "# Begin Group \"Applications\"\r\n# Begin Group \"Clock\"\r\nSOURCE=.\\Clock\\clock.c\r\n"
                  "# End Group\r\n# Begin Group \"Pad\"\r\n# End Group\r\n# End Group\r\n");
        host.project = (folder / "Demo" / "Demo.dsp").string();
        // The last word of the configuration selects the language: German ends up as -D_GERMAN_ in
        // the makefile.
        host.configuration = "Demo - Win32 Release German";
    }

    RecordingHost host;
};

TEST_F(BuildCommandTest, ScanShowsTheApplicationsAndBuildWritesTheirMakefiles)
{
    Commands commands(&host);
    DialogDriver driver;
    driver.When<BuildDialog>([this](BuildDialog *shown) {
        // Only the switch to false has been recorded by now; the matching true follows after the
        // dialog closes.
        EXPECT_TRUE(host.modeless == std::vector<bool>{false}) << "the host's windows are off while it shows";
        auto *list = Control<QListWidget>(shown, "id1000");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), "Clock");
        EXPECT_EQ(list->item(1)->text(), "Pad");
        list->item(0)->setCheckState(Qt::Checked);
        Click(shown, "id1019");
    });
    EXPECT_EQ(commands.InvokeMethod("BuildCommandMethod"), kDevOk);
    // Files are saved before the workspace, and both before the project is scanned.
    EXPECT_EQ(host.executed, (std::vector<std::string>{"FileSaveAll", "WorkspaceSave"}));
    EXPECT_EQ(host.modeless, (std::vector<bool>{false, true}));
    ASSERT_EQ(commands.Applications().size(), 2u);
    // The folder of SOURCE, .\Clock\, is appended to the project's folder with its slashes turned;
    // the "./" stays in the middle, so compare paths with that in mind.
    EXPECT_EQ(commands.Applications()[0][DIRECTORY_FIELD], (folder / "Demo").string() + "/./Clock/");
    const std::string makefile = ReadFile(folder / "Demo" / "Clock" / "Clock.mak");
    EXPECT_NE(makefile.find("\r\nLANG = -D_GERMAN_\r\n"), std::string::npos);
    // clock.c became clock.o, and the line breaks on both sides make sure that it is the only
    // object on the line.
    EXPECT_NE(makefile.find("\r\nOBJS = clock.o\r\n"), std::string::npos);
}

TEST_F(BuildCommandTest, NothingIsShownWithoutAProjectOrItsApplications)
{
    // One Commands object and one host serve all three runs, so what the host records adds up from
    // run to run.
    Commands commands(&host);
    DialogDriver driver;  // no dialog may come up

    host.project.clear();
    EXPECT_EQ(commands.BuildCommandMethod(), kDevOk);
    // The saving comes first and happens even without a project; the command gives up only
    // afterwards.
    EXPECT_EQ(host.executed, (std::vector<std::string>{"FileSaveAll", "WorkspaceSave"}));
    EXPECT_TRUE(host.modeless.empty());

    host.project = (folder / "Demo" / "Demo.dsp").string();
    host.configuration.clear();
    EXPECT_EQ(commands.BuildCommandMethod(), kDevOk);
    // Still empty after two runs: without a project or a configuration the host's windows are
    // never switched off.
    EXPECT_TRUE(host.modeless.empty());

    host.configuration = "Win32 Release";
    WriteFile(folder / "Demo" / "Demo.dsp", "# Begin Group \"Source Files\"\r\n# End Group\r\n");
    EXPECT_EQ(commands.BuildCommandMethod(), kDevOk);
    // This run gets as far as switching the windows off, so it must switch them on again even
    // though no dialog came up; otherwise the IDE would stay disabled.
    EXPECT_EQ(host.modeless, (std::vector<bool>{false, true}));
    EXPECT_TRUE(commands.Applications().empty());
}
