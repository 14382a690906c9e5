// libZLKOLTB.so: the change-tracking add-in's writer. SetTable notes an item
// the user edited in Outlook for the next sync: the item's PDAID, found by
// its EntryID in the table's id map, gets a row (PDAID, 2) in the table's
// change table, unless it has a row already (the sync's start scan finds
// additions and deletions by itself, so only edits count here).
//
// It writes only while no sync run holds the run lock: a report that meets
// a running sync is dropped, as the sync's own writes to Outlook come back
// as reports and are no edits of the user's. After writing it deletes the
// change table's index files, so the next reader builds them anew.
//
// No exception leaves it; a table that cannot be read or written drops the
// report with one line on standard error. Called on the host's thread.
#include "Pim/Data/DMSession.h"
#include "outlook/library/SyncStoreFiles.h"
#include "platform/namedlock.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// The change table's index files, in either style its readers keep.
const char *const kChangeIndexFiles[] = {CHANGE_NDX_NAME, CHANGE_ID_NDX_NAME, CHANGE_KIND_NDX_NAME};

void Report(const std::string &what)
{
    std::fprintf(stderr, "ZLKOLTB: %s\n", what.c_str());
}

std::runtime_error Failure(const char *doing, const fs::path &table, long code)
{
    return std::runtime_error(std::string("cannot ") + doing + " " + table.string() + " (DM error " +
                              std::to_string(code) + ")");
}

// The PDAID mapped to the EntryID: a plain walk, as EntryIDs of one store
// share their first 16 characters (an index on the field would not tell
// them apart). Nothing when unmapped; throws when the map cannot be read.
std::optional<uint32_t> MappedID(const fs::path &map, std::string_view entryId)
{
    DMSession session;
    if (session.Open(map) != DMOpenResult::Opened)
        throw Failure("read", map, session.FailedCode());
    DMCS *table = session.Handle();
    const WORD rows = DMGetRecordCount(table);
    for (WORD row = 0; row < rows; ++row) {
        if (DMSeek(table, row, DMSEEK_SET) < 0)
            throw Failure("read", map, DMGetLastError());
        std::optional<std::string> mapped = ReadCp936Field(table, MAP_OUTLOOKID_FIELD);
        if (!mapped || *mapped != entryId)
            continue;
        uint32_t id = 0;
        DWORD length = sizeof id;
        if (DMRead(table, MAP_PDAID_FIELD, &id, &length) < 0 || length != sizeof id)
            throw Failure("read", map, DMGetLastError());
        return id;
    }
    return std::nullopt;
}

// Appends (id, 2) unless id has a row; whether a row was added.
bool NoteEdited(const fs::path &changes, uint32_t id)
{
    DMSession session;
    if (session.Open(changes, {}, ChangeTableField) != DMOpenResult::Opened)
        throw Failure("open", changes, session.FailedCode());
    DMCS *table = session.Handle();
    const WORD rows = DMGetRecordCount(table);
    for (WORD row = 0; row < rows; ++row) {
        uint32_t rowId = 0;
        DWORD length = sizeof rowId;
        if (DMSeek(table, row, DMSEEK_SET) < 0 || DMRead(table, CHANGE_PDAID_FIELD, &rowId, &length) < 0)
            throw Failure("read", changes, DMGetLastError());
        if (rowId == id)
            return false;
    }
    const uint16_t kind = CHANGE_EDITED;
    if (DMAppend(table) < 0)
        throw Failure("add to", changes, DMGetLastError());
    if (DMWrite(table, CHANGE_PDAID_FIELD, &id, sizeof id) < 0 || DMWrite(table, CHANGE_KIND_FIELD, &kind, sizeof kind) < 0 ||
        DMFlush(table) < 0) {
        const long code = DMGetLastError();
        DMDelete(table);  // drops the row begun
        throw Failure("write", changes, code);
    }
    if (session.Close() != DMCloseResult::Closed)
        throw Failure("write", changes, session.FailedCode());
    return true;
}

void NoteEditedItem(uint16_t table, std::string_view entryId)
{
    NamedLock runLock(RUN_LOCK_NAME);
    if (!runLock.TryLock())
        return;  // a sync runs: its own writes are no edits
    const fs::path syncFolder = SyncFolder();
    if (syncFolder.empty()) {
        Report("no sync folder is known; the edit of " + std::string(entryId) + " is not noted");
        return;
    }
    const fs::path folder = syncFolder / SyncTableFolderName(table);
    std::error_code unknown;
    if (!fs::exists(folder / MAP_DM_NAME, unknown))
        return;  // nothing of the table is mapped yet
    const std::optional<uint32_t> id = MappedID(folder / MAP_DM_NAME, entryId);
    if (!id || !NoteEdited(folder / CHANGE_DM_NAME, *id))
        return;
    for (const char *index : kChangeIndexFiles)
        if (!DeleteIndexFile(folder / index))
            Report("cannot delete " + (folder / index).string() + "; its reader must build it anew");
}

} // namespace

extern "C" __attribute__((visibility("default"))) void SetTable(int32_t table, int32_t kind, const char *entryId)
{
    if (kind != CHANGE_EDITED || !entryId || table < 0 || table > UINT16_MAX || !SyncTableFolderName(uint16_t(table)))
        return;
    // An EntryID no map row can hold is mapped to nothing.
    const size_t length = strnlen(entryId, MAX_MAPPED_ENTRYID + 1);
    if (length == 0 || length > MAX_MAPPED_ENTRYID)
        return;
    try {
        NoteEditedItem(uint16_t(table), std::string_view(entryId, length));
    } catch (const std::exception &error) {
        Report(std::string(error.what()) + "; the edit of " + entryId + " is not noted");
    }
}
