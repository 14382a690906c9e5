// Address.dm as the list and the editor use it.
#include "Pim/Address/AddressTable.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"

// The fields the editor shows; the handheld's own settings stay unread.
static bool IsEditedText(WORD field)
{
    // Since && binds before ||, this accepts fields 3 to 30 and field 35, and leaves out 0 to 2
    // and 31 to 34.
    return field >= ADDR_LASTNAME && field <= ADDR_HOMEOTHER2 || field == ADDR_NOTE;
}

bool ReadAddressRecord(DMCS *table, AddressRecord &record)
{
    DWORD length = sizeof record.UNIQUEID;
    // Each failed read returns at once, so after false the record may be partly filled and must
    // not be used.
    if (DMRead(table, ADDR_UNIQUEID, &record.UNIQUEID, &length) < 0)
        return false;
    const std::optional<uint16_t> group = ReadAddressGroup(table);
    if (!group)
        return false;
    record.GROUP = *group;
    for (WORD field = 0; field < ADDR_FIELD_COUNT; ++field) {
        if (!IsEditedText(field))
            continue;
        std::optional<std::string> text = ReadCp936Field(table, field);
        if (!text)
            return false;
        record.text[field] = std::move(*text);
    }
    return true;
}

std::optional<uint16_t> ReadAddressGroup(DMCS *table)
{
    uint16_t group = 0;
    DWORD length = sizeof group;
    if (DMRead(table, ADDR_GROUP, &group, &length) < 0)
        return std::nullopt;
    return group;
}

WORD CategorySortField(WORD sortField)
{
    // Without this a category list sorted by GROUP would get the keys GROUP, GROUP and leave its
    // records in no useful order.
    return sortField == ADDR_GROUP ? WORD(ADDR_LASTNAME) : sortField;
}

DMOpenResult OpenAddressList(DMSession &session, const std::filesystem::path &moduleFolder, uint16_t category,
                             WORD sortField)
{
    const PIMModuleFiles *files = FindPIMModule(PIM_ADDRESS);
    // All categories use one key and a single category two: GROUP_ALL with ADDR_COMPANY gives {5},
    // another category with ADDR_GROUP gives {1, 3}. GROUP has to lead so that the records of one
    // category lie together.
    std::vector<WORD> keys{sortField};
    if (category != GROUP_ALL)
        keys = {ADDR_GROUP, CategorySortField(sortField)};
    return session.Open(moduleFolder / files->pszDatabase, {{moduleFolder / files->pszIndex, keys}});
}
