// TSchedule, the schedule frame (the main window's PIMSchedule, module 2):
// every appointment of the Schedule folder in date and time order, and the
// record commands New, Edit and Delete; New and Edit go through the
// appointment dialog (ModifySche.h). It follows the frame contract of
// Pim/Frame/ModuleFrame.h: SetSchedule sets titles, columns and paths,
// ScheduleStart fills the list, ScheduleEnd keeps the column widths in
// Size.dat.
//
// Each fill, Edit and Delete builds the temporary index Schedule.Ndx afresh
// and deletes it at its end; Edit reads the appointment of the selected row
// and hands it to the dialog, which saves through the schedule's store
// (ScheduleStore.h). Every change is logged in the folder's change log; a
// change the log refuses is not made. Texts are the module's own Chinese
// ones. User-interface thread only.
#ifndef PIM_SCHEDULE_PIMSCHEDULE_H
#define PIM_SCHEDULE_PIMSCHEDULE_H

#include "Pim/Frame/ModuleFrame.h"

#include <filesystem>

class QAction;
class QLabel;
class TModifySchedule;
class TReportList;

class TSchedule : public TModuleFrame {
    Q_OBJECT
public:
    explicit TSchedule(QWidget *parent = nullptr);

    QWidget *SchedulePanel;
    QWidget *ScheduleTopPanel;
    QLabel *ScheduleStaticText;
    QWidget *ScheduleGroupPanel;
    TReportList *ScheduleView;

    // Besides SetSchedule, ScheduleStart, ScheduleEnd, New, Edit and Delete (the base's).
    QAction *ShowRecords;
    QAction *DoEditGroup;

    // The record number of the appointment the next fill selects.
    long ThePlaceInView = 0;

public slots:
    void SetScheduleExecute();
    void ScheduleStartExecute();
    void ScheduleEndExecute();
    void ShowRecordsExecute();
    void NewExecute() override;
    void EditExecute() override;
    void DeleteExecute() override;
    void ScheduleViewDblClick();

protected:
    void SetUpExecute() override { SetScheduleExecute(); }
    void StartExecute() override { ScheduleStartExecute(); }
    void EndExecute() override { ScheduleEndExecute(); }

private:
    void FillScheduleList();
    void DeleteSelectedSchedule(int row);
    // Shows the dialog in mode with caption; after OK, the list is filled
    // again, selecting the appointment written.
    void RunDialog(TModifySchedule &dialog, int mode, const QString &caption);

    std::filesystem::path m_table;
    std::filesystem::path m_ndx;
    std::filesystem::path m_widthFile;
};

#endif
