// Inside the DM engine: the control block, the handle and the helpers that
// the engine's units (dm, dmndx, dmsearch, dmpack, dmcompare) share.
// Nothing outside dm/ includes this.
#ifndef DM_DMINT_H
#define DM_DMINT_H

#include "dm/dm.h"

#include <ctime>
#include <sys/uio.h>

struct DMIndex; // one loaded index: dm/dmndx.h

// One DMRBI entry in host order.
struct DMRBI {
    WORD wPreNth;
    WORD wNextNth;
    DWORD dwOffset;
    DWORD dwBlockSize;
};

// Bytes of the .dat a walk of the records in storage order reads at a time.
#define DM_READ_AHEAD 65536u

// Most block index entries one change of a record touches.
#define DM_CHANGED_ENTRIES 8

// A window of a file in memory for reads that walk it forwards (the .dat
// in storage order): a slice the window holds comes from it; a slice read
// from where the walk stood fills the window as far as it reaches, any
// other is read alone. Without a window (pbWindow NULL) each slice is read
// into abSlice.
struct DMReadAhead {
    BYTE *pbWindow;
    DWORD dwSize;     // the window's size
    int64_t llStart;  // file offset of pbWindow[0]
    DWORD dwHeld;     // bytes of the file the window holds from there
    int64_t llNext;   // where the walk stands: a read from there reads ahead; -1 none
    BYTE abSlice[sizeofDMRBH + 2 * DM_MAX_FIELD];
};

// The engine's single control block.
struct DMCB {
    DMCS *pDMCSA[DM_MAX_DBOPENED]; // handle slots, NULL when free
    int32_t iDBOpened;             // used slots, 0 to 8
    int32_t lLastError;            // result stored by the last call
};

extern DMCB *gpDMCB;

// How a handle's changes reach the kernel.
enum DMWriteWay {
    DM_WRITES_APART,    // one pwritev after the other
    DM_WRITES_AT_ONCE,  // one io_uring call, where the file system takes the
                        // writes without waiting; else apart
    DM_WRITES_QUEUED,   // one io_uring call; writes that would wait are
                        // handed to the kernel's worker threads
};

// One open database.
struct DMCS {
    WORD wNDXCount;                 // loaded indexes, 0 to 64
    DWORD dwMagic;                  // DM_MAGIC while the handle is valid
    int fdDB;                       // the .dm file
    int fdDAT;                      // the .dat file
    DWORD dwRecordSize;             // padded data size of the current record
    DWORD dwBufferUsed;             // bytes in use in hDataBuffer
    int32_t lLengthTableSize;       // 2 x number of fields
    int32_t lOffsetStart;           // start of the DMRBI table in the .dm
    int32_t lDBRecordStart;         // .dm offset of the current record's DMRBI entry
    int32_t lDATRecordStart;        // .dat offset of the current record's data; -1 when pending
    int32_t lRecordPointer;         // current record; -1 none; = count while one is pending
    BOOL fRecordDirty;              // the current record was written since it became current
    BOOL fDBModified;               // a stamped change since the open
    DWORD *dwOffsetA;               // per field: offset of its value in hDataBuffer
    WORD *wLengthA;                 // per field: length of its value
    BYTE *hDataBuffer;              // the current record's values, stored form and layout
    DMIndex *DMIndexA[DM_MAX_NDXOPENED];
    DMIndex *pMasterIndex;          // NULL exactly when wNDXCount is 0
    DMField *fDBA;                  // the field table, host order
    char *szDBPath;                 // directory part of the .dm path
    char *szDBFilename;             // file-name part of the .dm path
    DMProgressCallback pfnProgress; // for the next DMPack
    DMDatabaseHeader dhDB;          // the header, host order

    // What the files hold, kept so that no call reads it again. Every change
    // is written through before the call returns.
    DMRBI *pRBIA;                   // the record block index, host order
    DWORD dwRBIAlloc;               // entries pRBIA has room for
    WORD awRBIChanged[DM_CHANGED_ENTRIES]; // entries changed in pRBIA, to be written
    DMRBI aRBIBefore[DM_CHANGED_ENTRIES];  // what each of them held before the change
    WORD wRBIChanged;               // how many
    int64_t llDATSize;              // length of the .dat; -1 when it must be asked
    BYTE abHeaderOnDisk[SIZE_DMDATABASEHEADER]; // the header bytes the .dm holds
    BOOL fHeaderKnown;              // abHeaderOnDisk is known to hold them

    DWORD dwBufferAlloc;            // bytes hDataBuffer has room for

    DMReadAhead ahead;              // the .dat as records are read in storage order
    DMWriteWay writeWay;            // how a change's writes go to the kernel
};

// --- dm.cpp: frame, lifecycle, records and blocks ---

// Stores a result's code as the last error (0 for any success) and returns
// the result.
long dm_SetResult(long lResult);
// A handle that is NULL, odd or without DM_MAGIC.
bool dm_BadHandle(const DMCS *pDMCS);
// The engine's invariant check: ends the program with the assertion message
// when a condition that only an engine fault can break does not hold.
void dm_CheckControlBlock(void);
void dm_CheckHandle(const DMCS *pDMCS);
[[noreturn]] void dm_AssertFailed(const char *pszCondition, int iLine);
#define DM_ASSERT(condition) ((condition) ? (void)0 : dm_AssertFailed(#condition, __LINE__))

// Replaces the clock of the update stamp (NULL: the system clock again), so
// that tests can stamp a known moment.
void dm_SetClock(time_t (*pfnNow)(void));

