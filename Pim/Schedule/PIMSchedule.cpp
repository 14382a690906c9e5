// The schedule frame.
#include "Pim/Schedule/PIMSchedule.h"

#include "Pim/Data/ColumnWidths.h"
#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Schedule/ModifySche.h"
#include "Pim/Schedule/ScheduleStore.h"
#include "Pim/Schedule/ScheduleTable.h"
#include "platform/assertion.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The order is shared three ways: AddScheduleRow adds its cells in it, the stored widths are
// applied by it, and ScheduleEndExecute reads five sections back. A column added here has to be
// added there too.
const QStringList kColumns = {QStringLiteral("日期"), QStringLiteral("开始"), QStringLiteral("结束"),
                              QStringLiteral("标题"), QStringLiteral("提醒")};

const QString kNoneSelected = QStringLiteral("请选择一笔记录");
const QString kDeleteFailedCaption = QStringLiteral("删除行程安排失败");

// A list row's cells, stored as the list holds them: in code page 936. A
// time is ASCII but for the text of no time, anyTime in code page 936.
void AddScheduleRow(ReportRowData &rows, const ScheduleRow &row, long record, const std::string &anyTime)
{
    // Only the hour decides whether a time is set; with an hour of SCHEDULE_NOT_SET the minute is
    // not looked at.
    auto time = [&anyTime](int8_t hour, int8_t minute) {
        return hour == SCHEDULE_NOT_SET ? anyTime : ScheduleTimeText(hour, minute);
    };
    rows.AddCell(ScheduleDateText(row.date));
    rows.AddCell(time(row.startH, row.startM));
    rows.AddCell(time(row.endH, row.endM));
    // The subject goes in unconverted, since ReadScheduleRow already gives it in code page 936.
    rows.AddCell(row.subject);
    rows.AddCell(ScheduleAlarmText(row.warnID));
    // The row carries its record number, which differs from its place in the list: rows stand in
    // date order, records in the table's own.
    rows.EndRow(record);
}

// The end of a fill or a delete: the close and the index's removal checked.
void CloseChecked(DMSession &session, const char *closeExpression)
{
    // One close gives one result, so at most one of the two checks reports. A table that closed
    // but left its index behind is told apart from a failed close.
    const DMCloseResult closed = session.Close();
    ZELKOR_CHECK_AS(closed != DMCloseResult::CloseFailed, closeExpression);
    ZELKOR_CHECK_AS(closed != DMCloseResult::IndexNotDeleted, "DMDeleteNDX(ScheduleNdxFile) >= 0");
}

}  // namespace

// Builds the widgets and connects the signals only. Titles, columns and file paths wait for
// SetScheduleExecute, as they depend on ModuleFolder. Each object has a Qt parent, which deletes
// it.
TSchedule::TSchedule(QWidget *parent) : TModuleFrame(PIM_SCHEDULE, parent)
{
    SchedulePanel = new QWidget(this);
    SchedulePanel->setObjectName("SchedulePanel");
    ScheduleTopPanel = new QWidget(SchedulePanel);
    ScheduleTopPanel->setObjectName("ScheduleTopPanel");
    ScheduleStaticText = new QLabel(ScheduleTopPanel);
    ScheduleStaticText->setObjectName("ScheduleStaticText");
    ScheduleStaticText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    (new QHBoxLayout(ScheduleTopPanel))->addWidget(ScheduleStaticText);
    ScheduleTopPanel->layout()->setContentsMargins(0, 0, 0, 0);
    // The schedule has no categories: the group panel stays empty and hidden.
    ScheduleGroupPanel = new QWidget(SchedulePanel);
    ScheduleGroupPanel->setObjectName("ScheduleGroupPanel");
    ScheduleGroupPanel->hide();
    auto *top = new QHBoxLayout(SchedulePanel);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(ScheduleTopPanel);
    top->addStretch();
    top->addWidget(ScheduleGroupPanel);

    ScheduleView = new TReportList(this);
    ScheduleView->setObjectName("ScheduleView");
    // The cursor is set on the viewport, the part of the view that shows the rows, so the header
    // keeps its own.
    ScheduleView->viewport()->setCursor(Qt::PointingHandCursor);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SchedulePanel);
    layout->addWidget(ScheduleView, 1);

    ShowRecords = new QAction(this);
    ShowRecords->setObjectName("ShowRecords");
    DoEditGroup = new QAction(QStringLiteral("DoEditGroup"), this);
    DoEditGroup->setObjectName("DoEditGroup");
    connect(ShowRecords, &QAction::triggered, this, &TSchedule::ShowRecordsExecute);
    connect(ScheduleView, &TReportList::DoubleClicked, this, &TSchedule::ScheduleViewDblClick);
}

