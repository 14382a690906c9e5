#include "outlook/library/TableEngine.h"

#include "outlook/library/StoreTurn.h"
#include "outlook/library/SyncStoreFiles.h"
#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Item.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "platform/byteorder.h"
#include "sync/DataResults.h"
#include "sync/DeletedTable.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// Send-all numbers the items from here: the first is 0x80000001.
constexpr uint32_t kSendAllBase = 0x80000000;
// The Group of rows for items the PC found.
constexpr uint16_t kFoundGroup = 1;

std::optional<StoreTurn> g_turn;

fs::path TableFolder(const TableModule &module, const SyncConnection &run)
{
    return run.syncFolder / SyncTableFolderName(module.table);
}

// The run's turn of the module's table, begun (ending another table's turn)
// when there is none.
StoreTurn &Turn(const TableModule &module, const SyncConnection &run, TableOperation operation)
{
    if (g_turn && g_turn->Module().table != module.table)
        EndTableTurn();
    if (!g_turn)
        g_turn.emplace(module, TableFolder(module, run));
    g_turn->Begin(operation);
    return *g_turn;
}

// The work's 1 or 0. What the store's files or the tables refused (or
// memory) is a failure: -1. Any other Outlook error is a value or an item
// the store would not take, which ends the work as the rules do: 0. Either
// ends the turn and is reported.
template <class Work>
int Guarded(const TableModule &module, const char *operation, Work work)
{
    int result = int(CallResult::Failed);
    try {
        return work();
    } catch (const Outlook::StoreFailure &error) {
        std::fprintf(stderr, "Mirelle: %s of table %u failed: %s\n", operation, unsigned(module.table), error.what());
    } catch (const Outlook::Error &error) {
        std::fprintf(stderr, "Mirelle: %s of table %u refused: %s\n", operation, unsigned(module.table), error.what());
        result = 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Mirelle: %s of table %u failed: %s\n", operation, unsigned(module.table), error.what());
    }
    EndTableTurn();
    return result;
}

// The table's Outlook folder, opened when an operation first needs it.
class OutlookTable {
public:
    OutlookTable(const TableModule &module, const SyncConnection &run) : m_module(module), m_run(run) {}

    // The EntryIDs of the items that count, in Items order; an item whose
    // EntryID a map row cannot hold is left out.
    std::vector<std::string> CountedEntryIDs()
    {
        std::vector<std::string> entryIds;
        std::shared_ptr<Outlook::Items> items = Folder().Items();
        for (std::shared_ptr<Outlook::Item> item = items->GetFirst(); item; item = items->GetNext()) {
            if (m_module.onlyItemsOfClass && item->Class() != m_module.itemClass)
                continue;
            const std::string &entryId = item->EntryID();
            if (!entryId.empty() && entryId.size() <= MAX_MAPPED_ENTRYID)
                entryIds.push_back(entryId);
        }
        return entryIds;
    }

    // The mapped item, or nullptr when it cannot be opened any more (gone,
    // unreadable, or no longer an item of the table's kind).
    std::shared_ptr<Outlook::Item> Open(const std::string &entryId)
    {
        const std::string &storeId = StoreID();
        try {
            std::shared_ptr<Outlook::Item> item = m_run.mapi.GetItemFromID(entryId, storeId);
            if (item->Class() == m_module.itemClass)
                return item;
        } catch (const Outlook::Error &) {
        }
        return nullptr;
    }

    // Whether the mapped item's file is still in the table's folder but
    // cannot be read (another program wrote what the store cannot hold):
    // such an item is not gone, and its record stays on the handheld.
    bool UnreadableHere(const std::string &entryId)
    {
        try {
            m_run.mapi.GetItemFromID(entryId, StoreID());
        } catch (const Outlook::UnreadableItem &unreadable) {
            return unreadable.Folder() == m_module.outlookFolder;
        } catch (const Outlook::Error &) {
        }
        return false;
    }

