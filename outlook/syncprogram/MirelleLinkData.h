// The Outlook sync library as the link's data layer (LinkData of
// sync/LinkStateMachine.h): libMirelle.so, bound at run time beside the
// program, and Quaylink.ini in the data folder.
//
//   LinkRequested  MyGetOutlook, at every link request, so the library
//                  knows whether an Outlook ran then; the program never
//                  calls MyReleaseOutlook itself: MySyncEnd closes only an
//                  Outlook it found not running at that run's link request
//   SyncStart      MySyncStart(SyncInfo, "outlook"): 1 Everything, -2
//                  Unreachable (the library is then released, and loaded
//                  again at the next port opening), else ChangesOnly
//   SendAll        MySendAll for the tables the library serves (1, 2, 4, 6);
//                  Nothing for the others
//   SyncSetToPC, SyncGetFromPC, SyncGetOK  their My... exports, asked for
//                  failures apart: 1 Done, MIRELLE_FAILED Failed (the run
//                  then ends without taking the handheld's block or
//                  clearing the PC's rows), else Nothing
//   SyncEnd        MySyncEnd
//   SyncEndTelling MySyncEnd, telling the caller when the library's run
//                  marker (SyncStoreFiles.h) is gone: the library deletes it
//                  just after the run lock, once the run's own writes are
//                  settled, while Outlook is still being let go
// The results of MySendAll and MySyncEnd are not looked at: those calls
// give Done. Without the library every call gives Nothing (SyncStart:
// Unreachable) and calls nothing.
//
// Threads: the main thread makes every call; each export runs on the one
// MirelleWorker, in call order. MySyncStart, MySendAll and MySyncEnd keep
// the main thread's events running while they last. The library is
// unloaded only once every call queued before has run.
#ifndef OUTLOOK_SYNCPROGRAM_MIRELLELINKDATA_H
#define OUTLOOK_SYNCPROGRAM_MIRELLELINKDATA_H

#include "outlook/syncprogram/MirelleWorker.h"
#include "sync/LinkStateMachine.h"

#include <array>
#include <memory>
#include <string>

class SuiteLibrary;

class MirelleLinkData : public LinkData {
public:
    // The names looked up, in this order.
    static const std::array<const char *, 8> &Names();

    MirelleLinkData();
    ~MirelleLinkData() override;

    // Loads the library when it is not loaded, then looks up its eight
    // names. False when it cannot be loaded or lacks one: error then holds
    // the loader's words, and nothing stays loaded.
    bool Bind(std::string &error);
    bool Bound() const { return m_library != nullptr; }
    // Unloads the library once every call queued has run.
    void Release();

    std::string LinkRequested() override;
    StartResult SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE]) override;
    CallResult SendAll(uint16_t table) override;
    CallResult SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind) override;
    CallResult SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind) override;
    CallResult SyncGetOK(uint16_t table, uint32_t kind) override;
    bool SyncEnd() override;
    bool SyncEndTelling(const std::function<void()> &settled) override;
    // Quaylink.ini of the data folder; folder is not looked at.
    int32_t ReadLastSyncTime(const std::string &folder) override;
    bool WriteLastSyncTime(const std::string &folder, int32_t seconds) override;

private:
    struct Exports;

    MirelleWorker m_worker;
    std::unique_ptr<SuiteLibrary> m_library;
    std::unique_ptr<Exports> m_exports;
};

#endif
