// A record change of a module frame or editor that the next sync must send:
// the change log (Pim/Data/ModifyLog.h) is told first, and the table is
// changed only when the log took the change, so log and table stay in step.
// A table change that fails after the log took it is taken back out of the
// log where that can be done (a new record). Every store unit of a module
// (NoteStore.h, TodoStore.h, ScheduleStore.h, AddressStore.h) changes its
// table through these and nothing else. No Qt; user-interface thread only.
#ifndef PIM_FRAME_LOGGEDRECORD_H
#define PIM_FRAME_LOGGEDRECORD_H

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"

#include <cstdint>
#include <filesystem>
#include <functional>

// Writes the fields of the current record other than its id; false when
// the engine refuses a write.
using RecordFields = std::function<bool(DMCS *table)>;

// Opens the table a new record goes into in session (creating it where the
// module does); false when it cannot be opened.
using OpenRecordTable = std::function<bool(DMSession &session)>;

// Adds a record with a fresh PC id to the table open opens, under the id
// rule of module (NewIDRuleOf, Pim/Data/PIMIDCounter.h; for the rule
// AboveTable the table's master index orders the records by idField): the
// id is issued, logged as new, then the record is appended with its id and
// fields and stored, ID.dat written when the rule says. The record number,
// with the session still open; or -1 with nothing changed but what the
// rule writes to ID.dat before the store: a table that cannot be opened or
// is full, no id left, a refused log entry, or a failed store (the session
// is then closed and the log entry removed again).
long AppendLoggedRecord(DMSession &session, const OpenRecordTable &open, const std::filesystem::path &moduleFolder,
                        PIMModule module, WORD idField, const RecordFields &fields);

enum class LoggedChange {
    Written,
    NotLogged,  // the log refused the change; the record is kept as it was
    Failed,     // the id could not be read or the engine refused a write
};

// Logs the current record (its id in idField) as edited, then writes its
// fields and stores them.
LoggedChange RewriteLoggedRecord(DMCS *table, const std::filesystem::path &moduleFolder, WORD idField,
                                 const RecordFields &fields);

enum class LoggedDelete {
    Deleted,
    NotLogged,  // the log refused the deletion; the record is kept
    Failed,     // the id could not be read or the engine refused the delete
};

// Logs the current record (its id in idField) as deleted, then deletes it.
LoggedDelete DeleteLoggedRecord(DMCS *table, const std::filesystem::path &moduleFolder, WORD idField);

#endif
