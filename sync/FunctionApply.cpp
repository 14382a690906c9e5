// The sync data layer: the handheld's deletions, lists and records stored
// in the run's user folder, with the conflict rule against the PC's own
// changes since the last sync (the module's change log).
//
// Every call first checks what it can (the image, the tables, the index
// builds, the lists' files, room for fresh ids) and changes nothing when a
// check fails. Each change after that leaves the files consistent on its own
// (a re-keyed PC record is logged before the handheld's record is stored), so
// a call that fails half-way and is answered -1 can be repeated in the next
// run: applying the same block twice gives what applying it once gives.
#include "sync/SyncRun.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/GbkName.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/PIMIDCounter.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Data/TypeLists.h"
#include "platform/byteorder.h"
#include "sync/DeletedTable.h"
#include "sync/SyncLists.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kUnfiled = GROUP_UNFILED;
constexpr WORD kFullTable = 0xFFFF;

bool IsNumberType(BYTE type)
{
    return type <= DM_FIELD_TYPE_LONG;
}

WORD NumberWidth(BYTE type)
{
    return type <= DM_FIELD_TYPE_SHORT ? 2 : 4;
}

// A record image from the link against the table's schema: a length per
// field, then the values, each padded to an even length, and nothing more.
// The id field holds exactly 4 bytes; no value is longer than its field, a
// number is absent or its full width.
bool ImageFitsSchema(const uint8_t *image, size_t length, const PIMModuleFiles &files)
{
    const size_t table = 2 * size_t(files.wFieldCount);
    if (length < table + 4 || GetBE16(image) != 4)
        return false;
    uint64_t size = table;
    for (WORD f = 0; f < files.wFieldCount; ++f) {
        const DMField &field = files.pSchema[f];
        const WORD value = GetBE16(image + 2 * f);
        if (value > field.wFieldLength)
            return false;
        if (IsNumberType(field.bFieldType) && value != 0 && value != NumberWidth(field.bFieldType))
            return false;
        size += (value + 1u) & ~1u;
    }
    return size == length;
}

// --- The handheld's deleted ids ---

// Ids whose rule gives the PC's record a fresh id.
CallResult CountRekeys(TableTurn &call, const std::vector<DeletedTableSection> &sections, uint64_t &count)
{
    count = 0;
    for (const DeletedTableSection &section : sections) {
        if (section.kind != SECTION_DELETED_IDS)
            continue;
        for (uint16_t i = 0; i < section.count; ++i) {
            uint32_t type = 0;
            const long row = call.FindRow(GetBE32(section.entries + DELETED_ID_SIZE * i), type);
            if (SearchFailed(row))
                return CallResult::Failed;
            count += Found(row) && (type == EDITED_TABLE || type == NEW_TABLE);
        }
    }
    return CallResult::Done;
}

CallResult ApplyDeletedID(TableTurn &call, uint32_t id)
{
    uint32_t type = 0;
    const long row = call.FindRow(id, type);
    if (SearchFailed(row))
        return CallResult::Failed;
    long record = FindFirst(call.Records(), &id, sizeof id);
    if (SearchFailed(record))
        return CallResult::Failed;
    if (!Found(row)) {
        // Deleted on the handheld only: so it is on the PC.
        while (Found(record)) {
            if (DMDelete(call.Records()) < 0)
                return CallResult::Failed;
            record = FindFirst(call.Records(), &id, sizeof id);
        }
        return SearchFailed(record) ? CallResult::Failed : CallResult::Done;
    }
    switch (type) {
    case DELETED_TABLE:
        return call.RemoveRow(row);  // deleted on both sides
    case EDITED_TABLE:
    case NEW_TABLE:
        // The PC's version lives on under an id of its own and goes to the
        // handheld as new.
        return call.Rekey(record, row);
    default:
        return CallResult::Done;
    }
}

// --- Type lists ---

// Stores bytes that are not code page 936 text (a currency symbol holds
// code page 437 signs) up to their first NUL, NUL-terminated in the field.
void StoreByteText(char *field, size_t fieldSize, const uint8_t *bytes, size_t size)
{
    const size_t length = std::min(FieldText(reinterpret_cast<const char *>(bytes), size).size(), fieldSize - 1);
    std::memset(field, 0, fieldSize);
    std::memcpy(field, bytes, length);
}

