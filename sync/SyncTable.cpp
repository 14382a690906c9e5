/*
 * Maps the link's table numbers to their names through a fixed array.
 */
#include "sync/SyncTable.h"

const char *SyncTableName(int table)
{
    static const char *const names[] = {"CATEGORY", "NOTE", "SCHEDULE", "MONEY", "TODO", "EMAIL", "ADDRESS"};
    return table >= 0 && table < int(sizeof names / sizeof names[0]) ? names[table] : "";
}
