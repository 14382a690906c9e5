// What the list frames of the notes and the to-dos share about categories:
// the module's Group.grp, read or made with the module's default table, and
// the category id of a record (a 2-byte number in host order). The rows of
// a category's list are those of Pim/Data/CategoryRows.h. No Qt;
// user-interface thread only.
#ifndef PIM_FRAME_CATEGORYLIST_H
#define PIM_FRAME_CATEGORYLIST_H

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

// The category id in field of the current record; 0 when it cannot be read.
uint16_t ReadCategoryId(DMCS *table, WORD field);

#endif
