// The address book frame.
#include "Pim/Address/PIMAddress.h"

#include "Pim/Address/AddressStore.h"
#include "Pim/Address/AddressTable.h"
#include "Pim/Address/AddressTexts.h"
#include "Pim/Address/ModifyAddress.h"
#include "Pim/Data/CategoryRows.h"
#include "Pim/Data/ColumnWidths.h"
#include "Pim/Data/DMSession.h"
#include "Pim/Data/LineEnds.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Frame/ByteGuard.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/ModuleFrame.h"
#include "Pim/Frame/SlotComboBox.h"
#include "platform/assertion.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The list's columns: caption, the field shown, the field a click sorts by.
struct AddressColumn {
    const char *caption;
    // For a column this is both the field shown and the sort key; for a lookup choice it is the
    // field compared.
    AddrField field;
};

// The position in this table is the column number everywhere: for the captions, the cells of
// AddAddressRow and the sort on a click. A new order here also changes which column a saved width
// applies to.
constexpr AddressColumn kColumns[] = {
    {TXT_SURNAME, ADDR_LASTNAME},   {TXT_GIVEN_NAME, ADDR_FIRSTNAME}, {TXT_COMPANY_DATA, ADDR_COMPANY},
    {TXT_TITLE, ADDR_TITLE},        {TXT_EMAIL, ADDR_EMAIL},          {TXT_WEB, ADDR_WEB},
    {TXT_CATEGORY, ADDR_GROUP},
};
constexpr int kColumnCount = int(std::size(kColumns));

// The lookup field's choices: caption and the field compared (item 0, none,
// lets every record through).
constexpr AddressColumn kLookupFields[] = {
    {TXT_NONE, ADDR_UNIQUEID},     {TXT_GIVEN_NAME, ADDR_FIRSTNAME}, {TXT_SURNAME, ADDR_LASTNAME},
    {TXT_COMPANY_DATA, ADDR_COMPANY}, {TXT_TITLE, ADDR_TITLE},
};

// The lookup text's bytes.
constexpr std::size_t kLookupLimit = 16;

} // namespace

// Builds the frame as three strips, category above, list in the middle, lookup below, and connects
// them. Captions, widths and categories depend on the folder and are set by SetAddressExecute.
TAddress::TAddress(QWidget *parent) : TModuleFrame(PIM_ADDRESS, parent)
{
    AddressPanel = new QWidget(this);
    AddressPanel->setObjectName("AddressPanel");
    AddressStaticText = new QLabel(AddressPanel);
    AddressStaticText->setObjectName("AddressStaticText");
    AddressGroupLabel = new QLabel(AddressPanel);
    AddressGroupLabel->setObjectName("AddressGroupLabel");
    AddressGroupBox = new TSlotComboBox(AddressPanel);
    AddressGroupBox->setObjectName("AddressGroupBox");
    AddressGroupLabel->setBuddy(AddressGroupBox);
    auto *top = new QHBoxLayout(AddressPanel);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(AddressStaticText);
    top->addStretch();
    top->addWidget(AddressGroupLabel);
    top->addWidget(AddressGroupBox);

    AddressView = new TReportList(this);
    AddressView->setObjectName("AddressView");

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Label1 = new QLabel(Panel1);
    Label1->setObjectName("Label1");
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName("Edit1");
    // Sixteen bytes allow 16 ASCII characters or 8 Chinese ones.
    m_lookupGuard = new Cp936ByteGuard(Edit1, kLookupLimit);
    Label1->setBuddy(Edit1);
    Label2 = new QLabel(Panel1);
    Label2->setObjectName("Label2");
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName("ComboBox1");
    Label2->setBuddy(ComboBox1);
    auto *bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(4, 2, 4, 2);
    bottom->addWidget(Label1);
    bottom->addWidget(Edit1);
    bottom->addWidget(Label2);
    bottom->addWidget(ComboBox1);
    bottom->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AddressPanel);
    layout->addWidget(AddressView, 1);
    layout->addWidget(Panel1);

    SetGroupBox = NewFrameAction(this, "SetGroupBox");
    ShowAddress = NewFrameAction(this, "ShowAddress");
    DoEditGroup = NewFrameAction(this, "DoEditGroup");
    GroupChange = NewFrameAction(this, "GroupChange");
    connect(ShowAddress, &QAction::triggered, this, &TAddress::ShowAddressExecute);
    connect(GroupChange, &QAction::triggered, this, &TAddress::AddressGroupBoxChange);

    // The guard connects first, so the list sees the lookup text within its limit.
    connect(Edit1, &QLineEdit::textChanged, this, &TAddress::AddressGroupBoxChange);
    // QComboBox emits activated only for a choice of the user's, so setCurrentIndex in the set-up
    // code does not refill the list. textChanged above differs: it also fires when the code clears
    // the text.
    connect(AddressGroupBox, &QComboBox::activated, this, &TAddress::AddressGroupBoxChange);
    connect(ComboBox1, &QComboBox::activated, this, &TAddress::AddressGroupBoxChange);
    connect(AddressView, &TReportList::ColumnClicked, this, &TAddress::AddressViewColumnClick);
    connect(AddressView, &TReportList::DoubleClicked, this, &TAddress::AddressViewDblClick);
}

