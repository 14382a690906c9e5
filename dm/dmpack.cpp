// Pack: gives the dead space inside the .dat blocks back to the file system
// in whole clusters, moving as little data as possible; and the small calls
// around it: the progress callback, the dead-byte count and the .dat size.
//
// Record numbers, block order, field values and the header stamp stay as
// they are, so index files built before a pack still load after it.
#include "dm/dmint.h"
#include "dm/dmndx.h"
#include "platform/byteorder.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One pack under way. Offsets and sizes in pRBI always describe the .dat as
// it stands after the last completed step, so a pack that stops early can
// write them back and leave the two files in agreement.
struct PackState {
    DMCS *pDMCS;
    DMRBI *pRBI;             // the whole table, host order, changed in place
    WORD wRecords;
    int64_t lCluster;        // the unit of removal
    int64_t lDATSize;        // length of the .dat as it stands
    DMReadAhead ahead;       // the .dat through the scan cache, when there is one
};

// The unit in which dead space is given back. Every folder uses the same
// one, so a database packs to the same bytes wherever it lies.
DWORD DMGetClusterSize(const char * /*szDirectory*/)
{
    return DM_CLUSTER_SIZE;
}

// Takes the clusters [first, first + count) out of the file: everything
// behind them moves down by count clusters and the file is shortened. A file
// without that many clusters (a partial last one counts) is refused before
// anything moves.
//
// Where the file system can take a range out of a file in place, it does so,
// without copying the rest of the file; otherwise (or for clusters that
// reach the end of the file) the rest moves down one cluster at a time. Both
// leave the same bytes.
long DMRemoveClusters(int fd, int64_t lFirst, int64_t lCount)
{
    const int64_t C = DM_CLUSTER_SIZE;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return DMERR_BAD_FILE;
    const int64_t lSize = st.st_size;
    const int64_t lClusters = (lSize + C - 1) / C;
    if (lFirst < 0 || lCount <= 0 || lClusters < lFirst + lCount)
        return DMERR_BAD_FILE;
    if ((lFirst + lCount) * C < lSize && fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, lFirst * C, lCount * C) == 0)
        return DMERR_SUCCESS;

    BYTE bCluster[DM_CLUSTER_SIZE];
    for (int64_t k = lFirst + lCount; k < lClusters; k++) {
        const DWORD dwLength = DWORD(lSize - k * C < C ? lSize - k * C : C);
        if (!dm_ReadAt(fd, bCluster, dwLength, k * C))
            return DMERR_BAD_FILE;
        if (!dm_WriteAt(fd, bCluster, dwLength, (k - lCount) * C))
            return DMERR_WRITE;
    }
    if (ftruncate(fd, lSize - lCount * C) != 0)
        return DMERR_WRITE;
    return DMERR_SUCCESS;
}

// Every offset above lStart moves down by lShift.
void DMShiftOffsetsDown(DMRBI *pRBI, WORD wRecords, int64_t lStart, int64_t lShift)
{
    for (WORD n = 0; n < wRecords; n++)
        if (pRBI[n].dwOffset > lStart)
            pRBI[n].dwOffset -= DWORD(lShift);
}

// Every offset from lStart to lStart + lShift inclusive moves up by lShift.
void DMShiftOffsetsUp(DMRBI *pRBI, WORD wRecords, int64_t lStart, int64_t lShift)
{
    for (WORD n = 0; n < wRecords; n++)
        if (pRBI[n].dwOffset >= lStart && pRBI[n].dwOffset <= lStart + lShift)
            pRBI[n].dwOffset += DWORD(lShift);
}

// Copies dwLength bytes inside the .dat (the ranges never overlap here).
long dm_CopyPiece(int fd, BYTE *pbCluster, int64_t lFrom, int64_t lTo, DWORD dwLength)
{
    if (!dm_ReadAt(fd, pbCluster, dwLength, lFrom))
        return DMERR_BAD_FILE;
    if (!dm_WriteAt(fd, pbCluster, dwLength, lTo))
        return DMERR_WRITE;
    return DMERR_SUCCESS;
}

// The magic and length table of the block at dwOffset, through the
// read-ahead window. NULL when the file ends first.
const BYTE *dm_PackBlockHead(PackState *pState, DWORD dwOffset, DWORD dwHeadSize)
{
    if (dwOffset + int64_t(dwHeadSize) > pState->lDATSize)
        return NULL;
    return dm_ReadThrough(pState->pDMCS->fdDAT, &pState->ahead, dwOffset, dwHeadSize, pState->ahead.dwSize);
}

// The used size of the block at pEntry, checked against its block size.
long dm_PackUsedSize(PackState *pState, const DMRBI *pEntry, DWORD *pdwUsed)
{
    const WORD wFields = pState->pDMCS->dhDB.wNumberOfFields;
    const DWORD dwHeadSize = sizeofDMRBH + 2 * DWORD(wFields);
    const BYTE *pbHead = dm_PackBlockHead(pState, pEntry->dwOffset, dwHeadSize);
    if (!pbHead || GetBE32(pbHead) != DMRBH_MAGIC)
        return DMERR_BAD_FILE;
    DWORD dwUsed = dwHeadSize;
    for (WORD f = 0; f < wFields; f++) {
        const DWORD dwLength = GetBE16(pbHead + sizeofDMRBH + 2 * f);
        dwUsed += dwLength + (dwLength & 1);
    }
    if (dwUsed > pEntry->dwBlockSize)
        return DMERR_BAD_FILE;
    *pdwUsed = dwUsed;
    return DMERR_SUCCESS;
}

