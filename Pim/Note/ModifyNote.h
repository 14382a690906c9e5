// TModifyNoteForm, the note editor (a TRecordEditor): it adds a note (mode 1)
// or rewrites one (mode 2) in the notes table of ModuleFolder through the
// notes' store (NoteStore.h), which logs the change in the folder's change
// log first.
//
// A save either writes and logs the note or leaves table, change log and
// ID.dat as they were; it then warns and the dialog stays open with the
// text unchanged. User-interface thread only.
#ifndef PIM_NOTE_MODIFYNOTE_H
#define PIM_NOTE_MODIFYNOTE_H

#include "Pim/Frame/RecordEditor.h"
#include "Pim/Note/NoteStore.h"

class Cp936ByteGuard;
class QAction;
class QPlainTextEdit;

class TModifyNoteForm : public TRecordEditor {
    Q_OBJECT
public:
    enum Mode { NEW_NOTE = NEW_RECORD, EDIT_NOTE = EDIT_RECORD };

    explicit TModifyNoteForm(QWidget *parent = nullptr);

    QPlainTextEdit *NoteMemo;
    QAction *AppendNote;
    QAction *EditNote;

public slots:
    void FormShow() override;
    void OKClick() override;
    void NoteMemoChange();
    void TrimNoteMemo();
    void AppendNoteExecute();
    void EditNoteExecute();

private:
    Cp936ByteGuard *m_guard;
    bool m_loaded = true;  // edit mode: the stored note could be read
    NoteRecord m_stored;   // edit mode: the note as stored
};

#endif
