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
#include "sync/Function.h"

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
#include "sync/FunctionRun.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;

namespace {

enum ApplyResult { APPLY_FAILED = -1, APPLY_NOTHING = 0, APPLY_DONE = 1 };

// A counter made here starts with this word after the id.
constexpr uint16_t kNewCounterWord = 0x0101;
// Bit 31 marks the ids made on the PC. A counter that cannot be trusted
// restarts from the highest such id of the table, or from this value alone
// when there is none.
constexpr uint32_t kPCIDBit = 0x80000000;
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

// The image as the engine stores it: the pad byte after an odd value is 0.
std::vector<uint8_t> StoredForm(const uint8_t *image, size_t length, WORD fields)
{
    std::vector<uint8_t> stored(image, image + length);
    size_t at = 2 * size_t(fields);
    for (WORD f = 0; f < fields; ++f) {
        const WORD value = GetBE16(image + 2 * f);
        if (value & 1)
            stored[at + value] = 0;
        at += (value + 1u) & ~1u;
    }
    return stored;
}

// The first record (in index order) whose key is key; DMERR_NO_RECORD
// when none, another negative code when the search failed.
long FindFirst(DMCS *table, const void *key, long keyLength)
{
    return DMSeekWithKey(table, 0, DMSEEK_SET, key, keyLength);
}

bool Found(long record)
{
    return record >= 0;
}

bool SearchFailed(long record)
{
    return record < 0 && record != DMERR_NO_RECORD;
}

// Fresh ids for PC records that must make room for the handheld's: the
// module's ID.dat counter plus 1, written at once. A counter that is
// missing or cannot be trusted restarts above the highest PC-made id the
// table holds, so that no id is issued twice.
class FreshIDs {
public:
    FreshIDs(DMCS *records, fs::path file) : m_records(records), m_file(std::move(file)) {}

    // Whether count more ids can be issued (false also when the table
    // cannot be read for the restart).
    bool CanIssue(uint64_t count)
    {
        return count == 0 || (Load() && m_counter.dwLastID + count <= 0xFFFFFFFFu);
    }

    // The next id, already in ID.dat; 0 when none is left or ID.dat cannot be
    // written.
    uint32_t Issue()
    {
        if (!CanIssue(1))
            return 0;
        PIMIDCounter next{m_counter.dwLastID + 1, m_counter.wWord};
        if (!WriteIDCounter(m_file, next))
            return 0;
        m_counter = next;
        return next.dwLastID;
    }

private:
    bool Load()
    {
        if (m_loaded)
            return true;
        PIMIDCounter stored;
        const SettingsRead read = ReadIDCounter(m_file, stored);
        m_counter.wWord = read == SettingsRead::Whole ? stored.wWord : kNewCounterWord;
        if (read == SettingsRead::Whole && CheckNextPCUniqueID(stored.dwLastID).result != NextIDResult::Damaged) {
            m_counter.dwLastID = stored.dwLastID;
        } else if (!HighestPCID(m_counter.dwLastID)) {
            return false;
        }
        m_loaded = true;
        return true;
    }

    bool HighestPCID(uint32_t &highest) const
    {
        highest = kPCIDBit;
        const WORD count = DMGetRecordCount(m_records);
        for (WORD r = 0; r < count; ++r) {
            uint32_t id = 0;
            DWORD length = sizeof id;
            if (DMSeek(m_records, r, DMSEEK_SET) < 0 || DMRead(m_records, 0, &id, &length) < 0)
                return false;
            if (length == sizeof id && (id & kPCIDBit))
                highest = std::max(highest, id);
        }
        return true;
    }

