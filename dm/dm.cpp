// The DM engine's frame and record layer: the .dm and .dat file formats, the
// control block and handles, database create, open, close and delete, the
// current record with its reads and writes, and the placement of record
// blocks in the .dat file.
#include "dm/dmint.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

static DMCB gDMCB;
DMCB *gpDMCB = &gDMCB;

static DMAssertReporter gpfnAssertReporter;
static time_t (*gpfnNow)(void);

// A database path is kept in buffers of 256 bytes.
#define DM_MAX_PATH 255
// Offsets in the .dat are handled as signed 32-bit numbers.
#define DM_MAX_DAT_OFFSET 0x7FFFFFFF

// ---------------------------------------------------------------------------
// Results, invariant checks, memory

long dm_SetResult(long lResult)
{
    gpDMCB->lLastError = lResult < 0 ? int32_t(lResult) : DMERR_SUCCESS;
    return lResult;
}

bool dm_BadHandle(const DMCS *pDMCS)
{
    if (!pDMCS || (reinterpret_cast<uintptr_t>(pDMCS) & 1))
        return true;
    // Only a pointer the engine handed out and has not freed is looked into.
    for (DMCS *pSlot : gpDMCB->pDMCSA)
        if (pSlot == pDMCS)
            return pDMCS->dwMagic != DM_MAGIC;
    return true;
}

void DMSetAssertReporter(DMAssertReporter pfnReporter) { gpfnAssertReporter = pfnReporter; }

void dm_AssertFailed(const char *pszCondition, int iLine)
{
    char szMessage[512];
    snprintf(szMessage, sizeof szMessage, "Assertion failed: %s, file dm, line %d", pszCondition, iLine);
    if (gpfnAssertReporter)
        gpfnAssertReporter(szMessage);
    fprintf(stderr, "%s\n", szMessage);
    fflush(stderr);
    abort();
}

void dm_CheckControlBlock(void)
{
    DM_ASSERT(gpDMCB->iDBOpened >= 0 && gpDMCB->iDBOpened <= DM_MAX_DBOPENED);
}

void dm_CheckHandle(const DMCS *pDMCS)
{
    DM_ASSERT(pDMCS->fdDB >= 0);
    DM_ASSERT(pDMCS->fdDAT >= 0);
    DM_ASSERT(pDMCS->hDataBuffer);
    DM_ASSERT(pDMCS->fDBA);
    DM_ASSERT(pDMCS->pRBIA);
    DM_ASSERT(pDMCS->wRBIChanged == 0);
    DM_ASSERT(pDMCS->szDBPath);
    DM_ASSERT(pDMCS->szDBFilename);
    DM_ASSERT(pDMCS->wLengthA);
    DM_ASSERT(pDMCS->dwOffsetA);
    DM_ASSERT(pDMCS->dhDB.bIsBigEndian);
    DM_ASSERT(pDMCS->dwMagic == DM_MAGIC);
    DM_ASSERT(pDMCS->lDBRecordStart >= 0 && (pDMCS->lDBRecordStart & 1) == 0);
    DM_ASSERT(pDMCS->lOffsetStart >= 64 && (pDMCS->lOffsetStart & 1) == 0);
    DM_ASSERT(pDMCS->lLengthTableSize > 0 && (pDMCS->lLengthTableSize & 1) == 0);
    DM_ASSERT(pDMCS->dhDB.lWasteBytes >= 0 && (pDMCS->dhDB.lWasteBytes & 1) == 0);
    DM_ASSERT(pDMCS->dhDB.wNumberOfFields >= 1 && pDMCS->dhDB.wNumberOfFields <= DM_MAX_FIELD);
    DM_ASSERT(pDMCS->wNDXCount <= DM_MAX_NDXOPENED);
    DM_ASSERT(pDMCS->dwRecordSize <= DM_RECORD_MAX_SIZE);
    DM_ASSERT((pDMCS->wNDXCount == 0) == (pDMCS->pMasterIndex == nullptr));
    DM_ASSERT(pDMCS->lRecordPointer <= pDMCS->dhDB.wNumberOfRecords);
}

void *DMAlloc(DWORD dwSize) { return malloc(dwSize ? dwSize : 1); }

int DMRealloc(void **ppBuffer, DWORD dwSize)
{
    void *p = realloc(*ppBuffer, dwSize ? dwSize : 1);
    if (!p)
        return 0;
    *ppBuffer = p;
    return 1;
}

// ---------------------------------------------------------------------------
// File formats: header, field table, record block index, lengths

static void dm_HeaderToFile(const DMDatabaseHeader &h, BYTE *pb)
{
    PutBE16(pb, h.wMagic);
    PutBE16(pb + 2, h.wNumberOfFields);
    PutBE16(pb + 4, h.wNumberOfRecords);
    PutBE16(pb + 6, h.wLastNth);
    pb[8] = h.bReserved8[0];
    pb[9] = h.bReserved8[1];
    pb[10] = h.bIsBigEndian;
    pb[11] = h.bReserved11;
    PutBE32(pb + 12, uint32_t(h.lWasteBytes));
    pb[16] = h.bUpdateYear;
    pb[17] = h.bUpdateMonth;
    pb[18] = h.bUpdateDay;
    pb[19] = h.bReserved19;
    for (int i = 0; i < 6; ++i)
        PutBE16(pb + 20 + 2 * i, h.wUpdateTime[i]);
}

static void dm_HeaderFromFile(const BYTE *pb, DMDatabaseHeader &h)
{
    h.wMagic = GetBE16(pb);
    h.wNumberOfFields = GetBE16(pb + 2);
    h.wNumberOfRecords = GetBE16(pb + 4);
    h.wLastNth = GetBE16(pb + 6);
    h.bReserved8[0] = pb[8];
    h.bReserved8[1] = pb[9];
    h.bIsBigEndian = pb[10];
    h.bReserved11 = pb[11];
    h.lWasteBytes = int32_t(GetBE32(pb + 12));
    h.bUpdateYear = pb[16];
    h.bUpdateMonth = pb[17];
    h.bUpdateDay = pb[18];
    h.bReserved19 = pb[19];
    for (int i = 0; i < 6; ++i)
        h.wUpdateTime[i] = GetBE16(pb + 20 + 2 * i);
}

static void dm_FieldToFile(const DMField &f, BYTE *pb)
{
    memcpy(pb, f.szFieldName, sizeof f.szFieldName);
    pb[29] = f.bFieldType;
    PutBE16(pb + 30, f.wFieldLength);
}

static void dm_FieldFromFile(const BYTE *pb, DMField &f)
{
    memcpy(f.szFieldName, pb, sizeof f.szFieldName);
    f.bFieldType = pb[29];
    f.wFieldLength = GetBE16(pb + 30);
}

static void dm_RBIToFile(const DMRBI &r, BYTE *pb)
{
    PutBE16(pb, r.wPreNth);
    PutBE16(pb + 2, r.wNextNth);
    PutBE32(pb + 4, r.dwOffset);
    PutBE32(pb + 8, r.dwBlockSize);
}

static void dm_RBIFromFile(const BYTE *pb, DMRBI &r)
{
    r.wPreNth = GetBE16(pb);
    r.wNextNth = GetBE16(pb + 2);
    r.dwOffset = GetBE32(pb + 4);
    r.dwBlockSize = GetBE32(pb + 8);
}

static DWORD dm_Padded(DWORD dwLength) { return dwLength + (dwLength & 1); }

// Each field's offset in the stored layout (when pdwOffsets is given) and
// the padded data size. At most 64 x 65536, so 32 bits hold it.
static DWORD dm_Layout(const WORD *pwLengths, DWORD *pdwOffsets, WORD wFields)
{
    DWORD dwSize = 0;
    for (WORD i = 0; i < wFields; ++i) {
        if (pdwOffsets)
            pdwOffsets[i] = dwSize;
        dwSize += dm_Padded(pwLengths[i]);
    }
    return dwSize;
}

DWORD DMCalcRecordSize(const WORD *pwLengths, WORD wFields) { return dm_Layout(pwLengths, nullptr, wFields); }

static bool dm_IsNumber(BYTE bType) { return bType <= DM_FIELD_TYPE_LONG; }

static DWORD dm_NumberWidth(BYTE bType)
{
    return bType == DM_FIELD_TYPE_USHORT || bType == DM_FIELD_TYPE_SHORT ? 2 : 4;
}

static uint16_t dm_HostWord(const BYTE *pb)
{
    uint16_t w;
    memcpy(&w, pb, sizeof w);
    return w;
}

// Turns a stored value into host order or back, in place. Only a number of
// its full width has a byte order; anything else stays as it is.
static void dm_ConvertValue(BYTE bType, BYTE *pb, DWORD dwLength, bool fToHost)
{
    if (!dm_IsNumber(bType) || dwLength != dm_NumberWidth(bType))
        return;
    if (dwLength == 2) {
        uint16_t w;
        if (fToHost) {
            w = GetBE16(pb);
            memcpy(pb, &w, 2);
        } else {
            memcpy(&w, pb, 2);
            PutBE16(pb, w);
        }
    } else {
        uint32_t dw;
        if (fToHost) {
            dw = GetBE32(pb);
            memcpy(pb, &dw, 4);
        } else {
            memcpy(&dw, pb, 4);
            PutBE32(pb, dw);
        }
    }
}

// ---------------------------------------------------------------------------
// Names and the update stamp

// 0 for a usable .dm name, else DMERR_BAD_PARAM.
static long dm_CheckDMName(const char *pszName)
{
    if (!pszName)
        return DMERR_BAD_PARAM;
    size_t n = strnlen(pszName, DM_MAX_PATH + 1);
    if (n < 4 || n > DM_MAX_PATH || pszName[n - 3] != '.' || (pszName[n - 2] | 0x20) != 'd' ||
        (pszName[n - 1] | 0x20) != 'm')
        return DMERR_BAD_PARAM;
    return 0;
}

// The .dat name of a checked .dm name: an upper-case D after the last dot
// gives DAT, anything else dat.
static void dm_DATName(const char *pszDMFile, char *pszDATFile)
{
    size_t n = strlen(pszDMFile);
    memcpy(pszDATFile, pszDMFile, n - 2);
    memcpy(pszDATFile + n - 2, pszDMFile[n - 2] == 'D' ? "DAT" : "dat", 4);
}

// Where the file-name part of a path begins: after the last separator.
static size_t dm_FileNameStart(const char *pszPath)
{
    size_t nStart = 0;
    for (size_t i = 0; pszPath[i]; ++i)
        if (pszPath[i] == '/' || pszPath[i] == '\\')
            nStart = i + 1;
    return nStart;
}

void dm_SetClock(time_t (*pfnNow)(void)) { gpfnNow = pfnNow; }

