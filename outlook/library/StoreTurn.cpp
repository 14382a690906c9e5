/*
 * Keeps one table's id map and change table open together for a run of operations, so each record
 * costs only index updates. The constructor makes the folder and opens both tables, Begin notes
 * which index files an operation would leave, and End packs, closes and settles those files. In
 * between, lookups hand out record numbers that the rewriting and deleting calls take. Searches by
 * id rely on the PDAID index being the master one, so code that switches to the kind index
 * switches back before it can throw. Engine failures surface as StoreError.
 */
#include "outlook/library/StoreTurn.h"

#include "Pim/Data/SettingsFile.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <span>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The rebuilt style's indexes while a turn runs: names of their own, so the
// Map.ndx and ModifyTable.ndx that the operations leave are only written at
// the turn's end.
constexpr char kTurnMapIndex[] = "TurnMap.ndx";
constexpr char kTurnIDIndex[] = "TurnPDAID.ndx";
constexpr char kTurnKindIndex[] = "TurnModify.ndx";

// The change table's two indexes, in the order it is opened with them.
constexpr WORD kIDIndex = 0;
constexpr WORD kKindIndex = 1;

// Ids the PC gives have bit 31 set.
constexpr uint32_t kPCIDBit = 0x80000000;
constexpr size_t kCounterSize = 4;

// The default code is fetched at the call, so a caller that makes another engine call first has to
// save the code and pass it.
[[noreturn]] void Fail(const std::string &what, long code = DMGetLastError())
{
    throw StoreError(what + " (DM error " + std::to_string(code) + ")");
}

// For engine calls that return their error as a negative number: that number is the code reported,
// while zero and above, record numbers included, pass.
void Check(long result, const char *what)
{
    if (result < 0)
        Fail(what, result);
}

// A table of another layout (a damaged or foreign file) is not written into.
bool SchemaMatches(DMCS *table, std::span<const DMField> schema)
{
    if (DMGetFieldCount(table) != schema.size())
        return false;
    for (WORD f = 0; f < schema.size(); ++f) {
        BYTE type = 0xFF;
        if (DMGetFieldType(table, f, &type) < 0 || type != schema[f].bFieldType ||
            DMGetFieldLength(table, f) != schema[f].wFieldLength)
            return false;
    }
    return true;
}

// Opens a table of the persistent style with its kept index files; a
// missing or stale index is built again and the open repeated once.
void OpenPersistent(DMSession &session, const fs::path &table, const std::vector<DMSessionIndex> &built,
                    std::span<const DMField> schema)
{
    std::vector<DMSessionIndex> kept;
    // The kept entries name the index files without key fields; the fields in built are used only
    // when an index has to be built.
    for (const DMSessionIndex &index : built)
        kept.push_back({index.file, {}});
    if (session.Open(table, kept, schema) == DMOpenResult::Opened)
        return;
    // Every index of the table is built again, not just the one that failed the open.
    for (const DMSessionIndex &index : built)
        if (!BuildIndexAfresh(table, index))
            Fail("cannot build " + index.file.string());
    if (session.Open(table, kept, schema) != DMOpenResult::Opened)
        Fail("cannot open " + table.string(), session.FailedCode());
}

void OpenRebuilt(DMSession &session, const fs::path &table, const std::vector<DMSessionIndex> &indexes,
                 std::span<const DMField> schema)
{
    if (session.Open(table, indexes, schema) != DMOpenResult::Opened)
        Fail("cannot open " + table.string(), session.FailedCode());
}

// Brings one lasting index file to the state the turn's operations call for. A failure clears ok
// and is not thrown, so the other table's index is still dealt with.
void LeaveIndexFile(IndexFileLeft left, const fs::path &table, const fs::path &index, bool &ok)
{
    switch (left) {
    case IndexFileLeft::Keep:
        return;
    case IndexFileLeft::Deleted:
        // The file call stands left of && so that it runs even when ok is already false.
        ok = DeleteIndexFile(index) && ok;
        return;
    case IndexFileLeft::OnPDAID:
        // Field 0 is the PDAID in the id map and in the change table alike, so this case serves
        // both.
        ok = BuildIndexAfresh(table, {index, {0}}) && ok;
        return;
    case IndexFileLeft::OnModify:
        ok = BuildIndexAfresh(table, {index, {CHANGE_KIND_FIELD}}) && ok;
        return;
    }
}

} // namespace

StoreTurn::StoreTurn(const TableModule &module, fs::path folder) : m_module(&module), m_folder(std::move(folder))
{
    std::error_code error;
    // A folder that already exists is no error here.
    fs::create_directories(m_folder, error);
    if (error)
        throw StoreError("cannot make " + m_folder.string() + ": " + error.message());
    // If this throws, the object was never complete and the destructor does not run, so End is not
    // called either.
    OpenTables();
}

