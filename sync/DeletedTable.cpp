/*
 * Converts between the packed big-endian block of a deleted-records step and a list of its
 * sections. SectionEntrySize is the shared rule: the reader uses it to decide which descriptors to
 * accept, the writer to work out lengths and offsets. Reading copies no entries, it returns
 * pointers into the caller's block, while writing copies them into a new one.
 */
#include "sync/DeletedTable.h"

#include "platform/byteorder.h"

#include <algorithm>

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
        // A count larger than the block has room for ends here: a 30-byte block fits one
        // descriptor (12 to 24), the second would need 36.
        if (at + DELETED_TABLE_DESCRIPTOR_SIZE > length)
            break;
        const uint8_t *descriptor = block + at;
        const uint16_t kind = GetBE16(descriptor);
        const uint64_t offset = GetBE32(descriptor + 2);
        const uint64_t bytes = GetBE32(descriptor + 6);
        const uint16_t entries = GetBE16(descriptor + 10);
        // The length must match exactly: 3 deleted ids need 12 bytes, and 13 skips this section
        // while the walk goes on to the next descriptor.
        const size_t entrySize = SectionEntrySize(kind);
        // 64-bit sums: an offset near 2^32 cannot wrap back into the block.
        if (entrySize == 0 || offset + bytes > length || bytes != uint64_t(entries) * entrySize)
            continue;
        sections.push_back({kind, block + offset, entries});
    }
    return sections;
}

std::vector<uint8_t> WriteDeletedTable(uint16_t table, const std::vector<DeletedTableSection> &sections)
{
    // Two sections give 12 + 24 = 36, which is also the offset of the first section's entries.
    const size_t head = DELETED_TABLE_HEAD_SIZE + DELETED_TABLE_DESCRIPTOR_SIZE * sections.size();
    size_t total = head;
    for (const DeletedTableSection &section : sections)
        total += SectionEntrySize(section.kind) * section.count;
    std::vector<uint8_t> block(total, 0);
    PutBE16(&block[0], table);
    PutBE16(&block[2], uint16_t(sections.size()));
    PutBE32(&block[4], uint32_t(head));
    PutBE32(&block[8], uint32_t(total));
    size_t at = head;
    for (size_t i = 0; i < sections.size(); ++i) {
        const DeletedTableSection &section = sections[i];
        const size_t bytes = SectionEntrySize(section.kind) * section.count;
        uint8_t *descriptor = &block[DELETED_TABLE_HEAD_SIZE + DELETED_TABLE_DESCRIPTOR_SIZE * i];
        PutBE16(descriptor, section.kind);
        PutBE32(descriptor + 2, uint32_t(at));
        PutBE32(descriptor + 6, uint32_t(bytes));
        PutBE16(descriptor + 10, section.count);
        std::copy_n(section.entries, bytes, block.begin() + ptrdiff_t(at));
        // Sections lie back to back, so each offset is the previous one plus its bytes.
        at += bytes;
    }
    return block;
}
