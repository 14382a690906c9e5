// One table's turn of a sync run in the Outlook sync library: from the
// first operation on a table until an operation on another table, a failed
// operation or the end of the run, the table's id map and change table stay
// open with their indexes, so a record costs index updates, not index
// builds and reopened files. Rows deleted in the turn are packed once, when
// it ends; the index files are then left as the module's index style says
// (TableModule.h). Between two operations of a turn nothing else writes the
// two tables: the run holds RUN_LOCK_NAME.
//
// Every member that meets an engine failure throws StoreError; the turn's
// files are then still open and End closes them. One thread.
#ifndef OUTLOOK_LIBRARY_STORETURN_H
#define OUTLOOK_LIBRARY_STORETURN_H

#include "Pim/Data/DMSession.h"
#include "outlook/library/SyncStoreFiles.h"
#include "outlook/library/TableModule.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string &what) : std::runtime_error(what) {}
};

struct MapRow {
    uint32_t id;
    std::string entryId;
    uint16_t group;  // 0 when unwritten
};

class StoreTurn {
public:
    // The table folder is made and both tables opened (created when
    // missing); throws StoreError when that fails, with nothing left open.
    StoreTurn(const TableModule &module, std::filesystem::path folder);
    ~StoreTurn();
    StoreTurn(const StoreTurn &) = delete;
    StoreTurn &operator=(const StoreTurn &) = delete;

    const TableModule &Module() const { return *m_module; }
    const std::filesystem::path &Folder() const { return m_folder; }

    // An operation of the turn, for the index files the turn leaves.
    void Begin(TableOperation operation);
    // Packs what lost rows, closes both tables and leaves the index files;
    // false when a file could not be written back. Ends the turn: nothing
    // else may be called afterwards.
    bool End();

    // The id map, one row per PDAID. Record numbers are valid until a row
    // is deleted.
    std::optional<long> FindMapRow(uint32_t id);
    MapRow ReadMapRow(long row);
    WORD MapRowCount();
    // The record at a position of PDAID order.
    long MapRowAt(long position);
    void AppendMapRow(uint32_t id, const std::string &entryId, std::optional<uint16_t> group);
    // A new PDAID for the row; its Group too when one is given.
    void RekeyMapRow(long row, uint32_t id, std::optional<uint16_t> group);
    void SetMapGroup(long row, uint16_t group);
    void DeleteMapRow(long row);
    // id's row points at entryId from now on: its row rewritten, or one appended.
    void MapItem(uint32_t id, const std::string &entryId, std::optional<uint16_t> group);

    // The change table, one row per PDAID.
    std::optional<long> FindChangeRow(uint32_t id, uint16_t &kind);
    // The first row of a kind in the order of the kind index, with its PDAID.
    std::optional<long> FirstChangeRowOfKind(uint16_t kind, uint32_t &id);
    // The PDAIDs of every row of a kind, in that order.
    std::vector<uint32_t> ChangeIDsOfKind(uint16_t kind);
    void AppendChangeRow(uint32_t id, uint16_t kind);
    void RewriteChangeRow(long row, uint32_t id, uint16_t kind);
    void DeleteChangeRow(long row);
    // id's row says kind from now on: rewritten, or appended.
    void SetChange(uint32_t id, uint16_t kind);

    // A fresh id for an item the PC found: one above the largest of ID.dat
    // (taken as at least 0x80000000) and every bit-31 PDAID of both tables,
    // written to ID.dat (replaced whole) before it is returned.
    uint32_t IssueID();
    // Sets the counter to id (send-all's last id) and writes ID.dat.
    void StoreLastID(uint32_t id);

private:
    void OpenTables();
    DMCS *Map() const { return m_map.Handle(); }
    DMCS *Changes() const { return m_changes.Handle(); }
    uint32_t HighestIssued(DMCS *table);
    void WriteCounter(uint32_t id);

    const TableModule *m_module;
    std::filesystem::path m_folder;
    DMSession m_map;
    DMSession m_changes;
    bool m_mapLostRows = false;
    bool m_changesLostRows = false;
    IndexFilesLeft m_left{IndexFileLeft::Keep, IndexFileLeft::Keep};
    std::optional<uint32_t> m_lastID;
    bool m_ended = false;
};

#endif
