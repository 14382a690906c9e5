// A table module of the Outlook sync library: what one handheld table needs
// of the per-table engine (TableEngine.h). One constant descriptor per
// table; the engine runs every operation from it, so a table differs from
// another only by the entries below, never by a branch of its own.
//
// The record functions run on the caller's thread inside an engine
// operation, with the run's Outlook objects; they may throw Outlook::Error,
// which ends the operation: as failed when the store's files refused a save
// (Outlook::StoreFailure), else with the result 0 (TableEngine.h).
#ifndef OUTLOOK_LIBRARY_TABLEMODULE_H
#define OUTLOOK_LIBRARY_TABLEMODULE_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Outlook {
class Item;
}
class StoreTurn;

// How the id map and change table are indexed.
//   Persistent: Map.ndx, PDAID.ndx and Modify.ndx are kept from one
//     operation to the next, written back as rows change, and built again
//     only when one is missing or stale.
//   Rebuilt: Map.ndx and ModifyTable.ndx are built afresh before each use;
//     which of them an operation leaves behind is the module's IndexFilesLeft.
enum class IndexStyle { Persistent, Rebuilt };

// The operations of a table, as the rebuilt index style names what each
// leaves on disk.
enum TableOperation {
    OP_START_SCAN,
    OP_SEND_ALL,
    OP_SET_DELETED,   // set-to-PC kind 1
    OP_SET_EDITED,    // set-to-PC kind 2
    OP_SET_NEW,       // set-to-PC kind 3
    OP_GET_FROM_PC,
    OP_GET_OK,
    TABLE_OPERATION_COUNT
};

// What an operation of the rebuilt style leaves of an index file: the file
// as the operation before left it (Keep), none, or built on a key field.
enum class IndexFileLeft { Keep, Deleted, OnPDAID, OnModify };
struct IndexFilesLeft {
    IndexFileLeft map;     // Map.ndx (never OnModify)
    IndexFileLeft change;  // ModifyTable.ndx
};

// When both sides changed a record: keep both versions.
//   ReKey: the Outlook item goes back to the handheld as new under a fresh
//     id; a new item takes the handheld's record under its id. An edited
//     record that meets a new-in-Outlook row is re-keyed the same way.
//   Copy: a saved copy keeps the Outlook version and goes to the handheld
//     as new under a fresh id; the item takes the handheld's record and,
//     its edited row kept, goes back as edited. An edited record that meets
//     a new-in-Outlook row is left alone.
//   CopyTakesRecord: the item keeps the Outlook version and, its edited row
//     kept, goes back as edited; a copy takes the handheld's record and goes
//     back as new under a fresh id, its map row with the record's category.
//     An edited record that meets a new-in-Outlook row is left alone.
enum class ConflictWay { ReKey, Copy, CopyTakesRecord };

// What the engine reads from a handheld record block.
struct RecordHead {
    uint32_t id;                   // UNIQUEID
    std::optional<uint16_t> group; // the category the map row keeps; none: left unwritten
};

enum class BuildResult { Built, NotSent };

// The record work of a module. Missing (nullptr in the descriptor) until the
// module's records are built: its set-to-PC and get-from-PC of kinds 2 and 3
// then give 0.
struct RecordFunctions {
    // The head of a record block, or nothing when the block is not a whole
    // record of the table (too short, or lengths that do not fit it).
    // Reads nothing outside the block.
    std::optional<RecordHead> (*read)(std::span<const uint8_t> block);
    // The record of item under id into record. group is the map row's
    // Group (0 when unwritten). NotSent: the item is not sent and its
    // change row goes. The turn gives fresh ids, map and change rows, for a
    // module that makes more items while it builds.
    BuildResult (*build)(Outlook::Item &item, uint32_t id, uint16_t group, StoreTurn &turn,
                         std::vector<uint8_t> &record);
    // Writes a block that read accepted into item and saves it; created is
    // true for an item the engine has just made.
    void (*write)(std::span<const uint8_t> block, Outlook::Item &item, bool created);
    // Whether the item holds what the block says (for a change on both sides).
    bool (*same)(std::span<const uint8_t> block, Outlook::Item &item);
};

struct TableModule {
    uint16_t table;               // SyncTable: 1, 2, 4 or 6; its folder is SyncTableFolderName
    int outlookFolder;            // the default folder (Outlook::DefaultFolder)
    int itemType;                 // CreateItem's type for a new item
    long itemClass;               // Class of the items the record functions work on
    bool onlyItemsOfClass;        // true: only items of itemClass count; false: every item of the folder
    IndexStyle indexStyle;
    const IndexFilesLeft *indexFilesLeft;  // Rebuilt: one entry per TableOperation
    bool startScanMakesMap;       // false: no start scan at all while MapID.dm is missing
    bool getFromPCMakesTables;    // false: get-from-PC gives 0 at once while ModifyTable.dm is missing
    bool sendAllAlwaysWritesCounter;  // false: ID.dat only when the folder held an item
    bool deletionReissuesNew;     // a handheld deletion of an id new in Outlook re-issues it (else nothing)
    bool newRecordYieldsToChange; // a new record whose id has any change row is left alone (result 0);
                                  // else it meets the row as an edited record would
    bool alikeGoesBack;           // both sides changed alike: the item is written from the record and its
                                  // edited row stays (else the row goes and the item is left as it is)
    ConflictWay conflict;
    const RecordFunctions *records;
};

// The module of a table; nullptr for a table the library does not serve.
const TableModule *FindTableModule(uint16_t table);

#endif
