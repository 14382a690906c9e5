// New and Edit through the schedule frame and its appointment dialog, in
// the desktop's window: the stored fields and their bytes, ID.dat and the
// change log after each, the checks of OK and of the number boxes, the
// rule's description, and every save that must change nothing.
#include "Pim/Schedule/ModifySche.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Schedule/tests/ScheduleFixture.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::pair<uint32_t, uint32_t>>;

// 12,492 days lie between 1970-01-01 and this date: 12,492 * 86,400 - 28,800 = 1,079,280,000. The
// day is a Monday, which the weekly tests rely on.
constexpr int32_t kMarch15 = 1079280000;  // 2004-03-15 00:00 at UTC+8
constexpr int kDay = 86400;

class ScheduleDialogTest : public ScheduleFixture {
protected:
    // Replaces the box's text by real key presses, so each character passes through the widget's
    // key handling. Without the clear, the keys would be added to what the dialog had already put
    // there.
    static void TypeInto(QLineEdit *edit, const QString &text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Clicks four pixels from the left edge at half height, where a radio button has its mark. A
    // radio button reacts on its mark and label, so a click in the middle of a wide one could
    // miss.
    static void ClickOn(QWidget *control)
    {
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
    }
    // Weekly every 2 weeks on Monday and Wednesday from 2004-03-15 until
    // 2004-12-31, alarm 15 hours before, subject "S".
    static void EnterWeeklyExample(TModifySchedule *dialog)
    {
        // The date comes before the rule because a date change under the weekly rule adds the new
        // weekday and leaves the old one down. Set later, it would leave an extra day in the mask.
        SetDate(dialog, QDate(2004, 3, 15));
        ClickOn(dialog->RadioButton4);
        TypeInto(dialog->Edit2, "15");
        PickItem(dialog->ComboBox4, 1);
        dialog->PageControl1->setCurrentIndex(1);
        PickRule(dialog, 2);
        TypeInto(dialog->Edit1, "2");
        // Wednesday. Monday needs no click, since the weekly rule already holds down the weekday
        // of the date.
        ClickOn(dialog->SpeedButton4);
        ClickOn(dialog->RadioButton6);
        dialog->DateTimePicker3->setDate(QDate(2004, 12, 31));
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "S");
    }

    // The NOTE field of record 0 as stored: its bytes and length.
    std::string StoredNote() const
    {
        // Reads the field straight from the table through a session of its own, so the tests see
        // the stored bytes and not the text made of them by Appointments().
        DMSession session;
        EXPECT_EQ(session.Open(ScheduleFile("Schedule.dm")), DMOpenResult::Opened);
        EXPECT_GE(DMSeek(session.Handle(), 0, DMSEEK_SET), 0);
        // The filler is not NUL, so NUL bytes in the result must come from the read. DMRead takes
        // the buffer size in length and gives back the stored size, to which the string is then
        // cut.
        std::string note(4096, 'x');
        DWORD length = 4096;
        EXPECT_GE(DMRead(session.Handle(), FLD_NOTE, note.data(), &length), 0);
        note.resize(length);
        return note;
    }

    // Runs action, acts on its dialog, then OK; the dialog must have closed.
    void Save(QAction *action, const std::function<void(TModifySchedule *)> &act)
    {
        // Starts false, so the check below also fails when no dialog opened and the callback did
        // not run.
        bool closed = false;
        WithDialog(action, [&](TModifySchedule *dialog) {
            act(dialog);
            PressOK(dialog);
            // Must be read here: WithDialog cancels a dialog that is still open, so afterwards a
            // refused OK would look the same as an accepted one.
            closed = !dialog->isVisible();
        });
        EXPECT_TRUE(closed);
    }
    // Reads frame, which is null until OpenSchedule has run, so each test opens the schedule
    // first.
    void SaveNew(const std::function<void(TModifySchedule *)> &act) { Save(frame->New, act); }
    void EditRow(int row, const std::function<void(TModifySchedule *)> &act)
    {
        // Edit works on the selected row, so the press has to come before the action.
        Press(row);
        Save(frame->Edit, act);
    }
};

