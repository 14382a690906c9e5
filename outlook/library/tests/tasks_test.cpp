// The tasks table through the exports: tasks to the handheld byte for byte
// and back, python3-icalendar and todoman reading what the writer left,
// changes on both sides, a new record sent again, the handheld's
// deletions, and records whose lengths or dates lie.
#include "outlook/library/tests/support/MirelleTest.h"
#include "outlook/library/tests/support/TodoRecords.h"
#include "outlook/model/Application.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/TaskItem.h"
#include "outlook/model/tests/support/TestStore.h"
#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"

#include <functional>
#include <map>

namespace fs = std::filesystem;
using Outlook::kNoDate;
using Outlook::TaskItem;

namespace {

// The id the library gives its first new item in these tests, with bit 31 set; the handheld's own
// new records below have small ids such as 0x10.
constexpr uint32_t kFirst = 0x80000001;
const double k20020514 = Outlook::OleDateFromCivil({2002, 5, 14});
// Past the last date that goes to the handheld, so a task due then is sent with the no-date text.
const double k20400101 = Outlook::OleDateFromCivil({2040, 1, 1});
// kNoDueDate with its NUL, spelled out, so that a change to that constant cannot change what is
// expected here.
const Bytes kNoDateBytes = {0x20, 0x20, 0x20, 0x20, 0x2D, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00};

// Serves two ways: NewTask fills a task from it, and the test of changes on both sides reads its
// expected values from it. Members left out mean not started, normal and undated.
struct TaskValues {
    std::string subject;
    std::string body;
    long status = Outlook::olTaskNotStarted;
    long importance = Outlook::olImportanceNormal;
    double due = kNoDate;
};

class TasksTest : public MirelleTest {
protected:
    fs::path TodoFolder() const { return TableFolder("Todo"); }

    std::shared_ptr<TaskItem> Task(const std::string &entryId) const
    {
        return std::dynamic_pointer_cast<TaskItem>(
            Outlook::Application::Create()->GetNamespace("MAPI")->GetItemFromID(entryId));
    }

    // The task is saved before its EntryID is read, as the id also names its file in the store.
    std::string NewTask(const TaskValues &values) const
    {
        auto task =
            std::dynamic_pointer_cast<TaskItem>(Outlook::Application::Create()->CreateItem(Outlook::olTaskItem));
        task->SetSubject(values.subject);
        task->SetBody(values.body);
        task->SetStatus(values.status);
        task->SetImportance(values.importance);
        task->SetDueDate(values.due);
        task->Save();
        return task->EntryID();
    }

    std::vector<std::string> TaskFiles() const { return ItemFiles("tasks", ".ics"); }

    fs::path TaskFile(const std::string &entryId) const { return store / "tasks" / (entryId + ".ics"); }

    // Leaves one task that both sides know, mapped under the record's id. An empty result means
    // the set-up failed, so the tests check it before they go on.
    std::string MappedTask(const Todo &todo) { return MappedItem(4, "Todo", TodoRecord(todo)); }
};

} // namespace

TEST_F(TasksTest, ATaskGoesToTheHandheldByteForByte)
{
    NewTask({"Buy bread", "", Outlook::olTaskInProgress, Outlook::olImportanceHigh, k20020514});
    // Start gives 1 for bob, who is not the store's user, and 0 for Wei. After a start that gives
    // 1, the store's tasks go out as new records.
    ASSERT_EQ(Start("bob"), 1);
    // The second length, 0x000A, is the 9 letters of "Buy bread" and a NUL; the empty note takes
    // 2, a NUL and its pad. The record is 35 + 10 + 2 = 47 bytes.
    EXPECT_EQ(GetFromPC(4, 3), (Bytes{0x00, 0x04, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02,
                                      0x00, 0x0B, 0x80, 0x00, 0x00, 0x01, 0x42, 0x75, 0x79, 0x20, 0x62, 0x72,
                                      0x65, 0x61, 0x64, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x01, 0x31, 0x00,
                                      0x32, 0x30, 0x30, 0x32, 0x2F, 0x30, 0x35, 0x2F, 0x31, 0x34, 0x00}));
    EXPECT_EQ(mirelle->GetOK(4, 3), 1);
    // A confirmed task is not offered again, and a confirmation with nothing sent still gives 1.
    EXPECT_EQ(GetFromPC(4, 3), std::nullopt);
    EXPECT_EQ(mirelle->GetOK(4, 3), 1);
}