// Covers a turn dropped without End, as when an exception unwinds. The result of End is lost here;
// whoever needs it calls End directly.
StoreTurn::~StoreTurn()
{
    if (!m_ended)
        End();
}

void StoreTurn::OpenTables()
{
    const fs::path map = m_folder / MAP_DM_NAME;
    const fs::path changes = m_folder / CHANGE_DM_NAME;
    if (m_module->indexStyle == IndexStyle::Persistent) {
        OpenPersistent(m_map, map, {{m_folder / MAP_NDX_NAME, {MAP_PDAID_FIELD}}}, MapIDField);
        OpenPersistent(m_changes, changes,
                       {{m_folder / CHANGE_ID_NDX_NAME, {CHANGE_PDAID_FIELD}},
                        {m_folder / CHANGE_KIND_NDX_NAME, {CHANGE_KIND_FIELD}}},
                       ChangeTableField);
    } else {
        OpenRebuilt(m_map, map, {{m_folder / kTurnMapIndex, {MAP_PDAID_FIELD}}}, MapIDField);
        // The list order gives the index numbers: PDAID first is kIDIndex, kind second is
        // kKindIndex. Swapping them would send id searches to the wrong index.
        OpenRebuilt(m_changes, changes,
                    {{m_folder / kTurnIDIndex, {CHANGE_PDAID_FIELD}}, {m_folder / kTurnKindIndex, {CHANGE_KIND_FIELD}}},
                    ChangeTableField);
    }
    if (!SchemaMatches(Map(), MapIDField) || !SchemaMatches(Changes(), ChangeTableField)) {
        // Closed by hand, because the destructor does not run after a throw from the constructor's
        // call.
        m_map.Close();
        m_changes.Close();
        throw StoreError("the tables in " + m_folder.string() + " are not an id map and a change table");
    }
}

void StoreTurn::Begin(TableOperation operation)
{
    if (m_module->indexStyle != IndexStyle::Rebuilt)
        return;
    const IndexFilesLeft &left = m_module->indexFilesLeft[operation];
    // Keep leaves an earlier operation's wish standing; anything else replaces it. OnPDAID
    // followed by Keep ends as OnPDAID, followed by Deleted it ends as Deleted.
    if (left.map != IndexFileLeft::Keep)
        m_left.map = left.map;
    if (left.change != IndexFileLeft::Keep)
        m_left.change = left.change;
}

bool StoreTurn::End()
{
    if (m_ended)
        return true;
    // Set before the work, so the destructor does not start the ending a second time if a step
    // below throws.
    m_ended = true;
    // Packing only gives space back: the deleted rows are gone either way.
    if (m_mapLostRows && m_map.IsOpen())
        DMPack(Map());
    if (m_changesLostRows && m_changes.IsOpen())
        DMPack(Changes());
    bool ok = m_map.Close() == DMCloseResult::Closed;
    // Close comes first in the expression, so the change table is closed even when closing the map
    // failed.
    ok = m_changes.Close() == DMCloseResult::Closed && ok;
    if (m_module->indexStyle == IndexStyle::Rebuilt) {
        LeaveIndexFile(m_left.map, m_folder / MAP_DM_NAME, m_folder / MAP_NDX_NAME, ok);
        LeaveIndexFile(m_left.change, m_folder / CHANGE_DM_NAME, m_folder / CHANGE_NDX_NAME, ok);
    }
    return ok;
}

// --- The id map ---

std::optional<long> StoreTurn::FindMapRow(uint32_t id)
{
    const long row = DMSeekWithKey(Map(), 0, DMSEEK_SET, &id, sizeof id);
    // An id without a row is an answer, not a failure, so it is sorted out before Check.
    if (row == DMERR_NO_RECORD)
        return std::nullopt;
    Check(row, "cannot search the id map");
    return row;
}

MapRow StoreTurn::ReadMapRow(long row)
{
    Check(DMSeek(Map(), row, DMSEEK_SET), "cannot read the id map");
    MapRow read{0, {}, 0};
    DWORD length = sizeof read.id;
    Check(DMRead(Map(), MAP_PDAID_FIELD, &read.id, &length), "cannot read a PDAID");
    std::optional<std::string> entryId = ReadCp936Field(Map(), MAP_OUTLOOKID_FIELD);
    if (!entryId)
        Fail("cannot read an OutlookID");
    read.entryId = std::move(*entryId);
    length = sizeof read.group;
    // An unwritten Group may fail to read or come back short. Both count as 0, unlike the other
    // two fields, whose failure throws.
    if (DMRead(Map(), MAP_GROUP_FIELD, &read.group, &length) < 0 || length != sizeof read.group)
        read.group = 0;
    return read;
}

WORD StoreTurn::MapRowCount()
{
    return DMGetRecordCount(Map());
}

