// The DeletedTable block of a table's deleted-records step, in both
// directions: a head, section descriptors, then the sections' entries. Every
// number big-endian, descriptors packed without alignment:
//   head (12 bytes): u16 table, u16 sections, u32 head and descriptors size,
//     u32 total length;
//   descriptor (12 bytes each, from offset 12): u16 kind, u32 offset of the
//     section's data from the start of the block, u32 its length in bytes,
//     u16 number of entries.
// Section kinds and their entries:
//   SECTION_DELETED_IDS    u32 UNIQUEID of a deleted record
//   SECTION_CUS_TYPES, SECTION_PAY_TYPES, SECTION_CUSTOM_TITLES
//                          u16 slot number, 18-byte name
//   SECTION_CURRENCIES     u16 slot number, 18-byte name, 4-byte symbol,
//                          8-byte exchange-rate text
//   SECTION_CATEGORIES     u16 category id, 18-byte name
// Texts NUL-padded. Other kinds carry nothing the PC uses.
#ifndef SYNC_DELETEDTABLE_H
#define SYNC_DELETEDTABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

enum DeletedTableSectionKind : uint16_t {
    SECTION_DELETED_IDS = 1,
    SECTION_CUS_TYPES = 2,
    SECTION_PAY_TYPES = 3,
    SECTION_CURRENCIES = 4,
    SECTION_CUSTOM_TITLES = 5,
    SECTION_CATEGORIES = 8
};

inline constexpr size_t DELETED_TABLE_HEAD_SIZE = 12;
inline constexpr size_t DELETED_TABLE_DESCRIPTOR_SIZE = 12;
inline constexpr size_t DELETED_ID_SIZE = 4;
inline constexpr size_t TYPE_LIST_ENTRY_SIZE = 20;
inline constexpr size_t CURRENCY_ENTRY_SIZE = 32;
inline constexpr size_t CATEGORY_ENTRY_SIZE = 20;
// Within an entry: the name after the u16 number; a currency's symbol and
// rate after its name.
inline constexpr size_t ENTRY_NAME_OFFSET = 2;
inline constexpr size_t ENTRY_NAME_SIZE = 18;
inline constexpr size_t CURRENCY_SYMBOL_OFFSET = 20;
inline constexpr size_t CURRENCY_RATE_OFFSET = 24;

// One section: count entries of the kind's size. Read from a block, the
// entries lie wholly inside it.
struct DeletedTableSection {
    uint16_t kind;
    const uint8_t *entries;
    uint16_t count;
};

// The entry size of a kind the PC uses; 0 for any other kind.
size_t SectionEntrySize(uint16_t kind);

// The sections of a block, in descriptor order, that the PC takes: of a kind
// it uses, wholly inside the block, their length exactly count entries (or
// both 0). The walk never leaves the block: a block shorter than the head
// has no sections, and a descriptor not wholly inside the block ends the
// walk. The head's table, size and length fields are not used. The entries
// point into block, which must outlive the result.
std::vector<DeletedTableSection> ReadDeletedTable(const uint8_t *block, size_t length);

// A block of these sections (kinds the PC uses) for table: the head, the
// descriptors, then each section's entries in order.
std::vector<uint8_t> WriteDeletedTable(uint16_t table, const std::vector<DeletedTableSection> &sections);

#endif
