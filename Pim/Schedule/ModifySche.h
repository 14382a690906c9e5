// TModifySchedule, the appointment dialog: adds an appointment (mode 3) or
// changes one (mode 2) of a Schedule folder, with its date, a start and end
// time or none, a pre-alarm, a repeat rule (interval, weekdays, end date), a
// subject and a note. It checks the entries, logs the change in the folder's
// change log and writes the record field by field.
//
// The frame (PIMSchedule.h) fills the inputs, shows the dialog modally and
// reads ThePlaceInView after an OK result. In edit mode the dialog writes
// through the frame's open handle, positioned on the appointment; in new
// mode it opens the table itself (creating it) for the save. A save the
// change log or the table refuses is reported in a box; the dialog closes
// with OK all the same, as it does when nothing had changed.
//
// Texts are the module's own Chinese ones. User-interface thread only.
#ifndef PIM_SCHEDULE_MODIFYSCHE_H
#define PIM_SCHEDULE_MODIFYSCHE_H

#include "Pim/Schedule/ScheduleTable.h"

#include <QDate>
#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

class Cp936ByteGuard;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

class TModifySchedule : public QDialog {
    Q_OBJECT
public:
    enum Mode { EDIT_SCHEDULE = 2, NEW_SCHEDULE = 3 };

    explicit TModifySchedule(QWidget *parent = nullptr);

    // Inputs from the frame.
    int Mode = NEW_SCHEDULE;
    std::filesystem::path strModifyDmFile;   // ModuleFolder/Schedule.dm
    std::filesystem::path strModifyNdxFile;  // ModuleFolder/Schedule.Ndx
    std::filesystem::path ModuleFolder;
    std::filesystem::path IDFile;            // ModuleFolder/ID.dat
    DMCS *dwDMEditHandle = nullptr;          // edit mode: on the appointment
    ScheRec Record{};                        // edit mode: the appointment as loaded
    // The record number of the appointment written; given by the frame,
    // kept when nothing is written.
    long ThePlaceInView = 0;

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
    QPushButton *Button1, *Button2;

    // The item of RadioGroup2: 0 "选择时间", 1 "任意".
    int RadioGroup2Index() const { return m_timeChoice; }
    void SetRadioGroup2Index(int item);

    // The rule description's pieces, as ShowRepeatDescription joins them.
    void ShowRepeatDescription();
    int WeekdayMask() const;
    void SetWeekdayButtons(int mask);
    bool IsRecordChanged() const;

public slots:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void RadioGroup2Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void ComboBox3Change();
    void Edit1Change();
    void Edit2Change();
    void SpeedButton1Click();
    void DateTimePicker1Change();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetNewDefaults();
    void LoadScheduleRecord();
    void PressDateWeekday();
    void UpdateAlarmControls();
    void SetEndDateMode(bool withDate);
    bool EndBeforeStart() const;
    void SaveNewSchedule();
    void SaveEditedSchedule();
    // The id for a new appointment, ID.dat moved on to it; nothing when
    // ID.dat cannot be read or written, or its ids are used up.
    std::optional<uint32_t> NextScheduleID();
    // The values WriteScheduleFields stores (UNIQUEID aside).
    ScheRec FieldsToStore() const;
    // Writes them to the current record of table in the stored order and
    // stores it; the record number becomes ThePlaceInView. The expression
    // of the write the engine refused, or nullptr.
    const char *WriteScheduleFields(DMCS *table);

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
