// Indexes inside the engine: the in-memory index of one loaded .ndx file
// (record numbers in key order with each record's key bytes), its entries,
// the .ndx file format, and the helpers the index units share: loading,
// saving, the storage-order key scan and the upper-bound search.
#ifndef DM_DMNDX_H
#define DM_DMNDX_H

#include "dm/dmcompare.h"
#include "dm/dmint.h"
#include "platform/byteorder.h"

#include <cstddef>
#include <cstring>

// The .ndx file: a header of SIZE_DMNH_BASE + 2 x key fields bytes (magic
// "NX", database file name, record count, key field count, zero, the
// database's twelve stamp bytes, the key field numbers), then one
// big-endian record number per record in key order.
#define SIZE_DMNH_BASE 36
#define DMNH_NAME_SIZE 16      // file name with its NUL, at most 15 characters
#define DMNH_OFFSET_NAME 2
#define DMNH_OFFSET_RECORDS 18
#define DMNH_OFFSET_FIELDS 20
#define DMNH_OFFSET_STAMP 24
#define DMNH_OFFSET_FIELDNO 36
#define DM_ABSENT_OFFSET 0xFFFFFFFFu // key offset of an absent (empty) value

// Index entries, packed, host order: the record number, then per key field
// the number of key bytes (0 to 16) and their offset in that field's key
// buffer (DM_ABSENT_OFFSET when there are none).
#pragma pack(push, 1)
struct OT {
    WORD wNth;
    WORD wDataLength1;
    DWORD dwDataOffset1;
};
struct OT2 {
    WORD wNth;
    WORD wDataLength1;
    DWORD dwDataOffset1;
    WORD wDataLength2;
    DWORD dwDataOffset2;
};
struct OT3 {
    WORD wNth;
    WORD wDataLength1;
    DWORD dwDataOffset1;
    WORD wDataLength2;
    DWORD dwDataOffset2;
    WORD wDataLength3;
    DWORD dwDataOffset3;
};
#pragma pack(pop)

static_assert(sizeof(OT) == 8 && sizeof(OT2) == 14 && sizeof(OT3) == 20, "entries are packed");
static_assert(offsetof(OT3, wDataLength2) == 8 && offsetof(OT3, dwDataOffset3) == 16,
              "every entry width shares one layout");

// One loaded index.
struct DMIndex {
    WORD wFields;                          // key fields, 1 to 3
    WORD wFieldNo1, wFieldNo2, wFieldNo3;  // key field numbers; 0 beyond wFields
    BYTE *hData1, *hData2, *hData3;        // key bytes per key field, addressed by offset
    BYTE **ppbChunkA;                      // the entries, DM_CHUNK_ENTRIES to a chunk
    WORD *pwChunkStartA;                   // per chunk: the slot of its first entry
    DWORD dwDataSize1, dwDataSize2, dwDataSize3; // bytes used in hData1 to hData3
    int32_t lIndexRecordPointer;           // position of the current record's entry; -1 none
    BOOL fModified;                        // entries changed since built or loaded
    char *szNDXName;                       // the file's path, as given at load

    // Beside the file's content, so that upkeep never runs out of room
    // half way and positions are found without a scan:
    DWORD dwDataAlloc1, dwDataAlloc2, dwDataAlloc3; // bytes allocated for hData1 to hData3
    DWORD dwEntryAlloc;                    // entries the chunks and the map can hold
    WORD *pwSlotA;                         // record number -> the slot holding its entry
};

// --- entries, whatever their width (dmndx.cpp) ---

inline DWORD dm_EntryWidth(WORD wFields) { return 2u + 6u * wFields; }

inline WORD dm_EntryNth(const void *pEntry)
{
    WORD w;
    std::memcpy(&w, pEntry, sizeof w);
    return w;
}

inline void dm_SetEntryNth(void *pEntry, WORD wNth) { std::memcpy(pEntry, &wNth, sizeof wNth); }

// Length and offset of key field k (0 to 2) of an entry.
inline WORD dm_EntryLength(const void *pEntry, int k)
{
    WORD w;
    std::memcpy(&w, static_cast<const BYTE *>(pEntry) + 2 + 6 * k, sizeof w);
    return w;
}

inline DWORD dm_EntryOffset(const void *pEntry, int k)
{
    DWORD dw;
    std::memcpy(&dw, static_cast<const BYTE *>(pEntry) + 4 + 6 * k, sizeof dw);
    return dw;
}

