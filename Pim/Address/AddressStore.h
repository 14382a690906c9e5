// The addresses of an Address folder as the address editor and the address
// list change them, one record at a time, each change through
// Pim/Frame/LoggedRecord.h (logged first, ID.dat by the addresses' id
// rule). Each call of the editor's is one short use of the table. No Qt;
// user-interface thread only.
#ifndef PIM_ADDRESS_ADDRESSSTORE_H
#define PIM_ADDRESS_ADDRESSSTORE_H

#include "Pim/Address/AddressTable.h"
#include "Pim/Frame/LoggedRecord.h"

#include <filesystem>
#include <span>

// Adds address (its GROUP and the texts of the fields of textOrder, written
// in that order) with a fresh id and the fixed values of a record made on
// the PC (HomeOffice "1", ShowNthNo and ShowNthNoH 1, PhoneType and
// HPhoneType 0), making the table when missing: its record number, or -1
// with nothing stored (a refusal of AppendLoggedRecord).
long AppendAddressRecord(const std::filesystem::path &moduleFolder, const AddressRecord &address,
                         std::span<const AddrField> textOrder);

// Writes over record the GROUP and the texts of textOrder (in that order)
// where address differs from stored; Written without a change log row when
// it differs nowhere.
LoggedChange RewriteAddressRecord(const std::filesystem::path &moduleFolder, long record,
                                  const AddressRecord &stored, const AddressRecord &address,
                                  std::span<const AddrField> textOrder);

// Deletes the current record of table (Address.dm of moduleFolder), logged
// first, and packs the table at once, so its data file never keeps a
// deleted record's space (Failed when the pack fails).
LoggedDelete DeleteAddressRecord(DMCS *table, const std::filesystem::path &moduleFolder);

#endif