// Prepares the frame for ModuleFolder without reading an address; the list is filled afterwards by
// AddressStartExecute. It can run again, so whatever it fills is emptied or replaced.
void TAddress::SetAddressExecute()
{
    AddressStaticText->setText(Shown(TXT_ADDRESS_BOOK));
    AddressGroupLabel->setText(Shown(TXT_CATEGORY));
    Label1->setText(Shown(TXT_LOOKUP));
    Label2->setText(Shown(TXT_BY));
    ComboBox1->clear();
    // The item number is used as the index into kLookupFields by MatchesLookup, so both must keep
    // the same order.
    for (const AddressColumn &choice : kLookupFields)
        ComboBox1->addItem(Shown(choice.caption));

    AddressSizeFileName = ModuleFolder / SIZE_FILE_NAME;
    const std::vector<int32_t> widths = ReadColumnWidths(AddressSizeFileName, PIM_ADDRESS);
    AddressView->setFocus();
    QStringList captions;
    for (const AddressColumn &column : kColumns)
        captions << Shown(column.caption);
    AddressView->SetColumns(captions, widths);

    const std::pair<QAction *, const char *> actions[] = {{New, TXT_NEW}, {Delete, TXT_DELETE}, {Edit, TXT_EDIT}};
    for (const auto &[action, caption] : actions) {
        action->setText(Shown(caption));
        action->setToolTip(Shown(caption));
    }

    // The positions belong to the rows of an earlier fill and must not be resolved against another
    // folder's table.
    AddressRowPositions.clear();
    AddressSortField = ADDR_UNIQUEID;
    ComboBox1->setCurrentIndex(0);

    std::error_code error;
    // A folder that exists already is no error. Only the last level is created, so the parent must
    // be there. A failure shows up when the group file is written below.
    fs::create_directory(ModuleFolder, error);
    AddressGroupFileName = ModuleFolder / GROUP_FILE_NAME;
    New->setEnabled(true);

    // Written only when the file is absent, so the user's own categories are never replaced by the
    // defaults.
    if (!fs::exists(AddressGroupFileName, error))
        ZELKOR_CHECK_AS(WriteDefaultGroups(PIM_ADDRESS, AddressGroupFileName, {}), "GFileH >= 0");
    FillAddressGroupBox();
}

void TAddress::FillAddressGroupBox()
{
    ReadGroupTable(AddressGroupFileName, AddressGroupTable);
    AddressGroupBox->SetEntries(CategoryEntries(AddressGroupTable, PIM_ADDRESS, {}, true));
    // Does not emit activated, so the caller still has to start the fill.
    AddressGroupBox->setCurrentIndex(0);
}