void *DMAlloc(DWORD dwSize);
int DMRealloc(void **ppBuffer, DWORD dwSize);
void DMResetPointers(DMCS *pDMCS);
DWORD DMCalcRecordSize(const WORD *pwLengths, WORD wFields);
long DMWriteHeader(DMCS *pDMCS, BOOL fStamp);
// Reads the whole DMRBI table (host order); the caller frees *ppRBI.
// DMERR_BAD_FILE for a short table or an entry that cannot be sound.
long DMReadRBI(DMCS *pDMCS, DMRBI **ppRBI);
// The handle's copy of the whole table, checked as DMReadRBI checks it.
long dm_CheckedRBI(DMCS *pDMCS, const DMRBI **ppRBI);
// Record numbers, block sizes and the largest block size in file order;
// the caller frees both arrays. DMERR_BAD_FILE when the blocks do not tile
// the .dat from offset 0.
long DMSortRBIByOffset(DMCS *pDMCS, const DMRBI *pRBI, WORD **ppwNthA, DWORD **ppdwBlockSizeA,
                       DWORD *pdwLargestBlockSize);
// Reads the handle's copy of the record block index again and forgets the
// .dat length, after a pack has rewritten both files its own way.
void dm_ReloadFileState(DMCS *pDMCS);
// Opens a database for the engine's own use (index builds open read-only):
// iOpenFlags O_RDWR or O_RDONLY. Stores no result code.
long DMOpenDB(const char *pszDMFile, int iOpenFlags, DMCS **ppDMCS);
// Makes stored record n current (callers check the range) and positions
// every loaded index on it: 0, DMERR_NO_MEMORY or DMERR_BAD_FILE; on
// failure there is no current record.
long dm_ReadRecord(DMCS *pDMCS, WORD wNth);

// --- dmio.cpp: file access ---

// Exact reads and writes at a file position: false on any error or short count.
bool dm_ReadAt(int fd, void *pBuffer, DWORD dwSize, int64_t lOffset);
// Reads at most dwSize bytes, fewer where the file ends first: the count read.
DWORD dm_ReadUpTo(int fd, void *pBuffer, DWORD dwSize, int64_t lOffset);
bool dm_WriteAt(int fd, const void *pBuffer, DWORD dwSize, int64_t lOffset);

// One write: up to two pieces, one after the other, from a place of a file.
struct DMFileWrite {
    int fd;
    int64_t llOffset;
    struct iovec aPieces[2];
    int iPieces;
};

// Writes each write whole, in order, and stops at the first that fails: the
// number written whole. The pieces may be changed on the way. Unless way is
// DM_WRITES_APART, two or more writes go to the kernel in one call,
// linked so that one that fails or falls short stops the rest (io_uring),
// where the kernel takes them (without waiting, for DM_WRITES_AT_ONCE); the
// same writes as one pwritev after the other otherwise, which is also how a
// write the ring left short goes on.
int dm_WriteAll(DMFileWrite *pWrites, int iCount, DMWriteWay way);
// How a database opened now writes: DM_WRITES_APART when the environment
// variable ZELKOR_DM_NO_IO_URING is set (and not "0"), DM_WRITES_QUEUED when
// ZELKOR_DM_IO_URING_WORKERS is, DM_WRITES_AT_ONCE otherwise.
DMWriteWay dm_WriteWayFromEnvironment(void);

// The dwSize bytes of the file at llOffset through the window, or NULL when
// the file does not hold them all. A read that is not a walk's next reads
// at least dwAlone bytes (no more than the window holds).
const BYTE *dm_ReadThrough(int fd, DMReadAhead *pAhead, int64_t llOffset, DWORD dwSize, DWORD dwAlone);
// The window no longer holds the file: it changed.
void dm_DropWindow(DMReadAhead *pAhead);

// --- dmndx.cpp: index upkeep on record changes and index save at close ---

void dm_NDXSetPosition(const DMCS *pDMCS, DMIndex *pIndex, WORD wNth);
// Room in every loaded index for the entry and keys of one more record:
// after it, dm_NDXInsertRecord of that record cannot run out of memory.
long dm_NDXReserveInsert(DMCS *pDMCS, WORD wTotalRecords, const WORD *pwDataLengthA);
long dm_NDXInsertRecord(DMCS *pDMCS, WORD wNth, WORD wTotalRecords, const WORD *pwDataLengthA,
                        const DWORD *pdwDataOffsetA, const BYTE *pbData);
long dm_NDXUpdateField(DMCS *pDMCS, WORD wField, WORD wLength, const void *pData);
// Room in every loaded index for one more key per key field: after it, the
// re-sorts of one record write (each field once) cannot run out of memory.
long dm_NDXReserveKeys(DMCS *pDMCS);
// Removes the entry of record wNth, the current record, from every index
// (each stands on it); when wNth is below
// wTotalRecords, the entry of the former last record (number wTotalRecords)
// then takes the number wNth, as the record itself has.
long dm_NDXDeleteRecord(const DMCS *pDMCS, WORD wNth, WORD wTotalRecords);
// Sets the position of every loaded index to -1 (no current record).
void dm_NDXClearPositions(DMCS *pDMCS);
// DMDBClose's step for one loaded index: writes it back when its file is
// missing, it changed, or the database changed; then frees it. Returns 0 or
// the code of a failed write.
long dm_CloseNDX(DMCS *pDMCS, DMIndex *pIndex);

#endif
