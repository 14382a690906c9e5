// Tasks: VTODO files, Status and Importance, dates; python3-icalendar and
// todoman as the other programs.
#include "outlook/model/TaskItem.h"

#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/Store.h"
#include "outlook/model/tests/support/TestStore.h"

#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// 14 May 2002 as an OLE date: days since 1899-12-30, with the time of day as the fraction. Other
// dates are reckoned from it, so k20020514 - 3 is 11 May.
const double k20020514 = 37390.0;

class TaskTest : public StoreTest {
protected:
    std::shared_ptr<TaskItem> NewTask() { return Create<TaskItem>(olTaskItem); }
    std::shared_ptr<TaskItem> Task(const std::string &entryId) { return Open<TaskItem>(entryId); }

    std::filesystem::path FileOf(const std::string &entryId) const
    {
        return store.Folder(olFolderTasks) / (entryId + ".ics");
    }

    // The task's properties as python3-icalendar reads them.
    std::string Read(const std::string &entryId)
    {
        // Runs on this one file even if it was planted and never changed, which the check after
        // each test would leave out.
        ProgramRun read = RunIcsCheck({FileOf(entryId)});
        EXPECT_EQ(read.exitCode, 0) << read.output;
        return read.output;
    }

    std::string Plant(const std::string &name, const std::string &todoLines)
    {
        store.Plant(olFolderTasks, name + ".ics",
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VTODO\r\nUID:" + name +
                        "\r\nDTSTAMP:20020101T000000Z\r\n" + todoLines + "END:VTODO\r\nEND:VCALENDAR\r\n");
        return name;
    }

    ProgramRun Todoman(const std::vector<std::string> &args)
    {
        return RunTodoman(store.Folder(olFolderTasks), store.folders().path(), args);
    }
};

// Matches a whole line, so "PRIORITY=1" is not found in "PRIORITY=10", nor "DUE=2002-05-14" in a
// due date with a time after it. The line needs a line end on both sides, and so cannot be the
// first of the output.
bool Has(const std::string &output, const std::string &line)
{
    return output.find("\n" + line + "\n") != std::string::npos;
}

} // namespace

