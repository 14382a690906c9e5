// The users dialog and the name dialog, driven as a person would: buttons
// clicked and names typed, message boxes answered by a script, the files
// of a fresh data folder read back afterwards.
#include "Pim/Users/ModifyUsers.h"
#include "Pim/Users/PIMUser.h"
#include "Pim/Users/tests/UsersTestSupport.h"
#include "platform/assertion.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstring>

namespace {

// Types a name into the name dialog (pasted, so that any character goes in).
void EnterName(TModifyUser *dialog, const QString &name)
{
    QLineEdit *edit = Control<QLineEdit>(dialog, "UserEdit");
    // Tests enter several names into one open dialog, so the text of the previous one has to go
    // first.
    edit->clear();
    edit->insert(name);
}

// The texts of the list box in row order, so a comparison with it checks the order shown as well
// as the names.
QStringList Names(QWidget *users)
{
    QStringList names;
    QListWidget *list = Control<QListWidget>(users, "UserListBox");
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Gives the selected row's text only when exactly one row is selected. An empty result can
// therefore also come from a row whose name is empty.
QString SelectedName(QWidget *users)
{
    QList<QListWidgetItem *> selected = Control<QListWidget>(users, "UserListBox")->selectedItems();
    return selected.size() == 1 ? selected.front()->text() : QString();
}

// Drives the users dialog in two ways: tests of SelectUser let it open the dialog itself and act
// through a DialogDriver, the others call ShowUsers and click on the dialog held in users. Results
// are checked both in the list box and in the rows and folders on disk.
class UsersTest : public DataFolderTest {
protected:
    // The users dialog on screen (not modal), as FormShow leaves it.
    void ShowUsers(const std::string &preset = {})
    {
        // A second call replaces the dialog of the first, so a test can show the list afresh after
        // changing the file.
        users = std::make_unique<TUsers>();
        // Set before show(), because the preset decides which row is selected when the list
        // appears.
        users->UserName = preset;
        users->show();
    }

    // Clicks New, lets the name dialog take each name in turn (accepted
    // with OK), then Cancel when cancelLast is set.
    void AddThroughDialog(const QStringList &names, bool cancelLast = false)
    {
        // The handlers must be in place before the click on New, which does not return until the
        // name dialogs are done with.
        DialogDriver driver;
        // One handler serves one asking. With "carol" refused and "dave" accepted, the first
        // handler answers the first asking and the second the next; a refused last name needs
        // cancelLast to end the round.
        for (const QString &name : names)
            driver.When<TModifyUser>([name](TModifyUser *dialog) {
                EnterName(dialog, name);
                Click(dialog, "OK");
            });
        if (cancelLast)
            driver.When<TModifyUser>([](TModifyUser *dialog) { Click(dialog, "Cancel"); });
        Click(users.get(), "NewButton");
    }

    // OK on the selected row is refused with an error box that says why;
    // Delete then takes the row and says that no folder was deleted.
    void ExpectRefusedAndRemovedWithoutFolder(const QString &why)
    {
        // The script numbers the boxes in the order shown: 0 is the refusal of OK, 1 the question
        // whether to delete, 2 the notice that no folder went. Hence one box after the first click
        // and three after the second.
        DialogScript script;
        Click(users.get(), "OKButton");
        EXPECT_FALSE(users->Chosen);
        EXPECT_TRUE(users->isVisible());
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);
        EXPECT_TRUE(script.Shown()[0].text.contains(why)) << script.Shown()[0].text.toStdString();

        // Queued ahead of the click, since the question comes up and is answered while the click
        // is still being handled.
        script.Answer(MessageAnswer::Yes);
        Click(users.get(), "DeleteButton");
        ASSERT_EQ(script.Shown().size(), 3u);
        EXPECT_TRUE(script.Shown()[2].text.contains("no folder was deleted")) << script.Shown()[2].text.toStdString();
    }

    // Expected texts are fetched by number, so the tests compare the dialogs with the language
    // module instead of repeating its wording.
    PIMSTRING strings;
    // Null until the first ShowUsers; tests that go through SelectUser do not use it.
    std::unique_ptr<TUsers> users;
};

TEST_F(UsersTest, FirstRunAddsTheFirstUserWithItsFolderAndChoosesIt)
{
    char name[USER_NAME_SIZE];
    char folder[USER_PATH_SIZE];
    // Filled with other bytes first, so that the comparison of the whole buffers below can tell
    // written zeros from bytes left alone.
    std::memset(name, 'x', sizeof name);
    std::memset(folder, 'y', sizeof folder);
    DialogDriver driver;
    // This handler spans the whole visit: the empty list, the click on New, during which the name
    // handler below runs, the new row selected, and the final OK.
    driver.When<TUsers>([this](TUsers *dialog) {
        EXPECT_TRUE(Names(dialog).isEmpty());
        EXPECT_FALSE(Control<QPushButton>(dialog, "OKButton")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(dialog, "DeleteButton")->isEnabled());
        EXPECT_TRUE(Control<QPushButton>(dialog, "NewButton")->isEnabled());
        EXPECT_EQ(dialog->windowTitle(), strings.Text(STR_USERS));
        Click(dialog, "NewButton");
        EXPECT_EQ(Names(dialog), QStringList{"bob"});
        EXPECT_EQ(SelectedName(dialog), "bob");
        EXPECT_TRUE(Control<QPushButton>(dialog, "OKButton")->isEnabled());
        Click(dialog, "OKButton");
    });
    driver.When<TModifyUser>([this](TModifyUser *dialog) {
        EXPECT_EQ(dialog->windowTitle(), strings.Text(STR_NEW_USER_CAPTION));
        EXPECT_FALSE(Control<QPushButton>(dialog, "OK")->isEnabled());
        QTest::keyClicks(Control<QLineEdit>(dialog, "UserEdit"), "bob");
        Click(dialog, "OK");
    });
    EXPECT_TRUE(SelectUser(name, folder));

    // Compares every byte and not only the string: 3 letters and 17 zeros fill the 20 bytes of the
    // name, 3 letters and 21 zeros the 24 bytes of the folder.
    EXPECT_EQ(std::string(name, sizeof name), std::string("bob") + std::string(17, '\0'));
    EXPECT_EQ(std::string(folder, sizeof folder), std::string("bob") + std::string(21, '\0'));
    EXPECT_EQ(fs::file_size(data / "Users.dm"), 108u);
    EXPECT_EQ(fs::file_size(data / "Users.dat"), 16u);
    EXPECT_TRUE(fs::is_directory(data / "bob"));
    // The index exists only while the list is open, so its absence shows that the list was closed
    // again.
    EXPECT_FALSE(fs::exists(data / "Users.ndx"));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"bob", "bob"}}));
}