// Gives back the whole clusters inside the dead space [A, B) of the block at
// pEntry, which is not the last block. When the dead space left outside
// them would exceed a cluster, the smaller of the two partial-cluster pieces
// of data around it is first moved across the gap, so one more cluster comes
// free and every block stays contiguous.
long dm_PackDeadSpace(PackState *pState, DMRBI *pEntry, DWORD dwUsed, BYTE *pbCluster)
{
    DMCS *pDMCS = pState->pDMCS;
    const int64_t C = pState->lCluster;
    const int64_t A = int64_t(pEntry->dwOffset) + dwUsed;
    const int64_t B = int64_t(pEntry->dwOffset) + pEntry->dwBlockSize;
    int64_t m = (A + C - 1) / C;
    const int64_t l = B / C;
    int64_t n = l > m ? l - m : 0;

    const bool fMovePiece = (B - A) - n * C > C;
    const int64_t lHead = m * C - A; // dead bytes before the first boundary
    const int64_t lTail = B - l * C; // dead bytes after the last boundary
    const bool fPieceUp = fMovePiece && lHead > lTail;
    if (fMovePiece)
        n++;
    if (n == 0)
        return DMERR_SUCCESS;
    const int64_t R = n * C;
    if (R > pDMCS->dhDB.lWasteBytes)
        return DMERR_BAD_FILE;

    long lResult = DMERR_SUCCESS;
    if (fPieceUp) {
        // The data in use at the start of the cluster that holds A goes
        // into the tail gap, just behind the clusters that will go.
        lResult = dm_CopyPiece(pDMCS->fdDAT, pbCluster, (m - 1) * C, l * C, DWORD(C - lHead));
        m--;
    } else if (fMovePiece) {
        // The data that follows the dead space in its last cluster goes
        // into the head gap. The file may end before that cluster does.
        const int64_t lPiece = C - lTail < pState->lDATSize - B ? C - lTail : pState->lDATSize - B;
        lResult = dm_CopyPiece(pDMCS->fdDAT, pbCluster, B, m * C - (C - lTail), DWORD(lPiece));
    }
    if (lResult == DMERR_SUCCESS)
        lResult = DMRemoveClusters(pDMCS->fdDAT, m, n);
    if (lResult != DMERR_SUCCESS)
        return lResult;

    // The clusters are gone: bring the table in step with the file.
    if (fPieceUp)
        DMShiftOffsetsUp(pState->pRBI, pState->wRecords, m * C, R);
    DMShiftOffsetsDown(pState->pRBI, pState->wRecords, m * C, R);
    pEntry->dwBlockSize -= DWORD(R);
    pDMCS->dhDB.lWasteBytes -= int32_t(R);
    pState->lDATSize -= R;
    // Everything from B on moved down by exactly R, the read-ahead included.
    pState->ahead.llStart -= R;
    return DMERR_SUCCESS;
}

// The last block keeps no dead space: the file ends where its data ends.
long dm_PackLastBlock(PackState *pState, DMRBI *pEntry, DWORD dwUsed)
{
    DMCS *pDMCS = pState->pDMCS;
    const DWORD dwDead = pEntry->dwBlockSize - dwUsed;
    if (int64_t(dwDead) > pDMCS->dhDB.lWasteBytes)
        return DMERR_BAD_FILE;
    const int64_t lEnd = int64_t(pEntry->dwOffset) + dwUsed;
    if (ftruncate(pDMCS->fdDAT, lEnd) != 0)
        return DMERR_WRITE;
    pEntry->dwBlockSize = dwUsed;
    pDMCS->dhDB.lWasteBytes -= int32_t(dwDead);
    pState->lDATSize = lEnd;
    return DMERR_SUCCESS;
}

// The header (without a new stamp) and the whole table, as they stand.
long dm_PackWriteBack(PackState *pState, BYTE *pbTable)
{
    DMCS *pDMCS = pState->pDMCS;
    // The table is written even when the header is not: it is what says
    // where the moved data now lies.
    const long lResult = DMWriteHeader(pDMCS, FALSE);
    for (WORD n = 0; n < pState->wRecords; n++) {
        BYTE *pb = pbTable + SIZE_DMRBI * n;
        PutBE16(pb, pState->pRBI[n].wPreNth);
        PutBE16(pb + 2, pState->pRBI[n].wNextNth);
        PutBE32(pb + 4, pState->pRBI[n].dwOffset);
        PutBE32(pb + 8, pState->pRBI[n].dwBlockSize);
    }
    if (!dm_WriteAt(pDMCS->fdDB, pbTable, DWORD(SIZE_DMRBI) * pState->wRecords, pDMCS->lOffsetStart))
        return DMERR_WRITE;
    return lResult;
}

