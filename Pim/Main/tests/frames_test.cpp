// The contract between the main window and its module frames, seen from a
// frame that writes down every action the window runs.
#include "Pim/Main/Main.h"

#include "Pim/Main/tests/RecordingFrame.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QToolButton>

namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::string>;

class FramesTest : public RecordingFixture {
protected:
    QAction *Item(const char *name) { return Control<QAction>(form.get(), name); }
    QToolButton *Button(const char *name) { return Control<QToolButton>(form.get(), name); }

    // Visible and enabled frames, by module number.
    std::vector<int> ShownFrames() const
    {
        std::vector<int> shown;
        for (int module = 1; module <= 6; ++module) {
            TModuleFrame *frame = form->Frame(module);
            // Visible and enabled have to agree for each frame: a hidden frame left enabled could
            // still answer its shortcuts, and a visible one left disabled would take no input.
            EXPECT_EQ(frame->isVisible(), frame->isEnabled()) << module;
            if (frame->isVisible())
                shown.push_back(module);
        }
        return shown;
    }
};

TEST_F(FramesTest, AtStartTheStoredModuleIsEnteredWithItsFoldersSetFirst)
{
    Open(PIM_ADDRESS);
    // The log holds actions in the order they ran, so this also proves that the folders are set
    // before Start. The number in a line is the module's, 6 for the address book.
    EXPECT_EQ(TakeFrameLog(), (Log{SetUpLine(PIM_ADDRESS, "bob"), "Start 6"}));
    EXPECT_EQ(form->CurrentModule, PIM_ADDRESS);
    EXPECT_EQ(ShownFrames(), std::vector<int>{PIM_ADDRESS});
    EXPECT_TRUE(Button("AddressButton")->isChecked());
    // Entering makes the user's folder, never a module folder but the schedule's.
    EXPECT_TRUE(fs::is_directory(data / "bob"));
    EXPECT_FALSE(fs::exists(data / "bob" / "Address"));
}

TEST_F(FramesTest, EveryWayOfChoosingAModuleEndsTheCurrentOneFirst)
{
    const struct {
        PIMModule module;
        Qt::Key key;
        const char *button;
        const char *item;
    } modules[] = {
        {PIM_NOTE, Qt::Key_F5, "NoteButton", "Note"},        {PIM_SCHEDULE, Qt::Key_F6, "ScheduleButton", "Schedule"},
        {PIM_MONEY, Qt::Key_F4, "MoneyButton", "Money"},     {PIM_TODO, Qt::Key_F7, "TodoButton", "Todo"},
        {PIM_EMAIL, Qt::Key_F3, "EmailButton", "Email"},     {PIM_ADDRESS, Qt::Key_F2, "AddressButton", "Address"},
    };
    Open(PIM_ADDRESS);
    // Qt fires a shortcut only in the active window; without this the simulated keys could be
    // lost.
    QApplication::setActiveWindow(form.get());
    // Follows the module that the next End line must name. It starts as the one opened, so the
    // first choice logs End 6 and then Start 1.
    int current = PIM_ADDRESS;
    for (const auto &m : modules) {
        const std::string number = std::to_string(m.module);
        // Three ways in a row for the same module: the first switches to it and the other two
        // choose it while it is already current. Those must run End, SetUp and Start again and not
        // be skipped, so for Note they log End 1 before Start 1.
        const std::function<void()> ways[] = {
            [&] { QTest::keyClick(form.get(), m.key); },
            [&] { QTest::mouseClick(Button(m.button), Qt::LeftButton); },
            [&] { Item(m.item)->trigger(); },
        };
        for (const auto &choose : ways) {
            // Takes out what was logged so far, so that the comparison below sees the lines of
            // this one choice.
            TakeFrameLog();
            choose();
            EXPECT_EQ(TakeFrameLog(), (Log{"End " + std::to_string(current), SetUpLine(m.module, "bob"),
                                           "Start " + number}))
                << m.item;
            current = m.module;
            EXPECT_EQ(form->CurrentModule, m.module);
            EXPECT_EQ(ShownFrames(), std::vector<int>{m.module});
            EXPECT_TRUE(Button(m.button)->isChecked());
        }
    }
}

TEST_F(FramesTest, TheScheduleFolderIsMadeOnEntryAndNoOther)
{
    Open(PIM_NOTE);
    // SelSchedule is a second item that leads to the module, beside the one named Schedule.
    Item("SelSchedule")->trigger();
    EXPECT_TRUE(fs::is_directory(data / "bob" / "Schedule"));
    for (const char *other : {"Note", "Money", "Todo", "Email", "Address"}) {
        Item(other)->trigger();
        EXPECT_FALSE(fs::exists(data / "bob" / other)) << other;
    }
}