// Follows one New through everything it touches: the record, the bytes in the table, the ID
// counter, the change log, the list and its selection. The later tests each check a part of this
// path.
TEST_F(ScheduleDialogTest, NewWeeklyAppointmentInAnEmptyFolder)
{
    OpenSchedule();
    QString description;
    SaveNew([&](TModifySchedule *dialog) {
        EnterWeeklyExample(dialog);
        // Copied out while the dialog is still open, after the last control that could change the
        // description.
        description = dialog->Label4->text();
    });
    EXPECT_EQ(description.toStdString(), "每隔 2 周的星期一、三");

    const std::vector<ScheRec> stored = Appointments();
    ASSERT_EQ(stored.size(), 1u);
    const ScheRec &rec = stored[0];
    // With no ID.dat in the folder, the first ID given is 0x80000001, the high bit plus 1.
    EXPECT_EQ(rec.dwUniqueIdA, 0x80000001u);
    EXPECT_EQ((std::vector<int>{rec.cStartTimeH, rec.cStartTimeM, rec.cEndTimeH, rec.cEndTimeM}),
              (std::vector<int>{9, 0, 10, 0}));
    EXPECT_EQ(rec.cDate, kMarch15);
    EXPECT_EQ(rec.cWarn, -1);
    // The unit is stored as the list item plus one: item 1, hours, becomes 2.
    EXPECT_EQ(rec.cWarnUnit, 2);
    // 0 marks an alarm that is set and -1 none, which is what the list's ON and OFF show.
    EXPECT_EQ(rec.cWarnID, 0);
    // Holds the typed amount in the unit of cWarnUnit, so 15 means fifteen hours here, not
    // minutes.
    EXPECT_EQ(rec.cPreMin, 15);
    EXPECT_EQ(rec.cRptType, 2);
    EXPECT_EQ(rec.cRptFreq, 2);
    // One bit per weekday, with Monday as bit 1 and Wednesday as bit 3: 0x02 + 0x08 = 0x0A.
    EXPECT_EQ(rec.cRptON, 0x0A);
    EXPECT_EQ(rec.cMonByDay, -1);
    // The year counts from 1970 and the month from 0, while the day is stored as it is: 2004-12-31
    // becomes 34, 11, 31.
    EXPECT_EQ((std::vector<int>{rec.cRptEndOnY, rec.cRptEndOnM, rec.cRptEndOnD}), (std::vector<int>{34, 11, 31}));
    EXPECT_EQ(rec.cSubject, "S");
    // An empty note is stored as two NUL bytes, not as a field of length 0.
    EXPECT_EQ(StoredNote(), std::string(2, '\0'));

    // DATE is stored big-endian, as the handheld reads it.
    const Bytes dat = ReadBytes(ScheduleFile("Schedule.dat"));
    // kMarch15 in hexadecimal is 0x40548180, highest byte first. The search needs no offset, so
    // the check does not depend on where the record lies in the file.
    const Bytes date = {0x40, 0x54, 0x81, 0x80};
    EXPECT_NE(std::search(dat.begin(), dat.end(), date.begin(), date.end()), dat.end());
    // A 32-bit counter, lowest byte first, holding the last ID given (0x80000001), then a 16-bit
    // word that starts as 0.
    EXPECT_EQ(ReadBytes(ScheduleFile(ID_FILE_NAME)), (Bytes{0x01, 0x00, 0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(LogPairs(), (Log{{NEW_TABLE, 0x80000001}}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2004/03/15|9: 00|10: 00|S|ON"}));
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.Ndx")));
}

TEST_F(ScheduleDialogTest, DefaultsStoreTodayNineToTenWithoutAlarmOrRepeat)
{
    OpenSchedule();
    // The dialog's date is left alone in this test, so the stored date has to be the current day.
    const QDate today = QDate::currentDate();
    SaveNew([](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "x");
    });
    const std::vector<ScheRec> stored = Appointments();
    ASSERT_EQ(stored.size(), 1u);
    const ScheRec &rec = stored[0];
    EXPECT_EQ((std::vector<int>{rec.cStartTimeH, rec.cStartTimeM, rec.cEndTimeH, rec.cEndTimeM}),
              (std::vector<int>{9, 0, 10, 0}));
    // Whole days since 1970 give midnight UTC; taking off 28,800 seconds, eight hours, gives
    // midnight at UTC+8. For 2004-03-15 that is 12,492 days and the value of kMarch15.
    EXPECT_EQ(rec.cDate, (QDate(1970, 1, 1).daysTo(today)) * kDay - 28800);
    // -1 stands for "not set" in all these fields, since 0 is a real value in some of them, such
    // as an alarm amount of 0.
    for (int8_t notSet : {rec.cWarn, rec.cWarnUnit, rec.cPreMin, rec.cRptType, rec.cRptFreq, rec.cRptON,
                          rec.cMonByDay, rec.cRptEndOnY, rec.cRptEndOnM, rec.cRptEndOnD})
        EXPECT_EQ(notSet, -1);
    EXPECT_EQ(rec.cWarnID, -1);
    EXPECT_EQ(StoredNote(), std::string(2, '\0'));
    EXPECT_TRUE(script.Shown().empty());
}

TEST_F(ScheduleDialogTest, NoTimeStoresAllFourTimesAsNotSet)
{
    OpenSchedule();
    SaveNew([](TModifySchedule *dialog) {
        ChooseNoTime(dialog);
        // Choosing no time disables the time lists and also drops their selection, and the stored
        // times must come out as -1 rather than the default 9:00 to 10:00.
        EXPECT_FALSE(dialog->ComboBox6->isEnabled());
        EXPECT_EQ(dialog->ComboBox9->currentIndex(), -1);
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "all day");
    });
    ASSERT_EQ(Appointments().size(), 1u);
    const ScheRec rec = Appointments()[0];
    EXPECT_EQ((std::vector<int>{rec.cStartTimeH, rec.cStartTimeM, rec.cEndTimeH, rec.cEndTimeM}),
              (std::vector<int>{-1, -1, -1, -1}));
    // The first ten characters are today's date in the form 2004/03/15, which varies from run to
    // run, so the comparison starts at the first separator.
    EXPECT_EQ(Rows()[0].substr(10), "|无特定|无特定|all day|OFF");
}

// One way to make OK refuse: enter spoils a dialog that would otherwise be accepted, and the other
// fields say which message must appear and where the dialog must then stand.
struct RefusalCase {
    const char *name;
    std::function<void(TModifySchedule *)> enter;  // after a subject has been typed
    const char *text;
    // The page the dialog must show after the refusal, and below it the object name of the control
    // that must have the focus.
    int page;
    const char *focus;
};

// GoogleTest finds this by the type of its argument and uses it to name the case in a failure
// message, instead of dumping the bytes of the struct.
void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScheduleRefusalTest : public ScheduleDialogTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ScheduleRefusalTest, ShowsItsBoxAndWritesNothing)
{
    OpenSchedule();
    bool open = false;
    int page = -1;
    QString focus;
    WithDialog(frame->New, [&](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "subject");
        // Back to the first page, so a case that expects page 1 or 2 without going there itself
        // shows that the refusal turned to it.
        dialog->PageControl1->setCurrentIndex(0);
        GetParam().enter(dialog);
        PressOK(dialog);
        // The results are taken before the callback returns, because WithDialog then cancels the
        // dialog that the refusal left open.
        open = dialog->isVisible();
        page = dialog->PageControl1->currentIndex();
        focus = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
    });
    EXPECT_TRUE(open);
    // Exactly one box: the first failed check ends the OK, and no second message follows.
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text.toStdString(), GetParam().text);
    EXPECT_EQ(script.Shown()[0].caption.toStdString(), "错误");
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);
    EXPECT_EQ(page, GetParam().page);
    EXPECT_EQ(focus.toStdString(), GetParam().focus);
    // None of the three files exists, so the checks run before the table, the ID counter or the
    // change log is created.
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.dm")));
    EXPECT_FALSE(fs::exists(ScheduleFile(ID_FILE_NAME)));
    EXPECT_FALSE(fs::exists(ScheduleFile(MODIFY_DM_NAME)));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, ScheduleRefusalTest,
    testing::Values(
        RefusalCase{"NoSubject", [](TModifySchedule *d) { d->Edit5->clear(); }, "没有主题", 2, "Edit5"},
        RefusalCase{"MidnightEndAfterElevenPM",
                    [](TModifySchedule *d) {
                        // 23:00 to 0:00, with both minutes left at their default. The end is also
                        // earlier than the start, yet the midnight message must be the one shown.
                        ScheduleFixture::PickItem(d->ComboBox6, 23);
                        ScheduleFixture::PickItem(d->ComboBox8, 0);
                    },
                    "结束时间不可为午夜或超过", 0, "ComboBox6"},
        RefusalCase{"EndBeforeStart",
                    [](TModifySchedule *d) {
                        // The minute lists go in steps of five, so items 6 and 5 mean 30 and 25:
                        // the appointment would run from 10:30 to 10:25.
                        ScheduleFixture::PickItem(d->ComboBox6, 10);
                        ScheduleFixture::PickItem(d->ComboBox7, 6);
                        ScheduleFixture::PickItem(d->ComboBox8, 10);
                        ScheduleFixture::PickItem(d->ComboBox9, 5);
                    },
                    "结束时间不可早于开始时间", 0, "ComboBox6"},
        RefusalCase{"RepeatWithoutInterval",
                    [](TModifySchedule *d) {
                        ScheduleFixture::PickRule(d, 1);
                        // Cleared after the rule is picked, because a new repeat rule starts with
                        // an interval of 1.
                        d->Edit1->clear();
                    },
                    "请输入重复次数", 1, "Edit1"},
        RefusalCase{"RepeatEndingBeforeTheDate",
                    [](TModifySchedule *d) {
                        ScheduleFixture::SetDate(d, QDate(2004, 3, 15));
                        ScheduleFixture::PickRule(d, 1);
                        d->PageControl1->setCurrentIndex(1);
                        QTest::mouseClick(d->RadioButton6, Qt::LeftButton, {}, QPoint(4, 4));
                        // One day before the appointment's own date, the nearest end date that
                        // must be refused.
                        d->DateTimePicker3->setDate(QDate(2004, 3, 14));
                    },
                    "结束日期应晚于开始日期", 1, "DateTimePicker3"},
        RefusalCase{"AlarmWithoutAmount",
                    [](TModifySchedule *d) {
                        QTest::mouseClick(d->RadioButton4, Qt::LeftButton, {}, QPoint(4, 4));
                        // Choosing the alarm fills in 0, which is a valid amount, so the box has
                        // to be emptied after the click.
                        d->Edit2->clear();
                    },
                    "请输入提醒时间", 0, "Edit2"}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST_F(ScheduleDialogTest, EqualTimesAndMidnightToMidnightPass)
{
    OpenSchedule();
    // The first pass stores 10:30 to 10:30 and the second 0:00 to 0:00. An end at midnight is
    // refused after a late start, but must pass when the start is midnight too.
    for (int minuteItem : {6, 0}) {
        const int hour = minuteItem ? 10 : 0;
        SaveNew([&](TModifySchedule *dialog) {
            PickItem(dialog->ComboBox6, hour);
            PickItem(dialog->ComboBox7, minuteItem);
            PickItem(dialog->ComboBox8, hour);
            PickItem(dialog->ComboBox9, minuteItem);
            dialog->PageControl1->setCurrentIndex(2);
            TypeSubject(dialog, "s");
        });
    }
    EXPECT_TRUE(script.Shown().empty());
    const std::vector<ScheRec> stored = Appointments();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ((std::vector<int>{stored[0].cStartTimeH, stored[0].cStartTimeM, stored[0].cEndTimeH,
                                stored[0].cEndTimeM}),
              (std::vector<int>{10, 30, 10, 30}));
    EXPECT_EQ((std::vector<int>{stored[1].cStartTimeH, stored[1].cEndTimeH}), (std::vector<int>{0, 0}));
}

TEST_F(ScheduleDialogTest, TheIntervalBoxTakesDigitsAndNeverZero)
{
    OpenSchedule();
    std::vector<std::string> texts;
    WithDialog(frame->New, [&](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(1);
        PickRule(dialog, 1);
        // A letter is refused with a box and leaves the text empty. A typed 0 is refused with the
        // other box and turned into 1, so the description reads as every day.
        TypeInto(dialog->Edit1, "a");
        texts.push_back(dialog->Edit1->text().toStdString());
        TypeInto(dialog->Edit1, "0");
        texts.push_back(dialog->Edit1->text().toStdString());
        texts.push_back(dialog->Label4->text().toStdString());
        dialog->Edit1->clear();
        // Pasting reaches the box without single key presses, so it tests another way in. The
        // leading zero is dropped and 07 becomes 7 without a message.
        QApplication::clipboard()->setText("07");
        dialog->Edit1->paste();
        texts.push_back(dialog->Edit1->text().toStdString());
        texts.push_back(dialog->Label4->text().toStdString());
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"", "1", "每天", "7", "每隔 7 日"}));
    // Two boxes for the whole sequence: neither clearing the box nor pasting 07 may show one.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"该项只能输入数字", "该项不可为0"}));
}