// Visits the blocks in file order and packs each; stops at the first
// failure or at the callback's request, and always writes back the header
// and table as they then stand.
long dm_PackBlocks(PackState *pState, const WORD *pwNthA, BYTE *pbCluster, BYTE *pbTable)
{
    DMCS *pDMCS = pState->pDMCS;
    long lResult = DMERR_SUCCESS;
    for (WORD i = 0; i < pState->wRecords && lResult == DMERR_SUCCESS; i++) {
        if (pDMCS->pfnProgress) {
            BOOL fContinue = 1;
            pDMCS->pfnProgress(i, pState->wRecords, &fContinue);
            if (!fContinue)
                break;
        }
        DMRBI *pEntry = &pState->pRBI[pwNthA[i]];
        DWORD dwUsed = 0;
        lResult = dm_PackUsedSize(pState, pEntry, &dwUsed);
        if (lResult != DMERR_SUCCESS)
            break;
        if (i == pState->wRecords - 1)
            lResult = dm_PackLastBlock(pState, pEntry, dwUsed);
        else if (dwUsed < pEntry->dwBlockSize)
            lResult = dm_PackDeadSpace(pState, pEntry, dwUsed, pbCluster);
    }
    const long lWriteBack = dm_PackWriteBack(pState, pbTable);
    return lResult != DMERR_SUCCESS ? lResult : lWriteBack;
}

long dm_Pack(DMCS *pDMCS)
{
    PackState state = {};
    state.pDMCS = pDMCS;
    state.wRecords = pDMCS->dhDB.wNumberOfRecords;
    state.lCluster = DMGetClusterSize(pDMCS->szDBPath);

    struct stat st;
    if (fstat(pDMCS->fdDAT, &st) != 0)
        return DMERR_BAD_FILE;
    state.lDATSize = st.st_size;

    WORD *pwNthA = NULL;
    DWORD *pdwBlockSizeA = NULL;
    DWORD dwLargest = 0;
    BYTE *pbCluster = static_cast<BYTE *>(DMAlloc(DWORD(state.lCluster)));
    BYTE *pbTable = static_cast<BYTE *>(DMAlloc(DWORD(SIZE_DMRBI) * state.wRecords));
    long lResult = pbCluster && pbTable ? DMERR_SUCCESS : DMERR_NO_MEMORY;
    if (lResult == DMERR_SUCCESS)
        lResult = DMReadRBI(pDMCS, &state.pRBI);
    if (lResult == DMERR_SUCCESS)
        lResult = DMSortRBIByOffset(pDMCS, state.pRBI, &pwNthA, &pdwBlockSizeA, &dwLargest);
    // The blocks tile the .dat from offset 0 (the sort checks that); the
    // moves below also need the file to hold the last of them.
    if (lResult == DMERR_SUCCESS) {
        const DMRBI &last = state.pRBI[pwNthA[state.wRecords - 1]];
        if (int64_t(last.dwOffset) + last.dwBlockSize > state.lDATSize)
            lResult = DMERR_BAD_FILE;
    }
    if (lResult == DMERR_SUCCESS) {
        // Two of the largest block must fit; else each header is read alone.
        DWORD dwAheadSize = dwLargest <= DM_CACHE_LIMIT / 2 ? 2 * dwLargest : DM_CACHE_LIMIT;
        state.ahead.pbWindow = dm_AllocCache(&dwAheadSize);
        state.ahead.dwSize = dwAheadSize;
        dm_DropWindow(&state.ahead);
        lResult = dm_PackBlocks(&state, pwNthA, pbCluster, pbTable);
    }

    free(state.ahead.pbWindow);
    free(pwNthA);
    free(pdwBlockSizeA);
    free(state.pRBI);
    free(pbTable);
    free(pbCluster);
    return lResult;
}

} // namespace

long DMPack(DMCS *pDMCS)
{
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    DMResetPointers(pDMCS);
    long lResult = DMERR_SUCCESS;
    if (pDMCS->dhDB.wNumberOfRecords > 0) {
        lResult = dm_Pack(pDMCS);
        dm_ReloadFileState(pDMCS);
    }
    // A callback serves one pack only, whatever came of it.
    pDMCS->pfnProgress = NULL;
    dm_CheckControlBlock();
    dm_CheckHandle(pDMCS);
    return dm_SetResult(lResult);
}

long DMSetProgressCallback(DMCS *pDMCS, DMProgressCallback pfnProgress)
{
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    if (!pfnProgress)
        return DMERR_BAD_PARAM;
    pDMCS->pfnProgress = pfnProgress;
    return dm_SetResult(DMERR_SUCCESS);
}

long DMGetWasteBytes(DMCS *pDMCS)
{
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    return pDMCS->dhDB.lWasteBytes;
}

long DMGetDATSize(DMCS *pDMCS)
{
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    // fstat leaves the file position where it was.
    struct stat st;
    if (fstat(pDMCS->fdDAT, &st) != 0)
        return dm_SetResult(DMERR_BAD_FILE);
    return long(st.st_size);
}