// Has to run before ScheduleStartExecute, and with ModuleFolder set: the fill, Edit and Delete all
// work on the paths stored here, and ScheduleEndExecute writes to m_widthFile.
void TSchedule::SetScheduleExecute()
{
    ScheduleStaticText->setText(QStringLiteral("行程安排"));
    m_widthFile = ModuleFolder / SIZE_FILE_NAME;
    const std::vector<int32_t> widths = ReadColumnWidths(m_widthFile, PIM_SCHEDULE);
    ScheduleView->SetColumns(kColumns, widths);
    ScheduleView->setFocus();

    const std::pair<QAction *, QString> captions[] = {
        {New, QStringLiteral("新增")}, {Delete, QStringLiteral("删除")}, {Edit, QStringLiteral("编辑")}};
    for (const auto &[action, text] : captions) {
        action->setText(text);
        action->setToolTip(text);
    }
    const PIMModuleFiles *files = FindPIMModule(PIM_SCHEDULE);
    m_table = ModuleFolder / files->pszDatabase;
    m_ndx = ModuleFolder / files->pszIndex;
}

// A folder without a table is a normal start: the list stays empty, and New is enabled regardless
// because the first appointment stored makes the table. Edit and Delete need a row to work on.
void TSchedule::ScheduleStartExecute()
{
    ScheduleView->ClearRows();
    std::error_code error;
    if (fs::exists(m_table, error))
        ShowRecords->trigger();
    New->setEnabled(true);
    if (ScheduleView->RowCount() == 0) {
        Edit->setEnabled(false);
        Delete->setEnabled(false);
    }
}

// Every refill goes through this slot, so Edit and Delete follow the number of rows after a start,
// a saved dialog and a deletion alike.
void TSchedule::ShowRecordsExecute()
{
    FillScheduleList();
    const bool rows = ScheduleView->RowCount() > 0;
    Edit->setEnabled(rows);
    Delete->setEnabled(rows);
}

void TSchedule::FillScheduleList()
{
    // The old rows go before the new ones are read, written over their storage.
    ReportRowData rows = ScheduleView->ClearRows();
    std::error_code error;
    DMSession session;
    // A table that will not open lists nothing, and nothing of it is read.
    if (!fs::exists(ModuleFolder, error) || !fs::exists(m_table, error) ||
        OpenScheduleByDate(session, m_table, m_ndx) != DMOpenResult::Opened)
        return;
    // The handle belongs to session and is valid only until CloseChecked closes it below.
    DMCS *table = session.Handle();
    const long count = DMGetRecordCount(table);
    rows.Reserve(size_t(count));
    int remembered = -1;
    // Converted once for the whole fill, not once for each row without a time.
    const std::string anyTime = Utf8ToCp936(ScheduleTimeText(SCHEDULE_NOT_SET, SCHEDULE_NOT_SET)).bytes;
    ScheduleRow row;
    for (long position = 0; position < count; ++position) {
        // Position counts along the date index while the result is the record number in the table.
        // The loop's position is therefore also the row in the list, which Edit and Delete rely on
        // when they seek by row.
        const long record = DMSeekWithNDX(table, position, DMSEEK_SET);
        // A failed seek or read is reported and ends the pass, but the rows read so far are still
        // shown. They are an unbroken run from position 0, so row and index position still agree.
        if (!ZELKOR_CHECK_AS(record >= 0 && ReadScheduleRow(table, row) >= 0, "lDbRetvalue >= 0"))
            break;
        // Turns the remembered record number into a row: if ThePlaceInView is 7 and record 7 comes
        // up at position 2, row 2 is selected. When no record matches, remembered stays -1 and
        // nothing is selected here.
        if (record == ThePlaceInView)
            remembered = int(position);
        AddScheduleRow(rows, row, record, anyTime);
    }
    // The table is closed and its index removed before the list takes the rows, so selecting a row
    // finds no session open.
    CloseChecked(session, "DMDBClose(dwDmHandle) >= 0");
    ScheduleView->TakeRows(std::move(rows));
    if (remembered >= 0)
        ScheduleView->SelectRow(remembered);
}

void TSchedule::RunDialog(TModifySchedule &dialog, int mode, const QString &caption)
{
    dialog.SetMode(mode);
    dialog.ModuleFolder = ModuleFolder;
    dialog.setWindowTitle(caption);
    // Cancelling leaves the list as it is, with no refill.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Set before the refill is triggered, because FillScheduleList reads it to choose the selected
    // row.
    if (dialog.ResultRecord >= 0)
        ThePlaceInView = dialog.ResultRecord;
    ShowRecords->trigger();
}

