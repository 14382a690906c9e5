/*
 * Turns a database's field table into values, C source text or a DMI file. ReadFieldTable needs an
 * open handle and its result outlives it; WriteDMIFile bypasses the engine and copies raw bytes,
 * relying on the caller for the field count.
 */
#include "dmtool/viewer/FieldTable.h"

#include "platform/codepage.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <iterator>

namespace {

// Indexed by type code; there is no type 4.
const char *const kFieldType[] = {
    "DM_FIELD_TYPE_USHORT", "DM_FIELD_TYPE_SHORT", "DM_FIELD_TYPE_ULONG", "DM_FIELD_TYPE_LONG",
    "unknown",              "DM_FIELD_TYPE_CHAR",  "DM_FIELD_TYPE_BINARY",
};

// The type name column is this wide with its comma and the blanks after it.
const size_t kTypeColumn = 22;

} // namespace

std::vector<FieldInfo> ReadFieldTable(DMCS *pDMCS)
{
    std::vector<FieldInfo> fields(DMGetFieldCount(pDMCS));
    for (WORD i = 0; i < fields.size(); ++i) {
        // One byte longer than the longest name and zeroed, so a name that fills all
        // DM_FIELD_NAME_SIZE bytes still ends.
        char szName[DM_FIELD_NAME_SIZE + 1] = {};
        DMGetFieldName(pDMCS, i, szName);
        fields[i].name = szName;
        DMGetFieldType(pDMCS, i, &fields[i].type);
        fields[i].length = DMGetFieldLength(pDMCS, i);
    }
    return fields;
}

const char *FieldTypeName(BYTE type)
{
    // The bound check keeps codes from 7 up out of the table.
    return type < std::size(kFieldType) ? kFieldType[type] : "unknown";
}

QStringList CStructureLines(const std::vector<FieldInfo> &fields)
{
    // Columns are counted in bytes of code page 936, where a character that
    // takes two bytes is also shown two columns wide.
    size_t longest = 0;
    for (const FieldInfo &field : fields)
        longest = std::max(longest, field.name.size());
    QStringList lines{QStringLiteral("DMField DMFieldA[] = {")};
    for (const FieldInfo &field : fields) {
        const std::string type = FieldTypeName(field.type);
        // With a longest name of 8 bytes, a 2-byte name gets 7 blanks and the longest gets 1. The
        // longest type names have 20 letters, leaving 22 - 1 - 20 = 1 blank, so neither count can
        // wrap below zero; a longer type name needs a wider kTypeColumn.
        std::string line = "    \"" + Cp936ToUtf8Lossy(field.name) + "\"," +
                           std::string(longest + 1 - field.name.size(), ' ') + type + "," +
                           std::string(kTypeColumn - 1 - type.size(), ' ') + std::to_string(field.length) + ",";
        lines << QString::fromStdString(line);
    }
    lines << QStringLiteral("};");
    return lines;
}

DMIExport WriteDMIFile(const QString &dmPathname, WORD fieldCount, const QString &target)
{
    // Three fields make 32 + 3 x 32 = 128 bytes.
    const qint64 size = SIZE_DMDATABASEHEADER + qint64(SIZE_DMFIELDHEADER) * fieldCount;
    QFile dm(dmPathname);
    if (!dm.open(QIODevice::ReadOnly))
        return DMIExport::ReadFailed;
    const QByteArray bytes = dm.read(size);
    if (bytes.size() != size)
        return DMIExport::ReadFailed;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return DMIExport::CreateFailed;
    // Without commit the temporary file is discarded, so a short write leaves the target alone.
    if (file.write(bytes) != size || !file.commit())
        return DMIExport::WriteFailed;
    return DMIExport::Written;
}
