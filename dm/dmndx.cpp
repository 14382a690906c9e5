// The in-memory index: its entry chunks and key buffers, the map from record
// number to position, the comparison context and the upper-bound search that
// insertion and re-sorting share.
#include "dm/dmndx.h"

#include <algorithm>
#include <cstdlib>

WORD &dm_NDXFieldNo(DMIndex *pIndex, int k)
{
    return k == 0 ? pIndex->wFieldNo1 : k == 1 ? pIndex->wFieldNo2 : pIndex->wFieldNo3;
}

BYTE *&dm_NDXKeyData(DMIndex *pIndex, int k)
{
    return k == 0 ? pIndex->hData1 : k == 1 ? pIndex->hData2 : pIndex->hData3;
}

DWORD &dm_NDXKeySize(DMIndex *pIndex, int k)
{
    return k == 0 ? pIndex->dwDataSize1 : k == 1 ? pIndex->dwDataSize2 : pIndex->dwDataSize3;
}

DWORD &dm_NDXKeyAlloc(DMIndex *pIndex, int k)
{
    return k == 0 ? pIndex->dwDataAlloc1 : k == 1 ? pIndex->dwDataAlloc2 : pIndex->dwDataAlloc3;
}

// A quarter more than needed, so that one append at a time stays cheap.
static DWORD WithMargin(DWORD dwNeed)
{
    return dwNeed + dwNeed / 4 + 64;
}

bool dm_NDXReserveKey(DMIndex *pIndex, int k, DWORD dwNeed)
{
    DWORD &dwAlloc = dm_NDXKeyAlloc(pIndex, k);
    if (dwNeed <= dwAlloc && dm_NDXKeyData(pIndex, k))
        return true;
    DWORD dwSize = WithMargin(dwNeed);
    void *pBuffer = dm_NDXKeyData(pIndex, k);
    if (!DMRealloc(&pBuffer, dwSize))
        return false;
    dm_NDXKeyData(pIndex, k) = static_cast<BYTE *>(pBuffer);
    dwAlloc = dwSize;
    return true;
}

bool dm_NDXReserveEntries(DMIndex *pIndex, DWORD dwEntries)
{
    if (dwEntries <= pIndex->dwEntryAlloc && pIndex->ppbChunkA && pIndex->pwSlotA)
        return true;
    const DWORD dwWanted = std::min<DWORD>(WithMargin(dwEntries), DM_MAX_RECORD + 1);
    const DWORD dwChunks = (dwWanted + DM_CHUNK_ENTRIES - 1) / DM_CHUNK_ENTRIES;
    const DWORD dwCount = dwChunks * DM_CHUNK_ENTRIES;
    const DWORD dwWidth = dm_EntryWidth(pIndex->wFields);
    const DWORD dwOldChunks = (pIndex->dwEntryAlloc + DM_CHUNK_ENTRIES - 1) / DM_CHUNK_ENTRIES;
    void *pMap = pIndex->pwSlotA;
    void *pChunks = pIndex->ppbChunkA;
    void *pStarts = pIndex->pwChunkStartA;
    // Each larger array is kept as soon as it is had: larger ones are harmless.
    if (!DMRealloc(&pMap, dwCount * sizeof(WORD)))
        return false;
    pIndex->pwSlotA = static_cast<WORD *>(pMap);
    if (!DMRealloc(&pStarts, dwChunks * sizeof(WORD)))
        return false;
    pIndex->pwChunkStartA = static_cast<WORD *>(pStarts);
    if (!DMRealloc(&pChunks, dwChunks * sizeof(BYTE *)))
        return false;
    pIndex->ppbChunkA = static_cast<BYTE **>(pChunks);
    for (DWORD c = dwOldChunks; c < dwChunks; ++c) {
        pIndex->ppbChunkA[c] = static_cast<BYTE *>(DMAlloc(DM_CHUNK_ENTRIES * dwWidth));
        pIndex->pwChunkStartA[c] = 0;
        if (!pIndex->ppbChunkA[c]) {
            pIndex->dwEntryAlloc = c * DM_CHUNK_ENTRIES;
            return false;
        }
    }
    pIndex->dwEntryAlloc = dwCount;
    return true;
}

