#include "Pim/Data/ModifyLog.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"

namespace {

// Rows of uid, or a negative engine code when the search itself failed.
long CountRows(DMCS *log, uint32_t uid)
{
    WORD rows = DMSearchCount(log, &uid, sizeof uid);
    if (rows == 0 && DMGetLastError() != DMERR_NOT_FOUND)
        return DMGetLastError();
    return rows;
}

// Folds one change of uid into the open log.
int FoldChange(DMCS *log, uint32_t uid, ModifyKind change)
{
    long rows = CountRows(log, uid);
    if (rows < 0)
        return 0;
    if (rows == 0)
        return AppendModifyEntry(log, change, uid) ? 1 : 0;
    // Several rows of one id are an error case no change may make worse.
    if (rows > 1 || change == NEW_TABLE)
        return 0;

    long record = DMSearchFirst(log, &uid, sizeof uid);
    ModifyEntry row{};
    if (record < 0 || DMSeek(log, record, DMSEEK_SET) < 0 || ReadModifyEntry(log, row) < 0)
        return 0;

    if (change == EDITED_TABLE)
        // A record made on the PC since the last sync stays "new".
        return row.ModifyType == NEW_TABLE || row.ModifyType == EDITED_TABLE ? 1 : 0;

    if (row.ModifyType == NEW_TABLE) {
        // The record never reached the handheld: nothing is left to send.
        if (DMDelete(log) < 0)
            return 0;
        DMPack(log);  // only gives space back; the row is gone either way
        return 1;
    }
    if (row.ModifyType == EDITED_TABLE)
        return SetModifyType(log, DELETED_TABLE) ? 1 : 0;
    return 0;
}

int LogChange(const std::filesystem::path &moduleFolder, uint32_t uid, ModifyKind change)
{
    DMSession log;
    if (OpenModifyLog(log, moduleFolder) != DMOpenResult::Opened)
        return 0;
    return FoldChange(log.Handle(), uid, change);
}

}  // namespace

DMOpenResult OpenModifyLog(DMSession &log, const std::filesystem::path &moduleFolder)
{
    return log.Open(moduleFolder / MODIFY_DM_NAME, {{moduleFolder / MODIFY_NDX_NAME, {MODIFY_UID_FIELD}}},
                    ModifyTableField);
}

DMOpenResult OpenModifyLogWithKinds(DMSession &log, const std::filesystem::path &moduleFolder)
{
    return log.Open(moduleFolder / MODIFY_DM_NAME,
                    {{moduleFolder / MODIFY_NDX_NAME, {MODIFY_UID_FIELD}},
                     {moduleFolder / MODIFY_KIND_NDX_NAME, {MODIFY_TYPE_FIELD}}},
                    ModifyTableField);
}

bool AppendModifyEntry(DMCS *log, ModifyKind kind, uint32_t uid)
{
    uint32_t type = kind;
    // A row that is not flushed is dropped when the log is closed.
    return DMAppend(log) >= 0 && DMWrite(log, MODIFY_TYPE_FIELD, &type, sizeof type) >= 0 &&
           DMWrite(log, MODIFY_UID_FIELD, &uid, sizeof uid) >= 0 && DMFlush(log) >= 0;
}

bool SetModifyType(DMCS *log, ModifyKind kind)
{
    uint32_t type = kind;
    return DMWrite(log, MODIFY_TYPE_FIELD, &type, sizeof type) >= 0 && DMFlush(log) >= 0;
}

long ReadModifyEntry(DMCS *log, ModifyEntry &entry)
{
    entry = ModifyEntry{};
    DWORD length = sizeof entry.ModifyType;
    long result = DMRead(log, MODIFY_TYPE_FIELD, &entry.ModifyType, &length);
    if (result < 0)
        return result;
    length = sizeof entry.UID;
    return DMRead(log, MODIFY_UID_FIELD, &entry.UID, &length);
}

int LogNewRecord(const std::filesystem::path &moduleFolder, uint32_t uid)
{
    return LogChange(moduleFolder, uid, NEW_TABLE);
}

int LogEditedRecord(const std::filesystem::path &moduleFolder, uint32_t uid)
{
    return LogChange(moduleFolder, uid, EDITED_TABLE);
}

int LogDeletedRecord(const std::filesystem::path &moduleFolder, uint32_t uid)
{
    return LogChange(moduleFolder, uid, DELETED_TABLE);
}