// The six stamp words (second, minute, hour, day, month 0-11, full year) and,
// when asked for, the three date bytes, from one reading of the local time.
static void DMGetStamp(DMDatabaseHeader &h, bool fDateBytes)
{
    time_t tNow = gpfnNow ? gpfnNow() : time(nullptr);
    struct tm tmNow = {};
    localtime_r(&tNow, &tmNow);
    int iYear = tmNow.tm_year + 1900;
    h.wUpdateTime[0] = WORD(tmNow.tm_sec);
    h.wUpdateTime[1] = WORD(tmNow.tm_min);
    h.wUpdateTime[2] = WORD(tmNow.tm_hour);
    h.wUpdateTime[3] = WORD(tmNow.tm_mday);
    h.wUpdateTime[4] = WORD(tmNow.tm_mon);
    h.wUpdateTime[5] = WORD(iYear);
    if (fDateBytes) {
        h.bUpdateYear = BYTE(iYear);
        h.bUpdateMonth = BYTE(tmNow.tm_mon + 1);
        h.bUpdateDay = BYTE(tmNow.tm_mday);
    }
}

// Stamps the header when asked to and gives its bytes as the .dm holds them;
// false when the .dm holds those bytes already.
static bool dm_HeaderBytes(DMCS *pDMCS, BOOL fStamp, BYTE *pb)
{
    if (fStamp) {
        DMGetStamp(pDMCS->dhDB, true);
        pDMCS->fDBModified = TRUE;
    }
    dm_HeaderToFile(pDMCS->dhDB, pb);
    return !pDMCS->fHeaderKnown || memcmp(pb, pDMCS->abHeaderOnDisk, SIZE_DMDATABASEHEADER) != 0;
}

// After a write of the header: what the .dm now holds, or that it is not known.
static void dm_HeaderWritten(DMCS *pDMCS, const BYTE *pb, bool fWritten)
{
    pDMCS->fHeaderKnown = fWritten;
    if (fWritten)
        memcpy(pDMCS->abHeaderOnDisk, pb, SIZE_DMDATABASEHEADER);
}

long DMWriteHeader(DMCS *pDMCS, BOOL fStamp)
{
    BYTE ab[SIZE_DMDATABASEHEADER];
    if (!dm_HeaderBytes(pDMCS, fStamp, ab))
        return DMERR_SUCCESS;
    const bool fWritten = dm_WriteAt(pDMCS->fdDB, ab, sizeof ab, 0);
    dm_HeaderWritten(pDMCS, ab, fWritten);
    return fWritten ? DMERR_SUCCESS : DMERR_WRITE;
}

// ---------------------------------------------------------------------------
// The record block index

static WORD dm_Fields(const DMCS *pDMCS) { return pDMCS->dhDB.wNumberOfFields; }
static WORD dm_Records(const DMCS *pDMCS) { return pDMCS->dhDB.wNumberOfRecords; }
static int64_t dm_EntryPlace(const DMCS *pDMCS, DWORD dwNth) { return pDMCS->lOffsetStart + int64_t(SIZE_DMRBI) * dwNth; }

// An entry a sound database can hold: neighbours that exist, an even place
// and size that lie below 2 GiB, and room for the block's fixed part.
static bool dm_EntryIsSound(const DMCS *pDMCS, const DMRBI &r)
{
    WORD wRecords = dm_Records(pDMCS);
    return r.wPreNth < wRecords && r.wNextNth < wRecords && (r.dwOffset & 1) == 0 && (r.dwBlockSize & 1) == 0 &&
           r.dwBlockSize >= DWORD(sizeofDMRBH + pDMCS->lLengthTableSize) &&
           uint64_t(r.dwOffset) + r.dwBlockSize <= DM_MAX_DAT_OFFSET;
}

// Room in the handle's table for dwEntries entries; false without memory.
static bool dm_ReserveRBI(DMCS *pDMCS, DWORD dwEntries)
{
    if (pDMCS->pRBIA && dwEntries <= pDMCS->dwRBIAlloc)
        return true;
    // A margin, so that a run of appends grows the table now and then only.
    DWORD dwCount = dwEntries + dwEntries / 4 + 64;
    void *p = pDMCS->pRBIA;
    if (!DMRealloc(&p, dwCount * DWORD(sizeof(DMRBI))))
        return false;
    pDMCS->pRBIA = static_cast<DMRBI *>(p);
    pDMCS->dwRBIAlloc = dwCount;
    return true;
}

// Reads entries [dwFirst, dwFirst + dwCount) of the table from the .dm. An
// entry the file does not give becomes one that no check accepts, as it
// would have been refused when read from the file.
static bool dm_ReloadEntries(DMCS *pDMCS, DWORD dwFirst, DWORD dwCount)
{
    static_assert(sizeof(DMRBI) == SIZE_DMRBI, "entries are read in place");
    BYTE *pb = reinterpret_cast<BYTE *>(pDMCS->pRBIA + dwFirst);
    const DWORD dwRead = dm_ReadUpTo(pDMCS->fdDB, pb, dwCount * SIZE_DMRBI, dm_EntryPlace(pDMCS, dwFirst));
    const DWORD dwWhole = dwRead / SIZE_DMRBI;
    memset(pb + dwWhole * SIZE_DMRBI, 0, (dwCount - dwWhole) * SIZE_DMRBI);
    for (DWORD i = 0; i < dwWhole; ++i) {
        BYTE ab[SIZE_DMRBI];
        memcpy(ab, pb + SIZE_DMRBI * i, sizeof ab);
        dm_RBIFromFile(ab, pDMCS->pRBIA[dwFirst + i]);
    }
    return dwWhole == dwCount;
}

void dm_ReloadFileState(DMCS *pDMCS)
{
    dm_ReloadEntries(pDMCS, 0, dm_Records(pDMCS));
    pDMCS->llDATSize = -1;
    dm_DropWindow(&pDMCS->ahead);
}

static long dm_ReadEntry(DMCS *pDMCS, WORD wNth, DMRBI *pEntry)
{
    DM_ASSERT(wNth < dm_Records(pDMCS));
    *pEntry = pDMCS->pRBIA[wNth];
    return dm_EntryIsSound(pDMCS, *pEntry) ? DMERR_SUCCESS : DMERR_BAD_FILE;
}

// Changes entry wNth in the handle's table; the change it belongs to writes
// it (dm_ChangeEntries), or puts it back.
static void dm_SetEntry(DMCS *pDMCS, WORD wNth, const DMRBI &entry)
{
    bool fListed = false;
    for (WORD i = 0; i < pDMCS->wRBIChanged && !fListed; ++i)
        fListed = pDMCS->awRBIChanged[i] == wNth;
    if (!fListed) {
        DM_ASSERT(pDMCS->wRBIChanged < DM_CHANGED_ENTRIES);
        pDMCS->aRBIBefore[pDMCS->wRBIChanged] = pDMCS->pRBIA[wNth];
        pDMCS->awRBIChanged[pDMCS->wRBIChanged++] = wNth;
    }
    pDMCS->pRBIA[wNth] = entry;
}

long DMReadRBI(DMCS *pDMCS, DMRBI **ppRBI)
{
    static_assert(sizeof(DMRBI) == SIZE_DMRBI, "the table is read in place");
    *ppRBI = nullptr;
    DWORD dwRecords = dm_Records(pDMCS);
    DMRBI *pRBI = static_cast<DMRBI *>(DMAlloc(dwRecords * SIZE_DMRBI));
    if (!pRBI)
        return DMERR_NO_MEMORY;
    if (!dm_ReadAt(pDMCS->fdDB, pRBI, dwRecords * SIZE_DMRBI, pDMCS->lOffsetStart)) {
        free(pRBI);
        return DMERR_BAD_FILE;
    }
    for (DWORD i = 0; i < dwRecords; ++i) {
        BYTE ab[SIZE_DMRBI];
        memcpy(ab, &pRBI[i], sizeof ab);
        dm_RBIFromFile(ab, pRBI[i]);
        if (!dm_EntryIsSound(pDMCS, pRBI[i])) {
            free(pRBI);
            return DMERR_BAD_FILE;
        }
    }
    *ppRBI = pRBI;
    return DMERR_SUCCESS;
}

long dm_CheckedRBI(DMCS *pDMCS, const DMRBI **ppRBI)
{
    *ppRBI = nullptr;
    for (WORD i = 0; i < dm_Records(pDMCS); ++i)
        if (!dm_EntryIsSound(pDMCS, pDMCS->pRBIA[i]))
            return DMERR_BAD_FILE;
    *ppRBI = pDMCS->pRBIA;
    return DMERR_SUCCESS;
}

long DMSortRBIByOffset(DMCS *pDMCS, const DMRBI *pRBI, WORD **ppwNthA, DWORD **ppdwBlockSizeA,
                       DWORD *pdwLargestBlockSize)
{
    *ppwNthA = nullptr;
    *ppdwBlockSizeA = nullptr;
    *pdwLargestBlockSize = 0;
    DWORD dwRecords = dm_Records(pDMCS);
    // Offset and record number in one number each, so that a plain sort of
    // numbers orders the blocks; blocks often lie in order already.
    uint64_t *pqwKeys = static_cast<uint64_t *>(DMAlloc(dwRecords * sizeof(uint64_t)));
    WORD *pwNthA = static_cast<WORD *>(DMAlloc(dwRecords * sizeof(WORD)));
    DWORD *pdwSizeA = static_cast<DWORD *>(DMAlloc(dwRecords * sizeof(DWORD)));
    long lResult = pqwKeys && pwNthA && pdwSizeA ? DMERR_SUCCESS : DMERR_NO_MEMORY;
    if (lResult == DMERR_SUCCESS) {
        for (DWORD i = 0; i < dwRecords; ++i)
            pqwKeys[i] = uint64_t(pRBI[i].dwOffset) << 16 | i;
        if (!std::is_sorted(pqwKeys, pqwKeys + dwRecords))
            std::sort(pqwKeys, pqwKeys + dwRecords);
        DWORD dwExpected = 0;
        for (DWORD i = 0; i < dwRecords && lResult == DMERR_SUCCESS; ++i) {
            const WORD wNth = WORD(pqwKeys[i]);
            const DWORD dwBlockSize = pRBI[wNth].dwBlockSize;
            if (pRBI[wNth].dwOffset != dwExpected)
                lResult = DMERR_BAD_FILE;
            dwExpected += dwBlockSize;
            pwNthA[i] = wNth;
            pdwSizeA[i] = dwBlockSize;
            if (dwBlockSize > *pdwLargestBlockSize)
                *pdwLargestBlockSize = dwBlockSize;
        }
    }
    free(pqwKeys);
    if (lResult < 0) {
        free(pwNthA);
        free(pdwSizeA);
        *pdwLargestBlockSize = 0;
        return lResult;
    }
    *ppwNthA = pwNthA;
    *ppdwBlockSizeA = pdwSizeA;
    return DMERR_SUCCESS;
}

// Where the blocks end: the end of the last one, 0 without records. What the
// .dat may hold behind it (left by an append cut short) belongs to no block.
static DWORD dm_BlocksEnd(const DMCS *pDMCS)
{
    if (dm_Records(pDMCS) == 0)
        return 0;
    const DMRBI &last = pDMCS->pRBIA[pDMCS->dhDB.wLastNth];
    return last.dwOffset + last.dwBlockSize;
}

