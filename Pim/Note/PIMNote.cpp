// The notes frame.
#include "Pim/Note/PIMNote.h"

#include "Pim/Data/CategoryRows.h"
#include "Pim/Data/ColumnWidths.h"
#include "Pim/Data/DMSession.h"
#include "Pim/Data/LineEnds.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Main/PIMModifyLock.h"
#include "Pim/Main/PanelSplitter.h"
#include "Pim/Main/ReportList.h"
#include "Pim/Main/SlotComboBox.h"
#include "Pim/Note/ModifyNote.h"
#include "Pim/Note/NoteTable.h"
#include "platform/assertion.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

TNote::TNote(QWidget *parent) : TModuleFrame(PIM_NOTE, parent)
{
    NotePanel = new QWidget(this);
    NotePanel->setObjectName("NotePanel");
    NoteStaticText = new QLabel(NotePanel);
    NoteStaticText->setObjectName("NoteStaticText");
    NoteGroupLabel = new QLabel(NotePanel);
    NoteGroupLabel->setObjectName("NoteGroupLabel");
    NoteGroupBox = new TSlotComboBox(NotePanel);
    NoteGroupBox->setObjectName("NoteGroupBox");
    NoteGroupLabel->setBuddy(NoteGroupBox);
    auto *top = new QHBoxLayout(NotePanel);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(NoteStaticText);
    top->addStretch();
    top->addWidget(NoteGroupLabel);
    top->addWidget(NoteGroupBox);

    NoteView = new TReportList(this);
    NoteView->setObjectName("NoteView");
    ShowNotePanel = new QWidget(this);
    ShowNotePanel->setObjectName("ShowNotePanel");
    ShowNoteNum = new QLabel(ShowNotePanel);
    ShowNoteNum->setObjectName("ShowNoteNum");
    NoteShowMemo = new QPlainTextEdit(ShowNotePanel);
    NoteShowMemo->setObjectName("NoteShowMemo");
    NoteShowMemo->setReadOnly(true);
    auto *preview = new QVBoxLayout(ShowNotePanel);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->addWidget(ShowNoteNum);
    preview->addWidget(NoteShowMemo);
    NoteSplitter = new TPanelSplitter(NoteView, ShowNotePanel, this);
    NoteSplitter->setObjectName("NoteSplitter");

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(NotePanel);
    layout->addWidget(NoteSplitter, 1);

    SetGroupBox = NewFrameAction(this, "SetGroupBox");
    ShowNote = NewFrameAction(this, "ShowNote");
    ChangeGroup = NewFrameAction(this, "ChangeGroup");
    ReSetIndex = NewFrameAction(this, "ReSetIndex");
    DelIndex = NewFrameAction(this, "DelIndex");
    DoEditGroup = NewFrameAction(this, "DoEditGroup");
    DoEditGroup->setText(QStringLiteral("Group..."));
    DoEditGroup->setEnabled(false);
    connect(SetGroupBox, &QAction::triggered, this, &TNote::SetGroupBoxExecute);
    connect(ShowNote, &QAction::triggered, this, &TNote::ShowNoteExecute);
    connect(ChangeGroup, &QAction::triggered, this, &TNote::ChangeGroupExecute);
    connect(ReSetIndex, &QAction::triggered, this, &TNote::ReSetIndexExecute);
    connect(DelIndex, &QAction::triggered, this, &TNote::DelIndexExecute);
    connect(DoEditGroup, &QAction::triggered, this, &TNote::DoEditGroupExecute);

    connect(NoteGroupBox, &QComboBox::activated, this, &TNote::ChangeGroupExecute);
    connect(NoteView, &TReportList::ColumnClicked, this, &TNote::NoteViewColumnClick);
    connect(NoteView, &TReportList::DoubleClicked, this, &TNote::NoteViewDblClick);
    connect(NoteView, &TReportList::MouseDown, this, &TNote::NoteViewMouseDown);
    connect(NoteShowMemo, &QPlainTextEdit::textChanged, this, &TNote::NoteShowMemoChange);
}

void TNote::SetNoteExecute()
{
    NoteStaticText->setText(Strings.Text(STR_MODULE_NOTE));
    NoteGroupLabel->setText(Strings.Text(STR_CATEGORY));

    const std::vector<int32_t> widths = ReadColumnWidths(ModuleFolder / SIZE_FILE_NAME, PIM_NOTE);
    NoteView->setUpdatesEnabled(false);
    NoteView->SetColumns({Strings.Text(STR_CONTENT), Strings.Text(STR_CATEGORY)}, widths);
    NoteSplitter->SetPanelWidth(widths[2]);
    NoteView->setUpdatesEnabled(true);
    NoteView->setFocus();

    const std::pair<QAction *, int> captions[] = {{New, STR_NEW}, {Delete, STR_DELETE}, {Edit, STR_EDIT}};
    for (const auto &[action, id] : captions) {
        action->setText(Strings.Text(id));
        action->setToolTip(Strings.Text(id));
    }

    ReSetIndex->trigger();
    m_categoryId = 0;
    m_listOrder = NOTE_BY_CONTENT;
    for (QAction *action : {New, Delete, Edit})
        action->setEnabled(true);
}

