// The to-do frame.
#include "Pim/Todo/PIMTodo.h"

#include "Pim/Data/ColumnWidths.h"
#include "Pim/Data/DMSession.h"
#include "Pim/Data/LineEnds.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Main/CategoryList.h"
#include "Pim/Main/LoggedRecord.h"
#include "Pim/Main/PIMModifyLock.h"
#include "Pim/Main/ReportList.h"
#include "Pim/Main/SlotComboBox.h"
#include "Pim/Todo/ModifyTodo.h"
#include "Pim/Todo/TodoTable.h"
#include "platform/assertion.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <algorithm>
#include <string>

namespace {

// The fixed-length text fields of a to-do, read up to their NUL.
std::string ReadShortField(DMCS *table, WORD field)
{
    return ReadCp936Field(table, field).value_or("");
}

} // namespace

TTodo::TTodo(QWidget *parent) : TModuleFrame(PIM_TODO, parent), m_widgets(BuildListFrame(this, "Todo"))
{
    TodoPanel = m_widgets.panel;
    TodoStaticText = m_widgets.title;
    TodoGroupLabel = m_widgets.groupLabel;
    TodoGroupBox = m_widgets.groupBox;
    TodoView = m_widgets.view;
    TodoSplitter = m_widgets.splitter;
    ShowTodoPanel = m_widgets.showPanel;
    ShowTodoNum = m_widgets.showNum;
    TodoShowMemo = m_widgets.showMemo;

    SetGroupBox = NewFrameAction(this, "SetGroupBox");
    ShowTodo = NewFrameAction(this, "ShowTodo");
    ChangeGroup = NewFrameAction(this, "ChangeGroup");
    ReSetIndex = NewFrameAction(this, "ReSetIndex");
    DelIndex = NewFrameAction(this, "DelIndex");
    DoEditGroup = NewFrameAction(this, "DoEditGroup");
    DoEditGroup->setText(QStringLiteral("Group..."));
    DoEditGroup->setEnabled(false);
    connect(SetGroupBox, &QAction::triggered, this, &TTodo::SetGroupBoxExecute);
    connect(ShowTodo, &QAction::triggered, this, &TTodo::ShowTodoExecute);
    connect(ChangeGroup, &QAction::triggered, this, &TTodo::ChangeGroupExecute);
    connect(ReSetIndex, &QAction::triggered, this, &TTodo::ReSetIndexExecute);
    connect(DelIndex, &QAction::triggered, this, &TTodo::DelIndexExecute);

    connect(TodoGroupBox, &QComboBox::activated, this, &TTodo::ChangeGroupExecute);
    connect(TodoView, &TReportList::ColumnClicked, this, &TTodo::TodoViewColumnClick);
    connect(TodoView, &TReportList::DoubleClicked, this, &TTodo::TodoViewDblClick);
    connect(TodoView, &TReportList::MouseDown, this, &TTodo::TodoViewMouseDown);
    // The panel keeps the width the person drags it to.
    connect(TodoSplitter, &QSplitter::splitterMoved, this, [this] { m_panelWidth = TodoSplitter->sizes().value(1); });
}

void TTodo::SetTodoExecute()
{
    TodoStaticText->setText(Strings.Text(STR_MODULE_TODO));
    TodoGroupLabel->setText(Strings.Text(STR_CATEGORY));

    const std::vector<int32_t> widths = ReadColumnWidths(ModuleFolder / SIZE_FILE_NAME, PIM_TODO);
    m_panelWidth = widths[5];
    SetListColumns(m_widgets,
                   {Strings.Text(STR_TODO_STATUS), Strings.Text(STR_TODO_PRIORITY), Strings.Text(STR_CONTENT),
                    Strings.Text(STR_TODO_DUE_DATE), Strings.Text(STR_CATEGORY)},
                   widths, m_panelWidth);
    CaptionRecordActions(*this, Strings);

    ReSetIndex->trigger();
    m_categoryId = 0;
    m_listOrder = TODO_BY_PRIORITY;
    for (QAction *action : {New, Delete, Edit})
        action->setEnabled(true);
}

void TTodo::ReSetIndexExecute()
{
    ZELKOR_CHECK_AS(ReSetNumberedIndexes(TodoTable(ModuleFolder)), "CHKAssert >= 0");
}

void TTodo::TodoStartExecute()
{
    SetGroupBox->trigger();
    TodoGroupBox->setCurrentIndex(0);
    ChangeGroup->trigger();
}

void TTodo::SetGroupBoxExecute()
{
    const LanguageText text = [this](int id) { return Strings.GetText(id); };
    ZELKOR_CHECK_AS(LoadModuleGroups(ModuleFolder, PIM_TODO, text, m_groupTable), "GFileH >= 0");
    TodoGroupBox->SetEntries(CategoryEntries(m_groupTable, PIM_TODO, text, true));
}