TEST_F(ScheduleDialogTest, TheAlarmBoxTakesDigitsAndZero)
{
    OpenSchedule();
    std::vector<std::string> texts;
    WithDialog(frame->New, [&](TModifySchedule *dialog) {
        // Choosing the alarm fills in 0 and the first unit, minutes. Unlike the interval, an
        // amount of 0 stays and brings no message.
        ClickOn(dialog->RadioButton4);
        texts.push_back(dialog->Edit2->text().toStdString() + "|" + dialog->ComboBox4->currentText().toStdString());
        TypeInto(dialog->Edit2, "x");
        texts.push_back(dialog->Edit2->text().toStdString());
        TypeInto(dialog->Edit2, "05");
        texts.push_back(dialog->Edit2->text().toStdString());
        // Choosing no alarm again empties the amount and leaves no unit selected, so nothing of
        // the earlier entry remains in view.
        ClickOn(dialog->RadioButton3);
        texts.push_back(dialog->Edit2->text().toStdString() + "|" + std::to_string(dialog->ComboBox4->currentIndex()));
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"0|分", "", "5", "|-1"}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"该项只能输入数字"}));
}

// A date, a rule and an interval with the texts they must produce. The date matters because the
// weekday, the week of the month and the day and month in the description are taken from it.
struct DescriptionCase {
    QDate date;
    int rule;
    const char *interval;
    const char *label4;
    const char *label11;  // nullptr: hidden
};

