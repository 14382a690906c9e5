// The tasks table's record functions on their own, on tasks of a store: a
// task to a record (texts cut and padded, status letters, priority digits,
// due dates), a record written into a task, and the comparison of the two.
#include "outlook/library/StoreTurn.h"
#include "outlook/library/TableModule.h"
#include "outlook/library/tests/support/MirelleTest.h"
#include "outlook/library/tests/support/TodoRecords.h"
#include "outlook/model/Application.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/TaskItem.h"
#include "platform/byteorder.h"

#include <functional>

using Outlook::kNoDate;
using Outlook::TaskItem;

namespace {

constexpr uint32_t kFirst = 0x80000001;
const std::string kGbk = "\xD6\xD0";  // one two-byte character

double Day(int year, int month, int day)
{
    return Outlook::OleDateFromCivil({year, month, day});
}

// Runs the tasks table's build, read, write and same directly, on a store and a StoreTurn but
// without a sync run. Built and BuiltTodo go from a task to a record, Write and Reopen from a
// record to a saved task, and Same compares the two.
class TaskRecordsTest : public ::testing::Test {
protected:
    TaskRecordsTest()
    {
        RunOutlookStore({"init", (folders / "store").string(), "Wei"}, folders.path());
        app = Outlook::Application::Create();
        turn.emplace(module, folders / "sync" / "Todo");
    }

    // Ends the turn while the module, the object model and the folders still exist; the members go
    // after this body.
    ~TaskRecordsTest() override { turn->End(); }

    std::shared_ptr<TaskItem> NewTask()
    {
        return std::dynamic_pointer_cast<TaskItem>(app->CreateItem(Outlook::olTaskItem));
    }

    // Fetches the task by its EntryID, so that tests look at what Write saved. An item that is no
    // task gives nullptr through the cast.
    std::shared_ptr<TaskItem> Reopen(const TaskItem &task)
    {
        return std::dynamic_pointer_cast<TaskItem>(app->GetNamespace("MAPI")->GetItemFromID(task.EntryID()));
    }

    // A failed build is noted with EXPECT, since ASSERT cannot be used in a function that returns
    // a value; the record then comes back as the builder left it.
    Bytes Built(TaskItem &task, uint32_t id = kFirst)
    {
        Bytes record;
        EXPECT_EQ(module.records->build(task, id, 0, *turn, record), BuildResult::Built);
        return record;
    }

    Todo BuiltTodo(TaskItem &task)
    {
        const std::optional<Todo> todo = SentTodo(Built(task));
        EXPECT_TRUE(todo) << "not laid out as the handheld takes it";
        return todo.value_or(Todo{});
    }

    // The record written into the task, which is saved.
    void Write(const Todo &todo, TaskItem &task)
    {
        const Bytes record = TodoRecord(todo);
        // read has to accept the record before write gets it. The ASSERT leaves Write alone, so
        // the calling test goes on with the task unwritten.
        ASSERT_TRUE(module.records->read(record));
        module.records->write(record, task, false);
    }

    bool Same(const Todo &todo, TaskItem &task) { return module.records->same(TodoRecord(todo), task); }

    // Declared first and so destroyed last, after the turn and the object model.
    TestFolders folders;
    std::shared_ptr<Outlook::Application> app;
    // Table 4 is the tasks table. The reference is bound before the constructor's body, which
    // needs it for the turn.
    const TableModule &module = *FindTableModule(4);
    std::optional<StoreTurn> turn;
};

} // namespace