TEST_F(UsersTest, NamesAreStoredAsCodePage936AndFoldersNamedInUtf8)
{
    ShowUsers();
    AddThroughDialog({QString::fromUtf8("张三")});
    // Both fields hold the name as four bytes, two for each character, while the directory on disk
    // and the list box show the same name in Unicode.
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"\xD5\xC5\xC8\xFD", "\xD5\xC5\xC8\xFD"}}));
    EXPECT_TRUE(fs::is_directory(data / "张三"));
    EXPECT_EQ(Names(users.get()), QStringList{QString::fromUtf8("张三")});
}

TEST_F(UsersTest, ListIsShownInNameOrderWithThePresetSelected)
{
    // Added out of order on purpose: the file keeps the order of adding, and only the dialog
    // sorts.
    for (const char *name : {"carol", "alice", "bob"})
        AddUser(name);
    ShowUsers("bob");
    EXPECT_EQ(Names(users.get()), (QStringList{"alice", "bob", "carol"}));
    EXPECT_EQ(SelectedName(users.get()), "bob");
    EXPECT_FALSE(fs::exists(data / "Users.ndx"));
}

TEST_F(UsersTest, PresetThatIsNotListedSelectsTheFirstUser)
{
    for (const char *name : {"carol", "alice"})
        AddUser(name);
    // Covers a name that is not in the list and no preset at all. Both fall back to the first row
    // in name order, alice, although carol was added first.
    for (const std::string &preset : {std::string("zoe"), std::string()}) {
        ShowUsers(preset);
        EXPECT_EQ(SelectedName(users.get()), "alice") << preset;
    }
}

TEST_F(UsersTest, SelectUserReturnsTheChosenUsersNameAndFolder)
{
    AddUser("alice");
    // The folder differs from the name, so the result below can only come from the row's own
    // folder field.
    AddRow("bob", "bob_0");
    // The buffers are input too: the name passed in is the preset, which the handler finds
    // selected.
    char name[USER_NAME_SIZE] = "alice";
    char folder[USER_PATH_SIZE] = "alice";
    DialogDriver driver;
    driver.When<TUsers>([](TUsers *dialog) {
        EXPECT_EQ(SelectedName(dialog), "alice");
        // Row 1 in name order is bob, after alice at row 0.
        Control<QListWidget>(dialog, "UserListBox")->setCurrentRow(1);
        Click(dialog, "OKButton");
    });
    EXPECT_TRUE(SelectUser(name, folder));
    EXPECT_STREQ(name, "bob");
    EXPECT_STREQ(folder, "bob_0");
}

