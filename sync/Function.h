// The sync data layer of the cable sync program: free functions that the
// link state machine calls during one sync run, over the desktop's files of
// one user (Users.dm and the user's folder in the data folder).
//
// Order within a run: SyncStart once, when the handheld's SyncInfo has
// arrived; then the table operations; SyncEnd once when the run ends, however
// it ends. A table number outside 1 to 6 names no table: every operation
// given one does nothing and reports 0, and so does every operation outside
// a run (before SyncStart, after SyncEnd or a SyncStart that gave -1).
//
// Threads: one run at a time, on the one thread that runs the link (the main
// thread), never two calls at once. SyncStart may show the user dialog and a
// message box, modally, from that thread. The run state (sync/FunctionRun.h)
// is module-level and unlocked.
//
// Results are plain integers; nothing throws and nothing ends the program.
// Every operation opens, uses and closes its databases within the call.
#ifndef SYNC_FUNCTION_H
#define SYNC_FUNCTION_H

#include "Pim/Users/UserList.h"
#include "sync/LinkProtocol.h"

#include <cstdint>

// The SyncInfo's name field is the user dialog's name buffer.
static_assert(SYNC_INFO_NAME_SIZE == USER_NAME_SIZE);

// Starts a run: finds the desktop user the handheld belongs to (adding a
// new user with a folder of its own, or asking in the user dialog when the
// handheld is not the one seen last time or its name cannot name a folder),
// stores syncInfo as the user folder's Sync.Inf and, when everything must be
// sent again, re-keys all six tables (SendAll).
//   1: a new user, or one chosen in the user dialog; the tables are re-keyed.
//   0: a known user and the same handheld as last time (the tables are
//      re-keyed only when the folder holds no Quaylink.ini).
//  -1: no run: the dialog was cancelled, no free folder name was left for a
//      new user, the user list or the user's folder could not be used, or a
//      re-key failed (Quaylink.ini is then removed, so the next run re-keys
//      from the start).
// syncInfo's name field is rewritten when the dialog was shown: the chosen
// user's name, all zeros when it was cancelled. folder receives the user
// folder as Users.dm stores it (code page 936, NUL-terminated; a path only
// through UserFolderPath) on 1 and 0, and is left untouched on -1.
int SyncStart(uint8_t syncInfo[SYNC_INFO_SIZE], char folder[USER_PATH_SIZE]);

// Re-keys a whole table of the run's user: the records get the ids
// 0x80000001, 0x80000002 ... in storage order and category 1 ("Unfiled"),
// the change log holds one NEW_TABLE row per record, ID.dat the last id
// (its word kept), and the categories and type lists go back to their
// defaults. 1 when done; 0 for a table outside 1 to 6, outside a run, or
// when a database, Modify.dm or ID.dat cannot be created, opened or written
// (the table may then be half re-keyed: the next full re-key mends it).
int SendAll(uint16_t table);

// Ends the run: forgets the user folder and frees the block. Always true.
bool SyncEnd();

#endif