TEST_F(TasksTest, WithoutANearDueDateATaskGoesWithTheNoDateTextAndComesBackSo)
{
    const std::string undated = NewTask({"undated", "", 0, 1, kNoDate});
    const std::string far = NewTask({"far", "", 0, 1, k20400101});
    ASSERT_EQ(Start("bob"), 1);
    std::map<std::string, Bytes> sent;
    while (const std::optional<Bytes> record = GetFromPC(4, 3)) {
        const std::optional<Todo> todo = SentTodo(*record);
        ASSERT_TRUE(todo);
        // Kept by subject, so the test does not depend on the order in which the two tasks come.
        sent[todo->content] = *record;
        ASSERT_EQ(mirelle->GetOK(4, 3), 1);
    }
    ASSERT_EQ(sent.size(), 2u);
    // The due date is the record's last value and has no pad, so it is the last 11 bytes.
    for (const auto &[subject, record] : sent)
        EXPECT_EQ(Bytes(record.end() - 11, record.end()), kNoDateBytes) << subject;

    // Dated meanwhile, unknown to the run: the record as it went takes the
    // date away again. The far date the handheld never had stays.
    std::shared_ptr<TaskItem> dated = Task(undated);
    dated->SetDueDate(k20020514);
    dated->Save();
    // Both records say no date, and the stored due date tells the two cases apart: 2002/05/14 is a
    // date the handheld could have held, so it is cleared, while 2040/01/01 is not.
    EXPECT_EQ(SetToPC(4, 2, sent.at("undated")), 1);
    EXPECT_EQ(SetToPC(4, 2, sent.at("far")), 1);
    End();
    EXPECT_EQ(Task(undated)->DueDate(), kNoDate);
    EXPECT_EQ(Task(far)->DueDate(), k20400101);
}

