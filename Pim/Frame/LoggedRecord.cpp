// Record changes in step with the change log.
#include "Pim/Frame/LoggedRecord.h"

#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMIDCounter.h"

namespace {

bool ReadRecordId(DMCS *table, WORD idField, uint32_t &id)
{
    DWORD length = sizeof id;
    return DMRead(table, idField, &id, &length) >= 0 && length == sizeof id;
}

} // namespace

long AppendLoggedRecord(DMSession &session, const std::filesystem::path &moduleFolder, WORD idField,
                        const RecordFields &fields)
{
    DMCS *table = session.Handle();
    // A full table is refused before anything is logged.
    if (DMGetRecordCount(table) >= DM_MAX_RECORD)
        return -1;
    const std::filesystem::path idFile = moduleFolder / ID_FILE_NAME;
    const TableUniqueID next = NextIDAboveTable(idFile, table, idField);
    if (next.result != NextIDResult::Issued)
        return -1;
    const uint32_t id = next.counter.dwLastID;
    if (!LogNewRecord(moduleFolder, id))
        return -1;
    // A counter that cannot be written is caught up by the table next time.
    WriteIDCounter(idFile, next.counter);

    const long record = DMAppend(table);
    if (record >= 0 && DMWrite(table, idField, &id, sizeof id) >= 0 && fields(table) && DMFlush(table) >= 0)
        return record;
    // The pending record is dropped with the session; the log must not announce it.
    session.Close();
    LogDeletedRecord(moduleFolder, id);
    return -1;
}

bool RewriteLoggedRecord(DMCS *table, const std::filesystem::path &moduleFolder, WORD idField,
                         const RecordFields &fields)
{
    uint32_t id = 0;
    if (!ReadRecordId(table, idField, id) || !LogEditedRecord(moduleFolder, id))
        return false;
    return fields(table) && DMFlush(table) >= 0;
}

LoggedDelete DeleteLoggedRecord(DMCS *table, const std::filesystem::path &moduleFolder, WORD idField)
{
    uint32_t id = 0;
    if (!ReadRecordId(table, idField, id))
        return LoggedDelete::Failed;
    if (!LogDeletedRecord(moduleFolder, id))
        return LoggedDelete::NotLogged;
    return DMDelete(table) >= 0 ? LoggedDelete::Deleted : LoggedDelete::Failed;
}
