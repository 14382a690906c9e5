// The window's start: the user from Pim.dat or from the users dialog, the
// stored size and module, Pim.dat written back at close; and the window's
// menus and texts.
#include "Pim/Main/Main.h"

#include "Pim/Main/PIMSettings.h"
#include "Pim/Main/tests/LorvaneFixture.h"
#include "Pim/Users/AboutPIM.h"
#include "Pim/Users/PIMUser.h"
#include "dm/dm.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QToolButton>

namespace fs = std::filesystem;

namespace {

const std::string kZhangSan = "\xD5\xC5\xC8\xFD";  // 张三 in code page 936

// Starts the real main window on a data folder that each test fills itself. A test either lets the
// start run through alone or answers the users dialog that interrupts it.
class StartupTest : public LorvaneFixture {
protected:
    // Runs the start with the users dialog answered: OK on the user shown
    // at position, or closed without a choice (position -1). Records the
    // name the dialog was preset with.
    void StartThroughUsersDialog(int position)
    {
        // The dialog opens in the middle of StartForm, so its answer is registered first. Preset
        // and selected row are copied while it is open, because it is gone when StartForm returns.
        DialogDriver driver;
        driver.When<TUsers>([this, position](TUsers *users) {
            preset = users->UserName;
            selected = users->UserListBox->currentRow();
            if (position < 0) {
                users->reject();
                return;
            }
            users->UserListBox->setCurrentRow(position);
            Click(users, "OKButton");
        });
        StartForm();
    }

    std::vector<int> ShownFrames() const
    {
        std::vector<int> shown;
        // Asks modules 1 to 6 one by one, so comparing with a single number also proves that the
        // other five frames are hidden.
        for (int module = 1; module <= 6; ++module)
            if (form->Frame(module)->isVisible())
                shown.push_back(module);
        return shown;
    }

    std::string preset;
    // A list without a selection reports -1, so -2 means that the dialog never came up.
    int selected = -2;
};

TEST_F(StartupTest, TheStoredUserStartsOnTheStoredModuleAndCloseKeepsPimDatByteForByte)
{
    AddUser("bob");
    WritePimDat("bob", "bob", 400, 600, PIM_ADDRESS);
    // Closing writes Pim.dat again. With user, size and module unchanged it has to come out the
    // same, which is compared at the end.
    const std::vector<uint8_t> before = PimDatBytes();
    {
        DialogDriver driver;  // no dialog may come up
        StartForm();
    }
    ASSERT_FALSE(form->Terminated);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->UserName, "bob");
    EXPECT_EQ(form->UserFolder, "bob");
    // Pim.dat takes the height first and QSize the width, so 400 and 600 change places.
    EXPECT_EQ(form->size(), QSize(600, 400));
    EXPECT_EQ(ShownFrames(), std::vector<int>{PIM_ADDRESS});
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_TRUE(CloseForm());
    EXPECT_EQ(PimDatBytes(), before);
}

TEST_F(StartupTest, TheFolderComesFromTheUserListNeverFromPimDat)
{
    AddUser("bob");
    // The stored folder would lead out of the data folder. Only the name is used to look the user
    // up, and the folder comes from the list's row, so nothing named x appears next to the data.
    WritePimDat("bob", "../x", 400, 600, PIM_SCHEDULE);
    StartForm();
    ASSERT_FALSE(form->Terminated);
    EXPECT_EQ(form->UserFolder, "bob");
    EXPECT_TRUE(fs::is_directory(data / "bob" / "Schedule"));
    EXPECT_TRUE(CloseForm());
    EXPECT_FALSE(fs::exists(data.parent_path() / "x"));
    const PIMSettings written = *ReadPIMSettings(data / "Pim.dat");
    EXPECT_EQ(written.userName, "bob");
    // Closing writes the folder in use, so the wrong one is gone from the file after a single run.
    EXPECT_EQ(written.userFolder, "bob");
    EXPECT_EQ(written.height, 400);
    EXPECT_EQ(written.width, 600);
    EXPECT_EQ(written.module, PIM_SCHEDULE);
}