void dm_NDXFreeEntries(DMIndex *pIndex)
{
    const DWORD dwChunks = (pIndex->dwEntryAlloc + DM_CHUNK_ENTRIES - 1) / DM_CHUNK_ENTRIES;
    for (DWORD c = 0; pIndex->ppbChunkA && c < dwChunks; ++c)
        std::free(pIndex->ppbChunkA[c]);
    std::free(pIndex->ppbChunkA);
    std::free(pIndex->pwChunkStartA);
    std::free(pIndex->pwSlotA);
    pIndex->ppbChunkA = nullptr;
    pIndex->pwChunkStartA = nullptr;
    pIndex->pwSlotA = nullptr;
    pIndex->dwEntryAlloc = 0;
}

// Copies the entry at one position over the entry at another.
static void CopyEntry(DMIndex *pIndex, DWORD dwTo, DWORD dwFrom)
{
    dm_NDXPlaceEntry(pIndex, dwTo, dm_NDXEntry(pIndex, dwFrom));
}

// Moves dwRun entries of a chunk's ring from place dwFrom to place dwTo and
// notes their new slots.
static void MoveInRing(DMIndex *pIndex, DWORD dwChunk, DWORD dwTo, DWORD dwFrom, DWORD dwRun)
{
    const DWORD dwWidth = dm_EntryWidth(pIndex->wFields);
    BYTE *pb = pIndex->ppbChunkA[dwChunk];
    std::memmove(pb + dwTo * dwWidth, pb + dwFrom * dwWidth, dwRun * dwWidth);
    for (DWORD i = 0; i < dwRun; ++i)
        pIndex->pwSlotA[dm_EntryNth(pb + (dwTo + i) * dwWidth)] = WORD((dwChunk << DM_CHUNK_SHIFT) | (dwTo + i));
}

// Moves dwCount entries of one chunk one slot along its ring: up, from the
// position dwFirst on, or down, onto dwFirst from the position after it. The
// entries move in blocks, split only where the ring wraps.
static void ShiftInChunk(DMIndex *pIndex, DWORD dwFirst, DWORD dwCount, bool fUp)
{
    const DWORD dwMask = DM_CHUNK_ENTRIES - 1;
    const DWORD dwChunk = dwFirst >> DM_CHUNK_SHIFT;
    const DWORD dwStart = pIndex->pwChunkStartA[dwChunk];
    if (fUp) {
        // From the top down; the slot at the ring's end goes to its start alone.
        DWORD dwTop = (dwStart + dwFirst + dwCount - 1) & dwMask;
        for (DWORD dwLeft = dwCount; dwLeft > 0;) {
            const DWORD dwRun = dwTop == dwMask ? 1 : std::min(dwLeft, dwTop + 1);
            const DWORD dwLow = dwTop + 1 - dwRun;
            MoveInRing(pIndex, dwChunk, (dwLow + 1) & dwMask, dwLow, dwRun);
            dwLeft -= dwRun;
            dwTop = (dwLow - 1) & dwMask;
        }
    } else {
        // From the bottom up; the slot at the ring's start goes to its end alone.
        DWORD dwBottom = (dwStart + dwFirst + 1) & dwMask;
        for (DWORD dwLeft = dwCount; dwLeft > 0;) {
            const DWORD dwRun = dwBottom == 0 ? 1 : std::min(dwLeft, DM_CHUNK_ENTRIES - dwBottom);
            MoveInRing(pIndex, dwChunk, (dwBottom - 1) & dwMask, dwBottom, dwRun);
            dwLeft -= dwRun;
            dwBottom = (dwBottom + dwRun) & dwMask;
        }
    }
}

