// One table's turn of a sync run (sync/SyncRun.h keeps it): from the first
// call for a table until its sending is done, the table and its change log
// stay open with their index files, so that each record stored or sent
// costs index updates, not index builds and reopened files. The change log
// is packed once, when the turn ends, when rows were acknowledged in it.
//
// The run ends a turn (both files closed, every index file of the turn
// deleted, the engine use ended) when a call for another table comes, when a
// call fails, when the PC's new records of the table are all sent, when the
// deleted-records block is built, and with the run (SyncEnd, SyncStart,
// SendAll). Between two calls of a turn nothing else writes these files: the
// desktop writes nothing while a sync runs.
//
// One thread, the one that uses the run.
#ifndef SYNC_TABLETURN_H
#define SYNC_TABLETURN_H

#include "Pim/Data/DMSession.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMIDCounter.h"
#include "sync/DataResults.h"

#include <cstdint>
#include <filesystem>
#include <optional>

// The first record (in the master index's order) whose key is key, made
// current; DMERR_NO_RECORD when none, another negative code when the search
// failed.
long FindFirst(DMCS *table, const void *key, long keyLength);
inline bool Found(long record) { return record >= 0; }
inline bool SearchFailed(long record) { return record < 0 && record != DMERR_NO_RECORD; }

// Fresh ids for PC records that must make room for the handheld's: the
// module's ID.dat counter plus 1, written at once. A counter that is
// missing or cannot be trusted restarts above the highest PC-made id the
// table holds, so that no id is issued twice.
class FreshIDs {
public:
    FreshIDs(DMCS *records, std::filesystem::path file) : m_records(records), m_file(std::move(file)) {}

    // Whether count more ids can be issued (false also when the table
    // cannot be read for the restart).
    bool CanIssue(uint64_t count);

    // The next id, already in ID.dat; 0 when none is left or ID.dat cannot be
    // written.
    uint32_t Issue();

private:
    bool Load();
    bool HighestPCID(uint32_t &highest) const;

    DMCS *m_records;
    std::filesystem::path m_file;
    bool m_loaded = false;
    PIMIDCounter m_counter{};
};

// The step of an open that failed, for the messages that name it.
enum class TurnFailure { None, Index, Table, Log };

class TableTurn {
public:
    TableTurn(uint16_t table, const PIMModuleFiles &files, std::filesystem::path folder)
        : m_table(table), m_files(&files), m_folder(std::move(folder))
    {
    }

    // Modify.dm (created when missing) with its index on UID (the master)
    // and on ModifyType; nothing to do when it is open. Done or Failed.
    CallResult OpenLog();
    // The table (created when missing) with its id index (the master) and,
    // when it has categories, Group.Ndx on the category field.
    CallResult OpenRecords();
    // Which open failed last.
    TurnFailure Failure() const { return m_failure; }

    // The change log is packed when the turn ends.
    void PackAtEnd() { m_packDue = true; }
    // Packs when due and closes both; Failed when a file could not be
    // written back or an index file stays.
    CallResult End();

    uint16_t Table() const { return m_table; }
    const PIMModuleFiles &Files() const { return *m_files; }
    const std::filesystem::path &Folder() const { return m_folder; }
    DMCS *Records() const { return m_records.Handle(); }
    DMCS *Log() const { return m_log.Handle(); }
    FreshIDs &IDs() { return *m_ids; }
    bool HasCategories() const { return m_files->nGroupField >= 0; }

    // The change-log row of uid: its record number (DMERR_NO_RECORD when
    // there is none) and ModifyType.
    long FindRow(uint32_t uid, uint32_t &type) const;
    // The nth row (from 0) of a kind in log order, the order of the kind
    // index: rows in record order as the turn found them, then the rows
    // the turn made or changed. Made current, with its UID; DMERR_NO_RECORD
    // when there is none.
    long RowOfKind(uint32_t kind, long nth, uint32_t &uid) const;
    CallResult RemoveRow(long row);

    // Gives the PC's record (if found) a fresh id and logs it as new under
    // that id in the row.
    CallResult Rekey(long record, long row);

    // Stores the image over the record, or appends it when record is not a
    // found one. An appended record that cannot be stored is dropped.
    CallResult StoreImage(long record, const uint8_t *image, size_t length);

    // Whether the stored record holds exactly this image.
    bool HoldsImage(long record, const uint8_t *image, size_t length) const;

private:
    uint16_t m_table;
    const PIMModuleFiles *m_files;
    std::filesystem::path m_folder;
    DMSession m_log;
    DMSession m_records;
    std::optional<FreshIDs> m_ids;
    TurnFailure m_failure = TurnFailure::None;
    bool m_packDue = false;
};

#endif