TEST_F(StartupTest, WithoutPimDatTheUsersDialogPicksTheUserAndTheNotesAreShown)
{
    AddUser("alice");
    AddUser("bob");
    // Row 1 is bob, as the users are shown in this order. With no stored module the window opens
    // on the notes.
    StartThroughUsersDialog(1);
    ASSERT_FALSE(form->Terminated);
    EXPECT_EQ(form->UserName, "bob");
    EXPECT_EQ(form->CurrentModule, PIM_NOTE);
    EXPECT_EQ(ShownFrames(), std::vector<int>{PIM_NOTE});
    EXPECT_TRUE(CloseForm());
    const std::vector<uint8_t> bytes = PimDatBytes();
    ASSERT_EQ(bytes.size(), 54u);
    // The length is given because the string would otherwise end before the NUL, which is part of
    // what is checked.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("bob\0", 4));
    EXPECT_EQ(std::string(bytes.begin() + 20, bytes.begin() + 24), std::string("bob\0", 4));
    // The module is the last field, two bytes from 52 with the low one first, and the notes are
    // module 1.
    EXPECT_EQ(bytes[52], 0x01);
    EXPECT_EQ(bytes[53], 0x00);
}

TEST_F(StartupTest, WhatDoesNotNameAListedUserExactlyLeadsToTheUsersDialog)
{
    const std::string sixteen = "abcdefghijklmnop";
    // An unreadable file and an empty name both preset the dialog with nothing. A name that could
    // be read but is not listed is passed on, so the dialog receives "dave" or the name ending in
    // 2.
    const struct {
        const char *what;
        std::function<void()> arrange;
        std::string preset;
    } cases[] = {
        {"no Pim.dat", [] {}, ""},
        {"53 bytes", [this] {
             WritePimDat("bob", "bob", 400, 600, 6);
             std::vector<uint8_t> bytes = PimDatBytes();
             bytes.pop_back();
             WriteBytes(data / "Pim.dat", bytes);
         }, ""},
        {"55 bytes", [this] {
             WritePimDat("bob", "bob", 400, 600, 6);
             std::vector<uint8_t> bytes = PimDatBytes();
             bytes.push_back(0);
             WriteBytes(data / "Pim.dat", bytes);
         }, ""},
        {"empty name", [this] { WritePimDat("", "bob", 400, 600, 6); }, ""},
        {"deleted user", [this] { WritePimDat("dave", "dave", 400, 600, 6); }, "dave"},
        // The index compares 16 bytes: the search finds the listed name,
        // which is still another user.
        {"same first 16 bytes", [&] { WritePimDat(sixteen + "2", "x", 400, 600, 6); },
         sixteen + "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts on an empty data folder, so a Pim.dat from the case before cannot reach
        // the next.
        fs::remove_all(data);
        fs::create_directories(data);
        AddUser("bob");
        AddUser(sixteen + "1", "sixteen");
        c.arrange();
        StartThroughUsersDialog(-1);
        // Closing the dialog without a choice ends the start. It does not fall back to one of the
        // listed users.
        EXPECT_TRUE(form->Terminated);
        EXPECT_EQ(preset, c.preset);
        EXPECT_EQ(selected, 0);  // a preset that is not listed selects the first user
    }
}

TEST_F(StartupTest, PimDatWithoutAUserListIsNotReadAndTheUsersDialogComes)
{
    WritePimDat("bob", "bob", 400, 600, 6);
    StartThroughUsersDialog(-1);
    EXPECT_TRUE(form->Terminated);
    // Pim.dat does name bob, so the empty preset shows that the file is not looked at when there
    // is no list. With a list, an unknown name would have been preset.
    EXPECT_EQ(preset, "");
}

TEST_F(StartupTest, ARowWhoseFolderMayNotBeUsedIsNotStarted)
{
    // The name matches its row exactly, but the row's folder points outside the data folder. The
    // start treats this like an unknown user and asks; it neither uses the folder nor makes it.
    AddUser("bob", "../x");
    WritePimDat("bob", "bob", 400, 600, 6);
    StartThroughUsersDialog(-1);
    EXPECT_TRUE(form->Terminated);
    EXPECT_FALSE(fs::exists(data.parent_path() / "x"));
}

TEST_F(StartupTest, NoUserChosenOnAFirstRunEndsWithNothingMade)
{
    StartThroughUsersDialog(-1);
    EXPECT_TRUE(form->Terminated);
    EXPECT_FALSE(form->isVisible());
    // The window is destroyed before the folder is listed, so the check also covers whatever its
    // end might write.
    form.reset();
    // Only the user list the dialog opened: no Pim.dat, no folder.
    EXPECT_EQ(FolderEntries(data), (std::vector<std::string>{"Users.dat", "Users.dm"}));
}

TEST_F(StartupTest, AChineseUserIsStoredInCodePage936)
{
    AddUser(kZhangSan);
    StartThroughUsersDialog(0);
    ASSERT_FALSE(form->Terminated);
    // The folder on disk has the name in UTF-8, while Pim.dat and the window's UserName keep the
    // code page bytes. The two forms must not be mixed.
    EXPECT_TRUE(fs::is_directory(data / "张三"));
    EXPECT_EQ(Control<QComboBox>(form.get(), "UsersComboBox")->currentText(), QString::fromUtf8("张三"));
    EXPECT_TRUE(CloseForm());
    const std::vector<uint8_t> bytes = PimDatBytes();
    ASSERT_EQ(bytes.size(), 54u);
    const std::vector<uint8_t> name{0xD5, 0xC5, 0xC8, 0xFD, 0x00};
    // Two characters take four bytes, and the fifth is the NUL that ends the field. The folder
    // field from byte 20 holds the same.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5), name);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 25), name);

    // And it starts again from what was written.
    StartForm();
    ASSERT_FALSE(form->Terminated);
    EXPECT_EQ(form->UserName, kZhangSan);
}

TEST_F(StartupTest, TheStoredSizeIsKeptBetweenTheLeastSizeAndTheScreen)
{
    // The upper limit depends on the display the tests run on, so it is asked for here and not
    // written as a number.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Height and width are limited one by one: in the last case 300 is kept while the width is cut
    // to the screen's. Too small and negative values both end at the least size, 460 wide and 125
    // high.
    const struct {
        int32_t height, width;
        QSize shown;
    } cases[] = {
        {400, 600, {600, 400}},
        {10, 10, {460, 125}},
        {-5, -70000, {460, 125}},
        {100000, 100000, screen},
        {300, 2000000000, {screen.width(), 300}},
    };
    AddUser("bob");
    for (const auto &c : cases) {
        WritePimDat("bob", "bob", c.height, c.width, PIM_NOTE);
        StartForm();
        EXPECT_EQ(form->size(), c.shown) << c.height << " x " << c.width;
        EXPECT_TRUE(CloseForm());
        // What is written at close is the size shown, so a value out of range is corrected in the
        // file after one run.
        const PIMSettings written = *ReadPIMSettings(data / "Pim.dat");
        EXPECT_EQ(QSize(written.width, written.height), c.shown);
    }
}

TEST_F(StartupTest, MenusAndLabelsTakeTheirTextsFromTheLanguageModule)
{
    // The window is opened on the notes, but the texts checked here belong to the whole window and
    // not to the module.
    OpenForm(PIM_NOTE);
    EXPECT_EQ(form->windowTitle(), strings.Text(STR_PRODUCT_NAME));
    const struct {
        const char *item;
        PIMStringId text;
    } items[] = {
        {"About", STR_MENU_ABOUT},   {"ZelkorHomePage", STR_MENU_HOME_PAGE}, {"Users", STR_MENU_USERS},
        {"Edit", STR_EDIT},          {"New", STR_NEW},                       {"Delete", STR_DELETE},
        {"Exit", STR_MENU_EXIT},     {"Export", STR_MENU_BACKUP},            {"Import", STR_MENU_RESTORE},
    };
    for (const auto &i : items)
        EXPECT_EQ(Control<QAction>(form.get(), i.item)->text(), strings.Text(i.text)) << i.item;
    const struct {
        const char *menu;
        PIMStringId text;
    } menus[] = {{"FileMenu", STR_MENU_FILE}, {"EditMenu", STR_EDIT}, {"ViewMenu", STR_MENU_VIEW},
                 {"ToolMenu", STR_MENU_TOOL}, {"HelpMenu", STR_MENU_HELP}};
    for (const auto &m : menus)
        EXPECT_EQ(Control<QMenu>(form.get(), m.menu)->title(), strings.Text(m.text)) << m.menu;
    const struct {
        const char *item;
        const char *button;
        const char *key;
        PIMStringId text;
    } modules[] = {
        {"Todo", "TodoButton", "F7", STR_MODULE_TODO},         {"Schedule", "ScheduleButton", "F6", STR_MODULE_SCHEDULE},
        {"Note", "NoteButton", "F5", STR_MODULE_NOTE},         {"Money", "MoneyButton", "F4", STR_MODULE_MONEY},
        {"Email", "EmailButton", "F3", STR_MODULE_EMAIL},      {"Address", "AddressButton", "F2", STR_MODULE_ADDRESS},
    };
    for (const auto &m : modules) {
        // In a menu, Qt shows what follows the tab in the shortcut column. This is text only; the
        // check on SelNote below looks at a shortcut that really reacts to F5. The button of the
        // same module has the name without the key.
        EXPECT_EQ(Control<QAction>(form.get(), m.item)->text(), strings.Text(m.text) + "\t" + m.key);
        EXPECT_EQ(Control<QToolButton>(form.get(), m.button)->text(), strings.Text(m.text));
    }
    EXPECT_EQ(Control<QLabel>(form.get(), "UsersLabel")->text(), strings.Text(STR_USERS));
    QComboBox *users = Control<QComboBox>(form.get(), "UsersComboBox");
    // The last entry of the box is not a user but the way to the users dialog, so code that walks
    // the entries must leave it out.
    EXPECT_EQ(users->itemText(users->count() - 1), strings.Text(STR_EDIT_USERS_ENTRY));
    EXPECT_EQ(Control<QAction>(form.get(), "SelNote")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(Control<QAction>(form.get(), "New")->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(Control<QAction>(form.get(), "Delete")->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST_F(StartupTest, BackupAndRestoreAreOfferedAndTheSyncCommandIsNot)
{
    OpenForm(PIM_NOTE);
    EXPECT_TRUE(Control<QAction>(form.get(), "Import")->isEnabled());
    EXPECT_TRUE(Control<QAction>(form.get(), "Export")->isEnabled());
    // The sync command and its button exist and are only hidden, so looking them up still works
    // and the button keeps its tip.
    EXPECT_FALSE(Control<QAction>(form.get(), "Sync1")->isVisible());
    EXPECT_FALSE(Control<QToolButton>(form.get(), "SyncBtn")->isVisible());
    EXPECT_EQ(Control<QToolButton>(form.get(), "SyncBtn")->toolTip(), "Quaylink");
    // The tips are compared with fixed English words, not with texts of the language module as the
    // menus are.
    EXPECT_EQ(Control<QToolButton>(form.get(), "NewButton")->toolTip(), "Add a New Record");
    EXPECT_EQ(Control<QToolButton>(form.get(), "OpenButton")->toolTip(), "Edit Record");
    EXPECT_EQ(Control<QToolButton>(form.get(), "DeleteButton")->toolTip(), "Delete a Record");
}

TEST_F(StartupTest, AboutShowsTheAboutBoxAndExitClosesTheWindow)
{
    OpenForm(PIM_NOTE);
    {
        // The trigger returns only when the about box has closed. The driver's scope ends there,
        // so it is no longer waiting when Exit is tried.
        DialogDriver driver;
        driver.When<TAboutForm>([](TAboutForm *about) { Click(about, "OKButton"); });
        Control<QAction>(form.get(), "About")->trigger();
    }
    EXPECT_TRUE(form->isVisible());
    Control<QAction>(form.get(), "Exit")->trigger();
    EXPECT_FALSE(form->isVisible());
    // Exit closes the window by the same path as any other close, so a whole Pim.dat is there
    // afterwards.
    EXPECT_EQ(PimDatBytes().size(), 54u);
}

} // namespace
