// The list frames' shared shape.
#include "Pim/Frame/ListFrame.h"

#include "Pim/Data/CategoryRows.h"
#include "Pim/Data/ColumnWidths.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Frame/CategoryList.h"
#include "Pim/Frame/LoggedRecord.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Frame/PanelSplitter.h"
#include "Pim/Frame/RecordEditor.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"
#include "platform/assertion.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Builds the controls of a list frame and runs its list over a module table. Set-up prepares
// columns and index files, start fills the category box and chooses its first entry, and a change
// of category sets the order and triggers the fill. Each fill or command opens the table in its
// own short session. A row number becomes a record only through m_categoryId and m_listOrder, so
// both must stay as they were when the list was filled. Saves and deletes therefore end in a
// refill.
template <class Widget>
Widget *Named(Widget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

ListFrameWidgets BuildListFrame(QWidget *frame, const QString &name)
{
    ListFrameWidgets w{};
    w.panel = Named(new QWidget(frame), name + "Panel");
    w.title = Named(new QLabel(w.panel), name + "StaticText");
    w.groupLabel = Named(new QLabel(w.panel), name + "GroupLabel");
    w.groupBox = Named(new TSlotComboBox(w.panel), name + "GroupBox");
    // With a buddy set, a mnemonic in the label's text moves the focus to the box.
    w.groupLabel->setBuddy(w.groupBox);
    auto *top = new QHBoxLayout(w.panel);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(w.title);
    top->addStretch();
    top->addWidget(w.groupLabel);
    top->addWidget(w.groupBox);

    w.view = Named(new TReportList(frame), name + "View");
    w.showPanel = Named(new QWidget(frame), "Show" + name + "Panel");
    w.showNum = Named(new QLabel(w.showPanel), "Show" + name + "Num");
    w.showMemo = Named(new QPlainTextEdit(w.showPanel), name + "ShowMemo");
    w.showMemo->setReadOnly(true);
    auto *preview = new QVBoxLayout(w.showPanel);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->addWidget(w.showNum);
    preview->addWidget(w.showMemo);
    w.splitter = Named(new TPanelSplitter(w.view, w.showPanel, frame), name + "Splitter");

    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w.panel);
    // The stretch of 1 gives the splitter the spare height, so the top bar does not grow with the
    // window.
    layout->addWidget(w.splitter, 1);
    return w;
}

void CaptionRecordActions(TModuleFrame &frame, PIMSTRING &strings)
{
    const std::pair<QAction *, int> captions[] = {{frame.New, STR_NEW}, {frame.Delete, STR_DELETE}, {frame.Edit, STR_EDIT}};
    for (const auto &[action, id] : captions) {
        action->setText(strings.Text(id));
        action->setToolTip(strings.Text(id));
    }
}

int SelectedRowOrSay(TReportList *view, const QString &text, const QString &caption)
{
    const int row = view->SelectedRow();
    if (row < 0)
        ShowMessageBox(view, text, caption, MessageButtons::Ok, MessageIcon::Error);
    return row;
}

TListFrame::TListFrame(PIMModule module, const QString &name, const ListTexts &texts, ListFields fields,
                       QWidget *parent)
    : TModuleFrame(module, parent), m_widgets(BuildListFrame(this, name)), m_texts(texts), m_fields(fields)
{
    SetGroupBox = NewFrameAction(this, "SetGroupBox");
    // No handler is connected here: the module's frame has to connect one that calls FillList, or
    // a trigger leaves the list as it was.
    m_showList = NewFrameAction(this, ("Show" + name).toUtf8().constData());
    ChangeGroup = NewFrameAction(this, "ChangeGroup");
    ReSetIndex = NewFrameAction(this, "ReSetIndex");
    DelIndex = NewFrameAction(this, "DelIndex");
    DoEditGroup = NewFrameAction(this, "DoEditGroup");
    DoEditGroup->setText(QStringLiteral("Group..."));
    DoEditGroup->setEnabled(false);
    connect(SetGroupBox, &QAction::triggered, this, &TListFrame::SetGroupBoxExecute);
    connect(ChangeGroup, &QAction::triggered, this, &TListFrame::ChangeGroupExecute);
    connect(ReSetIndex, &QAction::triggered, this, &TListFrame::ReSetIndexExecute);
    connect(DelIndex, &QAction::triggered, this, &TListFrame::DelIndexExecute);
    connect(DoEditGroup, &QAction::triggered, this, &TListFrame::DoEditGroupExecute);
    // activated comes only from the person's choice, not from setCurrentIndex, so filling the box
    // does not refill the list.
    connect(m_widgets.groupBox, &QComboBox::activated, this, &TListFrame::ChangeGroupExecute);
}

