// The storage-order key scan: one sequential pass over the .dat, block by
// block in file order, that takes each record's key bytes. Building and
// loading an index both use it; reads go through the scan cache as a
// read-ahead window, which saves a read per block, and every caller has the
// same path without it.
#include "dm/dmndx.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

BYTE *dm_AllocCache(DWORD *pdwCacheSize)
{
    uint64_t qwWanted = *pdwCacheSize;
    *pdwCacheSize = 0;
    if (qwWanted + 1024 > DM_CACHE_LIMIT)
        return nullptr;
    BYTE *pbCache = static_cast<BYTE *>(DMAlloc(DM_CACHE_SIZE));
    if (pbCache)
        *pdwCacheSize = DM_CACHE_SIZE;
    return pbCache;
}

long dm_ReadStorageOrder(DMCS *pDMCS, WORD **ppwNthA, DWORD **ppdwBlockSizeA, DWORD *pdwLargestBlockSize)
{
    const DMRBI *pRBI = nullptr;
    long lResult = dm_CheckedRBI(pDMCS, &pRBI);
    if (lResult >= 0)
        lResult = DMSortRBIByOffset(pDMCS, pRBI, ppwNthA, ppdwBlockSizeA, pdwLargestBlockSize);
    return lResult < 0 ? lResult : 0;
}

bool dm_NDXAllocForScan(const DMCS *pDMCS, DMIndex *pIndex, DWORD dwRecords)
{
    if (!dm_NDXReserveEntries(pIndex, dwRecords))
        return false;
    for (int k = 0; k < pIndex->wFields; ++k) {
        WORD wMax = pDMCS->fDBA[dm_NDXFieldNo(pIndex, k)].wFieldLength;
        DWORD dwPerRecord = wMax < DEFAULT_KEY_LENGTH ? wMax : DEFAULT_KEY_LENGTH;
        if (!dm_NDXReserveKey(pIndex, k, dwPerRecord * dwRecords))
            return false;
    }
    return true;
}

// The dwSize bytes of the .dat at llOffset: the scan walks forwards, so
// every read through the cache fills all of it.
static const BYTE *Slice(const DMCS *pDMCS, DMReadAhead *pReader, int64_t llOffset, DWORD dwSize)
{
    return dm_ReadThrough(pDMCS->fdDAT, pReader, llOffset, dwSize, pReader->dwSize);
}

// Fills the entry of record wNth in one index from its block: the length
// table and field starts are the block's, llBlock its place in the .dat.
static long TakeKeys(const DMCS *pDMCS, DMIndex *pIndex, DMReadAhead *pReader, WORD wNth, int64_t llBlock,
                     const WORD *pwLength, const DWORD *pdwFieldStart)
{
    BYTE *pbEntry = dm_NDXEntryAtSlot(pIndex, pIndex->pwSlotA[wNth]);
    dm_SetEntryNth(pbEntry, wNth);
    for (int k = 0; k < pIndex->wFields; ++k) {
        const WORD wField = dm_NDXFieldNo(pIndex, k);
        const WORD wStored = pwLength[wField];
        const WORD wWidth = dm_KeyWidth(pDMCS->fDBA[wField].bFieldType);
        if (wStored == 0) {
            dm_SetEntryKey(pbEntry, k, 0, DM_ABSENT_OFFSET);
            continue;
        }
        if (wWidth != 0 && wStored != wWidth)
            return DMERR_BAD_FILE;
        const WORD wKey = wStored < DEFAULT_KEY_LENGTH ? wStored : DEFAULT_KEY_LENGTH;
        const BYTE *pbKey = Slice(pDMCS, pReader, llBlock + pdwFieldStart[wField], wKey);
        if (!pbKey)
            return DMERR_BAD_FILE;
        DWORD &dwSize = dm_NDXKeySize(pIndex, k);
        std::memcpy(dm_NDXKeyData(pIndex, k) + dwSize, pbKey, wKey);
        dm_SetEntryKey(pbEntry, k, wKey, dwSize);
        dwSize += wKey;
    }
    return 0;
}

long dm_ScanKeys(const DMCS *pDMCS, DMIndex *const *ppIndexA, WORD wIndexes, const DMStorageOrder *pOrder,
                 BYTE *pbCache, DWORD dwCacheSize)
{
    const WORD wFields = pDMCS->dhDB.wNumberOfFields;
    const DWORD dwRecords = pDMCS->dhDB.wNumberOfRecords;
    const DWORD dwTable = sizeofDMRBH + 2u * wFields;
    DMReadAhead reader = {pbCache, pbCache ? dwCacheSize : 0, 0, 0, -1, {}};
    int64_t llBlock = 0;

    for (DWORD i = 0; i < dwRecords; ++i) {
        const WORD wNth = pOrder->pwNthA[i];
        const BYTE *pbHead = Slice(pDMCS, &reader, llBlock, dwTable);
        if (!pbHead || GetBE32(pbHead) != DMRBH_MAGIC)
            return DMERR_BAD_FILE;

        // The length table is copied out: reading a key may refill the cache.
        WORD wLength[DM_MAX_FIELD];
        DWORD dwFieldStart[DM_MAX_FIELD];
        uint64_t qwUsed = dwTable;
        for (WORD f = 0; f < wFields; ++f) {
            wLength[f] = GetBE16(pbHead + sizeofDMRBH + 2 * f);
            if (wLength[f] > pDMCS->fDBA[f].wFieldLength)
                return DMERR_BAD_FILE;
            dwFieldStart[f] = DWORD(qwUsed);
            qwUsed += wLength[f] + (wLength[f] & 1u);
        }
        if (qwUsed > pOrder->pdwBlockSizeA[i])
            return DMERR_BAD_FILE;
        for (WORD x = 0; x < wIndexes; ++x) {
            long lResult = TakeKeys(pDMCS, ppIndexA[x], &reader, wNth, llBlock, wLength, dwFieldStart);
            if (lResult < 0)
                return lResult;
        }
        llBlock += pOrder->pdwBlockSizeA[i];
    }

    // The buffers were sized for the longest keys; give back what is unused.
    for (WORD x = 0; x < wIndexes; ++x) {
        DMIndex *pIndex = ppIndexA[x];
        for (int k = 0; k < pIndex->wFields; ++k) {
            void *pData = dm_NDXKeyData(pIndex, k);
            if (DMRealloc(&pData, dm_NDXKeySize(pIndex, k))) {
                dm_NDXKeyData(pIndex, k) = static_cast<BYTE *>(pData);
                dm_NDXKeyAlloc(pIndex, k) = dm_NDXKeySize(pIndex, k);
            }
        }
    }
    return 0;
}