void PrintTo(const DescriptionCase &c, std::ostream *os)
{
    *os << c.date.toString(Qt::ISODate).toStdString() << " rule " << c.rule << " every " << c.interval;
}

class ScheduleDescriptionTest : public ScheduleDialogTest, public testing::WithParamInterface<DescriptionCase> {};

TEST_P(ScheduleDescriptionTest, DescribesTheRule)
{
    OpenSchedule();
    const DescriptionCase &c = GetParam();
    WithDialog(frame->New, [&](TModifySchedule *dialog) {
        SetDate(dialog, c.date);
        // The page must be in front for the checks below: Qt reports a widget as visible only when
        // its parents are visible too.
        dialog->PageControl1->setCurrentIndex(1);
        PickRule(dialog, c.rule);
        // Rule 0 means no repeat; its group with the interval box is hidden, so there is nothing
        // to type into.
        if (c.rule != 0)
            TypeInto(dialog->Edit1, c.interval);
        EXPECT_EQ(dialog->Label4->text().toStdString(), c.label4);
        EXPECT_EQ(dialog->Label11->isVisible(), c.label11 != nullptr);
        if (c.label11) {
            EXPECT_EQ(dialog->Label11->text().toStdString(), c.label11);
        }
        EXPECT_EQ(dialog->GroupBox10->isVisible(), c.rule != 0);
    });
}