long StoreTurn::MapRowAt(long position)
{
    const long row = DMSeekWithNDX(Map(), position, DMSEEK_SET);
    Check(row, "cannot walk the id map");
    return row;
}

// Does not look for an existing row of this id; the caller makes sure there is none, or uses
// MapItem. Without a group the field stays unwritten and ReadMapRow gives 0.
void StoreTurn::AppendMapRow(uint32_t id, const std::string &entryId, std::optional<uint16_t> group)
{
    Check(DMAppend(Map()), "cannot add to the id map");
    if (DMWrite(Map(), MAP_PDAID_FIELD, &id, sizeof id) < 0 || !WriteCp936Field(Map(), MAP_OUTLOOKID_FIELD, entryId) ||
        (group && DMWrite(Map(), MAP_GROUP_FIELD, &*group, sizeof *group) < 0) || DMFlush(Map()) < 0) {
        // Saved before DMDelete, so the error reported is the write's.
        const long code = DMGetLastError();
        DMDelete(Map());  // drops the row begun
        Fail("cannot add to the id map", code);
    }
}

// The row keeps its OutlookID, so the same item is now known by the new id. Without a group the
// old Group stays too.
void StoreTurn::RekeyMapRow(long row, uint32_t id, std::optional<uint16_t> group)
{
    Check(DMSeek(Map(), row, DMSEEK_SET), "cannot find a map row");
    Check(DMWrite(Map(), MAP_PDAID_FIELD, &id, sizeof id), "cannot rewrite a PDAID");
    if (group)
        Check(DMWrite(Map(), MAP_GROUP_FIELD, &*group, sizeof *group), "cannot rewrite a Group");
}

void StoreTurn::SetMapGroup(long row, uint16_t group)
{
    Check(DMSeek(Map(), row, DMSEEK_SET), "cannot find a map row");
    Check(DMWrite(Map(), MAP_GROUP_FIELD, &group, sizeof group), "cannot rewrite a Group");
}

void StoreTurn::DeleteMapRow(long row)
{
    Check(DMSeek(Map(), row, DMSEEK_SET), "cannot find a map row");
    Check(DMDelete(Map()), "cannot delete a map row");
    // Tells End to pack the table; packing is left until then because it would be repeated for
    // each deleted row.
    m_mapLostRows = true;
}

void StoreTurn::MapItem(uint32_t id, const std::string &entryId, std::optional<uint16_t> group)
{
    const std::optional<long> row = FindMapRow(id);
    if (!row) {
        AppendMapRow(id, entryId, group);
        return;
    }
    // FindMapRow left the found row current, so this writes to it without another seek.
    if (!WriteCp936Field(Map(), MAP_OUTLOOKID_FIELD, entryId))
        Fail("cannot rewrite an OutlookID");
    if (group)
        SetMapGroup(*row, *group);
}

// --- The change table ---

std::optional<long> StoreTurn::FindChangeRow(uint32_t id, uint16_t &kind)
{
    const long row = DMSeekWithKey(Changes(), 0, DMSEEK_SET, &id, sizeof id);
    if (row == DMERR_NO_RECORD)
        return std::nullopt;
    Check(row, "cannot search the change table");
    DWORD length = sizeof kind;
    // Cleared only once a row is found; without one the caller's kind is left as it was.
    kind = 0;
    Check(DMRead(Changes(), CHANGE_KIND_FIELD, &kind, &length), "cannot read a change row");
    return row;
}

std::optional<long> StoreTurn::FirstChangeRowOfKind(uint16_t kind, uint32_t &id)
{
    Check(DMSetMasterNDX(Changes(), kKindIndex), "cannot select the kind index");
    const long row = DMSeekWithKey(Changes(), 0, DMSEEK_SET, &kind, sizeof kind);
    long read = 0;
    if (row >= 0) {
        DWORD length = sizeof id;
        id = 0;
        read = DMRead(Changes(), CHANGE_PDAID_FIELD, &id, &length);
    }
    // Both results wait until the PDAID index is master again. Throwing earlier would leave later
    // id searches running against kinds.
    Check(DMSetMasterNDX(Changes(), kIDIndex), "cannot select the PDAID index");
    if (row == DMERR_NO_RECORD)
        return std::nullopt;
    Check(row, "cannot search the change table");
    Check(read, "cannot read a change row");
    return row;
}

