// The sync data layer: the PC's own changes since the last sync, sent to the
// handheld from the module's change log (its deletions or its lists, then
// each edited record, then each new one), and taken out of the log only once
// the handheld has acknowledged them, so that a run that breaks off loses
// nothing.
#include "sync/SyncRun.h"

#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/TypeLists.h"
#include "platform/assertion.h"
#include "platform/byteorder.h"
#include "sync/DeletedTable.h"
#include "sync/SyncLists.h"

#include <array>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The slots of each list the PC sends; it never sends the others.
struct SlotRange {
    size_t first, last;
};
constexpr SlotRange kSentCusTypes{36, 39};
constexpr SlotRange kSentPayTypes{9, 12};
constexpr SlotRange kSentCurrencies{33, 36};
constexpr SlotRange kSentCustomTitles{1, 4};

// The module's lists that go with its categories.
struct ModuleLists {
    PIMGroupTable groups{};
    std::vector<TypeListSlot> cusTypes, payTypes, customTitles;
    std::vector<CurrencySlot> currencies;
};

bool IsFile(const fs::path &path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// --- Lists ---

// A list read over its defaults, or written with them when it is missing.
template <typename Slot>
bool LoadList(const fs::path &file, std::vector<Slot> (*defaults)(), std::vector<Slot> &listSlots)
{
    listSlots = defaults();
    switch (ReadListOver(file, std::span<Slot>(listSlots))) {
    case SettingsRead::Failed:
        return false;
    case SettingsRead::Missing:
        return WriteList(file, std::span<const Slot>(listSlots));
    case SettingsRead::Whole:
    case SettingsRead::Short:
        return true;
    }
    return false;
}

bool LoadGroups(const fs::path &file, uint16_t table, PIMGroupTable &groups)
{
    switch (ReadGroupTable(file, groups)) {
    case SettingsRead::Failed:
        return false;
    case SettingsRead::Missing:
        MakeSyncDefaultGroups(table, groups);
        return WriteGroupTable(file, groups);
    case SettingsRead::Whole:
    case SettingsRead::Short:
        return true;
    }
    return false;
}

// Every table with categories has its lists read, or made, whatever the
// block will carry; the schedule and e-mail tables have none.
bool LoadModuleLists(const fs::path &folder, uint16_t table, ModuleLists &lists)
{
    if (FindPIMModule(table)->nGroupField < 0)
        return true;
    if (!LoadGroups(folder / GROUP_FILE_NAME, table, lists.groups))
        return false;
    if (table == PIM_ADDRESS)
        return LoadList(folder / CUSTOM_TITLE_FILE_NAME, DefaultCustomTitles, lists.customTitles);
    if (table == PIM_MONEY)
        return LoadList(folder / CUS_TYPE_FILE_NAME, SyncDefaultCusTypes, lists.cusTypes) &&
               LoadList(folder / PAY_TYPE_FILE_NAME, SyncDefaultPayTypes, lists.payTypes) &&
               LoadList(folder / CURRENCY_FILE_NAME, SyncDefaultCurrencies, lists.currencies);
    return true;
}

// --- Entries: each slot's stored number and its texts, numbers big-endian ---

uint8_t *NewEntry(std::vector<uint8_t> &entries, size_t size)
{
    entries.resize(entries.size() + size, 0);
    return entries.data() + entries.size() - size;
}

void PutEntry(std::vector<uint8_t> &entries, const TypeListSlot &slot)
{
    uint8_t *entry = NewEntry(entries, TYPE_LIST_ENTRY_SIZE);
    PutBE16(entry, slot.wNumber);
    std::memcpy(entry + ENTRY_NAME_OFFSET, slot.szName, ENTRY_NAME_SIZE);
}

void PutEntry(std::vector<uint8_t> &entries, const CurrencySlot &slot)
{
    uint8_t *entry = NewEntry(entries, CURRENCY_ENTRY_SIZE);
    PutBE16(entry, slot.wNumber);
    std::memcpy(entry + ENTRY_NAME_OFFSET, slot.szName, ENTRY_NAME_SIZE);
    std::memcpy(entry + CURRENCY_SYMBOL_OFFSET, slot.szSymbol, CURRENCY_SYMBOL_SIZE);
    std::memcpy(entry + CURRENCY_RATE_OFFSET, slot.szRate, CURRENCY_RATE_SIZE);
}

void PutEntry(std::vector<uint8_t> &entries, const PIMGroupSlot &slot)
{
    uint8_t *entry = NewEntry(entries, CATEGORY_ENTRY_SIZE);
    PutBE16(entry, slot.wID);
    std::memcpy(entry + ENTRY_NAME_OFFSET, slot.szName, ENTRY_NAME_SIZE);
}

template <typename Slot>
std::vector<uint8_t> SlotEntries(const std::vector<Slot> &listSlots, SlotRange range)
{
    std::vector<uint8_t> entries;
    for (size_t i = range.first; i <= range.last && i < listSlots.size(); ++i)
        PutEntry(entries, listSlots[i]);
    return entries;
}

// The categories 2 to 254 that are in use, in slot order.
std::vector<uint8_t> CategorySection(const PIMGroupTable &groups)
{
    std::vector<uint8_t> entries;
    for (unsigned s = GROUP_UNFILED + 1; s < GROUP_ALL; ++s)
        if (groups.slot[s].wID != 0)
            PutEntry(entries, groups.slot[s]);
    return entries;
}

// The lists block: expense types, payment types and currencies, then the
// categories, for the expense table; the categories, then the custom titles,
// for the address table; the categories alone for notes and to-dos.
std::vector<uint8_t> ListsBlock(uint16_t table, const ModuleLists &lists)
{
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> parts;
    if (table == PIM_MONEY) {
        parts.emplace_back(SECTION_CUS_TYPES, SlotEntries(lists.cusTypes, kSentCusTypes));
        parts.emplace_back(SECTION_PAY_TYPES, SlotEntries(lists.payTypes, kSentPayTypes));
        parts.emplace_back(SECTION_CURRENCIES, SlotEntries(lists.currencies, kSentCurrencies));
    }
    parts.emplace_back(SECTION_CATEGORIES, CategorySection(lists.groups));
    if (table == PIM_ADDRESS)
        parts.emplace_back(SECTION_CUSTOM_TITLES, SlotEntries(lists.customTitles, kSentCustomTitles));

    std::vector<DeletedTableSection> sections;
    for (const auto &[kind, entries] : parts)
        sections.push_back({kind, entries.data(), uint16_t(entries.size() / SectionEntrySize(kind))});
    return WriteDeletedTable(table, sections);
}

std::vector<uint8_t> DeletedIdsBlock(uint16_t table, const std::vector<uint32_t> &ids)
{
    std::vector<uint8_t> entries(DELETED_ID_SIZE * ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        PutBE32(&entries[DELETED_ID_SIZE * i], ids[i]);
    return WriteDeletedTable(table, {{SECTION_DELETED_IDS, entries.data(), uint16_t(ids.size())}});
}

// The ids of the rows of a kind, in log order.
bool RowIdsOfKind(const TableTurn &turn, uint32_t kind, std::vector<uint32_t> &ids)
{
    for (long nth = 0;; ++nth) {
        uint32_t uid = 0;
        const long row = turn.RowOfKind(kind, nth, uid);
        if (row == DMERR_NO_RECORD)
            return true;
        if (!Found(row))
            return false;
        ids.push_back(uid);
    }
}

// The block from the open log: the lists when a GROUP_TABLE row asks for
// them (the row is then consumed), else the deleted ids, which deletedIds
// receives (no deletions: Nothing and *length 0).
CallResult BuildFromLog(TableTurn &turn, uint32_t *length, std::vector<uint8_t> &block,
                        std::vector<uint32_t> &deletedIds)
{
    if (turn.OpenLog() != CallResult::Done)
        return CallResult::Failed;
    uint32_t uid = 0;
    const long groupRow = turn.RowOfKind(GROUP_TABLE, 0, uid);
    ModuleLists lists;
    if (SearchFailed(groupRow) || !LoadModuleLists(turn.Folder(), turn.Table(), lists))
        return CallResult::Failed;

    if (!Found(groupRow)) {
        if (!RowIdsOfKind(turn, DELETED_TABLE, deletedIds))
            return CallResult::Failed;
        if (deletedIds.empty()) {
            *length = 0;
            return CallResult::Nothing;
        }
        block = DeletedIdsBlock(turn.Table(), deletedIds);
        return CallResult::Done;
    }
    if (!turn.HasCategories())
        return turn.RemoveRow(groupRow) == CallResult::Done ? CallResult::Nothing : CallResult::Failed;
    block = ListsBlock(turn.Table(), lists);
    return turn.RemoveRow(groupRow);
}

// Reports the open that failed under the expression the program's messages
// have always named for it.
void ReportOpenFailure(TurnFailure failure)
{
    ZELKOR_CHECK_AS(failure != TurnFailure::Index, "lFuncRetValue >= 0");
    ZELKOR_CHECK_AS(failure != TurnFailure::Table, "iApH > 0");
    ZELKOR_CHECK_AS(failure != TurnFailure::Log, "iModifyH > 0");
}

// Reads the record's whole image, in the handheld's byte order.
CallResult ReadImage(const TableTurn &turn, uint32_t id, std::vector<uint8_t> &image)
{
    DMCS *records = turn.Records();
    const long size = Found(FindFirst(records, &id, sizeof id)) ? DMGetRecordSize(records) : -1;
    if (size < 0)
        return CallResult::Failed;
    try {
        image.assign(2 * size_t(turn.Files().wFieldCount) + size_t(size), 0);
        DWORD held = DWORD(image.size());
        if (_DMRead_68k(records, DM_NO_FIELD, image.data(), &held) < 0)
            return CallResult::Failed;
    } catch (const std::bad_alloc &) {
        return CallResult::Failed;
    }
    return CallResult::Done;
}

// Removes the row of uid when it is of the kind; Nothing when there is no
// such row.
CallResult RemoveRowOf(TableTurn &turn, uint32_t uid, uint32_t kind)
{
    uint32_t type = 0;
    const long row = turn.FindRow(uid, type);
    if (row == DMERR_NO_RECORD || (Found(row) && type != kind))
        return CallResult::Nothing;
    if (!Found(row))
        return CallResult::Failed;
    return turn.RemoveRow(row);
}

} // namespace

CallResult SyncRun::AcknowledgeBlock(uint16_t table, uint32_t kind)
{
    const std::optional<fs::path> folder = ModuleFolder(table);
    if (!folder || !IsFile(*folder / MODIFY_DM_NAME))
        return CallResult::Nothing;
    TableTurn *turn = nullptr;
    const CallResult begun = BeginTurn(table, turn);
    if (begun != CallResult::Done)
        return begun;
    if (turn->OpenLog() != CallResult::Done)
        return CallResult::Failed;

    const HandedOut handed = std::exchange(m_handedOut[table], HandedOut{});
    if (handed.kind != kind)
        return CallResult::Nothing;
    std::vector<uint32_t> ids = handed.deletedIds;
    if (kind != DELETED_TABLE)
        ids = {handed.id};
    bool removed = false;
    for (uint32_t id : ids) {
        const CallResult result = RemoveRowOf(*turn, id, kind);
        if (result == CallResult::Failed)
            return CallResult::Failed;
        removed = removed || result == CallResult::Done;
    }
    if (!removed)
        return CallResult::Nothing;
    turn->PackAtEnd();
    return CallResult::Done;
}

CallResult SyncRun::BuildDeletedTable(uint32_t *length, uint16_t table)
{
    if (!ModuleFolder(table))
        return CallResult::Nothing;
    HandedOut &handed = m_handedOut[table];
    handed = {};
    // Built from a fresh look at the log, in its stored order; nothing of
    // this table stays open after it.
    EndTurn();
    TableTurn *turn = nullptr;
    const CallResult begun = BeginTurn(table, turn);
    if (begun != CallResult::Done)
        return begun;
    CallResult result = CallResult::Nothing;
    std::vector<uint8_t> block;
    std::vector<uint32_t> deletedIds;
    if (IsFile(turn->Folder() / MODIFY_DM_NAME)) {
        result = BuildFromLog(*turn, length, block, deletedIds);
        if (result == CallResult::Done) {
            TakeBlock(std::move(block), length);
            handed = {DELETED_TABLE, 0, std::move(deletedIds)};
        }
    }
    if (EndTurn() == CallResult::Failed)
        result = CallResult::Failed;
    if (result == CallResult::Failed)
        handed = {};
    return result;
}

CallResult SyncRun::NextChangedRecord(uint32_t *length, uint16_t table, uint32_t kind)
{
    const std::optional<fs::path> folder = ModuleFolder(table);
    if (!folder || (kind != EDITED_TABLE && kind != NEW_TABLE))
        return CallResult::Nothing;
    HandedOut &handed = m_handedOut[table];
    handed = {};
    if (!IsFile(*folder / FindPIMModule(table)->pszDatabase) || !IsFile(*folder / MODIFY_DM_NAME))
        return CallResult::Nothing;
    TableTurn *turn = nullptr;
    const CallResult begun = BeginTurn(table, turn);
    if (begun != CallResult::Done)
        return begun;
    if (turn->OpenLog() != CallResult::Done || turn->OpenRecords() != CallResult::Done) {
        ReportOpenFailure(turn->Failure());
        return CallResult::Failed;
    }

    uint32_t id = 0;
    const long row = turn->RowOfKind(kind, 0, id);
    if (row == DMERR_NO_RECORD) {
        *length = 0;
        return CallResult::Nothing;
    }
    if (!Found(row))
        return CallResult::Failed;
    const WORD records = DMSearchCount(turn->Records(), &id, sizeof id);
    if (records == 0 && DMGetLastError() != DMERR_NOT_FOUND)
        return CallResult::Failed;
    // A row whose record is missing, or doubled, cannot be sent: it goes.
    if (records != 1)
        return turn->RemoveRow(row) == CallResult::Done ? CallResult::Nothing : CallResult::Failed;
    std::vector<uint8_t> image;
    const CallResult read = ReadImage(*turn, id, image);
    if (read == CallResult::Done) {
        TakeBlock(std::move(image), length);
        handed = {kind, id, {}};
    }
    return read;
}

CallResult SyncRun::SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind)
{
    CallResult result = CallResult::Nothing;
    switch (kind) {
    case DELETED_TABLE:
        result = BuildDeletedTable(length, table);
        break;
    case EDITED_TABLE:
    case NEW_TABLE:
        result = NextChangedRecord(length, table, kind);
        break;
    default:
        break;
    }
    // The last new record sent ends the table's turn.
    if (result == CallResult::Nothing && kind == NEW_TABLE && ModuleFolder(table) && EndTurn() == CallResult::Failed)
        result = CallResult::Failed;
    *block = m_block.data();
    return EndTurnOnFailure(result);
}

CallResult SyncRun::SyncGetOK(uint16_t table, uint32_t kind)
{
    const CallResult result = AcknowledgeBlock(table, kind);
    if (ModuleFolder(table))
        FreeBlock();
    return EndTurnOnFailure(result);
}