void StoreEntryName(char *field, size_t fieldSize, const uint8_t *bytes, size_t size)
{
    StoreCp936Name(field, fieldSize, FieldText(reinterpret_cast<const char *>(bytes), size));
}

void ApplyEntry(TypeListSlot &slot, uint16_t number, const uint8_t *entry)
{
    slot.wNumber = number;
    StoreEntryName(slot.szName, TYPE_NAME_SIZE, entry + ENTRY_NAME_OFFSET, ENTRY_NAME_SIZE);
}

void ApplyEntry(CurrencySlot &slot, uint16_t number, const uint8_t *entry)
{
    slot.wNumber = number;
    StoreEntryName(slot.szName, CURRENCY_NAME_SIZE, entry + ENTRY_NAME_OFFSET, ENTRY_NAME_SIZE);
    StoreByteText(slot.szSymbol, CURRENCY_SYMBOL_SIZE, entry + CURRENCY_SYMBOL_OFFSET, CURRENCY_SYMBOL_SIZE);
    StoreEntryName(slot.szRate, CURRENCY_RATE_SIZE, entry + CURRENCY_RATE_OFFSET, CURRENCY_RATE_SIZE);
}

// One type list of a block: its file in the module folder, read once (the
// slots a short file lacks, or all of them when it is missing, from the
// defaults), changed by every section of its kind, written back whole.
template <typename Slot>
class TypeListUpdate {
public:
    TypeListUpdate(uint16_t kind, const char *fileName, std::vector<Slot> (*defaults)())
        : m_kind(kind), m_fileName(fileName), m_defaults(defaults)
    {
    }

    // Reads the list when the block has a section of its kind; false when
    // the file is there but cannot be read.
    bool Load(const fs::path &folder, const std::vector<DeletedTableSection> &sections)
    {
        m_wanted = std::any_of(sections.begin(), sections.end(),
                               [this](const DeletedTableSection &s) { return s.kind == m_kind; });
        if (!m_wanted)
            return true;
        m_file = folder / m_fileName;
        m_slots = m_defaults();
        return ReadListOver(m_file, std::span<Slot>(m_slots)) != SettingsRead::Failed;
    }

    void Apply(const DeletedTableSection &section)
    {
        if (section.kind != m_kind)
            return;
        const size_t entrySize = SectionEntrySize(m_kind);
        for (uint16_t i = 0; i < section.count; ++i) {
            const uint8_t *entry = section.entries + entrySize * i;
            const uint16_t number = GetBE16(entry);
            if (number < m_slots.size())
                ApplyEntry(m_slots[number], number, entry);
        }
    }

    bool Write() const { return !m_wanted || WriteList(m_file, std::span<const Slot>(m_slots)); }

private:
    uint16_t m_kind;
    const char *m_fileName;
    std::vector<Slot> (*m_defaults)();
    bool m_wanted = false;
    fs::path m_file;
    std::vector<Slot> m_slots;
};

// --- Categories ---

class CategoryUpdate {
public:
    // Reads Group.grp when the block has a category section; false when the
    // file is there but cannot be read.
    bool Load(const fs::path &folder, const std::vector<DeletedTableSection> &sections)
    {
        m_wanted = std::any_of(sections.begin(), sections.end(),
                               [](const DeletedTableSection &s) { return s.kind == SECTION_CATEGORIES; });
        if (!m_wanted)
            return true;
        m_file = folder / GROUP_FILE_NAME;
        switch (ReadGroupTable(m_file, m_table)) {
        case SettingsRead::Failed:
            return false;
        case SettingsRead::Missing:
            MakeSyncStartingGroups(m_table);
            return true;
        case SettingsRead::Whole:
        case SettingsRead::Short:
            return true;
        }
        return false;
    }

