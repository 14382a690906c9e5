// What the list frames of the notes and the to-dos share about categories:
// the module's Group.grp, read or made with the module's default table, and
// the rows of a list that shows either all records in the master index's
// order (category 255) or the records of one category, found by a key
// search on the category id (the master index then has the category field
// as its first key). Keys are the category id as a 2-byte number in host
// order. No Qt; user-interface thread only.
#ifndef PIM_MAIN_CATEGORYLIST_H
#define PIM_MAIN_CATEGORYLIST_H

#include "Pim/Data/PIMGroupTable.h"
#include "dm/dm.h"

#include <cstdint>
#include <filesystem>

// Makes the module folder (one level) when missing and reads its Group.grp
// into table; a missing file is made with the module's default table, named
// by text. False when that file could not be written (the table is still
// the default one).
bool LoadModuleGroups(const std::filesystem::path &moduleFolder, int module, const LanguageText &text,
                      PIMGroupTable &table);

// Makes the record at list row `row` current: row of all records in the
// master index's order (category 255), or of the records of one category.
// The record number, or a DM error code.
long SeekCategoryRow(DMCS *table, uint16_t category, long row);

// How many rows the list of a category shows (255: all).
long CountCategoryRows(DMCS *table, uint16_t category);

// The category id in field of the current record; 0 when it cannot be read.
uint16_t ReadCategoryId(DMCS *table, WORD field);

#endif