TEST_F(UsersTest, SelectUserWithoutOkReturnsFalseAndZeroedBuffers)
{
    AddUser("alice");
    char name[USER_NAME_SIZE];
    char folder[USER_PATH_SIZE];
    std::memset(name, 'x', sizeof name);
    std::memset(folder, 'y', sizeof folder);
    DialogDriver driver;
    driver.When<TUsers>([](TUsers *dialog) {
        // Escape and Alt+F4 do not leave the dialog; a close from the
        // window manager does, with no user chosen.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::keyClick(dialog, Qt::Key_F4, Qt::AltModifier);
        EXPECT_TRUE(dialog->isVisible());
        // Ends the dialog without OK, so that SelectUser returns false.
        dialog->close();
    });
    EXPECT_FALSE(SelectUser(name, folder));
    // The x and y bytes must be gone even though no user was chosen, so a caller never reads an
    // old name after a false return.
    EXPECT_EQ(std::string(name, sizeof name), std::string(sizeof name, '\0'));
    EXPECT_EQ(std::string(folder, sizeof folder), std::string(sizeof folder, '\0'));
}

TEST_F(UsersTest, ListNeverLosesItsSelection)
{
    for (const char *name : {"alice", "bob"})
        AddUser(name);
    ShowUsers("bob");
    QListWidget *list = Control<QListWidget>(users.get(), "UserListBox");
    // Clears the selection from code; the dialog has to put it back, since OK and Delete act on
    // the selected row.
    list->clearSelection();
    EXPECT_EQ(SelectedName(users.get()), "bob");
    QRect second = list->visualItemRect(list->item(1));
    // A Ctrl+click on the selected row would normally deselect it. The item's rectangle is in
    // viewport coordinates, so the click goes to the viewport and not to the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    EXPECT_EQ(SelectedName(users.get()), "bob");
    Click(users.get(), "OKButton");
    EXPECT_TRUE(users->Chosen);
    EXPECT_EQ(users->UserName, "bob");
}

// The name dialog alone: each refused name keeps it open with the box of its rule.
struct RefusedName {
    // Also becomes the last part of the test's name, where GoogleTest allows only letters, digits
    // and underscores; hence words such as "Slash" instead of the character.
    const char *label;
    const char *name;
    int text;     // string id of the box's text; 0 for the built-in text
    int caption;  // string id of its caption; 0 for the dialog's caption
};

// GoogleTest finds this by the argument's type and prints the label in its messages; without it a
// parameter would appear as raw bytes.
void PrintTo(const RefusedName &rule, std::ostream *out)
{
    *out << rule.label;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one that DataFolderTest already has.
class NameRuleTest : public DataFolderTest, public ::testing::WithParamInterface<RefusedName> {
protected:
    PIMSTRING strings;
};

TEST_P(NameRuleTest, RefusedNameKeepsTheDialogOpenWithItsMessage)
{
    const RefusedName &rule = GetParam();
    TModifyUser dialog;
    // Opened alone, the dialog does not get its caption from the users dialog. The title set here
    // is what the rows with caption 0 expect on their message box.
    dialog.setWindowTitle("New User");
    dialog.show();
    DialogScript script;
    EnterName(&dialog, QString::fromUtf8(rule.name));
    Click(&dialog, "OK");
    EXPECT_FALSE(dialog.Accepted);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(script.Shown().size(), 1u);
    const ShownDialog &box = script.Shown().front();
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.caption, rule.caption ? strings.Text(rule.caption) : QString("New User"));
    if (rule.text)
        EXPECT_EQ(box.text, strings.Text(rule.text));
    else
        EXPECT_TRUE(box.text.contains("cannot be stored")) << box.text.toStdString();
}

