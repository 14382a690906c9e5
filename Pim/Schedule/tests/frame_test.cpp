// The schedule frame in the desktop's window: the list in date and time
// order whatever the machine's zone, the selection it keeps, Delete, the
// column widths, and a table that will not open.
#include "Pim/Schedule/PIMSchedule.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Schedule/tests/ScheduleFixture.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <ctime>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// The 7th of March 2004 begins at this second at UTC+8.
constexpr int32_t kMarch7 = 1078588800;

// Adds the four records that the list tests share. Nothing is stored until a test calls
// StoreFourAppointments, and that has to happen before OpenSchedule for the rows to be there when
// the frame opens.
class ScheduleFrameTest : public ScheduleFixture {
protected:
    // The stored order B, A, C, D differs from the listed order D, A, B, C, so a row number and a
    // record number cannot be mixed up unnoticed. A, for example, is record 1 with id 2, and B is
    // record 0 but row 2.
    void StoreFourAppointments()
    {
        ScheRec b = Appointment(kMarch7, 14, 0, 15, 0, -1, "B");
        ScheRec a = Appointment(kMarch7, 9, 30, 10, 0, 0, "A");
        // Minus one in the four time fields is an appointment without times. It lists as 无特定 in
        // both time columns, below the timed rows of its date.
        ScheRec c = Appointment(kMarch7, -1, -1, -1, -1, -1, "C");
        // One second before the 7th begins at UTC+8 is still the 6th there, so D comes first
        // although its start at 9:05 is stored last.
        ScheRec d = Appointment(kMarch7 - 1, 9, 5, 14, 30, 0, "D");
        b.dwUniqueIdA = 1, a.dwUniqueIdA = 2, c.dwUniqueIdA = 3, d.dwUniqueIdA = 4;
        StoreAppointments({b, a, c, d});
    }
};

// The hour has no leading zero, so the order has to come from the numbers: as text, "14: 00" would
// sort before "9: 30". The reminder argument 0 shows as ON and -1 as OFF.
const Strings kFourRows = {"2004/03/06|9: 05|14: 30|D|ON", "2004/03/07|9: 30|10: 00|A|ON",
                           "2004/03/07|14: 00|15: 00|B|OFF", "2004/03/07|无特定|无特定|C|OFF"};

// Runs the test body under the time zone given as the parameter. The zone is set in the
// constructor, which googletest runs before SetUp and the body.
class ScheduleZoneTest : public ScheduleFrameTest, public testing::WithParamInterface<const char *> {
protected:
    ScheduleZoneTest()
    {
        setenv("TZ", GetParam(), 1);
        // The C library takes up a changed TZ for certain once tzset has run; setting the variable
        // alone is not enough.
        tzset();
    }
    // TZ is process-wide, so it is removed again here, or the tests that follow in this process
    // would run in the last zone.
    ~ScheduleZoneTest() override
    {
        unsetenv("TZ");
        tzset();
    }
};

// The frame opens with stored record 0 selected, not row 0. Record 0 is B, which the sorting puts
// in row 2.
TEST_P(ScheduleZoneTest, ListsByDateThenTimeAndSelectsTheFirstStoredRecord)
{
    StoreFourAppointments();
    OpenSchedule();
    EXPECT_EQ(Rows(), kFourRows);
    EXPECT_EQ(SelectedRow(), 2);  // record 0
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.Ndx")));
    EXPECT_TRUE(frame->Edit->isEnabled());
    EXPECT_TRUE(frame->Delete->isEnabled());
}

// A list built from the machine's local time would fail here. The second kMarch7 is 16:00 on the
// 6th in UTC and 11:00 on the 6th in New York, which would move A, B and C a day back; in
// Kiritimati, D's second is already on the 7th.
INSTANTIATE_TEST_SUITE_P(Zones, ScheduleZoneTest,
                         testing::Values("UTC", "America/New_York", "Pacific/Kiritimati", "Asia/Shanghai"));