void TTodo::ChangeGroupExecute()
{
    const std::optional<uint16_t> id = TodoGroupBox->SelectedId();
    if (!id || *id == m_categoryId)
        return;
    m_categoryId = *id;
    m_listOrder = TwinOrder(WORD(m_listOrder), m_categoryId != GROUP_ALL);
    ShowTodo->trigger();
}

QString TTodo::StatusText(std::string_view stored)
{
    const std::optional<int> status = StatusNumber(stored);
    return status ? Strings.Text(STR_TODO_NOT_STARTED + *status) : QString();
}

void TTodo::ShowTodoExecute()
{
    m_selectedPosition = -1;
    ShowTodoNum->clear();
    TodoShowMemo->clear();

    long rows = 0;
    int selectRow = -1;
    QList<QTreeWidgetItem *> items;
    DMSession session;
    // A table that cannot be opened even with fresh index files lists nothing.
    if (OpenWithNumberedIndexes(session, TodoTable(ModuleFolder), WORD(m_listOrder)) == DMOpenResult::Opened) {
        DMCS *todos = session.Handle();
        rows = std::max(0L, CountCategoryRows(todos, m_categoryId));
        items.reserve(rows);
        const QString statusTexts[] = {StatusText("T"), StatusText("P"), StatusText("C"), StatusText("S"),
                                       StatusText("D")};
        for (long row = 0; row < rows; ++row) {
            const long record = SeekCategoryRow(todos, m_categoryId, row);
            if (record < 0) {
                items.push_back(new QTreeWidgetItem(QStringList(5, QString())));
                continue;
            }
            const std::optional<int> status = StatusNumber(ReadShortField(todos, TODO_STATUS));
            items.push_back(new QTreeWidgetItem({status ? statusTexts[*status] : QString(),
                                                 ShownCp936(ReadShortField(todos, TODO_PRIORITY)),
                                                 ShownCp936(FirstLine(ReadShortField(todos, TODO_CONTENT))),
                                                 ShownCp936(ReadShortField(todos, TODO_DUEDATE)),
                                                 ShownCp936(GroupSlotName(m_groupTable,
                                                                          ReadCategoryId(todos, TODO_GROUP)))}));
            if (record == m_recordToSelect)
                selectRow = int(row);
        }
        session.Close();
    }
    TodoView->setUpdatesEnabled(false);
    TodoView->clear();
    TodoView->addTopLevelItems(items);
    TodoView->setUpdatesEnabled(true);
    if (selectRow >= 0) {
        TodoView->SelectRow(selectRow);
        m_selectedPosition = selectRow;
    }
    EnableRecordActions(rows > 0);
}

void TTodo::EnableRecordActions(bool rows)
{
    Edit->setEnabled(rows);
    Delete->setEnabled(rows);
}

void TTodo::TodoViewMouseDown()
{
    const int row = TodoView->SelectedRow();
    if (row < 0)
        return;
    m_selectedPosition = row;

    DMSession session;
    if (OpenWithNumberedIndexes(session, TodoTable(ModuleFolder), WORD(m_listOrder)) != DMOpenResult::Opened)
        return;
    DMCS *todos = session.Handle();
    const long rows = CountCategoryRows(todos, m_categoryId);
    if (rows <= 0) {
        m_selectedPosition = -1;
        return;
    }
    if (SeekCategoryRow(todos, m_categoryId, row) < 0)
        return;
    const uint16_t group = ReadCategoryId(todos, TODO_GROUP);
    const std::string content = ReadShortField(todos, TODO_CONTENT);
    const std::string status = ReadShortField(todos, TODO_STATUS);
    const std::string priority = ReadShortField(todos, TODO_PRIORITY);
    const std::string dueDate = ReadShortField(todos, TODO_DUEDATE);
    const std::string note = ReadShortField(todos, TODO_NOTE);
    // The memo shows a stored LF (and a lone CR) as a line break.
    const QString preview = Strings.Text(STR_CONTENT) + ":\n" + ShownCp936(content) + "\n\n" +
                            Strings.Text(STR_TODO_PREVIEW_STATUS) + ":    " + StatusText(status) + "\n" +
                            Strings.Text(STR_TODO_PREVIEW_PRIORITY) + ":  " + ShownCp936(priority) + "\n" +
                            Strings.Text(STR_TODO_PREVIEW_DUE_DATE) + ":  " + ShownCp936(dueDate) + "\n\n" +
                            Strings.Text(STR_TODO_NOTE) + ":\n" + ShownCp936(note);
    TodoShowMemo->setPlainText(preview);
    ShowTodoNum->setText(QStringLiteral("%1/%2\t%3")
                             .arg(QString::number(row + 1), QString::number(rows),
                                  ShownCp936(GroupSlotName(m_groupTable, group))));
}

