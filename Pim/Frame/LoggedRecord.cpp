// Record changes in step with the change log.
#include "Pim/Frame/LoggedRecord.h"

#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMIDCounter.h"

namespace {

// Adds, rewrites and deletes records so that the change log hears of a change before the table
// does. Each function gets the record's id first, since the log entry is made from it, then logs,
// and touches the record only if the log accepted. Rewriting and deleting work on the current
// record, so the caller must have positioned the table.
bool ReadRecordId(DMCS *table, WORD idField, uint32_t &id)
{
    DWORD length = sizeof id;
    // A field of another length is refused, so a partly filled id does not reach the log.
    return DMRead(table, idField, &id, &length) >= 0 && length == sizeof id;
}

} // namespace

long AppendLoggedRecord(DMSession &session, const OpenRecordTable &open, const std::filesystem::path &moduleFolder,
                        PIMModule module, WORD idField, const RecordFields &fields)
{
    const std::optional<NewIDRule> rule = NewIDRuleOf(module);
    if (!rule)
        return -1;
    const std::filesystem::path idFile = moduleFolder / ID_FILE_NAME;
    uint32_t id = 0;
    if (*rule == NewIDRule::Advanced) {
        // This rule moves the counter file on before the table is opened, so a later failure
        // leaves that id used up.
        const std::optional<uint32_t> advanced = AdvanceIDCounter(idFile);
        if (!advanced)
            return -1;
        id = *advanced;
    }
    // A full table is refused before anything is logged.
    if (!open(session) || DMGetRecordCount(session.Handle()) >= DM_MAX_RECORD)
        return -1;
    DMCS *table = session.Handle();
    PIMIDCounter counter{};
    if (*rule == NewIDRule::AboveTable) {
        const TableUniqueID next = NextIDAboveTable(idFile, table, idField);
        if (next.result != NextIDResult::Issued)
            return -1;
        counter = next.counter;
        id = counter.dwLastID;
    } else if (*rule == NewIDRule::AfterStore) {
        const NextUniqueID next = ReadNextUniqueIDChecked(idFile);
        if (next.result != NextIDResult::Issued)
            return -1;
        id = next.id;
    }
    if (!LogNewRecord(moduleFolder, id))
        return -1;
    // A counter that cannot be written is caught up by the table next time.
    if (*rule == NewIDRule::AboveTable)
        WriteIDCounter(idFile, counter);

    const long record = DMAppend(table);
    // The chain stops at the first refusal, and the flush comes last, so a record with missing
    // fields is not stored.
    if (record >= 0 && DMWrite(table, idField, &id, sizeof id) >= 0 && fields(table) && DMFlush(table) >= 0) {
        // Under this rule the counter is written only after the store, so a failed store leaves it
        // unchanged.
        if (*rule == NewIDRule::AfterStore)
            WriteLastUniqueID(idFile, id);
        return record;
    }
    // The pending record is dropped with the session; the log must not announce it.
    session.Close();
    LogDeletedRecord(moduleFolder, id);
    return -1;
}

LoggedChange RewriteLoggedRecord(DMCS *table, const std::filesystem::path &moduleFolder, WORD idField,
                                 const RecordFields &fields)
{
    uint32_t id = 0;
    if (!ReadRecordId(table, idField, id))
        return LoggedChange::Failed;
    if (!LogEditedRecord(moduleFolder, id))
        return LoggedChange::NotLogged;
    // A failure here leaves the record logged as edited; the entry is not taken back.
    return fields(table) && DMFlush(table) >= 0 ? LoggedChange::Written : LoggedChange::Failed;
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
