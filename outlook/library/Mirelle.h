/* Mirelle, the Outlook sync library (libMirelle.so): the nine exports the
 * Outlook sync program binds by name at run time, and a function-pointer
 * type for each.
 *
 * A run: MyGetOutlook at the handheld's link request; MySyncStart with the
 * handheld's SyncInfo; per table MySyncSetToPC with the handheld's
 * DeletedTable (kind 1), edited (2) and new (3) records, then
 * MySyncGetFromPC / MySyncGetOK of kind 1, of kind 2 until nothing is left,
 * of kind 3 likewise; MySyncEnd at the end of the run, also after a failed
 * start, a time-out or a cancel. Tables: 1 notes, 2 schedule, 4 to-dos,
 * 6 addresses; any other gives 0. Kinds: 1 deleted, 2 edited, 3 new.
 *
 * Blocks: the library owns the one block it hands out (ResultBuffer); it
 * stays valid until the next MySyncSetToPC, MySyncGetFromPC, MySyncStart or
 * MySyncEnd, and the caller never frees it. A block passed in is copied
 * before the call returns.
 *
 * Threads: every export on the caller's thread, one call at a time; the
 * run's Outlook work stays on the thread that called MySyncStart. After a
 * run the library may end the Outlook host on a thread of its own, which
 * the next MySyncStart or MySyncEnd, or the unload, waits for.
 *
 * No export throws, ends the program or shows a window; a table export
 * outside a run, or given a null pointer, gives 0.
 *
 * Failures: a table export that fails (the store's files or the sync
 * folder's tables failed: an item that could not be saved or deleted, a
 * table that could not be opened or written) gives 0, as a block not
 * applied or nothing to send does, so that a caller that knows only 1 and
 * 0 sees what it always saw. A caller that must not take a block the store
 * could not keep adds MIRELLE_FAILURES_APART to the kind it passes to
 * MySyncSetToPC, MySyncGetFromPC and MySyncGetOK: a failure then gives
 * MIRELLE_FAILED, -1 as a signed byte, as the desktop's own data layer
 * reports one. A value Outlook refuses is no failure: the block is not
 * applied (0), as ever. */
#ifndef OUTLOOK_LIBRARY_MIRELLE_H
#define OUTLOOK_LIBRARY_MIRELLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MIRELLE_API __attribute__((visibility("default")))

/* See Failures above. */
#define MIRELLE_FAILURES_APART 0x100u
#define MIRELLE_FAILED 0xFF

/* Connects to Outlook for a run and readies the tables. syncInfo: the
 * handheld's 62 bytes, read and written in place (the user name at offset 10,
 * 20 bytes, becomes the Outlook user's, cut to 19 bytes on a character
 * boundary, when they differ). 1: another user, every table will be sent in
 * full; 0: the same user, only the changes; -2: Outlook cannot be reached
 * (the run is over; MySyncEnd may still be called). unused is not read. */
MIRELLE_API int32_t MySyncStart(uint8_t *syncInfo, const char *unused);
typedef int32_t (*MySyncStartFunction)(uint8_t *syncInfo, const char *unused);

/* Ends the run (harmless without one): the block freed; once the host has
 * raised the events of the run's own writes, the run lock and then the run
 * marker go (an Outlook edit from then on is noted for the next run);
 * Outlook let go, and Outlook's host ended when MyGetOutlook did not see it
 * running. 1. */
MIRELLE_API uint8_t MySyncEnd(const void *unused);
typedef uint8_t (*MySyncEndFunction)(const void *unused);

/* Applies one block from the handheld (length bytes at block) to a table:
 * kind 1 a DeletedTable, 2 an edited record, 3 a new record. 1 applied; 0 not
 * (a length of 0, a block that is not one of the table's, a new record whose
 * id went to an item new in Outlook), or a failure (see Failures above). A
 * record whose item cannot be saved, or whose fresh id cannot be written,
 * leaves the store and the tables as they were, so the handheld may send it
 * again. */
MIRELLE_API uint8_t MySyncSetToPC(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind);
typedef uint8_t (*MySyncSetToPCFunction)(uint32_t length, const uint8_t *block, uint16_t table, uint32_t kind);

/* The PC's next block of a kind for a table: 1 with its length and address
 * stored; 0 when nothing (more) is to be sent, or a failure (see Failures
 * above). *block always gets the current block's address (null outside a
 * run). */
MIRELLE_API uint8_t MySyncGetFromPC(uint32_t *length, const uint8_t **block, uint16_t table, uint32_t kind);
typedef uint8_t (*MySyncGetFromPCFunction)(uint32_t *length, const uint8_t **block, uint16_t table,
                                           uint32_t kind);

/* The handheld took the last block of that kind: the rows it carried go. 1;
 * on a failure (see Failures above) the rows stay. */
MIRELLE_API uint8_t MySyncGetOK(uint16_t table, uint32_t kind);
typedef uint8_t (*MySyncGetOKFunction)(uint16_t table, uint32_t kind);

/* Every Outlook item of the table becomes new for the handheld. 1; 0 on a
 * failure. */
MIRELLE_API uint8_t MySendAll(uint16_t table);
typedef uint8_t (*MySendAllFunction)(uint16_t table);

/* 1 when Outlook (the host of the configured store) runs now, else 0;
 * remembered for MySyncEnd. */
MIRELLE_API int32_t MyGetOutlook(void);
typedef int32_t (*MyGetOutlookFunction)(void);

/* Ends the host of the configured store: SIGTERM, and SIGKILL when it is
 * still there a second later. Returns once it has ended. */
MIRELLE_API void MyReleaseOutlook(void);
typedef void (*MyReleaseOutlookFunction)(void);

/* Splits the recurring appointments that have exceptions. Nothing outside a
 * run. */
MIRELLE_API void MyCheckScheduleException(void);
typedef void (*MyCheckScheduleExceptionFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
