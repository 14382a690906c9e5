// The sync program's three messages: closing during a sync only minimises,
// "it's OK" reloads, refreshes the users and restores the window, and a
// reload waits for a change under way or an open dialog.
#include "Pim/Main/Main.h"

#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Main/PIMSettings.h"
#include "Pim/Main/tests/RecordingFrame.h"
#include "platform/windowpresence.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QTest>

namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::string>;

// Drives a whole window through RecordingFixture: a test opens a module, sends sync messages or
// closes the window, then compares the lines the frames logged with those it expects. A bare
// TakeFrameLog() before the step under test drops earlier lines, so the comparison covers that
// step alone. Messages that arrive while a dialog is open are checked from inside the dialog, and
// Settle() then lets the postponed work run.
class SyncMessagesTest : public RecordingFixture {
protected:
    QStringList Users()
    {
        QStringList names;
        QComboBox *box = Control<QComboBox>(form.get(), "UsersComboBox");
        // The last entry is the one for editing users, so it is left out; an empty box gives an
        // empty list.
        for (int i = 0; i + 1 < box->count(); ++i)
            names << box->itemText(i);
        return names;
    }

    // Lets queued work run.
    static void Settle() { QCoreApplication::processEvents(); }
};

TEST_F(SyncMessagesTest, WhileSyncingClosingEndsTheModuleWritesPimDatAndOnlyMinimises)
{
    Open(PIM_ADDRESS);
    // A size set by hand lets the check of Pim.dat below tell the normal size from that of the
    // minimised window.
    form->resize(640, 420);
    Send(MsgSyncStarted);
    EXPECT_TRUE(Syncing);
    TakeFrameLog();
    EXPECT_FALSE(CloseForm());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isMinimized());
    EXPECT_EQ(TakeFrameLog(), Log{"End 6"});
    const PIMSettings written = *ReadPIMSettings(data / "Pim.dat");
    EXPECT_EQ(written.width, 640);
    EXPECT_EQ(written.height, 420);
    EXPECT_EQ(written.module, PIM_ADDRESS);

    // A second close finds the module ended already.
    EXPECT_FALSE(CloseForm());
    EXPECT_TRUE(TakeFrameLog().empty());
}

TEST_F(SyncMessagesTest, ItsOkRestoresTheWindowWithTheModuleAndTheUsersAddedMeanwhile)
{
    Open(PIM_ADDRESS);
    Send(MsgSyncStarted);
    EXPECT_FALSE(CloseForm());
    // The box was filled before carol existed, so she can only appear in it through the refresh
    // that the message causes.
    AddUser("carol");  // the sync program adds the handheld's user
    TakeFrameLog();
    Send(MsgSyncOK);
    EXPECT_FALSE(Syncing);
    EXPECT_FALSE(form->isMinimized());
    // There is no "End 6" here, because the refused close had already ended the module; it is only
    // set up and started again.
    EXPECT_EQ(TakeFrameLog(), (Log{SetUpLine(PIM_ADDRESS, "bob"), "Start 6"}));
    EXPECT_TRUE(form->Frame(PIM_ADDRESS)->isVisible());
    EXPECT_EQ(Users(), (QStringList{"bob", "carol"}));
    EXPECT_EQ(Control<QComboBox>(form.get(), "UsersComboBox")->currentText(), "bob");
    EXPECT_TRUE(CloseForm());
}

TEST_F(SyncMessagesTest, ItsOkReloadsAShownModule)
{
    Open(PIM_NOTE);
    TakeFrameLog();
    Send(MsgSyncOK);
    // A module still running is ended first, unlike one that a refused close has ended already.
    EXPECT_EQ(TakeFrameLog(), (Log{"End 1", SetUpLine(PIM_NOTE, "bob"), "Start 1"}));
}

TEST_F(SyncMessagesTest, AfterTheSyncEndsTheWindowClosesAgain)
{
    // Either message must end the syncing state. The text streamed after each check names the
    // message that failed.
    for (const char *end : {MsgSyncStopped, MsgSyncOK}) {
        Open(PIM_NOTE);
        Send(MsgSyncStarted);
        Send(end);
        EXPECT_FALSE(Syncing) << end;
        EXPECT_TRUE(CloseForm()) << end;
        EXPECT_FALSE(form->isVisible()) << end;
    }
}

TEST_F(SyncMessagesTest, AReloadWaitsForAnOpenEditorAndItsLockAndRunsOnceAfter)
{
    Open(PIM_NOTE);
    // The frame's New holds the write lock around a modal editor, as the
    // modules' editors do; the sync program refuses a link meanwhile.
    g_onNew = [this] {
        // The lock lives until the lambda returns, so it outlasts the editor. That makes the
        // message sent after exec() a case of its own: no dialog is open, but the lock is still
        // held.
        PIMModifyLock lock(form.get());
        ASSERT_TRUE(lock.Held());
        QDialog editor(form.get());
        editor.exec();
        Send(MsgSyncOK);  // still under the lock, the editor closed
        EXPECT_EQ(TakeFrameLog(), Log{});
    };
    TakeFrameLog();
    DialogDriver driver;
    driver.When<QDialog>([this](QDialog *editor) {
        Send(MsgSyncOK);
        Send(MsgSyncOK);
        // "New 1" was logged before the callback opened this editor. Taking it here is why the log
        // must be empty again at the end of the callback.
        EXPECT_EQ(TakeFrameLog(), Log{"New 1"});
        editor->accept();
    });
    Control<QAction>(form.get(), "New")->trigger();
    // Three messages were sent, two in the editor and one under the lock, yet a single reload
    // follows. The second Settle() shows that no further one is queued.
    Settle();
    EXPECT_EQ(TakeFrameLog(), (Log{"End 1", SetUpLine(PIM_NOTE, "bob"), "Start 1"}));
    Settle();
    EXPECT_TRUE(TakeFrameLog().empty());
}

TEST_F(SyncMessagesTest, AReloadWaitsForAnOpenMessageBoxOrDialog)
{
    Open(PIM_NOTE);
    TakeFrameLog();
    DialogDriver driver;
    // The answer is set up before exec(), which does not return until the dialog is closed.
    driver.When<QDialog>([this](QDialog *dialog) {
        Send(MsgSyncOK);
        EXPECT_TRUE(TakeFrameLog().empty());
        dialog->reject();
    });
    QDialog dialog(form.get());
    dialog.exec();
    Settle();
    EXPECT_EQ(TakeFrameLog(), (Log{"End 1", SetUpLine(PIM_NOTE, "bob"), "Start 1"}));
}

TEST_F(SyncMessagesTest, ARaiseRequestRestoresAMinimisedWindow)
{
    Open(PIM_NOTE);
    form->showMinimized();
    ASSERT_TRUE(form->isMinimized());
    WindowPresence *presence = form->findChild<WindowPresence *>();
    ASSERT_NE(presence, nullptr);
    presence->Raise();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SyncMessagesTest, TheWindowIsPresentUnderItsTitleWhileItExists)
{
    EXPECT_FALSE(IsWindowOpen("Lorvane"));
    Open(PIM_NOTE);
    EXPECT_TRUE(IsWindowOpen("Lorvane"));
    // Destroying the window, not merely hiding it, is what ends its presence.
    form.reset();
    EXPECT_FALSE(IsWindowOpen("Lorvane"));
}

} // namespace
