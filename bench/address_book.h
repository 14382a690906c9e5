// The address book the benchmarks store: records of a 32-bit id, four texts
// of 20 to 60 bytes and a note of a few hundred bytes, made from a fixed seed
// so that every run and every store sees the same bytes; with the names the
// searches look up, the new company of every record for the rewrite, and the
// names of the tenth of the records that the delete removes.
#ifndef BENCH_ADDRESS_BOOK_H
#define BENCH_ADDRESS_BOOK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum AddressField { FieldId, FieldName, FieldCompany, FieldEmail, FieldAddress, FieldNote, AddressFieldCount };

// The longest text each text field can hold, its NUL excluded.
inline constexpr size_t NAME_TEXT_MAX = 40;
inline constexpr size_t COMPANY_TEXT_MAX = 60;
inline constexpr size_t EMAIL_TEXT_MAX = 40;
inline constexpr size_t ADDRESS_TEXT_MAX = 60;
inline constexpr size_t NOTE_TEXT_MAX = 480;

struct AddressRecord {
    uint32_t id;
    // Indexed by AddressField; the entry of FieldId stays empty.
    std::string text[AddressFieldCount];
};

struct AddressBook {
    std::vector<AddressRecord> records;
    std::vector<std::string> searchNames;  // names of stored records, picked at random
    std::vector<std::string> newCompanies; // one per record
    std::vector<std::string> deletedNames; // the name of every tenth record
};

inline constexpr size_t SEARCH_COUNT = 10000;

// The book of the given size, made once and kept. No two names agree in
// their first 16 bytes, so a name finds one record in either store.
const AddressBook &AddressBookOf(size_t records);

#endif
