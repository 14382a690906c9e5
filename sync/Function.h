// The sync data layer of the cable sync program: the operations that the
// link state machine calls during one sync run, over the desktop's files of
// one user (Users.dm and the user's folder in the data folder).
//
// The free functions below work on the current run (CurrentRun) and give the
// numbers the link reports; a caller that owns its runs calls the same
// operations on its own SyncRun (sync/SyncRun.h), whose results are those of
// sync/DataResults.h with the same numbers.
//
// Order within a run: SyncStart once, when the handheld's SyncInfo has
// arrived; then the table operations; SyncEnd once when the run ends, however
// it ends. A table number outside 1 to 6 names no table: every operation
// given one does nothing and reports 0, and so does every operation outside
// a run (before SyncStart, after SyncEnd or a SyncStart that gave -1).
//
// Threads: one run at a time, on the one thread that runs the link (the main
// thread), never two calls at once. SyncStart may ask the run's UserChooser
// (sync/UserChooser.h) which user the handheld belongs to, or tell it a
// message; the data layer shows nothing itself.
//
// Results are plain integers; nothing throws and nothing ends the program.
// Within one table's turn (from its first call until its new records are all
// sent, or a call for another table, a failed call, SyncEnd) the table and
// its change log stay open with their index files, so that the cost per
// record does not grow with the table (sync/TableTurn.h); when the turn
// ends, the files hold what closing them after every call would have left,
// and no index file is left.
#ifndef SYNC_FUNCTION_H
#define SYNC_FUNCTION_H

#include "Pim/Users/UserList.h"
#include "sync/LinkProtocol.h"
#include "sync/SyncRun.h"

#include <cstdint>

// The SyncInfo's name field holds what the user list's Name field holds.
static_assert(SYNC_INFO_NAME_SIZE == USER_NAME_SIZE);

// The run the functions below work on: one for the process, no chooser
// until one is set on it.
SyncRun &CurrentRun();

// Starts a run: finds the desktop user the handheld belongs to (adding a
// new user with a folder of its own, or asking the run's UserChooser when
// the handheld is not the one seen last time or its name cannot name a
// folder; no chooser counts as no choice), stores syncInfo as the user
// folder's Sync.Inf and, when everything must be sent again, re-keys all six
// tables (SendAll).
//   1: a new user, or one chosen; the tables are re-keyed.
//   0: a known user and the same handheld as last time (the tables are
//      re-keyed only when the folder holds no Quaylink.ini).
//  -1: no run: no user was chosen, no free folder name was left for a
//      new user, the user list or the user's folder could not be used, or a
//      re-key failed (Quaylink.ini is then removed, so the next run re-keys
//      from the start).
// syncInfo's name field is rewritten when the chooser was asked: the chosen
// user's name, all zeros when none was chosen. folder receives the user
// folder as Users.dm stores it (code page 936, NUL-terminated; a path only
// through UserFolderPath) on 1 and 0, and is left untouched on -1. When no
// folder name is left for a new user, the chooser is told so.
inline int SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE])
{
    return int(CurrentRun().SyncStart(syncInfo, folder));
}

// Re-keys a whole table of the run's user: the records get the ids
// 0x80000001, 0x80000002 ... in storage order and category 1 ("Unfiled"),
// the change log holds one NEW_TABLE row per record, ID.dat the last id
// (its word kept), and the categories and type lists go back to their
// defaults. 1 when done; 0 for a table outside 1 to 6, outside a run, or
// when a database, Modify.dm or ID.dat cannot be created, opened or written
// (the table may then be half re-keyed: the next full re-key mends it).
inline int SendAll(uint16_t table)
{
    return CurrentRun().SendAll(table) == CallResult::Done ? 1 : 0;
}

// Stores one block the handheld sent for a table (1 to 6): its DeletedTable
// (kind DELETED_TABLE), an edited record or a new record (EDITED_TABLE,
// NEW_TABLE: a whole-record image as the engine stores it, numbers
// big-endian), settling conflicts with the PC's own changes since the last
// sync, which the module's change log Modify.dm lists. block holds length
// bytes; it is first copied into the run's BlockBuffer.
//   1: handled.
//   0: nothing stored, and sending the block again could not help: an
//      unknown kind or table, no run, an image that does not fit the table's
//      schema, a record whose change-log row is of no known kind.
//  -1: the PC could not store what it should have (the table's turn ends):
//      a folder, database, Modify.dm, ID.dat, list file or index that
//      cannot be made, opened or written, no PC id left (ID.dat at
//      0xFFFFFFFF), a table holding 65,535 records. Whatever was checked before the first change leaves every
//      file as it was; the handheld keeps its change and sends it again in a
//      later run, and storing it again gives what storing it once gives.
// Index files built for the table's turn are gone when the turn ends.
//
// Both sides changed a record differently (or the handheld's new record has
// an id the PC made a record of since): both versions stay, the handheld's
// under its id, the PC's under a fresh one logged as new (ID.dat's counter
// plus 1, written at once; a missing or damaged counter restarts above the
// highest PC-made id of the table). The same change on both sides, or a
// deletion on both, only removes the PC's row.
inline int SyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind)
{
    return int(CurrentRun().SyncSetToPC(length, block, table, kind));
}