void TAddress::AddressStartExecute()
{
    // Goes through the action, whose triggered signal calls ShowAddressExecute, the same way as
    // the refills after an edit or a deletion.
    ShowAddress->trigger();
}

void TAddress::ShowAddressExecute()
{
    // Emptying the lookup text refills the list in the category's first
    // order; an empty text is refilled all the same.
    if (Edit1->text().isEmpty())
        AddressGroupBoxChange();
    else
        Edit1->clear();
}

uint16_t TAddress::SelectedCategory() const
{
    // With nothing selected in the box, the list shows all categories.
    return AddressGroupBox->SelectedId().value_or(GROUP_ALL);
}

void TAddress::AddressGroupBoxChange()
{
    const uint16_t category = SelectedCategory();
    // All categories always return to LASTNAME here, while a single category keeps the field last
    // sorted by. Typing a lookup text comes through here too and so resets the order of the full
    // list.
    if (category == GROUP_ALL)
        FillAllAddresses(ADDR_LASTNAME);
    else
        FillGroupAddresses(category);
}

void TAddress::AddressViewColumnClick(int column)
{
    if (column < 0 || column >= kColumnCount)
        return;
    const uint16_t category = SelectedCategory();
    if (category == GROUP_ALL) {
        FillAllAddresses(kColumns[column].field);
    } else {
        // Set before the call because FillGroupAddresses takes its sort field from the member. A
        // click on the category column gives GROUP, which it then turns into LASTNAME.
        AddressSortField = kColumns[column].field;
        FillGroupAddresses(category);
    }
}

void TAddress::FillAllAddresses(WORD sortField)
{
    AddressSortField = sortField;
    FillAddresses(GROUP_ALL);
}

void TAddress::FillGroupAddresses(uint16_t category)
{
    // The adjusted field is stored, so that ResolveSelectedRow later opens the table in the order
    // of the rows shown.
    AddressSortField = CategorySortField(AddressSortField);
    FillAddresses(category);
}

// Reads the table in index order into rows and records for each row its position among the
// category's rows. With a lookup that lets positions 0, 3 and 7 through, AddressRowPositions is
// {0, 3, 7} and row 1 stands for position 3. Both grow together; a row without its position would
// make edits and deletions hit the wrong record.
void TAddress::FillAddresses(uint16_t category)
{
    AddressRowPositions.clear();
    // The old rows go before the new ones are read, written over their storage.
    ReportRowData rows = AddressView->ClearRows();
    int reselectRow = -1;
    DMSession session;
    // A missing or damaged table lists nothing.
    if (OpenAddressList(session, ModuleFolder, category, AddressSortField) == DMOpenResult::Opened) {
        DMCS *table = session.Handle();
        const long count = CountCategoryRows(table, category);
        // A negative count would turn into a huge size_t, so it is raised to 0. The loop does not
        // run for it either.
        rows.Reserve(size_t(std::max(0L, count)));
        for (long position = 0; position < count; ++position) {
            const long record = SeekCategoryRow(table, category, position);
            // A failed seek ends the reading, and the rows gathered so far are still shown.
            if (!ZELKOR_CHECK_AS(record >= 0, "lDMRetValue >= 0"))
                break;
            if (!AddAddressRow(table, rows, record))
                continue;
            // The size before the push is the number of the row just added. Only the full list
            // looks for the record to reselect.
            if (category == GROUP_ALL && record == ReselectRecordNo)
                reselectRow = int(AddressRowPositions.size());
            AddressRowPositions.push_back(position);
        }
        ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "DMDBClose(dwNdxHandle) >= 0");
    }
    // Handed over even when the table did not open, which leaves the list empty. SelectRow has to
    // come after, as the row exists only from here on.
    AddressView->TakeRows(std::move(rows));
    if (reselectRow >= 0)
        AddressView->SelectRow(reselectRow);
    EnableRecordActions(!AddressRowPositions.isEmpty());
}

