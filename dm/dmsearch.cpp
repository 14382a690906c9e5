// Key search: the records whose value of the master index's first key field
// matches a caller's key: the first, the last, the next after the master's
// position, how many, the rank of one record among them, and the n-th of
// them made current. Results are record numbers, never index positions.
//
// The matches are one run of neighbouring entries in the master; its two
// ends are found by binary search, so every call is logarithmic in the
// number of records.
#include "dm/dmndx.h"

namespace {

// A search under way: the master, how its keys compare, and the key.
struct KeySearch {
    const DMIndex *pMaster;
    DMCompareContext context;
    const void *pKey;
};

// The run of matches among the entries [dwFrom, records): positions
// [dwFirst, dwEnd), empty when the two are equal.
struct KeyRun {
    DWORD dwFirst;
    DWORD dwEnd;
};

// A key the master can be searched with: present, with a positive length,
// and for a number field at least the number's width, since that many
// bytes are read from it.
bool dm_KeyUsable(const DMCS *pDMCS, const void *pKey, long lKeyLength)
{
    const BYTE bType = pDMCS->fDBA[pDMCS->pMasterIndex->wFieldNo1].bFieldType;
    return pKey && lKeyLength > 0 && lKeyLength >= long(dm_KeyWidth(bType));
}

// The master of a database opened with indexes, compared over at most
// DEFAULT_KEY_LENGTH bytes of a text key.
void dm_StartSearch(const DMCS *pDMCS, const void *pKey, long lKeyLength, KeySearch *pSearch)
{
    pSearch->pMaster = pDMCS->pMasterIndex;
    pSearch->pKey = pKey;
    dm_NDXCompareContext(pDMCS, pSearch->pMaster, &pSearch->context);
    pSearch->context.lSearchLength = int32_t(lKeyLength < DEFAULT_KEY_LENGTH ? lKeyLength : DEFAULT_KEY_LENGTH);
}

int dm_CompareAt(const KeySearch *pSearch, DWORD dwPosition)
{
    return DMCompareKey(&pSearch->context, pSearch->pKey, dm_NDXEntry(pSearch->pMaster, dwPosition));
}

// The first position in [dwLow, dwHigh) that the key sorts before
// (fPastMatches) or does not sort after.
DWORD dm_KeyBound(const KeySearch *pSearch, DWORD dwLow, DWORD dwHigh, bool fPastMatches)
{
    while (dwLow < dwHigh) {
        const DWORD dwMid = dwLow + (dwHigh - dwLow) / 2;
        const int iOrder = dm_CompareAt(pSearch, dwMid);
        if (iOrder > 0 || (fPastMatches && iOrder == 0))
            dwLow = dwMid + 1;
        else
            dwHigh = dwMid;
    }
    return dwLow;
}

long dm_NthAt(const DMIndex *pMaster, DWORD dwPosition)
{
    return dm_EntryNth(dm_NDXEntry(pMaster, dwPosition));
}

// The end of every search call: stores the code and checks the engine.
long dm_SearchDone(const DMCS *pDMCS, long lResult)
{
    dm_SetResult(lResult);
    dm_CheckControlBlock();
    if (!dm_BadHandle(pDMCS))
        dm_CheckHandle(pDMCS);
    return lResult;
}

// The refusals DMSearchFirst, DMSearchLast and DMSearchNext share, in their
// order; 0 when the search may go on.
long dm_CheckSearch(DMCS *pDMCS, const void *pKey, long lKeyLength)
{
    if (dm_BadHandle(pDMCS) || !pKey)
        return DMERR_BAD_PARAM;
    dm_SetResult(DMERR_SUCCESS);
    if (!pDMCS->pMasterIndex)
        return DMERR_NO_NDX;
    if (!dm_KeyUsable(pDMCS, pKey, lKeyLength))
        return DMERR_BAD_PARAM;
    return DMERR_SUCCESS;
}

// The run of matches of a checked key among the entries from dwFrom on.
KeyRun dm_SearchRun(const DMCS *pDMCS, const void *pKey, long lKeyLength, DWORD dwFrom)
{
    KeySearch search;
    dm_StartSearch(pDMCS, pKey, lKeyLength, &search);
    const DWORD dwRecords = pDMCS->dhDB.wNumberOfRecords;
    KeyRun run;
    run.dwFirst = dm_KeyBound(&search, dwFrom, dwRecords, false);
    run.dwEnd = dm_KeyBound(&search, run.dwFirst, dwRecords, true);
    return run;
}

// First (fLast false) or last match among the entries from dwFrom on: one
// end of the run, found by one binary search, and a look at the entry there.
long dm_SearchEnds(const DMCS *pDMCS, const void *pKey, long lKeyLength, DWORD dwFrom, bool fLast)
{
    KeySearch search;
    dm_StartSearch(pDMCS, pKey, lKeyLength, &search);
    const DWORD dwRecords = pDMCS->dhDB.wNumberOfRecords;
    const DWORD dwBound = dm_KeyBound(&search, dwFrom, dwRecords, fLast);
    const DWORD dwEnd = fLast ? dwBound : dwBound + 1;
    if (dwEnd <= dwFrom || dwEnd > dwRecords || dm_CompareAt(&search, dwEnd - 1) != 0)
        return DMERR_NOT_FOUND;
    return dm_NthAt(pDMCS->pMasterIndex, dwEnd - 1);
}

// Makes a found record current; the search's failure moves nothing.
long dm_SeekFound(DMCS *pDMCS, long lFound)
{
    if (lFound < 0)
        return lFound;
    const long lResult = DMSeek(pDMCS, lFound, DMSEEK_SET);
    return lResult < 0 ? lResult : lFound;
}

} // namespace