void TListFrame::SetUpList(const QStringList &columnCaptions)
{
    m_widgets.title->setText(Strings.Text(m_texts.title));
    m_widgets.groupLabel->setText(Strings.Text(STR_CATEGORY));
    // Size.dat holds the columns' widths, then the preview panel's.
    const std::vector<int32_t> widths = ReadColumnWidths(ModuleFolder / SIZE_FILE_NAME, Module());
    TReportList *view = m_widgets.view;
    // Updates stay off until columns and panel width are both set, so the half-set list is not
    // painted.
    view->setUpdatesEnabled(false);
    view->SetColumns(columnCaptions, widths);
    // back() needs at least one width, and the panel's must be the last, as EndList writes it.
    m_widgets.splitter->SetPanelWidth(widths.back());
    view->setUpdatesEnabled(true);
    view->setFocus();
    CaptionRecordActions(*this, Strings);

    ReSetIndex->trigger();
    // Forgetting the category makes the next ChangeGroupExecute see a new one. Without this,
    // entering the module again with the same category would return early there and leave the old
    // rows.
    m_categoryId = 0;
    m_listOrder = 0;
    for (QAction *action : {New, Delete, Edit})
        action->setEnabled(true);
}

void TListFrame::ReSetIndexExecute()
{
    ZELKOR_CHECK_AS(ReSetNumberedIndexes(Table()), "CHKAssert >= 0");
}

void TListFrame::StartList()
{
    SetGroupBox->trigger();
    m_widgets.groupBox->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the first fill has to be triggered here, after
    // the box has its entries and its choice.
    ChangeGroup->trigger();
}

void TListFrame::SetGroupBoxExecute()
{
    const LanguageText text = [this](int id) { return Strings.GetText(id); };
    // The box is filled even when the check fails, because the table then still holds the default
    // categories.
    ZELKOR_CHECK_AS(LoadModuleGroups(ModuleFolder, Module(), text, m_groupTable), "GFileH >= 0");
    m_widgets.groupBox->SetEntries(CategoryEntries(m_groupTable, Module(), text, true));
}

void TListFrame::ChangeGroupExecute()
{
    const std::optional<uint16_t> id = m_widgets.groupBox->SelectedId();
    // Choosing the shown category again keeps the list and its present order; a refill after a
    // change triggers m_showList directly instead.
    if (!id || *id == m_categoryId)
        return;
    m_categoryId = *id;
    // The order is set before the trigger because FillList opens the table with it.
    m_listOrder = OrderFor(m_categoryId);
    m_showList->trigger();
}

QString TListFrame::GroupName(uint16_t id) const
{
    return Shown(GroupSlotName(m_groupTable, id));
}

void TListFrame::FillList(const std::function<void(DMCS *table, ReportRowData &row)> &cells)
{
    // Position and preview belong to the old rows, so they are cleared even if the table then
    // cannot be opened.
    m_selectedPosition = -1;
    m_widgets.showNum->clear();
    m_widgets.showMemo->clear();

    TReportList *view = m_widgets.view;
    // The old rows go before the new ones are read, written over their storage.
    ReportRowData rows = view->ClearRows();
    int selectRow = -1;
    DMSession session;
    // A table that cannot be opened even with fresh index files lists nothing.
    if (OpenWithNumberedIndexes(session, Table(), WORD(m_listOrder)) == DMOpenResult::Opened) {
        DMCS *table = session.Handle();
        // A negative count becomes 0; cast to size_t, -1 would ask Reserve for the largest
        // possible size.
        const long count = std::max(0L, CountCategoryRows(table, m_categoryId));
        rows.Reserve(size_t(count));
        for (long row = 0; row < count; ++row) {
            const long record = SeekCategoryRow(table, m_categoryId, row);
            // A record that cannot be read shows an empty row.
            if (record >= 0)
                cells(table, rows);
            // The row is ended even when its record was not found, so list rows and category rows
            // keep the same numbers. If row 2 were left out, row 3 would move up to 2 and a
            // command on it would seek the wrong record.
            rows.EndRow(record);
            // A saved record can land on another row of the order, so it is looked for by record
            // number, not by its old row.
            if (record >= 0 && record == m_recordToSelect)
                selectRow = int(row);
        }
        session.Close();
    }
    // Asked before the move below, after which rows can no longer be relied on.
    const bool any = rows.Rows() > 0;
    view->TakeRows(std::move(rows));
    if (selectRow >= 0) {
        view->SelectRow(selectRow);
        m_selectedPosition = selectRow;
    }
    EnableRecordActions(any);
}

void TListFrame::EnableRecordActions(bool rows)
{
    Edit->setEnabled(rows);
    Delete->setEnabled(rows);
}

// Finds the record with the same category and order that FillList used. On success the session
// stays open for the caller, with that record current.
bool TListFrame::OpenPressedRow(DMSession &session, long &rows)
{
    const int row = m_widgets.view->SelectedRow();
    m_selectedPosition = row;
    if (row < 0 || OpenWithNumberedIndexes(session, Table(), WORD(m_listOrder)) != DMOpenResult::Opened)
        return false;
    rows = CountCategoryRows(session.Handle(), m_categoryId);
    // The category has no records now, or they cannot be counted, so the remembered position is
    // dropped too.
    if (rows <= 0) {
        m_selectedPosition = -1;
        return false;
    }
    return SeekCategoryRow(session.Handle(), m_categoryId, row) >= 0;
}

