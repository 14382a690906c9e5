// The names the sync program shows and logs for the link's table numbers
// (0 CATEGORY, 1 NOTE, 2 SCHEDULE, 3 MONEY, 4 TODO, 5 EMAIL, 6 ADDRESS).
#ifndef SYNC_SYNCTABLE_H
#define SYNC_SYNCTABLE_H

// "" for a number outside 0 to 6.
const char *SyncTableName(int table);

#endif
