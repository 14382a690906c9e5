// The desktop's main window under test, for its own tests and the modules'
// tests: a data folder of the test's own with users and Pim.dat, TPIMForm
// shown offscreen on a chosen module with every message box answered by a
// DialogScript, and the cable sync program's three messages delivered to it.
//
//   class NoteFrameTest : public LorvaneFixture {};
//   TEST_F(NoteFrameTest, ...)
//   {
//       TPIMForm &window = OpenForm(PIM_NOTE);   // user bob, shown on the notes
//       ... ListRows(Control<QTreeView>(window.Frame(PIM_NOTE), "NoteView")) ...
//       Send(MsgSyncOK);                         // as the sync program would
//   }
//
// The form gets no session bus: tests run side by side on one bus, and a
// message another test sends must not reach this form. Send hands a message
// to the form's subscription of that exact text instead.
#ifndef PIM_MAIN_TESTS_LORVANEFIXTURE_H
#define PIM_MAIN_TESTS_LORVANEFIXTURE_H

#include "Pim/Data/ModifyLog.h"
#include "Pim/Main/Main.h"
#include "dm/dm.h"
#include "Pim/Main/ModuleFrames.h"
#include "Pim/Frame/SyncMessages.h"
#include "Pim/Users/PIMString.h"
#include "platform/dialogscript.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/TestFolders.h"

#include <QAction>
#include <QTreeView>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// One field of a record a test stores: its number and the bytes written
// (a text with its NUL when it has one).
struct FieldBytes {
    WORD field;
    std::string bytes;
};

// The bytes of a number as the engine stores it (host order).
template <class Number>
std::string NumberBytes(Number value)
{
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

// A text as a field of that length holds it: with its NUL when that fits,
// else filling the field.
inline std::string TextBytes(const std::string &text, size_t fieldLength)
{
    return text.size() < fieldLength ? text + '\0' : text;
}

// Appends records to table (made from schema when missing), as the sync
// program would.
void AppendRecords(const std::filesystem::path &table, std::span<const DMField> schema,
                   const std::vector<std::vector<FieldBytes>> &records);

class QComboBox;
class QTreeView;

// What a frame's list shows, read through the list's model: one line per
// row, its columns joined by "|"; the texts of one column, row by row.
std::vector<std::string> ListRows(const QTreeView *view);
std::vector<std::string> ListColumn(const QTreeView *view, int column);
// A mouse press on a row of a frame's list (-1: below the last row).
void PressRow(QTreeView *view, int row);
// A click on the header of a frame's list's column.
void ClickHeader(QTreeView *view, int column);
// A person's pick of a box's entry at index.
void PickEntry(QComboBox *box, int index);
// The texts of a box's entries.
std::vector<std::string> BoxTexts(const QComboBox *box);

class LorvaneFixture : public ::testing::Test {
protected:
    // English texts, a QApplication, no session bus, no sync running;
    // assertion messages are kept for Assertions() instead of shown.
    LorvaneFixture();
    ~LorvaneFixture() override;

    // The assertion messages reported since the test began.
    static const std::vector<std::string> &Assertions();

    // Adds a user to Users.dm as the sync program does (folder: the name
    // when empty) and makes the user's folder when the name may be one.
    void AddUser(const std::string &name, const std::string &folder = {});
    // Writes Pim.dat as the desktop does.
    void WritePimDat(const std::string &name, const std::string &folder, int32_t height, int32_t width,
                     int16_t module);
    std::vector<uint8_t> PimDatBytes() const;

    // Constructs the window from what the data folder holds, as the program
    // does at start, and shows it unless it ended at once. Modal dialogs
    // (the users dialog) are the caller's, through a DialogDriver.
    TPIMForm &StartForm(const ModuleFrameTable &frames = ProgramModuleFrames());
    // The window for user "bob" (added when missing) on module, 600 x 400.
    TPIMForm &OpenForm(int module, const ModuleFrameTable &frames = ProgramModuleFrames());
    // Closes the window as a person would; true when it closed.
    bool CloseForm();

    // Hands one of MsgSyncStarted, MsgSyncStopped, MsgSyncOK to the window
    // as its arrival would (a test failure when the window does not listen
    // for exactly that text).
    void Send(const char *message);

    TestFolders folders;
    std::filesystem::path data;  // the data folder, made
    DialogScript script;
    PIMSTRING strings;
    std::unique_ptr<TPIMForm> form;

private:
    std::optional<std::string> m_bus;
};

// Rows of a module folder's Modify.dm in storage order; none when there is
// no file.
std::vector<ModifyEntry> ReadLogRows(const std::filesystem::path &moduleFolder);
// The same rows as (kind, record id) pairs.
std::vector<std::pair<uint32_t, uint32_t>> ReadLogPairs(const std::filesystem::path &moduleFolder);
// Adds rows to a module folder's Modify.dm (folder and file made when
// missing), as the sync program or an earlier change would.
void StoreLogRows(const std::filesystem::path &moduleFolder, const std::vector<ModifyEntry> &rows);
// Writes a module folder's Group.grp (folder made when missing) with these
// slots named and every other slot empty, as the handheld could have sent it.
void StoreGroups(const std::filesystem::path &moduleFolder,
                 const std::vector<std::pair<unsigned, std::string>> &namedSlots);

// Runs action and acts on the modal Dialog it opens; a dialog still open
// afterwards is cancelled. A test failure when no such dialog opens.
template <class Dialog>
void RunDialog(QAction *action, const std::function<void(Dialog *)> &act)
{
    DialogDriver driver;
    bool shown = false;
    driver.When<Dialog>([&](Dialog *dialog) {
        shown = true;
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    action->trigger();
    EXPECT_TRUE(shown) << "no " << Dialog::staticMetaObject.className();
}

// Waits for another program to bring something about (a file it writes, a
// lock it takes): there is no event to wait on across programs, so it looks
// every 20 ms while the event loop runs. False after 20 s.
bool WaitUntil(const std::function<bool()> &done);

#endif