// The length counts the text, its NUL and a pad to an even number: "ab" is 2 + 1 + 1 = 4, "Buy
// bread" is 9 + 1 = 10 without a pad. A field holds 4096 bytes, which leaves 4095 for the text.
// After 4094 x's the two-byte character would end at 4096, one too many, and is left out whole;
// after 4093 it ends at 4095 and stays.
TEST_F(TaskRecordsTest, TextsGoWithLineFeedsCutBetweenCharactersTheirLengthsCountingThePad)
{
    struct Case {
        std::string outlook;
        std::string sent;
        uint16_t length;  // in the record's head
    };
    const Case cases[] = {
        {"", "", 2},
        {"a", "a", 2},
        {"ab", "ab", 4},
        {"Buy bread", "Buy bread", 10},
        {"one\r\ntwo", "one\ntwo", 8},
        {std::string(4094, 'x'), std::string(4094, 'x'), 4096},
        {std::string(4095, 'x'), std::string(4095, 'x'), 4096},
        {std::string(5000, 'x'), std::string(4095, 'x'), 4096},
        {std::string(4094, 'x') + kGbk, std::string(4094, 'x'), 4096},
        {std::string(4093, 'x') + kGbk, std::string(4093, 'x') + kGbk, 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.outlook.size());
        std::shared_ptr<TaskItem> task = NewTask();
        task->SetSubject(c.outlook);
        task->SetBody(c.outlook);
        const Bytes record = Built(*task);
        // The lengths are read from the head before SentTodo has checked the record, so the first
        // six bytes must exist.
        ASSERT_GE(record.size(), 6u);
        EXPECT_EQ(GetBE16(&record[2]), c.length);
        EXPECT_EQ(GetBE16(&record[4]), c.length);
        // Subject and body are the same text, so its length counts twice beside the 35 fixed
        // bytes.
        EXPECT_EQ(record.size(), 35u + 2 * c.length);
        const std::optional<Todo> todo = SentTodo(record);
        ASSERT_TRUE(todo);
        EXPECT_EQ(todo->content, c.sent);
        EXPECT_EQ(todo->note, c.sent);
    }
}

// The dates sit on both sides of a limit: 2036/12/31 still goes as a date, while 2037/01/01 and
// 2040/01/01 go as the no-date text. Low, normal and high importance become the digits 5, 3 and 1.
TEST_F(TaskRecordsTest, StatusPriorityAndDueDateGoAsTheHandheldWritesThem)
{
    struct Case {
        long status;
        long importance;
        double due;
        const char *letter;
        const char *digit;
        const char *text;
    };
    const Case cases[] = {
        {Outlook::olTaskNotStarted, Outlook::olImportanceLow, kNoDate, "T", "5", kNoDueDate},
        {Outlook::olTaskInProgress, Outlook::olImportanceNormal, Day(2002, 5, 14), "P", "3", "2002/05/14"},
        {Outlook::olTaskComplete, Outlook::olImportanceHigh, Day(1999, 1, 5), "C", "1", "1999/01/05"},
        {Outlook::olTaskWaiting, Outlook::olImportanceNormal, Day(2036, 12, 31), "S", "3", "2036/12/31"},
        {Outlook::olTaskDeferred, Outlook::olImportanceNormal, Day(2037, 1, 1), "D", "3", kNoDueDate},
        {Outlook::olTaskNotStarted, Outlook::olImportanceNormal, Day(2040, 1, 1), "T", "3", kNoDueDate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::shared_ptr<TaskItem> task = NewTask();
        task->SetSubject("s");
        task->SetStatus(c.status);
        task->SetImportance(c.importance);
        task->SetDueDate(c.due);
        EXPECT_EQ(BuiltTodo(*task), (Todo{kFirst, "s", "", c.letter, 1, c.digit, c.text}));
    }
}

// Two digits share an importance: 1 and 2 are high, 4 and 5 are low. An unknown letter or digit,
// an empty text or a lower-case letter leaves the task's own value, which is why the last three
// rows expect in progress and normal.
TEST_F(TaskRecordsTest, StatusLettersAndPriorityDigitsSetTheTask)
{
    struct Case {
        const char *status;
        const char *priority;
        long statusAfter;
        long importanceAfter;
    };
    // The task before: in progress, normal.
    const Case cases[] = {
        {"T", "1", Outlook::olTaskNotStarted, Outlook::olImportanceHigh},
        {"P", "2", Outlook::olTaskInProgress, Outlook::olImportanceHigh},
        {"C", "3", Outlook::olTaskComplete, Outlook::olImportanceNormal},
        {"S", "4", Outlook::olTaskWaiting, Outlook::olImportanceLow},
        {"D", "5", Outlook::olTaskDeferred, Outlook::olImportanceLow},
        {"X", "7", Outlook::olTaskInProgress, Outlook::olImportanceNormal},
        {"", "", Outlook::olTaskInProgress, Outlook::olImportanceNormal},
        {"s", "0", Outlook::olTaskInProgress, Outlook::olImportanceNormal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.status) + "/" + c.priority);
        std::shared_ptr<TaskItem> task = NewTask();
        task->SetStatus(Outlook::olTaskInProgress);
        task->SetImportance(Outlook::olImportanceNormal);
        Write({kFirst, "s", "", c.status, 1, c.priority, kNoDueDate}, *task);
        std::shared_ptr<TaskItem> saved = Reopen(*task);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->Status(), c.statusAfter);
        EXPECT_EQ(saved->Importance(), c.importanceAfter);
    }
}