// The week of the month is (day - 1) / 7 + 1 in whole numbers: the 16th gives 15 / 7 + 1 = 3 and
// the 31st gives 30 / 7 + 1 = 5. An interval of 1 leaves out the number, except in the weekly
// text.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScheduleDescriptionTest,
    testing::Values(DescriptionCase{QDate(2004, 3, 7), 0, "", "没有重复约会", nullptr},
                    DescriptionCase{QDate(2004, 3, 7), 1, "1", "每天", "(1 ~ 99)"},
                    DescriptionCase{QDate(2004, 3, 7), 1, "3", "每隔 3 日", "(1 ~ 99)"},
                    DescriptionCase{QDate(2004, 3, 15), 2, "1", "每隔 1 周的星期一", "(1 ~ 99)"},
                    DescriptionCase{QDate(2004, 3, 7), 2, "12", "每隔 12 周的星期日", "(1 ~ 99)"},
                    DescriptionCase{QDate(2004, 3, 16), 3, "1", "每 个月第三个星期二", "1 ~ 99"},
                    DescriptionCase{QDate(2004, 3, 16), 3, "2", "每 2 个月第三个星期二", "1 ~ 99"},
                    DescriptionCase{QDate(2004, 3, 31), 3, "1", "每 个月第五个星期三", "1 ~ 99"},
                    DescriptionCase{QDate(2004, 3, 7), 4, "1", "每个月第 7 日", "1 ~ 99"},
                    DescriptionCase{QDate(2004, 3, 7), 4, "2", "每 2 个月7 日", "1 ~ 99"},
                    DescriptionCase{QDate(2004, 3, 7), 5, "1", "每年的3月7日", "1 ~ 99"},
                    DescriptionCase{QDate(2004, 3, 7), 5, "2", "每 2 年的3月7日", "1 ~ 99"}));

TEST_F(ScheduleDialogTest, TheDatesWeekdayStaysDownAndMovesWithTheDate)
{
    OpenSchedule();
    std::vector<std::string> labels;
    WithDialog(frame->New, [&](TModifySchedule *dialog) {
        SetDate(dialog, QDate(2004, 3, 15));
        dialog->PageControl1->setCurrentIndex(1);
        PickRule(dialog, 2);
        ClickOn(dialog->SpeedButton2);  // Monday, the date's: cannot be released
        labels.push_back(dialog->Label4->text().toStdString());
        ClickOn(dialog->SpeedButton6);  // Friday
        labels.push_back(dialog->Label4->text().toStdString());
        SetDate(dialog, QDate(2004, 3, 16));  // Tuesday joins, Monday stays
        labels.push_back(dialog->Label4->text().toStdString());
        // Monday 0x02, Tuesday 0x04 and Friday 0x20 add up to 0x26.
        EXPECT_EQ(dialog->WeekdayMask(), 0x26);
    });
    EXPECT_EQ(labels, (std::vector<std::string>{"每隔 1 周的星期一", "每隔 1 周的星期一、五",
                                                "每隔 1 周的星期一、二、五"}));
}

TEST_F(ScheduleDialogTest, MonthlyByWeekdayStoresTheWeekOfTheMonth)
{
    OpenSchedule();
    SaveNew([](TModifySchedule *dialog) {
        SetDate(dialog, QDate(2004, 3, 16));
        dialog->PageControl1->setCurrentIndex(1);
        PickRule(dialog, 3);
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "m");
    });
    ASSERT_EQ(Appointments().size(), 1u);
    const ScheRec rec = Appointments()[0];
    EXPECT_EQ(rec.cRptType, 3);
    EXPECT_EQ(rec.cRptFreq, 1);
    // 16 March 2004 is the third Tuesday of its month. Just the 3 is stored; the weekday follows
    // from the date, so the weekly mask stays at -1.
    EXPECT_EQ(rec.cMonByDay, 3);
    EXPECT_EQ(rec.cRptON, -1);
    EXPECT_EQ(rec.cRptEndOnY, -1);
}

TEST_F(ScheduleDialogTest, SubjectAndNoteKeepTheirByteLimitsAndTheNoteItsLineEnds)
{
    OpenSchedule();
    SaveNew([](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        // 261 bytes in code page 936, more than the subject can hold. The letter in front makes
        // the length odd, so the cut has to fall between characters: 1 + 124 * 2 = 249, and one
        // more would need 251 of the field's 250 bytes.
        TypeSubject(dialog, "a" + QString(130, QChar(0x554A)));  // 啊, two bytes each
        dialog->Memo1->setFocus();
        QTest::keyClicks(dialog->Memo1, "one");
        QTest::keyClick(dialog->Memo1, Qt::Key_Return);
        QTest::keyClicks(dialog->Memo1, "two");
    });
    ASSERT_EQ(Appointments().size(), 1u);
    const ScheRec rec = Appointments()[0];
    EXPECT_EQ(rec.cSubject.size(), 249u);
    // The Return key is stored as a single line feed, not as a carriage return and line feed.
    EXPECT_EQ(rec.cNote, "one\ntwo");

    std::string pasted;
    WithDialog(frame->New, [&](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        // 2 + 2,100 * 2 = 4,202 bytes in code page 936, so the paste must be cut. The limit acts
        // on the box itself, as nothing is saved here.
        QApplication::clipboard()->setText("ab" + QString(2100, QChar(0x554A)));
        dialog->Memo1->paste();
        pasted = dialog->Memo1->toPlainText().toStdString();
    });
    // The size is counted in UTF-8, where this character takes three bytes instead of two, hence
    // the factor 3.
    EXPECT_EQ(pasted.size(), 2 + 2046 * 3u);  // 4,094 bytes in code page 936
}

