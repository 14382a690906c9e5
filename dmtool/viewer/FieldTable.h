// The field table of a database as the Detail window lists and exports it:
// the fields read from an open database, the type names, the "C Structure"
// text, and the DMI file (a byte copy of the .dm's header and field table).
#ifndef DMTOOL_VIEWER_FIELDTABLE_H
#define DMTOOL_VIEWER_FIELDTABLE_H

#include "dm/dm.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

struct FieldInfo {
    std::string name; // code page 936, as stored
    BYTE type = 0;
    WORD length = 0;
};

std::vector<FieldInfo> ReadFieldTable(DMCS *pDMCS);

// "DM_FIELD_TYPE_..." for the six types, "unknown" for any other code.
const char *FieldTypeName(BYTE type);

// The lines of the field-table initialiser, from "DMField DMFieldA[] = {" to
// "};", one line per field with its type and length in aligned columns.
QStringList CStructureLines(const std::vector<FieldInfo> &fields);

enum class DMIExport { Written, ReadFailed, CreateFailed, WriteFailed };

// Copies the first 32 + 32 x fieldCount bytes of the .dm into target. The
// target is replaced only once all of them have been read, and then through
// a temporary file renamed over it: whatever fails, an existing target is
// either untouched or wholly replaced.
DMIExport WriteDMIFile(const QString &dmPathname, WORD fieldCount, const QString &target);

#endif
