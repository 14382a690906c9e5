// The address frame inside the desktop's window, for the address tests:
// user bob's Address folder, records put into Address.dm as the sync
// program would, what the table holds afterwards, and the person's picks,
// clicks and keys.
#ifndef PIM_ADDRESS_TESTS_ADDRESSFIXTURE_H
#define PIM_ADDRESS_TESTS_ADDRESSFIXTURE_H

#include "Pim/Address/ModifyAddress.h"
#include "Pim/Address/PIMAddress.h"
#include "Pim/Main/tests/BackupTables.h"
#include "Pim/Main/tests/LorvaneFixture.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A record as the handheld stores it; texts without a field here are empty,
// HomeOffice is "2".
struct StoredAddress {
    uint32_t id;
    std::string lastName;
    std::string firstName;
    std::string company;
    uint16_t group;
    std::string title = {};
};

class AddressFixture : public LorvaneFixture {
protected:
    AddressFixture();
    ~AddressFixture() override;

    std::filesystem::path AddressFolder() const { return data / "bob" / "Address"; }
    std::filesystem::path AddressFile(const std::string &name) const { return AddressFolder() / name; }

    // Appends records to Address.dm (made when missing). A text is stored
    // with its NUL, or without one when it fills its field.
    void StoreAddresses(const std::vector<StoredAddress> &records);
    // The bytes of a field of each record of Address.dm, in storage order,
    // as long as the engine gives them.
    std::vector<std::string> FieldBytes(WORD field) const;
    std::vector<uint32_t> Ids() const;
    // A Group.grp in which a name begins another: slot 2 "AB", slot 3 "A"
    // (slot 1 "U", slot 255 "All").
    void StorePrefixGroups();

    TAddress &OpenAddresses();
    TAddress *frame = nullptr;

    // Column col of every row.
    std::vector<std::string> Column(int col = 0) const;
    std::vector<std::string> BoxEntries() const;
    // A person's pick of the category box's entry, or of the lookup field.
    void PickCategory(int index);
    void PickLookupField(int index);
    // Types into the lookup text (after emptying it), one character at a time.
    void TypeLookup(const QString &text);
    void ClickColumn(int col);
    // A mouse press on a row.
    void Press(int row);
    // Runs action and answers the editor it opens with act (then cancels it
    // when act left it open).
    void WithEditor(QAction *action, const std::function<void(TModifyAddressForm *)> &act);

    // Assertion reports made while the test ran.
    std::vector<std::string> assertions;
};

// A one-line edit of the editor.
QPlainTextEdit *EditorEdit(TModifyAddressForm *dialog, int number);

#endif
