// The users box and Tool > Users: switching users, the users dialog opened
// from the window under the write lock, and what the window does after it.
#include "Pim/Main/Main.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Main/tests/RecordingFrame.h"
#include "Pim/Users/PIMUser.h"
#include "platform/namedlock.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QProcess>
#include <QTest>

namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::string>;

// Works the users box and the Users action of a real window, with DialogDriver answering the users
// dialog from inside its modal loop. Helpers change the user list behind the window's back, as
// another program would, and ask for the write lock from a separate process. The tests then
// compare the current user, the entries of the box and the logged frame calls. Drivers sit in
// their own blocks where a test needs a new one for a later dialog or must be done with it before
// the checks.
class UsersBoxTest : public RecordingFixture {
protected:
    QComboBox *Box() { return Control<QComboBox>(form.get(), "UsersComboBox"); }

    QStringList Entries()
    {
        QStringList entries;
        for (int i = 0; i < Box()->count(); ++i)
            entries << Box()->itemText(i);
        return entries;
    }

    // A person picks an entry of the box.
    void Pick(int index)
    {
        // Qt emits activated only for a choice made by a person, so setting the index is not
        // enough and the signal is sent by hand.
        Box()->setCurrentIndex(index);
        emit Box()->activated(index);
    }
    // The text must match an entry in full; findText gives -1 for one that is not in the box.
    void Pick(const QString &text) { Pick(Box()->findText(text)); }
    void PickEditUsers() { Pick(Box()->count() - 1); }

    // The exit code of flock -n on the desktop's write lock: 0 when it is free.
    static int FlockWriteLock()
    {
        // flock runs "true" while it holds the lock and lets go when that exits, so asking leaves
        // nothing locked. With -n it does not wait but exits with 1 when the lock is taken, even
        // if the holder is this test's own process.
        return QProcess::execute("flock", {"-n", QString::fromStdString((LockFolder() / LockFileName("PIMinModify")).string()),
                                           "true"});
    }

    // Removes a user from the list as another program would.
    static void RemoveListedUser(const std::string &name)
    {
        UserList list;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(list.Open());
        ASSERT_TRUE(list.Find(name));
        ASSERT_TRUE(list.DeleteCurrent());
    }

    // Gives a listed user another folder, as another program might.
    void MoveUserFolder(const std::string &name, const std::string &folder)
    {
        DMSession list;
        ASSERT_EQ(list.Open(data / USERS_DM_NAME), DMOpenResult::Opened);
        // Each record is made the current one by its position before its name is read, and the
        // path is written to that same record. The loop does not stop at a match, so every record
        // of that name is moved.
        for (WORD i = 0; i < DMGetRecordCount(list.Handle()); ++i) {
            ASSERT_GE(DMSeek(list.Handle(), i, DMSEEK_SET), 0);
            if (ReadCp936Field(list.Handle(), USER_NAME_FIELD) == name) {
                ASSERT_TRUE(WriteCp936Field(list.Handle(), USER_PATH_FIELD, folder));
            }
        }
        ASSERT_GE(DMFlush(list.Handle()), 0);
        // The list now names this folder, so it has to exist by the time the window reads the list
        // again.
        fs::create_directories(data / folder);
    }
};

TEST_F(UsersBoxTest, TheBoxListsTheUsersInNameOrderThenTheEditEntry)
{
    AddUser("carol");
    AddUser("alice");
    AddUser("bob");
    Open(PIM_NOTE);
    // The users were added as carol, alice, bob, so this order can't come from the order of
    // adding.
    EXPECT_EQ(Entries(), (QStringList{"alice", "bob", "carol", strings.Text(STR_EDIT_USERS_ENTRY)}));
    // The window's current user is selected, not simply the first entry.
    EXPECT_EQ(Box()->currentText(), "bob");
    EXPECT_FALSE(Box()->isEditable());
}

TEST_F(UsersBoxTest, PickingAnotherUserSwitchesToThatUser)
{
    AddUser("bob");
    AddUser("carol");
    Open(PIM_ADDRESS);
    TakeFrameLog();
    Pick("carol");
    EXPECT_EQ(form->UserName, "carol");
    // The old user's module is ended before it is set up on carol's folder.
    EXPECT_EQ(TakeFrameLog(), (Log{"End 6", SetUpLine(PIM_ADDRESS, "carol"), "Start 6"}));
    EXPECT_TRUE(CloseForm());
    // The file starts with the user name ended by a zero byte, so reading it as a C string yields
    // just the name. It is read after the close, which writes it.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(PimDatBytes().data())), "carol");
}

TEST_F(UsersBoxTest, AUserNoLongerListedRefillsTheBoxAndNothingElse)
{
    AddUser("bob");
    AddUser("carol");
    Open(PIM_ADDRESS);
    // Removed only after the window filled its box, so carol can still be picked there.
    RemoveListedUser("carol");
    TakeFrameLog();
    Pick("carol");
    EXPECT_EQ(form->UserName, "bob");
    EXPECT_EQ(form->UserFolder, "bob");
    // An empty log means the running module was neither ended nor set up again.
    EXPECT_TRUE(TakeFrameLog().empty());
    EXPECT_EQ(Entries(), (QStringList{"bob", strings.Text(STR_EDIT_USERS_ENTRY)}));
    EXPECT_EQ(Box()->currentText(), "bob");
}

