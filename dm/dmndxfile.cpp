// The .ndx file: writing its header and record numbers, loading it for an
// open database (with the checks that refuse a stale, foreign or damaged
// file), saving a loaded index at close, and deleting the file.
#include "dm/dmndx.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The header bytes of an index file (SIZE_DMNH_BASE + 2 x key fields).
static void PutHeader(BYTE *pbHeader, const char *pszDBFileName, WORD wRecords, const DMIndex *pIndex,
                      const WORD *pwStamp)
{
    std::memset(pbHeader, 0, SIZE_DMNH_BASE + 2u * pIndex->wFields);
    PutBE16(pbHeader, DMNH_MAGIC);
    size_t nName = strnlen(pszDBFileName, DMNH_NAME_SIZE - 1);
    std::memcpy(pbHeader + DMNH_OFFSET_NAME, pszDBFileName, nName);
    PutBE16(pbHeader + DMNH_OFFSET_RECORDS, wRecords);
    PutBE16(pbHeader + DMNH_OFFSET_FIELDS, pIndex->wFields);
    for (int i = 0; i < 6; ++i)
        PutBE16(pbHeader + DMNH_OFFSET_STAMP + 2 * i, pwStamp[i]);
    const WORD wFieldNo[DM_MAX_NDX_FIELD] = {pIndex->wFieldNo1, pIndex->wFieldNo2, pIndex->wFieldNo3};
    for (int k = 0; k < pIndex->wFields; ++k)
        PutBE16(pbHeader + DMNH_OFFSET_FIELDNO + 2 * k, wFieldNo[k]);
}

long dm_WriteNDXFile(int fd, const char *pszDBFileName, WORD wRecords, const DMIndex *pIndex,
                     const WORD *pwStamp)
{
    const DWORD dwHeader = SIZE_DMNH_BASE + 2u * pIndex->wFields;
    const DWORD dwSize = dwHeader + 2u * wRecords;
    BYTE *pbFile = static_cast<BYTE *>(DMAlloc(dwSize));
    if (!pbFile)
        return DMERR_NO_MEMORY;
    PutHeader(pbFile, pszDBFileName, wRecords, pIndex, pwStamp);
    for (DWORD i = 0; i < wRecords; ++i)
        PutBE16(pbFile + dwHeader + 2 * i, dm_EntryNth(dm_NDXEntry(pIndex, i)));
    bool fWritten = dm_WriteAt(fd, pbFile, dwSize, 0) && ftruncate(fd, dwSize) == 0;
    std::free(pbFile);
    return fWritten ? 0 : DMERR_WRITE;
}

// Equal names with ASCII letters folded, whatever the locale says of the
// other bytes (names may be code page 936).
static bool SameNameAnyCase(const char *psz1, const char *psz2)
{
    for (;; ++psz1, ++psz2) {
        char c1 = *psz1 >= 'A' && *psz1 <= 'Z' ? char(*psz1 + 32) : *psz1;
        char c2 = *psz2 >= 'A' && *psz2 <= 'Z' ? char(*psz2 + 32) : *psz2;
        if (c1 != c2)
            return false;
        if (c1 == 0)
            return true;
    }
}

// Gives back what a failed load took, so the opener can free the descriptor.
static long LoadFailed(DMIndex *pIndex, long lResult)
{
    for (int k = 0; k < DM_MAX_NDX_FIELD; ++k) {
        std::free(dm_NDXKeyData(pIndex, k));
        dm_NDXKeyData(pIndex, k) = nullptr;
        dm_NDXKeySize(pIndex, k) = 0;
        dm_NDXKeyAlloc(pIndex, k) = 0;
    }
    dm_NDXFreeEntries(pIndex);
    std::free(pIndex->szNDXName);
    pIndex->szNDXName = nullptr;
    return lResult;
}