TEST_F(TaskTest, AWaitingHighTaskDueOnADayReadsSoElsewhere)
{
    auto task = NewTask();
    task->SetSubject("Call Li");
    // iCalendar has no status for waiting. The file says NEEDS-ACTION for other programs and keeps
    // Outlook's own number, 3, in X-OL-STATUS.
    task->SetStatus(olTaskWaiting);
    task->SetImportance(olImportanceHigh);
    task->SetDueDate(k20020514);
    task->Save();
    const std::string read = Read(task->EntryID());
    for (const char *line : {"STATUS=NEEDS-ACTION", "X-OL-STATUS=3", "PRIORITY=1", "DUE=2002-05-14", "SUMMARY=Call Li"})
        EXPECT_TRUE(Has(read, line)) << line << "\n" << read;
    // The raw bytes show that the due day is stored as a date without a time, and not as midnight
    // in some zone.
    EXPECT_NE(FileContents(FileOf(task->EntryID())).find("DUE;VALUE=DATE:20020514"), std::string::npos);

    ProgramRun listed = Todoman({"--porcelain", "list", "--status", "ANY"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(listed.output.find("\"priority\": 1,"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("\"due\": 1021334400,"), std::string::npos) << listed.output;  // 2002-05-14 00:00 UTC
    EXPECT_NE(listed.output.find("\"summary\": \"Call Li\""), std::string::npos) << listed.output;

    auto again = Task(task->EntryID());
    EXPECT_EQ(again->Status(), olTaskWaiting);
    EXPECT_EQ(again->Importance(), olImportanceHigh);
    EXPECT_EQ(again->DueDate(), k20020514);
    // A due date alone brings no start date with it.
    EXPECT_EQ(again->StartDate(), kNoDate);
}

TEST_F(TaskTest, EachStatusIsWrittenAsICalendarAndOutlookRead)
{
    struct Case {
        long status;
        const char *written;
        const char *outlookStatus;  // nullptr: none
    };
    // Three of the five statuses share NEEDS-ACTION. X-OL-STATUS, 3 for waiting and 4 for
    // deferred, is what lets those two read back as themselves and not as not started.
    const Case cases[] = {
        {olTaskNotStarted, "NEEDS-ACTION", nullptr},  {olTaskInProgress, "IN-PROCESS", nullptr},
        {olTaskComplete, "COMPLETED", nullptr},       {olTaskWaiting, "NEEDS-ACTION", "3"},
        {olTaskDeferred, "NEEDS-ACTION", "4"},
    };
    auto task = NewTask();
    task->SetSubject("s");
    for (const Case &c : cases) {
        // From another status, so that each one is written.
        task->SetStatus(c.status == olTaskInProgress ? olTaskComplete : olTaskInProgress);
        task->SetStatus(c.status);
        task->Save();
        const std::string read = Read(task->EntryID());
        EXPECT_TRUE(Has(read, std::string("STATUS=") + c.written)) << c.status << read;
        EXPECT_EQ(read.find("X-OL-STATUS"), c.outlookStatus ? read.find(std::string("X-OL-STATUS=") + c.outlookStatus)
                                                            : std::string::npos)
            << c.status << read;
        EXPECT_EQ(Task(task->EntryID())->Status(), c.status);
    }
}

TEST_F(TaskTest, StatusAndPriorityOthersWroteReadAsOutlookHasThem)
{
    struct Case {
        const char *lines;
        long status;
        long importance;
    };
    // The priorities sit at the edges of their ranges: 1 and 4 read as high, 5 as normal, 6 and 9
    // as low, and 0 or none as normal. The third row shows COMPLETED winning over an X-OL-STATUS
    // that says waiting, while in the fourth X-OL-STATUS refines NEEDS-ACTION to deferred.
    const Case cases[] = {
        {"", olTaskNotStarted, olImportanceNormal},
        {"STATUS:IN-PROCESS\r\nPRIORITY:4\r\n", olTaskInProgress, olImportanceHigh},
        {"STATUS:COMPLETED\r\nX-OL-STATUS:3\r\nPRIORITY:6\r\n", olTaskComplete, olImportanceLow},
        {"STATUS:NEEDS-ACTION\r\nX-OL-STATUS:4\r\nPRIORITY:5\r\n", olTaskDeferred, olImportanceNormal},
        {"STATUS:CANCELLED\r\nPRIORITY:0\r\n", olTaskNotStarted, olImportanceNormal},
        {"PRIORITY:1\r\n", olTaskNotStarted, olImportanceHigh},
        {"PRIORITY:9\r\n", olTaskNotStarted, olImportanceLow},
    };
    // Numbers the files t0 to t6 in the order of the table. t4, the CANCELLED row, is opened again
    // below by that name, so a row put in before it would shift the name to another case.
    int n = 0;
    for (const Case &c : cases) {
        auto task = Task(Plant("t" + std::to_string(n++), c.lines));
        EXPECT_EQ(task->Status(), c.status) << c.lines;
        EXPECT_EQ(task->Importance(), c.importance) << c.lines;
    }
    // Set as read, a status iCalendar has and Outlook lacks stays.
    auto cancelled = Task("t4");
    // Both values are what the task already reads as, so setting them must not replace CANCELLED
    // with NEEDS-ACTION, or priority 0 with 5.
    cancelled->SetStatus(olTaskNotStarted);
    cancelled->SetImportance(olImportanceNormal);
    // The new subject is a real change, which gives Save something to write; the two checks below
    // then look at a rewritten file.
    cancelled->SetSubject("x");
    cancelled->Save();
    EXPECT_TRUE(Has(Read("t4"), "STATUS=CANCELLED"));
    EXPECT_TRUE(Has(Read("t4"), "PRIORITY=0"));
}

TEST_F(TaskTest, ImportanceIsWrittenAsPriority)
{
    auto task = NewTask();
    for (long importance : {olImportanceLow, olImportanceNormal, olImportanceHigh}) {
        task->SetImportance(importance);
        task->Save();
        // Each importance is written as one number, although a range is read: a planted PRIORITY:4
        // reads as high, but high is written as 1.
        const char *expected = importance == olImportanceLow ? "PRIORITY=9" : importance == olImportanceNormal ? "PRIORITY=5" : "PRIORITY=1";
        EXPECT_TRUE(Has(Read(task->EntryID()), expected)) << importance;
    }
}

TEST_F(TaskTest, AStatusOrImportanceOutOfRangeIsAnErrorAndChangesNothing)
{
    auto task = Task(Plant("t", "STATUS:IN-PROCESS\r\nPRIORITY:1\r\nSUMMARY:s\r\n"));
    const std::string before = FileContents(FileOf("t"));
    // Statuses run from 0 to 4 and importances from 0 to 2, so 5, -1 and 3 each lie just outside.
    EXPECT_THROW(task->SetStatus(5), Error);
    EXPECT_THROW(task->SetStatus(-1), Error);
    EXPECT_THROW(task->SetImportance(3), Error);
    // Setting by name must refuse the same values as the setter, or it would be a way round the
    // range.
    EXPECT_THROW(task->SetProperty("Status", 5L), Error);
    EXPECT_EQ(task->Status(), olTaskInProgress);
    EXPECT_EQ(task->Importance(), olImportanceHigh);
    // Nothing has been saved, so equal bytes show that a refused setter does not write to the file
    // by itself.
    EXPECT_EQ(FileContents(FileOf("t")), before);
}

TEST_F(TaskTest, DatesAreWholeDaysAndNoDateIsNone)
{
    auto task = NewTask();
    EXPECT_EQ(task->DueDate(), kNoDate);
    EXPECT_EQ(task->StartDate(), kNoDate);
    // 37390 - 3 + 0.75 is 18:00 on 11 May; what is kept is 37387, the day alone.
    task->SetStartDate(k20020514 - 3 + 0.75);  // a time of day is dropped
    task->SetDueDate(k20020514 + 0.5);
    task->Save();
    const std::string read = Read(task->EntryID());
    EXPECT_TRUE(Has(read, "DTSTART=2002-05-11")) << read;
    EXPECT_TRUE(Has(read, "DUE=2002-05-14")) << read;
    auto again = Task(task->EntryID());
    EXPECT_EQ(again->StartDate(), k20020514 - 3);
    EXPECT_EQ(again->DueDate(), k20020514);
    // kNoDate takes the property out of the file, so neither name may turn up in the output below.
    again->SetStartDate(kNoDate);
    again->SetDueDate(kNoDate);
    again->Save();
    const std::string cleared = Read(task->EntryID());
    EXPECT_EQ(cleared.find("DUE"), std::string::npos) << cleared;
    EXPECT_EQ(cleared.find("DTSTART"), std::string::npos) << cleared;
    EXPECT_EQ(Task(task->EntryID())->DueDate(), kNoDate);
    EXPECT_THROW(again->SetDueDate(kLastOleDate + 1), Error);
    EXPECT_THROW(again->SetDueDate(kFirstOleDate - 1), Error);
}

TEST_F(TaskTest, DatesOthersWroteReadAsWritten)
{
    // A time of day, in any zone, counts by its written date; a DURATION
    // gives way to a DUE that is set.
    auto task = Task(Plant("t", "DTSTART;TZID=Asia/Shanghai:20020510T233000\r\nDURATION:P4D\r\n"));
    // 23:30 on 10 May in Shanghai is 10 May here, four days before k20020514, whatever zone the
    // test runs in.
    EXPECT_EQ(task->StartDate(), k20020514 - 4);
    // The four days of DURATION would end on 14 May, but they are not turned into a due date.
    EXPECT_EQ(task->DueDate(), kNoDate);
    task->SetDueDate(k20020514);
    task->Save();
    const std::string read = Read("t");
    // iCalendar does not allow DUE and DURATION in the same VTODO, so the one has to go when the
    // other is written.
    EXPECT_EQ(read.find("DURATION"), std::string::npos) << read;
    EXPECT_TRUE(Has(read, "DUE=2002-05-14")) << read;
    auto utc = Task(Plant("u", "DUE:20020514T230000Z\r\n"));
    // 23:00 UTC on 14 May is already the 15th in zones further east; the day as written still
    // counts.
    EXPECT_EQ(utc->DueDate(), k20020514);
}

TEST_F(TaskTest, TasksTodomanMadeReadBackAndStayTodomans)
{
    ProgramRun made = Todoman({"new", "-l", "tasks", "--due", "2002-05-14", "--priority", "high", "Buy tea"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ProgramRun undated = Todoman({"new", "-l", "tasks", "Read"});
    ASSERT_EQ(undated.exitCode, 0) << undated.output;
    auto items = app->GetNamespace("MAPI")->GetDefaultFolder(olFolderTasks)->Items();
    std::shared_ptr<TaskItem> tea, read;
    for (auto item = items->GetFirst(); item; item = items->GetNext()) {
        auto task = std::dynamic_pointer_cast<TaskItem>(item);
        ASSERT_TRUE(task);
        (task->Subject() == "Buy tea" ? tea : read) = task;
    }
    // Both are dereferenced below, so the test stops here if either was not found.
    ASSERT_TRUE(tea && read);
    EXPECT_EQ(tea->DueDate(), k20020514);
    EXPECT_EQ(tea->Importance(), olImportanceHigh);
    EXPECT_EQ(read->DueDate(), kNoDate);
    tea->SetStatus(olTaskComplete);
    tea->SetBody("green\r\nand black");
    tea->Save();
    ProgramRun listed = Todoman({"--porcelain", "list", "--status", "ANY"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(listed.output.find("\"completed\": true"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("\"description\": \"green\\nand black\""), std::string::npos) << listed.output;
}

TEST_F(TaskTest, AnAlarmWrittenBackHasADescription)
{
    // iCalendar requires a DESCRIPTION in a DISPLAY alarm, and the first alarm has none. The
    // task's subject, "Pay", is to fill it in when the file is written.
    auto task = Task(Plant("t", "SUMMARY:Pay\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
                                "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n"));
    // A change that has nothing to do with alarms, made so that Save rewrites the file.
    task->SetImportance(olImportanceLow);
    task->Save();
    const std::string written = FileContents(FileOf("t"));
    EXPECT_NE(written.find("DESCRIPTION:Pay"), std::string::npos) << written;
    EXPECT_NE(written.find("TRIGGER:-PT15M"), std::string::npos) << written;
    EXPECT_NE(written.find("ACTION:AUDIO"), std::string::npos) << written;
    // Equal positions mean that no other DESCRIPTION comes after the first "DESCRIPTION:Pay".
    EXPECT_EQ(written.find("DESCRIPTION:Pay"), written.rfind("DESCRIPTION:")) << "one: the audio alarm needs none";
}

TEST_F(TaskTest, ADateTheStoreCannotHoldIsAnErrorAndTheFileStaysReadable)
{
    auto task = Task(Plant("t", "SUMMARY:Pay\r\nDUE;VALUE=DATE:20020514\r\n"));
    // libical writes no date after the year 3000: these would be lost.
    const double beyond[] = {OleDateFromCivil({3001, 1, 1}), OleDateFromCivil({4500, 12, 31}),
                             OleDateFromCivil({9999, 12, 31})};
    // Each date is tried through both setters and by property name, since a refusal in one would
    // not show that the others refuse too.
    for (double date : beyond) {
        EXPECT_THROW(task->SetDueDate(date), Error) << date;
        EXPECT_THROW(task->SetStartDate(date), Error) << date;
        EXPECT_THROW(task->SetProperty("DueDate", date), Error) << date;
    }
    EXPECT_EQ(task->DueDate(), k20020514);
    EXPECT_EQ(task->StartDate(), kNoDate);
    // Saving an unrelated change after the refusals shows that none of the refused dates was left
    // behind to be written with it.
    task->SetSubject("Pay rent");
    task->Save();
    const std::string read = Read("t");
    EXPECT_TRUE(Has(read, "DUE=2002-05-14")) << read;
    EXPECT_EQ(read.find("DTSTART"), std::string::npos) << read;
    EXPECT_EQ(Task("t")->DueDate(), k20020514);
    ProgramRun listed = Todoman({"--porcelain", "list", "--status", "ANY"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(listed.output.find("\"due\": 1021334400,"), std::string::npos) << listed.output;
}

TEST_F(TaskTest, TheFirstAndLastDaysTheStoreHoldsReadBackExactly)
{
    // The first day is -657434 as an OLE date, so dates before 1899-12-30, which are negative, are
    // covered as well.
    const double first = OleDateFromCivil({100, 1, 1}), last = OleDateFromCivil({3000, 12, 31});
    auto task = NewTask();
    task->SetSubject("far");
    task->SetStartDate(first);
    // last + 0.75 is greater than last but still falls on 3000-12-31, so the limit has to be
    // applied to the day and not to the number as given.
    task->SetDueDate(last + 0.75);  // the time of day goes, the day stays
    task->Save();
    const std::string read = Read(task->EntryID());
    EXPECT_TRUE(Has(read, "DTSTART=0100-01-01")) << read;
    EXPECT_TRUE(Has(read, "DUE=3000-12-31")) << read;
    auto again = Task(task->EntryID());
    EXPECT_EQ(again->StartDate(), first);
    EXPECT_EQ(again->DueDate(), last);
    ProgramRun listed = Todoman({"--porcelain", "list", "--status", "ANY"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(listed.output.find("\"due\": 32535129600,"), std::string::npos) << listed.output;  // 3000-12-31 UTC
}

TEST_F(TaskTest, ATaskFileWithADateTheStoreCannotHoldIsNoItem)
{
    // One bad date in either property is enough to refuse the whole task: a year past the last, a
    // year before the first, a month that does not exist, and dates with a time in UTC or in a
    // named zone. These files stay as planted, so the check after the test passes over them.
    const std::string refused[] = {
        Plant("due3001", "SUMMARY:a\r\nDUE;VALUE=DATE:30010101\r\n"),
        Plant("start3001", "SUMMARY:b\r\nDTSTART:30010101T100000Z\r\n"),
        Plant("due99", "SUMMARY:c\r\nDUE;VALUE=DATE:00990101\r\n"),
        Plant("month13", "SUMMARY:d\r\nDUE;VALUE=DATE:20021301\r\n"),
        Plant("zoned", "SUMMARY:e\r\nDUE;TZID=Asia/Shanghai:45010101T000000\r\n"),
    };
    // The last evening that still counts. In a zone east of UTC this moment is in the year 3001,
    // but the written date decides.
    const std::string held = Plant("held", "SUMMARY:f\r\nDUE:30001231T230000Z\r\n");
    std::vector<std::string> listed;
    auto items = app->GetNamespace("MAPI")->GetDefaultFolder(olFolderTasks)->Items();
    for (auto item = items->GetFirst(); item; item = items->GetNext())
        listed.push_back(item->EntryID());
    // Going through the folder leaves the refused files out without an error, whereas asking for
    // one by its ID, below, throws.
    EXPECT_EQ(listed, std::vector<std::string>{held});
    EXPECT_EQ(Task(held)->DueDate(), OleDateFromCivil({3000, 12, 31}));
    for (const std::string &name : refused) {
        EXPECT_THROW(app->GetNamespace("MAPI")->GetItemFromID(name), Error) << name;
        // Refusing a file must not alter it: it belongs to the program that wrote it.
        EXPECT_TRUE(store.Untouched(FileOf(name))) << name;
    }
}
