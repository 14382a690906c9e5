// A record change of a module frame or editor that the next sync must send:
// the change log (Pim/Data/ModifyLog.h) is told first, and the table is
// changed only when the log took the change, so log and table stay in step.
// A table change that fails after the log took it is taken back out of the
// log where that can be done (a new record). No Qt; user-interface thread
// only.
#ifndef PIM_FRAME_LOGGEDRECORD_H
#define PIM_FRAME_LOGGEDRECORD_H

#include "Pim/Data/DMSession.h"

#include <cstdint>
#include <filesystem>
#include <functional>

// Writes the fields of the current record other than its id; false when
// the engine refuses a write.
using RecordFields = std::function<bool(DMCS *table)>;

// Adds a record with a fresh PC id to the table of session, whose master
// index orders the records by idField: the id is one above ID.dat of the
// module folder and above every id in the table; it is logged as new,
// ID.dat is advanced, then the record is appended with its id and fields
// and stored. The record number, or -1 with nothing changed: a full table
// (refused before logging), no id left, a refused log entry, or a failed
// store (the session is then closed and the log entry removed again).
long AppendLoggedRecord(DMSession &session, const std::filesystem::path &moduleFolder, WORD idField,
                        const RecordFields &fields);

// Logs the current record (its id in idField) as edited, then writes its
// fields and stores them. False when the log refused (nothing written) or
// the engine failed.
bool RewriteLoggedRecord(DMCS *table, const std::filesystem::path &moduleFolder, WORD idField,
                         const RecordFields &fields);

enum class LoggedDelete {
    Deleted,
    NotLogged,  // the log refused the deletion; the record is kept
    Failed,     // the id could not be read or the engine refused the delete
};

// Logs the current record (its id in idField) as deleted, then deletes it.
LoggedDelete DeleteLoggedRecord(DMCS *table, const std::filesystem::path &moduleFolder, WORD idField);

#endif
