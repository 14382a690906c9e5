// The key order of indexes: entry against entry (sorting and upkeep) and a
// caller's search key against an entry (key search), for every key field
// type. Absent (empty) values sort after every present value.
//
// The key bytes and the search length travel in a DMCompareContext that the
// caller builds on its own stack right before a sort or search, from the
// index it works on; nothing is kept between calls.
#ifndef DM_DMCOMPARE_H
#define DM_DMCOMPARE_H

#include "dm/dm.h"

// Comparison codes: bit 0 byte string, bit 1 16-bit number, bit 2 32-bit
// number, bit 3 unsigned. An index packs one code per key field into its
// flags, key field 1 in the lowest 4 bits.
#define DM_CMP_BYTES 0x1
#define DM_CMP_16BIT 0x2
#define DM_CMP_32BIT 0x4
#define DM_CMP_UNSIGNED 0x8

struct DMCompareContext {
    DWORD dwFlags;                              // one code per key field, field 1 lowest
    const BYTE *pbFieldData[DM_MAX_NDX_FIELD];  // key bytes of key fields 1 to 3
    int32_t lSearchLength;                      // bytes of a text search key that count, 1 to 16
};

// The comparison code of a field type (types that are not numbers compare
// as byte strings).
BYTE dm_TypeCode(BYTE bFieldType);
// True for the types an index may be keyed on: the four numbers and CHAR.
bool dm_IsKeyType(BYTE bFieldType);
// Bytes a present number value of this type has; 0 for text.
WORD dm_KeyWidth(BYTE bFieldType);
// The flags of an index from the types of its key fields, field 1 first.
DWORD dm_KeyFlags(const BYTE *pbFieldTypes, WORD wFields);

// Negative when entry 1 sorts before entry 2, 0 when their keys are equal in
// every key field, positive when entry 1 sorts after.
int DMCompareEntry(const DMCompareContext *pContext, const void *pEntry1, const void *pEntry2);
// A caller's search key (numbers in host order) against the first key field
// of an entry: negative when the key sorts before, 0 when it matches,
// positive when it sorts after. A text key counts lSearchLength bytes.
int DMCompareKey(const DMCompareContext *pContext, const void *pKey, const void *pEntry);

#endif
