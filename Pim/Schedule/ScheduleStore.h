// The appointments of a Schedule folder as the appointment dialog and the
// schedule frame change them, one record at a time by its record number,
// each change through Pim/Frame/LoggedRecord.h (logged first, ID.dat by the
// schedule's id rule). Each call is one short use of the table. No Qt;
// user-interface thread only.
#ifndef PIM_SCHEDULE_SCHEDULESTORE_H
#define PIM_SCHEDULE_SCHEDULESTORE_H

#include "Pim/Frame/LoggedRecord.h"
#include "Pim/Schedule/ScheduleTable.h"

#include <filesystem>

// Adds rec (its UNIQUEID aside) with a fresh id, making the folder and the
// table when missing: its record number, or -1 with nothing stored but the
// id it used up (a refusal of AppendLoggedRecord).
long AppendScheduleRecord(const std::filesystem::path &moduleFolder, const ScheRec &rec);

// Writes every field of rec (its UNIQUEID aside) over record. A write the
// engine refuses is reported as the assertion naming it.
LoggedChange RewriteScheduleRecord(const std::filesystem::path &moduleFolder, long record, const ScheRec &rec);

// Deletes the current record of table (Schedule.dm of moduleFolder),
// logged first, and packs the table.
LoggedDelete DeleteScheduleRecord(DMCS *table, const std::filesystem::path &moduleFolder);

#endif
