// Opening a database with its index files, choosing the master index, and
// moving through the records in the master's key order.
#include "dm/dmndx.h"

#include <cstdlib>
#include <fcntl.h>

// Loads every listed index file into the handle's slots (wNDXCount stays 0
// until all are in): each file's header and record numbers in list order,
// then the keys of all of them in one pass over the .dat.
static long LoadAll(DMCS *pDMCS, const char **ppszNDXFiles, WORD wNDXCount)
{
    WORD *pwNthA = nullptr;
    DWORD *pdwBlockSizeA = nullptr;
    DMStorageOrder order = {};
    long lResult = 0;
    if (pDMCS->dhDB.wNumberOfRecords > 0) {
        lResult = dm_ReadStorageOrder(pDMCS, &pwNthA, &pdwBlockSizeA, &order.dwLargestBlockSize);
        order.pwNthA = pwNthA;
        order.pdwBlockSizeA = pdwBlockSizeA;
    }
    for (WORD i = 0; i < wNDXCount && lResult == 0; ++i) {
        DMIndex *pIndex = static_cast<DMIndex *>(std::calloc(1, sizeof(DMIndex)));
        if (!pIndex) {
            lResult = DMERR_NO_MEMORY;
            break;
        }
        lResult = dm_LoadNDX(pDMCS, pIndex, ppszNDXFiles[i]);
        if (lResult < 0)
            dm_FreeNDX(pIndex);
        else
            pDMCS->DMIndexA[i] = pIndex;
    }
    if (lResult == 0)
        lResult = dm_LoadKeys(pDMCS, pDMCS->DMIndexA, wNDXCount, &order);
    std::free(pwNthA);
    std::free(pdwBlockSizeA);
    return lResult;
}

DMCS *DMDBOpenWithNDXs(const char *pszDMFile, const char **ppszNDXFiles, WORD wNDXCount)
{
    dm_SetResult(0);
    bool fBad = !pszDMFile || !*pszDMFile || !ppszNDXFiles || wNDXCount == 0 || wNDXCount > DM_MAX_NDXOPENED;
    for (WORD i = 0; !fBad && i < wNDXCount; ++i)
        fBad = !ppszNDXFiles[i] || !*ppszNDXFiles[i];
    if (fBad) {
        dm_SetResult(DMERR_BAD_PARAM);
        return nullptr;
    }

    DMCS *pDMCS = nullptr;
    long lResult = DMOpenDB(pszDMFile, O_RDWR, &pDMCS);
    if (lResult < 0) {
        dm_SetResult(lResult);
        return nullptr;
    }
    lResult = LoadAll(pDMCS, ppszNDXFiles, wNDXCount);
    if (lResult < 0) {
        // Nothing is written back: the indexes go before the database closes.
        for (WORD i = 0; i < wNDXCount; ++i) {
            dm_FreeNDX(pDMCS->DMIndexA[i]);
            pDMCS->DMIndexA[i] = nullptr;
        }
        DMDBClose(pDMCS);
        dm_SetResult(lResult);
        return nullptr;
    }
    pDMCS->wNDXCount = wNDXCount;
    pDMCS->pMasterIndex = pDMCS->DMIndexA[0];
    dm_CheckControlBlock();
    dm_CheckHandle(pDMCS);
    return pDMCS;
}

DMCS *DMDBOpenWithNDX(const char *pszDMFile, const char *pszNDXFile)
{
    const char *ppszNDXFiles[] = {pszNDXFile};
    return DMDBOpenWithNDXs(pszDMFile, ppszNDXFiles, 1);
}

// The common refusals of the index calls; 0 when the call may go on.
static long CheckIndexed(DMCS *pDMCS)
{
    if (dm_BadHandle(pDMCS))
        return DMERR_BAD_PARAM;
    dm_SetResult(0);
    if (!pDMCS->pMasterIndex)
        return DMERR_NO_NDX;
    return 0;
}