    // A new item written from a handheld record and saved.
    std::shared_ptr<Outlook::Item> WriteNew(std::span<const uint8_t> block)
    {
        std::shared_ptr<Outlook::Item> item = m_run.app.CreateItem(m_module.itemType);
        m_module.records->write(block, *item, true);
        if (item->EntryID().empty())
            throw StoreError("the new item was not saved");
        return item;
    }

private:
    Outlook::MAPIFolder &Folder()
    {
        if (!m_folder)
            m_folder = m_run.mapi.GetDefaultFolder(m_module.outlookFolder);
        return *m_folder;
    }

    const std::string &StoreID()
    {
        if (!m_storeId)
            m_storeId = Folder().StoreID();
        return *m_storeId;
    }

    const TableModule &m_module;
    const SyncConnection &m_run;
    std::shared_ptr<Outlook::MAPIFolder> m_folder;
    std::optional<std::string> m_storeId;
};

void RemoveTables(const fs::path &folder)
{
    for (const char *index : {MAP_NDX_NAME, CHANGE_NDX_NAME, CHANGE_ID_NDX_NAME, CHANGE_KIND_NDX_NAME})
        if (!DeleteIndexFile(folder / index))
            throw StoreError("cannot delete " + (folder / index).string());
    for (const char *table : {MAP_DM_NAME, CHANGE_DM_NAME}) {
        std::error_code error;
        if (fs::exists(folder / table, error) && DMDBDelete((folder / table).c_str()) < 0)
            throw StoreError("cannot delete " + (folder / table).string());
    }
}

// --- The handheld's deletions ---

void ApplyDeletion(StoreTurn &turn, OutlookTable &outlook, uint32_t id)
{
    const TableModule &module = turn.Module();
    uint16_t kind = 0;
    const std::optional<long> change = turn.FindChangeRow(id, kind);
    if (!change) {
        // Unchanged in Outlook: the item goes there too.
        if (const std::optional<long> row = turn.FindMapRow(id)) {
            if (std::shared_ptr<Outlook::Item> item = outlook.Open(turn.ReadMapRow(*row).entryId))
                item->Delete();
            turn.DeleteMapRow(*row);
        }
        return;
    }
    if (kind == CHANGE_DELETED) {
        turn.DeleteChangeRow(*change);
        return;
    }
    if (kind != CHANGE_EDITED && !(kind == CHANGE_NEW && module.deletionReissuesNew))
        return;
    // Changed in Outlook: that version wins and goes back as new under a fresh id.
    const std::optional<long> row = turn.FindMapRow(id);
    if (!row) {
        turn.DeleteChangeRow(*change);  // nothing is left to send back
        return;
    }
    const uint32_t fresh = turn.IssueID();
    turn.RekeyMapRow(*row, fresh, kFoundGroup);
    turn.RewriteChangeRow(*change, fresh, CHANGE_NEW);
}

int ApplyDeletions(const TableModule &module, const SyncConnection &run, std::span<const uint8_t> block)
{
    StoreTurn &turn = Turn(module, run, OP_SET_DELETED);
    OutlookTable outlook(module, run);
    for (const DeletedTableSection &section : ReadDeletedTable(block.data(), block.size())) {
        if (section.kind != SECTION_DELETED_IDS)
            continue;
        for (uint16_t i = 0; i < section.count; ++i)
            ApplyDeletion(turn, outlook, GetBE32(section.entries + DELETED_ID_SIZE * i));
    }
    return 1;
}

// --- One handheld record ---

class RecordApplier {
public:
    RecordApplier(StoreTurn &turn, OutlookTable &outlook, std::span<const uint8_t> block, const RecordHead &head)
        : m_turn(turn), m_outlook(outlook), m_records(*turn.Module().records), m_block(block), m_head(head)
    {
    }

