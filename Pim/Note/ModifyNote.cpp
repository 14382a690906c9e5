// The note editor.
#include "Pim/Note/ModifyNote.h"

#include "Pim/Frame/ByteGuard.h"
#include "Pim/Frame/SlotComboBox.h"
#include "Pim/Note/NoteTable.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// The editor runs from FormShow, which loads the stored note in edit mode, to OKClick, which
// triggers the action for the mode and closes only if that action left LastResult true. The
// constructor builds the memo and connects the slots. Both saving slots take the text from
// m_guard, which works with code page 936 bytes and the limit NOTE_TEXT_MAX.
TModifyNoteForm::TModifyNoteForm(QWidget *parent) : TRecordEditor(parent)
{
    setObjectName("ModifyNoteForm");

    NoteMemo = new QPlainTextEdit(this);
    NoteMemo->setObjectName("NoteMemo");
    NoteMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_guard = new Cp936ByteGuard(NoteMemo, NOTE_TEXT_MAX);

    AppendNote = new QAction(this);
    AppendNote->setObjectName("AppendNote");
    EditNote = new QAction(this);
    EditNote->setObjectName("EditNote");

    LayOut(NoteMemo);
    resize(420, 260);
    setFixedSize(sizeHint().expandedTo(QSize(420, 260)));

    connect(NoteMemo, &QPlainTextEdit::textChanged, this, &TModifyNoteForm::NoteMemoChange);
    connect(AppendNote, &QAction::triggered, this, &TModifyNoteForm::AppendNoteExecute);
    connect(EditNote, &QAction::triggered, this, &TModifyNoteForm::EditNoteExecute);
}

// Needs ModuleFolder and GroupID, and in edit mode RecordNo, set beforehand. A new note is done
// after the common part.
void TModifyNoteForm::FormShow()
{
    ResultRecord = -1;
    GroupLabel->setText(Strings.Text(STR_CATEGORY));
    OK->setText(Strings.Text(STR_OK));
    Cancel->setText(Strings.Text(STR_CANCEL));
    Saved = false;
    GroupBox->SelectId(GroupID);
    NoteMemo->setFocus();
    if (m_mode != EDIT_NOTE)
        return;

    const std::optional<NoteRecord> stored = ReadNoteRecord(ModuleFolder, RecordNo);
    // If the note can't be read the dialog still opens, but EditNoteExecute then refuses, so OK
    // ends in the warning.
    m_loaded = stored.has_value();
    if (!stored)
        return;
    // Kept for the save, which compares the new note with it and takes its category for
    // ChosenGroup.
    m_stored = *stored;
    m_guard->Load(m_stored.text);
}

void TModifyNoteForm::NoteMemoChange()
{
    OK->setEnabled(!NoteMemo->toPlainText().isEmpty());
}

// A text of exactly one blank counts as empty; two blanks are left as they are.
void TModifyNoteForm::TrimNoteMemo()
{
    if (NoteMemo->toPlainText() == QStringLiteral(" "))
        m_guard->SetText(QString());
    OK->setEnabled(!NoteMemo->toPlainText().isEmpty());
}

// trigger runs the connected slot before it returns, so LastResult already holds this save's
// outcome when it is tested. On failure the dialog stays open with its text.
void TModifyNoteForm::OKClick()
{
    TrimNoteMemo();
    if (m_mode == EDIT_NOTE)
        EditNote->trigger();
    else
        AppendNote->trigger();
    if (LastResult) {
        Saved = true;
        accept();
        return;
    }
    ShowMessageBox(this, Strings.Text(STR_NOTE_NOT_SAVED), Strings.Text(STR_NOTE_NOT_SAVED_CAPTION),
                   MessageButtons::Ok, MessageIcon::Warning);
}

void TModifyNoteForm::AppendNoteExecute()
{
    // Cleared first, so that a true left by an earlier attempt can't pass for this one's success.
    LastResult = false;
    // AppendNoteRecord gives the new record's number, or -1 when nothing was added.
    EndAppend(AppendNoteRecord(ModuleFolder, {m_guard->Bytes(), ChosenGroup(GROUP_UNFILED)}));
}

void TModifyNoteForm::EditNoteExecute()
{
    LastResult = false;
    if (!m_loaded)
        return;
    // An edit keeps its record number, so it is known before the rewrite.
    ResultRecord = RecordNo;
    LastResult =
        RewriteNoteRecord(ModuleFolder, RecordNo, m_stored, {m_guard->Bytes(), ChosenGroup(m_stored.group)});
}