void TSchedule::NewExecute()
{
    // Declared before the dialog, so the lock is held while the dialog is open and through the
    // refill, and is released last.
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    TModifySchedule dialog(this);
    RunDialog(dialog, TModifySchedule::NEW_SCHEDULE, QStringLiteral("行程安排--新增"));
}

void TSchedule::EditExecute()
{
    const int row = ScheduleView->SelectedRow();
    if (row < 0) {
        ShowMessageBox(this, kNoneSelected, QStringLiteral("编辑行程安排错误"), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    // Created before the table is read so that the appointment can be read straight into its
    // Record.
    TModifySchedule dialog(this);
    {
        // The inner block ends the session before the dialog is shown. The table is not kept open
        // while the user types, and the save opens it anew.
        DMSession session;
        if (!ZELKOR_CHECK_AS(OpenScheduleByDate(session, m_table, m_ndx) == DMOpenResult::Opened, "lRetHandle >= 0"))
            return;
        // The selected row serves as the position in the freshly built index, which has the same
        // keys as the one the list was filled by.
        if (!ZELKOR_CHECK_AS(DMSeekWithNDX(session.Handle(), row, DMSEEK_SET) >= 0,
                             "DMSeekWithNDX(dwDMEditHandle, ScheduleView->Selected->Index, DMSEEK_SET) >= 0"))
            return;
        const long record = ReadScheduleRecord(session.Handle(), dialog.Record);
        if (record < 0)
            return;
        // The dialog gets the record number, not the row, since a changed date or time can move
        // the appointment in the list.
        ThePlaceInView = dialog.RecordNo = record;
    }
    RunDialog(dialog, TModifySchedule::EDIT_SCHEDULE, QStringLiteral("行程安排--编辑"));
}

void TSchedule::DeleteExecute()
{
    const int row = ScheduleView->SelectedRow();
    if (row < 0) {
        ShowMessageBox(this, kNoneSelected, kDeleteFailedCaption, MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    if (ShowMessageBox(this, QStringLiteral("删除该笔记录?"), QStringLiteral("删除行程安排"), MessageButtons::YesNo,
                       MessageIcon::Question, 1) == MessageAnswer::Yes) {
        PIMModifyLock lock(this);
        if (!lock.Held())
            return;
        // The session lives inside this call and has ended before the refill opens the table
        // again.
        DeleteSelectedSchedule(row);
        ShowRecords->trigger();
    }
    const int rows = ScheduleView->RowCount();
    // Keeps the selection near the deleted row: with 5 rows and row 4 deleted, 4 remain and min(4,
    // 3) selects row 3. After a No the same row is selected again.
    if (rows > 0)
        ScheduleView->SelectRow(std::min(row, rows - 1));
}

void TSchedule::DeleteSelectedSchedule(int row)
{
    DMSession session;
    if (!ZELKOR_CHECK_AS(OpenScheduleByDate(session, m_table, m_ndx) == DMOpenResult::Opened, "lDMRetValue >= 0"))
        return;
    DMCS *table = session.Handle();
    if (!ZELKOR_CHECK_AS(DMSeekWithNDX(table, row, DMSEEK_SET) >= 0, "lDMRetValue >= 0"))
        return;
    const LoggedDelete deleted = DeleteScheduleRecord(table, ModuleFolder);
    if (deleted == LoggedDelete::NotLogged) {
        // Closed before the message, as the box waits for the user and would otherwise hold the
        // table and its index open.
        CloseChecked(session, "DMDBClose(dwOpenHandle) >= 0");
        ShowMessageBox(this, QStringLiteral("不能删除这笔记录"), kDeleteFailedCaption, MessageButtons::Ok,
                       MessageIcon::Error);
        return;
    }
    // Any result left but Deleted is reported here, and the session's own end does the closing.
    if (!ZELKOR_CHECK_AS(deleted == LoggedDelete::Deleted, "lDMRetValue >= 0"))
        return;
    CloseChecked(session, "DMDBClose(dwOpenHandle) >= 0");
}

// Without a selected row, a double click starts a new appointment instead.
void TSchedule::ScheduleViewDblClick()
{
    if (ScheduleView->SelectedRow() >= 0)
        Edit->trigger();
    else
        New->trigger();
}

void TSchedule::ScheduleEndExecute()
{
    for (QAction *action : {New, Delete, Edit})
        action->setEnabled(false);
    int32_t widths[5];
    for (int column = 0; column < 5; ++column)
        widths[column] = ScheduleView->header()->sectionSize(column);
    WriteColumnWidths(m_widthFile, widths);
}