// Both rules share one caption and differ in the text. DotAndColon breaks both at once and fixes
// their order: for ".a:b" the forbidden character is reported, not the leading dot.
INSTANTIATE_TEST_SUITE_P(
    Rules, NameRuleTest,
    ::testing::Values(RefusedName{"Slash", "a/b", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"Backslash", "a\\b", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"Star", "a*", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"Question", "?", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"Quote", "a\"b", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"Less", "<a", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"Greater", "a>", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"Bar", "a|b", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"Colon", "c:", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"LeadingDot", ".bob", STR_NAME_LEADING_DOT, STR_NAME_LEADING_DOT},
                      RefusedName{"DotDot", "..", STR_NAME_LEADING_DOT, STR_NAME_LEADING_DOT},
                      RefusedName{"DotAndColon", ".a:b", STR_NAME_FORBIDDEN_CHARACTER, STR_NAME_LEADING_DOT},
                      RefusedName{"Umlaut", "b\xC3\xB6rk", 0, 0},  // none of these three is in code page 936
                      RefusedName{"Thai", "\xE0\xB8\x81", 0, 0},
                      RefusedName{"Emoji", "\xF0\x9F\x98\x80", 0, 0}),  // outside the BMP
    [](const ::testing::TestParamInfo<RefusedName> &info) { return std::string(info.param.label); });

TEST_F(DataFolderTest, NameDialogAcceptsAPlainName)
{
    TModifyUser dialog;
    dialog.show();
    DialogScript script;
    // A dot or a blank inside the name is allowed; only a dot at the front is refused.
    EnterName(&dialog, "b.o b");
    Click(&dialog, "OK");
    EXPECT_TRUE(dialog.Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_EQ(dialog.StoredName(), "b.o b");
}

TEST_F(DataFolderTest, LoneBlankIsClearedAndOkFollowsTheText)
{
    TModifyUser dialog;
    dialog.show();
    QLineEdit *edit = Control<QLineEdit>(&dialog, "UserEdit");
    QPushButton *ok = Control<QPushButton>(&dialog, "OK");
    // A blank as the only character is removed at once, so OK stays disabled. In "a b" below the
    // blank follows a letter and stays.
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_EQ(edit->text(), "");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(edit, "a b");
    EXPECT_EQ(edit->text(), "a b");
    EXPECT_TRUE(ok->isEnabled());
    // Two backspaces take "a b" to "a", which still allows OK; the third empties the field and
    // disables it.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "a");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled());
}

// The name field holds at most 19 bytes of code page 936, cut between characters.
TEST_F(DataFolderTest, NameIsLimitedTo19BytesOfCodePage936)
{
    // Each Chinese character takes 2 bytes. Nine make 18 and a tenth would make 20, so nine stay;
    // "a" and nine make exactly 19; after "ab" eight make 18, and a ninth would again reach 20.
    struct Case {
        const char *typed;
        const char *kept;
    } cases[] = {
        {"abcdefghijklmnopqrs", "abcdefghijklmnopqrs"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrs"},
        {"一二三四五六七八九十", "一二三四五六七八九"},
        {"a一二三四五六七八九十", "a一二三四五六七八九"},
        {"ab一二三四五六七八九", "ab一二三四五六七八"},
    };
    TModifyUser dialog;
    dialog.show();
    for (const Case &c : cases) {
        EnterName(&dialog, QString::fromUtf8(c.typed));
        EXPECT_EQ(Control<QLineEdit>(&dialog, "UserEdit")->text(), QString::fromUtf8(c.kept)) << c.typed;
        // Checks the bytes that would be stored, because the length of the visible text counts
        // characters and would not show a breach of the limit.
        EXPECT_LE(dialog.StoredName().size(), USER_NAME_MAX);
    }
}

TEST_F(UsersTest, ListedNameIsRefusedAndAskedAgain)
{
    AddUser("alice");
    ShowUsers();
    DialogScript script;
    // A refusal brings the name dialog up again, so a Cancel has to follow for the click on New to
    // return.
    AddThroughDialog({"alice"}, true);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, strings.Text(STR_NAME_IN_USE));
    EXPECT_EQ(script.Shown()[0].caption, strings.Text(STR_NAME_IN_USE_CAPTION));
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"alice", "alice"}}));
}

TEST_F(UsersTest, NamesEqualInTheirFirst16BytesCountAsTheSame)
{
    AddUser("abcdefghijklmnop1");
    ShowUsers();
    DialogScript script;
    // The first name shares the 16 bytes "abcdefghijklmnop" with the listed one and is refused.
    // The second shares only 15 and differs in the 16th, so it is added.
    AddThroughDialog({"abcdefghijklmnop2", "abcdefghijklmno2"});
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, strings.Text(STR_NAME_IN_USE));
    // Only the comparison stops at 16 bytes; the stored name keeps its 17th.
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"abcdefghijklmnop1", "abcdefghijklmnop1"},
                                            {"abcdefghijklmno2", "abcdefghijklmno2"}}));
    EXPECT_EQ(SelectedName(users.get()), "abcdefghijklmno2");
}

