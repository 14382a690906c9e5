// TModifyAddressForm, the address editor: a modal dialog that adds an
// address (AddressEditMode 2) or changes one (1) on four pages, each text
// within what its field of Address.dm holds, and writes the record itself
// on OK: a new record is appended with a fresh id and logged as new, a
// changed one is rewritten through EditHandle and logged as edited.
//
// The list (PIMAddress.h) fills it before exec: the paths, the mode, the
// caption, RecordBuffer and, for an edit, EditHandle (Address.dm open and
// positioned on the record; the list closes it afterwards) and
// ResultRecordNo; afterwards it reads the result and ResultRecordNo.
//
// A new record is stored and logged whole or not at all: a table that
// cannot take it, an id that cannot be issued or a refused log leaves
// Address.dm, Modify.dm and ID.dat as they were. User-interface thread only.
#ifndef PIM_ADDRESS_MODIFYADDRESS_H
#define PIM_ADDRESS_MODIFYADDRESS_H

#include "Pim/Address/AddressTable.h"
#include "Pim/Data/PIMGroupTable.h"

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <vector>

class Cp936ByteGuard;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TSlotComboBox;

class TModifyAddressForm : public QDialog {
    Q_OBJECT
public:
    enum Mode { EDIT_ADDRESS = 1, NEW_ADDRESS = 2 };

    explicit TModifyAddressForm(QWidget *parent = nullptr);

    // Given by the list before the dialog is shown.
    std::filesystem::path ModuleFolder;
    std::filesystem::path AddressDmFileName;
    std::filesystem::path AddressNdxFileName;
    std::filesystem::path AddressIdFileName;
    std::filesystem::path AddressGroupFileName;
    int AddressEditMode = 0;
    AddressRecord RecordBuffer;
    DMCS *EditHandle = nullptr;
    // The record written last (set by the list for an edit).
    long ResultRecordNo = -1;

    QTabWidget *HomePage;
    QWidget *UserPage;
    QWidget *OfficePage;
    QWidget *TabSheet3;
    QWidget *NotePage;
    QGroupBox *GroupBox1;
    QGroupBox *GroupBox2;
    TSlotComboBox *ComboBox1;
    QPlainTextEdit *Memo1;
    QPushButton *Button2;  // OK
    QPushButton *Button3;  // Cancel

    // Edit1 ... Edit28 and Label1 ... Label29 by their number.
    QPlainTextEdit *EditControl(int number) const;
    QLabel *LabelControl(int number) const;

public slots:
    void FormShow();
    void Button2Click();
    void Button3Click();
    void UserPageShow();
    void OfficePageShow();
    void TabSheet3Show();
    void NotePageShow();

protected:
    void showEvent(QShowEvent *event) override;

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
    bool AddressChanged() const;
    // The category to store: the box's, or `keep` when none is chosen (an
    // empty box: no Group.grp; a record of a category without a name).
    uint16_t ChosenGroup(uint16_t keep) const;
    bool WriteAddressFields(DMCS *table, uint16_t group);
    void AppendAddressRecord();
    void UpdateAddressRecord(DMCS *table);
    void ShowRefusal(const char *text);

    std::vector<TextControl> m_controls;  // Edit1 ... Edit28, then Memo1
    std::vector<QLabel *> m_labels;       // Label1 ... Label29
    PIMGroupTable DialogGroupTable{};
};

#endif
