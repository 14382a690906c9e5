// Index upkeep on record changes: a stored record gets an entry at the
// upper bound of its key, an entry whose key field is written moves to the
// upper bound of its new key among the others, a deleted record's entry
// goes and the last record's entry takes its number. Every index keeps its
// position on the current record's entry and its record-to-slot map.
// Memory is reserved before anything changes, so a failure changes nothing.
#include "dm/dmndx.h"

static WORD KeyLength(WORD wLength)
{
    return wLength < DEFAULT_KEY_LENGTH ? wLength : DEFAULT_KEY_LENGTH;
}

// The key field (0 to 2) of an index that a field is, or -1.
static int KeyOf(DMIndex *pIndex, WORD wField)
{
    for (int k = 0; k < pIndex->wFields; ++k)
        if (dm_NDXFieldNo(pIndex, k) == wField)
            return k;
    return -1;
}

// Appends a new value's key bytes to key field k's reserved buffer and
// points the entry's key field k at them (absent for an empty value).
static void TakeKey(DMIndex *pIndex, int k, BYTE *pbEntry, WORD wLength, const BYTE *pbValue)
{
    WORD wKey = KeyLength(wLength);
    if (wKey == 0) {
        dm_SetEntryKey(pbEntry, k, 0, DM_ABSENT_OFFSET);
        return;
    }
    DWORD &dwSize = dm_NDXKeySize(pIndex, k);
    std::memcpy(dm_NDXKeyData(pIndex, k) + dwSize, pbValue, wKey);
    dm_SetEntryKey(pbEntry, k, wKey, dwSize);
    dwSize += wKey;
}

long dm_NDXReserveInsert(DMCS *pDMCS, WORD wTotalRecords, const WORD *pwDataLengthA)
{
    for (WORD i = 0; i < pDMCS->wNDXCount; ++i) {
        DMIndex *pIndex = pDMCS->DMIndexA[i];
        for (int k = 0; k < pIndex->wFields; ++k) {
            WORD wKey = KeyLength(pwDataLengthA[dm_NDXFieldNo(pIndex, k)]);
            if (!dm_NDXReserveKey(pIndex, k, dm_NDXKeySize(pIndex, k) + wKey))
                return DMERR_NO_MEMORY;
        }
        if (!dm_NDXReserveEntries(pIndex, DWORD(wTotalRecords) + 1))
            return DMERR_NO_MEMORY;
    }
    return 0;
}

long dm_NDXInsertRecord(DMCS *pDMCS, WORD wNth, WORD wTotalRecords, const WORD *pwDataLengthA,
                        const DWORD *pdwDataOffsetA, const BYTE *pbData)
{
    long lResult = dm_NDXReserveInsert(pDMCS, wTotalRecords, pwDataLengthA);
    if (lResult < 0)
        return lResult;
    for (WORD i = 0; i < pDMCS->wNDXCount; ++i) {
        DMIndex *pIndex = pDMCS->DMIndexA[i];
        BYTE bEntry[sizeof(OT3)] = {};
        dm_SetEntryNth(bEntry, wNth);
        for (int k = 0; k < pIndex->wFields; ++k) {
            WORD wField = dm_NDXFieldNo(pIndex, k);
            TakeKey(pIndex, k, bEntry, pwDataLengthA[wField], pbData + pdwDataOffsetA[wField]);
        }
        DMCompareContext context;
        dm_NDXCompareContext(pDMCS, pIndex, &context);
        DWORD dwPosition = dm_NDXUpperBound(&context, pIndex, wTotalRecords, wTotalRecords, bEntry);
        dm_NDXOpenSlot(pIndex, dwPosition, wTotalRecords);
        dm_NDXPlaceEntry(pIndex, dwPosition, bEntry);
        pIndex->fModified = 1;
    }
    return 0;
}