void dm_NDXOpenSlot(DMIndex *pIndex, DWORD dwPosition, DWORD dwCount)
{
    const DWORD dwChunk = dwPosition >> DM_CHUNK_SHIFT;
    // From the last chunk down: each takes the last entry of the one before
    // it in a slot turned to its front.
    for (DWORD c = dwCount >> DM_CHUNK_SHIFT; c > dwChunk; --c) {
        pIndex->pwChunkStartA[c] = WORD((pIndex->pwChunkStartA[c] - 1) & (DM_CHUNK_ENTRIES - 1));
        CopyEntry(pIndex, c << DM_CHUNK_SHIFT, (c << DM_CHUNK_SHIFT) - 1);
    }
    const DWORD dwLast = std::min(dwCount, ((dwChunk + 1) << DM_CHUNK_SHIFT) - 1);
    ShiftInChunk(pIndex, dwPosition, dwLast - dwPosition, true);
}

void dm_NDXCloseSlot(DMIndex *pIndex, DWORD dwPosition, DWORD dwCount)
{
    const DWORD dwChunk = dwPosition >> DM_CHUNK_SHIFT;
    const DWORD dwLast = std::min(dwCount, (dwChunk + 1) << DM_CHUNK_SHIFT) - 1;
    ShiftInChunk(pIndex, dwPosition, dwLast - dwPosition, false);
    // Each chunk behind gives its first entry to the end of the one before
    // it and turns that slot to its own end.
    for (DWORD c = dwChunk + 1; c <= (dwCount - 1) >> DM_CHUNK_SHIFT; ++c) {
        CopyEntry(pIndex, (c << DM_CHUNK_SHIFT) - 1, c << DM_CHUNK_SHIFT);
        pIndex->pwChunkStartA[c] = WORD((pIndex->pwChunkStartA[c] + 1) & (DM_CHUNK_ENTRIES - 1));
    }
}

void dm_NDXCompareContext(const DMCS *pDMCS, const DMIndex *pIndex, DMCompareContext *pContext)
{
    const WORD wFieldNo[DM_MAX_NDX_FIELD] = {pIndex->wFieldNo1, pIndex->wFieldNo2, pIndex->wFieldNo3};
    const BYTE *pbData[DM_MAX_NDX_FIELD] = {pIndex->hData1, pIndex->hData2, pIndex->hData3};
    BYTE bTypes[DM_MAX_NDX_FIELD] = {};
    for (int k = 0; k < DM_MAX_NDX_FIELD; ++k) {
        bool fKey = k < pIndex->wFields;
        if (fKey)
            bTypes[k] = pDMCS->fDBA[wFieldNo[k]].bFieldType;
        pContext->pbFieldData[k] = fKey ? pbData[k] : nullptr;
    }
    pContext->dwFlags = dm_KeyFlags(bTypes, pIndex->wFields);
    pContext->lSearchLength = 0;
}

DWORD dm_NDXUpperBound(const DMCompareContext *pContext, const DMIndex *pIndex, DWORD dwCount,
                       DWORD dwSkip, const void *pKeyEntry)
{
    // Positions count the entries without the skipped one.
    DWORD dwLow = 0, dwHigh = dwCount;
    while (dwLow < dwHigh) {
        DWORD dwMid = dwLow + (dwHigh - dwLow) / 2;
        DWORD dwSlot = dwMid < dwSkip ? dwMid : dwMid + 1;
        if (DMCompareEntry(pContext, pKeyEntry, dm_NDXEntry(pIndex, dwSlot)) < 0)
            dwHigh = dwMid;
        else
            dwLow = dwMid + 1;
    }
    return dwLow;
}

void dm_FreeNDX(DMIndex *pIndex)
{
    if (!pIndex)
        return;
    for (int k = 0; k < DM_MAX_NDX_FIELD; ++k)
        std::free(dm_NDXKeyData(pIndex, k));
    dm_NDXFreeEntries(pIndex);
    std::free(pIndex->szNDXName);
    std::free(pIndex);
}
