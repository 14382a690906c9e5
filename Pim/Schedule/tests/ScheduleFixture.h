// The schedule frame inside the desktop's window, for the schedule tests:
// user bob's Schedule folder, appointments put into Schedule.dm as another
// program would, what the table holds afterwards, and the appointment
// dialog driven as a person would.
#ifndef PIM_SCHEDULE_TESTS_SCHEDULEFIXTURE_H
#define PIM_SCHEDULE_TESTS_SCHEDULEFIXTURE_H

#include "Pim/Main/tests/LorvaneFixture.h"
#include "Pim/Schedule/ModifySche.h"
#include "Pim/Schedule/PIMSchedule.h"
#include "Pim/Schedule/ScheduleTable.h"

#include <QDate>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// An appointment of no time, no alarm, no repeat, for tests to adjust.
ScheRec Appointment(int32_t date, int8_t startH, int8_t startM, int8_t endH, int8_t endM, int32_t warnID,
                    const std::string &subject);

class ScheduleFixture : public LorvaneFixture {
protected:
    // bob's Schedule folder (not made here).
    std::filesystem::path ScheduleFolder() const;
    std::filesystem::path ScheduleFile(const std::string &name) const { return ScheduleFolder() / name; }

    // Appends appointments to Schedule.dm (made when missing), every field
    // as given (a SUBJECT of 250 bytes is stored without NUL).
    void StoreAppointments(const std::vector<ScheRec> &appointments);
    // The appointments of Schedule.dm in storage order.
    std::vector<ScheRec> Appointments() const;
    // Rows of Modify.dm as (kind, id) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> LogPairs() const;

    // The window on the schedule module, and its frame.
    TSchedule &OpenSchedule();
    TSchedule *frame = nullptr;

    // What the list shows: one "date|start|end|subject|alarm" per row.
    std::vector<std::string> Rows() const;
    int SelectedRow() const;
    // A mouse press on a row.
    void Press(int row);

    // Runs action and acts on the appointment dialog it opens; a dialog
    // still open afterwards is cancelled.
    void WithDialog(QAction *action, const std::function<void(TModifySchedule *)> &act);

public:
    // A person's picks in the dialog.
    static void PickRule(TModifySchedule *dialog, int rule);
    static void PickItem(QComboBox *box, int item);
    static void SetDate(TModifySchedule *dialog, const QDate &date);
    static void TypeSubject(TModifySchedule *dialog, const QString &subject);
    static void ChooseNoTime(TModifySchedule *dialog);
    static void PressOK(TModifySchedule *dialog);

protected:
    // The texts of the message boxes shown so far.
    std::vector<std::string> BoxTexts() const;
};

#endif
