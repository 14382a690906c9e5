// The host's commands on the application's windows, in-process.
#include "outlook/host/HostCommands.h"

#include "outlook/model/Explorers.h"
#include "outlook/model/Inspectors.h"
#include "outlook/model/NoteItem.h"
#include "outlook/model/Store.h"
#include "outlook/model/TaskItem.h"
#include "outlook/model/tests/support/TestStore.h"

#include <gtest/gtest.h>

using namespace Outlook;

namespace {

class CommandsTest : public StoreTest {
protected:
    // Drops the quit flag of the result; tests that need it call RunHostCommand themselves.
    std::string Answer(const std::string &line) { return RunHostCommand(*app, line).answer; }

    // The note is saved before its id is returned, so a command that names the id can find it in
    // the store.
    std::string NewNote(const std::string &body)
    {
        auto note = Create<NoteItem>(olNoteItem);
        note->SetBody(body);
        note->Save();
        return note->EntryID();
    }
};

bool StartsWith(const std::string &text, const std::string &start)
{
    // Searching backwards from position 0 can match only at the very start, so the rest of a long
    // answer is not searched.
    return text.rfind(start, 0) == 0;
}

} // namespace

// The fixture opens no window, so each command here meets an application without inspectors and
// explorers.
TEST_F(CommandsTest, AWindowCommandWithoutItsWindowIsAnError)
{
    const struct {
        const char *line;
        const char *answer;
    } cases[] = {
        {"set Body x", "error: No inspector is open."},
        {"save", "error: No inspector is open."},
        {"deactivate", "error: No inspector is open."},
        {"close-inspector", "error: No inspector is open."},
        {"close-explorer", "error: No explorer is open."},
    };
    for (const auto &one : cases)
        EXPECT_EQ(Answer(one.line), one.answer) << one.line;
}

TEST_F(CommandsTest, WrongLinesAreErrorsThatChangeNothing)
{
    const std::string note = NewNote("x");
    EXPECT_TRUE(StartsWith(Answer("inspect nothing-here"), "error: There is no item nothing-here")) << Answer("inspect nothing-here");
    // The note does exist, so it is the path in front of its id that makes this an error.
    EXPECT_TRUE(StartsWith(Answer("inspect ../" + note), "error: There is no item"));
    EXPECT_TRUE(StartsWith(Answer("inspect"), "error: There is no item"));
    EXPECT_TRUE(StartsWith(Answer("bogus"), "error: Unknown command \"bogus\""));
    // Command names are case-sensitive: "inspect" with the same id is accepted further down.
    EXPECT_TRUE(StartsWith(Answer("Inspect " + note), "error: Unknown command"));
    // None of the refused lines above has opened an inspector on the way.
    EXPECT_EQ(app->Inspectors()->Count(), 0);
    HostCommandResult quit = RunHostCommand(*app, "quit now");
    // With a word after it, quit is refused as a whole: the flag that would end the host stays
    // false.
    EXPECT_FALSE(quit.quit);
    EXPECT_EQ(quit.answer, "error: quit takes nothing more.");
    // From here an inspector is open, so the errors that follow are about the lines themselves and
    // not about a missing window.
    EXPECT_TRUE(StartsWith(Answer("inspect " + note), "ok"));
    EXPECT_EQ(Answer("save now"), "error: save takes nothing more.");
    EXPECT_EQ(Answer("set"), "error: set takes PROPERTY VALUE.");
    // Importance is a settable property, but not of a note (class 44); the same line with a task
    // open succeeds in a later test.
    EXPECT_TRUE(StartsWith(Answer("set Importance 1"), "error: An item of class 44 has no property Importance"));
}

TEST_F(CommandsTest, QuitEndsTheHost)
{
    HostCommandResult result = RunHostCommand(*app, "quit");
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(result.answer, "ok quitting");
}

TEST_F(CommandsTest, AnInspectorIsOpenedEditedSavedDeactivatedAndClosed)
{
    const std::string entryId = NewNote("before");
    // Declared before the subscriptions whose handlers refer to it, so it is destroyed after them.
    std::vector<std::string> heard;
    Subscription opened = app->Inspectors()->OnNewInspector(
        [&](const std::shared_ptr<Inspector> &inspector) { heard.push_back("new " + inspector->CurrentItem()->EntryID()); });
    EXPECT_EQ(Answer("inspect " + entryId), "ok inspecting " + entryId + " (class 44)");
    auto inspector = app->Inspectors()->Active();
    ASSERT_TRUE(inspector);
    Subscription deactivated = inspector->OnDeactivate([&] { heard.push_back("deactivate"); });
    Subscription closed = inspector->OnClose([&] { heard.push_back("close"); });

    // The doubled backslash puts a backslash and an n into the command, which has to stay one
    // line. The command turns the pair into a line break, and the saved body reads back with CR
    // LF.
    EXPECT_EQ(Answer("set Body after the change\\nsecond line"), "ok Body set, not saved");
    // The item opened from the store still has the old body: set changes only the inspector's item
    // until save.
    EXPECT_EQ(Open<NoteItem>(entryId)->Body(), "before");
    EXPECT_EQ(Answer("deactivate"), "ok deactivated");
    EXPECT_EQ(Answer("save"), "ok saved " + entryId);
    EXPECT_EQ(Open<NoteItem>(entryId)->Body(), "after the change\r\nsecond line");
    EXPECT_EQ(Answer("close-inspector"), "ok inspector closed");
    EXPECT_EQ(app->Inspectors()->Count(), 0);
    // One "deactivate" only: setting, saving and closing raise none of their own.
    const std::vector<std::string> expected = {"new " + entryId, "deactivate", "close"};
    EXPECT_EQ(heard, expected);
}

TEST_F(CommandsTest, TheCommandsGoToTheWindowOpenedLast)
{
    const std::string first = NewNote("first");
    auto task = Create<TaskItem>(olTaskItem);
    task->Save();
    EXPECT_TRUE(StartsWith(Answer("inspect " + first), "ok"));
    EXPECT_EQ(Answer("inspect " + task->EntryID()), "ok inspecting " + task->EntryID() + " (class 48)");
    EXPECT_EQ(Answer("set Importance 2"), "ok Importance set, not saved");
    // The refused value leaves the 2 set before it in place, which the saved task shows below.
    EXPECT_TRUE(StartsWith(Answer("set Importance high"), "error: ")) << "not a number";
    EXPECT_EQ(Answer("save"), "ok saved " + task->EntryID());
    EXPECT_EQ(Open<TaskItem>(task->EntryID())->Importance(), 2);
    // With the task's inspector gone the note's, opened earlier, is the current one again, so the
    // next set and save reach the note.
    EXPECT_EQ(Answer("close-inspector"), "ok inspector closed");
    EXPECT_EQ(Answer("set Body second try"), "ok Body set, not saved");
    EXPECT_EQ(Answer("save"), "ok saved " + first);
    EXPECT_EQ(Open<NoteItem>(first)->Body(), "second try");

    auto older = app->Explorers()->Add();
    auto newer = app->Explorers()->Add();
    int olderClosed = 0, newerClosed = 0;
    Subscription a = older->OnClose([&] { ++olderClosed; });
    Subscription b = newer->OnClose([&] { ++newerClosed; });
    // Explorers follow the same rule: the one added last closes, and the older one becomes the
    // active explorer.
    EXPECT_EQ(Answer("close-explorer"), "ok explorer closed");
    EXPECT_EQ(newerClosed, 1);
    EXPECT_EQ(olderClosed, 0);
    EXPECT_EQ(app->ActiveExplorer(), older);
}
