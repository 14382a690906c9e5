// TNote, the notes frame (the main window's PIMNote, module 1): the notes
// of one category or of all, a preview of the note last pressed, and the
// record commands New, Edit and Delete through the note editor
// (ModifyNote.h). It follows the frame contract of Pim/Main/ModuleFrame.h:
// SetNote builds the three index files of the Note folder, NoteStart fills
// the category box and the list, NoteEnd deletes the index files and keeps
// the column widths in Size.dat.
//
// Categories are told apart by their slot id, never by name. Every change
// is logged in the folder's change log before it is written; a change the
// log refuses is not made. User-interface thread only.
#ifndef PIM_NOTE_PIMNOTE_H
#define PIM_NOTE_PIMNOTE_H

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Main/ModuleFrame.h"
#include "Pim/Users/PIMString.h"

#include <cstdint>

class QAction;
class QLabel;
class QPlainTextEdit;
class TModifyNoteForm;
class TPanelSplitter;
class TReportList;
class TSlotComboBox;

class TNote : public TModuleFrame {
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

    // Besides SetNote, NoteStart, NoteEnd, New, Edit and Delete (the base's).
    QAction *SetGroupBox;
    QAction *ShowNote;
    QAction *ChangeGroup;
    QAction *ReSetIndex;
    QAction *DelIndex;
    QAction *DoEditGroup;

public slots:
    void SetNoteExecute();
    void NoteStartExecute();
    void NoteEndExecute();
    void NewExecute() override;
    void EditExecute() override;
    void DeleteExecute() override;
    void SetGroupBoxExecute();
    void ShowNoteExecute();
    void ChangeGroupExecute();
    void ReSetIndexExecute();
    void DelIndexExecute();
    void DoEditGroupExecute() {}
    void NoteViewColumnClick(int column);
    void NoteViewDblClick();
    void NoteViewMouseDown();
    void NoteShowMemoChange() {}

protected:
    void SetUpExecute() override { SetNoteExecute(); }
    void StartExecute() override { NoteStartExecute(); }
    void EndExecute() override { NoteEndExecute(); }

private:
    // Fills, shows and frees an editor; refills the list after a save.
    void RunEditor(TModifyNoteForm &dialog);
    void EnableRecordActions(bool rows);
    // The selected row for Edit or Delete; with none, says so in a box of
    // that caption and gives -1.
    int TakeSelectedRow(int captionId);

    PIMSTRING Strings;
    PIMGroupTable m_groupTable{};
    uint16_t m_categoryId = 0;  // 255: all categories; 0 until the first choice
    int m_listOrder = 0;        // master index of the list
    int m_selectedPosition = -1;
    long m_recordToSelect = 0;
};

#endif
