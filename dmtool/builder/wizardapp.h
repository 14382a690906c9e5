// The state the wizard's pages share: the field table proposed from the
// loaded text file and edited in the grid, the file's path and delimiter.
// The field table is in host byte order, as DMDBCreate takes it.
#ifndef DMTOOL_BUILDER_WIZARDAPP_H
#define DMTOOL_BUILDER_WIZARDAPP_H

#include "dm/dm.h"
#include "dmtool/builder/wizardtexts.h"

#include <memory>
#include <string>

class WizardApp {
public:
    int FieldCount = 0;                   // columns of the loaded file, 1 to 64
    std::unique_ptr<DMField[]> FieldTable; // FieldCount entries
    std::string SourcePath;               // the loaded text file; empty at start
    char Delimiter = '\t';                // "," or TAB

    // Replaces the table by n zeroed entries; false when no memory is left
    // (the table is empty then).
    bool AllocFieldTable(int n);
    void FreeFieldTable();
};

// The type lists of the grid, in their order: the text shown (by number) and
// the type code each position stands for.
struct TypeChoice {
    int textId;
    BYTE type;
};
inline constexpr TypeChoice TypeChoices[] = {
    {IdsUshort, DM_FIELD_TYPE_USHORT}, {IdsShort, DM_FIELD_TYPE_SHORT}, {IdsUlong, DM_FIELD_TYPE_ULONG},
    {IdsLong, DM_FIELD_TYPE_LONG},     {IdsChar, DM_FIELD_TYPE_CHAR},   {IdsBinary, DM_FIELD_TYPE_BINARY},
};

// The list position of a type code (codes above 3 sit one place lower, as
// there is no type 4).
int TypeToComboIndex(BYTE type);

#endif