TEST_F(TasksTest, ARecordBecomesATaskThatOtherProgramsRead)
{
    ASSERT_EQ(Start("bob"), 1);
    EXPECT_EQ(SetToPC(4, 3, TodoRecord({0x10, "Call Li", "line one\nline two", "S", 7, "2", "2002/05/14"})), 1);
    End();
    const std::vector<std::string> files = TaskFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(MapRows(TodoFolder()), (std::vector<MapRowSeen>{{0x10, files[0], std::nullopt}}))
        << "the tasks keep no category in the map";
    std::shared_ptr<TaskItem> task = Task(files[0]);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->Subject(), "Call Li");
    EXPECT_EQ(task->Body(), "line one\r\nline two");
    EXPECT_EQ(task->Status(), Outlook::olTaskWaiting);
    EXPECT_EQ(task->Importance(), Outlook::olImportanceHigh);
    EXPECT_EQ(task->DueDate(), k20020514);

    const ProgramRun read = RunIcsCheck({TaskFile(files[0])});
    ASSERT_EQ(read.exitCode, 0) << read.output;
    // The newlines around each text make it match a whole line, so PRIORITY=1 is not found inside
    // PRIORITY=10.
    for (const char *line : {"\nX-OL-STATUS=3\n", "\nPRIORITY=1\n", "\nDUE=2002-05-14\n", "\nSUMMARY=Call Li\n",
                             "\nDESCRIPTION=line one\\nline two\n"})
        EXPECT_NE(read.output.find(line), std::string::npos) << line << read.output;

    const ProgramRun listed = RunTodoman(store / "tasks", folders.path(), {"--porcelain", "list", "--status", "ANY"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(listed.output.find("\"due\": 1021334400,"), std::string::npos) << listed.output;  // 2002-05-14 UTC
    EXPECT_NE(listed.output.find("\"summary\": \"Call Li\""), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("\"priority\": 1,"), std::string::npos) << listed.output;
}

TEST_F(TasksTest, AToDoDueAfterTheYear3000StaysOnTheHandheldAlone)
{
    const std::string mapped = MappedTask({0x10, "Call Li", "", "T", 1, "3", "2002/05/14"});
    ASSERT_FALSE(mapped.empty());
    ASSERT_EQ(Start("Wei"), 0);
    // Taken after the start, so that what the start itself writes does not count as a change.
    const std::map<fs::path, std::string> before = FilesUnder(store), syncBefore = FilesUnder(SyncFolder());
    // The store holds no date after the year 3000: such a to-do is not
    // taken, new or edited, and no task, map row or change row comes of it.
    for (const char *due : {"3001/01/01", "4501/01/01", "9999/12/31"}) {
        SCOPED_TRACE(due);
        EXPECT_EQ(SetToPC(4, 3, TodoRecord({0x20, "far", "", "T", 1, "3", due})), 0);
        // 0x10 has a task, so this is an edit of it, while 0x20 above has none yet. Both ways in
        // have to refuse the date.
        EXPECT_EQ(SetToPC(4, 2, TodoRecord({0x10, "Call Li later", "", "T", 1, "3", due})), 0);
    }
    EXPECT_TRUE(FilesUnder(store) == before) << "the store changed";
    EXPECT_TRUE(FilesUnder(SyncFolder()) == syncBefore) << "the sync folder changed";

    // The last day it holds goes in, and the next run still finds the task.
    EXPECT_EQ(SetToPC(4, 3, TodoRecord({0x20, "far", "", "T", 1, "3", "3000/12/31"})), 1);
    End();
    const std::vector<std::string> files = TaskFiles();
    ASSERT_EQ(files.size(), 2u);
    // The files come in name order, which does not tell which of the two tasks is the new one.
    const std::string far = files[0] == mapped ? files[1] : files[0];
    EXPECT_EQ(Task(far)->DueDate(), Outlook::OleDateFromCivil({3000, 12, 31}));
    EXPECT_EQ(Task(mapped)->Subject(), "Call Li");
    EXPECT_EQ(Task(mapped)->DueDate(), k20020514);
    const ProgramRun read = RunIcsCheck({TaskFile(far)});
    ASSERT_EQ(read.exitCode, 0) << read.output;
    EXPECT_NE(read.output.find("\nDUE=3000-12-31\n"), std::string::npos) << read.output;
    const ProgramRun listed = RunTodoman(store / "tasks", folders.path(), {"--porcelain", "list", "--status", "ANY"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(listed.output.find("\"due\": 32535129600,"), std::string::npos) << listed.output;  // 3000-12-31 UTC

    // The start scan notes mapped tasks that are gone as deletions. No deletion here means that
    // both tasks were found, the one due in the year 3000 too.
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(GetFromPC(4, 1), std::nullopt) << "no task is missed";
    End();
    EXPECT_EQ(MapRows(TodoFolder()),
              (std::vector<MapRowSeen>{{0x10, mapped, std::nullopt}, {0x20, far, std::nullopt}}));
}

// A change row means that Outlook still has something to tell about the id, so a record offered as
// new gives 0 and leaves the task, the map and the row as they are. Kind 1 gets its row from the
// start scan after a real deletion, kinds 2 and 3 from AddChangeRow.
TEST_F(TasksTest, ANewRecordWhoseIdHasAChangeRowIsLeftAlone)
{
    const Todo first{0x10, "Call Li", "", "T", 1, "3", kNoDueDate};
    const Todo again{0x10, "Call Li at five", "", "C", 1, "3", kNoDueDate};
    for (uint16_t kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        // Each round starts from nothing: MappedTask expects exactly one map row, and the round
        // before left its own map, change row and perhaps a task.
        fs::remove_all(SyncFolder());
        for (const std::string &file : TaskFiles())
            fs::remove(TaskFile(file));
        const std::string entryId = MappedTask(first);
        ASSERT_FALSE(entryId.empty());
        if (kind == 1)
            DeleteItem(entryId);  // the start scan notes it
        else
            ASSERT_TRUE(AddChangeRow(TodoFolder(), 0x10, kind));

        ASSERT_EQ(Start("Wei"), 0);
        const std::map<fs::path, std::string> before = FilesUnder(store);
        const std::optional<std::vector<MapRowSeen>> mapped = MapRows(TodoFolder());
        const std::optional<std::vector<ChangeRowSeen>> changed = ChangeRows(TodoFolder());
        EXPECT_EQ(SetToPC(4, 3, TodoRecord(again)), 0);
        EXPECT_TRUE(FilesUnder(store) == before) << "the store changed";
        End();
        EXPECT_EQ(MapRows(TodoFolder()), mapped);
        EXPECT_EQ(ChangeRows(TodoFolder()), changed);
        // The comparison above would also hold for an empty table; the one row shows that there
        // was something to keep.
        EXPECT_EQ(ChangeRows(TodoFolder())->size(), 1u);
    }
}

TEST_F(TasksTest, ANewRecordSentAgainOverwritesItsTask)
{
    ASSERT_EQ(Start("bob"), 1);
    // This gives 0x10 a map row and no change row, so the second record finds its task and
    // overwrites it instead of making another.
    EXPECT_EQ(SetToPC(4, 3, TodoRecord({0x10, "Call Li", "", "T", 1, "3", kNoDueDate})), 1);
    // A run broken off: the next one has the record again, changed meanwhile.
    EXPECT_EQ(SetToPC(4, 3, TodoRecord({0x10, "Call Li at five", "", "C", 1, "3", kNoDueDate})), 1);
    End();
    const std::vector<std::string> files = TaskFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(MapRows(TodoFolder()), (std::vector<MapRowSeen>{{0x10, files[0], std::nullopt}}));
    EXPECT_EQ(Task(files[0])->Subject(), "Call Li at five");
    EXPECT_EQ(Task(files[0])->Status(), Outlook::olTaskComplete);

    ASSERT_EQ(Start("Wei"), 0);
    // The handheld already has this to-do, and offering it as new would give it a second one.
    EXPECT_EQ(GetFromPC(4, 3), std::nullopt) << "nothing goes back to the handheld";
    End();
}

// Unlike a new record, an edited one is taken even when its id has a change row. Without a map row
// no task stands behind that row, so the row is dropped and the record becomes a task. Kind 0
// stands for no change row at all.
TEST_F(TasksTest, AnEditedRecordWithoutAMapRowBecomesATaskWhateverRowItsIdHas)
{
    const Todo edited{0x10, "Call Li", "", "C", 1, "3", kNoDueDate};
    for (uint16_t kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        fs::remove_all(SyncFolder());
        for (const std::string &file : TaskFiles())
            fs::remove(TaskFile(file));
        // A run over a store without tasks leaves the table files that AddChangeRow then appends
        // to.
        ASSERT_EQ(Start("bob"), 1);  // empty tables
        End();
        if (kind != 0) {
            ASSERT_TRUE(AddChangeRow(TodoFolder(), 0x10, kind));
        }

        ASSERT_EQ(Start("Wei"), 0);
        EXPECT_EQ(SetToPC(4, 2, TodoRecord(edited)), 1);
        End();
        const std::vector<std::string> files = TaskFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(Task(files[0])->Subject(), "Call Li");
        EXPECT_EQ(Task(files[0])->Status(), Outlook::olTaskComplete);
        EXPECT_EQ(MapRows(TodoFolder()), (std::vector<MapRowSeen>{{0x10, files[0], std::nullopt}}));
        EXPECT_EQ(ChangeRows(TodoFolder()), std::vector<ChangeRowSeen>{}) << "a row no item held goes";
    }
}

TEST_F(TasksTest, AnEditedRecordOfAMappedIdNewInOutlookIsLeftAlone)
{
    const std::string entryId = MappedTask({0x10, "Call Li", "", "T", 1, "3", kNoDueDate});
    ASSERT_FALSE(entryId.empty());
    // Kind 3 marks the mapped task as still to go to the handheld as new. The edit below is
    // answered with 1, yet neither the task nor its rows change, so the mark stays for a later
    // run.
    ASSERT_TRUE(AddChangeRow(TodoFolder(), 0x10, 3));
    ASSERT_EQ(Start("Wei"), 0);
    const std::map<fs::path, std::string> before = FilesUnder(store);
    EXPECT_EQ(SetToPC(4, 2, TodoRecord({0x10, "Call Lu", "", "C", 1, "3", kNoDueDate})), 1);
    End();
    EXPECT_TRUE(FilesUnder(store) == before) << "the store changed";
    EXPECT_EQ(MapRows(TodoFolder()), (std::vector<MapRowSeen>{{0x10, entryId, std::nullopt}}));
    EXPECT_EQ(ChangeRows(TodoFolder()), (std::vector<ChangeRowSeen>{{0x10, 3}}));
}

// A mapped task with a change row of kind 2 meets an edit from the handheld, and the two versions
// are compared. When they are alike, one task stays and keeps its row; otherwise a copy is made
// for the handheld's version. The first row conflicts, as the subject changed on one side and the
// note and status on the other. The date of 2040 counts as alike, because the handheld is sent no
// date for it.
TEST_F(TasksTest, ChangesOnBothSidesKeepBothVersionsUnlessTheyAreAlike)
{
    struct Case {
        const char *name;
        Todo first;                               // the record as the handheld first gave it
        std::function<void(TaskItem &)> outlook;  // the change in Outlook
        Todo handheld;                            // the record as the handheld changed it
        bool conflict;
        TaskValues after;                         // the mapped task afterwards
    };
    const Case cases[] = {
        {"changed differently",
         {0x10, "Call Li", "", "T", 1, "3", "2002/05/14"},
         [](TaskItem &task) { task.SetSubject("Call Li at five"); },
         {0x10, "Call Li", "number 555", "P", 1, "3", "2002/05/14"},
         true,
         {"Call Li at five", "", Outlook::olTaskNotStarted, Outlook::olImportanceNormal, k20020514}},
        {"undated on both sides",
         {0x10, "Call Li", "", "T", 1, "3", "2002/05/14"},
         [](TaskItem &task) {
             task.SetDueDate(kNoDate);
             task.SetStatus(Outlook::olTaskComplete);
         },
         {0x10, "Call Li", "", "C", 1, "3", kNoDueDate},
         false,
         {"Call Li", "", Outlook::olTaskComplete, Outlook::olImportanceNormal, kNoDate}},
        {"a note of two lines on both sides",
         {0x10, "Call Li", "", "T", 1, "3", kNoDueDate},
         [](TaskItem &task) { task.SetBody("line one\r\nline two"); },
         {0x10, "Call Li", "line one\nline two", "T", 1, "3", kNoDueDate},
         false,
         {"Call Li", "line one\r\nline two", Outlook::olTaskNotStarted, Outlook::olImportanceNormal, kNoDate}},
        {"a far due date against none",
         {0x10, "Call Li", "", "T", 1, "3", kNoDueDate},
         [](TaskItem &task) { task.SetDueDate(k20400101); },
         {0x10, "Call Li", "", "T", 1, "3", kNoDueDate},
         false,
         {"Call Li", "", Outlook::olTaskNotStarted, Outlook::olImportanceNormal, k20400101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(SyncFolder());
        for (const std::string &file : TaskFiles())
            fs::remove(TaskFile(file));
        const std::string entryId = MappedTask(c.first);
        ASSERT_FALSE(entryId.empty());
        std::shared_ptr<TaskItem> changed = Task(entryId);
        c.outlook(*changed);
        changed->Save();
        // Notes the edit as the change-tracking side would, so that the next run takes the task as
        // changed in Outlook.
        ASSERT_TRUE(AddChangeRow(TodoFolder(), 0x10, 2));
        // A counter without bit 31 gives no id of the handheld's.
        WriteBytes(TodoFolder() / "ID.dat", {0x05, 0x00, 0x00, 0x00});

        ASSERT_EQ(Start("Wei"), 0);
        EXPECT_EQ(SetToPC(4, 2, TodoRecord(c.handheld)), 1);
        End();
        std::shared_ptr<TaskItem> task = Task(entryId);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->Subject(), c.after.subject);
        EXPECT_EQ(task->Body(), c.after.body);
        EXPECT_EQ(task->Status(), c.after.status);
        EXPECT_EQ(task->Importance(), c.after.importance);
        EXPECT_EQ(task->DueDate(), c.after.due);
        EXPECT_FALSE(fs::exists(TodoFolder() / "Map.ndx"));
        EXPECT_FALSE(fs::exists(TodoFolder() / "ModifyTable.ndx"));
        if (!c.conflict) {
            // The task, overwritten alike, still goes back as edited.
            EXPECT_EQ(TaskFiles(), std::vector<std::string>{entryId});
            EXPECT_EQ(ChangeRows(TodoFolder()), (std::vector<ChangeRowSeen>{{0x10, 2}}));
            EXPECT_EQ(MapRows(TodoFolder()), (std::vector<MapRowSeen>{{0x10, entryId, std::nullopt}}));
            continue;
        }
        // The task keeps Outlook's version and goes back as edited; a copy
        // takes the handheld's and goes back as new.
        const std::vector<std::string> files = TaskFiles();
        ASSERT_EQ(files.size(), 2u);
        const std::string copy = files[0] == entryId ? files[1] : files[0];
        // The counter file held 5, without bit 31, and the copy's id does not go on from it but is
        // 0x80000001.
        EXPECT_EQ(ChangeRows(TodoFolder()), (std::vector<ChangeRowSeen>{{0x10, 2}, {kFirst, 3}}));
        EXPECT_EQ(MapRows(TodoFolder()),
                  (std::vector<MapRowSeen>{{0x10, entryId, std::nullopt}, {kFirst, copy, std::nullopt}}));
        // The next run shows what the handheld gets from the conflict: the task as an edit under
        // 0x10 and the copy as a new record under its own id.
        ASSERT_EQ(Start("Wei"), 0);
        const std::optional<Bytes> edited = GetFromPC(4, 2), added = GetFromPC(4, 3);
        End();
        ASSERT_TRUE(edited && added);
        // Both expected to-dos start from the handheld's record, as group, priority and due date
        // are the same in both versions. Status T fits the one row that comes this far, where
        // Outlook left the task not started.
        Todo outlookVersion = c.handheld, handheldVersion = c.handheld;
        outlookVersion.content = c.after.subject;
        outlookVersion.note = c.after.body;
        outlookVersion.status = "T";
        handheldVersion.id = kFirst;
        EXPECT_EQ(SentTodo(*edited), outlookVersion);
        EXPECT_EQ(SentTodo(*added), handheldVersion);
    }
}

TEST_F(TasksTest, TheHandheldsDeletionsMeetWhatChangedInOutlook)
{
    // 0x11 unchanged in Outlook, 0x12 deleted there, 0x13 edited there,
    // 0x14 deleted there but kept on the handheld.
    ASSERT_EQ(Start("bob"), 1);
    for (uint32_t id : {0x11, 0x12, 0x13, 0x14})
        ASSERT_EQ(SetToPC(4, 3, TodoRecord({id, "task " + std::to_string(id), "", "T", 1, "3", kNoDueDate})), 1);
    End();
    std::map<uint32_t, std::string> entryIds;
    // A table that cannot be opened counts as one without rows, so the check of the size below
    // reports it.
    for (const MapRowSeen &row : MapRows(TodoFolder()).value_or(std::vector<MapRowSeen>{}))
        entryIds[row.id] = row.entryId;
    ASSERT_EQ(entryIds.size(), 4u);
    DeleteItem(entryIds[0x12]);
    DeleteItem(entryIds[0x14]);
    ASSERT_TRUE(AddChangeRow(TodoFolder(), 0x13, 2));

    // The start scan finds the tasks of 0x12 and 0x14 gone and notes both as deletions for the
    // handheld.
    ASSERT_EQ(Start("Wei"), 0);
    // 0x99 has no map row and is passed over without making the whole block fail.
    EXPECT_EQ(SetToPC(4, 1, DeletedIDs(4, {0x11, 0x12, 0x13, 0x99})), 1);
    const std::optional<Bytes> deleted = GetFromPC(4, 1);
    ASSERT_TRUE(deleted);
    // The one id named is 0x14. 0x12 was waiting to be sent too, but the handheld has just said
    // that it deleted that one itself.
    EXPECT_EQ(*deleted, (Bytes{0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x01,
                               0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x14}));
    EXPECT_EQ(mirelle->GetOK(4, 1), 1);
    End();
    EXPECT_EQ(TaskFiles(), std::vector<std::string>{entryIds[0x13]}) << "the unchanged task goes in Outlook too";
    EXPECT_TRUE(fs::exists(store / "deleted" / (entryIds[0x11] + ".ics")));
    // The edited task goes back to the handheld as new under a fresh id.
    EXPECT_EQ(MapRows(TodoFolder()), (std::vector<MapRowSeen>{{kFirst, entryIds[0x13], 1}}));
    // The row of kind 2 for 0x13 is gone, since the handheld no longer holds a to-do under that id
    // that an edit could reach.
    EXPECT_EQ(ChangeRows(TodoFolder()), (std::vector<ChangeRowSeen>{{kFirst, 3}}));
}

TEST_F(TasksTest, BeforeAnyIdMapTheHandheldsDeletionsTouchNoTask)
{
    ASSERT_FALSE(NewTask({"Call Li", "", 0, 1, kNoDate}).empty());
    ASSERT_EQ(Start("Wei"), 0);  // the start scan leaves the folder alone
    ASSERT_FALSE(fs::exists(TodoFolder() / "ModifyTable.dm"));
    const std::map<fs::path, std::string> before = FilesUnder(store);
    // Without a map no id can name a task, so the block is accepted and the store stays as it is.
    // The run still leaves both tables behind: the checks below expect empty lists, which differ
    // from the nothing given for a table that cannot be opened.
    EXPECT_EQ(SetToPC(4, 1, DeletedIDs(4, {0x10, kFirst})), 1);
    End();
    EXPECT_TRUE(FilesUnder(store) == before) << "the store changed";
    EXPECT_EQ(MapRows(TodoFolder()), std::vector<MapRowSeen>{});
    EXPECT_EQ(ChangeRows(TodoFolder()), std::vector<ChangeRowSeen>{});
    EXPECT_FALSE(fs::exists(TodoFolder() / "Map.ndx"));
    EXPECT_FALSE(fs::exists(TodoFolder() / "ModifyTable.ndx"));
}

TEST_F(TasksTest, SendAllOverAnEmptyFolderEmptiesTheTablesAndLeavesTheCounter)
{
    const std::string entryId = MappedTask({0x10, "Call Li", "", "T", 1, "3", kNoDueDate});
    ASSERT_FALSE(entryId.empty());
    ASSERT_TRUE(AddChangeRow(TodoFolder(), 0x10, 2));
    // Stored low byte first, so this is 0x80000007. Setting it back would let ids that were
    // already given out be given again.
    const Bytes counter = {0x07, 0x00, 0x00, 0x80};
    WriteBytes(TodoFolder() / "ID.dat", counter);
    // Taking the file away directly leaves a map row and a change row for a task that no longer
    // exists, and SendAll has to clear both.
    fs::remove(TaskFile(entryId));

    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(mirelle->SendAll(4), 1);
    EXPECT_EQ(GetFromPC(4, 3), std::nullopt);
    End();
    EXPECT_EQ(MapRows(TodoFolder()), std::vector<MapRowSeen>{});
    EXPECT_EQ(ChangeRows(TodoFolder()), std::vector<ChangeRowSeen>{});
    EXPECT_EQ(ReadBytes(TodoFolder() / "ID.dat"), counter);
}

TEST_F(TasksTest, RecordsWhoseLengthsOrDatesLieChangeNothing)
{
    const std::string entryId =
        NewTask({"Call Li", "", Outlook::olTaskNotStarted, Outlook::olImportanceNormal, kNoDate});
    ASSERT_EQ(Start("bob"), 1);
    ASSERT_TRUE(GetFromPC(4, 3));  // the task on the handheld: its row goes
    // Once confirmed, the task is known to the handheld as kFirst, so the edits below aim at a
    // task that is there.
    ASSERT_EQ(mirelle->GetOK(4, 3), 1);
    // A sound edit of that task. Apart from the two blocks of zeros, the bad blocks are made from
    // it with one thing wrong in each.
    const Todo good{kFirst, "Call Lu", "note", "C", 1, "1", "2002/05/14"};
    auto with = [&](std::function<void(Todo &)> change) {
        Todo todo = good;
        change(todo);
        return TodoRecord(todo);
    };
    auto withLength = [&](size_t field, uint16_t length) {
        Bytes block = TodoRecord(good);
        PutBE16(&block[2 * field], length);
        return block;
    };
    Bytes longer = TodoRecord(good), shorter = TodoRecord(good);
    longer.push_back(0);
    shorter.resize(shorter.size() - 2);
    // Drops the id's upper two bytes and sets its length to 2, so the lengths still add up and the
    // id's size alone is wrong.
    const Bytes idOfTwoBytes = [&] {
        Bytes block = TodoRecord(good);
        block.erase(block.begin() + 14, block.begin() + 16);
        PutBE16(&block[0], 2);
        return block;
    }();
    // The six lengths and six values that are left agree with each other. 12 bytes go at the end
    // because a handheld record pads the 11 of DUEDATE to an even number.
    const Bytes sixFields = [&] {
        Bytes block = TodoRecord(good);
        block.erase(block.begin() + 12, block.begin() + 14);  // the length of DUEDATE
        block.resize(block.size() - 12);                      // and its value
        return block;
    }();
    // Differs from the row with an empty due date text, which still has its NUL and so a length of
    // 1.
    const Bytes noDueBytes = [&] {
        Bytes block = TodoRecord(good);
        block.resize(block.size() - 12);  // DUEDATE's value and pad
        PutBE16(&block[12], 0);
        return block;
    }();
    // Some rows lie just past a limit. A text of 4096 and its NUL make 4097 bytes where the field
    // takes 4096. A due date length of 12 still ends within the block, on the pad, so the field's
    // own size has to refuse it.
    const std::pair<const char *, Bytes> blocks[] = {
        {"shorter than the length table", Bytes(13, 0)},
        {"a table of zeros", Bytes(14, 0)},
        {"a text past the block", withLength(1, 4000)},
        {"a due date longer than its field", withLength(6, 12)},
        {"a text longer than its field", with([](Todo &t) { t.content = std::string(4096, 'x'); })},
        {"a note longer than its field", with([](Todo &t) { t.note = std::string(4096, 'x'); })},
        {"a status of two letters", with([](Todo &t) { t.status = "SD"; })},
        {"a due date of 11 characters", with([](Todo &t) { t.due = "2002/05/14x"; })},
        {"an id of two bytes", idOfTwoBytes},
        {"six fields", sixFields},
        {"a byte more than the lengths", longer},
        {"two bytes less than the lengths", shorter},
        {"month 13, day 45", with([](Todo &t) { t.due = "2002/13/45"; })},
        {"30 February", with([](Todo &t) { t.due = "2002/02/30"; })},
        {"year 0", with([](Todo &t) { t.due = "0000/01/01"; })},
        {"letters", with([](Todo &t) { t.due = "abcd/ef/gh"; })},
        {"a short date", with([](Todo &t) { t.due = "2002/5/14"; })},
        {"no due date text at all", with([](Todo &t) { t.due = ""; })},
        {"a due date of no bytes", noDueBytes},
    };
    // Taken after the confirmation above, which settles the task's change row and so alters the
    // sync folder itself.
    const std::map<fs::path, std::string> before = FilesUnder(store), syncBefore = FilesUnder(SyncFolder());
    for (const auto &[name, block] : blocks) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SetToPC(4, 2, block), 0);
        EXPECT_EQ(SetToPC(4, 3, block), 0);
    }
    EXPECT_TRUE(FilesUnder(store) == before) << "the store changed";
    EXPECT_TRUE(FilesUnder(SyncFolder()) == syncBefore) << "the sync folder changed";

    // The same id is accepted in the same run, so the refusals came from the blocks and not from
    // the state of the tables.
    EXPECT_EQ(SetToPC(4, 2, TodoRecord(good)), 1) << "a whole record still goes in";
    End();
    EXPECT_EQ(Task(entryId)->Subject(), "Call Lu");
    EXPECT_EQ(Task(entryId)->DueDate(), k20020514);
}