inline void dm_SetEntryKey(void *pEntry, int k, WORD wLength, DWORD dwOffset)
{
    std::memcpy(static_cast<BYTE *>(pEntry) + 2 + 6 * k, &wLength, sizeof wLength);
    std::memcpy(static_cast<BYTE *>(pEntry) + 4 + 6 * k, &dwOffset, sizeof dwOffset);
}

// The entries in key order are kept in chunks of DM_CHUNK_ENTRIES, each a
// ring that starts at any slot: an entry comes in or goes out by shifting
// the entries of its own chunk and turning each chunk behind it by one
// entry, instead of moving every entry behind it. A slot (chunk x
// DM_CHUNK_ENTRIES + place in its ring) stays with an entry until the entry
// itself moves, so the map from record number to slot is kept exact at the
// cost of the entries that move.
#define DM_CHUNK_SHIFT 10
#define DM_CHUNK_ENTRIES (1u << DM_CHUNK_SHIFT)

// The slot of the entry at a position.
inline DWORD dm_NDXSlot(const DMIndex *pIndex, DWORD dwPosition)
{
    const DWORD dwChunk = dwPosition >> DM_CHUNK_SHIFT;
    return (dwChunk << DM_CHUNK_SHIFT) | ((pIndex->pwChunkStartA[dwChunk] + dwPosition) & (DM_CHUNK_ENTRIES - 1));
}

// The entry in a slot.
inline BYTE *dm_NDXEntryAtSlot(const DMIndex *pIndex, DWORD dwSlot)
{
    return pIndex->ppbChunkA[dwSlot >> DM_CHUNK_SHIFT] + (dwSlot & (DM_CHUNK_ENTRIES - 1)) * dm_EntryWidth(pIndex->wFields);
}

// The entry at a position.
inline BYTE *dm_NDXEntry(const DMIndex *pIndex, DWORD dwPosition)
{
    return dm_NDXEntryAtSlot(pIndex, dm_NDXSlot(pIndex, dwPosition));
}

// Puts an entry at a position and notes its slot for its record.
inline void dm_NDXPlaceEntry(DMIndex *pIndex, DWORD dwPosition, const void *pEntry)
{
    const DWORD dwSlot = dm_NDXSlot(pIndex, dwPosition);
    std::memcpy(dm_NDXEntryAtSlot(pIndex, dwSlot), pEntry, dm_EntryWidth(pIndex->wFields));
    pIndex->pwSlotA[dm_EntryNth(pEntry)] = WORD(dwSlot);
}

// Makes room at dwPosition among dwCount entries (the room for one more
// reserved): the entries from there on move one position up.
void dm_NDXOpenSlot(DMIndex *pIndex, DWORD dwPosition, DWORD dwCount);
// Takes the entry at dwPosition out of dwCount entries: the entries behind
// it move one position down.
void dm_NDXCloseSlot(DMIndex *pIndex, DWORD dwPosition, DWORD dwCount);
// Frees the chunks and the map; the index then holds no room for entries.
void dm_NDXFreeEntries(DMIndex *pIndex);

// The key field number, key buffer, bytes used and bytes allocated of key
// field k (0 to 2).
WORD &dm_NDXFieldNo(DMIndex *pIndex, int k);
BYTE *&dm_NDXKeyData(DMIndex *pIndex, int k);
DWORD &dm_NDXKeySize(DMIndex *pIndex, int k);
DWORD &dm_NDXKeyAlloc(DMIndex *pIndex, int k);

// --- the in-memory index (dmndx.cpp) ---

