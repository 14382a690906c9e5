// Inside the DM engine: the control block, the handle and the helpers that
// the engine's units (dm, dmndx, dmsearch, dmpack, dmcompare) share.
// Nothing outside dm/ includes this.
#ifndef DM_DMINT_H
#define DM_DMINT_H

#include "dm/dm.h"

struct DMIndex; // one loaded index: dm/dmndx.h

// The engine's single control block.
struct DMCB {
    DMCS *pDMCSA[DM_MAX_DBOPENED]; // handle slots, NULL when free
    int32_t iDBOpened;             // used slots, 0 to 8
    int32_t lLastError;            // result stored by the last call
};

extern DMCB *gpDMCB;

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
    BYTE *hDataBuffer;              // the current record's values, stored form
    DWORD dwBufferAlloc;            // bytes allocated for hDataBuffer
    DMIndex *DMIndexA[DM_MAX_NDXOPENED];
    DMIndex *pMasterIndex;          // NULL exactly when wNDXCount is 0
    DMField *fDBA;                  // the field table, host order
    char *szDBPath;                 // directory part of the .dm path
    char *szDBFilename;             // file-name part of the .dm path
    DMProgressCallback pfnProgress; // for the next DMPack
    DMDatabaseHeader dhDB;          // the header, host order
};

// One DMRBI entry in host order.
struct DMRBI {
    WORD wPreNth;
    WORD wNextNth;
    DWORD dwOffset;
    DWORD dwBlockSize;
};

// --- dm.cpp: frame, lifecycle, records and blocks ---

// Stores a result as the last error and returns it.
long dm_SetResult(long lResult);
// A handle that is NULL, odd or without DM_MAGIC.
bool dm_BadHandle(const DMCS *pDMCS);
// The engine's invariant check: ends the program with the assertion message
// when a condition that only an engine fault can break does not hold.
void dm_CheckControlBlock(void);
void dm_CheckHandle(const DMCS *pDMCS);

void *DMAlloc(DWORD dwSize);
int DMRealloc(void **ppBuffer, DWORD dwSize);
void DMResetPointers(DMCS *pDMCS);
DWORD DMCalcRecordSize(const WORD *pwLengths, WORD wFields);
long DMWriteHeader(DMCS *pDMCS, BOOL fStamp);
// Reads the whole DMRBI table (host order); the caller frees *ppRBI.
long DMReadRBI(DMCS *pDMCS, DMRBI **ppRBI);
// Record numbers, block sizes and the largest block size in file order;
// the caller frees both arrays.
long DMSortRBIByOffset(DMCS *pDMCS, const DMRBI *pRBI, WORD **ppwNthA, DWORD **ppdwBlockSizeA,
                       DWORD *pdwLargestBlockSize);
// Opens a database for the engine's own use (index builds open read-only).
long DMOpenDB(const char *pszDMFile, int iOpenFlags, DMCS **ppDMCS);
// Makes stored record n current (callers check the range).
long dm_ReadRecord(DMCS *pDMCS, WORD wNth);

// Exact reads and writes at a file position: false on any error or short count.
bool dm_ReadAt(int fd, void *pBuffer, DWORD dwSize, int64_t lOffset);
bool dm_WriteAt(int fd, const void *pBuffer, DWORD dwSize, int64_t lOffset);

// --- dmndx.cpp: index upkeep on record changes and index save at close ---

void dm_NDXSetPosition(DMIndex *pIndex, WORD wRecords, WORD wNth);
long dm_NDXInsertRecord(DMCS *pDMCS, WORD wNth, WORD wTotalRecords, const WORD *pwDataLengthA,
                        const DWORD *pdwDataOffsetA, const BYTE *pbData);
long dm_NDXUpdateField(DMCS *pDMCS, WORD wField, WORD wLength, const void *pData);
long dm_NDXDeleteRecord(DMIndex **ppIndexA, WORD wNDXCount, WORD wNth, WORD wTotalRecords);
// DMDBClose's step for one loaded index: writes it back when its file is
// missing, it changed, or the database changed; then frees it. Returns 0 or
// the code of a failed write.
long dm_CloseNDX(DMCS *pDMCS, DMIndex *pIndex);

#endif
