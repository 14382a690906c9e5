// TModifySchedule, the appointment dialog (a TRecordEditor without
// categories, its OK and Cancel named Button1 and Button2): adds an
// appointment (NEW_SCHEDULE) or changes one (EDIT_SCHEDULE) of the Schedule
// folder ModuleFolder, with its date, a start and end time or none, a
// pre-alarm, a repeat rule (interval, weekdays, end date), a subject and a
// note. It checks the entries and saves through the schedule's store
// (ScheduleStore.h), which logs the change in the folder's change log and
// writes the record field by field.
//
// The frame (PIMSchedule.h) gives the mode, the caption and, for an edit,
// the appointment as loaded (Record) and its record number (RecordNo);
// after an OK result it reads ResultRecord, the record number of a new
// appointment written (-1 when none was). A save the change log or
// the table refuses is reported in a box; the dialog closes with OK all the
// same, as it does when nothing had changed.
//
// Texts are the module's own Chinese ones. User-interface thread only.
#ifndef PIM_SCHEDULE_MODIFYSCHE_H
#define PIM_SCHEDULE_MODIFYSCHE_H

#include "Pim/Frame/RecordEditor.h"
#include "Pim/Schedule/ScheduleTable.h"

#include <QDate>
#include <array>
#include <cstdint>

class Cp936ByteGuard;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;

class TModifySchedule : public TRecordEditor {
    Q_OBJECT
public:
    enum Mode { NEW_SCHEDULE = NEW_RECORD, EDIT_SCHEDULE = EDIT_RECORD };

    explicit TModifySchedule(QWidget *parent = nullptr);

    ScheRec Record{};  // edit mode: the appointment as loaded

    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;
    QGroupBox *GroupBox1;
    QLabel *Label1;
    QDateEdit *DateTimePicker1;
    QGroupBox *GroupBox8;
    QRadioButton *RadioButton3, *RadioButton4;
    QLineEdit *Edit2;
    QComboBox *ComboBox4;
    QGroupBox *RadioGroup2;
    QGroupBox *GroupBox2;
    QLabel *Label2, *Label3, *Label6;
    QComboBox *ComboBox6, *ComboBox7, *ComboBox8, *ComboBox9;
    QGroupBox *GroupBox5;
    QLabel *Label10, *Label12;
    QComboBox *ComboBox3;
    QLineEdit *Edit1;
    QLabel *Label11, *Label4;
    QGroupBox *GroupBox4;
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6,
        *SpeedButton7, *SpeedButton8;
    QGroupBox *GroupBox10;
    QRadioButton *RadioButton5, *RadioButton6;
    QDateEdit *DateTimePicker3;
    QGroupBox *GroupBox6;
    QLineEdit *Edit5;
    QGroupBox *GroupBox7;
    QPlainTextEdit *Memo1;

    // The item of RadioGroup2: 0 "选择时间", 1 "任意".
    int RadioGroup2Index() const { return m_timeChoice; }
    void SetRadioGroup2Index(int item);

    // The rule description's pieces, as ShowRepeatDescription joins them.
    void ShowRepeatDescription();
    int WeekdayMask() const;
    void SetWeekdayButtons(int mask);
    bool IsRecordChanged() const;

public slots:
    void FormShow() override;
    // Button1's click: checks the entries, saves and closes.
    void OKClick() override;
    void RadioGroup2Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void ComboBox3Change();
    void Edit1Change();
    void Edit2Change();
    void SpeedButton1Click();
    void DateTimePicker1Change();

private:
    void SetNewDefaults();
    void LoadScheduleRecord();
    void PressDateWeekday();
    void UpdateAlarmControls();
    void SetEndDateMode(bool withDate);
    bool EndBeforeStart() const;
    void SaveNewSchedule();
    void SaveEditedSchedule();
    // The values a save stores (UNIQUEID aside).
    ScheRec FieldsToStore() const;

    // Shows a refusal of Button1Click and moves to page and control.
    void Refuse(const QString &text, int page, QWidget *control);
    int Rule() const;
    QDate RepeatEndDate() const;

    std::array<QToolButton *, 8> m_weekdayButtons{};
    QButtonGroup *m_timeGroup;
    int m_timeChoice = 0;
    int8_t m_warn = SCHEDULE_NOT_SET;  // WARN, kept from the loaded record
    Cp936ByteGuard *m_subjectGuard;
    Cp936ByteGuard *m_noteGuard;
};

#endif