    int Apply(uint32_t kind)
    {
        uint16_t changed = 0;
        const std::optional<long> change = m_turn.FindChangeRow(m_head.id, changed);
        if (!change)
            return Unchanged();
        if (kind == CHANGE_NEW && m_turn.Module().newRecordYieldsToChange)
            return 0;
        switch (changed) {
        case CHANGE_DELETED:
            // Gone from Outlook: the handheld's version comes back there.
            Recreate(change);
            return 1;
        case CHANGE_EDITED:
            return BothChanged(*change);
        case CHANGE_NEW:
            // The id went to an item new in Outlook. A new record gives
            // way; an edited one is re-keyed, where the module re-keys.
            if (kind == CHANGE_NEW)
                return 0;
            // A row whose id no map row names is left over: it goes, and the
            // record makes its item as for an id Outlook never had.
            if (!m_turn.FindMapRow(m_head.id))
                Recreate(change);
            else if (m_turn.Module().conflict == ConflictWay::ReKey)
                ReKey(*change);
            return 1;
        default:
            return 0;
        }
    }

private:
    // The mapped item and its row, or nothing when it cannot be opened.
    std::shared_ptr<Outlook::Item> Mapped(std::optional<long> &row)
    {
        row = m_turn.FindMapRow(m_head.id);
        return row ? m_outlook.Open(m_turn.ReadMapRow(*row).entryId) : nullptr;
    }

    int Unchanged()
    {
        std::optional<long> row;
        std::shared_ptr<Outlook::Item> item = Mapped(row);
        if (!item) {
            Recreate(std::nullopt);
            return 1;
        }
        m_records.write(m_block, *item, false);
        if (m_head.group)
            m_turn.SetMapGroup(*row, *m_head.group);
        return 1;
    }

    // A new item from the record, mapped to its id; the change row, when
    // given, goes.
    void Recreate(std::optional<long> change)
    {
        std::shared_ptr<Outlook::Item> item = m_outlook.WriteNew(m_block);
        if (change)
            m_turn.DeleteChangeRow(*change);
        m_turn.MapItem(m_head.id, item->EntryID(), m_head.group);
    }

    int BothChanged(long change)
    {
        std::optional<long> row;
        std::shared_ptr<Outlook::Item> item = Mapped(row);
        if (!item) {
            Recreate(change);
            return 1;
        }
        const TableModule &module = m_turn.Module();
        if (m_records.same(m_block, *item)) {
            if (module.alikeGoesBack)
                m_records.write(m_block, *item, false);
            else
                m_turn.DeleteChangeRow(change);
            if (m_head.group)
                m_turn.SetMapGroup(*row, *m_head.group);
            return 1;
        }
        switch (module.conflict) {
        case ConflictWay::ReKey:
            ReKey(change);
            break;
        case ConflictWay::Copy:
            CopyConflict(*item, *row);
            break;
        case ConflictWay::CopyTakesRecord:
            CopyTakesRecord(*item);
            break;
        }
        return 1;
    }

    // The Outlook item keeps its row under a fresh id and goes back as new;
    // a new item takes the record under its id. Here and in the copy ways
    // the id comes before any item is saved: a counter that cannot be
    // written leaves no item that no row names (a save that fails leaves an
    // id unused, which harms nothing).
    void ReKey(long change)
    {
        const std::optional<long> row = m_turn.FindMapRow(m_head.id);
        if (!row) {
            Recreate(change);
            return;
        }
        const uint32_t fresh = m_turn.IssueID();
        std::shared_ptr<Outlook::Item> item = m_outlook.WriteNew(m_block);
        m_turn.RekeyMapRow(*row, fresh, std::nullopt);
        m_turn.RewriteChangeRow(change, fresh, CHANGE_NEW);
        m_turn.AppendMapRow(m_head.id, item->EntryID(), m_head.group);
    }

    // A copy keeps the Outlook version and goes back as new; the item takes
    // the record and, its edited row kept, goes back as edited.
    void CopyConflict(Outlook::Item &item, long row)
    {
        const uint32_t fresh = m_turn.IssueID();
        std::shared_ptr<Outlook::Item> copy = item.Copy();
        copy->Save();
        m_records.write(m_block, item, false);
        if (m_head.group)
            m_turn.SetMapGroup(row, *m_head.group);
        m_turn.AppendMapRow(fresh, copy->EntryID(), kFoundGroup);
        m_turn.AppendChangeRow(fresh, CHANGE_NEW);
    }

