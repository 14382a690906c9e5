// The appointment dialog.
#include "Pim/Schedule/ModifySche.h"

#include "Pim/Data/PIMDate.h"
#include "Pim/Frame/ByteGuard.h"
#include "Pim/Schedule/ScheduleStore.h"
#include "platform/dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The values serve as item numbers of ComboBox3, as indexes into kRules and, from RULE_DAILY on,
// as the stored cRptType. Reordering them would change the meaning of records already written.
// RULE_NONE is stored as SCHEDULE_NOT_SET, not as 0.
enum RepeatRule { RULE_NONE, RULE_DAILY, RULE_WEEKLY, RULE_MONTH_WEEKDAY, RULE_MONTH_DAY, RULE_YEARLY };

// Sunday comes first, matching WeekdayOf and the bits of WeekdayMask: index 2 is Tuesday, and so
// is bit 1 << 2.
const char *const kWeekdayCaptions[] = {"日", "一", "二", "三", "四", "五", "六"};
const char *const kWeekdayNames[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
// Five entries cover any month: day 31 gives (31 + 6) / 7 - 1 = 4, the last index.
const char *const kOrdinals[] = {"第一个", "第二个", "第三个", "第四个", "第五个"};
const char *const kRules[] = {"无", "每日", "每周", "每月第几周", "每月的当日", "每年"};
const char *const kTimeChoices[] = {"选择时间", "任意"};
const char *const kAlarmUnits[] = {"分", "小时", "天"};
// WARNUNIT of each alarm unit: minutes are stored as not set.
constexpr int8_t kAlarmUnitValues[] = {SCHEDULE_NOT_SET, 2, 3};

// Both pickers are held to this range. FieldsToStore keeps the end year as an int8_t counted from
// 1970, so the range yields 1 to 66, which fits.
const QDate kFirstDate(1971, 1, 1);
const QDate kLastDate(2036, 12, 31);

const QString kErrorCaption = QStringLiteral("错误");

// Only midnight and noon get an AM or PM mark; the other hours are plain 24-hour numbers, so 13
// shows as "13" and not as "PM 1".
QString HourText(int hour)
{
    if (hour == 0)
        return QStringLiteral("AM 12");
    if (hour == 12)
        return QStringLiteral("PM 12");
    // Right-aligned: eight blanks before one digit, six before two.
    return QString(hour < 10 ? 8 : 6, ' ') + QString::number(hour);
}

// The parent owns the box. Adding items to an empty combo box selects the first one, so a new box
// starts at item 0 until a caller changes it.
QComboBox *NewComboBox(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

// The item number equals the hour, which lets loading and saving use the index as the stored value
// without conversion.
QStringList HourItems()
{
    QStringList items;
    for (int hour = 0; hour < 24; ++hour)
        items << HourText(hour);
    return items;
}

// Twelve items in steps of five, so item 9 is "45". The division by 5 in LoadScheduleRecord and
// the multiplication by 5 in FieldsToStore depend on this step.
QStringList MinuteItems()
{
    QStringList items;
    for (int minute = 0; minute < 60; minute += 5)
        items << QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
    return items;
}

// Taking the array by reference keeps its length N, so a table can grow without a separate count
// being passed along.
template <std::size_t N>
QStringList Texts(const char *const (&texts)[N])
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// An item index, or no selection for one the box does not hold.
void SetItem(QComboBox *box, int item)
{
    box->setCurrentIndex(item >= 0 && item < box->count() ? item : -1);
}

QDateEdit *NewDatePicker(QWidget *parent, const char *name)
{
    auto *picker = new QDateEdit(parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    picker->setDateRange(kFirstDate, kLastDate);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

// Accepts ASCII digits alone, so full-width digits are refused. An empty text passes, which is why
// the callers handle that case first.
bool AllDigits(const QString &text)
{
    for (QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    return true;
}

// Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves Monday to Saturday
// at 1 to 6.
int WeekdayOf(const QDate &date)
{
    return date.dayOfWeek() % 7;  // Sunday first
}

// Together with DateOf, this bridges Qt's dates and the calendar type that DATEOfDay takes and
// DayOfDATE returns.
std::chrono::year_month_day DayOf(const QDate &date)
{
    return std::chrono::year_month_day{std::chrono::year{date.year()}, std::chrono::month{unsigned(date.month())},
                                       std::chrono::day{unsigned(date.day())}};
}

QDate DateOf(std::chrono::year_month_day day)
{
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

}  // namespace

// Builds the three pages in code and makes the value-change connections last, so filling the
// controls here does not run slots that rely on widgets still to be created. The contents of the
// record are set later, by FormShow.
TModifySchedule::TModifySchedule(QWidget *parent) : TRecordEditor(parent, {"Button1", "Button2", nullptr, nullptr})
{
    setObjectName("ModifySchedule");
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName("TabSheet2");
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName("TabSheet3");
    PageControl1->addTab(TabSheet1, QStringLiteral("记录"));
    PageControl1->addTab(TabSheet2, QStringLiteral("重复"));
    PageControl1->addTab(TabSheet3, QStringLiteral("内容"));

    // Page 1: the date, the pre-alarm, the time.
    GroupBox1 = new QGroupBox(QStringLiteral("资料"), TabSheet1);
    GroupBox1->setObjectName("GroupBox1");
    Label1 = new QLabel(QStringLiteral("日期"), GroupBox1);
    Label1->setObjectName("Label1");
    DateTimePicker1 = NewDatePicker(GroupBox1, "DateTimePicker1");
    Label1->setBuddy(DateTimePicker1);
    auto *dateRow = new QHBoxLayout(GroupBox1);
    dateRow->addWidget(Label1);
    dateRow->addWidget(DateTimePicker1);
    dateRow->addStretch();

    GroupBox8 = new QGroupBox(QStringLiteral("预先提醒"), TabSheet1);
    GroupBox8->setObjectName("GroupBox8");
    RadioButton3 = new QRadioButton(QStringLiteral("无"), GroupBox8);
    RadioButton3->setObjectName("RadioButton3");
    RadioButton4 = new QRadioButton(QStringLiteral("之前多久"), GroupBox8);
    RadioButton4->setObjectName("RadioButton4");
    Edit2 = new QLineEdit(GroupBox8);
    Edit2->setObjectName("Edit2");
    Edit2->setMaxLength(2);
    Edit2->setFixedWidth(40);
    ComboBox4 = NewComboBox(GroupBox8, "ComboBox4", Texts(kAlarmUnits));
    auto *alarm = new QGridLayout(GroupBox8);
    alarm->addWidget(RadioButton3, 0, 0);
    alarm->addWidget(RadioButton4, 1, 0);
    alarm->addWidget(Edit2, 1, 1);
    alarm->addWidget(ComboBox4, 1, 2);
    alarm->setColumnStretch(3, 1);

    RadioGroup2 = new QGroupBox(QStringLiteral("选择时段"), TabSheet1);
    RadioGroup2->setObjectName("RadioGroup2");
    // The button ids are the item numbers, so idClicked delivers the new m_timeChoice directly.
    m_timeGroup = new QButtonGroup(this);
    auto *choices = new QVBoxLayout(RadioGroup2);
    const QStringList timeItems = Texts(kTimeChoices);
    for (int item = 0; item < timeItems.size(); ++item) {
        auto *button = new QRadioButton(timeItems[item], RadioGroup2);
        m_timeGroup->addButton(button, item);
        choices->addWidget(button);
    }
    m_timeGroup->button(0)->setChecked(true);

    GroupBox2 = new QGroupBox(QStringLiteral("开始及结束时间"), TabSheet1);
    GroupBox2->setObjectName("GroupBox2");
    Label2 = new QLabel(QStringLiteral("开始:"), GroupBox2);
    Label2->setObjectName("Label2");
    Label3 = new QLabel(QStringLiteral("结束:"), GroupBox2);
    Label3->setObjectName("Label3");
    Label6 = new QLabel(QStringLiteral("时 / 分"), GroupBox2);
    Label6->setObjectName("Label6");
    ComboBox6 = NewComboBox(GroupBox2, "ComboBox6", HourItems());
    ComboBox7 = NewComboBox(GroupBox2, "ComboBox7", MinuteItems());
    ComboBox8 = NewComboBox(GroupBox2, "ComboBox8", HourItems());
    ComboBox9 = NewComboBox(GroupBox2, "ComboBox9", MinuteItems());
    auto *times = new QGridLayout(GroupBox2);
    times->addWidget(Label6, 0, 1, 1, 2);
    times->addWidget(Label2, 1, 0);
    times->addWidget(ComboBox6, 1, 1);
    times->addWidget(ComboBox7, 1, 2);
    times->addWidget(Label3, 2, 0);
    times->addWidget(ComboBox8, 2, 1);
    times->addWidget(ComboBox9, 2, 2);

    auto *page1 = new QGridLayout(TabSheet1);
    page1->addWidget(GroupBox1, 0, 0, 1, 2);
    page1->addWidget(GroupBox8, 1, 0, 1, 2);
    page1->addWidget(RadioGroup2, 2, 0);
    page1->addWidget(GroupBox2, 2, 1);
    page1->setRowStretch(3, 1);

    // Page 2: the repeat rule.
    GroupBox5 = new QGroupBox(QStringLiteral("类型"), TabSheet2);
    GroupBox5->setObjectName("GroupBox5");
    ComboBox3 = NewComboBox(GroupBox5, "ComboBox3", Texts(kRules));
    Label10 = new QLabel(GroupBox5);
    Label10->setObjectName("Label10");
    Label12 = new QLabel(QStringLiteral("每隔 "), GroupBox5);
    Label12->setObjectName("Label12");
    Edit1 = new QLineEdit(GroupBox5);
    Edit1->setObjectName("Edit1");
    Edit1->setMaxLength(2);
    Edit1->setFixedWidth(40);
    Label11 = new QLabel(GroupBox5);
    Label11->setObjectName("Label11");
    Label4 = new QLabel(GroupBox5);
    Label4->setObjectName("Label4");
    auto *ruleRow = new QHBoxLayout;
    ruleRow->addWidget(ComboBox3);
    ruleRow->addWidget(Label10);
    ruleRow->addStretch();
    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(Label12);
    intervalRow->addWidget(Edit1);
    intervalRow->addWidget(Label11);
    intervalRow->addStretch();
    auto *rule = new QVBoxLayout(GroupBox5);
    rule->addLayout(ruleRow);
    rule->addLayout(intervalRow);
    rule->addWidget(Label4);

    GroupBox4 = new QGroupBox(QStringLiteral("每周提醒"), TabSheet2);
    GroupBox4->setObjectName("GroupBox4");
    auto *weekdays = new QHBoxLayout(GroupBox4);
    // Pointers to the named members let one loop fill both those members and m_weekdayButtons.
    // Indexes 0 to 6 are Sunday to Saturday; index 7 is the "N" button.
    QToolButton **const named[] = {&SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4,
                                   &SpeedButton5, &SpeedButton6, &SpeedButton7, &SpeedButton8};
    for (int i = 0; i < 8; ++i) {
        auto *button = new QToolButton(GroupBox4);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        button->setText(i < 7 ? QString::fromUtf8(kWeekdayCaptions[i]) : QStringLiteral("N"));
        button->setCheckable(true);
        button->setFixedSize(28, 24);
        weekdays->addWidget(button);
        m_weekdayButtons[i] = *named[i] = button;
        // "N" gets no click handler: it is switched by code, in step with the weekday buttons.
        if (i < 7)
            connect(button, &QToolButton::clicked, this, &TModifySchedule::SpeedButton1Click);
    }
    weekdays->addStretch();
    // "N", the mark of no weekday, is state only.
    SpeedButton8->hide();

    GroupBox10 = new QGroupBox(QStringLiteral("最后日"), TabSheet2);
    GroupBox10->setObjectName("GroupBox10");
    RadioButton5 = new QRadioButton(QStringLiteral("没有最后日"), GroupBox10);
    RadioButton5->setObjectName("RadioButton5");
    RadioButton5->setChecked(true);
    RadioButton6 = new QRadioButton(QStringLiteral("选择日期"), GroupBox10);
    RadioButton6->setObjectName("RadioButton6");
    DateTimePicker3 = NewDatePicker(GroupBox10, "DateTimePicker3");
    auto *end = new QGridLayout(GroupBox10);
    end->addWidget(RadioButton5, 0, 0);
    end->addWidget(RadioButton6, 1, 0);
    end->addWidget(DateTimePicker3, 1, 1);
    end->setColumnStretch(2, 1);

    auto *page2 = new QVBoxLayout(TabSheet2);
    page2->addWidget(GroupBox5);
    page2->addWidget(GroupBox4);
    page2->addWidget(GroupBox10);
    page2->addStretch();

    // Page 3: subject and note.
    GroupBox6 = new QGroupBox(QStringLiteral("主题"), TabSheet3);
    GroupBox6->setObjectName("GroupBox6");
    Edit5 = new QLineEdit(GroupBox6);
    Edit5->setObjectName("Edit5");
    // Clearing, loading and reading the subject for storage go through this guard, while the check
    // for an empty subject in OKClick reads Edit5 itself.
    m_subjectGuard = new Cp936ByteGuard(Edit5, SCHEDULE_SUBJECT_MAX);
    (new QVBoxLayout(GroupBox6))->addWidget(Edit5);
    GroupBox7 = new QGroupBox(QStringLiteral("记事"), TabSheet3);
    GroupBox7->setObjectName("GroupBox7");
    Memo1 = new QPlainTextEdit(GroupBox7);
    Memo1->setObjectName("Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_noteGuard = new Cp936ByteGuard(Memo1, SCHEDULE_NOTE_MAX);
    (new QVBoxLayout(GroupBox7))->addWidget(Memo1);
    auto *page3 = new QVBoxLayout(TabSheet3);
    page3->addWidget(GroupBox6);
    page3->addWidget(GroupBox7, 1);

    OK->setText(QStringLiteral("确定"));
    Cancel->setText(QStringLiteral("取消"));
    LayOutPages(PageControl1);
    // The size hint is meaningful once the pages are laid out, so this comes after LayOutPages.
    // The result is then frozen, at no less than 440 by 400.
    setFixedSize(sizeHint().expandedTo(QSize(440, 400)));
    // idClicked also fires when the button already chosen is clicked again. Comparing with
    // m_timeChoice keeps such a click from resetting the times the person has picked.
    connect(m_timeGroup, &QButtonGroup::idClicked, this, [this](int item) {
        if (item != m_timeChoice) {
            m_timeChoice = item;
            RadioGroup2Click();
        }
    });
    // Both alarm buttons share one slot, which reads the state of RadioButton3 to tell which was
    // chosen.
    connect(RadioButton3, &QRadioButton::clicked, this, &TModifySchedule::RadioButton4Click);
    connect(RadioButton4, &QRadioButton::clicked, this, &TModifySchedule::RadioButton4Click);
    connect(RadioButton5, &QRadioButton::clicked, this, &TModifySchedule::RadioButton5Click);
    connect(RadioButton6, &QRadioButton::clicked, this, &TModifySchedule::RadioButton6Click);
    // activated reports a choice by the person, not setCurrentIndex. Loading a record therefore
    // does not run ComboBox3Change, which would reset the interval and the end date.
    connect(ComboBox3, &QComboBox::activated, this, &TModifySchedule::ComboBox3Change);
    // Only the person's edits are checked: texts the dialog sets are sound.
    connect(Edit1, &QLineEdit::textEdited, this, &TModifySchedule::Edit1Change);
    connect(Edit2, &QLineEdit::textEdited, this, &TModifySchedule::Edit2Change);
    // Unlike the signals above, dateChanged also fires when code sets a different date, so filling
    // the dialog can run this slot too.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, &TModifySchedule::DateTimePicker1Change);
}

// Checking a button from code emits no click, so the time boxes stay as they are. Callers follow
// up with RadioGroup2Click to bring them into line.
void TModifySchedule::SetRadioGroup2Index(int item)
{
    m_timeChoice = item;
    m_timeGroup->button(item)->setChecked(true);
}

int TModifySchedule::Rule() const
{
    return ComboBox3->currentIndex();
}

QDate TModifySchedule::RepeatEndDate() const
{
    return DateTimePicker3->date();
}

// Puts the time controls into the timed state first, so that both branches start from enabled
// boxes with valid items. The mode then decides between the record's values and the defaults.
void TModifySchedule::FormShow()
{
    SetRadioGroup2Index(0);
    RadioGroup2Click();
    PageControl1->setCurrentIndex(0);
    DateTimePicker1->setFocus();
    DateTimePicker3->setEnabled(RadioButton6->isChecked());
    if (m_mode == EDIT_SCHEDULE)
        LoadScheduleRecord();
    else
        SetNewDefaults();
}

// A new appointment is today from 9:00 to 10:00, with no repeat and no alarm. The hour items 9 and
// 10 are the hours themselves.
void TModifySchedule::SetNewDefaults()
{
    DateTimePicker1->setDate(QDate::currentDate());
    ComboBox6->setCurrentIndex(9);
    ComboBox7->setCurrentIndex(0);
    ComboBox8->setCurrentIndex(10);
    ComboBox9->setCurrentIndex(0);
    ComboBox3->setCurrentIndex(RULE_NONE);
    Edit1->setEnabled(false);
    for (QToolButton *button : m_weekdayButtons) {
        button->setEnabled(false);
        button->setChecked(false);
    }
    // With "N" pressed and the seven weekdays released, WeekdayMask yields -1, the value for no
    // weekday.
    SpeedButton8->setChecked(true);
    m_subjectGuard->SetText(QString());
    m_noteGuard->SetText(QString());
    ShowRepeatDescription();
    // The button must be set before UpdateAlarmControls, which derives the state of the other
    // alarm controls from it.
    RadioButton3->setChecked(true);
    UpdateAlarmControls();
    GroupBox10->hide();
    DateTimePicker3->setDate(QDate::currentDate());
}

// Fills the controls from Record. Several helpers called here also reset controls to defaults, so
// the stored values are put in after those calls.
void TModifySchedule::LoadScheduleRecord()
{
    const ScheRec &rec = Record;
    DateTimePicker1->setDate(DateOf(DayOfDATE(rec.cDate)));

    // A start hour that is not set marks an appointment without a time. RadioGroup2Click then
    // empties and disables the four time boxes.
    if (rec.cStartTimeH == SCHEDULE_NOT_SET) {
        SetRadioGroup2Index(1);
        RadioGroup2Click();
    } else {
        SetItem(ComboBox6, rec.cStartTimeH);
        SetItem(ComboBox8, rec.cEndTimeH);
        // Integer division rounds down to the five-minute grid: a stored 47 gives item 9, shown as
        // 45. A value such as 60 gives item 12, which the box lacks, and SetItem then leaves it
        // without a selection.
        SetItem(ComboBox7, rec.cStartTimeM / 5);
        SetItem(ComboBox9, rec.cEndTimeM / 5);
    }

    // No control shows this value. It is kept if it lies in 1 to 10, otherwise taken as not set,
    // and FieldsToStore writes it back.
    m_warn = rec.cWarn >= 1 && rec.cWarn <= 10 ? rec.cWarn : SCHEDULE_NOT_SET;

    // A stored type outside 1 to 5 is shown as no repeat.
    const bool repeats = rec.cRptType >= RULE_DAILY && rec.cRptType <= RULE_YEARLY;
    ComboBox3->setCurrentIndex(repeats ? int(rec.cRptType) : int(RULE_NONE));
    if (Rule() != RULE_WEEKLY)
        for (QToolButton *button : m_weekdayButtons)
            button->setEnabled(false);

    // Both buttons are set because a checked radio button ignores setChecked(false) while it is
    // the checked one of its exclusive group. Checking its partner is what releases it.
    RadioButton3->setChecked(rec.cWarnID == -1);
    RadioButton4->setChecked(rec.cWarnID != -1);
    // Must precede the block below: it sets the lead time to "0" and the unit to minutes, and
    // would overwrite the loaded values if it ran later.
    UpdateAlarmControls();
    if (rec.cWarnID != -1) {
        Edit2->setText(QString::number(rec.cPreMin));
        // A unit other than these (1 among them) shows as minutes.
        for (int item = 0; item < 3; ++item)
            if (rec.cWarnUnit == kAlarmUnitValues[item])
                ComboBox4->setCurrentIndex(item);
    }

    if (Rule() != RULE_NONE) {
        GroupBox10->show();
        Edit1->setText(QString::number(rec.cRptFreq));
        // The end year alone tells whether an end date exists; month and day are read only when it
        // is set.
        const bool endless = rec.cRptEndOnY == SCHEDULE_NOT_SET;
        RadioButton5->setChecked(endless);
        RadioButton6->setChecked(!endless);
        DateTimePicker3->setEnabled(!endless);
        // The year is stored from 1970 and the month from 0: 66, 11 and 31 become 31 December
        // 2036.
        if (!endless)
            DateTimePicker3->setDate(QDate(rec.cRptEndOnY + 1970, rec.cRptEndOnM + 1, rec.cRptEndOnD));
    } else {
        Edit1->setEnabled(false);
        GroupBox10->hide();
    }

    ShowRepeatDescription();
    // Runs after the rule, date and interval are in place, because SetWeekdayButtons refreshes the
    // description from them.
    if (Rule() == RULE_WEEKLY)
        SetWeekdayButtons(rec.cRptON);

    m_subjectGuard->Load(rec.cSubject);
    m_noteGuard->Load(rec.cNote);
}

// Rebuilds the sentence in Label4 from the controls, not from Record, so each slot that changes
// the rule, interval, weekdays or date calls it afterwards.
void TModifySchedule::ShowRepeatDescription()
{
    const int rule = Rule();
    const QString n = Edit1->text();
    const QDate date = DateTimePicker1->date();
    const QString day = QString::number(date.day());
    const QString weekday = QString::fromUtf8(kWeekdayNames[WeekdayOf(date)]);
    // Counts which seven-day block of the month the date falls in: day 14 gives 20 / 7 = 2, the
    // second, and day 15 gives 21 / 7 = 3, the third.
    const QString ordinal = QString::fromUtf8(kOrdinals[(date.day() + 6) / 7 - 1]);
    // An interval of 1 has its own wording in the daily, monthly and yearly rules; the weekly text
    // shows the number in any case.
    const bool once = n == QStringLiteral("1");

    Label11->setVisible(rule != RULE_NONE);
    Label11->setText(rule == RULE_DAILY || rule == RULE_WEEKLY ? QStringLiteral("(1 ~ 99)") : QStringLiteral("1 ~ 99"));

    QString text;
    switch (rule) {
    case RULE_NONE:
        text = QStringLiteral("没有重复约会");
        break;
    case RULE_DAILY:
        text = once ? QStringLiteral("每天") : QStringLiteral("每隔 ") + n + QStringLiteral(" 日");
        break;
    case RULE_WEEKLY: {
        // The days are joined by the enumeration comma of code page 936.
        QStringList days;
        for (int i = 0; i < 7; ++i)
            if (m_weekdayButtons[i]->isChecked())
                days << m_weekdayButtons[i]->text();
        text = QStringLiteral("每隔 ") + n + QStringLiteral(" 周的星期") + days.join(QStringLiteral("、"));
        break;
    }
    // With interval 2 and a date on the second Tuesday, the parts join to "每 2 个月第二个星期二".
    case RULE_MONTH_WEEKDAY:
        text = QStringLiteral("每 ") + (once ? QString() : n + QStringLiteral(" ")) + QStringLiteral("个月") + ordinal +
               weekday;
        break;
    case RULE_MONTH_DAY:
        text = once ? QStringLiteral("每个月第 ") + day + QStringLiteral(" 日")
                    : QStringLiteral("每 ") + n + QStringLiteral(" 个月") + day + QStringLiteral(" 日");
        break;
    case RULE_YEARLY:
        text = (once ? QStringLiteral("每年的") : QStringLiteral("每 ") + n + QStringLiteral(" 年的")) +
               QString::number(date.month()) + QStringLiteral("月") + day + QStringLiteral("日");
        break;
    default:
        break;
    }
    Label4->setText(text);
}

// Bit 0 is Sunday and bit 6 Saturday: Monday and Wednesday give 2 + 8 = 10. All seven give 127,
// which still fits the int8_t of cRptON. A pressed "N" takes precedence and gives -1.
int TModifySchedule::WeekdayMask() const
{
    if (SpeedButton8->isChecked())
        return -1;
    int mask = 0;
    for (int i = 0; i < 7; ++i)
        if (m_weekdayButtons[i]->isChecked())
            mask |= 1 << i;
    return mask;
}

// The inverse of WeekdayMask: 10 presses Monday and Wednesday.
void TModifySchedule::SetWeekdayButtons(int mask)
{
    for (QToolButton *button : m_weekdayButtons)
        button->setChecked(false);
    // -1 has to be caught before the bit tests, since all its bits are set and it would press all
    // seven weekdays.
    if (mask == -1) {
        SpeedButton8->setChecked(true);
        return;
    }
    for (int i = 0; i < 7; ++i)
        if (mask & (1 << i)) {
            m_weekdayButtons[i]->setEnabled(true);
            m_weekdayButtons[i]->setChecked(true);
        }
    SpeedButton8->setChecked(false);
    SpeedButton8->setEnabled(false);
    ShowRepeatDescription();
}

// Presses the weekday of the appointment's date under the weekly rule. It releases nothing: moving
// the date from Tuesday to Thursday leaves Tuesday pressed as well.
void TModifySchedule::PressDateWeekday()
{
    if (Rule() != RULE_WEEKLY)
        return;
    QToolButton *button = m_weekdayButtons[WeekdayOf(DateTimePicker1->date())];
    button->setEnabled(true);
    button->setChecked(true);
}

// The clicked signal arrives after the button has toggled, so the loop sees the new state. A
// pressed weekday and the "N" mark exclude each other, hence the release of SpeedButton8.
void TModifySchedule::SpeedButton1Click()
{
    for (int i = 0; i < 7; ++i)
        if (m_weekdayButtons[i]->isChecked())
            SpeedButton8->setChecked(false);
    // The appointment's own weekday cannot be released.
    m_weekdayButtons[WeekdayOf(DateTimePicker1->date())]->setChecked(true);
    ShowRepeatDescription();
}

// The weekday is pressed first so that the description already lists it.
void TModifySchedule::DateTimePicker1Change()
{
    PressDateWeekday();
    ShowRepeatDescription();
}

// Runs when the person picks a rule and starts it afresh: interval 1, no end date and, for the
// weekly rule, the date's own weekday pressed.
void TModifySchedule::ComboBox3Change()
{
    Edit1->setText(QStringLiteral("1"));
    // When a weekly appointment is being edited, its weekdays stay pressed through a change of
    // rule, so that switching back to weekly finds them again.
    if (!(m_mode == EDIT_SCHEDULE && Record.cRptType == RULE_WEEKLY))
        for (QToolButton *button : m_weekdayButtons)
            button->setChecked(false);
    const int rule = Rule();
    if (rule != RULE_NONE) {
        GroupBox10->show();
        SetEndDateMode(false);
        Edit1->setEnabled(true);
        Edit1->setFocus();
        for (QToolButton *button : m_weekdayButtons)
            button->setEnabled(rule == RULE_WEEKLY);
        // Comes after the buttons were released and enabled, so a newly chosen weekly rule starts
        // with at least the date's weekday.
        PressDateWeekday();
    } else {
        Edit1->setEnabled(false);
        // An empty interval belongs to no repeat; IsRecordChanged skips the comparison of the
        // interval when it finds the field empty.
        Edit1->clear();
        for (QToolButton *button : m_weekdayButtons)
            button->setEnabled(false);
        GroupBox10->hide();
    }
    ShowRepeatDescription();
}

// Sets the end date back to today in both modes, so a date to be kept must be put in after this
// call.
void TModifySchedule::SetEndDateMode(bool withDate)
{
    DateTimePicker3->setDate(QDate::currentDate());
    RadioButton5->setChecked(!withDate);
    RadioButton6->setChecked(withDate);
    DateTimePicker3->setEnabled(withDate);
}

void TModifySchedule::RadioButton5Click()
{
    SetEndDateMode(false);
}

void TModifySchedule::RadioButton6Click()
{
    // The picker is enabled while an end date is in use. Without this test, a second click on the
    // button would replace the chosen date with today.
    if (!DateTimePicker3->isEnabled())
        SetEndDateMode(true);
}

void TModifySchedule::RadioButton4Click()
{
    UpdateAlarmControls();
}

// Derives the alarm controls from RadioButton3 and discards what they held: "0" minutes with an
// alarm, an empty field and no unit without one.
void TModifySchedule::UpdateAlarmControls()
{
    const bool alarm = !RadioButton3->isChecked();
    RadioButton4->setChecked(alarm);
    Edit2->setEnabled(alarm);
    ComboBox4->setEnabled(alarm);
    Edit2->setText(alarm ? QStringLiteral("0") : QString());
    ComboBox4->setCurrentIndex(alarm ? 0 : -1);
}

// Resets the times along with the choice: 0:00 to 1:00 when timed, no selection otherwise. The
// index -1 of an untimed appointment is what EndBeforeStart recognises and FieldsToStore writes as
// the hour.
void TModifySchedule::RadioGroup2Click()
{
    const bool timed = m_timeChoice == 0;
    for (QComboBox *box : {ComboBox6, ComboBox7, ComboBox8, ComboBox9}) {
        box->setCurrentIndex(timed ? 0 : -1);
        box->setEnabled(timed);
    }
    if (timed)
        ComboBox8->setCurrentIndex(1);
    GroupBox2->setEnabled(timed);
}

// Checks the interval while it is typed. With two characters at most, what passes is 1 to 99. The
// corrections use setText, which does not emit textEdited, so the slot does not call itself again.
void TModifySchedule::Edit1Change()
{
    QString text = Edit1->text();
    // An empty field is allowed while typing, and the description keeps its last text. OKClick
    // refuses it if a rule is chosen.
    if (text.isEmpty())
        return;
    if (!AllDigits(text)) {
        ShowMessageBox(this, QStringLiteral("该项只能输入数字"), kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
        Edit1->clear();
        PageControl1->setCurrentIndex(1);
        Edit1->setFocus();
        return;
    }
    // Stripping comes before the test for zero: "05" becomes "5" and passes, while "00" becomes
    // "0" and is then refused and replaced with "1".
    if (text.size() == 2 && text.startsWith('0')) {
        text.remove(0, 1);
        Edit1->setText(text);
    }
    if (text.toInt() == 0) {
        ShowMessageBox(this, QStringLiteral("该项不可为0"), kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
        Edit1->setText(QStringLiteral("1"));
        PageControl1->setCurrentIndex(1);
        Edit1->setFocus();
    }
    ShowRepeatDescription();
}

// Checks the lead time as it is typed. Unlike the interval it may be zero, so "00" simply becomes
// "0" and "07" becomes "7".
void TModifySchedule::Edit2Change()
{
    const QString text = Edit2->text();
    if (text.isEmpty())
        return;
    if (!AllDigits(text)) {
        ShowMessageBox(this, QStringLiteral("该项只能输入数字"), kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
        Edit2->clear();
        Edit2->setFocus();
        return;
    }
    if (text.size() == 2 && text.startsWith('0'))
        Edit2->setText(text.mid(1));
}

// Compares item numbers, which rise with the time: 9:30 to 9:25 has equal hours and minute items 6
// and 5, so it counts as before. Equal times do not, and without a start hour there is nothing to
// compare.
bool TModifySchedule::EndBeforeStart() const
{
    const int startHour = ComboBox6->currentIndex();
    const int endHour = ComboBox8->currentIndex();
    if (startHour < 0)
        return false;
    return endHour < startHour || (endHour == startHour && ComboBox9->currentIndex() < ComboBox7->currentIndex());
}

// Turns to the page before setting the focus, so that the control to correct is in view. A
// negative page leaves the current one showing.
void TModifySchedule::Refuse(const QString &text, int page, QWidget *control)
{
    ShowMessageBox(this, text, kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
    if (page >= 0)
        PageControl1->setCurrentIndex(page);
    control->setFocus();
}

// The first check that fails ends the click with its message, leaving the dialog open and nothing
// saved.
void TModifySchedule::OKClick()
{
    // Hour item 0 is midnight. A range such as 20:00 to 0:00 would also fail EndBeforeStart;
    // testing it earlier gives the more exact message. Untimed appointments pass, as both indexes
    // are -1.
    if (ComboBox8->currentIndex() == 0 && ComboBox6->currentIndex() != 0)
        return Refuse(QStringLiteral("结束时间不可为午夜或超过"), 0, ComboBox6);
    if (Edit5->text().isEmpty())
        return Refuse(QStringLiteral("没有主题"), 2, Edit5);
    if (EndBeforeStart())
        return Refuse(QStringLiteral("结束时间不可早于开始时间"), 0, ComboBox6);
    // A minute box can be without a selection after loading a stored minute that has no item.
    if (m_timeChoice == 0 && (ComboBox7->currentIndex() < 0 || ComboBox9->currentIndex() < 0))
        return Refuse(QStringLiteral("请输入正确的分钟"), 0, ComboBox7->currentIndex() < 0 ? ComboBox7 : ComboBox9);
    if (Rule() != RULE_NONE && Edit1->text().isEmpty())
        return Refuse(QStringLiteral("请输入重复次数"), 1, Edit1);
    // An end date equal to the appointment's date passes; an earlier one is refused.
    if (RadioButton6->isChecked() && DateTimePicker1->date() > RepeatEndDate())
        return Refuse(QStringLiteral("结束日期应晚于开始日期"), 1, DateTimePicker3);
    if (RadioButton4->isChecked() && Edit2->text().isEmpty())
        return Refuse(QStringLiteral("请输入提醒时间"), 0, Edit2);

    if (m_mode == NEW_SCHEDULE)
        SaveNewSchedule();
    else if (IsRecordChanged())
        SaveEditedSchedule();
    Saved = true;
    accept();
}

// Turns the controls into a record. Both saves and IsRecordChanged use it, so the comparison sees
// the same values that would be written.
ScheRec TModifySchedule::FieldsToStore() const
{
    ScheRec rec{};
    const bool timed = m_timeChoice == 0;
    const bool alarm = !RadioButton3->isChecked();
    const int rule = Rule();
    rec.cStartTimeH = int8_t(ComboBox6->currentIndex());
    rec.cStartTimeM = timed ? int8_t(ComboBox7->currentIndex() * 5) : SCHEDULE_NOT_SET;
    rec.cEndTimeH = int8_t(ComboBox8->currentIndex());
    rec.cEndTimeM = timed ? int8_t(ComboBox9->currentIndex() * 5) : SCHEDULE_NOT_SET;
    rec.cDate = DATEOfDay(DayOf(DateTimePicker1->date()));
    rec.cWarn = m_warn;
    const int unit = ComboBox4->currentIndex();
    // The index is tested because the unit box may have no selection, and -1 must not reach the
    // table.
    rec.cWarnUnit = alarm && unit >= 0 ? kAlarmUnitValues[unit] : SCHEDULE_NOT_SET;
    rec.cWarnID = alarm ? 0 : -1;
    // The field holds two digits at most, so the number stays within int8_t; the same goes for the
    // interval below.
    rec.cPreMin = alarm ? int8_t(Edit2->text().toInt()) : SCHEDULE_NOT_SET;
    rec.cRptType = rule > RULE_NONE ? int8_t(rule) : SCHEDULE_NOT_SET;
    rec.cRptFreq = rule > RULE_NONE ? int8_t(Edit1->text().toInt()) : SCHEDULE_NOT_SET;
    rec.cRptON = rule == RULE_WEEKLY ? int8_t(WeekdayMask()) : SCHEDULE_NOT_SET;
    rec.cRptEndOnY = rec.cRptEndOnM = rec.cRptEndOnD = SCHEDULE_NOT_SET;
    if (!RadioButton5->isChecked()) {
        const QDate end = RepeatEndDate();
        // Reverses the reading in LoadScheduleRecord: December 2036 is stored as year 66 and month
        // 11, while the day stays as it is.
        rec.cRptEndOnY = int8_t(end.year() - 1970);
        rec.cRptEndOnM = int8_t(end.month() - 1);
        rec.cRptEndOnD = int8_t(end.day());
    }
    // The same count as in the description, but from 1: day 15 gives 3, the third such weekday of
    // the month.
    rec.cMonByDay = rule == RULE_MONTH_WEEKDAY ? int8_t((DateTimePicker1->date().day() + 6) / 7) : SCHEDULE_NOT_SET;
    rec.cSubject = m_subjectGuard->Bytes();
    rec.cNote = m_noteGuard->Bytes();
    return rec;
}

// Decides whether an edit needs writing. cMonByDay is left out because it follows from the date
// and the rule, which are both compared; cWarn is left out too, having no control to change it.
bool TModifySchedule::IsRecordChanged() const
{
    const ScheRec now = FieldsToStore();
    const ScheRec &was = Record;
    // Compares calendar days rather than the raw DATE values.
    if (DayOfDATE(was.cDate) != DayOfDATE(now.cDate))
        return true;
    if (now.cStartTimeH != was.cStartTimeH || now.cStartTimeM != was.cStartTimeM || now.cEndTimeH != was.cEndTimeH ||
        now.cEndTimeM != was.cEndTimeM || now.cRptType != was.cRptType)
        return true;
    if (!Edit1->text().isEmpty() && now.cRptFreq != was.cRptFreq)
        return true;
    if (now.cRptON != was.cRptON || now.cWarnID != was.cWarnID)
        return true;
    // Lead time and unit count only while an alarm is set; switching the alarm on or off is
    // already caught through cWarnID.
    if (RadioButton4->isChecked() && (now.cPreMin != was.cPreMin || now.cWarnUnit != was.cWarnUnit))
        return true;
    // With an end date chosen all three parts are compared. Without one, the record has changed if
    // it had an end year before.
    if (RadioButton6->isChecked()) {
        if (now.cRptEndOnY != was.cRptEndOnY || now.cRptEndOnM != was.cRptEndOnM || now.cRptEndOnD != was.cRptEndOnD)
            return true;
    } else if (was.cRptEndOnY != SCHEDULE_NOT_SET) {
        return true;
    }
    return now.cSubject != was.cSubject || now.cNote != was.cNote;
}

void TModifySchedule::SaveNewSchedule()
{
    // A negative result means no record was written; ResultRecord then keeps the value it had.
    const long record = AppendScheduleRecord(ModuleFolder, FieldsToStore());
    if (record < 0) {
        ShowMessageBox(this, QStringLiteral("无法产生该笔记录"), kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    ResultRecord = record;
}

// Reached only when IsRecordChanged found a difference. It writes to RecordNo, the number supplied
// by the frame, so ResultRecord is not touched.
void TModifySchedule::SaveEditedSchedule()
{
    if (RewriteScheduleRecord(ModuleFolder, RecordNo, FieldsToStore()) == LoggedChange::NotLogged)
        ShowMessageBox(this, QStringLiteral("编辑资料错误"), kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
}
