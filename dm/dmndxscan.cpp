// The storage-order key scan: one sequential pass over the .dat, block by
// block in file order, that takes each record's key bytes. Building and
// loading an index both use it; the read-ahead cache saves a seek and a read
// per block, and every caller has the same path without it.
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

namespace {

// Small slices of the .dat at ascending offsets: from the cache, refilled
// from the slice asked for when it does not hold it, or read one by one.
struct SliceReader {
    int fd;
    BYTE *pbCache;
    DWORD dwCacheSize;
    int64_t llCacheStart;
    DWORD dwCacheValid;
    BYTE bSlice[sizeofDMRBH + 2 * DM_MAX_FIELD];

    // The dwSize bytes at llOffset (at most sizeof bSlice), or NULL when the
    // file does not hold them.
    const BYTE *Get(int64_t llOffset, DWORD dwSize)
    {
        if (!pbCache || dwCacheSize == 0)
            return dm_ReadAt(fd, bSlice, dwSize, llOffset) ? bSlice : nullptr;
        if (llOffset < llCacheStart || llOffset + dwSize > llCacheStart + dwCacheValid) {
            llCacheStart = llOffset;
            dwCacheValid = Fill(llOffset);
            if (dwSize > dwCacheValid)
                return nullptr;
        }
        return pbCache + (llOffset - llCacheStart);
    }

    // Reads as much of the cache as the file holds from llOffset on.
    DWORD Fill(int64_t llOffset) { return dm_ReadUpTo(fd, pbCache, dwCacheSize, llOffset); }
};

} // namespace

// Fills the entry of record wNth in one index from its block: the length
// table and field starts are the block's, llBlock its place in the .dat.
static long TakeKeys(const DMCS *pDMCS, DMIndex *pIndex, SliceReader &reader, WORD wNth, int64_t llBlock,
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
        const BYTE *pbKey = reader.Get(llBlock + pdwFieldStart[wField], wKey);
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
    SliceReader reader{pDMCS->fdDAT, pbCache, dwCacheSize, 0, 0, {}};
    int64_t llBlock = 0;

    for (DWORD i = 0; i < dwRecords; ++i) {
        const WORD wNth = pOrder->pwNthA[i];
        const BYTE *pbHead = reader.Get(llBlock, dwTable);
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
            long lResult = TakeKeys(pDMCS, ppIndexA[x], reader, wNth, llBlock, wLength, dwFieldStart);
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