    // The item keeps the Outlook version and, its edited row kept, goes
    // back as edited; a copy takes the record and goes back as new.
    void CopyTakesRecord(const Outlook::Item &item)
    {
        const uint32_t fresh = m_turn.IssueID();
        std::shared_ptr<Outlook::Item> copy = item.Copy();
        m_records.write(m_block, *copy, false);
        if (copy->EntryID().empty())
            throw StoreError("the copy was not saved");
        m_turn.AppendMapRow(fresh, copy->EntryID(), m_head.group);
        m_turn.AppendChangeRow(fresh, CHANGE_NEW);
    }

    StoreTurn &m_turn;
    OutlookTable &m_outlook;
    const RecordFunctions &m_records;
    std::span<const uint8_t> m_block;
    RecordHead m_head;
};

int ApplyRecord(const TableModule &module, const SyncConnection &run, uint32_t kind, std::span<const uint8_t> block)
{
    if (!module.records)
        return 0;
    const std::optional<RecordHead> head = module.records->read(block);
    if (!head)
        return 0;
    StoreTurn &turn = Turn(module, run, kind == CHANGE_EDITED ? OP_SET_EDITED : OP_SET_NEW);
    OutlookTable outlook(module, run);
    return RecordApplier(turn, outlook, block, *head).Apply(kind);
}

// --- The PC's blocks ---

int BuildDeletedBlock(const TableModule &module, const SyncConnection &run, std::vector<uint8_t> &result,
                      uint32_t &length)
{
    StoreTurn &turn = Turn(module, run, OP_GET_FROM_PC);
    const std::vector<uint32_t> ids = turn.ChangeIDsOfKind(CHANGE_DELETED);
    if (ids.empty())
        return 0;
    std::vector<uint8_t> entries(DELETED_ID_SIZE * ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        PutBE32(&entries[DELETED_ID_SIZE * i], ids[i]);
    // A table holds at most 65535 rows, so the count fits its field.
    result = WriteDeletedTable(module.table, {{SECTION_DELETED_IDS, entries.data(), uint16_t(ids.size())}});
    length = uint32_t(result.size());
    return 1;
}

// The record of the item a change row names; false when the row is to go:
// no map row, an item that cannot be opened, or one the module does not send.
bool BuildRecord(StoreTurn &turn, OutlookTable &outlook, uint32_t id, std::vector<uint8_t> &record)
{
    const std::optional<long> row = turn.FindMapRow(id);
    if (!row)
        return false;
    const MapRow mapped = turn.ReadMapRow(*row);
    std::shared_ptr<Outlook::Item> item = outlook.Open(mapped.entryId);
    return item && turn.Module().records->build(*item, id, mapped.group, turn, record) == BuildResult::Built;
}

int BuildNextRecord(const TableModule &module, const SyncConnection &run, uint16_t kind,
                    std::vector<uint8_t> &result, uint32_t &length)
{
    StoreTurn &turn = Turn(module, run, OP_GET_FROM_PC);
    OutlookTable outlook(module, run);
    for (;;) {
        uint32_t id = 0;
        if (!turn.FirstChangeRowOfKind(kind, id))
            return 0;
        std::vector<uint8_t> record;
        if (BuildRecord(turn, outlook, id, record)) {
            result = std::move(record);
            length = uint32_t(result.size());
            return 1;
        }
        uint16_t was = 0;
        if (const std::optional<long> change = turn.FindChangeRow(id, was))
            turn.DeleteChangeRow(*change);
    }
}

int Acknowledge(const TableModule &module, const SyncConnection &run, uint16_t kind)
{
    StoreTurn &turn = Turn(module, run, OP_GET_OK);
    uint32_t id = 0;
    if (kind == CHANGE_DELETED) {
        while (const std::optional<long> row = turn.FirstChangeRowOfKind(kind, id))
            turn.DeleteChangeRow(*row);
    } else if (module.records) {
        if (const std::optional<long> row = turn.FirstChangeRowOfKind(kind, id))
            turn.DeleteChangeRow(*row);
    }
    return 1;
}

bool IsChangeKind(uint32_t kind)
{
    return kind == CHANGE_DELETED || kind == CHANGE_EDITED || kind == CHANGE_NEW;
}

} // namespace