// Room for a new key of wLength bytes in every loaded index keyed on the
// field (on any field for DM_NO_FIELD), before any index changes.
static long ReserveKeys(DMCS *pDMCS, WORD wField, WORD wLength)
{
    for (WORD i = 0; i < pDMCS->wNDXCount; ++i) {
        DMIndex *pIndex = pDMCS->DMIndexA[i];
        for (int k = 0; k < pIndex->wFields; ++k) {
            if (wField != DM_NO_FIELD && dm_NDXFieldNo(pIndex, k) != wField)
                continue;
            if (!dm_NDXReserveKey(pIndex, k, dm_NDXKeySize(pIndex, k) + KeyLength(wLength)))
                return DMERR_NO_MEMORY;
        }
    }
    return 0;
}

long dm_NDXReserveKeys(DMCS *pDMCS)
{
    return ReserveKeys(pDMCS, DM_NO_FIELD, DEFAULT_KEY_LENGTH);
}

long dm_NDXUpdateField(DMCS *pDMCS, WORD wField, WORD wLength, const void *pData)
{
    long lResult = ReserveKeys(pDMCS, wField, wLength);
    if (lResult < 0)
        return lResult;
    const DWORD dwOthers = DWORD(pDMCS->dhDB.wNumberOfRecords) - 1;
    for (WORD i = 0; i < pDMCS->wNDXCount; ++i) {
        DMIndex *pIndex = pDMCS->DMIndexA[i];
        int k = KeyOf(pIndex, wField);
        if (k < 0)
            continue;
        DM_ASSERT(pIndex->lIndexRecordPointer >= 0);
        const DWORD dwOld = DWORD(pIndex->lIndexRecordPointer);
        const DWORD dwWidth = dm_EntryWidth(pIndex->wFields);
        BYTE bEntry[sizeof(OT3)];
        std::memcpy(bEntry, dm_NDXEntry(pIndex, dwOld), dwWidth);
        TakeKey(pIndex, k, bEntry, wLength, static_cast<const BYTE *>(pData));

        DMCompareContext context;
        dm_NDXCompareContext(pDMCS, pIndex, &context);
        DWORD dwNew = dm_NDXUpperBound(&context, pIndex, dwOthers, dwOld, bEntry);
        if (dwNew != dwOld) {
            dm_NDXCloseSlot(pIndex, dwOld, dwOthers + 1);
            dm_NDXOpenSlot(pIndex, dwNew, dwOthers);
        }
        dm_NDXPlaceEntry(pIndex, dwNew, bEntry);
        pIndex->lIndexRecordPointer = int32_t(dwNew);
        pIndex->fModified = 1;
    }
    return 0;
}

long dm_NDXDeleteRecord(const DMCS *pDMCS, WORD wNth, WORD wTotalRecords)
{
    for (WORD i = 0; i < pDMCS->wNDXCount; ++i) {
        DMIndex *pIndex = pDMCS->DMIndexA[i];
        // The deleted record is the current one: each index stands on its entry.
        DM_ASSERT(pIndex->lIndexRecordPointer >= 0);
        const DWORD dwPosition = DWORD(pIndex->lIndexRecordPointer);
        DM_ASSERT(dm_EntryNth(dm_NDXEntry(pIndex, dwPosition)) == wNth);
        dm_NDXCloseSlot(pIndex, dwPosition, DWORD(wTotalRecords) + 1);
        if (wNth < wTotalRecords) {
            // The former last record now answers to the deleted number.
            const WORD wSlot = pIndex->pwSlotA[wTotalRecords];
            dm_SetEntryNth(dm_NDXEntryAtSlot(pIndex, wSlot), wNth);
            pIndex->pwSlotA[wNth] = wSlot;
        }
        pIndex->lIndexRecordPointer = -1;
        pIndex->fModified = 1;
    }
    return 0;
}

void dm_NDXSetPosition(const DMCS *pDMCS, DMIndex *pIndex, WORD wNth)
{
    DM_ASSERT(wNth < pDMCS->dhDB.wNumberOfRecords);
    pIndex->lIndexRecordPointer = dm_NDXPosition(pIndex, wNth);
}

void dm_NDXClearPositions(DMCS *pDMCS)
{
    for (WORD i = 0; i < pDMCS->wNDXCount; ++i)
        pDMCS->DMIndexA[i]->lIndexRecordPointer = -1;
}
