// TAddress, the address book frame (the main window's PIMAddress, module
// 6): the addresses of one category or of all, narrowed to those whose
// given name, surname, company or title begins with a typed text, in the
// order of any column, with the record commands New, Edit and Delete. New
// opens the address editor (ModifyAddress.h), Edit hands it the selected
// record as read; the editor saves through the addresses' store
// (AddressStore.h), through which Delete deletes and logs too. It follows
// the frame contract of Pim/Frame/ModuleFrame.h: SetAddress sets the frame
// up, AddressStart fills it, AddressEnd keeps the column widths in Size.dat.
//
// Address.dm is opened only for one fill, edit or delete, each time with
// "Address.Ndx" built afresh and deleted again. A list row is found again
// through AddressRowPositions, its position in the index of the fill that
// made it: the index of the same field and category over the same records
// orders them the same way. Categories are told apart by their slot id,
// never by name. User-interface thread only.
#ifndef PIM_ADDRESS_PIMADDRESS_H
#define PIM_ADDRESS_PIMADDRESS_H

#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Frame/ModuleFrame.h"
#include "dm/dm.h"

#include <QList>
#include <cstdint>
#include <filesystem>

class Cp936ByteGuard;
class DMSession;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class ReportRowData;
class TModifyAddressForm;
class TReportList;
class TSlotComboBox;

class TAddress : public TModuleFrame {
    Q_OBJECT
public:
    explicit TAddress(QWidget *parent = nullptr);

    QWidget *AddressPanel;
    QLabel *AddressStaticText;
    QLabel *AddressGroupLabel;
    TSlotComboBox *AddressGroupBox;
    TReportList *AddressView;
    QWidget *Panel1;
    QLabel *Label1;
    QLineEdit *Edit1;  // the lookup text
    QLabel *Label2;
    QComboBox *ComboBox1;  // the lookup field

    // Besides SetAddress, AddressStart, AddressEnd, New, Edit and Delete (the base's).
    QAction *SetGroupBox;
    QAction *ShowAddress;
    QAction *DoEditGroup;
    QAction *GroupChange;

    std::filesystem::path AddressGroupFileName;
    std::filesystem::path AddressSizeFileName;

    // The field that orders the list.
    WORD AddressSortField = 0;
    // One entry per row: the position of its record in the fill's index.
    QList<long> AddressRowPositions;
    // The record whose row the next fill of all categories selects; -1: none.
    long ReselectRecordNo = -1;

public slots:
    void SetAddressExecute();
    void AddressStartExecute();
    void ShowAddressExecute();
    void AddressEndExecute();
    void NewExecute() override;
    void EditExecute() override;
    void DeleteExecute() override;
    void AddressGroupBoxChange();
    void AddressViewColumnClick(int column);
    void AddressViewDblClick();

protected:
    void SetUpExecute() override { SetAddressExecute(); }
    void StartExecute() override { AddressStartExecute(); }
    void EndExecute() override { AddressEndExecute(); }

private:
    void FillAddressGroupBox();
    // The category of the box; 255 (all) when none is chosen.
    uint16_t SelectedCategory() const;
    void FillAllAddresses(WORD sortField);
    void FillGroupAddresses(uint16_t category);
    // Refills the list from the index of category on AddressSortField.
    void FillAddresses(uint16_t category);
    bool MatchesLookup(DMCS *table) const;
    // Adds the row of the current record (its key: record) unless the lookup
    // hides it; false when it does.
    bool AddAddressRow(DMCS *table, ReportRowData &rows, long record) const;
    // Opens Address.dm as the fill did and makes the record of the selected
    // row current: its record number, or -1 (the session is then closed).
    long ResolveSelectedRow(DMSession &session, int row);
    // Shows the editor in mode with caption, refills the list after OK and
    // marks the last row.
    void RunEditor(TModifyAddressForm &dialog, int mode, const char *caption);
    // Deletes the record of row and logs its deletion; a deletion the log
    // refuses is not made, and the person is told.
    void DeleteSelectedAddress(int row);
    void EnableRecordActions(bool rows);

    Cp936ByteGuard *m_lookupGuard;
    PIMGroupTable AddressGroupTable{};
};

#endif