void StartScan(const TableModule &module, const SyncConnection &run)
{
    Guarded(module, "the start scan", [&] {
        std::error_code error;
        if (!module.startScanMakesMap && !fs::exists(TableFolder(module, run) / MAP_DM_NAME, error))
            return 1;
        OutlookTable outlook(module, run);
        const std::vector<std::string> entryIds = outlook.CountedEntryIDs();
        StoreTurn &turn = Turn(module, run, OP_START_SCAN);
        const std::unordered_set<std::string> inFolder(entryIds.begin(), entryIds.end());
        std::unordered_set<std::string> seen;
        // From the last row back, so a deletion never moves a row still to come.
        for (long position = long(turn.MapRowCount()) - 1; position >= 0; --position) {
            const long row = turn.MapRowAt(position);
            MapRow mapped = turn.ReadMapRow(row);
            if (inFolder.count(mapped.entryId)) {
                seen.insert(std::move(mapped.entryId));
                continue;
            }
            if (outlook.UnreadableHere(mapped.entryId)) {
                std::fprintf(stderr, "Mirelle: item %s of table %u cannot be read: kept as it was\n",
                             mapped.entryId.c_str(), unsigned(module.table));
                continue;
            }
            turn.DeleteMapRow(row);
            turn.SetChange(mapped.id, CHANGE_DELETED);
        }
        for (const std::string &entryId : entryIds) {
            if (seen.count(entryId))
                continue;
            const uint32_t id = turn.IssueID();
            turn.AppendMapRow(id, entryId, kFoundGroup);
            turn.AppendChangeRow(id, CHANGE_NEW);
        }
        return 1;
    });
}

int SendAll(const TableModule &module, const SyncConnection &run)
{
    return Guarded(module, "send-all", [&] {
        OutlookTable outlook(module, run);
        const std::vector<std::string> entryIds = outlook.CountedEntryIDs();
        EndTableTurn();
        RemoveTables(TableFolder(module, run));
        StoreTurn &turn = Turn(module, run, OP_SEND_ALL);
        uint32_t id = kSendAllBase;
        for (const std::string &entryId : entryIds) {
            ++id;
            turn.AppendMapRow(id, entryId, kFoundGroup);
            turn.AppendChangeRow(id, CHANGE_NEW);
        }
        if (!entryIds.empty() || module.sendAllAlwaysWritesCounter)
            turn.StoreLastID(id);
        return 1;
    });
}

int SetToPC(const TableModule &module, const SyncConnection &run, uint32_t kind, std::span<const uint8_t> block)
{
    if (kind == CHANGE_DELETED)
        return Guarded(module, "applying the handheld's deletions",
                       [&] { return ApplyDeletions(module, run, block); });
    if (kind == CHANGE_EDITED || kind == CHANGE_NEW)
        return Guarded(module, "applying a handheld record", [&] { return ApplyRecord(module, run, kind, block); });
    return 0;
}

int GetFromPC(const TableModule &module, const SyncConnection &run, uint32_t kind, std::vector<uint8_t> &result,
              uint32_t &length)
{
    length = 0;
    std::error_code error;
    if (!module.getFromPCMakesTables && !fs::exists(TableFolder(module, run) / CHANGE_DM_NAME, error))
        return 0;
    if (kind == CHANGE_DELETED)
        return Guarded(module, "building the deleted records' block",
                       [&] { return BuildDeletedBlock(module, run, result, length); });
    if (IsChangeKind(kind) && module.records)
        return Guarded(module, "building a record",
                       [&] { return BuildNextRecord(module, run, uint16_t(kind), result, length); });
    return 0;
}

int GetOK(const TableModule &module, const SyncConnection &run, uint32_t kind)
{
    if (!IsChangeKind(kind))
        return 0;
    return Guarded(module, "removing the rows the handheld took",
                   [&] { return Acknowledge(module, run, uint16_t(kind)); });
}

bool EndTableTurn()
{
    if (!g_turn)
        return true;
    const bool ended = g_turn->End();
    g_turn.reset();
    return ended;
}
