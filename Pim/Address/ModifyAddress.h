// TModifyAddressForm, the address editor (a TRecordEditor whose OK, Cancel,
// category label and box are the form's Button2, Button3, Label3 and
// ComboBox1): a modal dialog that adds an address (NEW_ADDRESS) or changes
// one (EDIT_ADDRESS) on four pages, each text within what its field of
// Address.dm holds, and saves it on OK through the addresses' store
// (AddressStore.h): a new record is appended with a fresh id and logged as
// new, a changed one is rewritten and logged as edited.
//
// The list (PIMAddress.h) fills it before exec: the mode, the caption,
// ModuleFolder and, for an edit, RecordBuffer (the record as the list read
// it) and RecordNo; afterwards it reads the result and ResultRecord. The
// category box is read from the folder's Group.grp at each show.
//
// A new record is stored and logged whole or not at all: a table that
// cannot take it, an id that cannot be issued or a refused log leaves
// Address.dm, Modify.dm and ID.dat as they were. User-interface thread only.
#ifndef PIM_ADDRESS_MODIFYADDRESS_H
#define PIM_ADDRESS_MODIFYADDRESS_H

#include "Pim/Address/AddressTable.h"
#include "Pim/Frame/RecordEditor.h"

#include <vector>

class Cp936ByteGuard;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

class TModifyAddressForm : public TRecordEditor {
    Q_OBJECT
public:
    enum Mode { NEW_ADDRESS = NEW_RECORD, EDIT_ADDRESS = EDIT_RECORD };

    explicit TModifyAddressForm(QWidget *parent = nullptr);

    // Given by the list before the dialog is shown: the record image,
    // empty for a new record.
    AddressRecord RecordBuffer;

    QTabWidget *HomePage;
    QWidget *UserPage;
    QWidget *OfficePage;
    QWidget *TabSheet3;
    QWidget *NotePage;
    QGroupBox *GroupBox1;
    QGroupBox *GroupBox2;
    QPlainTextEdit *Memo1;
    // The form's names of the base's category box, OK and Cancel.
    TSlotComboBox *const &ComboBox1 = GroupBox;
    QPushButton *const &Button2 = OK;
    QPushButton *const &Button3 = Cancel;

    // Edit1 ... Edit28 and Label1 ... Label29 by their number.
    QPlainTextEdit *EditControl(int number) const;
    QLabel *LabelControl(int number) const;

public slots:
    void FormShow() override;
    // Button2's click: checks the names, saves and closes.
    void OKClick() override;
    void UserPageShow();
    void OfficePageShow();
    void TabSheet3Show();
    void NotePageShow();

private:
    // One text control and the field it edits; the guard keeps it within
    // the field's bytes.
    struct TextControl {
        QPlainTextEdit *edit;
        Cp936ByteGuard *guard;
        AddrField field;
    };

    void SetCustomTitles();
    void FillCategoryBox();
    void ClearAddressControls();
    void LoadAddressControls();
    // What the controls hold, with group as the category (the box's, or the
    // stored one when none is chosen: an empty box, no Group.grp, a record
    // of a category without a name).
    AddressRecord ControlValues(uint16_t group) const;
    void AppendAddress();
    void UpdateAddress();
    void ShowRefusal(const char *text);

    std::vector<TextControl> m_controls;  // Edit1 ... Edit28, then Memo1
    std::vector<AddrField> m_textOrder;   // their fields, in that order
    std::vector<QLabel *> m_labels;       // Label1 ... Label29
};

#endif
