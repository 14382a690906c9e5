// Placeholder: the index unit replaces this file.
#include "dm/dmint.h"

void dm_NDXSetPosition(DMIndex *, WORD, WORD) {}
long dm_NDXInsertRecord(DMCS *, WORD, WORD, const WORD *, const DWORD *, const BYTE *) { return 0; }
long dm_NDXUpdateField(DMCS *, WORD, WORD, const void *) { return 0; }
long dm_NDXDeleteRecord(DMIndex **, WORD, WORD, WORD) { return 0; }
long dm_CloseNDX(DMCS *, DMIndex *) { return 0; }
void dm_NDXClearPositions(DMCS *) {}