TEST_F(FramesTest, PickingTheCurrentUserAgainReloadsTheModule)
{
    Open(PIM_TODO);
    TakeFrameLog();
    QComboBox *users = Control<QComboBox>(form.get(), "UsersComboBox");
    // QComboBox emits activated only for a choice by the user, so the test sends it by hand. The
    // index has not changed, and the reload must come all the same.
    emit users->activated(users->currentIndex());
    EXPECT_EQ(TakeFrameLog(), (Log{"End 4", SetUpLine(PIM_TODO, "bob"), "Start 4"}));
}

TEST_F(FramesTest, AUserSwitchReloadsTheModuleWithTheNewUsersFolder)
{
    AddUser("bob");
    // Carol's folder differs from her name, so the log line shows that the frame is given the
    // folder and not the user name.
    AddUser("carol", "carol_0");
    Open(PIM_MONEY);
    TakeFrameLog();
    QComboBox *users = Control<QComboBox>(form.get(), "UsersComboBox");
    // setCurrentIndex alone changes the shown entry without emitting activated; the window
    // switches users on the signal that follows.
    users->setCurrentIndex(users->findText("carol"));
    emit users->activated(users->currentIndex());
    EXPECT_EQ(TakeFrameLog(), (Log{"End 3", SetUpLine(PIM_MONEY, "carol_0"), "Start 3"}));
    EXPECT_EQ(form->UserName, "carol");
    EXPECT_EQ(form->UserFolder, "carol_0");
}

TEST_F(FramesTest, InsertAndDeleteKeysButtonsAndItemsEachTriggerTheFrameOnce)
{
    Open(PIM_NOTE);
    QApplication::setActiveWindow(form.get());
    TakeFrameLog();
    QTest::keyClick(form.get(), Qt::Key_Insert);
    // Exactly one line is expected: a key bound to both the item and the button would be ambiguous
    // or run the action twice.
    EXPECT_EQ(TakeFrameLog(), Log{"New 1"});
    QTest::keyClick(form.get(), Qt::Key_Delete);
    EXPECT_EQ(TakeFrameLog(), Log{"Delete 1"});
    for (const char *button : {"NewButton", "OpenButton", "DeleteButton"})
        QTest::mouseClick(Button(button), Qt::LeftButton);
    EXPECT_EQ(TakeFrameLog(), (Log{"New 1", "Edit 1", "Delete 1"}));
    for (const char *item : {"New", "Edit", "Delete"})
        Item(item)->trigger();
    EXPECT_EQ(TakeFrameLog(), (Log{"New 1", "Edit 1", "Delete 1"}));
}

TEST_F(FramesTest, AFrameActionsStateIsFollowedByItsButtonAndItem)
{
    Open(PIM_NOTE);
    // The three names do not all match: the frame's Edit action goes with the Edit item but with
    // the button named OpenButton.
    const struct {
        QAction *frameAction;
        const char *item;
        const char *button;
    } triples[] = {{form->Frame(PIM_NOTE)->New, "New", "NewButton"},
                   {form->Frame(PIM_NOTE)->Edit, "Edit", "OpenButton"},
                   {form->Frame(PIM_NOTE)->Delete, "Delete", "DeleteButton"}};
    for (const auto &t : triples) {
        EXPECT_TRUE(Item(t.item)->isEnabled());
        t.frameAction->setEnabled(false);
        EXPECT_FALSE(Item(t.item)->isEnabled()) << t.item;
        EXPECT_FALSE(Button(t.button)->isEnabled()) << t.button;
        TakeFrameLog();
        // trigger() on a disabled QAction does nothing, so the empty log shows that the item is
        // really off and does not pass the call on to the frame.
        Item(t.item)->trigger();
        EXPECT_TRUE(TakeFrameLog().empty()) << t.item;
        t.frameAction->setEnabled(true);
        EXPECT_TRUE(Item(t.item)->isEnabled()) << t.item;
        EXPECT_TRUE(Button(t.button)->isEnabled()) << t.button;
    }
}

TEST_F(FramesTest, TheRecordActionsFollowTheCurrentFrameOnly)
{
    Open(PIM_NOTE);
    TModuleFrame *note = form->Frame(PIM_NOTE);
    Item("SelTodo")->trigger();
    TakeFrameLog();
    Item("New")->trigger();
    EXPECT_EQ(TakeFrameLog(), Log{"New 4"});
    form->Frame(PIM_TODO)->Edit->setEnabled(false);
    EXPECT_FALSE(Item("Edit")->isEnabled());
    note->Edit->setEnabled(false);
    note->Edit->setEnabled(true);
    EXPECT_FALSE(Item("Edit")->isEnabled());
}

