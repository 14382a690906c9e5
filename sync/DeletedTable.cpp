#include "sync/DeletedTable.h"

#include "platform/byteorder.h"

size_t SectionEntrySize(uint16_t kind)
{
    switch (kind) {
    case SECTION_DELETED_IDS:
        return DELETED_ID_SIZE;
    case SECTION_CUS_TYPES:
    case SECTION_PAY_TYPES:
    case SECTION_CUSTOM_TITLES:
        return TYPE_LIST_ENTRY_SIZE;
    case SECTION_CURRENCIES:
        return CURRENCY_ENTRY_SIZE;
    case SECTION_CATEGORIES:
        return CATEGORY_ENTRY_SIZE;
    default:
        return 0;
    }
}

std::vector<DeletedTableSection> ReadDeletedTable(const uint8_t *block, size_t length)
{
    std::vector<DeletedTableSection> sections;
    if (!block || length < DELETED_TABLE_HEAD_SIZE)
        return sections;
    const uint16_t count = GetBE16(block + 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = DELETED_TABLE_HEAD_SIZE + uint64_t(i) * DELETED_TABLE_DESCRIPTOR_SIZE;
        if (at + DELETED_TABLE_DESCRIPTOR_SIZE > length)
            break;
        const uint8_t *descriptor = block + at;
        const uint16_t kind = GetBE16(descriptor);
        const uint64_t offset = GetBE32(descriptor + 2);
        const uint64_t bytes = GetBE32(descriptor + 6);
        const uint16_t entries = GetBE16(descriptor + 10);
        const size_t entrySize = SectionEntrySize(kind);
        // 64-bit sums: an offset near 2^32 cannot wrap back into the block.
        if (entrySize == 0 || offset + bytes > length || bytes != uint64_t(entries) * entrySize)
            continue;
        sections.push_back({kind, block + offset, entries});
    }
    return sections;
}