void TNote::ReSetIndexExecute()
{
    ZELKOR_CHECK_AS(ReSetNumberedIndexes(NoteTable(ModuleFolder)), "CHKAssert >= 0");
}

void TNote::NoteStartExecute()
{
    SetGroupBox->trigger();
    NoteGroupBox->setCurrentIndex(0);
    ChangeGroup->trigger();
}

void TNote::SetGroupBoxExecute()
{
    std::error_code error;
    fs::create_directory(ModuleFolder, error);
    const LanguageText text = [this](int id) { return Strings.GetText(id); };
    const fs::path file = ModuleFolder / GROUP_FILE_NAME;
    if (ReadGroupTable(file, m_groupTable) == SettingsRead::Missing) {
        MakeDefaultGroups(PIM_NOTE, text, m_groupTable);
        ZELKOR_CHECK_AS(WriteGroupTable(file, m_groupTable), "GFileH >= 0");
    }
    NoteGroupBox->SetEntries(CategoryEntries(m_groupTable, PIM_NOTE, text, true));
}

void TNote::ChangeGroupExecute()
{
    const std::optional<uint16_t> id = NoteGroupBox->SelectedId();
    if (!id || *id == m_categoryId)
        return;
    m_categoryId = *id;
    m_listOrder = m_categoryId == GROUP_ALL ? NOTE_BY_CONTENT : NOTE_BY_GROUP;
    ShowNote->trigger();
}

void TNote::ShowNoteExecute()
{
    m_selectedPosition = -1;
    ShowNoteNum->clear();
    NoteShowMemo->clear();

    long rows = 0;
    int selectRow = -1;
    QList<QTreeWidgetItem *> items;
    DMSession session;
    // A table that cannot be opened even with fresh index files lists nothing.
    if (OpenWithNumberedIndexes(session, NoteTable(ModuleFolder), WORD(m_listOrder)) == DMOpenResult::Opened) {
        DMCS *notes = session.Handle();
        rows = std::max(0L, CountCategoryRows(notes, m_categoryId));
        items.reserve(rows);
        for (long row = 0; row < rows; ++row) {
            const long record = SeekCategoryRow(notes, m_categoryId, row);
            const std::string text = record >= 0 ? ReadCp936Field(notes, NOTE_CONTENT).value_or("") : "";
            const uint16_t group = record >= 0 ? ReadNoteGroup(notes) : 0;
            items.push_back(new QTreeWidgetItem({Shown(FirstLine(text)), Shown(GroupSlotName(m_groupTable, group))}));
            if (record >= 0 && record == m_recordToSelect)
                selectRow = int(row);
        }
        session.Close();
    }
    NoteView->setUpdatesEnabled(false);
    NoteView->clear();
    NoteView->addTopLevelItems(items);
    NoteView->setUpdatesEnabled(true);
    if (selectRow >= 0) {
        NoteView->SelectRow(selectRow);
        m_selectedPosition = selectRow;
    }
    EnableRecordActions(rows > 0);
}

void TNote::EnableRecordActions(bool rows)
{
    Edit->setEnabled(rows);
    Delete->setEnabled(rows);
}

void TNote::NoteViewMouseDown()
{
    const int row = NoteView->SelectedRow();
    if (row < 0) {
        m_selectedPosition = -1;
        return;
    }
    EnableRecordActions(true);
    m_selectedPosition = row;

    DMSession session;
    if (OpenWithNumberedIndexes(session, NoteTable(ModuleFolder), WORD(m_listOrder)) != DMOpenResult::Opened)
        return;
    DMCS *notes = session.Handle();
    const long rows = CountCategoryRows(notes, m_categoryId);
    if (rows <= 0) {
        m_selectedPosition = -1;
        return;
    }
    if (SeekCategoryRow(notes, m_categoryId, row) < 0)
        return;
    const std::string text = ReadCp936Field(notes, NOTE_CONTENT).value_or("");
    const uint16_t group = ReadNoteGroup(notes);
    // The memo shows a stored LF (and a lone CR) as a line break.
    NoteShowMemo->setPlainText(Shown(text));
    ShowNoteNum->setText(QStringLiteral("%1/%2\t%3")
                             .arg(QString::number(row + 1), QString::number(rows),
                                  Shown(GroupSlotName(m_groupTable, group))));
}