long DMSearchFirst(DMCS *pDMCS, const void *pKey, long lKeyLength)
{
    long lResult = dm_CheckSearch(pDMCS, pKey, lKeyLength);
    if (lResult == DMERR_SUCCESS)
        lResult = dm_SearchEnds(pDMCS, pKey, lKeyLength, 0, false);
    return dm_SearchDone(pDMCS, lResult);
}

long DMSearchLast(DMCS *pDMCS, const void *pKey, long lKeyLength)
{
    long lResult = dm_CheckSearch(pDMCS, pKey, lKeyLength);
    if (lResult == DMERR_SUCCESS)
        lResult = dm_SearchEnds(pDMCS, pKey, lKeyLength, 0, true);
    return dm_SearchDone(pDMCS, lResult);
}

long DMSearchNext(DMCS *pDMCS, const void *pKey, long lKeyLength)
{
    long lResult = dm_CheckSearch(pDMCS, pKey, lKeyLength);
    if (lResult == DMERR_SUCCESS) {
        const int32_t lPosition = pDMCS->pMasterIndex->lIndexRecordPointer;
        lResult = lPosition < 0 ? DMERR_NOT_FOUND
                                : dm_SearchEnds(pDMCS, pKey, lKeyLength, DWORD(lPosition) + 1, false);
    }
    return dm_SearchDone(pDMCS, lResult);
}

WORD DMSearchCount(DMCS *pDMCS, const void *pKey, long lKeyLength)
{
    if (dm_BadHandle(pDMCS)) {
        dm_SearchDone(pDMCS, DMERR_BAD_PARAM);
        return 0;
    }
    dm_SetResult(DMERR_SUCCESS);
    if (!pDMCS->pMasterIndex || !dm_KeyUsable(pDMCS, pKey, lKeyLength)) {
        dm_SearchDone(pDMCS, DMERR_BAD_PARAM);
        return 0;
    }
    const KeyRun run = dm_SearchRun(pDMCS, pKey, lKeyLength, 0);
    dm_SearchDone(pDMCS, run.dwFirst == run.dwEnd ? DMERR_NOT_FOUND : DMERR_SUCCESS);
    return WORD(run.dwEnd - run.dwFirst);
}