    DMCS *m_records;
    fs::path m_file;
    bool m_loaded = false;
    PIMIDCounter m_counter{};
};

// One call's use of a module: its table (id index first and master, then
// the category index when asked for and the table has a category field)
// and its change log (index on UID), both open until the call ends.
class ModuleCall {
public:
    // APPLY_DONE when both are open; APPLY_NOTHING outside a run or for a
    // table outside 1 to 6; APPLY_FAILED when a folder, table, log or index
    // cannot be made or opened, or the table is full. Nothing stays open
    // and no index is left on failure.
    int Open(uint16_t table, bool categoryIndex)
    {
        m_files = FindPIMModule(table);
        if (!m_files || !RunUserFolderPath())
            return APPLY_NOTHING;
        const std::optional<fs::path> folder = MakeRunModuleFolder(table);
        if (!folder)
            return APPLY_FAILED;
        m_folder = *folder;
        if (OpenModifyLog(m_log, m_folder) != DMOpenResult::Opened)
            return APPLY_FAILED;
        std::vector<DMSessionIndex> indexes = {{m_folder / m_files->pszIndex, {0}}};
        if (categoryIndex && HasCategories())
            indexes.push_back({m_folder / GROUP_NDX_NAME, {WORD(m_files->nGroupField)}});
        else if (categoryIndex && !DeleteIndexFile(m_folder / GROUP_NDX_NAME))
            return APPLY_FAILED;
        if (m_records.Open(m_folder / m_files->pszDatabase, indexes,
                           {m_files->pSchema, m_files->wFieldCount}) != DMOpenResult::Opened)
            return APPLY_FAILED;
        // The engine writes nothing into a table that holds 65,535 records.
        if (DMGetRecordCount(m_records.Handle()) == kFullTable)
            return APPLY_FAILED;
        m_ids.emplace(m_records.Handle(), m_folder / ID_FILE_NAME);
        return APPLY_DONE;
    }

    // Closes both; APPLY_FAILED when a table could not be written back or
    // an index file stays.
    int Close()
    {
        const DMCloseResult records = m_records.Close();
        const DMCloseResult log = m_log.Close();
        return records == DMCloseResult::Closed && log == DMCloseResult::Closed ? APPLY_DONE : APPLY_FAILED;
    }

    const PIMModuleFiles &Files() const { return *m_files; }
    const fs::path &Folder() const { return m_folder; }
    DMCS *Records() const { return m_records.Handle(); }
    DMCS *Log() const { return m_log.Handle(); }
    FreshIDs &IDs() { return *m_ids; }
    bool HasCategories() const { return m_files->nGroupField >= 0; }

    // The change-log row of uid: its record number (DMERR_NO_RECORD when
    // there is none) and ModifyType.
    long FindRow(uint32_t uid, uint32_t &type) const
    {
        const long row = FindFirst(Log(), &uid, sizeof uid);
        if (!Found(row))
            return row;
        DWORD length = sizeof type;
        type = 0;
        const long read = DMRead(Log(), MODIFY_TYPE_FIELD, &type, &length);
        return read < 0 ? read : row;
    }

    // Gives the PC's record (if found) a fresh id and logs it as new under
    // that id in the row.
    int Rekey(long record, long row)
    {
        const uint32_t fresh = IDs().Issue();
        if (fresh == 0)
            return APPLY_FAILED;
        if (Found(record) && (DMSeek(Records(), record, DMSEEK_SET) < 0 ||
                              DMWrite(Records(), 0, &fresh, sizeof fresh) < 0))
            return APPLY_FAILED;
        const uint32_t type = NEW_TABLE;
        if (DMSeek(Log(), row, DMSEEK_SET) < 0 || DMWrite(Log(), MODIFY_TYPE_FIELD, &type, sizeof type) < 0 ||
            DMWrite(Log(), MODIFY_UID_FIELD, &fresh, sizeof fresh) < 0)
            return APPLY_FAILED;
        return APPLY_DONE;
    }

    int RemoveRow(long row)
    {
        return DMSeek(Log(), row, DMSEEK_SET) >= 0 && DMDelete(Log()) >= 0 ? APPLY_DONE : APPLY_FAILED;
    }

    // Stores the image over the record, or appends it when record is not a
    // found one. An appended record that cannot be stored is dropped.
    int StoreImage(long record, const uint8_t *image, size_t length)
    {
        DMCS *records = Records();
        if (Found(record))
            return DMSeek(records, record, DMSEEK_SET) >= 0 && _DMWrite_68k_Image(records, image, DWORD(length)) >= 0
                       ? APPLY_DONE
                       : APPLY_FAILED;
        if (DMAppend(records) < 0)
            return APPLY_FAILED;
        if (_DMWrite_68k_Image(records, image, DWORD(length)) < 0 || DMFlush(records) < 0) {
            DMDelete(records);
            return APPLY_FAILED;
        }
        return APPLY_DONE;
    }

