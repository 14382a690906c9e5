// What the record editors share (notes, to-dos, addresses, appointments): a
// modal dialog that adds a record (NEW_RECORD) or rewrites one (EDIT_RECORD)
// in the table of ModuleFolder, through its module's store unit, never
// through a table of its own. The frame fills it (mode, caption, for an edit
// the record number or the record itself, and where the module has
// categories the category table, the entries of GroupBox, the category to
// preselect), shows it modally, then reads Saved and ResultRecord. FormShow
// runs each time the dialog is shown. Cancel closes it with the cancel
// result and writes nothing. An edit writes only when something changed.
// User-interface thread only.
#ifndef PIM_FRAME_RECORDEDITOR_H
#define PIM_FRAME_RECORDEDITOR_H

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Users/PIMString.h"

#include <QDialog>
#include <cstdint>
#include <filesystem>

class QGridLayout;
class QVBoxLayout;
class QLabel;
class QPushButton;
class TSlotComboBox;

// The names of the controls TRecordEditor makes, as each editor's form
// names them; without a category box (nullptr) GroupLabel and GroupBox are
// not made.
struct RecordEditorNames {
    const char *ok = "OK";
    const char *cancel = "Cancel";
    const char *groupLabel = "GroupLabel";
    const char *groupBox = "GroupBox";
};

class TRecordEditor : public QDialog {
    Q_OBJECT
public:
    enum Mode { NEW_RECORD = 1, EDIT_RECORD = 2 };

    // Makes GroupLabel, GroupBox, OK (the default button) and Cancel, for
    // the editor's own layout.
    explicit TRecordEditor(QWidget *parent = nullptr, const RecordEditorNames &names = RecordEditorNames());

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
    // Lays a dialog of pages out (the address and appointment dialogs):
    // the pages on top, OK and Cancel in a row at the bottom right. The
    // category box, when there is one, is the pages' to place.
    QVBoxLayout *LayOutPages(QWidget *pages);
    // The category the box gives: its selected entry, or keep when none is.
    uint16_t ChosenGroup(uint16_t keep) const;
    // Ends a save that appended record (negative: it failed): on success the
    // result record and the save's success.
    void EndAppend(long record);

    PIMSTRING Strings;
    int m_mode = NEW_RECORD;
};

#endif