TEST_F(UsersTest, NameOfAnExistingFolderIsRefusedUntilAFreeOneIsGiven)
{
    // No row names carol, so the folder alone makes the name count as in use. The marker file
    // shows that the refusal leaves its contents untouched.
    fs::create_directory(data / "carol");
    WriteFile(data / "carol" / "keep", "mine");
    ShowUsers();
    DialogScript script;
    AddThroughDialog({"carol", "dave"});
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].caption, strings.Text(STR_NAME_IN_USE_CAPTION));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"dave", "dave"}}));
    EXPECT_EQ(ReadFile(data / "carol" / "keep"), "mine");
    EXPECT_EQ(Names(users.get()), QStringList{"dave"});
}

TEST_F(UsersTest, CancelAddsNothing)
{
    ShowUsers();
    // With no names given, the only handler is the one that clicks Cancel.
    AddThroughDialog({}, true);
    EXPECT_TRUE(Rows().empty());
    std::vector<std::string> entries;
    for (const fs::directory_entry &entry : fs::directory_iterator(data))
        entries.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Users.dat", "Users.dm"})) << "only the empty list";
}

TEST_F(UsersTest, FileOfTheSameNameMakesTheFolderNumbered)
{
    AddUser("alice");
    const std::string list = ReadFile(UsersDM());
    ShowUsers();
    // The list file itself bears this name. A file, unlike a folder, does not make the name count
    // as in use, so the user is accepted and only the folder gets a number.
    AddThroughDialog({"Users.dm"});
    EXPECT_TRUE(fs::is_directory(data / "Users.dm_0"));
    EXPECT_TRUE(fs::is_regular_file(UsersDM()));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"alice", "alice"}, {"Users.dm", "Users.dm_0"}}));
}

TEST_F(UsersTest, NoFreeFolderNameAddsNothingAndSaysSo)
{
    // A file, because a folder called bob would already be refused as a name in use and the search
    // for a number would not be reached.
    WriteFile(data / "bob", "a file, not a folder");
    for (int n = 0; n <= 999; ++n)
        fs::create_directory(data / ("bob_" + std::to_string(n)));
    ShowUsers();
    DialogScript script;
    AddThroughDialog({"bob"});
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_TRUE(script.Shown()[0].text.contains("No folder could be made for the user \"bob\""))
        << script.Shown()[0].text.toStdString();
    // The user must not be listed without a folder: neither the file nor the list box may show bob
    // after the failure.
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(Names(users.get()).isEmpty());
}

TEST_F(UsersTest, LastFreeNumberedFolderIsUsedWithinTheFolderField)
{
    const std::string name = "abcdefghijklmnopqrs";  // 19 bytes, the longest name
    WriteFile(data / name, "a file, not a folder");
    // Stops before 999, which leaves one number free. Name, underscore and three digits make 19 +
    // 1 + 3 = 23 bytes, and with the NUL they just fill the 24 bytes of the folder field.
    for (int n = 0; n < 999; ++n)
        fs::create_directory(data / (name + "_" + std::to_string(n)));
    ShowUsers();
    AddThroughDialog({QString::fromStdString(name)});
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{name, name + "_999"}}));
}

TEST_F(UsersTest, ListIsClosedWhileTheNameIsTypedSoAnotherProgramMayAddUsers)
{
    ShowUsers();
    DialogDriver driver;
    driver.When<TModifyUser>([this](TModifyUser *dialog) {
        // No index means that the list is closed while the name is typed, which is what allows the
        // AddUser below to open it from here.
        EXPECT_FALSE(fs::exists(data / "Users.ndx"));
        AddUser("zed");  // the sync program, meanwhile
        EnterName(dialog, "bob");
        Click(dialog, "OK");
    });
    Click(users.get(), "NewButton");
    // The file keeps the order of adding, zed first; the dialog shows both in name order, so it
    // has also picked up the row added meanwhile.
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"zed", "zed"}, {"bob", "bob"}}));
    EXPECT_EQ(Names(users.get()), (QStringList{"bob", "zed"}));
}

