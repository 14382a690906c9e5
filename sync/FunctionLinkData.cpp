/*
 * Keeps one SyncRun between SyncStart and SyncEnd and passes the link's table calls on to it. The
 * two time calls work without a run, since they need only the user folder's name.
 */
#include "sync/FunctionLinkData.h"

#include "platform/userfolder.h"
#include "sync/QuaylinkFiles.h"

StartResult FunctionLinkData::SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE])
{
    // emplace destroys a run still held before it builds the new one, so a second SyncStart begins
    // with fresh state.
    m_run.emplace(&m_chooser);
    return m_run->SyncStart(syncInfo, folder);
}

CallResult FunctionLinkData::SendAll(uint16_t table)
{
    return m_run ? m_run->SendAll(table) : CallResult::Nothing;
}

CallResult FunctionLinkData::SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind)
{
    return m_run ? m_run->SyncSetToPC(length, block, table, kind) : CallResult::Nothing;
}

CallResult FunctionLinkData::SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind)
{
    return m_run ? m_run->SyncGetFromPC(length, block, table, kind) : CallResult::Nothing;
}

CallResult FunctionLinkData::SyncGetOK(uint16_t table, uint32_t kind)
{
    return m_run ? m_run->SyncGetOK(table, kind) : CallResult::Nothing;
}

bool FunctionLinkData::SyncEnd()
{
    m_run.reset();
    return true;
}

int32_t FunctionLinkData::ReadLastSyncTime(const std::string &folder)
{
    const std::optional<std::filesystem::path> path = UserFolderPath(folder);
    // A folder that gives no path reads as 0, the same as never synced, and the link then asks for
    // everything.
    return path ? ::ReadLastSyncTime(*path) : 0;
}

bool FunctionLinkData::WriteLastSyncTime(const std::string &folder, int32_t seconds)
{
    const std::optional<std::filesystem::path> path = UserFolderPath(folder);
    return path && ::WriteLastSyncTime(*path, seconds);
}
