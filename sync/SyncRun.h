// One sync run of the cable sync program's data layer, over the desktop's
// files of one user: its user folder (UserFolder), the one block it hands
// out (the BlockBuffer), the table turn it keeps open (sync/TableTurn.h), and
// what each table's last block carried, so that an acknowledgement removes
// exactly that.
//
// The operations are those of sync/Function.h, which gives their contracts
// and turns their results into the numbers the link reports; here they give
// the results of sync/DataResults.h. A run starts with SyncStart and ends
// with SyncEnd (or when it is destroyed); a second SyncStart starts again
// from no state.
//
// Ownership: the caller owns the run (the link's FunctionLinkData holds one
// per run; sync/Function.h keeps the one its free functions work on). The
// run owns its block and its turn; a block handed out stays the run's and is
// valid until its next call. It asks the UserChooser given to it, which
// outlives it; without one, a handheld that needs a choice starts no run.
//
// Threads: none of its own. One thread uses a run at a time; two runs share
// nothing but the files, and only one may be open on a user folder.
#ifndef SYNC_SYNCRUN_H
#define SYNC_SYNCRUN_H

#include "Pim/Data/PIMFiles.h"
#include "Pim/Users/UserList.h"
#include "sync/DataResults.h"
#include "sync/LinkProtocol.h"
#include "sync/TableTurn.h"
#include "sync/UserChooser.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Makes one level of folder; true when a folder is there afterwards.
bool MakeFolder(const std::filesystem::path &folder);

class SyncRun {
public:
    explicit SyncRun(UserChooser *chooser = nullptr) : m_chooser(chooser) {}
    ~SyncRun() { EndTurn(); }
    SyncRun(const SyncRun &) = delete;
    SyncRun &operator=(const SyncRun &) = delete;

    // Who is asked at the next SyncStart; nullptr: no one.
    void SetUserChooser(UserChooser *chooser) { m_chooser = chooser; }

    StartResult SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE]);
    CallResult SendAll(uint16_t table);
    CallResult SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind);
    CallResult ApplyDeletedTable(uint32_t length, uint16_t table);
    CallResult ApplyEditedRecord(uint32_t length, uint16_t table);
    CallResult ApplyNewRecord(uint32_t length, uint16_t table);
    CallResult SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind);
    CallResult SyncGetOK(uint16_t table, uint32_t kind);
    CallResult BuildDeletedTable(uint32_t *length, uint16_t table);
    CallResult NextChangedRecord(uint32_t *length, uint16_t table, uint32_t kind);
    void SyncEnd();

    // The run's user folder exactly as Users.dm stores it (code page 936);
    // nothing outside a run. Always a name the platform allows.
    const std::optional<std::string> &UserFolder() const { return m_userFolder; }
    // Works on a known user's folder without SyncStart (tools and tests
    // that bring their own folder); the run's state is dropped first.
    void UseUserFolder(std::string folder);
    // Where the user folder lies; nothing outside a run.
    std::optional<std::filesystem::path> UserFolderPath() const;
    // The folder of a module table in the user folder, made (with the user
    // folder) when missing. Nothing outside a run, for a table outside 1 to
    // 6, or when a folder cannot be made.
    std::optional<std::filesystem::path> MakeModuleFolder(uint16_t table) const;

    // Ends the open table turn, if any: Failed when it could not be ended
    // cleanly (its files are closed all the same).
    CallResult EndTurn();

    // The block last received or handed out; empty when there is none.
    const std::vector<uint8_t> &Block() const { return m_block; }

private:
    // What a table's last block was.
    struct HandedOut {
        uint32_t kind = 0;                 // 0: nothing handed out
        uint32_t id = 0;                   // EDITED_TABLE, NEW_TABLE: the record's id
        std::vector<uint32_t> deletedIds;  // DELETED_TABLE: the ids the block carried (none for a lists block)
    };

    // The module folder of a table of the run, not made; nothing for a
    // table outside 1 to 6 or outside a run.
    std::optional<std::filesystem::path> ModuleFolder(uint16_t table) const;
    // The run's turn of table, begun (ending the turn of another table,
    // making the module folder) when there is none. Nothing outside a run or
    // for a table outside 1 to 6, Failed when the module folder cannot be made.
    CallResult BeginTurn(uint16_t table, TableTurn *&turn);
    // A call's result, after which a failed call's turn is ended.
    CallResult EndTurnOnFailure(CallResult result);
    // The run's turn of table with both files open, for storing.
    CallResult OpenForStoring(uint16_t table, TableTurn *&turn);

    // The parts of SyncStart.
    StartResult BeginRun(StartResult mapped, const std::string &userFolder, const uint8_t *syncInfo,
                         char folder[USER_PATH_SIZE]);
    // The handheld's edited or new record in the block.
    CallResult StoreRecord(uint32_t length, uint16_t table);
    CallResult AcknowledgeBlock(uint16_t table, uint32_t kind);

    // The block handed out is now this one.
    void TakeBlock(std::vector<uint8_t> &&block, uint32_t *length);
    // Gives the block's memory back.
    void FreeBlock();

    UserChooser *m_chooser;
    std::optional<std::string> m_userFolder;
    std::vector<uint8_t> m_block;
    std::optional<TableTurn> m_turn;
    std::array<HandedOut, PIM_ADDRESS + 1> m_handedOut;
};

#endif