// Makes room for dwNeed bytes in a key buffer (growing by a margin, so that
// upkeep appends in amortised constant time); false without memory, the
// buffer then as it was.
bool dm_NDXReserveKey(DMIndex *pIndex, int k, DWORD dwNeed);
// Makes room for dwEntries entries in the chunks and the slot map; false
// without memory, all then as they were (perhaps larger).
bool dm_NDXReserveEntries(DMIndex *pIndex, DWORD dwEntries);
// The position of a record's entry.
inline WORD dm_NDXPosition(const DMIndex *pIndex, WORD wNth)
{
    const DWORD dwSlot = pIndex->pwSlotA[wNth];
    const DWORD dwChunk = dwSlot >> DM_CHUNK_SHIFT;
    return WORD((dwChunk << DM_CHUNK_SHIFT) + ((dwSlot - pIndex->pwChunkStartA[dwChunk]) & (DM_CHUNK_ENTRIES - 1)));
}
// The comparison context of an index of an open database (search length 0).
void dm_NDXCompareContext(const DMCS *pDMCS, const DMIndex *pIndex, DMCompareContext *pContext);
// The upper bound of a key among dwCount entries that leave out the entry at
// dwSkip (dwCount or more to leave out none): the number of those entries
// whose key sorts before or equal to the key.
DWORD dm_NDXUpperBound(const DMCompareContext *pContext, const DMIndex *pIndex, DWORD dwCount,
                       DWORD dwSkip, const void *pKeyEntry);
// Frees an index and everything it holds.
void dm_FreeNDX(DMIndex *pIndex);

// --- the storage-order key scan (dmndxscan.cpp) ---

// The record numbers of a database in the order of their blocks in the .dat,
// with each block's size and the largest size.
struct DMStorageOrder {
    const WORD *pwNthA;
    const DWORD *pdwBlockSizeA;
    DWORD dwLargestBlockSize;
};

#define DM_CACHE_SIZE 0x9FC00u  // 654,336 bytes
#define DM_CACHE_LIMIT 0xA0000u // a request plus 1,024 above this gets no cache

// The scan cache for a request of *pdwCacheSize bytes: DM_CACHE_SIZE bytes,
// or NULL with the size 0 when the request is too large or memory short.
BYTE *dm_AllocCache(DWORD *pdwCacheSize);
// Reads the key bytes of every record for each of wIndexes indexes in one
// pass over the .dat in storage order, through the cache when one is given
// (pbCache NULL or dwCacheSize 0: slice by slice). Fills each record's entry
// (record number, key lengths and offsets) in the slot each index's slot
// map gives for it, appends the key bytes to the key buffers (which must
// have room for the longest keys: dm_NDXAllocForScan) and trims the buffers
// afterwards. 0, or DMERR_BAD_FILE for a .dat that does not hold the blocks
// the record block index describes, a stored length above its field's
// maximum, or a number key that is not its width.
long dm_ScanKeys(const DMCS *pDMCS, DMIndex *const *ppIndexA, WORD wIndexes, const DMStorageOrder *pOrder,
                 BYTE *pbCache, DWORD dwCacheSize);
// Allocates the entry chunks, the slot map and the key buffers of an
// index for a scan of the database's dwRecords records; false without memory.
bool dm_NDXAllocForScan(const DMCS *pDMCS, DMIndex *pIndex, DWORD dwRecords);
// The storage order of a database that holds records (dm_CheckedRBI and
// DMSortRBIByOffset); the caller frees both arrays. 0 or their code.
long dm_ReadStorageOrder(DMCS *pDMCS, WORD **ppwNthA, DWORD **ppdwBlockSizeA, DWORD *pdwLargestBlockSize);

// --- the .ndx file (dmndxfile.cpp) ---

// Writes an index file's header and record numbers at the start of fd:
// 0, DMERR_NO_MEMORY or DMERR_WRITE.
long dm_WriteNDXFile(int fd, const char *pszDBFileName, WORD wRecords, const DMIndex *pIndex,
                     const WORD *pwStamp);
// Loads an index file for an open database: its header and record numbers,
// with room for the keys, which dm_LoadKeys then reads for every index
// loaded. On failure frees what it took and leaves the file untouched.
long dm_LoadNDX(DMCS *pDMCS, DMIndex *pIndex, const char *pszNDXFile);
// Reads the keys of the indexes loaded by dm_LoadNDX, in one pass over the
// .dat in the database's storage order. 0, the scan's code, or
// DMERR_NDX_STALE for an index whose records are not in key order.
long dm_LoadKeys(const DMCS *pDMCS, DMIndex *const *ppIndexA, WORD wIndexes, const DMStorageOrder *pOrder);
// Writes a loaded index to its file (through a temporary file renamed over
// it). 0, DMERR_NO_MEMORY, DMERR_WRITE or DMERR_NO_NDX; a failure leaves no
// file under the index's name that would pass the load checks.
long dm_SaveNDX(const char *pszDBFileName, DMIndex *pIndex, WORD wRecords, const WORD *pwStamp);

#endif