TEST_F(ScheduleDialogTest, AChangeLogThatKnowsTheIdRefusesTheFirstNewAppointment)
{
    // The log already has a row for the first ID an empty folder would give, so logging the new
    // appointment must fail.
    StoreLogRows(ScheduleFolder(), {{NEW_TABLE, 0x80000001}});
    OpenSchedule();
    SaveNew([](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "refused");
    });
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"无法产生该笔记录"}));
    EXPECT_EQ(script.Shown()[0].caption.toStdString(), "错误");
    EXPECT_TRUE(Appointments().empty());
    // The counter has moved on although nothing was stored: a refused appointment still uses up
    // its ID.
    EXPECT_EQ(ReadBytes(ScheduleFile(ID_FILE_NAME)), (Bytes{0x01, 0x00, 0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(LogPairs(), (Log{{NEW_TABLE, 0x80000001}}));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(ScheduleDialogTest, TheCounterMovesOnAndKeepsItsWord)
{
    fs::create_directories(ScheduleFolder());
    // The last ID given is 0x80000005 and the word after it is 7. The next New must take
    // 0x80000006 and write the word back unchanged.
    WriteBytes(ScheduleFile(ID_FILE_NAME), {0x05, 0x00, 0x00, 0x80, 0x07, 0x00});
    OpenSchedule();
    SaveNew([](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "next");
    });
    ASSERT_EQ(Appointments().size(), 1u);
    EXPECT_EQ(Appointments()[0].dwUniqueIdA, 0x80000006u);
    EXPECT_EQ(ReadBytes(ScheduleFile(ID_FILE_NAME)), (Bytes{0x06, 0x00, 0x00, 0x80, 0x07, 0x00}));
}

// A state of ID.dat from which no ID can be taken; make creates it at the path it is given.
struct CounterCase {
    const char *name;
    std::function<void(const fs::path &)> make;
};

void PrintTo(const CounterCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScheduleCounterTest : public ScheduleDialogTest, public testing::WithParamInterface<CounterCase> {};

TEST_P(ScheduleCounterTest, ACounterThatCannotGiveAnIdRefusesTheAppointment)
{
    fs::create_directories(ScheduleFolder());
    GetParam().make(ScheduleFile(ID_FILE_NAME));
    OpenSchedule();
    // SaveNew also checks that the dialog closed: this refusal comes after the dialog's own checks
    // have passed, so it does not stay open for another try.
    SaveNew([](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "none");
    });
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"无法产生该笔记录"}));
    EXPECT_TRUE(Appointments().empty());
    EXPECT_TRUE(LogPairs().empty());
}

// 0xFFFFFFFF has no next value. In the other case a directory stands where the file should be, so
// it cannot be read as a file, whatever rights the test runs with.
INSTANTIATE_TEST_SUITE_P(
    Counters, ScheduleCounterTest,
    testing::Values(CounterCase{"UsedUp", [](const fs::path &file) {
                                    WriteBytes(file, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00});
                                }},
                    CounterCase{"Unreadable", [](const fs::path &file) { fs::create_directory(file); }}),
    [](const testing::TestParamInfo<CounterCase> &info) { return std::string(info.param.name); });

TEST_F(ScheduleDialogTest, ATableThatWillNotOpenRefusesNewBeforeLogging)
{
    fs::create_directories(ScheduleFolder());
    // Forty letters are no valid table. The file must stay as it is, neither repaired nor replaced
    // by a new table.
    WriteFile(ScheduleFile("Schedule.dm"), std::string(40, 'x'));
    OpenSchedule();
    SaveNew([](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "nowhere");
    });
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"无法产生该笔记录"}));
    // No log file means the table is opened before the change is logged; otherwise the log would
    // name an appointment that does not exist.
    EXPECT_FALSE(fs::exists(ScheduleFile(MODIFY_DM_NAME)));
    EXPECT_EQ(ReadFile(ScheduleFile("Schedule.dm")), std::string(40, 'x'));
}