void TTodo::TodoViewColumnClick(int column)
{
    const WORD order = ColumnOrder(column, WORD(m_listOrder), m_categoryId != GROUP_ALL);
    if (order == m_listOrder)
        return;
    m_listOrder = order;
    ShowTodo->trigger();
}

void TTodo::TodoViewDblClick()
{
    if (TodoView->SelectedRow() >= 0)
        Edit->trigger();
    else
        New->trigger();
}

void TTodo::RunEditor(TModifyTodoForm &dialog)
{
    dialog.GroupTable = m_groupTable;
    dialog.ModuleFolder = ModuleFolder;
    std::vector<CategoryEntry> entries = TodoGroupBox->Entries();
    if (!entries.empty())
        entries.erase(entries.begin());
    dialog.GroupBox->SetEntries(entries);
    dialog.exec();
    if (dialog.Saved) {
        m_recordToSelect = dialog.ResultRecord;
        ShowTodo->trigger();
    }
    TodoView->MarkLastRow();
}

void TTodo::NewExecute()
{
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    TModifyTodoForm dialog(this);
    dialog.SetMode(TModifyTodoForm::NEW_TODO);
    dialog.setWindowTitle(Strings.Text(STR_TODO_NEW_CAPTION));
    dialog.GroupID = m_categoryId == GROUP_ALL ? GROUP_UNFILED : m_categoryId;
    dialog.OK->setEnabled(false);
    dialog.New->setEnabled(false);
    RunEditor(dialog);
}

int TTodo::TakeSelectedRow(int captionId)
{
    const int row = SelectedRowOrSay(TodoView, Strings.Text(STR_TODO_NONE_SELECTED), Strings.Text(captionId));
    if (row >= 0)
        m_selectedPosition = row;
    return row;
}

void TTodo::EditExecute()
{
    const int row = TakeSelectedRow(STR_TODO_CANNOT_EDIT_CAPTION);
    if (row < 0)
        return;
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    TModifyTodoForm dialog(this);
    dialog.SetMode(TModifyTodoForm::EDIT_TODO);
    dialog.setWindowTitle(Strings.Text(STR_TODO_EDIT_CAPTION));
    {
        DMSession session;
        if (!OpenTodoTable(session, ModuleFolder, WORD(m_listOrder)))
            return;
        const long record = SeekCategoryRow(session.Handle(), m_categoryId, row);
        if (!ZELKOR_CHECK_AS(record >= 0, "CHKAssert >= 0"))
            return;
        dialog.RecordNo = record;
        dialog.GroupID = ReadCategoryId(session.Handle(), TODO_GROUP);
    }
    dialog.OK->setEnabled(true);
    dialog.New->setEnabled(true);
    RunEditor(dialog);
}

void TTodo::DeleteExecute()
{
    const int row = TakeSelectedRow(STR_TODO_CANNOT_DELETE_CAPTION);
    if (row < 0)
        return;
    if (ShowMessageBox(this, Strings.Text(STR_TODO_DELETE_QUESTION), Strings.Text(STR_TODO_DELETE_CAPTION),
                       MessageButtons::YesNo, MessageIcon::Question, 1) != MessageAnswer::Yes)
        return;
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    {
        DMSession session;
        if (!OpenTodoTable(session, ModuleFolder, WORD(m_listOrder)))
            return;
        DMCS *todos = session.Handle();
        if (!ZELKOR_CHECK_AS(SeekCategoryRow(todos, m_categoryId, row) >= 0, "CHKAssert >= 0"))
            return;
        const LoggedDelete deleted = DeleteLoggedRecord(todos, ModuleFolder, TODO_UNIQUEID);
        if (deleted == LoggedDelete::NotLogged) {
            session.Close();
            ShowMessageBox(this, Strings.Text(STR_RECORD_NOT_DELETED), Strings.Text(STR_TODO_CANNOT_DELETE_CAPTION),
                           MessageButtons::Ok, MessageIcon::Error);
            return;
        }
        ZELKOR_CHECK_AS(deleted == LoggedDelete::Deleted, "CHKAssert >= 0");
    }
    ShowTodo->trigger();
    const int rows = TodoView->topLevelItemCount();
    if (rows > 0) {
        m_selectedPosition = std::min(row, rows - 1);
        TodoView->SelectRow(m_selectedPosition);
    }
}

void TTodo::TodoEndExecute()
{
    DelIndex->trigger();
    for (QAction *action : {New, Delete, Edit})
        action->setEnabled(false);
    WriteColumnWidths(ModuleFolder / SIZE_FILE_NAME, ListWidths(m_widgets, m_panelWidth));
}

void TTodo::DelIndexExecute()
{
    DeleteNumberedIndexes(TodoTable(ModuleFolder));
}