long DMSearchNthOfRecord(DMCS *pDMCS, long lRecordNo, const void *pKey, long lKeyLength)
{
    if (dm_BadHandle(pDMCS))
        return dm_SearchDone(pDMCS, DMERR_BAD_PARAM);
    dm_SetResult(DMERR_SUCCESS);
    if (!pDMCS->pMasterIndex)
        return dm_SearchDone(pDMCS, DMERR_NO_NDX);
    const long lRecords = pDMCS->dhDB.wNumberOfRecords;
    if (!dm_KeyUsable(pDMCS, pKey, lKeyLength) || lRecordNo < 0 || lRecordNo > lRecords)
        return dm_SearchDone(pDMCS, DMERR_BAD_PARAM);
    if (lRecords == 0)
        return dm_SearchDone(pDMCS, DMERR_EMPTY);
    if (lRecordNo == lRecords)
        return dm_SearchDone(pDMCS, DMERR_BAD_PARAM);

    KeySearch search;
    dm_StartSearch(pDMCS, pKey, lKeyLength, &search);
    const DWORD dwPosition = dm_NDXPosition(search.pMaster, WORD(lRecordNo));
    if (dm_CompareAt(&search, dwPosition) != 0)
        return dm_SearchDone(pDMCS, DMERR_NOT_FOUND);
    // The run's first match lies at or before the record's entry.
    const DWORD dwFirst = dm_KeyBound(&search, 0, dwPosition, false);
    return dm_SearchDone(pDMCS, long(dwPosition - dwFirst));
}

long DMSeekWithKey(DMCS *pDMCS, long lNth, BYTE bMode, const void *pKey, long lKeyLength)
{
    if (dm_BadHandle(pDMCS))
        return dm_SearchDone(pDMCS, DMERR_BAD_PARAM);
    dm_SetResult(DMERR_SUCCESS);
    if (!pDMCS->pMasterIndex)
        return dm_SearchDone(pDMCS, DMERR_NO_NDX);
    if (!dm_KeyUsable(pDMCS, pKey, lKeyLength))
        return dm_SearchDone(pDMCS, DMERR_BAD_PARAM);

    const KeyRun run = dm_SearchRun(pDMCS, pKey, lKeyLength, 0);
    const long lCount = long(run.dwEnd - run.dwFirst);
    long lPosition = 0;
    if (bMode == DMSEEK_SET) {
        if (lNth < 0)
            return dm_SearchDone(pDMCS, DMERR_BAD_PARAM);
        if (lNth >= lCount)
            return dm_SearchDone(pDMCS, DMERR_NO_RECORD);
        lPosition = long(run.dwFirst) + lNth;
    } else if (bMode == DMSEEK_END) {
        if (lNth > 0)
            return dm_SearchDone(pDMCS, DMERR_BAD_PARAM);
        if (-lNth >= lCount)
            return dm_SearchDone(pDMCS, DMERR_NO_RECORD);
        lPosition = long(run.dwEnd) - 1 + lNth;
    } else {
        return dm_SearchDone(pDMCS, DMERR_BAD_PARAM);
    }
    // The chosen match becomes current, and every index moves to its entry.
    return DMSeekWithNDX(pDMCS, lPosition, DMSEEK_SET);
}

long DMSeekFirstKey(DMCS *pDMCS, const void *pKey, long lKeyLength)
{
    return dm_SeekFound(pDMCS, DMSearchFirst(pDMCS, pKey, lKeyLength));
}

long DMSeekLastKey(DMCS *pDMCS, const void *pKey, long lKeyLength)
{
    return dm_SeekFound(pDMCS, DMSearchLast(pDMCS, pKey, lKeyLength));
}

long DMSeekNextKey(DMCS *pDMCS, const void *pKey, long lKeyLength)
{
    return dm_SeekFound(pDMCS, DMSearchNext(pDMCS, pKey, lKeyLength));
}