// The three kinds of SyncSetToPC, on the block in the BlockBuffer (length
// bytes of it). ApplyDeletedTable: the handheld's deleted ids, then its
// type lists (Cus.typ, Pay.typ, Currency.typ of the expense table,
// Custitle.typ of the address table) and its categories (Group.grp; a
// category changed or removed takes the PC's records of it to "Unfiled").
inline int ApplyDeletedTable(uint32_t length, uint16_t table)
{
    return int(CurrentRun().ApplyDeletedTable(length, table));
}
inline int ApplyEditedRecord(uint32_t length, uint16_t table)
{
    return int(CurrentRun().ApplyEditedRecord(length, table));
}
inline int ApplyNewRecord(uint32_t length, uint16_t table)
{
    return int(CurrentRun().ApplyNewRecord(length, table));
}

// Gives the next block the PC sends for a table (1 to 6), of a kind:
// DELETED_TABLE (BuildDeletedTable), EDITED_TABLE or NEW_TABLE
// (NextChangedRecord). 1: *block points to *length bytes in the BlockBuffer,
// valid until the next call into the data layer (the caller copies it to
// send it again). 0: nothing (more) of that kind, or no run, or a table or
// kind unknown. -1: the change log, the table or a list cannot be read or
// opened. *block is set in every case; *length as each kind says. The kind
// NEW_TABLE giving 0 ends the table's turn.
inline int SyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind)
{
    return int(CurrentRun().SyncGetFromPC(length, block, table, kind));
}

// The handheld acknowledged the last block of that kind for the table: its
// change-log rows go (packed when the turn ends). For kinds 2 and 3 the row
// of the record sent; for kind 1 the DELETED_TABLE rows of exactly the ids
// the block carried (none after a lists block, so the deletions pending then
// go in a later run). 1 when rows were removed; 0 when none (no such block
// handed out, or its rows are gone), also for no run, no change log or an
// unknown table or kind; -1 when the change log cannot be opened or changed.
// Frees the block.
inline int SyncGetOK(uint16_t table, uint32_t kind)
{
    return int(CurrentRun().SyncGetOK(table, kind));
}

// The PC's DeletedTable of a table, built into the BlockBuffer from a fresh
// look at Modify.dm (nothing of the table stays open after it). The table's
// categories and type lists are read, or written with the sync program's
// defaults when missing (tables with categories only). A GROUP_TABLE row
// makes the block carry the lists and is consumed: categories (and custom
// titles) for notes, to-dos and addresses; expense types 36-39, payment
// types 9-12, currencies 33-36 and categories for expenses; nothing for the
// schedule and e-mail tables (0, *length untouched). Without one, the block
// carries the ids of the DELETED_TABLE rows in log order: 1; none: 0 and
// *length 0. No Modify.dm: 0, *length untouched. -1 when the log or a list
// cannot be read or written.
inline int BuildDeletedTable(uint32_t *length, uint16_t table)
{
    return int(CurrentRun().BuildDeletedTable(length, table));
}

// The next edited (kind 2) or new (kind 3) record of the table's change
// log, in log order, as its whole image in the handheld's byte order: 1. A
// row whose record is missing or held twice is removed, and the call gives 0
// (*length untouched); the next call gives the next row. No row of the kind:
// 0 and *length 0; no table or no Modify.dm: 0. A failed index build or open
// is reported as a failed assertion and gives -1.
inline int NextChangedRecord(uint32_t *length, uint16_t table, uint32_t kind)
{
    return int(CurrentRun().NextChangedRecord(length, table, kind));
}

// Ends the run: ends the open table turn, forgets the user folder and what
// was handed out, and frees the block. Always true.
inline bool SyncEnd()
{
    CurrentRun().SyncEnd();
    return true;
}

#endif
