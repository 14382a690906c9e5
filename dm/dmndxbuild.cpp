// Building an index file from a database: DMCreateNDX, DMCreateNDX2 and
// DMCreateNDX3. The build opens the database read-only itself, scans the
// key bytes in storage order, sorts and writes the record numbers. Equal
// keys keep record-number order, so a database always gives the same file.
#include "dm/dmndx.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

template <class Entry>
void SortEntries(BYTE *pbEntries, DWORD dwCount, const DMCompareContext *pContext)
{
    Entry *pEntries = reinterpret_cast<Entry *>(pbEntries);
    std::sort(pEntries, pEntries + dwCount, [pContext](const Entry &a, const Entry &b) {
        int iResult = DMCompareEntry(pContext, &a, &b);
        return iResult != 0 ? iResult < 0 : a.wNth < b.wNth;
    });
}

// Sorts the entries of a fresh index in one array, then puts them back.
bool SortIndex(DMIndex *pIndex, DWORD dwCount, const DMCompareContext *pContext)
{
    const DWORD dwWidth = dm_EntryWidth(pIndex->wFields);
    BYTE *pbEntries = static_cast<BYTE *>(DMAlloc(dwCount * dwWidth));
    if (!pbEntries)
        return false;
    for (DWORD p = 0; p < dwCount; ++p)
        std::memcpy(pbEntries + p * dwWidth, dm_NDXEntry(pIndex, p), dwWidth);
    if (pIndex->wFields == 1)
        SortEntries<OT>(pbEntries, dwCount, pContext);
    else if (pIndex->wFields == 2)
        SortEntries<OT2>(pbEntries, dwCount, pContext);
    else
        SortEntries<OT3>(pbEntries, dwCount, pContext);
    for (DWORD p = 0; p < dwCount; ++p)
        dm_NDXPlaceEntry(pIndex, p, pbEntries + p * dwWidth);
    std::free(pbEntries);
    return true;
}

} // namespace

// The key fields must exist, be of a type that can be a key and differ;
// the index file has room for a database file name of 15 characters.
static long CheckKeyFields(const DMCS *pDMCS, WORD wFields, const WORD *pwFieldNo)
{
    for (WORD k = 0; k < wFields; ++k) {
        if (pwFieldNo[k] >= pDMCS->dhDB.wNumberOfFields)
            return DMERR_BAD_FIELD;
        if (!dm_IsKeyType(pDMCS->fDBA[pwFieldNo[k]].bFieldType))
            return DMERR_BAD_FIELD;
        for (WORD j = 0; j < k; ++j)
            if (pwFieldNo[j] == pwFieldNo[k])
                return DMERR_BAD_FIELD;
    }
    if (std::strlen(pDMCS->szDBFilename) > DMNH_NAME_SIZE - 1)
        return DMERR_BAD_PARAM;
    return 0;
}

// Fills a fresh index with every record's entry in key order.
static long BuildEntries(DMCS *pDMCS, DMIndex *pIndex)
{
    const DWORD dwRecords = pDMCS->dhDB.wNumberOfRecords;
    WORD *pwNthA = nullptr;
    DWORD *pdwBlockSizeA = nullptr;
    DWORD dwLargest = 0;
    long lResult = dm_ReadStorageOrder(pDMCS, &pwNthA, &pdwBlockSizeA, &dwLargest);
    if (lResult == 0 && !dm_NDXAllocForScan(pDMCS, pIndex, dwRecords))
        lResult = DMERR_NO_MEMORY;
    if (lResult == 0) {
        // Entry r describes record r until the sort.
        for (DWORD r = 0; r < dwRecords; ++r)
            pIndex->pwSlotA[r] = WORD(r);
        DMStorageOrder order = {pwNthA, pdwBlockSizeA, dwLargest};
        DWORD dwCacheSize = 2 * dwLargest;
        BYTE *pbCache = dm_AllocCache(&dwCacheSize);
        lResult = dm_ScanKeys(pDMCS, &pIndex, 1, &order, pbCache, dwCacheSize);
        std::free(pbCache);
    }
    std::free(pwNthA);
    std::free(pdwBlockSizeA);
    if (lResult < 0)
        return lResult;

    DMCompareContext context;
    dm_NDXCompareContext(pDMCS, pIndex, &context);
    return SortIndex(pIndex, dwRecords, &context) ? 0 : DMERR_NO_MEMORY;
}

static long BuildInto(DMCS *pDMCS, int fd, WORD wFields, const WORD *pwFieldNo)
{
    DMIndex *pIndex = static_cast<DMIndex *>(std::calloc(1, sizeof(DMIndex)));
    if (!pIndex)
        return DMERR_NO_MEMORY;
    pIndex->wFields = wFields;
    for (WORD k = 0; k < wFields; ++k)
        dm_NDXFieldNo(pIndex, k) = pwFieldNo[k];
    long lResult = 0;
    if (pDMCS->dhDB.wNumberOfRecords > 0)
        lResult = BuildEntries(pDMCS, pIndex);
    if (lResult == 0)
        lResult = dm_WriteNDXFile(fd, pDMCS->szDBFilename, pDMCS->dhDB.wNumberOfRecords, pIndex,
                                  pDMCS->dhDB.wUpdateTime);
    dm_FreeNDX(pIndex);
    return lResult;
}

static long CreateNDX(const char *pszDMFile, const char *pszNDXFile, WORD wFields, const WORD *pwFieldNo)
{
    dm_SetResult(0);
    if (!pszDMFile || !*pszDMFile || !pszNDXFile || !*pszNDXFile)
        return dm_SetResult(DMERR_BAD_PARAM);
    DMCS *pDMCS = nullptr;
    long lResult = DMOpenDB(pszDMFile, O_RDONLY, &pDMCS);
    if (lResult < 0)
        return dm_SetResult(lResult);

    lResult = CheckKeyFields(pDMCS, wFields, pwFieldNo);
    if (lResult == 0) {
        int fd = open(pszNDXFile, O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            lResult = DMERR_CREATE;
        } else {
            lResult = BuildInto(pDMCS, fd, wFields, pwFieldNo);
            if (close(fd) != 0 && lResult == 0)
                lResult = DMERR_WRITE;
            if (lResult < 0)
                unlink(pszNDXFile);
        }
    }
    DMDBClose(pDMCS);
    dm_CheckControlBlock();
    return dm_SetResult(lResult);
}

long DMCreateNDX(const char *pszDMFile, const char *pszNDXFile, WORD wKeyField)
{
    const WORD wFieldNo[] = {wKeyField};
    return CreateNDX(pszDMFile, pszNDXFile, 1, wFieldNo);
}

long DMCreateNDX2(const char *pszDMFile, const char *pszNDXFile, WORD wKeyField1, WORD wKeyField2)
{
    const WORD wFieldNo[] = {wKeyField1, wKeyField2};
    return CreateNDX(pszDMFile, pszNDXFile, 2, wFieldNo);
}

long DMCreateNDX3(const char *pszDMFile, const char *pszNDXFile, WORD wKeyField1, WORD wKeyField2,
                  WORD wKeyField3)
{
    const WORD wFieldNo[] = {wKeyField1, wKeyField2, wKeyField3};
    return CreateNDX(pszDMFile, pszNDXFile, 3, wFieldNo);
}
