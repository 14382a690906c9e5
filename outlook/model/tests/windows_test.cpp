// Explorers and inspectors: what the host opens and closes, the events add-ins
// hear, and how long a subscription lasts.
#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Explorers.h"
#include "outlook/model/Inspectors.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/NoteItem.h"
#include "outlook/model/Store.h"
#include "outlook/model/tests/support/TestStore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Outlook;

namespace {

using WindowsTest = StoreTest;

// Returns what the action wrote to stderr. The action must not throw, since the capture ends only
// in the call after it, and captures cannot be nested.
std::string Captured(const std::function<void()> &action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST_F(WindowsTest, AnApplicationStartsWithoutWindows)
{
    EXPECT_EQ(app->Explorers()->Count(), 0);
    EXPECT_EQ(app->Inspectors()->Count(), 0);
    EXPECT_EQ(app->ActiveExplorer(), nullptr);
}

// Two explorers are opened and closed in reverse order: the active one goes from first to second,
// back to first, then to null. The return to first shows that the earlier explorer is remembered,
// not just the latest.
TEST_F(WindowsTest, TheActiveExplorerIsTheOneOpenedLastOfThoseOpen)
{
    auto first = app->Explorers()->Add();
    EXPECT_EQ(app->ActiveExplorer(), first);
    auto second = app->Explorers()->Add();
    EXPECT_EQ(app->Explorers()->Count(), 2);
    EXPECT_EQ(app->ActiveExplorer(), second);
    second->Close();
    EXPECT_EQ(app->Explorers()->Count(), 1);
    EXPECT_EQ(app->ActiveExplorer(), first);
    first->Close();
    EXPECT_EQ(app->ActiveExplorer(), nullptr);
}

TEST_F(WindowsTest, AClosingExplorerStillCountsWhileItsCloseHandlersRun)
{
    auto explorer = app->Explorers()->Add();
    std::vector<long> countsSeen;
    // The handler reads the count while Close is still running. The single entry 1 shows both that
    // the explorer was still listed and that the second Close raised nothing.
    Subscription close = explorer->OnClose([&] { countsSeen.push_back(app->Explorers()->Count()); });
    explorer->Close();
    explorer->Close();  // closed already: no second event
    EXPECT_EQ(countsSeen, std::vector<long>{1});
    EXPECT_EQ(app->Explorers()->Count(), 0);
}

// The strings in heard record the order of events across the application and one inspector, so a
// missing, extra or misplaced event fails the one comparison at the end.
TEST_F(WindowsTest, AnInspectorShowsItsItemAndRaisesNewInspectorDeactivateAndClose)
{
    auto note = Create<NoteItem>(olNoteItem);
    note->SetBody("x");
    // Saved first, so that GetItemFromID can find the note by its EntryID.
    note->Save();
    std::vector<std::string> heard;
    std::shared_ptr<Inspector> announced;
    // Subscribed before Add, because the event is raised before Add returns; announced must then
    // be the very inspector that Add hands back.
    Subscription created = app->Inspectors()->OnNewInspector([&](const std::shared_ptr<Inspector> &inspector) {
        announced = inspector;
        heard.push_back("NewInspector " + inspector->CurrentItem()->EntryID());
    });
    auto inspector = app->Inspectors()->Add(app->GetNamespace("MAPI")->GetItemFromID(note->EntryID()));
    EXPECT_EQ(announced, inspector);
    EXPECT_EQ(app->Inspectors()->Active(), inspector);
    Subscription deactivated = inspector->OnDeactivate([&] { heard.push_back("Deactivate"); });
    Subscription closed = inspector->OnClose([&] { heard.push_back("Close " + std::to_string(app->Inspectors()->Count())); });
    inspector->Deactivate();
    inspector->Deactivate();
    inspector->Close();
    inspector->Deactivate();  // closed: nothing
    inspector->Close();
    // Both calls of Deactivate on the open inspector are heard, the one after Close is not. "Close
    // 1" means that the inspector was still counted while its handler ran.
    const std::vector<std::string> expected = {"NewInspector " + note->EntryID(), "Deactivate", "Deactivate", "Close 1"};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(app->Inspectors()->Count(), 0);
}

TEST_F(WindowsTest, WhatIsSetInAnInspectorStaysUnsavedUntilItsSave)
{
    auto note = Create<NoteItem>(olNoteItem);
    note->SetBody("before");
    note->Save();
    // The note's file in the Notes folder is named after its EntryID; its contents are compared as
    // a whole, so any early write shows.
    const std::filesystem::path file = store.Folder(olFolderNotes) / (note->EntryID() + ".ics");
    const std::string saved = FileContents(file);
    auto inspector = app->Inspectors()->Add(app->GetNamespace("MAPI")->GetItemFromID(note->EntryID()));
    inspector->CurrentItem()->SetProperty("Body", std::string("after"));
    EXPECT_EQ(FileContents(file), saved);
    // Opening the note again by its EntryID gives the stored text, not the inspector's pending
    // change.
    EXPECT_EQ(Open<NoteItem>(note->EntryID())->Body(), "before");
    inspector->CurrentItem()->Save();
    EXPECT_EQ(Open<NoteItem>(note->EntryID())->Body(), "after");
}

TEST_F(WindowsTest, AnEventStopsWhenItsSubscriptionGoesOrIsReset)
{
    auto explorer = app->Explorers()->Add();
    // One counter for each way a subscription can go: kept is moved to another holder, reset is
    // ended by Reset, and dropped ends with its block. All of this happens before Close, so only
    // kept reaches 1.
    int kept = 0, reset = 0, dropped = 0;
    Subscription keep = explorer->OnClose([&] { ++kept; });
    Subscription toReset = explorer->OnClose([&] { ++reset; });
    { Subscription scoped = explorer->OnClose([&] { ++dropped; }); }
    toReset.Reset();
    EXPECT_FALSE(toReset.Connected());
    EXPECT_TRUE(keep.Connected());
    Subscription moved = std::move(keep);  // the new holder keeps it going
    EXPECT_TRUE(moved.Connected());
    explorer->Close();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(reset, 0);
    EXPECT_EQ(dropped, 0);
}

TEST_F(WindowsTest, AHandlerUnsubscribedByAnEarlierOneIsNotCalled)
{
    auto explorer = app->Explorers()->Add();
    int later = 0;
    // Declared ahead of first, whose handler captures it by reference, and filled only afterwards,
    // so that the resetting handler is subscribed before the one it removes.
    Subscription second;
    Subscription first = explorer->OnClose([&] { second.Reset(); });
    second = explorer->OnClose([&] { ++later; });
    explorer->Close();
    // The second handler was still subscribed when Close began. The event must therefore check
    // each subscription just before calling it, not work through a list fixed at the start.
    EXPECT_EQ(later, 0);
}

TEST_F(WindowsTest, AFailingHandlerIsReportedAndTheOthersStillRun)
{
    auto inspector = app->Inspectors()->Add(app->CreateItem(olNoteItem));
    int calls = 0;
    // The order matters: the two throwing handlers are subscribed before the counting one, so
    // calls reaches 1 only if the event goes on after each exception.
    Subscription failing = inspector->OnDeactivate([] { throw Error("the handler broke"); });
    // An int carries no message, so the report can only say that the handler failed.
    Subscription strange = inspector->OnDeactivate([] { throw 42; });
    Subscription counting = inspector->OnDeactivate([&] { ++calls; });
    const std::string report = Captured([&] { inspector->Deactivate(); });
    EXPECT_NE(report.find("Deactivate handler failed: the handler broke"), std::string::npos) << report;
    // The full stop sets this report apart: the other one has a colon after "failed", so neither
    // can pass for both.
    EXPECT_NE(report.find("Deactivate handler failed."), std::string::npos) << report;
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowsTest, AWindowOutlivingItsApplicationRaisesNothing)
{
    auto explorer = app->Explorers()->Add();
    auto inspector = app->Inspectors()->Add(app->CreateItem(olNoteItem));
    int calls = 0;
    Subscription closeExplorer = explorer->OnClose([&] { ++calls; });
    Subscription deactivate = inspector->OnDeactivate([&] { ++calls; });
    // The test's own pointers keep both windows alive past the application. Closing and
    // deactivating them must still work, with the subscriptions held but no handler called.
    app.reset();
    explorer->Close();
    inspector->Deactivate();
    inspector->Close();
    EXPECT_EQ(calls, 0);
}