TEST_F(UsersTest, DeletingTheLastUserEmptiesTheListAndLeavesOnlyNew)
{
    AddUser("bob");
    // A nested folder with a file in it, so that the delete has to remove a whole tree and not
    // just an empty folder.
    fs::create_directories(data / "bob" / "Note");
    WriteFile(data / "bob" / "Note" / "Note.dm", "x");
    ShowUsers("bob");
    DialogScript script;
    script.Answer(MessageAnswer::Yes);
    Click(users.get(), "DeleteButton");
    ASSERT_EQ(script.Shown().size(), 1u);
    const ShownDialog &box = script.Shown()[0];
    EXPECT_EQ(box.text, strings.Text(STR_DELETE_USER_QUESTION));
    EXPECT_EQ(box.caption, strings.Text(STR_DELETE_USER_CAPTION));
    EXPECT_EQ(box.buttons, MessageButtons::YesNo);
    EXPECT_EQ(box.icon, MessageIcon::Question);
    EXPECT_EQ(box.defaultButton, 1) << "No is the default";
    EXPECT_FALSE(fs::exists(data / "bob"));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(Names(users.get()).isEmpty());
    // With no row left there is nothing to choose or delete, so the buttons return to the state of
    // a first run.
    EXPECT_FALSE(Control<QPushButton>(users.get(), "DeleteButton")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(users.get(), "OKButton")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(users.get(), "NewButton")->isEnabled());
    EXPECT_FALSE(fs::exists(data / "Users.ndx"));
}

TEST_F(UsersTest, DeleteAnsweredNoKeepsEverything)
{
    AddUser("bob");
    ShowUsers("bob");
    DialogScript script;
    script.Answer(MessageAnswer::No);
    Click(users.get(), "DeleteButton");
    // The user's file, the row and the list box are each checked, as any of them could change
    // without the others.
    EXPECT_EQ(ReadFile(data / "bob" / "Note.dm"), "data");
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"bob", "bob"}}));
    EXPECT_EQ(Names(users.get()), QStringList{"bob"});
}

TEST_F(UsersTest, AfterADeleteTheNextUserOrTheNewLastIsSelected)
{
    for (const char *name : {"alice", "bob", "carol"})
        AddUser(name);
    ShowUsers("bob");
    DialogScript script;
    // One answer for each of the two deletes below.
    script.Answer(MessageAnswer::Yes);
    script.Answer(MessageAnswer::Yes);
    Click(users.get(), "DeleteButton");
    EXPECT_EQ(Names(users.get()), (QStringList{"alice", "carol"}));
    // Bob was at position 1 of three and carol moves up into it. The next delete takes position 1
    // again, now the last, so the selection falls back to alice at 0.
    EXPECT_EQ(SelectedName(users.get()), "carol");
    Click(users.get(), "DeleteButton");
    EXPECT_EQ(Names(users.get()), QStringList{"alice"});
    EXPECT_EQ(SelectedName(users.get()), "alice");
    EXPECT_TRUE(fs::exists(data / "alice" / "Note.dm"));
    EXPECT_FALSE(fs::exists(data / "bob"));
    EXPECT_FALSE(fs::exists(data / "carol"));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"alice", "alice"}}));
}

TEST_F(UsersTest, ListChangedByAnotherProgramIsShownAgainBeforeAnythingIsDeleted)
{
    for (const char *name : {"bob", "carol"})
        AddUser(name);
    ShowUsers("carol");
    // The dialog still shows bob and carol at positions 0 and 1, but in the file aaron now comes
    // first and position 1 is bob. Going by position alone would delete the wrong user.
    AddUser("aaron");  // the sync program: carol's row is no longer second
    DialogScript script;
    script.Answer(MessageAnswer::Yes);
    Click(users.get(), "DeleteButton");
    EXPECT_TRUE(fs::exists(data / "bob" / "Note.dm"));
    EXPECT_TRUE(fs::exists(data / "carol" / "Note.dm"));
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Names(users.get()), (QStringList{"aaron", "bob", "carol"}));
    // The refreshed list keeps carol selected by name, at her new position 2, so a second Delete
    // reaches the user that was meant.
    EXPECT_EQ(SelectedName(users.get()), "carol");

    script.Answer(MessageAnswer::Yes);
    Click(users.get(), "DeleteButton");
    EXPECT_FALSE(fs::exists(data / "carol"));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"bob", "bob"}, {"aaron", "aaron"}}));
}