void TListFrame::ViewDblClick()
{
    if (m_widgets.view->SelectedRow() >= 0)
        Edit->trigger();
    else
        New->trigger();
}

void TListFrame::RunEditor(TRecordEditor &dialog)
{
    dialog.GroupTable = m_groupTable;
    dialog.ModuleFolder = ModuleFolder;
    std::vector<CategoryEntry> entries = m_widgets.groupBox->Entries();
    // The first entry stands for all categories, which is a view and not something a record can
    // belong to.
    if (!entries.empty())
        entries.erase(entries.begin());
    dialog.GroupBox->SetEntries(entries);
    dialog.exec();
    if (dialog.Saved) {
        // Set before the trigger, since the fill looks for this record while it reads the rows.
        m_recordToSelect = dialog.ResultRecord;
        m_showList->trigger();
    }
    m_widgets.view->MarkLastRow();
}

void TListFrame::NewExecute()
{
    // The lock is a local of the whole command, so it is held while the editor runs and during the
    // refill after a save.
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    const std::unique_ptr<TRecordEditor> dialog = MakeEditor();
    dialog->SetMode(TRecordEditor::NEW_RECORD);
    dialog->setWindowTitle(Strings.Text(m_texts.newCaption));
    // A new record starts in the category on show, or as unfiled when all are shown.
    dialog->GroupID = m_categoryId == GROUP_ALL ? GROUP_UNFILED : m_categoryId;
    dialog->EnableSaving(false);
    RunEditor(*dialog);
}

int TListFrame::TakeSelectedRow(int captionId)
{
    const int row = SelectedRowOrSay(m_widgets.view, Strings.Text(m_texts.noneSelected), Strings.Text(captionId));
    if (row >= 0)
        m_selectedPosition = row;
    return row;
}

void TListFrame::EditExecute()
{
    const int row = TakeSelectedRow(m_texts.cannotEditCaption);
    if (row < 0)
        return;
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    const std::unique_ptr<TRecordEditor> dialog = MakeEditor();
    dialog->SetMode(TRecordEditor::EDIT_RECORD);
    dialog->setWindowTitle(Strings.Text(m_texts.editCaption));
    {
        DMSession session;
        if (!OpenForCommand(session, WORD(m_listOrder)))
            return;
        const long record = SeekCategoryRow(session.Handle(), m_categoryId, row);
        if (!ZELKOR_CHECK_AS(record >= 0, "CHKAssert >= 0"))
            return;
        dialog->RecordNo = record;
        // Reads the current record, so it must follow the seek above.
        dialog->GroupID = ReadCategoryId(session.Handle(), m_fields.group);
    }
    dialog->EnableSaving(true);
    RunEditor(*dialog);
}

void TListFrame::DeleteExecute()
{
    const int row = TakeSelectedRow(m_texts.cannotDeleteCaption);
    if (row < 0)
        return;
    // The question comes before the lock, which is thus not held while the person decides.
    if (ShowMessageBox(this, Strings.Text(m_texts.deleteQuestion), Strings.Text(m_texts.deleteCaption),
                       MessageButtons::YesNo, MessageIcon::Question, 1) != MessageAnswer::Yes)
        return;
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    {
        DMSession session;
        if (!OpenForCommand(session, WORD(m_listOrder)))
            return;
        DMCS *table = session.Handle();
        if (!ZELKOR_CHECK_AS(SeekCategoryRow(table, m_categoryId, row) >= 0, "CHKAssert >= 0"))
            return;
        const LoggedDelete deleted = DeleteLoggedRecord(table, ModuleFolder, m_fields.id);
        if (deleted == LoggedDelete::NotLogged) {
            // The record is still there, so the table is closed before the message waits for an
            // answer, and the list needs no refill.
            session.Close();
            ShowMessageBox(this, Strings.Text(STR_RECORD_NOT_DELETED), Strings.Text(m_texts.cannotDeleteCaption),
                           MessageButtons::Ok, MessageIcon::Error);
            return;
        }
        // A failed delete is reported but does not end the command: the refill shows what the
        // table really holds.
        ZELKOR_CHECK_AS(deleted == LoggedDelete::Deleted, "CHKAssert >= 0");
    }
    m_showList->trigger();
    const int rows = m_widgets.view->RowCount();
    if (rows > 0) {
        // The selection stays on the same row number, now the following record. With five rows,
        // deleting row 1 selects row 1 again; deleting row 4 leaves four rows and selects min(4,
        // 3) = 3.
        m_selectedPosition = std::min(row, rows - 1);
        m_widgets.view->SelectRow(m_selectedPosition);
    }
}

void TListFrame::EndList()
{
    DelIndex->trigger();
    for (QAction *action : {New, Delete, Edit})
        action->setEnabled(false);
    std::vector<int32_t> widths = m_widgets.view->ColumnWidths();
    // The panel's width goes last, where SetUpList takes it from with back().
    widths.push_back(m_widgets.splitter->PanelWidth());
    WriteColumnWidths(ModuleFolder / SIZE_FILE_NAME, widths);
}

void TListFrame::DelIndexExecute()
{
    DeleteNumberedIndexes(Table());
}
