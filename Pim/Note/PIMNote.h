// TNote, the notes frame (the main window's PIMNote, module 1): the notes
// of one category or of all, a preview of the note last pressed, and the
// record commands New, Edit and Delete through the note editor
// (ModifyNote.h). It follows the frame contract of Pim/Frame/ModuleFrame.h:
// SetNote builds the three index files of the Note folder, NoteStart fills
// the category box and the list, NoteEnd deletes the index files and keeps
// the column widths in Size.dat. The list frame's shared part is TListFrame
// (Pim/Frame/ListFrame.h).
//
// Categories are told apart by their slot id, never by name. Every change
// is logged in the folder's change log before it is written; a change the
// log refuses is not made. User-interface thread only.
#ifndef PIM_NOTE_PIMNOTE_H
#define PIM_NOTE_PIMNOTE_H

#include "Pim/Frame/ListFrame.h"

class TNote : public TListFrame {
    Q_OBJECT
public:
    explicit TNote(QWidget *parent = nullptr);

    QWidget *NotePanel;
    QLabel *NoteStaticText;
    QLabel *NoteGroupLabel;
    TSlotComboBox *NoteGroupBox;
    TReportList *NoteView;
    TPanelSplitter *NoteSplitter;
    QWidget *ShowNotePanel;
    QLabel *ShowNoteNum;
    QPlainTextEdit *NoteShowMemo;
    QAction *ShowNote;

public slots:
    void SetNoteExecute();
    void NoteStartExecute() { StartList(); }
    void NoteEndExecute() { EndList(); }
    void ShowNoteExecute();
    void NoteViewColumnClick(int column);
    void NoteViewDblClick() { ViewDblClick(); }
    void NoteViewMouseDown();
    void NoteShowMemoChange() {}

protected:
    void SetUpExecute() override { SetNoteExecute(); }
    void StartExecute() override { NoteStartExecute(); }
    void EndExecute() override { NoteEndExecute(); }
    NumberedIndexTable Table() const override;
    bool OpenForCommand(DMSession &session, WORD master) override;
    int OrderFor(uint16_t category) const override;
    std::unique_ptr<TRecordEditor> MakeEditor() override;
};

#endif