TEST_F(UsersTest, OkOnAListChangedByAnotherProgramChoosesNoOneElse)
{
    for (const char *name : {"bob", "carol"})
        AddUser(name);
    ShowUsers("bob");
    AddUser("aaron");
    // The shown position 0 is now aaron in the file. This OK therefore only refreshes the list and
    // keeps bob selected; the next one, on the fresh list, chooses him.
    Click(users.get(), "OKButton");
    EXPECT_FALSE(users->Chosen);
    EXPECT_TRUE(users->isVisible());
    EXPECT_EQ(SelectedName(users.get()), "bob");
    Click(users.get(), "OKButton");
    EXPECT_TRUE(users->Chosen);
    EXPECT_EQ(users->UserName, "bob");
    EXPECT_EQ(users->UserFolder, "bob");
}

// Folders from the file are outside input: a bad one is never used as a path.
TEST_F(UsersTest, InvalidStoredFolderIsRefusedAndNeverUsedAsAPath)
{
    fs::create_directory(top / "outside");
    WriteFile(top / "outside" / "keep", "not the user's");
    // Joined to the data folder, an empty string and "." would name that folder itself, and ".."
    // and "a/../.." would lead above it. "\x81" is the first half of a two-byte character and has
    // no Unicode form.
    const std::string bad[] = {"../outside", "", ".", "..", "a/../..", "\x81"};
    for (const std::string &path : bad) {
        SCOPED_TRACE(path);
        // Every round leaves the list empty again, so eve is its only row each time.
        AddRow("eve", path);
        ShowUsers("eve");
        ExpectRefusedAndRemovedWithoutFolder("not a valid folder name");
        EXPECT_TRUE(Rows().empty());
        EXPECT_EQ(ReadFile(top / "outside" / "keep"), "not the user's");
        // A delete that followed "" or "." would have taken the list file along with the data
        // folder.
        EXPECT_TRUE(fs::exists(UsersDM()));
    }
}

TEST_F(UsersTest, DeletingAUserWhoseFolderNamesTheListRemovesTheRowAndNoFile)
{
    // The folder field holds a well-formed name, so the check of names does not stop it; what it
    // names on disk is the list file and not a user's folder.
    AddRow("eve", USERS_DM_NAME);
    AddUser("bob");
    ShowUsers("eve");
    DialogScript script;
    script.Answer(MessageAnswer::Yes);
    Click(users.get(), "DeleteButton");
    // Stops the test here if the file is gone, since the comparison of rows after it needs the
    // list.
    ASSERT_TRUE(fs::exists(UsersDM()));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"bob", "bob"}}));
    EXPECT_EQ(Names(users.get()), QStringList{"bob"});

    // Every later delete still works.
    script.Answer(MessageAnswer::Yes);
    Click(users.get(), "DeleteButton");
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(fs::exists(data / "bob"));
}

TEST_F(UsersTest, ARowWithoutANameCannotBeChosenAndGoesWithoutItsFolder)
{
    AddRow("", "ghost");
    fs::create_directory(data / "ghost");
    WriteFile(data / "ghost" / "Note.dm", "someone's notes");
    AddUser("bob");
    ShowUsers();
    // The empty name sorts before bob, so this row is at position 0.
    Control<QListWidget>(users.get(), "UserListBox")->setCurrentRow(0);
    ASSERT_EQ(SelectedName(users.get()), "");
    // The folder ghost exists and its name is valid. Only the missing user name makes OK refuse
    // the row and Delete leave the folder.
    ExpectRefusedAndRemovedWithoutFolder("without a name");
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"bob", "bob"}}));
    EXPECT_EQ(ReadFile(data / "ghost" / "Note.dm"), "someone's notes");
}