TEST_F(ScheduleFrameTest, SetsTitleColumnsAndCaptions)
{
    OpenSchedule();
    EXPECT_EQ(frame->ScheduleStaticText->text().toStdString(), "行程安排");
    const QAbstractItemModel *list = frame->ScheduleView->model();
    Strings captions;
    for (int column = 0; column < list->columnCount(); ++column)
        captions.push_back(list->headerData(column, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(captions, (Strings{"日期", "开始", "结束", "标题", "提醒"}));
    EXPECT_EQ(frame->New->text().toStdString(), "新增");
    EXPECT_EQ(frame->Edit->text().toStdString(), "编辑");
    EXPECT_EQ(frame->Delete->toolTip().toStdString(), "删除");
    EXPECT_FALSE(frame->ScheduleGroupPanel->isVisible());
    EXPECT_EQ(frame->findChild<QAction *>("ShowRecords"), frame->ShowRecords);
}

// Opening the frame must not create a table as a side effect. New stays enabled so that a first
// appointment can be made, while Edit and Delete have no row to work on.
TEST_F(ScheduleFrameTest, FirstEntryWithoutATableListsNothingAndMakesNothing)
{
    OpenSchedule();
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(frame->New->isEnabled());
    EXPECT_FALSE(frame->Edit->isEnabled());
    EXPECT_FALSE(frame->Delete->isEnabled());
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.dm")));
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.Ndx")));
}

TEST_F(ScheduleFrameTest, ATableThatWillNotOpenIsNeitherReadNorWritten)
{
    fs::create_directories(ScheduleFolder());
    // Forty letters x are no table, so the open fails. The same bytes are expected afterwards,
    // which shows that the frame did not replace the file with an empty table.
    WriteFile(ScheduleFile("Schedule.dm"), std::string(40, 'x'));
    OpenSchedule();
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(frame->Edit->isEnabled());
    EXPECT_FALSE(frame->Delete->isEnabled());
    EXPECT_TRUE(script.Shown().empty());  // no assertion box
    EXPECT_EQ(ReadFile(ScheduleFile("Schedule.dm")), std::string(40, 'x'));
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.Ndx")));
}

// The widths set are 50, 60, 70, 80 and 90. They differ from one another and from the default of
// their column, so neither swapped columns nor a fall back to the defaults would pass.
TEST_F(ScheduleFrameTest, ColumnWidthsComeBackFromSizeDat)
{
    OpenSchedule();
    for (int column = 0; column < 5; ++column)
        frame->ScheduleView->header()->resizeSection(column, 50 + column * 10);
    ASSERT_TRUE(CloseForm());
    // Twenty bytes for five columns is four bytes a width.
    EXPECT_EQ(ReadBytes(ScheduleFile(SIZE_FILE_NAME)).size(), 20u);
    OpenSchedule();
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(frame->ScheduleView->header()->sectionSize(column), 50 + column * 10) << column;
}

TEST_F(ScheduleFrameTest, DefaultWidthsWithoutSizeDat)
{
    OpenSchedule();
    const int defaults[] = {100, 80, 80, 200, 60};
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(frame->ScheduleView->header()->sectionSize(column), defaults[column]) << column;
}

TEST_F(ScheduleFrameTest, EditOrDeleteWithoutASelectionSaysSo)
{
    StoreFourAppointments();
    OpenSchedule();
    // Opening selects a row by itself, so the selection has to be taken away to reach the message.
    frame->ScheduleView->SelectRow(-1);
    frame->Edit->trigger();
    frame->Delete->trigger();
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].text.toStdString(), "请选择一笔记录");
    EXPECT_EQ(script.Shown()[0].caption.toStdString(), "编辑行程安排错误");
    EXPECT_EQ(script.Shown()[1].caption.toStdString(), "删除行程安排失败");
    EXPECT_EQ(script.Shown()[1].icon, MessageIcon::Error);
    EXPECT_EQ(Appointments().size(), 4u);
}

TEST_F(ScheduleFrameTest, AnsweringNoChangesNothingAndKeepsTheRow)
{
    StoreFourAppointments();
    OpenSchedule();
    // Row 1 is A. The table is read after this press, so that the comparison below covers the
    // question and its answer alone.
    Press(1);
    const std::vector<uint8_t> table = ReadBytes(ScheduleFile("Schedule.dat"));
    // The answer is queued before the trigger, because the question is asked and answered inside
    // that call.
    script.Answer(MessageAnswer::No);
    frame->Delete->trigger();
    ASSERT_EQ(script.Shown().size(), 1u);
    const ShownDialog &question = script.Shown()[0];
    EXPECT_EQ(question.text.toStdString(), "删除该笔记录?");
    EXPECT_EQ(question.caption.toStdString(), "删除行程安排");
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.defaultButton, 1);
    EXPECT_EQ(question.icon, MessageIcon::Question);
    EXPECT_EQ(ReadBytes(ScheduleFile("Schedule.dat")), table);
    EXPECT_EQ(SelectedRow(), 1);
    // After No the change log has not even been created, so the log is not touched before the
    // question is answered.
    EXPECT_FALSE(fs::exists(ScheduleFile(MODIFY_DM_NAME)));
}

TEST_F(ScheduleFrameTest, DeletingLogsTheIdAndSelectsTheRowThatTakesItsPlace)
{
    StoreFourAppointments();
    OpenSchedule();
    Press(1);  // A, id 2
    script.Answer(MessageAnswer::Yes);
    frame->Delete->trigger();
    EXPECT_EQ(Rows(), (Strings{kFourRows[0], kFourRows[2], kFourRows[3]}));
    // B moves up from row 2 into the place of A, so the selected row number stays 1.
    EXPECT_EQ(SelectedRow(), 1);
    // The log names the appointment by its unique id 2, which differs from A's row and record
    // number, both 1.
    EXPECT_EQ(LogPairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{DELETED_TABLE, 2}}));
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.Ndx")));
}