TEST_F(ScheduleDialogTest, AFullTableRefusesNewBeforeLogging)
{
    fs::create_directories(ScheduleFolder());
    {
        // The inner block ends this session before the schedule frame opens the same table.
        DMSession session;
        ASSERT_EQ(session.Open(ScheduleFile("Schedule.dm"), {}, SchDMField), DMOpenResult::Opened);
        // Fills the table to its limit with records that hold nothing but an ID, which is enough
        // to make the next append impossible.
        for (uint32_t id = 1; id <= DM_MAX_RECORD; ++id) {
            ASSERT_GE(DMAppend(session.Handle()), 0);
            ASSERT_GE(DMWrite(session.Handle(), FLD_UNIQUEID, &id, 4), 0);
            ASSERT_GE(DMFlush(session.Handle()), 0);
        }
    }
    OpenSchedule();
    EXPECT_EQ(frame->ScheduleView->model()->rowCount(), int(DM_MAX_RECORD));
    SaveNew([](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "one too many");
    });
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"无法产生该笔记录"}));
    EXPECT_FALSE(fs::exists(ScheduleFile(MODIFY_DM_NAME)));
    // The ID was taken before the full table was noticed, while the log was not yet touched:
    // counter first, then table, then log.
    EXPECT_EQ(ReadBytes(ScheduleFile(ID_FILE_NAME)), (Bytes{0x01, 0x00, 0x00, 0x80, 0x00, 0x00}));
}

// Appointments an unchanged edit must leave as they are, odd ones among them.
std::vector<ScheRec> OddAppointments()
{
    // One o'clock in the morning of 15 March. The dialog shows just the day, so the comparison
    // must not take the lost hour for a change.
    ScheRec weekly = Appointment(kMarch15 + 3600, 9, 0, 10, 0, 0, "weekly");  // not at the day's start
    weekly.dwUniqueIdA = 1;
    weekly.cWarn = 3;
    weekly.cWarnUnit = 2;
    weekly.cPreMin = 15;
    weekly.cRptType = 2;
    weekly.cRptFreq = 2;
    weekly.cRptON = 0x0A;
    weekly.cRptEndOnY = 34, weekly.cRptEndOnM = 11, weekly.cRptEndOnD = 31;
    ScheRec daily = Appointment(kMarch15 + kDay, -1, -1, -1, -1, -1, "daily, all day");
    daily.dwUniqueIdA = 2;
    daily.cRptType = 1;
    daily.cRptFreq = 1;
    daily.cMonByDay = 4;  // not compared
    // The subject fills all 250 bytes of its field, leaving no room for a closing NUL.
    ScheRec texts = Appointment(kMarch15 + 2 * kDay, 14, 35, 23, 55, -1, std::string(250, 'x'));
    texts.dwUniqueIdA = 3;
    // A lone carriage return and a lone line feed. A text box has one kind of line end and cannot
    // give both back, and that difference must not count as an edit.
    texts.cNote = "a\rb\nc";
    ScheRec monthly = Appointment(kMarch15 + 3 * kDay, 0, 0, 0, 5, 0, "monthly");
    monthly.dwUniqueIdA = 4;
    monthly.cWarnUnit = 3;
    monthly.cPreMin = 0;
    monthly.cRptType = 3;
    // 99 is the top of the range the dialog shows for the interval, and 18 March 2004 is a third
    // Thursday, in line with cMonByDay.
    monthly.cRptFreq = 99;
    monthly.cMonByDay = 3;
    return {weekly, daily, texts, monthly};
}

TEST_F(ScheduleDialogTest, AnUnchangedEditWritesAndLogsNothing)
{
    StoreAppointments(OddAppointments());
    OpenSchedule();
    // A SUBJECT of all 250 bytes, without NUL, is read whole.
    EXPECT_EQ(Rows()[2], "2004/03/17|14: 35|23: 55|" + std::string(250, 'x') + "|OFF");
    const Bytes table = ReadBytes(ScheduleFile("Schedule.dat"));
    for (int row = 0; row < 4; ++row) {
        // Starts true, so a dialog that did not open fails the check instead of passing it.
        bool changed = true;
        // Asked before OK is pressed, on the dialog just as it was loaded. The file comparison
        // below then shows that OK acted on the answer.
        EditRow(row, [&](TModifySchedule *dialog) { changed = dialog->IsRecordChanged(); });
        EXPECT_FALSE(changed) << row;
        EXPECT_EQ(SelectedRow(), row);
    }
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_EQ(ReadBytes(ScheduleFile("Schedule.dat")), table);
    EXPECT_FALSE(fs::exists(ScheduleFile(MODIFY_DM_NAME)));
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.Ndx")));
}

