// The to-do frame.
#include "Pim/Todo/PIMTodo.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/LineEnds.h"
#include "Pim/Frame/CategoryList.h"
#include "Pim/Frame/RecordEditor.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Todo/ModifyTodo.h"
#include "Pim/Todo/TodoTable.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

namespace {

// The texts are matched to the fields of ListTexts by position, so a new or moved one has to keep
// the order of that struct.
const TListFrame::ListTexts kTodoTexts = {STR_MODULE_TODO,
                                          STR_TODO_NONE_SELECTED,
                                          STR_TODO_CANNOT_EDIT_CAPTION,
                                          STR_TODO_CANNOT_DELETE_CAPTION,
                                          STR_TODO_DELETE_CAPTION,
                                          STR_TODO_DELETE_QUESTION,
                                          STR_TODO_NEW_CAPTION,
                                          STR_TODO_EDIT_CAPTION};

// A text field of the current to-do, up to its NUL; empty when unreadable.
std::string ReadText(DMCS *table, WORD field)
{
    // A field that cannot be read becomes an empty cell or preview line, and the rest of the to-do
    // is still shown.
    return ReadCp936Field(table, field).value_or("");
}

} // namespace

// The base class builds the list controls; the constructor gives them this frame's names. Both
// names point to the same widgets, so replacing one pointer would not change the other.
TTodo::TTodo(QWidget *parent) : TListFrame(PIM_TODO, "Todo", kTodoTexts, {TODO_UNIQUEID, TODO_GROUP}, parent)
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
    ShowTodo = m_showList;

    // The members used here are set just above, so these connections have to stay below the
    // assignments.
    connect(ShowTodo, &QAction::triggered, this, &TTodo::ShowTodoExecute);
    connect(TodoView, &TReportList::ColumnClicked, this, &TTodo::TodoViewColumnClick);
    connect(TodoView, &TReportList::DoubleClicked, this, &TTodo::TodoViewDblClick);
    connect(TodoView, &TReportList::MouseDown, this, &TTodo::TodoViewMouseDown);
}

NumberedIndexTable TTodo::Table() const
{
    return TodoTable(ModuleFolder);
}

bool TTodo::OpenForCommand(DMSession &session, WORD master)
{
    return OpenTodoTable(session, ModuleFolder, master);
}

// One category and all categories use different orders for the same sorting, so the order is
// worked out from the category asked for and not taken straight from m_listOrder.
int TTodo::OrderFor(uint16_t category) const
{
    return TwinOrder(WORD(m_listOrder), category != GROUP_ALL);
}

std::unique_ptr<TRecordEditor> TTodo::MakeEditor()
{
    return std::make_unique<TModifyTodoForm>(this);
}

void TTodo::SetTodoExecute()
{
    SetUpList({Strings.Text(STR_TODO_STATUS), Strings.Text(STR_TODO_PRIORITY), Strings.Text(STR_CONTENT),
               Strings.Text(STR_TODO_DUE_DATE), Strings.Text(STR_CATEGORY)});
}

// The status number is added to the first status text's id, so status 0 gives STR_TODO_NOT_STARTED
// itself.
QString TTodo::StatusText(std::string_view stored)
{
    const std::optional<int> status = StatusNumber(stored);
    return status ? Strings.Text(STR_TODO_NOT_STARTED + *status) : QString();
}

void TTodo::ShowTodoExecute()
{
    // Fetched once, not once per row.
    std::vector<std::string> statusTexts;
    for (int status = 0; status < giTodoStatus_Cnt; ++status)
        statusTexts.push_back(Strings.GetText(STR_TODO_NOT_STARTED + status));
    // The callback fills one row from the record the table stands on. It refers to statusTexts,
    // which therefore has to live until the list is filled.
    FillList([&](DMCS *todos, ReportRowData &row) {
        const std::optional<int> status = StatusNumber(ReadText(todos, TODO_STATUS));
        // An unknown letter still adds an empty cell; without it, the priority and the cells after
        // it would slip one column to the left.
        row.AddCell(status ? std::string_view(statusTexts[size_t(*status)]) : std::string_view());
        row.AddCell(ReadText(todos, TODO_PRIORITY));
        // The text may run over several lines, and a row has room for the first. The preview shows
        // the whole text.
        row.AddCell(FirstLine(ReadText(todos, TODO_CONTENT)));
        row.AddCell(ReadText(todos, TODO_DUEDATE));
        row.AddCell(GroupSlotName(m_groupTable, ReadCategoryId(todos, TODO_GROUP)));
    });
}

// Shows the pressed to-do in the preview. If its row cannot be opened, the former preview stays as
// it is.
void TTodo::TodoViewMouseDown()
{
    DMSession session;
    long rows = 0;
    if (!OpenPressedRow(session, rows))
        return;
    DMCS *todos = session.Handle();
    // The fields are copied while the session is open on the pressed record; the preview is then
    // put together from the copies.
    const uint16_t group = ReadCategoryId(todos, TODO_GROUP);
    const std::string content = ReadText(todos, TODO_CONTENT);
    const std::string status = ReadText(todos, TODO_STATUS);
    const std::string priority = ReadText(todos, TODO_PRIORITY);
    const std::string dueDate = ReadText(todos, TODO_DUEDATE);
    const std::string note = ReadText(todos, TODO_NOTE);
    // The memo shows a stored LF (and a lone CR) as a line break.
    const QString preview = Strings.Text(STR_CONTENT) + ":\n" + Shown(content) + "\n\n" +
                            Strings.Text(STR_TODO_PREVIEW_STATUS) + ":    " + StatusText(status) + "\n" +
                            Strings.Text(STR_TODO_PREVIEW_PRIORITY) + ":  " + Shown(priority) + "\n" +
                            Strings.Text(STR_TODO_PREVIEW_DUE_DATE) + ":  " + Shown(dueDate) + "\n\n" +
                            Strings.Text(STR_TODO_NOTE) + ":\n" + Shown(note);
    TodoShowMemo->setPlainText(preview);
    // Positions count from 0, so the first of four to-dos shows 1/4. The three values go in with
    // one arg call, so a %1 inside a category name is not taken for a place marker.
    ShowTodoNum->setText(QStringLiteral("%1/%2\t%3")
                             .arg(QString::number(m_selectedPosition + 1), QString::number(rows), GroupName(group)));
}

void TTodo::TodoViewColumnClick(int column)
{
    const WORD order = ColumnOrder(column, WORD(m_listOrder), m_categoryId != GROUP_ALL);
    // A click that leaves the order as it is does not fill the list again.
    if (order == m_listOrder)
        return;
    // OrderFor works from this member, so it has to hold the new order before the list is filled
    // again.
    m_listOrder = order;
    ShowTodo->trigger();
}
