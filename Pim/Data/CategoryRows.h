// The rows of a module list that shows either all records or those of one
// category, over a table opened with a master index whose first key is the
// record's category id (a 2-byte number in host order) for one category, or
// any key for all of them. Row n of the list is position n of that index.
#ifndef PIM_DATA_CATEGORYROWS_H
#define PIM_DATA_CATEGORYROWS_H

#include "dm/dm.h"

#include <cstdint>

// How many rows the list of category shows (255: all records).
long CountCategoryRows(DMCS *table, uint16_t category);

// Makes the record of row `row` current: the record number, or a DM error
// code.
long SeekCategoryRow(DMCS *table, uint16_t category, long row);

#endif