TEST_F(ScheduleFrameTest, DeletingTheLastRowSelectsTheNewLastRow)
{
    StoreFourAppointments();
    OpenSchedule();
    // Row 3 is C. With three rows left there is no row 3, so the selection falls back to row 2,
    // which is B.
    Press(3);
    script.Answer(MessageAnswer::Yes);
    frame->Delete->trigger();
    EXPECT_EQ(Rows(), (Strings{kFourRows[0], kFourRows[1], kFourRows[2]}));
    EXPECT_EQ(SelectedRow(), 2);
}

TEST_F(ScheduleFrameTest, DeletingTheOnlyAppointmentEmptiesTheList)
{
    StoreAppointments({Appointment(kMarch7, 9, 0, 10, 0, -1, "only")});
    OpenSchedule();
    Press(0);
    script.Answer(MessageAnswer::Yes);
    frame->Delete->trigger();
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(Appointments().empty());
    EXPECT_FALSE(frame->Edit->isEnabled());
    EXPECT_FALSE(frame->Delete->isEnabled());
    EXPECT_TRUE(frame->New->isEnabled());
}

TEST_F(ScheduleFrameTest, ADeletionTheChangeLogRefusesKeepsTheAppointmentAndSaysSo)
{
    StoreFourAppointments();
    // This is the very pair that deleting A would log, and the log refuses it a second time.
    StoreLogRows(ScheduleFolder(), {{DELETED_TABLE, 2}});
    OpenSchedule();
    Press(1);
    const std::vector<uint8_t> table = ReadBytes(ScheduleFile("Schedule.dat"));
    const std::vector<uint8_t> log = ReadBytes(ScheduleFile("Modify.dat"));
    script.Answer(MessageAnswer::Yes);
    frame->Delete->trigger();
    // The first box is the question, the second the refusal.
    ASSERT_EQ(script.Shown().size(), 2u);
    const ShownDialog &refusal = script.Shown()[1];
    EXPECT_EQ(refusal.text.toStdString(), "不能删除这笔记录");
    EXPECT_EQ(refusal.caption.toStdString(), "删除行程安排失败");
    EXPECT_EQ(refusal.icon, MessageIcon::Error);
    EXPECT_EQ(Rows(), kFourRows);
    EXPECT_EQ(ReadBytes(ScheduleFile("Schedule.dat")), table);
    EXPECT_EQ(ReadBytes(ScheduleFile("Modify.dat")), log);
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.Ndx")));
}

TEST_F(ScheduleFrameTest, NothingChangesWhileASyncRuns)
{
    StoreFourAppointments();
    OpenSchedule();
    Press(1);
    Syncing = true;
    frame->New->trigger();
    frame->Edit->trigger();
    // New and Edit show one box each. Delete still asks its question, which needs this answer, and
    // then refuses, which makes four boxes.
    script.Answer(MessageAnswer::Yes);
    frame->Delete->trigger();
    // Reset before the ASSERT below, which leaves the body when it fails and would leave the flag
    // set.
    Syncing = false;
    ASSERT_EQ(script.Shown().size(), 4u);
    EXPECT_EQ(script.Shown().back().text, strings.Text(STR_SYNC_IN_PROGRESS));
    EXPECT_EQ(Appointments().size(), 4u);
    EXPECT_TRUE(LogPairs().empty());
}

TEST_F(ScheduleFrameTest, ADoubleClickEditsTheRowUnderItOrAddsBelowTheRows)
{
    StoreAppointments({Appointment(kMarch7, 9, 0, 10, 0, -1, "only")});
    OpenSchedule();
    std::vector<std::pair<int, std::string>> opened;
    // Declared after opened, which its handlers fill by reference, so it is destroyed first. One
    // handler is registered for each of the two expected editors, and both reject, so nothing is
    // saved.
    DialogDriver driver;
    for (int i = 0; i < 2; ++i)
        driver.When<TModifySchedule>([&](TModifySchedule *dialog) {
            opened.emplace_back(dialog->GetMode(), dialog->windowTitle().toStdString());
            dialog->reject();
        });
    TReportList *view = frame->ScheduleView;
    // visualRect gives viewport coordinates, which is why the clicks go to the viewport. The
    // second point lies 30 pixels below the only row, on empty space.
    const QRect row = view->visualRect(view->model()->index(0, 0));
    // A double click is a press, then the second press as a double click.
    for (const QPoint at : {row.center(), QPoint(row.center().x(), row.bottom() + 30)}) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(opened, (std::vector<std::pair<int, std::string>>{{TModifySchedule::EDIT_SCHEDULE, "行程安排--编辑"},
                                                                {TModifySchedule::NEW_SCHEDULE, "行程安排--新增"}}));
}

}  // namespace