// The header checks, in the order that decides which code a file gets.
static long CheckHeader(const DMCS *pDMCS, int fd, DMIndex *pIndex)
{
    BYTE bHeader[SIZE_DMNH_BASE + 2 * DM_MAX_NDX_FIELD];
    const WORD wRecords = pDMCS->dhDB.wNumberOfRecords;
    if (!dm_ReadAt(fd, bHeader, SIZE_DMNH_BASE + 2, 0))
        return DMERR_NDX_STALE;
    if (GetBE16(bHeader) != DMNH_MAGIC)
        return DMERR_NDX_BAD_FILE;
    char szName[DMNH_NAME_SIZE];
    std::memcpy(szName, bHeader + DMNH_OFFSET_NAME, DMNH_NAME_SIZE);
    if (!memchr(szName, 0, DMNH_NAME_SIZE) || !SameNameAnyCase(szName, pDMCS->szDBFilename))
        return DMERR_NDX_STALE;
    const WORD wFields = GetBE16(bHeader + DMNH_OFFSET_FIELDS);
    if (wFields < 1 || wFields > DM_MAX_NDX_FIELD)
        return DMERR_NDX_STALE;
    if (GetBE16(bHeader + DMNH_OFFSET_RECORDS) != wRecords)
        return DMERR_NDX_BAD_FILE;
    for (int i = 0; i < 6; ++i)
        if (GetBE16(bHeader + DMNH_OFFSET_STAMP + 2 * i) != pDMCS->dhDB.wUpdateTime[i])
            return DMERR_NDX_BAD_FILE;
    struct stat st;
    const DWORD dwHeader = SIZE_DMNH_BASE + 2u * wFields;
    if (fstat(fd, &st) != 0 || st.st_size != off_t(dwHeader) + 2 * off_t(wRecords))
        return DMERR_NDX_STALE;
    if (!dm_ReadAt(fd, bHeader, dwHeader, 0))
        return DMERR_NDX_STALE;

    pIndex->wFields = wFields;
    for (int k = 0; k < wFields; ++k) {
        const WORD wField = GetBE16(bHeader + DMNH_OFFSET_FIELDNO + 2 * k);
        if (wField >= pDMCS->dhDB.wNumberOfFields)
            return DMERR_NDX_STALE;
        if (!dm_IsKeyType(pDMCS->fDBA[wField].bFieldType))
            return DMERR_BAD_FIELD;
        dm_NDXFieldNo(pIndex, k) = wField;
    }
    return 0;
}

// Reads the record numbers into the slot map (a fresh index's slots are its
// positions), refusing any list that is not each record exactly once.
static long ReadRecordNumbers(const DMCS *pDMCS, int fd, DMIndex *pIndex)
{
    const DWORD dwRecords = pDMCS->dhDB.wNumberOfRecords;
    const DWORD dwHeader = SIZE_DMNH_BASE + 2u * pIndex->wFields;
    BYTE *pbNumbers = static_cast<BYTE *>(DMAlloc(2 * dwRecords));
    if (!pbNumbers)
        return DMERR_NO_MEMORY;
    long lResult = dm_ReadAt(fd, pbNumbers, 2 * dwRecords, dwHeader) ? 0 : DMERR_NDX_STALE;
    std::memset(pIndex->pwSlotA, 0xFF, dwRecords * sizeof(WORD));
    for (DWORD i = 0; i < dwRecords && lResult == 0; ++i) {
        WORD wNth = GetBE16(pbNumbers + 2 * i);
        if (wNth >= dwRecords || pIndex->pwSlotA[wNth] != 0xFFFF)
            lResult = DMERR_NDX_STALE;
        else
            pIndex->pwSlotA[wNth] = WORD(i);
    }
    std::free(pbNumbers);
    return lResult;
}

static long LoadOpened(DMCS *pDMCS, int fd, DMIndex *pIndex)
{
    long lResult = CheckHeader(pDMCS, fd, pIndex);
    if (lResult < 0)
        return lResult;
    const DWORD dwRecords = pDMCS->dhDB.wNumberOfRecords;
    if (!dm_NDXAllocForScan(pDMCS, pIndex, dwRecords))
        return DMERR_NO_MEMORY;
    return dwRecords == 0 ? 0 : ReadRecordNumbers(pDMCS, fd, pIndex);
}

long dm_LoadNDX(DMCS *pDMCS, DMIndex *pIndex, const char *pszNDXFile)
{
    pIndex->lIndexRecordPointer = -1;
    int fd = open(pszNDXFile, O_RDONLY);
    if (fd < 0)
        return DMERR_NO_NDX;
    pIndex->szNDXName = strdup(pszNDXFile);
    long lResult = pIndex->szNDXName ? LoadOpened(pDMCS, fd, pIndex) : DMERR_NO_MEMORY;
    close(fd);
    return lResult < 0 ? LoadFailed(pIndex, lResult) : 0;
}

