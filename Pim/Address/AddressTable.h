// Address.dm of an Address folder as the address list and its editor use
// it: the field numbers of AddrDMField, the record image the list hands the
// editor, and the list's short opens with the temporary "Address.Ndx".
#ifndef PIM_ADDRESS_ADDRESSTABLE_H
#define PIM_ADDRESS_ADDRESSTABLE_H

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMSchema.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

// Fields of AddrDMField.
enum AddrField : WORD {
    ADDR_UNIQUEID = 0,
    ADDR_GROUP = 1,
    ADDR_HOMEOFFICE = 2,
    ADDR_LASTNAME = 3,
    ADDR_FIRSTNAME = 4,
    ADDR_COMPANY = 5,
    ADDR_TITLE = 6,
    ADDR_EMAIL = 7,
    ADDR_WEB = 8,
    ADDR_PHONE1 = 9,
    ADDR_PHONE2 = 10,
    ADDR_PHONE3 = 11,
    ADDR_ADDRESS = 12,
    ADDR_CITY = 13,
    ADDR_STATE = 14,
    ADDR_COUNTRY = 15,
    ADDR_ZIPCODE = 16,
    ADDR_OTHER1 = 17,
    ADDR_OTHER2 = 18,
    ADDR_HOMEEMAIL = 19,
    ADDR_HOMEWEB = 20,
    ADDR_HOMEPHONE1 = 21,
    ADDR_HOMEPHONE2 = 22,
    ADDR_HOMEPHONE3 = 23,
    ADDR_HOMEADDRESS = 24,
    ADDR_HOMECITY = 25,
    ADDR_HOMESTATE = 26,
    ADDR_HOMECOUNTRY = 27,
    ADDR_HOMEZIPCODE = 28,
    ADDR_HOMEOTHER1 = 29,
    ADDR_HOMEOTHER2 = 30,
    ADDR_SHOWNTHNO = 31,
    ADDR_PHONETYPE = 32,
    ADDR_SHOWNTHNOH = 33,
    ADDR_HPHONETYPE = 34,
    ADDR_NOTE = 35,
};

inline constexpr std::size_t ADDR_FIELD_COUNT = std::size(AddrDMField);

// The bytes a text field holds, its NUL not counted.
constexpr std::size_t AddressTextLimit(AddrField field)
{
    return AddrDMField[field].wFieldLength - 1u;
}

// One record as the list reads it for the editor: the id, the category and
// the texts (code page 936, LF line ends, up to their NUL), by field number.
// The fields that only the handheld sets (HomeOffice, ShowNthNo, PhoneType,
// ShowNthNoH, HPhoneType) are not read and stay empty.
struct AddressRecord {
    uint32_t UNIQUEID = 0;
    uint16_t GROUP = 0;
    std::array<std::string, ADDR_FIELD_COUNT> text;
};

// Reads the current record into record; false when a read fails.
bool ReadAddressRecord(DMCS *table, AddressRecord &record);

// The category id of the current record; nothing when it cannot be read.
std::optional<uint16_t> ReadAddressGroup(DMCS *table);

// The list's field a record is ordered by within one category: a list of
// one category is already ordered by category, so GROUP gives LASTNAME.
WORD CategorySortField(WORD sortField);

// Opens the folder's Address.dm with Address.Ndx built afresh: on sortField
// for all categories (255), on GROUP then CategorySortField(sortField) for
// one. The rows are then those of Pim/Data/CategoryRows.h; the index goes
// with the session.
DMOpenResult OpenAddressList(DMSession &session, const std::filesystem::path &moduleFolder, uint16_t category,
                             WORD sortField);

#endif