    // A category section is the table's whole list: each slot 2 to 254 it
    // changes (renamed, removed or added) takes its records, by the old id,
    // to "Unfiled" first.
    CallResult Apply(TableTurn &call, const DeletedTableSection &section)
    {
        if (section.kind != SECTION_CATEGORIES)
            return CallResult::Done;
        PIMGroupTable handheld;
        MakeSyncStartingGroups(handheld);
        for (uint16_t i = 0; i < section.count; ++i) {
            const uint8_t *entry = section.entries + CATEGORY_ENTRY_SIZE * i;
            const uint16_t id = GetBE16(entry);
            if (id >= GROUP_SLOT_COUNT)
                continue;
            handheld.slot[id].wID = id;
            StoreEntryName(handheld.slot[id].szName, GROUP_NAME_SIZE, entry + ENTRY_NAME_OFFSET, ENTRY_NAME_SIZE);
        }
        for (unsigned s = GROUP_UNFILED + 1; s < GROUP_ALL; ++s) {
            PIMGroupSlot &old = m_table.slot[s];
            const PIMGroupSlot &now = handheld.slot[s];
            if (old.wID == now.wID && std::memcmp(old.szName, now.szName, GROUP_NAME_SIZE) == 0)
                continue;
            if (call.HasCategories() && MoveToUnfiled(call, old.wID) != CallResult::Done)
                return CallResult::Failed;
            old = now;
        }
        return CallResult::Done;
    }

    bool Write() const { return !m_wanted || WriteGroupTable(m_file, m_table); }

private:
    static CallResult MoveToUnfiled(TableTurn &call, uint16_t group)
    {
        if (group == kUnfiled)
            return CallResult::Done;
        DMCS *records = call.Records();
        const WORD field = WORD(call.Files().nGroupField);
        if (DMSetMasterNDX(records, 1) < 0)
            return CallResult::Failed;
        long record;
        while (Found(record = FindFirst(records, &group, sizeof group)))
            if (DMWrite(records, field, &kUnfiled, sizeof kUnfiled) < 0)
                break;
        const bool moved = record == DMERR_NO_RECORD;
        return DMSetMasterNDX(records, 0) >= 0 && moved ? CallResult::Done : CallResult::Failed;
    }

    bool m_wanted = false;
    fs::path m_file;
    PIMGroupTable m_table{};
};

// Which table's folder each list belongs to: no other table reads it.
bool ListBelongsTo(uint16_t kind, uint16_t table)
{
    switch (kind) {
    case SECTION_CUS_TYPES:
    case SECTION_PAY_TYPES:
    case SECTION_CURRENCIES:
        return table == PIM_MONEY;
    case SECTION_CUSTOM_TITLES:
        return table == PIM_ADDRESS;
    default:
        return true;
    }
}

CallResult ApplyDeletedSections(TableTurn &call, const std::vector<DeletedTableSection> &sections)
{
    TypeListUpdate<TypeListSlot> cusTypes(SECTION_CUS_TYPES, CUS_TYPE_FILE_NAME, SyncDefaultCusTypes);
    TypeListUpdate<TypeListSlot> payTypes(SECTION_PAY_TYPES, PAY_TYPE_FILE_NAME, SyncDefaultPayTypes);
    TypeListUpdate<CurrencySlot> currencies(SECTION_CURRENCIES, CURRENCY_FILE_NAME, SyncDefaultCurrencies);
    TypeListUpdate<TypeListSlot> titles(SECTION_CUSTOM_TITLES, CUSTOM_TITLE_FILE_NAME, DefaultCustomTitles);
    CategoryUpdate categories;
    uint64_t rekeys = 0;
    // Everything that can be checked is, before the first change.
    if (!cusTypes.Load(call.Folder(), sections) || !payTypes.Load(call.Folder(), sections) ||
        !currencies.Load(call.Folder(), sections) || !titles.Load(call.Folder(), sections) ||
        !categories.Load(call.Folder(), sections) || CountRekeys(call, sections, rekeys) != CallResult::Done ||
        !call.IDs().CanIssue(rekeys))
        return CallResult::Failed;

    for (const DeletedTableSection &section : sections) {
        if (section.kind == SECTION_DELETED_IDS) {
            for (uint16_t i = 0; i < section.count; ++i)
                if (ApplyDeletedID(call, GetBE32(section.entries + DELETED_ID_SIZE * i)) != CallResult::Done)
                    return CallResult::Failed;
        }
        cusTypes.Apply(section);
        payTypes.Apply(section);
        currencies.Apply(section);
        titles.Apply(section);
        if (categories.Apply(call, section) != CallResult::Done)
            return CallResult::Failed;
    }
    return cusTypes.Write() && payTypes.Write() && currencies.Write() && titles.Write() && categories.Write()
               ? CallResult::Done
               : CallResult::Failed;
}

} // namespace

