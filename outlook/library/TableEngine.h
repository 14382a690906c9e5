// The per-table engine of the Outlook sync library: the operations of a sync
// run on one handheld table, driven by the table's module descriptor
// (TableModule.h) over the table's id map and change table (StoreTurn.h).
//
//   start scan   the tables made to agree with the Outlook folder: a mapped
//                item gone becomes a deleted row, an unmapped item a new
//                one under a fresh id
//   send-all     both tables made afresh: every item that counts is new
//   set-to-PC    the handheld's deletions (kind 1, a DeletedTable block) or
//                one edited (2) or new (3) record applied to Outlook
//   get-from-PC  the PC's next block of a kind: the DeletedTable of the
//                deleted rows (1), or the record of the first edited (2) or
//                new (3) row; rows whose item is gone are dropped on the way
//   get-OK       the rows the handheld took are removed
//
// Results are CallResult's numbers (sync/DataResults.h): 1 done; 0 nothing
// to do, or nothing the rules let be done (a block not of the table, a new
// record that gives way to a change in Outlook, a value Outlook refuses);
// -1 failed: the store's files or the tables failed (an item that could not
// be saved or deleted, a table that could not be written or opened). After
// an Outlook error of either kind the operation's turn ends and a line
// saying why goes to standard error. Nothing throws out of these functions.
// One thread: the one that runs the sync.
#ifndef OUTLOOK_LIBRARY_TABLEENGINE_H
#define OUTLOOK_LIBRARY_TABLEENGINE_H

#include "outlook/library/TableModule.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Outlook {
class Application;
class NameSpace;
}

// What the operations work with: the run's Outlook objects and its sync
// folder (the tables lie in their folders below it).
struct SyncConnection {
    Outlook::Application &app;
    Outlook::NameSpace &mapi;
    std::filesystem::path syncFolder;
};

void StartScan(const TableModule &module, const SyncConnection &run);
int SendAll(const TableModule &module, const SyncConnection &run);
int SetToPC(const TableModule &module, const SyncConnection &run, uint32_t kind, std::span<const uint8_t> block);
// A block built replaces result, and length is its size; otherwise result
// is left alone and length set to 0.
int GetFromPC(const TableModule &module, const SyncConnection &run, uint32_t kind, std::vector<uint8_t> &result,
              uint32_t &length);
int GetOK(const TableModule &module, const SyncConnection &run, uint32_t kind);

// Ends the open table turn, if any (at the end of the run). False when its
// files could not all be written back.
bool EndTableTurn();

#endif
