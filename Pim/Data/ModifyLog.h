// The change log Modify.dm of a module folder: one row (ModifyEntry) per
// record changed on the PC since the last sync, so that the next sync sends
// only those. The three Log calls keep at most one row per record id and fold
// a new change into the row already there; each runs a whole engine session
// and leaves no file open and no Modify.ndx behind.
#ifndef PIM_DATA_MODIFYLOG_H
#define PIM_DATA_MODIFYLOG_H

#include "Pim/Data/DMSession.h"
#include "dm/dm.h"

#include <cstdint>
#include <filesystem>

// Values of ModifyType. The same numbers are the change kinds of the sync
// programs' table phases. GROUP_TABLE marks categories changed on the PC; the
// sync program honours it, nothing here writes it.
enum ModifyKind : uint32_t {
    DELETED_TABLE = 1,
    EDITED_TABLE = 2,
    NEW_TABLE = 3,
    GROUP_TABLE = 4
};

enum ModifyField : WORD { MODIFY_TYPE_FIELD = 0, MODIFY_UID_FIELD = 1 };

struct ModifyEntry {
    uint32_t ModifyType;
    uint32_t UID;
};

// Each takes the module folder and the record's UNIQUEID and returns
//   1: logged, or nothing needed logging;
//   0: refused, nothing changed in the log. Either the change cannot be
//      folded into the id's row (new for a logged id; edited or deleted for
//      an id logged as deleted; any change for an id with several rows), or
//      Modify.dm could not be created, opened or written.
// Callers treat 0 as "not logged": a new record is dropped, an edit or a
// deletion goes unsent.
//
// New: a row (NEW_TABLE) is added when the id has none.
int LogNewRecord(const std::filesystem::path &moduleFolder, uint32_t uid);
// Edited: a row (EDITED_TABLE) is added when the id has none; a NEW_TABLE or
// EDITED_TABLE row stays as it is.
int LogEditedRecord(const std::filesystem::path &moduleFolder, uint32_t uid);
// Deleted: a row (DELETED_TABLE) is added when the id has none; a NEW_TABLE
// row is removed (the record never reached the handheld) and the file packed;
// an EDITED_TABLE row becomes DELETED_TABLE.
int LogDeletedRecord(const std::filesystem::path &moduleFolder, uint32_t uid);

// Opens the module folder's Modify.dm (created when missing) with
// Modify.ndx built afresh on UID; the session deletes the index at its end.
DMOpenResult OpenModifyLog(DMSession &log, const std::filesystem::path &moduleFolder);

// The same with a second index, Modkind.ndx on ModifyType (index
// MODIFY_KIND_INDEX; Modify.ndx on UID stays the master), for a caller that
// also takes the rows of a kind in log order. Both go at the session's end.
DMOpenResult OpenModifyLogWithKinds(DMSession &log, const std::filesystem::path &moduleFolder);
inline constexpr WORD MODIFY_KIND_INDEX = 1;

// Appends the row (kind, uid) to an open Modify.dm and stores it. False when
// the engine refuses; a row that was not stored is dropped at the close.
bool AppendModifyEntry(DMCS *log, ModifyKind kind, uint32_t uid);

// Rewrites the kind of the current row and stores it.
bool SetModifyType(DMCS *log, ModifyKind kind);

// Reads both fields of the current row of an open Modify.dm; the engine's
// result of the last read, negative when a read failed.
long ReadModifyEntry(DMCS *log, ModifyEntry &entry);

#endif
