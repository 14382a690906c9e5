// The cable sync program's data layer as the link sees it (LinkData): a run
// of the sync data layer (sync/SyncRun.h) from each SyncStart to its
// SyncEnd, asking the program's UserChooser, and Quaylink.ini in the run's
// user folder, which becomes a path only through platform/userfolder.h.
// Outside a run every table call does nothing and gives Nothing.
//
// Threads: the link's thread, like the machine that calls it.
#ifndef SYNC_FUNCTIONLINKDATA_H
#define SYNC_FUNCTIONLINKDATA_H

#include "sync/LinkStateMachine.h"
#include "sync/SyncRun.h"

#include <optional>

class FunctionLinkData : public LinkData {
public:
    // The chooser outlives this.
    explicit FunctionLinkData(UserChooser &chooser) : m_chooser(chooser) {}

    // The desktop's files have nothing to do at a link request.
    std::string LinkRequested() override { return {}; }
    StartResult SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE]) override;
    CallResult SendAll(uint16_t table) override;
    CallResult SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind) override;
    CallResult SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind) override;
    CallResult SyncGetOK(uint16_t table, uint32_t kind) override;
    bool SyncEnd() override;
    int32_t ReadLastSyncTime(const std::string &folder) override;
    bool WriteLastSyncTime(const std::string &folder, int32_t seconds) override;

private:
    UserChooser &m_chooser;
    std::optional<SyncRun> m_run;
};

#endif