    // Whether the stored record holds exactly this image.
    bool HoldsImage(long record, const uint8_t *image, size_t length) const
    {
        if (!Found(record) || DMSeek(Records(), record, DMSEEK_SET) < 0)
            return false;
        const long size = DMGetRecordSize(Records());
        if (size < 0 || 2 * size_t(m_files->wFieldCount) + size_t(size) != length)
            return false;
        std::vector<uint8_t> stored(length);
        DWORD held = DWORD(length);
        return _DMRead_68k(Records(), DM_NO_FIELD, stored.data(), &held) >= 0 &&
               stored == StoredForm(image, length, m_files->wFieldCount);
    }

private:
    const PIMModuleFiles *m_files = nullptr;
    fs::path m_folder;
    DMSession m_log;
    DMSession m_records;
    std::optional<FreshIDs> m_ids;
};

// --- The handheld's deleted ids ---

// Ids whose rule gives the PC's record a fresh id.
int CountRekeys(ModuleCall &call, const std::vector<DeletedTableSection> &sections, uint64_t &count)
{
    count = 0;
    for (const DeletedTableSection &section : sections) {
        if (section.kind != SECTION_DELETED_IDS)
            continue;
        for (uint16_t i = 0; i < section.count; ++i) {
            uint32_t type = 0;
            const long row = call.FindRow(GetBE32(section.entries + DELETED_ID_SIZE * i), type);
            if (SearchFailed(row))
                return APPLY_FAILED;
            count += Found(row) && (type == EDITED_TABLE || type == NEW_TABLE);
        }
    }
    return APPLY_DONE;
}

int ApplyDeletedID(ModuleCall &call, uint32_t id)
{
    uint32_t type = 0;
    const long row = call.FindRow(id, type);
    if (SearchFailed(row))
        return APPLY_FAILED;
    long record = FindFirst(call.Records(), &id, sizeof id);
    if (SearchFailed(record))
        return APPLY_FAILED;
    if (!Found(row)) {
        // Deleted on the handheld only: so it is on the PC.
        while (Found(record)) {
            if (DMDelete(call.Records()) < 0)
                return APPLY_FAILED;
            record = FindFirst(call.Records(), &id, sizeof id);
        }
        return SearchFailed(record) ? APPLY_FAILED : APPLY_DONE;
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
        return APPLY_DONE;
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

SettingsRead ReadList(const fs::path &file, std::span<TypeListSlot> slots)
{
    return ReadTypeList(file, slots);
}

SettingsRead ReadList(const fs::path &file, std::span<CurrencySlot> slots)
{
    return ReadCurrencyList(file, slots);
}

bool WriteList(const fs::path &file, std::span<const TypeListSlot> slots)
{
    return WriteTypeList(file, slots);
}

bool WriteList(const fs::path &file, std::span<const CurrencySlot> slots)
{
    return WriteCurrencyList(file, slots);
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
        std::vector<Slot> read(m_slots.size());
        const SettingsRead result = ReadList(m_file, std::span<Slot>(read));
        if (result == SettingsRead::Failed)
            return false;
        if (result == SettingsRead::Missing)
            return true;
        std::error_code error;
        const uintmax_t size = fs::file_size(m_file, error);
        if (error)
            return false;
        // A slot the file holds in part is taken as far as it goes.
        const size_t held = std::min<size_t>((size + SlotSize() - 1) / SlotSize(), read.size());
        std::copy_n(read.begin(), held, m_slots.begin());
        return true;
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
    static size_t SlotSize() { return std::is_same_v<Slot, CurrencySlot> ? CURRENCY_SLOT_SIZE : TYPE_SLOT_SIZE; }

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
    int Apply(ModuleCall &call, const DeletedTableSection &section)
    {
        if (section.kind != SECTION_CATEGORIES)
            return APPLY_DONE;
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
            if (call.HasCategories() && MoveToUnfiled(call, old.wID) != APPLY_DONE)
                return APPLY_FAILED;
            old = now;
        }
        return APPLY_DONE;
    }

    bool Write() const { return !m_wanted || WriteGroupTable(m_file, m_table); }

private:
    static int MoveToUnfiled(ModuleCall &call, uint16_t group)
    {
        if (group == kUnfiled)
            return APPLY_DONE;
        DMCS *records = call.Records();
        const WORD field = WORD(call.Files().nGroupField);
        if (DMSetMasterNDX(records, 1) < 0)
            return APPLY_FAILED;
        long record;
        while (Found(record = FindFirst(records, &group, sizeof group)))
            if (DMWrite(records, field, &kUnfiled, sizeof kUnfiled) < 0)
                break;
        const bool moved = record == DMERR_NO_RECORD;
        return DMSetMasterNDX(records, 0) >= 0 && moved ? APPLY_DONE : APPLY_FAILED;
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

int ApplyDeletedSections(ModuleCall &call, const std::vector<DeletedTableSection> &sections)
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
        !categories.Load(call.Folder(), sections) || CountRekeys(call, sections, rekeys) != APPLY_DONE ||
        !call.IDs().CanIssue(rekeys))
        return APPLY_FAILED;

    for (const DeletedTableSection &section : sections) {
        if (section.kind == SECTION_DELETED_IDS) {
            for (uint16_t i = 0; i < section.count; ++i)
                if (ApplyDeletedID(call, GetBE32(section.entries + DELETED_ID_SIZE * i)) != APPLY_DONE)
                    return APPLY_FAILED;
        }
        cusTypes.Apply(section);
        payTypes.Apply(section);
        currencies.Apply(section);
        titles.Apply(section);
        if (categories.Apply(call, section) != APPLY_DONE)
            return APPLY_FAILED;
    }
    return cusTypes.Write() && payTypes.Write() && currencies.Write() && titles.Write() && categories.Write()
               ? APPLY_DONE
               : APPLY_FAILED;
}

// --- Edited and new records ---

int ApplyRecord(uint32_t length, uint16_t table)
{
    const PIMModuleFiles *files = FindPIMModule(table);
    if (!files || !UserFolder)
        return APPLY_NOTHING;
    const uint8_t *image = BlockBuffer.data();
    length = uint32_t(std::min<size_t>(length, BlockBuffer.size()));
    if (!ImageFitsSchema(image, length, *files))
        return APPLY_NOTHING;

    ModuleCall call;
    const int opened = call.Open(table, false);
    if (opened != APPLY_DONE)
        return opened;
    const uint32_t id = GetBE32(image + 2 * size_t(files->wFieldCount));
    uint32_t type = 0;
    const long row = call.FindRow(id, type);
    const long record = FindFirst(call.Records(), &id, sizeof id);
    if (SearchFailed(row) || SearchFailed(record))
        return APPLY_FAILED;

    int result = APPLY_DONE;
    if (!Found(row)) {
        result = call.StoreImage(record, image, length);
    } else if (type == DELETED_TABLE) {
        // Deleted on the PC, changed on the handheld: the record comes back.
        result = call.RemoveRow(row);
        if (result == APPLY_DONE)
            result = call.StoreImage(DMERR_NO_RECORD, image, length);
    } else if (type == EDITED_TABLE && call.HoldsImage(record, image, length)) {
        result = call.RemoveRow(row);  // the same change on both sides
    } else if (type == EDITED_TABLE || type == NEW_TABLE) {
        // Changed on both sides (a new handheld record under an id the PC
        // made a record of counts as changed): both versions stay, the PC's
        // under a fresh id.
        result = call.IDs().CanIssue(1) ? call.Rekey(record, row) : APPLY_FAILED;
        if (result == APPLY_DONE)
            result = call.StoreImage(DMERR_NO_RECORD, image, length);
    } else {
        return APPLY_NOTHING;
    }
    if (result != APPLY_DONE)
        return result;
    return call.Close();
}

} // namespace

int ApplyDeletedTable(uint32_t length, uint16_t table)
{
    length = uint32_t(std::min<size_t>(length, BlockBuffer.size()));
    std::vector<DeletedTableSection> sections = ReadDeletedTable(BlockBuffer.data(), length);
    std::erase_if(sections, [table](const DeletedTableSection &s) { return !ListBelongsTo(s.kind, table); });
    ModuleCall call;
    const int opened = call.Open(table, true);
    if (opened != APPLY_DONE)
        return opened;
    const int applied = ApplyDeletedSections(call, sections);
    if (applied != APPLY_DONE)
        return applied;
    return call.Close();
}

int ApplyEditedRecord(uint32_t length, uint16_t table)
{
    return ApplyRecord(length, table);
}

int ApplyNewRecord(uint32_t length, uint16_t table)
{
    return ApplyRecord(length, table);
}

int SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind)
{
    FreeBlockBuffer();
    try {
        if (length > 0)
            BlockBuffer.assign(block, block + length);
    } catch (const std::bad_alloc &) {
        return APPLY_FAILED;
    }
    switch (kind) {
    case DELETED_TABLE:
        return ApplyDeletedTable(length, table);
    case EDITED_TABLE:
        return ApplyEditedRecord(length, table);
    case NEW_TABLE:
        return ApplyNewRecord(length, table);
    default:
        return APPLY_NOTHING;
    }
}
