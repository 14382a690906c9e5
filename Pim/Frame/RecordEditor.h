// What the record editors of the list frames share (the note editor, the
// to-do editor): a modal dialog that adds a record (mode 1) or rewrites one
// (mode 2) in the table of ModuleFolder. The frame fills it (mode, caption,
// category table, the entries of GroupBox, the category to preselect, for
// an edit the record number, which buttons may save), shows it modally, then
// reads Saved and ResultRecord. FormShow runs each time the dialog is shown.
// Cancel closes it with the cancel result and writes nothing.
// User-interface thread only.
#ifndef PIM_FRAME_RECORDEDITOR_H
#define PIM_FRAME_RECORDEDITOR_H

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Users/PIMString.h"

#include <QDialog>
#include <cstdint>
#include <filesystem>

class QGridLayout;
class QLabel;
class QPushButton;
class TSlotComboBox;

class TRecordEditor : public QDialog {
    Q_OBJECT
public:
    enum Mode { NEW_RECORD = 1, EDIT_RECORD = 2 };

    // Makes GroupLabel, GroupBox, OK (the default button) and Cancel, named
    // so, for the editor's own layout.
    explicit TRecordEditor(QWidget *parent = nullptr);

    void SetMode(int mode);
    int GetMode() const { return m_mode; }

    // Given by the frame before the dialog is shown.
    PIMGroupTable GroupTable{};
    std::filesystem::path ModuleFolder;
    uint16_t GroupID = GROUP_UNFILED;  // the category to preselect
    long RecordNo = -1;                // edit mode: the record's number

    // Read by the frame afterwards.
    long ResultRecord = -1;  // record number of the record last written
    bool Saved = false;      // a record was written while the dialog was open
    bool LastResult = false; // the last save succeeded

    QLabel *GroupLabel;
    TSlotComboBox *GroupBox;
    QPushButton *OK;
    QPushButton *Cancel;

    // The buttons that save (OK; the to-do editor's New too) take enabled.
    virtual void EnableSaving(bool enabled);

public slots:
    virtual void FormShow() = 0;
    virtual void OKClick() = 0;
    void CancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    // Lays the dialog out: body on top, the category row under it, OK and
    // Cancel in a column on the right. The layout, for the editor's margins.
    QGridLayout *LayOut(QWidget *body);
    // The category the box gives: its selected entry, or keep when none is.
    uint16_t ChosenGroup(uint16_t keep) const;
    // Ends a save that appended record (negative: it failed): on success the
    // result record, the save's success and the table closed.
    void EndAppend(DMSession &session, long record);

    PIMSTRING Strings;
    int m_mode = NEW_RECORD;
};

#endif
