// The notes frame.
#include "Pim/Note/PIMNote.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/LineEnds.h"
#include "Pim/Frame/CategoryList.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Note/ModifyNote.h"
#include "Pim/Note/NoteTable.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

// Filled by position: the entries must stay in the order of the members of ListTexts, or a caption
// turns up where a question belongs.
const TListFrame::ListTexts kNoteTexts = {STR_MODULE_NOTE,
                                          STR_NOTE_NONE_SELECTED,
                                          STR_NOTE_CANNOT_EDIT_CAPTION,
                                          STR_NOTE_CANNOT_DELETE_CAPTION,
                                          STR_NOTE_DELETE_CAPTION,
                                          STR_NOTE_DELETE_QUESTION,
                                          STR_NOTE_NEW_CAPTION,
                                          STR_NOTE_EDIT_CAPTION};

} // namespace

TNote::TNote(QWidget *parent)
    : TListFrame(PIM_NOTE, "Note", kNoteTexts, {NOTE_UNIQUEID, NOTE_GROUPID}, parent)
{
    // The base constructor has run by now, so its widgets can be taken over. These members are
    // second names for the same objects, not copies.
    NotePanel = m_widgets.panel;
    NoteStaticText = m_widgets.title;
    NoteGroupLabel = m_widgets.groupLabel;
    NoteGroupBox = m_widgets.groupBox;
    NoteView = m_widgets.view;
    NoteSplitter = m_widgets.splitter;
    ShowNotePanel = m_widgets.showPanel;
    ShowNoteNum = m_widgets.showNum;
    NoteShowMemo = m_widgets.showMemo;
    ShowNote = m_showList;

    connect(ShowNote, &QAction::triggered, this, &TNote::ShowNoteExecute);
    connect(NoteView, &TReportList::ColumnClicked, this, &TNote::NoteViewColumnClick);
    connect(NoteView, &TReportList::DoubleClicked, this, &TNote::NoteViewDblClick);
    connect(NoteView, &TReportList::MouseDown, this, &TNote::NoteViewMouseDown);
    connect(NoteShowMemo, &QPlainTextEdit::textChanged, this, &TNote::NoteShowMemoChange);
}

NumberedIndexTable TNote::Table() const
{
    return NoteTable(ModuleFolder);
}

bool TNote::OpenForCommand(DMSession &session, WORD master)
{
    return OpenNoteTable(session, ModuleFolder, master);
}

int TNote::OrderFor(uint16_t category) const
{
    // The group index keeps the notes of one category next to each other, and its second key,
    // CONTENT, puts them in text order within it.
    return category == GROUP_ALL ? NOTE_BY_CONTENT : NOTE_BY_GROUP;
}

std::unique_ptr<TRecordEditor> TNote::MakeEditor()
{
    return std::make_unique<TModifyNoteForm>(this);
}

void TNote::SetNoteExecute()
{
    SetUpList({Strings.Text(STR_CONTENT), Strings.Text(STR_CATEGORY)});
}

void TNote::ShowNoteExecute()
{
    // The lambda fills one row from the record it is handed, with cells in the column order of
    // SetNoteExecute. Content that cannot be read gives an empty cell, and the row is still
    // listed.
    FillList([this](DMCS *notes, ReportRowData &row) {
        const std::string text = ReadCp936Field(notes, NOTE_CONTENT).value_or("");
        row.AddCell(FirstLine(text));
        row.AddCell(GroupSlotName(m_groupTable, ReadCategoryId(notes, NOTE_GROUPID)));
    });
}

void TNote::NoteViewMouseDown()
{
    // Done before the table is opened, so the commands follow the selection even when the record
    // cannot be reached.
    if (NoteView->SelectedRow() >= 0) {
        Edit->setEnabled(true);
        Delete->setEnabled(true);
    }
    DMSession session;
    long rows = 0;
    // Leaving here keeps the memo and the number line as they were.
    if (!OpenPressedRow(session, rows))
        return;
    DMCS *notes = session.Handle();
    const std::string text = ReadCp936Field(notes, NOTE_CONTENT).value_or("");
    const uint16_t group = ReadCategoryId(notes, NOTE_GROUPID);
    // The memo shows a stored LF (and a lone CR) as a line break.
    NoteShowMemo->setPlainText(Shown(text));
    // The position counts from 0, so position 1 of 3 rows reads "2/3". All three values go into
    // one arg call, which keeps a category name holding "%1" from being filled in again.
    ShowNoteNum->setText(QStringLiteral("%1/%2\t%3")
                             .arg(QString::number(m_selectedPosition + 1), QString::number(rows), GroupName(group)));
}

void TNote::NoteViewColumnClick(int column)
{
    // With all notes listed, the first column returns to text order. Within one category OrderFor
    // gives the group index again, which already sorts by text there, so the click only refills
    // the list. The second column does nothing within a category, where each row has the same one.
    if (column == 0) {
        if (m_listOrder == NOTE_BY_CONTENT)
            return;
        m_listOrder = OrderFor(m_categoryId);
    } else {
        if (m_listOrder == NOTE_BY_GROUP || m_categoryId != GROUP_ALL)
            return;
        m_listOrder = NOTE_BY_GROUP;
    }
    // The list is refilled through the action, whose triggered signal runs ShowNoteExecute.
    ShowNote->trigger();
}