TEST_F(UsersTest, DamagedListIsReportedAndLeftAsItWas)
{
    // Static, because the reporter captures nothing and so could not reach a local variable. It
    // outlives the test body, hence the clear() before use.
    static std::vector<std::string> reports;
    reports.clear();
    SetAssertionReporter([](const std::string &message) { reports.push_back(message); });
    // As long as the list file that the first-run test finds with one user in it, so the length
    // alone does not give the damage away.
    const std::string damaged(108, '\x5A');
    WriteFile(UsersDM(), damaged);
    WriteFile(data / "Users.dat", "ZKMC");
    ShowUsers();
    // Taken out before the first assertion, so that a failing ASSERT cannot leave the reporter
    // installed for later tests.
    SetAssertionReporter(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    // rfind with position 0 tests for a prefix; the line number after it is left open, since it
    // changes with the source.
    EXPECT_EQ(reports[0].rfind("Assertion failed: lDMFunRet >= 0, file PIMUser.cpp, line ", 0), 0u) << reports[0];
    EXPECT_TRUE(Names(users.get()).isEmpty());
    EXPECT_FALSE(Control<QPushButton>(users.get(), "OKButton")->isEnabled());
    // The file must stay byte for byte as it was, not be replaced by a new empty list.
    EXPECT_EQ(ReadFile(UsersDM()), damaged);
    EXPECT_FALSE(fs::exists(data / "Users.ndx"));
}

// A new user whose desktop speaks Chinese: LANG alone says so.
class ChineseUsersTest : public UsersTest {
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        // Only variables that are set get saved, as getenv returns null for the others. The copies
        // are needed because setenv and unsetenv may invalidate the pointer from getenv.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char *value = std::getenv(name))
                saved.emplace_back(name, value);
        // LC_ALL and LC_MESSAGES take precedence over LANG, so either of them would hide the value
        // set below.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "zh_CN.UTF-8", 1);
    }
    void TearDown() override
    {
        // All three are unset first, so that one which was not set before the test is unset again;
        // the loop after it brings back the saved values.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(name);
        for (const auto &[name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }

    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(ChineseUsersTest, NameDialogRefusesInChinese)
{
    // The three kinds of refusal. In the second the same string serves as text and caption; in the
    // third the caption is the dialog's own title, as the text is a built-in one.
    const struct {
        const char *name;
        const char *text;
        const char *caption;
    } cases[] = {
        {"a:b", "使用者名称不能包含下列字符：/ \\ * ? \" < > | :", "使用者名称无效：名称不能以“.”开头"},
        {".bob", "使用者名称无效：名称不能以“.”开头", "使用者名称无效：名称不能以“.”开头"},
        {"b\xC3\xB6rk", "使用者名称中含有无法存入使用者列表的字符，请改用其他字符。", "新增使用者"},
    };
    // A new dialog and a new script for each case, so the count of boxes starts at zero every
    // time.
    for (const auto &c : cases) {
        TModifyUser dialog;
        dialog.setWindowTitle(QString::fromUtf8("新增使用者"));
        dialog.show();
        DialogScript script;
        EnterName(&dialog, QString::fromUtf8(c.name));
        Click(&dialog, "OK");
        ASSERT_EQ(script.Shown().size(), 1u) << c.name;
        EXPECT_EQ(script.Shown()[0].text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(script.Shown()[0].caption, QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(Control<QPushButton>(&dialog, "Cancel")->text(), QString::fromUtf8("取消"));
    }
}

TEST_F(ChineseUsersTest, UsersDialogRefusesInChinese)
{
    AddUser("alice");
    WriteFile(data / "bob", "a file, not a folder");
    for (int n = 0; n <= 999; ++n)
        fs::create_directory(data / ("bob_" + std::to_string(n)));
    ShowUsers();
    EXPECT_EQ(users->windowTitle(), QString::fromUtf8("使用者"));
    DialogScript script;
    // Two boxes come of this: alice is refused as in use and the name is asked for again; bob
    // passes, but no folder name is free for him.
    AddThroughDialog({"alice", "bob"});
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].text,
              QString::fromUtf8("该名称已在使用者列表中，或已有同名的文件夹。请输入其他名称。"));
    EXPECT_EQ(script.Shown()[0].caption, QString::fromUtf8("名称已被使用"));
    EXPECT_EQ(script.Shown()[1].text, QString::fromUtf8("无法为使用者“bob”建立文件夹，因此未新增该使用者。"));

    // The same script goes on counting: 2 is the refusal of OK, 3 the delete question and 4 the
    // notice after the delete, five boxes in all.
    AddRow("eve", "../outside");
    ShowUsers("eve");
    Click(users.get(), "OKButton");
    script.Answer(MessageAnswer::Yes);
    Click(users.get(), "DeleteButton");
    ASSERT_EQ(script.Shown().size(), 5u);
    // The first line that both messages share. The second line tells what followed: OK could not
    // open the user, Delete removed the row but no folder.
    const QString bad = QString::fromUtf8("使用者列表中记录的使用者“eve”的文件夹“../outside”不是有效的文件夹名称。");
    EXPECT_EQ(script.Shown()[2].text, bad + '\n' + QString::fromUtf8("无法打开该使用者。"));
    EXPECT_EQ(script.Shown()[3].text, QString::fromUtf8("确定要删除所选使用者及其全部资料吗？"));
    EXPECT_EQ(script.Shown()[4].text, bad + '\n' + QString::fromUtf8("该使用者已从列表中移除，但没有删除任何文件夹。"));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{{"alice", "alice"}}));
}

} // namespace
