// Key order of index entries and search keys. One routine serves every
// combination of key field types: the flags say how each key field compares.
#include "dm/dmcompare.h"

#include "dm/dmndx.h"
#include "platform/byteorder.h"

#include <cstring>

BYTE dm_TypeCode(BYTE bFieldType)
{
    switch (bFieldType) {
    case DM_FIELD_TYPE_USHORT: return DM_CMP_16BIT | DM_CMP_UNSIGNED;
    case DM_FIELD_TYPE_SHORT: return DM_CMP_16BIT;
    case DM_FIELD_TYPE_ULONG: return DM_CMP_32BIT | DM_CMP_UNSIGNED;
    case DM_FIELD_TYPE_LONG: return DM_CMP_32BIT;
    default: return DM_CMP_BYTES;
    }
}

bool dm_IsKeyType(BYTE bFieldType)
{
    return bFieldType <= DM_FIELD_TYPE_LONG || bFieldType == DM_FIELD_TYPE_CHAR;
}

WORD dm_KeyWidth(BYTE bFieldType)
{
    BYTE bCode = dm_TypeCode(bFieldType);
    if (bCode & DM_CMP_16BIT)
        return 2;
    if (bCode & DM_CMP_32BIT)
        return 4;
    return 0;
}

DWORD dm_KeyFlags(const BYTE *pbFieldTypes, WORD wFields)
{
    DWORD dwFlags = 0;
    for (WORD k = 0; k < wFields; ++k)
        dwFlags |= DWORD(dm_TypeCode(pbFieldTypes[k])) << (4 * k);
    return dwFlags;
}

static int Sign(int64_t llDiff)
{
    return (llDiff > 0) - (llDiff < 0);
}

// Two numbers of one key field, given as the raw bits of their width.
static int CompareNumbers(DWORD dwCode, DWORD dwRaw1, DWORD dwRaw2)
{
    int64_t ll1 = dwRaw1, ll2 = dwRaw2;
    if (!(dwCode & DM_CMP_UNSIGNED)) {
        ll1 = (dwCode & DM_CMP_16BIT) ? int16_t(dwRaw1) : int32_t(dwRaw1);
        ll2 = (dwCode & DM_CMP_16BIT) ? int16_t(dwRaw2) : int32_t(dwRaw2);
    }
    return Sign(ll1 - ll2);
}

// Two present values of one key field. Numbers are exactly their width
// long: the index code refuses any other length before it stores a key.
static int CompareValues(DWORD dwCode, const BYTE *pb1, WORD wLength1, const BYTE *pb2, WORD wLength2)
{
    if (dwCode & DM_CMP_16BIT)
        return CompareNumbers(dwCode, GetBE16(pb1), GetBE16(pb2));
    if (dwCode & DM_CMP_32BIT)
        return CompareNumbers(dwCode, GetBE32(pb1), GetBE32(pb2));
    WORD wCommon = wLength1 < wLength2 ? wLength1 : wLength2;
    int iResult = std::memcmp(pb1, pb2, wCommon);
    if (iResult != 0)
        return Sign(iResult);
    return Sign(int64_t(wLength1) - int64_t(wLength2));
}

int DMCompareEntry(const DMCompareContext *pContext, const void *pEntry1, const void *pEntry2)
{
    DWORD dwFlags = pContext->dwFlags;
    for (int k = 0; k < DM_MAX_NDX_FIELD && dwFlags != 0; ++k, dwFlags >>= 4) {
        WORD wLength1 = dm_EntryLength(pEntry1, k);
        WORD wLength2 = dm_EntryLength(pEntry2, k);
        if (wLength1 == 0 || wLength2 == 0) {
            // Absent values sort after present ones and equal each other.
            if (wLength1 != wLength2)
                return wLength1 == 0 ? 1 : -1;
            continue;
        }
        const BYTE *pbData = pContext->pbFieldData[k];
        int iResult = CompareValues(dwFlags & 0xF, pbData + dm_EntryOffset(pEntry1, k), wLength1,
                                    pbData + dm_EntryOffset(pEntry2, k), wLength2);
        if (iResult != 0)
            return iResult;
    }
    return 0;
}

int DMCompareKey(const DMCompareContext *pContext, const void *pKey, const void *pEntry)
{
    WORD wLength = dm_EntryLength(pEntry, 0);
    if (wLength == 0)
        return -1;
    const BYTE *pbValue = pContext->pbFieldData[0] + dm_EntryOffset(pEntry, 0);
    DWORD dwCode = pContext->dwFlags & 0xF;
    if (dwCode & DM_CMP_16BIT) {
        WORD wKey;
        std::memcpy(&wKey, pKey, sizeof wKey);
        return CompareNumbers(dwCode, wKey, GetBE16(pbValue));
    }
    if (dwCode & DM_CMP_32BIT) {
        DWORD dwKey;
        std::memcpy(&dwKey, pKey, sizeof dwKey);
        return CompareNumbers(dwCode, dwKey, GetBE32(pbValue));
    }
    // A text key matches every value whose first lSearchLength bytes are its
    // own; a value shorter than that sorts before the key.
    DWORD dwCount = DWORD(pContext->lSearchLength);
    DWORD dwCommon = wLength < dwCount ? wLength : dwCount;
    int iResult = std::memcmp(pKey, pbValue, dwCommon);
    if (iResult != 0)
        return Sign(iResult);
    return wLength < dwCount ? 1 : 0;
}