std::vector<uint32_t> StoreTurn::ChangeIDsOfKind(uint16_t kind)
{
    Check(DMSetMasterNDX(Changes(), kKindIndex), "cannot select the kind index");
    std::vector<uint32_t> ids;
    const WORD count = DMSearchCount(Changes(), &kind, sizeof kind);
    long failed = 0;
    for (WORD n = 0; n < count && failed >= 0; ++n) {
        uint32_t id = 0;
        DWORD length = sizeof id;
        // Seeks the nth row among those with this kind, counted from 0.
        failed = DMSeekWithKey(Changes(), n, DMSEEK_SET, &kind, sizeof kind);
        if (failed >= 0)
            failed = DMRead(Changes(), CHANGE_PDAID_FIELD, &id, &length);
        // A failed pass adds an id too, but the loop then stops and Check throws before the list
        // is returned.
        ids.push_back(id);
    }
    Check(DMSetMasterNDX(Changes(), kIDIndex), "cannot select the PDAID index");
    Check(failed, "cannot read the change table");
    return ids;
}

void StoreTurn::AppendChangeRow(uint32_t id, uint16_t kind)
{
    Check(DMAppend(Changes()), "cannot add to the change table");
    if (DMWrite(Changes(), CHANGE_PDAID_FIELD, &id, sizeof id) < 0 ||
        DMWrite(Changes(), CHANGE_KIND_FIELD, &kind, sizeof kind) < 0 || DMFlush(Changes()) < 0) {
        const long code = DMGetLastError();
        DMDelete(Changes());
        Fail("cannot add to the change table", code);
    }
}

void StoreTurn::RewriteChangeRow(long row, uint32_t id, uint16_t kind)
{
    Check(DMSeek(Changes(), row, DMSEEK_SET), "cannot find a change row");
    Check(DMWrite(Changes(), CHANGE_PDAID_FIELD, &id, sizeof id), "cannot rewrite a change row");
    Check(DMWrite(Changes(), CHANGE_KIND_FIELD, &kind, sizeof kind), "cannot rewrite a change row");
}

// Record numbers found earlier may no longer hold after this, so loops that delete search again
// for the next row.
void StoreTurn::DeleteChangeRow(long row)
{
    Check(DMSeek(Changes(), row, DMSEEK_SET), "cannot find a change row");
    Check(DMDelete(Changes()), "cannot delete a change row");
    m_changesLostRows = true;
}

// The old kind is overwritten whatever it was, which keeps one row per PDAID: an edited row (2)
// whose item is gone becomes deleted (1).
void StoreTurn::SetChange(uint32_t id, uint16_t kind)
{
    uint16_t was = 0;
    if (const std::optional<long> row = FindChangeRow(id, was))
        RewriteChangeRow(*row, id, kind);
    else
        AppendChangeRow(id, kind);
}

// --- Ids ---

uint32_t StoreTurn::HighestIssued(DMCS *table)
{
    const WORD count = DMGetRecordCount(table);
    if (count == 0)
        return 0;
    // The PDAID index is the master: its last row holds the largest id.
    Check(DMSeekWithNDX(table, count - 1, DMSEEK_SET), "cannot read the largest PDAID");
    uint32_t id = 0;
    DWORD length = sizeof id;
    Check(DMRead(table, 0, &id, &length), "cannot read the largest PDAID");
    // If even the largest id lacks bit 31, no row has a PC id. Rows 5 and 0x80000007 give
    // 0x80000007; row 5 alone gives 0.
    return (id & kPCIDBit) ? id : 0;
}

uint32_t StoreTurn::IssueID()
{
    if (!m_lastID) {
        std::vector<uint8_t> bytes;
        const bool whole = ReadSettingsFile(m_folder / COUNTER_FILE_NAME, kCounterSize, bytes) == SettingsRead::Whole;
        const uint32_t stored = whole ? GetLE32(bytes.data()) : 0;
        // Worked out once a turn. With 0x80000003 stored and 0x80000005 in the map, the next id is
        // 0x80000006; with no readable counter and empty tables it is 0x80000001.
        m_lastID = std::max({stored, kPCIDBit, HighestIssued(Map()), HighestIssued(Changes())});
    }
    // One more would wrap round to 0.
    if (*m_lastID == UINT32_MAX)
        throw StoreError("no id is left in " + m_folder.string());
    // Written before m_lastID moves: if the write throws, no id has been given out and the next
    // call tries the same one.
    WriteCounter(*m_lastID + 1);
    return ++*m_lastID;
}

// The file holds the last id used, not the next free one: after 0x80000003 is stored, IssueID
// gives 0x80000004.
void StoreTurn::StoreLastID(uint32_t id)
{
    WriteCounter(id);
    m_lastID = id;
}

// Four bytes, lowest first: 0x80000001 is stored as 01 00 00 80.
void StoreTurn::WriteCounter(uint32_t id)
{
    uint8_t bytes[kCounterSize];
    PutLE32(bytes, id);
    if (!ReplaceSettingsFile(m_folder / COUNTER_FILE_NAME, bytes, sizeof bytes))
        throw StoreError("cannot write " + (m_folder / COUNTER_FILE_NAME).string());
}
