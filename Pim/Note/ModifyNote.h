// TModifyNoteForm, the note editor: a modal dialog that adds a note (mode 1)
// or rewrites one (mode 2) in the notes table of ModuleFolder, logging the
// change in the folder's change log first. The frame fills it (mode,
// caption, category table, box entries, category to preselect, record
// number), shows it modally, then reads Saved and ResultRecord.
//
// A save either writes and logs the note or leaves table, change log and
// ID.dat as they were; it then warns and the dialog stays open with the
// text unchanged. User-interface thread only.
#ifndef PIM_NOTE_MODIFYNOTE_H
#define PIM_NOTE_MODIFYNOTE_H

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Users/PIMString.h"

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <string>

class Cp936ByteGuard;
class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSlotComboBox;

class TModifyNoteForm : public QDialog {
    Q_OBJECT
public:
    enum Mode { NEW_NOTE = 1, EDIT_NOTE = 2 };

    explicit TModifyNoteForm(QWidget *parent = nullptr);

    void SetMode(int mode);
    int GetMode() const { return m_mode; }

    // Given by the frame before the dialog is shown.
    PIMGroupTable GroupTable{};
    std::filesystem::path ModuleFolder;
    uint16_t GroupID = GROUP_UNFILED;  // the category to preselect
    long RecordNo = -1;                // edit mode: the note's record number

    // Read by the frame afterwards.
    long ResultRecord = -1;  // record number of the note last written
    bool Saved = false;      // a note was written while the dialog was open
    bool LastResult = false; // the last save succeeded

    QPlainTextEdit *NoteMemo;
    QLabel *GroupLabel;
    TSlotComboBox *GroupBox;
    QPushButton *OK;
    QPushButton *Cancel;
    QAction *AppendNote;
    QAction *EditNote;

public slots:
    void FormShow();
    void OKClick();
    void CancelClick();
    void NoteMemoChange();
    void TrimNoteMemo();
    void AppendNoteExecute();
    void EditNoteExecute();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The category the box gives: its selected entry, or keep when none is.
    uint16_t ChosenGroup(uint16_t keep) const;

    PIMSTRING Strings;
    Cp936ByteGuard *m_guard;
    int m_mode = NEW_NOTE;
    bool m_loaded = true;  // edit mode: the stored note could be read
};

#endif