TEST_F(UsersBoxTest, TheEditEntryOpensTheUsersDialogWhenPickedOrOnEnter)
{
    AddUser("bob");
    AddUser("carol");
    Open(PIM_NOTE);
    {
        DialogDriver driver;
        driver.When<TUsers>([](TUsers *users) {
            EXPECT_EQ(users->UserName, "bob");
            // Rows follow the order of the names: 0 is bob and 1 is carol.
            users->UserListBox->setCurrentRow(1);
            Click(users, "OKButton");
        });
        PickEditUsers();
    }
    EXPECT_EQ(form->UserName, "carol");
    EXPECT_EQ(Box()->currentText(), "carol");

    // Setting the index alone sends no activated signal, so no dialog opens until Return is
    // pressed. No driver is waiting at this point to answer one.
    Box()->setCurrentIndex(Box()->count() - 1);
    {
        DialogDriver driver;
        driver.When<TUsers>([](TUsers *users) {
            users->UserListBox->setCurrentRow(0);
            Click(users, "OKButton");
        });
        QTest::keyClick(Box(), Qt::Key_Return);
    }
    EXPECT_EQ(form->UserName, "bob");
    EXPECT_EQ(Box()->currentText(), "bob");
}

TEST_F(UsersBoxTest, AfterTheUsersDialogTheCurrentUsersFolderIsReadAgain)
{
    AddUser("bob");
    Open(PIM_TODO);
    TakeFrameLog();
    {
        DialogDriver driver;
        driver.When<TUsers>([this](TUsers *users) {
            // The folder changes while the dialog is open and bob stays chosen. The name is
            // therefore the same afterwards, and only reading the folder again can lead to the
            // reload expected below.
            MoveUserFolder("bob", "bob_9");
            Click(users, "OKButton");
        });
        Control<QAction>(form.get(), "Users")->trigger();
    }
    EXPECT_EQ(form->UserFolder, "bob_9");
    EXPECT_EQ(TakeFrameLog(), (Log{"End 4", SetUpLine(PIM_TODO, "bob_9"), "Start 4"}));
}

TEST_F(UsersBoxTest, TheUsersDialogHoldsTheWriteLockAndAReloadSentMeanwhileRunsOnceAfter)
{
    AddUser("bob");
    Open(PIM_NOTE);
    // The lock is free beforehand, so the 1 seen inside the dialog comes from the dialog's own
    // hold on it.
    ASSERT_EQ(FlockWriteLock(), 0);
    TakeFrameLog();
    {
        DialogDriver driver;
        driver.When<TUsers>([this](TUsers *users) {
            EXPECT_EQ(FlockWriteLock(), 1);
            Send(MsgSyncOK);
            Send(MsgSyncOK);
            EXPECT_TRUE(TakeFrameLog().empty());
            Click(users, "OKButton");
        });
        Control<QAction>(form.get(), "Users")->trigger();
    }
    // The postponed reload is queued, so events must run before the log is compared. Two messages
    // were sent, but one reload is expected.
    QCoreApplication::processEvents();
    EXPECT_EQ(FlockWriteLock(), 0);
    EXPECT_FALSE(IsPIMModifyLockHeld());
    EXPECT_EQ(TakeFrameLog(), (Log{"End 1", SetUpLine(PIM_NOTE, "bob"), "Start 1"}));
}

TEST_F(UsersBoxTest, WhileSyncingToolUsersOnlyTellsThatASyncRuns)
{
    AddUser("bob");
    Open(PIM_NOTE);
    Send(MsgSyncStarted);
    {
        DialogDriver driver;  // no users dialog
        Control<QAction>(form.get(), "Users")->trigger();
        PickEditUsers();
    }
    // One message for the action and one for the entry of the box: both ways to the dialog are
    // refused.
    ASSERT_EQ(script.Shown().size(), 2u);
    for (const ShownDialog &shown : script.Shown()) {
        EXPECT_EQ(shown.text, strings.Text(STR_SYNC_IN_PROGRESS));
        EXPECT_EQ(shown.caption, strings.Text(STR_PRODUCT_NAME));
    }
    EXPECT_EQ(Box()->currentText(), "bob");  // not left on the edit entry
    EXPECT_EQ(FlockWriteLock(), 0);

    Send(MsgSyncStopped);
    DialogDriver driver;
    // Once the sync has stopped, the same action is expected to open the users dialog again.
    driver.When<TUsers>([](TUsers *users) { Click(users, "OKButton"); });
    Control<QAction>(form.get(), "Users")->trigger();
}

TEST_F(UsersBoxTest, LeavingTheUsersDialogWithoutAChoiceClosesTheWindow)
{
    AddUser("bob");
    Open(PIM_NOTE);
    // With the old file gone, the one found below must have been written as the window closed.
    fs::remove(data / "Pim.dat");
    {
        DialogDriver driver;
        driver.When<TUsers>([](TUsers *users) { users->reject(); });
        Control<QAction>(form.get(), "Users")->trigger();
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(PimDatBytes().size(), 54u);
}

} // namespace