// The run's turn of a table with both files open, for storing: Done,
// Nothing outside a run or for a table outside 1 to 6, Failed when a folder,
// table, log or index cannot be made or opened, or the table is full.
CallResult SyncRun::OpenForStoring(uint16_t table, TableTurn *&turn)
{
    const CallResult begun = BeginTurn(table, turn);
    if (begun != CallResult::Done)
        return begun;
    if (turn->OpenLog() != CallResult::Done || turn->OpenRecords() != CallResult::Done)
        return CallResult::Failed;
    // The engine writes nothing into a table that holds 65,535 records.
    return DMGetRecordCount(turn->Records()) == kFullTable ? CallResult::Failed : CallResult::Done;
}

CallResult SyncRun::StoreRecord(uint32_t length, uint16_t table)
{
    const PIMModuleFiles *files = FindPIMModule(table);
    if (!files || !m_userFolder)
        return CallResult::Nothing;
    const uint8_t *image = m_block.data();
    length = uint32_t(std::min<size_t>(length, m_block.size()));
    if (!ImageFitsSchema(image, length, *files))
        return CallResult::Nothing;

    TableTurn *turn = nullptr;
    const CallResult opened = OpenForStoring(table, turn);
    if (opened != CallResult::Done)
        return opened;
    TableTurn &call = *turn;
    const uint32_t id = GetBE32(image + 2 * size_t(files->wFieldCount));
    uint32_t type = 0;
    const long row = call.FindRow(id, type);
    const long record = FindFirst(call.Records(), &id, sizeof id);
    if (SearchFailed(row) || SearchFailed(record))
        return CallResult::Failed;

    CallResult result = CallResult::Done;
    if (!Found(row)) {
        result = call.StoreImage(record, image, length);
    } else if (type == DELETED_TABLE) {
        // Deleted on the PC, changed on the handheld: the record comes back.
        result = call.RemoveRow(row);
        if (result == CallResult::Done)
            result = call.StoreImage(DMERR_NO_RECORD, image, length);
    } else if (type == EDITED_TABLE && call.HoldsImage(record, image, length)) {
        result = call.RemoveRow(row);  // the same change on both sides
    } else if (type == EDITED_TABLE || type == NEW_TABLE) {
        // Changed on both sides (a new handheld record under an id the PC
        // made a record of counts as changed): both versions stay, the PC's
        // under a fresh id.
        result = call.IDs().CanIssue(1) ? call.Rekey(record, row) : CallResult::Failed;
        if (result == CallResult::Done)
            result = call.StoreImage(DMERR_NO_RECORD, image, length);
    } else {
        return CallResult::Nothing;
    }
    return result;
}

CallResult SyncRun::ApplyDeletedTable(uint32_t length, uint16_t table)
{
    length = uint32_t(std::min<size_t>(length, m_block.size()));
    std::vector<DeletedTableSection> sections = ReadDeletedTable(m_block.data(), length);
    std::erase_if(sections, [table](const DeletedTableSection &s) { return !ListBelongsTo(s.kind, table); });
    TableTurn *turn = nullptr;
    const CallResult opened = OpenForStoring(table, turn);
    if (opened != CallResult::Done)
        return EndTurnOnFailure(opened);
    return EndTurnOnFailure(ApplyDeletedSections(*turn, sections));
}

CallResult SyncRun::ApplyEditedRecord(uint32_t length, uint16_t table)
{
    return EndTurnOnFailure(StoreRecord(length, table));
}

CallResult SyncRun::ApplyNewRecord(uint32_t length, uint16_t table)
{
    return EndTurnOnFailure(StoreRecord(length, table));
}

CallResult SyncRun::SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind)
{
    FreeBlock();
    try {
        if (length > 0)
            m_block.assign(block, block + length);
    } catch (const std::bad_alloc &) {
        return EndTurnOnFailure(CallResult::Failed);
    }
    switch (kind) {
    case DELETED_TABLE:
        return ApplyDeletedTable(length, table);
    case EDITED_TABLE:
        return ApplyEditedRecord(length, table);
    case NEW_TABLE:
        return ApplyNewRecord(length, table);
    default:
        return CallResult::Nothing;
    }
}
