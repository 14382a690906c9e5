// The appointments' changes.
#include "Pim/Schedule/ScheduleStore.h"

#include "Pim/Data/PIMFiles.h"
#include "platform/assertion.h"

#include <system_error>

namespace {

// Takes the name from the same module entry as the frame's m_table, so both work on one file.
std::filesystem::path ScheduleTableFile(const std::filesystem::path &moduleFolder)
{
    return moduleFolder / FindPIMModule(PIM_SCHEDULE)->pszDatabase;
}

// Writes the fields of rec other than UNIQUEID to the current record of
// table, in the order the handheld's desktop always wrote them. The
// expression of the write the engine refused, or nullptr.
const char *WriteScheduleFields(DMCS *table, const ScheRec &rec)
{
    // One row per fixed-length field. The values point into rec, so nothing is copied, and the
    // lengths have to match the members: 1 for the int8_t ones, 4 for the date and the alarm id.
    struct FieldWrite {
        WORD field;
        const void *value;
        DWORD length;
        const char *expression;
    };
    const FieldWrite writes[] = {
        {FLD_STARTTIMEH, &rec.cStartTimeH, 1, "DMWrite(dwOpenFileHandle, FLD_STARTTIMEH, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_STARTTIMEM, &rec.cStartTimeM, 1, "DMWrite(dwOpenFileHandle, FLD_STARTTIMEM, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_ENDTIMEH, &rec.cEndTimeH, 1,
         "( ThePlaceInView = DMWrite(dwOpenFileHandle, FLD_ENDTIMEH, szBufferToWrite, dwFieldSize) ) >= 0"},
        {FLD_ENDTIMEM, &rec.cEndTimeM, 1, "DMWrite(dwOpenFileHandle, FLD_ENDTIMEM, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_DATE, &rec.cDate, 4, "DMWrite(dwOpenFileHandle, FLD_DATE, &tRecTime, dwFieldSize) >= 0"},
        {FLD_WARN, &rec.cWarn, 1, "DMWrite(dwOpenFileHandle, FLD_WARN, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_WARNUNIT, &rec.cWarnUnit, 1, "DMWrite(dwOpenFileHandle, FLD_WARNUNIT, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_WARNID, &rec.cWarnID, 4, "DMWrite(dwOpenFileHandle, FLD_WARNID, &dwWarnID, dwFieldSize) >= 0"},
        {FLD_PREMIN, &rec.cPreMin, 1, "DMWrite(dwOpenFileHandle, FLD_PREMIN, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_RPTTYPE, &rec.cRptType, 1, "DMWrite(dwOpenFileHandle, FLD_RPTTYPE, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_RPTFREQ, &rec.cRptFreq, 1, "DMWrite(dwOpenFileHandle, FLD_RPTFREQ, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_RPTON, &rec.cRptON, 1, "DMWrite(dwOpenFileHandle, FLD_RPTON, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_RPTENDONY, &rec.cRptEndOnY, 1, "DMWrite(dwOpenFileHandle, FLD_RPTENDONY, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_RPTENDONM, &rec.cRptEndOnM, 1, "DMWrite(dwOpenFileHandle, FLD_RPTENDONM, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_RPTENDOND, &rec.cRptEndOnD, 1, "DMWrite(dwOpenFileHandle, FLD_RPTENDOND, szBufferToWrite, dwFieldSize) >= 0"},
        {FLD_MONBYDAY, &rec.cMonByDay, 1, "DMWrite(dwOpenFileHandle, FLD_MONBYDAY, szBufferToWrite, dwFieldSize) >= 0"},
    };
    // Stops at the first refusal, with the earlier fields already written to the current record;
    // what becomes of that record is up to the caller. The expressions are string literals, so the
    // returned pointer stays valid.
    for (const FieldWrite &write : writes)
        if (DMWrite(table, write.field, write.value, write.length) < 0)
            return write.expression;
    if (!WriteCp936Field(table, FLD_SUBJECT, rec.cSubject))
        return "DMWrite(dwOpenFileHandle, FLD_SUBJECT, szNoteBufferToWrite, Edit5->GetTextLen() + 1) >= 0";
    // The literal "\0" is two bytes long, the escape and its terminator, so a length of 2 stays
    // within it.
    if (rec.cNote.empty()) {
        // An empty note is stored as two NUL bytes, as the handheld writes it.
        if (DMWrite(table, FLD_NOTE, "\0", 2) < 0)
            return "DMWrite(dwOpenFileHandle, FLD_NOTE, szNoteBufferToWrite, 2) >= 0";
    } else if (!WriteCp936Field(table, FLD_NOTE, rec.cNote)) {
        return "DMWrite(dwOpenFileHandle, FLD_NOTE, szNoteBufferToWrite, tmpSchNote.Length() + 1) >= 0";
    }
    return nullptr;
}

} // namespace

// Opens the table without an index, since an append needs no order. The work is handed to
// AppendLoggedRecord as two callbacks, one that opens the table and one that fills the new record.
long AppendScheduleRecord(const std::filesystem::path &moduleFolder, const ScheRec &rec)
{
    std::error_code error;
    // Makes only the last folder of the path. An existing folder is no error, and a real failure
    // shows up when the table is opened.
    std::filesystem::create_directory(moduleFolder, error);
    DMSession session;
    const long record = AppendLoggedRecord(
        session,
        [&moduleFolder](DMSession &opened) {
            // The schema is passed so that a missing table can be made. RewriteScheduleRecord
            // opens without it, as the record it changes must already exist.
            return opened.Open(ScheduleTableFile(moduleFolder), {}, SchDMField) == DMOpenResult::Opened;
        },
        moduleFolder, PIM_SCHEDULE, FLD_UNIQUEID, [&rec](DMCS *table) { return !WriteScheduleFields(table, rec); });
    // Only a stored record is followed by the checked close. A failed close is reported, yet the
    // record number is still returned.
    if (record >= 0)
        ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "DMDBClose(dwOpenNewHandle) >= 0");
    return record;
}

// Record is the number in the table, not a row of the list, hence DMSeek and a session without an
// index. A failed open skips the seek and gives Failed before anything is changed.
LoggedChange RewriteScheduleRecord(const std::filesystem::path &moduleFolder, long record, const ScheRec &rec)
{
    DMSession session;
    if (!ZELKOR_CHECK_AS(session.Open(ScheduleTableFile(moduleFolder)) == DMOpenResult::Opened &&
                             DMSeek(session.Handle(), record, DMSEEK_SET) >= 0,
                         "DMSeekWithNDX(dwDMEditHandle, ScheduleView->Selected->Index, DMSEEK_SET) >= 0"))
        return LoggedChange::Failed;
    const LoggedChange change = RewriteLoggedRecord(session.Handle(), moduleFolder, FLD_UNIQUEID, [&rec](DMCS *table) {
        const char *refused = WriteScheduleFields(table, rec);
        // With nothing refused the report is skipped and the callback gives true. Otherwise the
        // refused write is reported and the report's result becomes the callback's.
        return !refused || AssertionFailed(refused, __FILE__, __LINE__);
    });
    session.Close();
    return change;
}

// The caller places table on the record beforehand, as DeleteSelectedSchedule does by its index
// seek, and also closes it afterwards. The LoggedDelete result is passed on unchanged, so the
// caller can tell a refused log from a failed delete.
LoggedDelete DeleteScheduleRecord(DMCS *table, const std::filesystem::path &moduleFolder)
{
    const LoggedDelete deleted = DeleteLoggedRecord(table, moduleFolder, FLD_UNIQUEID);
    // Nothing is packed unless the record was deleted, and the result of the pack does not alter
    // the outcome.
    if (deleted == LoggedDelete::Deleted)
        DMPack(table);  // only gives space back; the record is gone either way
    return deleted;
}