TEST_F(FramesTest, ClosingEndsTheModuleOnce)
{
    Open(PIM_EMAIL);
    TakeFrameLog();
    EXPECT_TRUE(CloseForm());
    // One End line only: closing must not end the module a second time while the form is torn
    // down.
    EXPECT_EQ(TakeFrameLog(), Log{"End 5"});
    EXPECT_EQ(ShownFrames(), std::vector<int>{});
}

TEST_F(FramesTest, AStoredNumberThatNamesNoModuleShowsNoFrame)
{
    // 0 and 7 lie just outside the modules 1 to 6; -1 is the value the window itself uses for
    // none, and 300 does not fit in one byte.
    for (int16_t stored : {0, 7, -1, 300}) {
        Open(stored);
        EXPECT_TRUE(TakeFrameLog().empty()) << stored;
        EXPECT_EQ(form->CurrentModule, -1);
        EXPECT_EQ(ShownFrames(), std::vector<int>{});
        EXPECT_FALSE(Item("New")->isEnabled());
        EXPECT_TRUE(CloseForm());
        // No frame was started, so closing has none to end.
        EXPECT_TRUE(TakeFrameLog().empty()) << stored;
        const std::vector<uint8_t> bytes = PimDatBytes();
        // Guards the two reads below. Bytes 52 and 53 hold the module as a 16-bit number, and FF
        // FF is -1, so the bad number read at start is replaced on closing.
        ASSERT_EQ(bytes.size(), 54u);
        EXPECT_EQ(bytes[52], 0xFF);
        EXPECT_EQ(bytes[53], 0xFF);
    }
}

// Runs on the program's own frames, where the tests above use recording ones.
class ProgramFramesTest : public LorvaneFixture {};

TEST_F(ProgramFramesTest, EachModuleHasAFrameNamedAsTheWindowCallsIt)
{
    OpenForm(PIM_NOTE);
    // One row per module in number order, read as names[module - 1]: Schedule is module 2 and
    // stands at index 1. The columns are the frame's object name, its SetUp, Start and End
    // actions, and its class.
    const char *names[][5] = {
        {"PIMNote", "SetNote", "NoteStart", "NoteEnd", "TNote"},
        {"PIMSchedule", "SetSchedule", "ScheduleStart", "ScheduleEnd", "TSchedule"},
        {"PIMMoney", "SetMoney", "MoneyStart", "MoneyEnd", "TMoney"},
        {"PIMTodo", "SetTodo", "TodoStart", "TodoEnd", "TTodo"},
        {"PIMEmail", "SetEmail", "EmailStart", "EmailEnd", "TEmail"},
        {"PIMAddress", "SetAddress", "AddressStart", "AddressEnd", "TAddress"},
    };
    for (int module = 1; module <= 6; ++module) {
        TModuleFrame *frame = form->Frame(module);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame, form->findChild<TModuleFrame *>(names[module - 1][0]));
        EXPECT_EQ(frame->Module(), module);
        EXPECT_EQ(frame->SetUp->objectName(), names[module - 1][1]);
        EXPECT_EQ(frame->Start->objectName(), names[module - 1][2]);
        EXPECT_EQ(frame->End->objectName(), names[module - 1][3]);
        // Every module has its own frame.
        EXPECT_STREQ(frame->metaObject()->className(), names[module - 1][4]);
        // Selecting comes before the checks below because the folder and the state of the record
        // actions are those of an entered module.
        form->SelectModule(module);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->ModuleFolder, data / "bob" / PIMModuleFolder("", module));
        // On an empty folder a record can be added, except in the viewers of
        // what the sync program stores; there is none to edit or delete.
        const bool viewer = module == PIM_MONEY || module == PIM_EMAIL;
        EXPECT_EQ(Control<QAction>(form.get(), "New")->isEnabled(), !viewer) << module;
        for (const char *record : {"Edit", "Delete"})
            EXPECT_FALSE(Control<QAction>(form.get(), record)->isEnabled()) << module << record;
    }
    // The numbers on either side of the range give null, so a caller with an unchecked module
    // number has to test the result.
    EXPECT_EQ(form->Frame(0), nullptr);
    EXPECT_EQ(form->Frame(7), nullptr);
}

} // namespace