bool TAddress::MatchesLookup(DMCS *table) const
{
    const int choice = ComboBox1->currentIndex();
    // The first choice lets each record through whatever the lookup text is.
    if (choice == 0)
        return true;
    if (choice < 0 || choice >= int(std::size(kLookupFields)))
        return false;
    const std::optional<std::string> text = ReadCp936Field(table, kLookupFields[choice].field);
    // Compares bytes from the start of the field, case included: "Li" finds "Lin" but not "li" or
    // "Ali". A field that cannot be read does not match.
    return text && text->starts_with(m_lookupGuard->Bytes());
}

bool TAddress::AddAddressRow(DMCS *table, ReportRowData &rows, long record) const
{
    // Tested before any cell is added, so a record left out leaves no partial row behind.
    if (!Edit1->text().isEmpty() && !MatchesLookup(table))
        return false;
    for (const AddressColumn &column : kColumns) {
        if (column.field == ADDR_GROUP) {
            const std::optional<uint16_t> group = ReadAddressGroup(table);
            ZELKOR_CHECK_AS(group.has_value(), "lDbRetvalue >= 0");
            // A category that cannot be read is looked up as 0. The cell is added in any case, or
            // the later cells would slide one column to the left.
            rows.AddCell(GroupSlotName(AddressGroupTable, group.value_or(0)));
            continue;
        }
        const std::optional<std::string> text = ReadCp936Field(table, column.field);
        ZELKOR_CHECK_AS(text.has_value(), "lDbRetvalue >= 0");
        // A text can hold several lines and a cell shows the first. A failed read gives an empty
        // cell, for the same reason as above.
        rows.AddCell(FirstLine(text.value_or(std::string())));
    }
    rows.EndRow(record);
    return true;
}

void TAddress::EnableRecordActions(bool rows)
{
    // New is not touched, as it needs no row.
    Edit->setEnabled(rows);
    Delete->setEnabled(rows);
}

void TAddress::AddressViewDblClick()
{
    // A double click with no row selected starts a new address.
    if (AddressView->SelectedRow() >= 0)
        Edit->trigger();
    else
        New->trigger();
}

// Turns a list row into its record by opening the table with the category and sort field of the
// last fill and seeking the remembered position. On success the session stays open on that record,
// which the callers then read or delete; on failure the result is -1.
long TAddress::ResolveSelectedRow(DMSession &session, int row)
{
    const uint16_t category = SelectedCategory();
    // The row is checked first, so an invalid one does not open the table.
    if (row < 0 || row >= AddressRowPositions.size() ||
        !ZELKOR_CHECK_AS(OpenAddressList(session, ModuleFolder, category, AddressSortField) == DMOpenResult::Opened,
                         "lDMRetValue >= 0"))
        return -1;
    const long record = SeekCategoryRow(session.Handle(), category, AddressRowPositions[row]);
    if (!ZELKOR_CHECK_AS(record >= 0, "lDMRetValue >= 0")) {
        // The open succeeded but the seek did not, so the session is closed here and the caller
        // can simply return.
        session.Close();
        return -1;
    }
    return record;
}

void TAddress::RunEditor(TModifyAddressForm &dialog, int mode, const char *caption)
{
    // Mode and folder must be in place before exec, because FormShow reads them as the dialog
    // appears.
    dialog.SetMode(mode);
    dialog.ModuleFolder = ModuleFolder;
    dialog.setWindowTitle(Shown(caption));
    if (dialog.exec() == QDialog::Accepted) {
        // Set before the refill, which looks for this record while it reads the table.
        ReselectRecordNo = dialog.ResultRecord;
        ShowAddress->trigger();
    }
    AddressView->MarkLastRow();
}

void TAddress::NewExecute()
{
    // Held until the method returns, so it covers the whole time the dialog is open and the save
    // within it.
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    TModifyAddressForm dialog(this);
    RunEditor(dialog, TModifyAddressForm::NEW_ADDRESS, TXT_NEW_CAPTION);
}

