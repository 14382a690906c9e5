// The note editor.
#include "Pim/Note/ModifyNote.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Frame/ByteGuard.h"
#include "Pim/Frame/LoggedRecord.h"
#include "Pim/Frame/SlotComboBox.h"
#include "Pim/Note/NoteTable.h"
#include "platform/assertion.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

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

    DMSession session;
    m_loaded = false;
    if (!OpenNoteTable(session, ModuleFolder, NOTE_BY_ID))
        return;
    if (!ZELKOR_CHECK_AS(DMSeek(session.Handle(), RecordNo, DMSEEK_SET) >= 0, "CHKAssert >= 0"))
        return;
    if (const std::optional<std::string> text = ReadCp936Field(session.Handle(), NOTE_CONTENT)) {
        m_guard->Load(*text);
        m_loaded = true;
    }
}

void TModifyNoteForm::NoteMemoChange()
{
    OK->setEnabled(!NoteMemo->toPlainText().isEmpty());
}

void TModifyNoteForm::TrimNoteMemo()
{
    if (NoteMemo->toPlainText() == QStringLiteral(" "))
        m_guard->SetText(QString());
    OK->setEnabled(!NoteMemo->toPlainText().isEmpty());
}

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
    LastResult = false;
    const std::string text = m_guard->Bytes();
    if (text.size() > NOTE_TEXT_MAX)
        return;
    DMSession session;
    if (!OpenNoteTable(session, ModuleFolder, NOTE_BY_ID))
        return;
    const uint16_t group = ChosenGroup(GROUP_UNFILED);
    const long record = AppendLoggedRecord(session, ModuleFolder, NOTE_UNIQUEID, [&](DMCS *notes) {
        return WriteCp936Field(notes, NOTE_CONTENT, text) && DMWrite(notes, NOTE_GROUPID, &group, sizeof group) >= 0;
    });
    EndAppend(session, record);
}

void TModifyNoteForm::EditNoteExecute()
{
    LastResult = false;
    if (!m_loaded)
        return;
    const std::string text = m_guard->Bytes();
    DMSession session;
    if (!OpenNoteTable(session, ModuleFolder, NOTE_BY_ID))
        return;
    DMCS *notes = session.Handle();
    const long record = DMSeek(notes, RecordNo, DMSEEK_SET);
    if (!ZELKOR_CHECK_AS(record >= 0, "CHKAssert >= 0"))
        return;
    const std::optional<std::string> storedText = ReadCp936Field(notes, NOTE_CONTENT);
    uint16_t storedGroup = 0;
    DWORD length = sizeof storedGroup;
    if (!ZELKOR_CHECK_AS(storedText && DMRead(notes, NOTE_GROUPID, &storedGroup, &length) >= 0, "CHKAssert >= 0"))
        return;
    ResultRecord = record;
    const uint16_t group = ChosenGroup(storedGroup);
    if (group == storedGroup && text == *storedText) {
        LastResult = true;
        return;
    }
    if (text.size() > NOTE_TEXT_MAX)
        return;
    LastResult = RewriteLoggedRecord(notes, ModuleFolder, NOTE_UNIQUEID, [&](DMCS *table) {
        return WriteCp936Field(table, NOTE_CONTENT, text) && DMWrite(table, NOTE_GROUPID, &group, sizeof group) >= 0;
    });
    ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "CHKAssert >= 0");
}
