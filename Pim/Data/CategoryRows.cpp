// Rows of one category or of all.
#include "Pim/Data/CategoryRows.h"

#include "Pim/Data/PIMGroupTable.h"

long CountCategoryRows(DMCS *table, uint16_t category)
{
    if (category == GROUP_ALL)
        return DMGetRecordCount(table);
    return DMSearchCount(table, &category, sizeof category);
}

long SeekCategoryRow(DMCS *table, uint16_t category, long row)
{
    // Here row counts through the whole index; with a key it counts from that category's first
    // record, so row 0 of category 2 is its first entry.
    if (category == GROUP_ALL)
        return DMSeekWithNDX(table, row, DMSEEK_SET);
    return DMSeekWithKey(table, row, DMSEEK_SET, &category, sizeof category);
}