void TAddress::EditExecute()
{
    // An empty list is passed over silently; the message below is for a list with rows but none
    // selected.
    if (AddressView->RowCount() == 0)
        return;
    const int row = AddressView->SelectedRow();
    if (row < 0) {
        ShowMessageBox(this, Shown(TXT_SELECT_A_RECORD), Shown(TXT_EDIT_FAILED), MessageButtons::Ok,
                       MessageIcon::Error);
        return;
    }
    PIMModifyLock lock(this);
    if (!lock.Held())
        return;
    TModifyAddressForm dialog(this);
    {
        // The block ends the session before the dialog runs, so Address.dm is not held open while
        // the user types. The store opens it again for the save.
        DMSession session;
        const long record = ResolveSelectedRow(session, row);
        if (record < 0 ||
            !ZELKOR_CHECK_AS(ReadAddressRecord(session.Handle(), dialog.RecordBuffer), "lDMRetValue >= 0"))
            return;
        ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "DMDBClose(dwOpenHandle) >= 0");
        // RecordNo tells the dialog which record to rewrite. ReselectRecordNo is set as well, so
        // the next full fill selects this record even if the dialog is cancelled.
        ReselectRecordNo = dialog.RecordNo = record;
    }
    RunEditor(dialog, TModifyAddressForm::EDIT_ADDRESS, TXT_EDIT_CAPTION);
}

void TAddress::DeleteExecute()
{
    // The Delete key in the lookup text edits the text, never the records.
    if (!AddressView->hasFocus())
        return;
    const int row = AddressView->SelectedRow();
    if (row < 0) {
        ShowMessageBox(this, Shown(TXT_SELECT_A_RECORD), Shown(TXT_DELETE_FAILED), MessageButtons::Ok,
                       MessageIcon::Error);
        return;
    }
    // The lock is taken only after Yes, so it is not held while the question waits.
    if (ShowMessageBox(this, Shown(TXT_DELETE_QUESTION), Shown(TXT_DELETE_CAPTION), MessageButtons::YesNo,
                       MessageIcon::Question, 1) == MessageAnswer::Yes) {
        PIMModifyLock lock(this);
        if (!lock.Held())
            return;
        DeleteSelectedAddress(row);
        // Refills after a refused deletion too, and empties the lookup text, so the list may show
        // more rows than before.
        ShowAddress->trigger();
    }
    const int rows = AddressView->RowCount();
    // The record after the deleted one has moved up into its row. After deleting row 4 of 5, four
    // rows remain and min(4, 3) selects row 3. After No the same row is selected again.
    if (rows > 0)
        AddressView->SelectRow(std::min(row, rows - 1));
}

void TAddress::DeleteSelectedAddress(int row)
{
    DMSession session;
    // Beyond checking the row, this leaves the session on the record, which matters because
    // DeleteAddressRecord deletes the table's current one.
    if (ResolveSelectedRow(session, row) < 0)
        return;
    const LoggedDelete deleted = DeleteAddressRecord(session.Handle(), ModuleFolder);
    if (deleted == LoggedDelete::NotLogged) {
        // Closed before the message, so the table does not stay open until the user answers.
        session.Close();
        ShowMessageBox(this, Shown(TXT_CANNOT_DELETE), Shown(TXT_DELETE_FAILED), MessageButtons::Ok,
                       MessageIcon::Error);
        return;
    }
    if (!ZELKOR_CHECK_AS(deleted == LoggedDelete::Deleted, "lDMRetValue >= 0"))
        return;
    ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "DMDBClose(dwOpenHandle) >= 0");
}

void TAddress::AddressEndExecute()
{
    // SetAddressExecute enables New again, and the next fill sets Edit and Delete by its rows.
    for (QAction *action : {New, Delete, Edit})
        action->setEnabled(false);
    // Uses the path stored by SetAddressExecute, which must have run before.
    WriteColumnWidths(AddressSizeFileName, AddressView->ColumnWidths());
}