// The record's date replaces the task's, and a start after it is dropped: 1 June is later than 14
// May and becomes kNoDate, while 1 May and 14 May itself stay. The no-date text clears a due date
// of 2002 but not one of 2037 or 2040: such a date goes out as no date, so getting no date back
// says nothing about it.
TEST_F(TaskRecordsTest, ADueDateSetsTheTaskAndClearsALaterStart)
{
    struct Case {
        const char *name;
        double start, due;  // the task before
        const char *text;   // the record's DUEDATE
        double startAfter, dueAfter;
    };
    const Case cases[] = {
        {"a start after the due date", Day(2002, 6, 1), kNoDate, "2002/05/14", kNoDate, Day(2002, 5, 14)},
        {"a start before it", Day(2002, 5, 1), kNoDate, "2002/05/14", Day(2002, 5, 1), Day(2002, 5, 14)},
        {"a start on the day", Day(2002, 5, 14), Day(2002, 1, 1), "2002/05/14", Day(2002, 5, 14), Day(2002, 5, 14)},
        {"a date of 2040", kNoDate, kNoDate, "2040/01/01", kNoDate, Day(2040, 1, 1)},
        {"no date for a date", Day(2002, 5, 1), Day(2002, 5, 14), kNoDueDate, Day(2002, 5, 1), kNoDate},
        {"the short no-date text", kNoDate, Day(2002, 5, 14), "-", kNoDate, kNoDate},
        {"no date for one of 2040", kNoDate, Day(2040, 1, 1), kNoDueDate, kNoDate, Day(2040, 1, 1)},
        {"no date for one of 2037", kNoDate, Day(2037, 1, 1), kNoDueDate, kNoDate, Day(2037, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<TaskItem> task = NewTask();
        task->SetStartDate(c.start);
        task->SetDueDate(c.due);
        Write({kFirst, "s", "", "T", 1, "3", c.text}, *task);
        std::shared_ptr<TaskItem> saved = Reopen(*task);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->StartDate(), c.startAfter);
        EXPECT_EQ(saved->DueDate(), c.dueAfter);
    }
}

// The whole text has 4094 + 2 + 4 = 4100 bytes and goes out as the 4094 x's, because the two-byte
// character would pass the limit. When that cut text comes back, write has to take it as
// unchanged; storing it would lose the last 6 bytes.
TEST_F(TaskRecordsTest, TextsComeWithCarriageReturnsAndACutTextSentBackKeepsItsWhole)
{
    const std::string whole = std::string(4094, 'x') + kGbk + "tail";
    std::shared_ptr<TaskItem> task = NewTask();
    task->SetSubject(whole);
    task->SetBody(whole);
    task->Save();
    Todo todo = BuiltTodo(*task);
    todo.status = "C";
    Write(todo, *task);
    std::shared_ptr<TaskItem> saved = Reopen(*task);
    EXPECT_EQ(saved->Subject(), whole);
    EXPECT_EQ(saved->Body(), whole);
    EXPECT_EQ(saved->Status(), Outlook::olTaskComplete);

    // A text that differs from the one sent does replace the whole one.
    todo.content = "short";
    todo.note = "one\ntwo";
    Write(todo, *saved);
    saved = Reopen(*saved);
    EXPECT_EQ(saved->Subject(), "short");
    EXPECT_EQ(saved->Body(), "one\r\ntwo");
}

// The question is what a write would do, not whether the bytes are equal. Digit 2 means high as 1
// does, the letter X would leave the status alone, and a start date has no place in the record, so
// these count as the same. 4095 y's match a subject of 5000 y's, because that is what the task
// itself would send.
TEST_F(TaskRecordsTest, ARecordIsTheTaskWhenWritingItWouldChangeNothingTheHandheldHolds)
{
    struct Case {
        const char *name;
        std::function<void(Todo &)> handheld;     // changed from the record as sent
        std::function<void(TaskItem &)> outlook;  // changed from the task as it was
        bool same;
    };
    const Case cases[] = {
        {"as sent", [](Todo &) {}, [](TaskItem &) {}, true},
        {"the note with CR LF", [](Todo &t) { t.note = "one\r\ntwo"; }, [](TaskItem &) {}, true},
        {"another text", [](Todo &t) { t.content = "Call Lu"; }, [](TaskItem &) {}, false},
        {"another note", [](Todo &t) { t.note = "one"; }, [](TaskItem &) {}, false},
        {"another status", [](Todo &t) { t.status = "C"; }, [](TaskItem &) {}, false},
        {"a status letter unknown", [](Todo &t) { t.status = "X"; }, [](TaskItem &) {}, true},
        {"the other high digit", [](Todo &t) { t.priority = "2"; }, [](TaskItem &) {}, true},
        {"another priority", [](Todo &t) { t.priority = "3"; }, [](TaskItem &) {}, false},
        {"a priority digit unknown", [](Todo &t) { t.priority = "9"; }, [](TaskItem &) {}, true},
        {"another due date", [](Todo &t) { t.due = "2002/05/15"; }, [](TaskItem &) {}, false},
        {"no due date", [](Todo &t) { t.due = kNoDueDate; }, [](TaskItem &) {}, false},
        {"no due date on both sides", [](Todo &t) { t.due = kNoDueDate; },
         [](TaskItem &task) { task.SetDueDate(kNoDate); }, true},
        {"the short no-date text", [](Todo &t) { t.due = "-"; }, [](TaskItem &task) { task.SetDueDate(kNoDate); },
         true},
        {"no due date for one of 2040", [](Todo &t) { t.due = kNoDueDate; },
         [](TaskItem &task) { task.SetDueDate(Day(2040, 1, 1)); }, true},
        {"a date against none", [](Todo &) {}, [](TaskItem &task) { task.SetDueDate(kNoDate); }, false},
        {"a text cut as it was sent", [](Todo &t) { t.content = std::string(4095, 'y'); },
         [](TaskItem &task) { task.SetSubject(std::string(5000, 'y')); }, true},
        {"another start date", [](Todo &) {}, [](TaskItem &task) { task.SetStartDate(Day(2002, 5, 1)); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<TaskItem> task = NewTask();
        task->SetSubject("Call Li");
        task->SetBody("one\r\ntwo");
        task->SetStatus(Outlook::olTaskInProgress);
        task->SetImportance(Outlook::olImportanceHigh);
        task->SetDueDate(Day(2002, 5, 14));
        // Says the same as the task set up above, with P and 1 for in progress and high, so the
        // row's own changes alone decide the result.
        Todo todo{kFirst, "Call Li", "one\ntwo", "P", 1, "1", "2002/05/14"};
        c.handheld(todo);
        c.outlook(*task);
        EXPECT_EQ(Same(todo, *task), c.same);
    }
}