TEST_F(ScheduleDialogTest, AnEditLoadsEveryFieldIntoTheDialog)
{
    StoreAppointments(OddAppointments());
    OpenSchedule();
    Press(0);
    WithDialog(frame->Edit, [](TModifySchedule *dialog) {
        EXPECT_EQ(dialog->DateTimePicker1->date(), QDate(2004, 3, 15));
        EXPECT_EQ(dialog->ComboBox6->currentIndex(), 9);
        // The text of the hour items carries padding, so it is trimmed before the comparison.
        EXPECT_EQ(dialog->ComboBox8->currentText().trimmed().toStdString(), "10");
        EXPECT_TRUE(dialog->RadioButton4->isChecked());
        EXPECT_EQ(dialog->Edit2->text().toStdString(), "15");
        EXPECT_EQ(dialog->ComboBox4->currentText().toStdString(), "小时");
        EXPECT_EQ(dialog->ComboBox3->currentIndex(), 2);
        EXPECT_EQ(dialog->Edit1->text().toStdString(), "2");
        EXPECT_EQ(dialog->WeekdayMask(), 0x0A);
        EXPECT_TRUE(dialog->RadioButton6->isChecked());
        EXPECT_EQ(dialog->DateTimePicker3->date(), QDate(2004, 12, 31));
        EXPECT_EQ(dialog->Label4->text().toStdString(), "每隔 2 周的星期一、三");
        EXPECT_EQ(dialog->Edit5->text().toStdString(), "weekly");
        EXPECT_EQ(dialog->windowTitle().toStdString(), "行程安排--编辑");
    });
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.Ndx")));
}

TEST_F(ScheduleDialogTest, AnEditThatMovesTheDateSelectsTheMovedRow)
{
    StoreAppointments(OddAppointments());
    OpenSchedule();
    // The first row becomes the last, as 1 April comes after the other three dates. The selection
    // has to follow the appointment and not stay at row 0.
    EditRow(0, [](TModifySchedule *dialog) { SetDate(dialog, QDate(2004, 4, 1)); });
    EXPECT_EQ(Rows().back(), "2004/04/01|9: 00|10: 00|weekly|ON");
    EXPECT_EQ(SelectedRow(), 3);
    EXPECT_EQ(LogPairs(), (Log{{EDITED_TABLE, 1}}));
    // The record keeps its place in the table; just the list is sorted by date. 15 March plus 17
    // days is 1 April, now at the day's start without the extra hour.
    EXPECT_EQ(Appointments()[0].cDate, kMarch15 + 17 * kDay);
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.Ndx")));
}

TEST_F(ScheduleDialogTest, ASavedEditKeepsAWarnOfOneToTenAndClearsOthers)
{
    std::vector<ScheRec> stored = OddAppointments();
    // A cWarn of 0 must be cleared to -1 by the save, while the 3 of the weekly appointment must
    // survive it.
    stored[1].cWarn = 0;
    stored[3].cWarnUnit = 1;  // shows as minutes
    StoreAppointments(stored);
    OpenSchedule();
    // Row 3 is the monthly appointment, row 1 the daily one, row 0 the weekly one.
    for (int row : {0, 1, 3})
        EditRow(row, [](TModifySchedule *dialog) {
            // Picks out the monthly appointment by its rule, the one with the changed unit. The
            // unit 1 shows as minutes, and saving turns it into -1.
            if (dialog->Edit2->isEnabled() && dialog->ComboBox3->currentIndex() == 3) {
                EXPECT_EQ(dialog->ComboBox4->currentText().toStdString(), "分");
            }
            dialog->PageControl1->setCurrentIndex(2);
            // A real change is needed, since OK on an unchanged record writes nothing and the old
            // values would remain.
            TypeSubject(dialog, dialog->Edit5->text() + "!");
        });
    const std::vector<ScheRec> after = Appointments();
    EXPECT_EQ(after[0].cWarn, 3);
    EXPECT_EQ(after[0].cSubject, "weekly!");
    EXPECT_EQ(after[1].cWarn, -1);
    EXPECT_EQ(after[3].cWarnUnit, -1);
    EXPECT_EQ(after[3].cMonByDay, 3);
    EXPECT_EQ(LogPairs(), (Log{{EDITED_TABLE, 1}, {EDITED_TABLE, 2}, {EDITED_TABLE, 4}}));
}

TEST_F(ScheduleDialogTest, AnEditTheChangeLogRefusesWritesNothing)
{
    StoreAppointments(OddAppointments());
    // The log already lists ID 1, the weekly appointment, as deleted, so it cannot take an edit of
    // the same ID.
    StoreLogRows(ScheduleFolder(), {{DELETED_TABLE, 1}});
    OpenSchedule();
    const Bytes table = ReadBytes(ScheduleFile("Schedule.dat"));
    EditRow(0, [](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "changed");
    });
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"编辑资料错误"}));
    // The table is the same byte for byte, so the log is asked before the record is written.
    EXPECT_EQ(ReadBytes(ScheduleFile("Schedule.dat")), table);
}

TEST_F(ScheduleDialogTest, CancelWritesNothing)
{
    OpenSchedule();
    WithDialog(frame->New, [](TModifySchedule *dialog) {
        dialog->PageControl1->setCurrentIndex(2);
        TypeSubject(dialog, "x");
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_FALSE(fs::exists(ScheduleFile("Schedule.dm")));
    // No counter file either: an ID is taken when the appointment is saved, not when the dialog
    // opens, so a cancelled dialog uses none up.
    EXPECT_FALSE(fs::exists(ScheduleFile(ID_FILE_NAME)));
}

}  // namespace