// An index lists every record once and in key order. Record numbers that are
// each record once but in another order (the file of another table of the
// same name, count and stamp, or of other key fields) would make searches
// miss and upkeep place entries wrongly.
static bool InKeyOrder(const DMCS *pDMCS, const DMIndex *pIndex)
{
    DMCompareContext context;
    dm_NDXCompareContext(pDMCS, pIndex, &context);
    for (DWORD p = 1; p < pDMCS->dhDB.wNumberOfRecords; ++p)
        if (DMCompareEntry(&context, dm_NDXEntry(pIndex, p - 1), dm_NDXEntry(pIndex, p)) > 0)
            return false;
    return true;
}

long dm_LoadKeys(const DMCS *pDMCS, DMIndex *const *ppIndexA, WORD wIndexes, const DMStorageOrder *pOrder)
{
    if (pDMCS->dhDB.wNumberOfRecords == 0)
        return 0;
    DWORD dwCacheSize = 2 * pOrder->dwLargestBlockSize;
    BYTE *pbCache = dm_AllocCache(&dwCacheSize);
    long lResult = dm_ScanKeys(pDMCS, ppIndexA, wIndexes, pOrder, pbCache, dwCacheSize);
    std::free(pbCache);
    for (WORD x = 0; x < wIndexes && lResult == 0; ++x)
        if (!InKeyOrder(pDMCS, ppIndexA[x]))
            lResult = DMERR_NDX_STALE;
    return lResult;
}

// After a failed save nothing under the index's name may pass the load
// checks with wrong record numbers: remove it, or failing that empty it.
static void DiscardIndexFile(const char *pszName)
{
    if (unlink(pszName) == 0 || errno == ENOENT)
        return;
    int fd = open(pszName, O_WRONLY | O_TRUNC);
    if (fd >= 0)
        close(fd);
}

long dm_SaveNDX(const char *pszDBFileName, DMIndex *pIndex, WORD wRecords, const WORD *pwStamp)
{
    static const char kSuffix[] = ".XXXXXX";
    size_t nName = std::strlen(pIndex->szNDXName);
    char *pszTemp = static_cast<char *>(DMAlloc(DWORD(nName + sizeof kSuffix)));
    if (!pszTemp) {
        DiscardIndexFile(pIndex->szNDXName);
        return DMERR_NO_MEMORY;
    }
    std::memcpy(pszTemp, pIndex->szNDXName, nName);
    std::memcpy(pszTemp + nName, kSuffix, sizeof kSuffix);

    // A temporary beside the file, renamed over it once complete, so that a
    // failed write never leaves a half-written index under its name.
    long lResult = 0;
    int fd = mkstemp(pszTemp);
    if (fd < 0) {
        lResult = DMERR_NO_NDX;
    } else {
        lResult = dm_WriteNDXFile(fd, pszDBFileName, wRecords, pIndex, pwStamp);
        if (close(fd) != 0 && lResult == 0)
            lResult = DMERR_WRITE;
        if (lResult == 0 && rename(pszTemp, pIndex->szNDXName) != 0)
            lResult = DMERR_WRITE;
        if (lResult < 0)
            unlink(pszTemp);
    }
    std::free(pszTemp);
    if (lResult < 0)
        DiscardIndexFile(pIndex->szNDXName);
    else
        pIndex->fModified = 0;
    return lResult;
}

long dm_CloseNDX(DMCS *pDMCS, DMIndex *pIndex)
{
    int fd = open(pIndex->szNDXName, O_RDONLY);
    bool fExists = fd >= 0;
    if (fExists)
        close(fd);
    long lResult = 0;
    if (!fExists || pIndex->fModified || pDMCS->fDBModified)
        lResult = dm_SaveNDX(pDMCS->szDBFilename, pIndex, pDMCS->dhDB.wNumberOfRecords,
                             pDMCS->dhDB.wUpdateTime);
    dm_FreeNDX(pIndex);
    return lResult;
}

long DMDeleteNDX(const char *pszNDXFile)
{
    dm_CheckControlBlock();
    if (!pszNDXFile || !*pszNDXFile || unlink(pszNDXFile) != 0)
        return dm_SetResult(DMERR_BAD_PARAM);
    return dm_SetResult(0);
}