// The end of an index call that changed nothing: stores the code.
static long Finish(DMCS *pDMCS, long lResult)
{
    dm_SetResult(lResult < 0 ? lResult : 0);
    dm_CheckControlBlock();
    if (!dm_BadHandle(pDMCS))
        dm_CheckHandle(pDMCS);
    return lResult;
}

// Makes the record of the master's entry at a position current; on any
// failure there is no current record and no index position.
static long MoveTo(DMCS *pDMCS, long lPosition, long lRefusal)
{
    long lResult = lRefusal;
    if (lResult == 0 && (lPosition < 0 || lPosition >= long(pDMCS->dhDB.wNumberOfRecords)))
        lResult = DMERR_NO_RECORD;
    if (lResult == 0) {
        WORD wNth = dm_EntryNth(dm_NDXEntry(pDMCS->pMasterIndex, DWORD(lPosition)));
        lResult = dm_ReadRecord(pDMCS, wNth);
        if (lResult == 0)
            lResult = wNth;
    }
    if (lResult < 0)
        DMResetPointers(pDMCS);
    return Finish(pDMCS, lResult);
}

long DMSetMasterNDX(DMCS *pDMCS, WORD wMasterNDX)
{
    long lResult = CheckIndexed(pDMCS);
    if (lResult == 0 && wMasterNDX >= pDMCS->wNDXCount)
        lResult = DMERR_BAD_PARAM;
    if (lResult == 0)
        pDMCS->pMasterIndex = pDMCS->DMIndexA[wMasterNDX];
    return Finish(pDMCS, lResult);
}

long DMSeekWithNDX(DMCS *pDMCS, long lPosition, BYTE bMode)
{
    long lResult = CheckIndexed(pDMCS);
    if (lResult < 0)
        return Finish(pDMCS, lResult);
    long lBase = 0;
    switch (bMode) {
    case DMSEEK_SET: lBase = 0; break;
    case DMSEEK_CUR: lBase = pDMCS->pMasterIndex->lIndexRecordPointer; break;
    case DMSEEK_END: lBase = long(pDMCS->dhDB.wNumberOfRecords) - 1; break;
    default: lResult = DMERR_BAD_PARAM; break;
    }
    // A sum past the range of long is as far out of range as any.
    long lTarget;
    if (__builtin_add_overflow(lBase, lPosition, &lTarget))
        lTarget = -1;
    return MoveTo(pDMCS, lTarget, lResult);
}

// One step through the master: +1 or -1.
static long Step(DMCS *pDMCS, int iStep)
{
    long lResult = CheckIndexed(pDMCS);
    if (lResult < 0)
        return Finish(pDMCS, lResult);
    const long lPosition = pDMCS->pMasterIndex->lIndexRecordPointer;
    if (pDMCS->dhDB.wNumberOfRecords == 0)
        lResult = DMERR_EMPTY;
    else if (lPosition < 0)
        lResult = DMERR_NO_RECORD;
    else if (iStep > 0 && lPosition + 1 == long(pDMCS->dhDB.wNumberOfRecords))
        lResult = DMERR_END_OF_NDX;
    else if (iStep < 0 && lPosition == 0)
        lResult = DMERR_BEGIN_OF_NDX;
    return MoveTo(pDMCS, lPosition + iStep, lResult);
}

long DMNextWithNDX(DMCS *pDMCS)
{
    return Step(pDMCS, 1);
}

long DMPrevWithNDX(DMCS *pDMCS)
{
    return Step(pDMCS, -1);
}

long DMGetNDXPosition(DMCS *pDMCS, long lRecordNo)
{
    long lResult = CheckIndexed(pDMCS);
    if (lResult == 0 && (lRecordNo < 0 || lRecordNo >= long(pDMCS->dhDB.wNumberOfRecords)))
        lResult = DMERR_BAD_PARAM;
    if (lResult == 0)
        lResult = dm_NDXPosition(pDMCS->pMasterIndex, WORD(lRecordNo));
    return Finish(pDMCS, lResult);
}