// Makes the .dat end where its blocks end, before a block goes there: bytes
// left behind the last block would otherwise lie between two blocks. A .dat
// that ends before its blocks do is damaged.
static long dm_EndDATAt(DMCS *pDMCS, DWORD dwEnd)
{
    if (pDMCS->llDATSize < 0) {
        struct stat st;
        if (fstat(pDMCS->fdDAT, &st) != 0)
            return DMERR_BAD_FILE;
        pDMCS->llDATSize = st.st_size;
    }
    if (pDMCS->llDATSize < dwEnd)
        return DMERR_BAD_FILE;
    if (pDMCS->llDATSize > dwEnd) {
        dm_DropWindow(&pDMCS->ahead);
        if (ftruncate(pDMCS->fdDAT, dwEnd) != 0) {
            pDMCS->llDATSize = -1;
            return DMERR_WRITE;
        }
        pDMCS->llDATSize = dwEnd;
    }
    return DMERR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Changes: the writes that make one change of a database reach the files
// together, in the order block, copied block, entries, header; when one of
// them fails, the files and the handle are put back as they were before.

// Changed entries this close go out in one write, with the ones between.
#define DM_ENTRY_GAP 32
// A change writes a block, a block copied down, its entries in runs, its header.
#define DM_CHANGE_WRITES (3 + DM_CHANGED_ENTRIES)

namespace {

struct DMChange {
    DMFileWrite aWrites[DM_CHANGE_WRITES];
    int iWrites;
    WORD awRunFirst[DM_CHANGE_WRITES]; // per write: the first entry it holds,
    WORD awRunCount[DM_CHANGE_WRITES]; // and how many (0: it holds none)
    BYTE abBlockHead[sizeofDMRBH + 2 * DM_MAX_FIELD];
    BYTE abEntries[SIZE_DMRBI * (1 + DM_ENTRY_GAP * (DM_CHANGED_ENTRIES - 1))];
    DWORD dwEntryBytes;                // bytes used in abEntries
    BYTE abHeader[SIZE_DMDATABASEHEADER];
    int iHeaderWrite;                  // the header's write, -1 when none
    int64_t llDATEnd;                  // where the change's block writes end in the .dat
    bool fWholeTable;                  // the change rewrites the whole table (its before is the file)
    // The used part of the block copied to offset 0 (the first block unlinked):
    BYTE *pbCopy;
    DWORD dwCopy;
    DWORD dwCopyFrom;
    // What the change may overwrite in place: the current record's block, at
    // this .dat offset (-1: none), as the record buffer holds it.
    int64_t llRecordBlock;
    // The header, the modified flag and the blocks' end before the change.
    DMDatabaseHeader dhBefore;
    BOOL fModifiedBefore;
    DWORD dwBlocksEndBefore;
};

} // namespace

static void dm_BeginChange(DMChange *pChange, DMCS *pDMCS)
{
    DM_ASSERT(pDMCS->wRBIChanged == 0);
    dm_DropWindow(&pDMCS->ahead);
    pChange->iWrites = 0;
    pChange->dwEntryBytes = 0;
    pChange->iHeaderWrite = -1;
    pChange->llDATEnd = 0;
    pChange->fWholeTable = false;
    pChange->pbCopy = nullptr;
    pChange->dwCopy = 0;
    pChange->dwCopyFrom = 0;
    pChange->llRecordBlock = -1;
    pChange->dhBefore = pDMCS->dhDB;
    pChange->fModifiedBefore = pDMCS->fDBModified;
    pChange->dwBlocksEndBefore = dm_BlocksEnd(pDMCS);
}

static DMFileWrite &dm_AddWrite(DMChange *pChange, int fd, int64_t llOffset, const void *pb, DWORD dwSize)
{
    DM_ASSERT(pChange->iWrites < DM_CHANGE_WRITES);
    const int i = pChange->iWrites++;
    pChange->awRunFirst[i] = pChange->awRunCount[i] = 0;
    DMFileWrite &write = pChange->aWrites[i];
    write = {fd, llOffset, {{const_cast<void *>(pb), dwSize}, {}}, 1};
    return write;
}

// A whole block into the .dat: its DMRBH and length table (lengths host
// order), then the data (stored form and layout, dwSize bytes).
static void dm_ChangeBlock(DMChange *pChange, DMCS *pDMCS, const WORD *pwLengths, const BYTE *pbData, DWORD dwSize,
                           int64_t llOffset)
{
    const WORD wFields = dm_Fields(pDMCS);
    PutBE32(pChange->abBlockHead, DMRBH_MAGIC);
    for (WORD i = 0; i < wFields; ++i)
        PutBE16(pChange->abBlockHead + sizeofDMRBH + 2 * i, pwLengths[i]);
    const DWORD dwFixed = sizeofDMRBH + 2u * wFields;
    DMFileWrite &write = dm_AddWrite(pChange, pDMCS->fdDAT, llOffset, pChange->abBlockHead, dwFixed);
    write.aPieces[1] = {const_cast<BYTE *>(pbData), dwSize};
    write.iPieces = 2;
    pChange->llDATEnd = std::max<int64_t>(pChange->llDATEnd, llOffset + dwFixed + dwSize);
}

// The block copied down to offset 0, read before anything is written.
static void dm_ChangeCopy(DMChange *pChange, DMCS *pDMCS)
{
    if (pChange->dwCopy)
        dm_AddWrite(pChange, pDMCS->fdDAT, 0, pChange->pbCopy, pChange->dwCopy);
}

// The changed entries of the handle's table that belong to records (those of
// an append that is undone do not), in ascending runs.
static void dm_ChangeEntries(DMChange *pChange, DMCS *pDMCS)
{
    WORD awChanged[DM_CHANGED_ENTRIES];
    WORD wCount = 0;
    for (WORD i = 0; i < pDMCS->wRBIChanged; ++i) {
        const WORD wNth = pDMCS->awRBIChanged[i];
        if (wNth >= dm_Records(pDMCS))
            continue;
        // In ascending order as they come: there are at most eight.
        WORD j = wCount++;
        for (; j > 0 && awChanged[j - 1] > wNth; --j)
            awChanged[j] = awChanged[j - 1];
        awChanged[j] = wNth;
    }
    for (WORD i = 0, j; i < wCount; i = j) {
        for (j = WORD(i + 1); j < wCount && awChanged[j] - awChanged[j - 1] <= DM_ENTRY_GAP; ++j) {
        }
        const WORD wFirst = awChanged[i];
        const WORD wRun = WORD(awChanged[j - 1] - wFirst + 1);
        BYTE *pb = pChange->abEntries + pChange->dwEntryBytes;
        for (WORD k = 0; k < wRun; ++k)
            dm_RBIToFile(pDMCS->pRBIA[wFirst + k], pb + SIZE_DMRBI * k);
        pChange->dwEntryBytes += SIZE_DMRBI * wRun;
        dm_AddWrite(pChange, pDMCS->fdDB, dm_EntryPlace(pDMCS, wFirst), pb, SIZE_DMRBI * wRun);
        pChange->awRunFirst[pChange->iWrites - 1] = wFirst;
        pChange->awRunCount[pChange->iWrites - 1] = wRun;
    }
}

// The header, stamped when asked to, unless the .dm holds it already.
static void dm_ChangeHeader(DMChange *pChange, DMCS *pDMCS, BOOL fStamp)
{
    if (!dm_HeaderBytes(pDMCS, fStamp, pChange->abHeader))
        return;
    dm_AddWrite(pChange, pDMCS->fdDB, 0, pChange->abHeader, SIZE_DMDATABASEHEADER);
    pChange->iHeaderWrite = pChange->iWrites - 1;
}

// A change that ends before it is written: the handle as it was.
static void dm_ForgetChange(DMCS *pDMCS, DMChange *pChange)
{
    for (WORD i = 0; i < pDMCS->wRBIChanged; ++i)
        pDMCS->pRBIA[pDMCS->awRBIChanged[i]] = pDMCS->aRBIBefore[i];
    pDMCS->wRBIChanged = 0;
    pDMCS->dhDB = pChange->dhBefore;
    pDMCS->fDBModified = pChange->fModifiedBefore;
    free(pChange->pbCopy);
    pChange->pbCopy = nullptr;
}

// After writes of entries stopped at iDone: the runs not written whole are
// read back, so that the table holds what the file holds.
static void dm_ReloadUnwritten(DMCS *pDMCS, const DMChange *pChange, int iDone)
{
    for (int i = iDone; i < pChange->iWrites; ++i)
        if (pChange->awRunCount[i])
            dm_ReloadEntries(pDMCS, pChange->awRunFirst[i], pChange->awRunCount[i]);
}

// A write of the change failed: the handle goes back to what it held, and
// the files as far as they let themselves be written: the blocks overwritten
// in place, the entries and the header as they were, both files at their
// lengths before the change.
static void dm_UndoChange(DMCS *pDMCS, DMChange *pChange)
{
    DMChange undo{};
    if (pChange->llRecordBlock >= 0)
        dm_ChangeBlock(&undo, pDMCS, pDMCS->wLengthA, pDMCS->hDataBuffer, pDMCS->dwRecordSize,
                       pChange->llRecordBlock);
    // The copy may have run over the start of the block it copied.
    if (pChange->dwCopy > pChange->dwCopyFrom)
        dm_AddWrite(&undo, pDMCS->fdDAT, pChange->dwCopyFrom, pChange->pbCopy, pChange->dwCopy);
    for (WORD i = 0; i < pDMCS->wRBIChanged; ++i)
        pDMCS->pRBIA[pDMCS->awRBIChanged[i]] = pDMCS->aRBIBefore[i];
    if (!pChange->fWholeTable)
        dm_ChangeEntries(&undo, pDMCS);
    pDMCS->wRBIChanged = 0;
    pDMCS->dhDB = pChange->dhBefore;
    pDMCS->fDBModified = pChange->fModifiedBefore;
    dm_HeaderToFile(pDMCS->dhDB, undo.abHeader);
    dm_AddWrite(&undo, pDMCS->fdDB, 0, undo.abHeader, SIZE_DMDATABASEHEADER);

    const int iDone = dm_WriteAll(undo.aWrites, undo.iWrites, pDMCS->writeWay);
    dm_HeaderWritten(pDMCS, undo.abHeader, iDone == undo.iWrites);
    dm_ReloadUnwritten(pDMCS, &undo, iDone);
    if (pChange->fWholeTable)
        dm_ReloadEntries(pDMCS, 0, dm_Records(pDMCS));
    (void)!ftruncate(pDMCS->fdDB, dm_EntryPlace(pDMCS, dm_Records(pDMCS)));
    const DWORD dwEnd = pChange->dwBlocksEndBefore;
    pDMCS->llDATSize = ftruncate(pDMCS->fdDAT, dwEnd) == 0 ? dwEnd : -1;
}

// Writes the change: 0, or DMERR_WRITE after the files and the handle have
// been put back as they were.
static long dm_CommitChange(DMCS *pDMCS, DMChange *pChange)
{
    const int iDone = dm_WriteAll(pChange->aWrites, pChange->iWrites, pDMCS->writeWay);
    long lResult = DMERR_SUCCESS;
    if (iDone == pChange->iWrites) {
        if (pChange->iHeaderWrite >= 0)
            dm_HeaderWritten(pDMCS, pChange->abHeader, true);
        if (pDMCS->llDATSize >= 0 && pChange->llDATEnd > pDMCS->llDATSize)
            pDMCS->llDATSize = pChange->llDATEnd;
        pDMCS->wRBIChanged = 0;
    } else {
        dm_UndoChange(pDMCS, pChange);
        lResult = DMERR_WRITE;
    }
    free(pChange->pbCopy);
    pChange->pbCopy = nullptr;
    return lResult;
}

// Checks a block's DMRBH and length table (pb holds the block's fixed part):
// the lengths in host order, none above its field's maximum, and the padded
// data size, which must fit the block.
static long dm_ParseBlockHead(DMCS *pDMCS, const BYTE *pb, const DMRBI &entry, WORD *pwLengths, DWORD *pdwDataSize)
{
    WORD wFields = dm_Fields(pDMCS);
    if (GetBE32(pb) != DMRBH_MAGIC)
        return DMERR_BAD_FILE;
    for (WORD i = 0; i < wFields; ++i) {
        pwLengths[i] = GetBE16(pb + sizeofDMRBH + 2 * i);
        if (pwLengths[i] > pDMCS->fDBA[i].wFieldLength)
            return DMERR_BAD_FILE;
    }
    DWORD dwSize = DMCalcRecordSize(pwLengths, wFields);
    if (dwSize > DM_RECORD_MAX_SIZE || sizeofDMRBH + 2 * wFields + dwSize > entry.dwBlockSize)
        return DMERR_BAD_FILE;
    *pdwDataSize = dwSize;
    return DMERR_SUCCESS;
}

// Reads and checks a block's DMRBH and length table.
static long dm_ReadBlockHead(DMCS *pDMCS, const DMRBI &entry, WORD *pwLengths, DWORD *pdwDataSize)
{
    BYTE ab[sizeofDMRBH + 2 * DM_MAX_FIELD];
    if (!dm_ReadAt(pDMCS->fdDAT, ab, sizeofDMRBH + 2 * dm_Fields(pDMCS), entry.dwOffset))
        return DMERR_BAD_FILE;
    return dm_ParseBlockHead(pDMCS, ab, entry, pwLengths, pdwDataSize);
}

// ---------------------------------------------------------------------------
// Engine frame and database lifecycle

long DMInitial(void)
{
    dm_CheckControlBlock();
    return DMERR_SUCCESS;
}

void DMTerminate(void) { dm_CheckControlBlock(); }

long DMDBCreate(const char *pszDMFile, const DMField *pFields, WORD wFieldCount)
{
    dm_CheckControlBlock();
    if (dm_CheckDMName(pszDMFile) < 0 || !pFields || wFieldCount == 0 || wFieldCount > DM_MAX_FIELD)
        return dm_SetResult(DMERR_BAD_PARAM);

    // Header and field table in file order, checked before any file is made.
    BYTE ab[SIZE_DMDATABASEHEADER + SIZE_DMFIELDHEADER * DM_MAX_FIELD];
    for (WORD i = 0; i < wFieldCount; ++i) {
        DMField field = pFields[i];
        if (strnlen(field.szFieldName, sizeof field.szFieldName) > DM_FIELD_NAME_SIZE)
            return dm_SetResult(DMERR_BAD_PARAM);
        switch (field.bFieldType) {
        case DM_FIELD_TYPE_USHORT:
        case DM_FIELD_TYPE_SHORT:
        case DM_FIELD_TYPE_ULONG:
        case DM_FIELD_TYPE_LONG:
            field.wFieldLength = WORD(dm_NumberWidth(field.bFieldType));
            break;
        case DM_FIELD_TYPE_CHAR:
        case DM_FIELD_TYPE_BINARY:
            if (field.wFieldLength == 0)
                return dm_SetResult(DMERR_BAD_FIELD);
            break;
        default:
            return dm_SetResult(DMERR_BAD_FIELD);
        }
        dm_FieldToFile(field, ab + SIZE_DMDATABASEHEADER + SIZE_DMFIELDHEADER * i);
    }
    DMDatabaseHeader header = {};
    header.wMagic = DMHEADER_MAGIC;
    header.wNumberOfFields = wFieldCount;
    header.bIsBigEndian = 1;
    DMGetStamp(header, false);
    dm_HeaderToFile(header, ab);

    char szDATFile[DM_MAX_PATH + 1];
    dm_DATName(pszDMFile, szDATFile);
    int fdDB = open(pszDMFile, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fdDB < 0)
        return dm_SetResult(DMERR_CREATE);
    int fdDAT = open(szDATFile, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fdDAT < 0) {
        close(fdDB);
        unlink(pszDMFile);
        return dm_SetResult(DMERR_CREATE);
    }
    close(fdDAT);
    bool fWritten = dm_WriteAt(fdDB, ab, SIZE_DMDATABASEHEADER + SIZE_DMFIELDHEADER * wFieldCount, 0);
    if (close(fdDB) != 0)
        fWritten = false;
    if (!fWritten) {
        unlink(szDATFile);
        unlink(pszDMFile);
        return dm_SetResult(DMERR_WRITE);
    }
    return dm_SetResult(DMERR_SUCCESS);
}

long DMDBDelete(const char *pszDMFile)
{
    dm_CheckControlBlock();
    if (dm_CheckDMName(pszDMFile) < 0)
        return dm_SetResult(DMERR_BAD_PARAM);
    char szDATFile[DM_MAX_PATH + 1];
    dm_DATName(pszDMFile, szDATFile);
    unlink(szDATFile);
    return dm_SetResult(unlink(pszDMFile) == 0 ? DMERR_SUCCESS : DMERR_BAD_PARAM);
}

// Closes a handle's files, frees it and gives its slot back; false when a
// close reported an error (a late write failure).
static bool dm_FreeHandle(DMCS *pDMCS)
{
    bool fClosed = true;
    if (pDMCS->fdDAT >= 0 && close(pDMCS->fdDAT) != 0)
        fClosed = false;
    if (pDMCS->fdDB >= 0 && close(pDMCS->fdDB) != 0)
        fClosed = false;
    free(pDMCS->hDataBuffer);
    free(pDMCS->wLengthA);
    free(pDMCS->dwOffsetA);
    free(pDMCS->fDBA);
    free(pDMCS->szDBPath);
    free(pDMCS->szDBFilename);
    free(pDMCS->pRBIA);
    free(pDMCS->ahead.pbWindow);
    for (DMCS *&pSlot : gpDMCB->pDMCSA)
        if (pSlot == pDMCS)
            pSlot = nullptr;
    gpDMCB->iDBOpened--;
    memset(pDMCS, 0, sizeof *pDMCS);
    free(pDMCS);
    return fClosed;
}

// The record block index of a database being opened, against the rules
// every change keeps: each entry sound; following the links from the block
// at offset 0, each block begins where the one before it ends and names it,
// every record is met once and the last one met is wLastNth, naming itself;
// the blocks end within the .dat; and lWasteBytes counts no more dead bytes
// than the blocks could hold. Offsets rise along the links, so no walk can
// come round to a block twice. The .dat may run on behind the last block
// (an append cut short leaves that), but never end before it.
static long dm_CheckBlockIndex(const DMCS *pDMCS)
{
    const WORD wRecords = dm_Records(pDMCS);
    const DMRBI *pRBIA = pDMCS->pRBIA;
    if (wRecords == 0)
        return pDMCS->dhDB.lWasteBytes == 0 ? DMERR_SUCCESS : DMERR_BAD_FILE;
    WORD wFirst = wRecords;
    for (WORD r = 0; r < wRecords; ++r) {
        if (!dm_EntryIsSound(pDMCS, pRBIA[r]))
            return DMERR_BAD_FILE;
        if (pRBIA[r].dwOffset == 0 && wFirst == wRecords)
            wFirst = r;
    }
    if (wFirst == wRecords || pRBIA[wFirst].wPreNth != wFirst)
        return DMERR_BAD_FILE;
    WORD r = wFirst;
    uint64_t qwEnd = pRBIA[r].dwBlockSize;
    for (DWORD dwMet = 1; dwMet < wRecords; ++dwMet) {
        const WORD wNext = pRBIA[r].wNextNth;
        if (wNext == r || pRBIA[wNext].dwOffset != qwEnd || pRBIA[wNext].wPreNth != r)
            return DMERR_BAD_FILE;
        qwEnd += pRBIA[wNext].dwBlockSize;
        r = wNext;
    }
    const uint64_t qwFixed = uint64_t(wRecords) * (sizeofDMRBH + uint32_t(pDMCS->lLengthTableSize));
    if (pRBIA[r].wNextNth != r || pDMCS->dhDB.wLastNth != r || int64_t(qwEnd) > pDMCS->llDATSize ||
        uint64_t(pDMCS->dhDB.lWasteBytes) > qwEnd - qwFixed)
        return DMERR_BAD_FILE;
    return DMERR_SUCCESS;
}

// Reads the header and field table into a fresh handle and opens the .dat.
static long dm_LoadDB(DMCS *pDMCS, const char *pszDMFile, int iOpenFlags)
{
    BYTE ab[SIZE_DMFIELDHEADER * DM_MAX_FIELD];
    if (!dm_ReadAt(pDMCS->fdDB, ab, SIZE_DMDATABASEHEADER, 0))
        return DMERR_BAD_FILE;
    DMDatabaseHeader &h = pDMCS->dhDB;
    dm_HeaderFromFile(ab, h);
    memcpy(pDMCS->abHeaderOnDisk, ab, SIZE_DMDATABASEHEADER);
    pDMCS->fHeaderKnown = TRUE;
    if (h.wMagic != DMHEADER_MAGIC)
        return DMERR_BAD_FILE;
    if (h.wNumberOfFields > DM_MAX_FIELD)
        return DMERR_BAD_FIELD;
    // What no handle may hold is refused here, before any check could trip.
    if (h.wNumberOfFields == 0 || h.bIsBigEndian == 0 || h.lWasteBytes < 0 || (h.lWasteBytes & 1))
        return DMERR_BAD_FILE;

    WORD wFields = h.wNumberOfFields;
    pDMCS->dwOffsetA = static_cast<DWORD *>(calloc(wFields, sizeof(DWORD)));
    pDMCS->wLengthA = static_cast<WORD *>(calloc(wFields, sizeof(WORD)));
    pDMCS->fDBA = static_cast<DMField *>(DMAlloc(wFields * sizeof(DMField)));
    if (!pDMCS->dwOffsetA || !pDMCS->wLengthA || !pDMCS->fDBA)
        return DMERR_NO_MEMORY;
    pDMCS->lLengthTableSize = 2 * wFields;
    pDMCS->lOffsetStart = SIZE_DMDATABASEHEADER + SIZE_DMFIELDHEADER * wFields;
    if (!dm_ReadAt(pDMCS->fdDB, ab, SIZE_DMFIELDHEADER * wFields, SIZE_DMDATABASEHEADER))
        return DMERR_BAD_FILE;
    for (WORD i = 0; i < wFields; ++i)
        dm_FieldFromFile(ab + SIZE_DMFIELDHEADER * i, pDMCS->fDBA[i]);

    struct stat st;
    if (fstat(pDMCS->fdDB, &st) != 0 || st.st_size < dm_EntryPlace(pDMCS, h.wNumberOfRecords) ||
        (h.wNumberOfRecords > 0 && h.wLastNth >= h.wNumberOfRecords))
        return DMERR_BAD_FILE;
    if (!dm_ReserveRBI(pDMCS, h.wNumberOfRecords))
        return DMERR_NO_MEMORY;
    if (!dm_ReloadEntries(pDMCS, 0, h.wNumberOfRecords))
        return DMERR_BAD_FILE;

    size_t nNameStart = dm_FileNameStart(pszDMFile);
    pDMCS->hDataBuffer = static_cast<BYTE *>(DMAlloc(0));
    pDMCS->szDBFilename = strdup(pszDMFile + nNameStart);
    pDMCS->szDBPath = strndup(pszDMFile, nNameStart);
    pDMCS->ahead.pbWindow = static_cast<BYTE *>(DMAlloc(DM_READ_AHEAD));
    pDMCS->ahead.dwSize = DM_READ_AHEAD;
    dm_DropWindow(&pDMCS->ahead);
    pDMCS->writeWay = dm_WriteWayFromEnvironment();
    if (!pDMCS->hDataBuffer || !pDMCS->szDBFilename || !pDMCS->szDBPath || !pDMCS->ahead.pbWindow)
        return DMERR_NO_MEMORY;

    char szDATFile[DM_MAX_PATH + 1];
    dm_DATName(pszDMFile, szDATFile);
    pDMCS->fdDAT = open(szDATFile, iOpenFlags | O_CLOEXEC);
    if (pDMCS->fdDAT < 0)
        return DMERR_OPEN;
    if (fstat(pDMCS->fdDAT, &st) != 0)
        return DMERR_BAD_FILE;
    pDMCS->llDATSize = st.st_size;
    long lResult = dm_CheckBlockIndex(pDMCS);
    if (lResult < 0)
        return lResult;
    DMResetPointers(pDMCS);
    pDMCS->lDATRecordStart = -1;
    return DMERR_SUCCESS;
}

long DMOpenDB(const char *pszDMFile, int iOpenFlags, DMCS **ppDMCS)
{
    *ppDMCS = nullptr;
    if (!pszDMFile || !*pszDMFile)
        return DMERR_BAD_PARAM;
    if (gpDMCB->iDBOpened >= DM_MAX_DBOPENED)
        return DMERR_TOO_MANY_DB;
    if (dm_CheckDMName(pszDMFile) < 0)
        return DMERR_BAD_PARAM;
    int fdDB = open(pszDMFile, iOpenFlags | O_CLOEXEC);
    if (fdDB < 0)
        return DMERR_OPEN;
    DMCS *pDMCS = static_cast<DMCS *>(calloc(1, sizeof(DMCS)));
    if (!pDMCS) {
        close(fdDB);
        return DMERR_NO_MEMORY;
    }
    pDMCS->dwMagic = DM_MAGIC;
    pDMCS->fdDB = fdDB;
    pDMCS->fdDAT = -1;
    pDMCS->llDATSize = -1;
    for (DMCS *&pSlot : gpDMCB->pDMCSA)
        if (!pSlot) {
            pSlot = pDMCS;
            break;
        }
    gpDMCB->iDBOpened++;
    long lResult = dm_LoadDB(pDMCS, pszDMFile, iOpenFlags);
    if (lResult < 0) {
        dm_FreeHandle(pDMCS);
        return lResult;
    }
    *ppDMCS = pDMCS;
    return DMERR_SUCCESS;
}

DMCS *DMDBOpen(const char *pszDMFile)
{
    dm_CheckControlBlock();
    DMCS *pDMCS;
    long lResult = DMOpenDB(pszDMFile, O_RDWR, &pDMCS);
    if (pDMCS)
        dm_CheckHandle(pDMCS);
    dm_SetResult(lResult);
    return pDMCS;
}

long DMDBClose(DMCS *pDMCS)
{
    dm_CheckControlBlock();
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    dm_CheckHandle(pDMCS);
    dm_SetResult(DMERR_SUCCESS);
    long lResult = DMERR_SUCCESS;
    if (pDMCS->fDBModified)
        lResult = DMWriteHeader(pDMCS, TRUE);
    for (WORD i = 0; i < pDMCS->wNDXCount; ++i) {
        long lIndex = dm_CloseNDX(pDMCS, pDMCS->DMIndexA[i]);
        if (lIndex < 0 && lResult == DMERR_SUCCESS)
            lResult = lIndex;
        pDMCS->DMIndexA[i] = nullptr;
    }
    pDMCS->wNDXCount = 0;
    pDMCS->pMasterIndex = nullptr;
    if (!dm_FreeHandle(pDMCS) && lResult == DMERR_SUCCESS)
        lResult = DMERR_WRITE;
    dm_CheckControlBlock();
    return dm_SetResult(lResult);
}

void DMDBCloseAll(void)
{
    for (DMCS *pSlot : gpDMCB->pDMCSA)
        if (pSlot)
            DMDBClose(pSlot);
}

long DMGetLastError(void) { return gpDMCB->lLastError; }

// The getters that answer a WORD store their code and answer 0 on failure.
static WORD dm_Answer(long lCode, WORD wValue)
{
    dm_SetResult(lCode);
    return lCode < 0 ? 0 : wValue;
}

WORD DMGetRecordCount(DMCS *pDMCS)
{
    return dm_BadHandle(pDMCS) ? dm_Answer(DMERR_BAD_PARAM, 0) : dm_Answer(DMERR_SUCCESS, dm_Records(pDMCS));
}

WORD DMGetFieldCount(DMCS *pDMCS)
{
    return dm_BadHandle(pDMCS) ? dm_Answer(DMERR_BAD_PARAM, 0) : dm_Answer(DMERR_SUCCESS, dm_Fields(pDMCS));
}

long DMGetFieldType(DMCS *pDMCS, WORD wField, BYTE *pbType)
{
    if (dm_BadHandle(pDMCS) || !pbType)
        return dm_SetResult(DMERR_BAD_PARAM);
    if (wField >= dm_Fields(pDMCS))
        return dm_SetResult(DMERR_BAD_FIELD);
    *pbType = pDMCS->fDBA[wField].bFieldType;
    return dm_SetResult(DMERR_SUCCESS);
}

long DMGetFieldName(DMCS *pDMCS, WORD wField, char *pszName)
{
    if (dm_BadHandle(pDMCS) || !pszName)
        return dm_SetResult(DMERR_BAD_PARAM);
    if (wField >= dm_Fields(pDMCS))
        return dm_SetResult(DMERR_BAD_FIELD);
    // A stored name need not carry its NUL within the 29 bytes.
    const char *pszStored = pDMCS->fDBA[wField].szFieldName;
    size_t n = strnlen(pszStored, DM_FIELD_NAME_SIZE);
    memcpy(pszName, pszStored, n);
    pszName[n] = '\0';
    return dm_SetResult(DMERR_SUCCESS);
}

WORD DMGetFieldLength(DMCS *pDMCS, WORD wField)
{
    if (dm_BadHandle(pDMCS))
        return dm_Answer(DMERR_BAD_PARAM, 0);
    if (wField >= dm_Fields(pDMCS))
        return dm_Answer(DMERR_BAD_FIELD, 0);
    return dm_Answer(DMERR_SUCCESS, pDMCS->fDBA[wField].wFieldLength);
}

static bool dm_SameName(const char *pszStored, const char *pszName)
{
    size_t n = strnlen(pszStored, DM_FIELD_NAME_SIZE + 1);
    if (n == 0 || n > DM_FIELD_NAME_SIZE)
        return false;
    for (size_t i = 0; i <= n; ++i) {
        char c1 = pszStored[i], c2 = pszName[i];
        if (c1 >= 'A' && c1 <= 'Z')
            c1 = char(c1 + 32);
        if (c2 >= 'A' && c2 <= 'Z')
            c2 = char(c2 + 32);
        if (c1 != c2)
            return false;
    }
    return true;
}

long DMGetFieldNo(DMCS *pDMCS, const char *pszName, short *psField)
{
    if (dm_BadHandle(pDMCS) || !pszName || !psField || !*pszName ||
        strnlen(pszName, DM_FIELD_NAME_SIZE + 1) > DM_FIELD_NAME_SIZE)
        return dm_SetResult(DMERR_BAD_PARAM);
    for (WORD i = 0; i < dm_Fields(pDMCS); ++i)
        if (dm_SameName(pDMCS->fDBA[i].szFieldName, pszName)) {
            *psField = short(i);
            return dm_SetResult(DMERR_SUCCESS);
        }
    return dm_SetResult(DMERR_NOT_FOUND);
}

// ---------------------------------------------------------------------------
// The current record

void DMResetPointers(DMCS *pDMCS)
{
    dm_CheckHandle(pDMCS);
    pDMCS->lRecordPointer = -1;
    dm_NDXClearPositions(pDMCS);
}

// Empties the record buffer, as a new pending record starts; its room is
// kept for the fields to come.
static void dm_EmptyRecord(DMCS *pDMCS)
{
    memset(pDMCS->wLengthA, 0, dm_Fields(pDMCS) * sizeof(WORD));
    memset(pDMCS->dwOffsetA, 0, dm_Fields(pDMCS) * sizeof(DWORD));
    pDMCS->dwRecordSize = pDMCS->dwBufferUsed = 0;
    pDMCS->lDATRecordStart = -1;
    pDMCS->fRecordDirty = FALSE;
}

// Makes a new content the current record's: lengths in host order, data in
// stored form and layout (the buffer is taken over).
static void dm_TakeRecord(DMCS *pDMCS, const WORD *pwLengths, BYTE *pbData, DWORD dwSize)
{
    free(pDMCS->hDataBuffer);
    pDMCS->hDataBuffer = pbData;
    pDMCS->dwBufferAlloc = dwSize;
    memcpy(pDMCS->wLengthA, pwLengths, dm_Fields(pDMCS) * sizeof(WORD));
    dm_Layout(pwLengths, pDMCS->dwOffsetA, dm_Fields(pDMCS));
    pDMCS->dwRecordSize = pDMCS->dwBufferUsed = dwSize;
}

// A field of the pending record changes in the record buffer itself: none of
// it is stored yet, so nothing needs keeping for a failure once the buffer
// has room. The fields behind it move by the change in its padded length.
static long dm_WritePendingField(DMCS *pDMCS, WORD wField, const BYTE *pbValue, DWORD dwNew, DWORD dwSize)
{
    if (dwSize > pDMCS->dwBufferAlloc) {
        // A record fills up a field at a time: a margin saves a growth per field.
        DWORD dwAlloc = std::min<DWORD>(dwSize + dwSize / 2 + 256, DM_RECORD_MAX_SIZE);
        if (!DMRealloc(reinterpret_cast<void **>(&pDMCS->hDataBuffer), dwAlloc))
            return DMERR_NO_MEMORY;
        pDMCS->dwBufferAlloc = dwAlloc;
    }
    BYTE *pb = pDMCS->hDataBuffer + pDMCS->dwOffsetA[wField];
    const DWORD dwOld = dm_Padded(pDMCS->wLengthA[wField]);
    const DWORD dwBehind = pDMCS->dwRecordSize - pDMCS->dwOffsetA[wField] - dwOld;
    memmove(pb + dm_Padded(dwNew), pb + dwOld, dwBehind);
    memcpy(pb, pbValue, dwNew);
    if (dwNew & 1)
        pb[dwNew] = 0;
    pDMCS->wLengthA[wField] = WORD(dwNew);
    dm_Layout(pDMCS->wLengthA, pDMCS->dwOffsetA, dm_Fields(pDMCS));
    pDMCS->dwRecordSize = pDMCS->dwBufferUsed = dwSize;
    pDMCS->fRecordDirty = TRUE;
    return pDMCS->lRecordPointer;
}

static bool dm_HasStoredRecord(const DMCS *pDMCS)
{
    return pDMCS->lRecordPointer >= 0 && pDMCS->lRecordPointer < dm_Records(pDMCS);
}

// A block read alone is read whole up to this size in one read; of a larger
// one the data is read apart when it reaches beyond.
#define DM_BLOCK_READ 4096u

long dm_ReadRecord(DMCS *pDMCS, WORD wNth)
{
    DMRBI entry;
    WORD awLengths[DM_MAX_FIELD];
    DWORD dwSize = 0;
    const DWORD dwFixed = sizeofDMRBH + DWORD(pDMCS->lLengthTableSize);
    DMReadAhead *pAhead = &pDMCS->ahead;
    const int fd = pDMCS->fdDAT;
    long lResult = dm_ReadEntry(pDMCS, wNth, &entry);
    if (lResult == DMERR_SUCCESS) {
        const BYTE *pbHead =
            dm_ReadThrough(fd, pAhead, entry.dwOffset, dwFixed, std::min(entry.dwBlockSize, DM_BLOCK_READ));
        lResult = pbHead ? dm_ParseBlockHead(pDMCS, pbHead, entry, awLengths, &dwSize) : DMERR_BAD_FILE;
    }
    BYTE *pbData = nullptr;
    if (lResult == DMERR_SUCCESS) {
        pbData = static_cast<BYTE *>(DMAlloc(dwSize));
        if (!pbData)
            lResult = DMERR_NO_MEMORY;
    }
    DWORD dwDataStart = entry.dwOffset + dwFixed;
    if (lResult == DMERR_SUCCESS) {
        const BYTE *pbBlock = nullptr;
        if (dwFixed + dwSize <= pAhead->dwSize) {
            pbBlock = dm_ReadThrough(fd, pAhead, entry.dwOffset, dwFixed + dwSize, 0);
            if (pbBlock)
                memcpy(pbData, pbBlock + dwFixed, dwSize);
        }
        if (!pbBlock && (dwFixed + dwSize <= pAhead->dwSize || !dm_ReadAt(fd, pbData, dwSize, dwDataStart)))
            lResult = DMERR_BAD_FILE;
    }
    if (lResult < 0) {
        free(pbData);
        DMResetPointers(pDMCS);
        return lResult;
    }
    // The next block in storage order is read with the ones behind it.
    pAhead->llNext = int64_t(entry.dwOffset) + entry.dwBlockSize;
    dm_TakeRecord(pDMCS, awLengths, pbData, dwSize);
    pDMCS->lDBRecordStart = int32_t(dm_EntryPlace(pDMCS, wNth));
    pDMCS->lDATRecordStart = int32_t(dwDataStart);
    pDMCS->lRecordPointer = wNth;
    for (WORD i = 0; i < pDMCS->wNDXCount; ++i)
        dm_NDXSetPosition(pDMCS, pDMCS->DMIndexA[i], wNth);
    return DMERR_SUCCESS;
}

long DMSeek(DMCS *pDMCS, long lNth, BYTE bMode)
{
    dm_CheckControlBlock();
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    int64_t lBase = bMode == DMSEEK_CUR ? pDMCS->lRecordPointer : bMode == DMSEEK_END ? dm_Records(pDMCS) - 1 : 0;
    int64_t lTarget = 0;
    long lResult;
    if (bMode > DMSEEK_END)
        lResult = DMERR_BAD_PARAM;
    else if (__builtin_add_overflow(int64_t(lNth), lBase, &lTarget) || lTarget < 0 || lTarget >= dm_Records(pDMCS))
        lResult = DMERR_NO_RECORD;
    else
        lResult = dm_ReadRecord(pDMCS, WORD(lTarget));
    if (lResult < 0)
        DMResetPointers(pDMCS);
    else
        lResult = long(lTarget);
    dm_CheckHandle(pDMCS);
    return dm_SetResult(lResult);
}

// Reads one field or the whole image of the current record, in host order or
// as stored.
static long dm_Read(DMCS *pDMCS, WORD wField, void *pBuffer, DWORD *pdwLength, bool fHost)
{
    dm_CheckControlBlock();
    if (dm_BadHandle(pDMCS) || !pBuffer || !pdwLength)
        return dm_SetResult(DMERR_BAD_PARAM);
    dm_SetResult(DMERR_SUCCESS);
    DWORD dwBufferSize = *pdwLength;
    *pdwLength = 0;
    BYTE *pb = static_cast<BYTE *>(pBuffer);
    WORD wFields = dm_Fields(pDMCS);
    long lResult = pDMCS->lRecordPointer;
    if (pDMCS->lRecordPointer < 0) {
        lResult = DMERR_NO_RECORD;
    } else if (wField == DM_NO_FIELD) {
        DWORD dwTable = DWORD(pDMCS->lLengthTableSize);
        if (!dm_HasStoredRecord(pDMCS))
            lResult = DMERR_NO_RECORD;
        else if (dwBufferSize < dwTable + pDMCS->dwRecordSize)
            lResult = DMERR_BUFFER_TOO_SMALL;
        if (lResult >= 0) {
            // The record buffer of a stored record holds its block's data
            // byte for byte, pad bytes included.
            memcpy(pb + dwTable, pDMCS->hDataBuffer, pDMCS->dwRecordSize);
            for (WORD i = 0; i < wFields; ++i) {
                WORD wLength = pDMCS->wLengthA[i];
                if (fHost) {
                    memcpy(pb + 2 * i, &wLength, 2);
                    dm_ConvertValue(pDMCS->fDBA[i].bFieldType, pb + dwTable + pDMCS->dwOffsetA[i], wLength, true);
                } else {
                    PutBE16(pb + 2 * i, wLength);
                }
            }
            *pdwLength = pDMCS->dwRecordSize;
        }
    } else if (wField >= wFields) {
        lResult = DMERR_BAD_FIELD;
    } else if (dwBufferSize < pDMCS->wLengthA[wField]) {
        lResult = DMERR_BUFFER_TOO_SMALL;
    } else {
        WORD wLength = pDMCS->wLengthA[wField];
        memcpy(pb, pDMCS->hDataBuffer + pDMCS->dwOffsetA[wField], wLength);
        if (fHost)
            dm_ConvertValue(pDMCS->fDBA[wField].bFieldType, pb, wLength, true);
        *pdwLength = wLength;
    }
    dm_CheckHandle(pDMCS);
    return dm_SetResult(lResult);
}

long DMRead(DMCS *pDMCS, WORD wField, void *pBuffer, DWORD *pdwLength)
{
    return dm_Read(pDMCS, wField, pBuffer, pdwLength, true);
}

long _DMRead_68k(DMCS *pDMCS, WORD wField, void *pBuffer, DWORD *pdwLength)
{
    return dm_Read(pDMCS, wField, pBuffer, pdwLength, false);
}

long DMGetRecordSize(DMCS *pDMCS)
{
    dm_CheckControlBlock();
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    long lResult = pDMCS->dwRecordSize;
    if (dm_Records(pDMCS) == 0)
        lResult = DMERR_EMPTY;
    else if (!dm_HasStoredRecord(pDMCS))
        lResult = DMERR_NO_RECORD;
    dm_CheckHandle(pDMCS);
    return dm_SetResult(lResult);
}

// ---------------------------------------------------------------------------
// Record blocks

// Points one link of entry wNth (its wNextNth, or its wPreNth) at record wTo.
static long dm_Relink(DMCS *pDMCS, WORD wNth, bool fNext, WORD wTo)
{
    DMRBI entry;
    long lResult = dm_ReadEntry(pDMCS, wNth, &entry);
    if (lResult < 0)
        return lResult;
    (fNext ? entry.wNextNth : entry.wPreNth) = wTo;
    dm_SetEntry(pDMCS, wNth, entry);
    return DMERR_SUCCESS;
}

// Takes record r's block (old entry R) out of the chain, in the handle's
// table: its bytes join the block before it, or, when it is the first block,
// the next block takes offset 0 and them, and the change copies that block's
// used part down (read here, written with the change). A deleted last block
// leaves its predecessor last. lWasteBytes is the caller's.
static long dm_UnlinkBlock(DMCS *pDMCS, DMChange *pChange, WORD r, const DMRBI &R, bool fDelete)
{
    DMRBI neighbour;
    long lResult;
    if (R.dwOffset != 0) {
        WORD wPre = R.wPreNth;
        if ((lResult = dm_ReadEntry(pDMCS, wPre, &neighbour)) < 0)
            return lResult;
        if (neighbour.dwOffset + neighbour.dwBlockSize != R.dwOffset)
            return DMERR_BAD_FILE;
        bool fWasLast = fDelete && R.wNextNth == r;
        neighbour.dwBlockSize += R.dwBlockSize;
        neighbour.wNextNth = fWasLast ? wPre : R.wNextNth;
        dm_SetEntry(pDMCS, wPre, neighbour);
        if (!fWasLast)
            return dm_Relink(pDMCS, R.wNextNth, false, wPre);
        pDMCS->dhDB.wLastNth = wPre;
        return DMERR_SUCCESS;
    }
    WORD wNext = R.wNextNth;
    WORD awLengths[DM_MAX_FIELD];
    DWORD dwSize;
    if ((lResult = dm_ReadEntry(pDMCS, wNext, &neighbour)) < 0 ||
        (lResult = dm_ReadBlockHead(pDMCS, neighbour, awLengths, &dwSize)) < 0)
        return lResult;
    if (wNext == r || neighbour.dwOffset != R.dwBlockSize)
        return DMERR_BAD_FILE;
    const DWORD dwUsed = sizeofDMRBH + pDMCS->lLengthTableSize + dwSize;
    pChange->pbCopy = static_cast<BYTE *>(DMAlloc(dwUsed));
    if (!pChange->pbCopy)
        return DMERR_NO_MEMORY;
    if (!dm_ReadAt(pDMCS->fdDAT, pChange->pbCopy, dwUsed, neighbour.dwOffset))
        return DMERR_BAD_FILE;
    pChange->dwCopy = dwUsed;
    pChange->dwCopyFrom = neighbour.dwOffset;
    // The copy lands on the block that leaves: the current record's.
    pChange->llRecordBlock = 0;
    neighbour.wPreNth = wNext;
    neighbour.dwOffset = 0;
    neighbour.dwBlockSize += R.dwBlockSize;
    dm_SetEntry(pDMCS, wNext, neighbour);
    return DMERR_SUCCESS;
}

// Stores a new content of the current stored record (lengths host order,
// data stored form and layout, dwSize its padded size) in the record's
// block, with the header (stamped when fStamp) when fHeader, all in one
// change. A record that outgrows a block that is not the last moves to the
// end of the blocks, and its old place joins a neighbour, with the header
// stamped; the last block grows in place. *pfMoved tells which. On failure
// the files and the handle are as they were.
static long dm_StoreBlock(DMCS *pDMCS, const WORD *pwLengths, const BYTE *pbData, DWORD dwSize, bool fHeader,
                          bool fStamp, bool *pfMoved)
{
    WORD r = WORD(pDMCS->lRecordPointer);
    DWORD dwFixed = sizeofDMRBH + DWORD(pDMCS->lLengthTableSize);
    DWORD dwOldUsed = dwFixed + pDMCS->dwRecordSize;
    DWORD dwNeed = dwFixed + dwSize;
    DMRBI R;
    long lResult = dm_ReadEntry(pDMCS, r, &R);
    if (lResult < 0)
        return lResult;
    if (dwOldUsed > R.dwBlockSize)
        return DMERR_BAD_FILE;
    bool fLast = r == pDMCS->dhDB.wLastNth;
    bool fMove = dwNeed > R.dwBlockSize && !fLast;
    int64_t lWaste = pDMCS->dhDB.lWasteBytes;
    DWORD dwEnd = 0;
    DMRBI last;
    if (fMove) {
        lWaste += dwOldUsed; // the old place joins a neighbour
        if ((lResult = dm_ReadEntry(pDMCS, pDMCS->dhDB.wLastNth, &last)) < 0)
            return lResult;
        dwEnd = last.dwOffset + last.dwBlockSize;
        if (uint64_t(dwEnd) + dwNeed > DM_MAX_DAT_OFFSET)
            return DMERR_WRITE;
    } else if (dwNeed > R.dwBlockSize) {
        lWaste -= R.dwBlockSize - dwOldUsed; // the last block grows over its tail
        if (uint64_t(R.dwOffset) + dwNeed > DM_MAX_DAT_OFFSET)
            return DMERR_WRITE;
    } else {
        lWaste += int64_t(dwOldUsed) - dwNeed;
    }
    if (lWaste < 0 || lWaste > DM_MAX_DAT_OFFSET)
        return DMERR_BAD_FILE; // the header's count does not match the blocks
    if (fMove && (lResult = dm_EndDATAt(pDMCS, dwEnd)) < 0)
        return lResult;

    DMChange change;
    dm_BeginChange(&change, pDMCS);
    if (fMove) {
        dm_ChangeBlock(&change, pDMCS, pwLengths, pbData, dwSize, dwEnd);
        last.wNextNth = r;
        dm_SetEntry(pDMCS, pDMCS->dhDB.wLastNth, last);
        dm_SetEntry(pDMCS, r, {pDMCS->dhDB.wLastNth, r, dwEnd, dwNeed});
        pDMCS->dhDB.wLastNth = r;
        lResult = dm_UnlinkBlock(pDMCS, &change, r, R, false);
        dm_ChangeCopy(&change, pDMCS);
    } else {
        dm_ChangeBlock(&change, pDMCS, pwLengths, pbData, dwSize, R.dwOffset);
        change.llRecordBlock = R.dwOffset;
        if (dwNeed > R.dwBlockSize) {
            R.dwBlockSize = dwNeed;
            dm_SetEntry(pDMCS, r, R);
        }
    }
    if (lResult < 0) {
        dm_ForgetChange(pDMCS, &change);
        return lResult;
    }
    dm_ChangeEntries(&change, pDMCS);
    pDMCS->dhDB.lWasteBytes = int32_t(lWaste);
    if (fHeader || fMove)
        dm_ChangeHeader(&change, pDMCS, fStamp || fMove);
    if ((lResult = dm_CommitChange(pDMCS, &change)) < 0)
        return lResult;
    if (fMove)
        pDMCS->lDATRecordStart = int32_t(dwEnd + dwFixed);
    *pfMoved = fMove;
    return DMERR_SUCCESS;
}

// Gives the current record a new content (lengths host order, data stored
// form and layout; the buffer is taken over or freed). A stored record's
// block and the loaded indexes follow; wField is the one field written, or
// DM_NO_FIELD for a whole image.
static long dm_ReplaceRecord(DMCS *pDMCS, const WORD *pwLengths, BYTE *pbData, DWORD dwSize, WORD wField, bool fHost)
{
    long lResult = DMERR_SUCCESS;
    if (dm_HasStoredRecord(pDMCS)) {
        WORD wFields = dm_Fields(pDMCS);
        DWORD adwOffsets[DM_MAX_FIELD];
        dm_Layout(pwLengths, adwOffsets, wFields);
        // Room for every new key first, so that no re-sort fails half way.
        if (pDMCS->wNDXCount)
            lResult = dm_NDXReserveKeys(pDMCS);
        // A whole image re-sorts the indexes before its block is written.
        for (WORD i = 0; wField == DM_NO_FIELD && pDMCS->wNDXCount && i < wFields && lResult >= 0; ++i)
            if (pwLengths[i] != pDMCS->wLengthA[i] ||
                memcmp(pbData + adwOffsets[i], pDMCS->hDataBuffer + pDMCS->dwOffsetA[i], pwLengths[i]) != 0)
                lResult = dm_NDXUpdateField(pDMCS, i, pwLengths[i], pbData + adwOffsets[i]);
        // The stored form leaves the header to the close, unless the block moves.
        bool fMoved = false;
        if (lResult >= 0)
            lResult = dm_StoreBlock(pDMCS, pwLengths, pbData, dwSize, fHost, wField == DM_NO_FIELD && fHost, &fMoved);
        if (lResult < 0) {
            free(pbData);
            return lResult;
        }
        if (wField != DM_NO_FIELD)
            lResult = dm_NDXUpdateField(pDMCS, wField, pwLengths[wField], pbData + adwOffsets[wField]);
        pDMCS->fDBModified = TRUE;
    }
    dm_TakeRecord(pDMCS, pwLengths, pbData, dwSize);
    pDMCS->fRecordDirty = TRUE;
    return lResult < 0 ? lResult : pDMCS->lRecordPointer;
}

static long dm_WriteField(DMCS *pDMCS, WORD wField, const BYTE *pbValue, DWORD dwLength, bool fHost)
{
    WORD wFields = dm_Fields(pDMCS);
    if (wField >= wFields)
        return DMERR_BAD_FIELD;
    const DMField &field = pDMCS->fDBA[wField];
    if (dwLength > field.wFieldLength)
        return DMERR_DATA_TOO_LONG;
    // A number always takes its width, whatever length was given.
    DWORD dwNew = dwLength && dm_IsNumber(field.bFieldType) ? dm_NumberWidth(field.bFieldType) : dwLength;
    BYTE abNumber[4];
    if (fHost && dm_IsNumber(field.bFieldType) && dwNew) {
        memcpy(abNumber, pbValue, dwNew);
        dm_ConvertValue(field.bFieldType, abNumber, dwNew, false);
        pbValue = abNumber;
    }
    if ((dwLength != 0 || !fHost) && pDMCS->wLengthA[wField] == dwNew &&
        memcmp(pDMCS->hDataBuffer + pDMCS->dwOffsetA[wField], pbValue, dwNew) == 0)
        return pDMCS->lRecordPointer;

    DWORD dwSize = pDMCS->dwRecordSize - dm_Padded(pDMCS->wLengthA[wField]) + dm_Padded(dwNew);
    if (dwSize > DM_RECORD_MAX_SIZE)
        return DMERR_DATA_TOO_LONG;
    if (!dm_HasStoredRecord(pDMCS))
        return dm_WritePendingField(pDMCS, wField, pbValue, dwNew, dwSize);
    BYTE *pbData = static_cast<BYTE *>(DMAlloc(dwSize));
    if (!pbData)
        return DMERR_NO_MEMORY;
    WORD awLengths[DM_MAX_FIELD];
    memcpy(awLengths, pDMCS->wLengthA, wFields * sizeof(WORD));
    awLengths[wField] = WORD(dwNew);
    BYTE *pb = pbData;
    for (WORD i = 0; i < wFields; ++i) {
        memcpy(pb, i == wField ? pbValue : pDMCS->hDataBuffer + pDMCS->dwOffsetA[i], awLengths[i]);
        pb += awLengths[i];
        if (awLengths[i] & 1)
            *pb++ = 0;
    }
    return dm_ReplaceRecord(pDMCS, awLengths, pbData, dwSize, wField, fHost);
}

// An image in host or stored order; dwHeld is the number of bytes the caller
// holds, and nothing beyond them or beyond what the length table claims is
// read.
static long dm_WriteImage(DMCS *pDMCS, const BYTE *pbImage, DWORD dwHeld, bool fHost)
{
    WORD wFields = dm_Fields(pDMCS);
    DWORD dwTable = DWORD(pDMCS->lLengthTableSize);
    if (dwHeld < dwTable)
        return DMERR_DATA_TOO_LONG;
    WORD awLengths[DM_MAX_FIELD];
    for (WORD i = 0; i < wFields; ++i) {
        const DMField &field = pDMCS->fDBA[i];
        WORD wLength = fHost ? dm_HostWord(pbImage + 2 * i) : GetBE16(pbImage + 2 * i);
        if (wLength > field.wFieldLength ||
            (dm_IsNumber(field.bFieldType) && wLength != 0 && wLength != dm_NumberWidth(field.bFieldType)))
            return DMERR_DATA_TOO_LONG;
        awLengths[i] = wLength;
    }
    DWORD adwOffsets[DM_MAX_FIELD];
    DWORD dwSize = dm_Layout(awLengths, adwOffsets, wFields);
    if (dwSize > DM_RECORD_MAX_SIZE || dwSize > dwHeld - dwTable)
        return DMERR_DATA_TOO_LONG;
    BYTE *pbData = static_cast<BYTE *>(DMAlloc(dwSize));
    if (!pbData)
        return DMERR_NO_MEMORY;
    memcpy(pbData, pbImage + dwTable, dwSize);
    for (WORD i = 0; i < wFields; ++i) {
        if (awLengths[i] & 1)
            pbData[adwOffsets[i] + awLengths[i]] = 0;
        if (fHost)
            dm_ConvertValue(pDMCS->fDBA[i].bFieldType, pbData + adwOffsets[i], awLengths[i], false);
    }
    return dm_ReplaceRecord(pDMCS, awLengths, pbData, dwSize, DM_NO_FIELD, fHost);
}

// The common frame of every write: handle, full database, current record.
// dwLength: the value's length for one field, the bytes held for an image.
static long dm_Write(DMCS *pDMCS, WORD wField, const void *pData, DWORD dwLength, bool fHost)
{
    dm_CheckControlBlock();
    if (dm_BadHandle(pDMCS) || !pData)
        return dm_SetResult(DMERR_BAD_PARAM);
    if (dm_Records(pDMCS) == DM_MAX_RECORD)
        return DMERR_DB_FULL;
    dm_SetResult(DMERR_SUCCESS);
    const BYTE *pb = static_cast<const BYTE *>(pData);
    long lResult;
    if (pDMCS->lRecordPointer < 0)
        lResult = DMERR_NO_RECORD;
    else if (wField == DM_NO_FIELD)
        lResult = dm_WriteImage(pDMCS, pb, dwLength, fHost);
    else
        lResult = dm_WriteField(pDMCS, wField, pb, dwLength, fHost);
    dm_CheckHandle(pDMCS);
    return dm_SetResult(lResult);
}

long DMWrite(DMCS *pDMCS, WORD wField, const void *pData, DWORD dwLength)
{
    return dm_Write(pDMCS, wField, pData, dwLength, true);
}

long _DMWrite_68k(DMCS *pDMCS, WORD wField, const void *pData, WORD wLengthBE)
{
    DWORD dwLength = wField == DM_NO_FIELD ? 0xFFFFFFFFu : GetBE16(&wLengthBE);
    return dm_Write(pDMCS, wField, pData, dwLength, false);
}

long _DMWrite_68k_Image(DMCS *pDMCS, const void *pImage, DWORD dwImageBytes)
{
    return dm_Write(pDMCS, DM_NO_FIELD, pImage, dwImageBytes, false);
}

long DMAppend(DMCS *pDMCS)
{
    dm_CheckControlBlock();
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    if (dm_Records(pDMCS) == DM_MAX_RECORD)
        return DMERR_DB_FULL;
    dm_EmptyRecord(pDMCS);
    DMResetPointers(pDMCS);
    pDMCS->lRecordPointer = dm_Records(pDMCS);
    dm_CheckHandle(pDMCS);
    return dm_SetResult(pDMCS->lRecordPointer);
}

// Stores the pending record as record n = the record count, in a new block
// at the end of the blocks: the block, the entries and the stamped header
// in one change. On failure the files and the handle are as they were.
static long dm_StoreNewRecord(DMCS *pDMCS)
{
    WORD n = dm_Records(pDMCS);
    WORD wOldLast = pDMCS->dhDB.wLastNth;
    DWORD dwNeed = sizeofDMRBH + DWORD(pDMCS->lLengthTableSize) + pDMCS->dwRecordSize;
    DMRBI last = {};
    long lResult = n > 0 ? dm_ReadEntry(pDMCS, wOldLast, &last) : DMERR_SUCCESS;
    if (lResult < 0)
        return lResult;
    const DWORD dwEnd = n > 0 ? last.dwOffset + last.dwBlockSize : 0;
    if (uint64_t(dwEnd) + dwNeed > DM_MAX_DAT_OFFSET)
        return DMERR_WRITE;
    if (!dm_ReserveRBI(pDMCS, DWORD(n) + 1))
        return DMERR_NO_MEMORY;
    // The indexes take the record only once it is written; their room is
    // had first, so that the insert cannot fail after it.
    lResult = dm_NDXReserveInsert(pDMCS, n, pDMCS->wLengthA);
    if (lResult >= 0)
        lResult = dm_EndDATAt(pDMCS, dwEnd);
    if (lResult < 0)
        return lResult;
    DMChange change;
    dm_BeginChange(&change, pDMCS);
    dm_ChangeBlock(&change, pDMCS, pDMCS->wLengthA, pDMCS->hDataBuffer, pDMCS->dwRecordSize, dwEnd);
    pDMCS->pRBIA[n] = {};
    dm_SetEntry(pDMCS, n, {n > 0 ? wOldLast : n, n, dwEnd, dwNeed});
    if (n > 0) {
        last.wNextNth = n;
        dm_SetEntry(pDMCS, wOldLast, last);
    }
    pDMCS->dhDB.wLastNth = n;
    pDMCS->dhDB.wNumberOfRecords = WORD(n + 1);
    dm_ChangeEntries(&change, pDMCS);
    dm_ChangeHeader(&change, pDMCS, TRUE);
    if ((lResult = dm_CommitChange(pDMCS, &change)) < 0)
        return lResult;
    const long lInserted = dm_NDXInsertRecord(pDMCS, n, n, pDMCS->wLengthA, pDMCS->dwOffsetA, pDMCS->hDataBuffer);
    DM_ASSERT(lInserted == 0);
    dm_EmptyRecord(pDMCS);
    DMResetPointers(pDMCS);
    return dm_Records(pDMCS);
}

long DMFlush(DMCS *pDMCS)
{
    dm_CheckControlBlock();
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    dm_SetResult(DMERR_SUCCESS);
    long lResult;
    if (pDMCS->lRecordPointer == dm_Records(pDMCS) && pDMCS->fRecordDirty) {
        lResult = dm_StoreNewRecord(pDMCS);
    } else {
        DMResetPointers(pDMCS);
        lResult = dm_Records(pDMCS);
    }
    dm_CheckHandle(pDMCS);
    return dm_SetResult(lResult);
}

// With an index loaded the last record L takes the deleted number D; its
// neighbours and wLastNth follow.
static long dm_MoveLastInto(DMCS *pDMCS, WORD D)
{
    WORD L = WORD(dm_Records(pDMCS) - 1);
    if (D == L)
        return DMERR_SUCCESS;
    DMRBI entry;
    long lResult = dm_ReadEntry(pDMCS, L, &entry);
    if (lResult >= 0 && entry.wPreNth != L)
        lResult = dm_Relink(pDMCS, entry.wPreNth, true, D);
    if (lResult >= 0 && entry.wNextNth != L)
        lResult = dm_Relink(pDMCS, entry.wNextNth, false, D);
    if (lResult < 0)
        return lResult;
    if (entry.wPreNth == L)
        entry.wPreNth = D;
    if (entry.wNextNth == L)
        entry.wNextNth = D;
    if (pDMCS->dhDB.wLastNth == L)
        pDMCS->dhDB.wLastNth = D;
    dm_SetEntry(pDMCS, D, entry);
    return DMERR_SUCCESS;
}

// Without an index every record behind D moves down by one number: the whole
// table goes out, one slot shorter, through pbTable (12 x count bytes).
static void dm_CloseGap(DMCS *pDMCS, DMChange *pChange, WORD D, BYTE *pbTable)
{
    WORD wRecords = dm_Records(pDMCS);
    DMRBI *pRBIA = pDMCS->pRBIA;
    for (WORD i = 0; i < wRecords; ++i) {
        if (i == D)
            continue;
        DMRBI entry = pRBIA[i];
        if (entry.wPreNth > D)
            entry.wPreNth--;
        if (entry.wNextNth > D)
            entry.wNextNth--;
        pRBIA[i < D ? i : i - 1] = entry;
        dm_RBIToFile(entry, pbTable + SIZE_DMRBI * (i < D ? i : i - 1));
    }
    if (pDMCS->dhDB.wLastNth > D)
        pDMCS->dhDB.wLastNth--;
    dm_AddWrite(pChange, pDMCS->fdDB, pDMCS->lOffsetStart, pbTable, SIZE_DMRBI * (wRecords - 1));
    pChange->fWholeTable = true;
}

// Deletes the current record: its block leaves the chain, the entries and
// the stamped header one record shorter go out in one change, then the .dm
// is cut to its new table. The only record takes the .dat with it.
static long dm_DeleteCurrent(DMCS *pDMCS)
{
    WORD D = WORD(pDMCS->lRecordPointer);
    WORD wRecords = dm_Records(pDMCS);
    int64_t lWaste = 0;
    BYTE *pbTable = nullptr;
    DMChange change;
    dm_BeginChange(&change, pDMCS);
    if (wRecords > 1) {
        DMRBI R;
        long lResult = dm_ReadEntry(pDMCS, D, &R);
        if (lResult < 0)
            return lResult;
        lWaste = int64_t(pDMCS->dhDB.lWasteBytes) + sizeofDMRBH + pDMCS->lLengthTableSize + pDMCS->dwRecordSize;
        if (lWaste > DM_MAX_DAT_OFFSET)
            return DMERR_BAD_FILE;
        if (!pDMCS->pMasterIndex && !(pbTable = static_cast<BYTE *>(DMAlloc(SIZE_DMRBI * wRecords))))
            return DMERR_NO_MEMORY;
        lResult = dm_UnlinkBlock(pDMCS, &change, D, R, true);
        if (lResult >= 0 && !pbTable)
            lResult = dm_MoveLastInto(pDMCS, D);
        if (lResult < 0) {
            dm_ForgetChange(pDMCS, &change);
            free(pbTable);
            return lResult;
        }
        dm_ChangeCopy(&change, pDMCS);
        if (pbTable)
            dm_CloseGap(pDMCS, &change, D, pbTable);
        else
            dm_ChangeEntries(&change, pDMCS);
    }
    pDMCS->dhDB.lWasteBytes = int32_t(lWaste);
    pDMCS->dhDB.wNumberOfRecords = WORD(wRecords - 1);
    dm_ChangeHeader(&change, pDMCS, TRUE);
    long lResult = dm_CommitChange(pDMCS, &change);
    free(pbTable);
    if (lResult < 0)
        return lResult;
    // What the files hold behind the new tables belongs to no record: cut
    // away where it can be (a longer file is still read right).
    (void)!ftruncate(pDMCS->fdDB, dm_EntryPlace(pDMCS, dm_Records(pDMCS)));
    if (wRecords == 1) {
        pDMCS->llDATSize = ftruncate(pDMCS->fdDAT, 0) == 0 ? 0 : -1;
        pDMCS->lDATRecordStart = -1;
    }
    return pDMCS->wNDXCount ? dm_NDXDeleteRecord(pDMCS, D, dm_Records(pDMCS)) : DMERR_SUCCESS;
}

long DMDelete(DMCS *pDMCS)
{
    dm_CheckControlBlock();
    if (dm_BadHandle(pDMCS))
        return dm_SetResult(DMERR_BAD_PARAM);
    long lResult;
    if (dm_Records(pDMCS) == 0 || !dm_HasStoredRecord(pDMCS)) {
        lResult = dm_Records(pDMCS) == 0 ? DMERR_EMPTY : DMERR_NO_RECORD;
        pDMCS->fRecordDirty = FALSE;
    } else {
        lResult = dm_DeleteCurrent(pDMCS);
    }
    DMResetPointers(pDMCS);
    dm_CheckHandle(pDMCS);
    return dm_SetResult(lResult);
}