void TNote::NoteViewColumnClick(int column)
{
    if (column == 0) {
        if (m_listOrder == NOTE_BY_CONTENT)
            return;
        m_listOrder = m_categoryId == GROUP_ALL ? NOTE_BY_CONTENT : NOTE_BY_GROUP;
    } else {
        if (m_listOrder == NOTE_BY_GROUP || m_categoryId != GROUP_ALL)
            return;
        m_listOrder = NOTE_BY_GROUP;
    }
    ShowNote->trigger();
}

void TNote::NoteViewDblClick()
{
    if (NoteView->SelectedRow() >= 0)
        Edit->trigger();
    else
        New->trigger();
}

void TNote::RunEditor(TModifyNoteForm &dialog)
{
    dialog.GroupTable = m_groupTable;
    dialog.ModuleFolder = ModuleFolder;
    std::vector<CategoryEntry> entries = NoteGroupBox->Entries();
    if (!entries.empty())
        entries.erase(entries.begin());
    dialog.GroupBox->SetEntries(entries);
    dialog.exec();
    if (dialog.Saved) {
        m_recordToSelect = dialog.ResultRecord;
        ShowNote->trigger();
    }
    NoteView->MarkLastRow();
}

void TNote::NewExecute()
{
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    TModifyNoteForm dialog(this);
    dialog.SetMode(TModifyNoteForm::NEW_NOTE);
    dialog.setWindowTitle(Strings.Text(STR_NOTE_NEW_CAPTION));
    dialog.GroupID = m_categoryId == GROUP_ALL ? GROUP_UNFILED : m_categoryId;
    dialog.OK->setEnabled(false);
    RunEditor(dialog);
}

int TNote::TakeSelectedRow(int captionId)
{
    const int row = NoteView->SelectedRow();
    if (row < 0)
        ShowMessageBox(this, Strings.Text(STR_NOTE_NONE_SELECTED), Strings.Text(captionId), MessageButtons::Ok,
                       MessageIcon::Error);
    else
        m_selectedPosition = row;
    return row;
}

void TNote::EditExecute()
{
    const int row = TakeSelectedRow(STR_NOTE_CANNOT_EDIT_CAPTION);
    if (row < 0)
        return;
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    TModifyNoteForm dialog(this);
    dialog.SetMode(TModifyNoteForm::EDIT_NOTE);
    dialog.setWindowTitle(Strings.Text(STR_NOTE_EDIT_CAPTION));
    {
        DMSession session;
        if (!OpenNoteTable(session, ModuleFolder, WORD(m_listOrder)))
            return;
        const long record = SeekCategoryRow(session.Handle(), m_categoryId, row);
        if (!ZELKOR_CHECK_AS(record >= 0, "CHKAssert >= 0"))
            return;
        dialog.RecordNo = record;
        dialog.GroupID = ReadNoteGroup(session.Handle());
    }
    dialog.OK->setEnabled(true);
    RunEditor(dialog);
}

void TNote::DeleteExecute()
{
    const int row = TakeSelectedRow(STR_NOTE_CANNOT_DELETE_CAPTION);
    if (row < 0)
        return;
    if (ShowMessageBox(this, Strings.Text(STR_NOTE_DELETE_QUESTION), Strings.Text(STR_NOTE_DELETE_CAPTION),
                       MessageButtons::YesNo, MessageIcon::Question, 1) != MessageAnswer::Yes)
        return;
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    {
        DMSession session;
        if (!OpenNoteTable(session, ModuleFolder, WORD(m_listOrder)))
            return;
        DMCS *notes = session.Handle();
        uint32_t id = 0;
        DWORD length = sizeof id;
        if (!ZELKOR_CHECK_AS(SeekCategoryRow(notes, m_categoryId, row) >= 0 &&
                                 DMRead(notes, NOTE_UNIQUEID, &id, &length) >= 0,
                             "CHKAssert >= 0"))
            return;
        if (!LogDeletedRecord(ModuleFolder, id)) {
            session.Close();
            ShowMessageBox(this, Strings.Text(STR_RECORD_NOT_DELETED), Strings.Text(STR_NOTE_CANNOT_DELETE_CAPTION),
                           MessageButtons::Ok, MessageIcon::Error);
            return;
        }
        ZELKOR_CHECK_AS(DMDelete(notes) >= 0, "CHKAssert >= 0");
    }
    ShowNote->trigger();
    const int rows = NoteView->topLevelItemCount();
    if (rows > 0) {
        m_selectedPosition = std::min(row, rows - 1);
        NoteView->SelectRow(m_selectedPosition);
    }
}

void TNote::NoteEndExecute()
{
    DelIndex->trigger();
    for (QAction *action : {New, Delete, Edit})
        action->setEnabled(false);
    std::vector<int32_t> widths = NoteView->ColumnWidths();
    widths.push_back(NoteSplitter->PanelWidth());
    WriteColumnWidths(ModuleFolder / SIZE_FILE_NAME, widths);
}

void TNote::DelIndexExecute()
{
    DeleteNumberedIndexes(NoteTable(ModuleFolder));
}
