// The conversion: the DM database is read through the engine, the table
// written through the dBase III writer, record by record.
#include "dmtool/dbf/DMToDBF.h"

#include "dm/dm.h"
#include "dmtool/dbf/dbf.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

TransferCallback g_transferCallback;

constexpr long kMaxFieldLength = 255;
constexpr DWORD kTextBufferSize = kMaxFieldLength + 1;

// The table field's width for a DM field; 0 for a type the engine does not
// define.
int WidthOf(BYTE type, WORD maxLength)
{
    switch (type) {
    case DM_FIELD_TYPE_USHORT:
        return 6;
    case DM_FIELD_TYPE_SHORT:
        return 7;
    case DM_FIELD_TYPE_ULONG:
        return 12;
    case DM_FIELD_TYPE_LONG:
        return 13;
    case DM_FIELD_TYPE_CHAR:
    case DM_FIELD_TYPE_BINARY:
        return maxLength;
    }
    return 0;
}

// The stored size of a present number (2 or 4); 0 for texts and binary values.
DWORD NumberSize(BYTE type)
{
    switch (type) {
    case DM_FIELD_TYPE_USHORT:
    case DM_FIELD_TYPE_SHORT:
        return 2;
    case DM_FIELD_TYPE_ULONG:
    case DM_FIELD_TYPE_LONG:
        return 4;
    }
    return 0;
}

template <class Number>
Number NumberAt(const uint8_t *value)
{
    Number number;
    std::memcpy(&number, value, sizeof number);
    return number;
}

// What goes into the table for one stored value: a number as its digits
// ("0" when absent), a text up to its NUL, binary bytes as stored. The
// content's length (0: the field stays blank), or -1 for a number whose
// stored length is neither 0 nor its size.
long FieldContent(BYTE type, const uint8_t *value, DWORD length, char content[kTextBufferSize])
{
    if (type == DM_FIELD_TYPE_CHAR || type == DM_FIELD_TYPE_BINARY) {
        const void *nul = type == DM_FIELD_TYPE_CHAR ? std::memchr(value, 0, length) : nullptr;
        long size = nul ? static_cast<const uint8_t *>(nul) - value : long(length);
        std::memcpy(content, value, size_t(size));
        return size;
    }
    if (length == 0) {
        content[0] = '0';
        return 1;
    }
    if (length != NumberSize(type))
        return -1;
    int64_t number;
    switch (type) {
    case DM_FIELD_TYPE_USHORT:
        number = NumberAt<uint16_t>(value);
        break;
    case DM_FIELD_TYPE_SHORT:
        number = NumberAt<int16_t>(value);
        break;
    case DM_FIELD_TYPE_ULONG:
        number = NumberAt<uint32_t>(value);
        break;
    default:
        number = NumberAt<int32_t>(value);
        break;
    }
    return std::to_chars(content, content + kTextBufferSize, number).ptr - content;
}

// The table field of every DM field, and its DM type, or a result code.
int DefineFields(DMCS *db, DBFFieldDef *definitions, BYTE *types, WORD fieldCount)
{
    for (WORD k = 0; k < fieldCount; ++k) {
        char name[32] = {};
        if (DMGetFieldName(db, k, name) != 0)
            return CONVERT_BAD_FIELD;
        DBFFieldDef &definition = definitions[k];
        // Names alike in their first 10 characters stay alike.
        std::memcpy(definition.name, name, DBF_FIELD_NAME_SIZE);
        definition.name[DBF_FIELD_NAME_SIZE] = '\0';
        definition.type = 'C';
        WORD maxLength = DMGetFieldLength(db, k);
        if (maxLength == 0)
            return CONVERT_BAD_FIELD;
        if (maxLength > kMaxFieldLength)
            return CONVERT_FIELD_TOO_LONG;
        BYTE &type = types[k];
        if (DMGetFieldType(db, k, &type) != 0 || WidthOf(type, maxLength) == 0)
            return CONVERT_READ_FAILED;
        definition.width = uint8_t(WidthOf(type, maxLength));
        definition.decimals = 0;
    }
    return CONVERT_OK;
}

// Each record is read as one image, built whole in memory and added to the
// table, which writes records in batches; the table then holds every record
// converted whole, also when a later one fails. The field types are the
// database's, read once.
int CopyRecords(DMCS *db, DBFTable *table, const DBFFieldDef *definitions, const BYTE *types, WORD fieldCount,
                WORD recordCount)
{
    // Room for the image of the longest record: every field at its maximum.
    size_t imageSize = 2u * fieldCount;
    for (WORD k = 0; k < fieldCount; ++k)
        imageSize += NumberSize(types[k]) ? NumberSize(types[k]) : definitions[k].width + 1u;
    std::vector<uint8_t> image(imageSize);
    std::vector<uint8_t> record(size_t(DBFRecordDataLength(table)));
    for (long j = 0; j < recordCount; ++j) {
        if (g_transferCallback)
            g_transferCallback(j, recordCount);
        DWORD dataSize = DWORD(image.size());
        if (DMSeek(db, j, DMSEEK_SET) != j || DMRead(db, DM_NO_FIELD, image.data(), &dataSize) != j)
            return CONVERT_READ_FAILED;
        // The image: each field's length, then the values, each padded to even.
        const uint8_t *value = image.data() + 2u * fieldCount;
        for (WORD k = 0; k < fieldCount; ++k) {
            uint16_t length;
            std::memcpy(&length, image.data() + 2u * k, sizeof length);
            char content[kTextBufferSize];
            long size = FieldContent(types[k], value, length, content);
            if (size < 0)
                return CONVERT_READ_FAILED;
            DBFPutField(table, k, record.data(), content, size);
            value += length + (length & 1u);
        }
        if (DBFAppendRecord(table, record.data()) != j)
            return CONVERT_WRITE_FAILED;
    }
    return DBFFlush(table) == 0 ? CONVERT_OK : CONVERT_WRITE_FAILED;
}

// From the open database on: the definitions, the table, the records. The
// writer is ended on every way out, after the table is closed.
int ConvertOpenDatabase(DMCS *db, const char *dbfFile, uint16_t counts[2])
{
    WORD fieldCount = DMGetFieldCount(db);
    WORD recordCount = DMGetRecordCount(db);
    counts[0] = fieldCount;
    counts[1] = recordCount;
    std::unique_ptr<DBFFieldDef[]> definitions(new (std::nothrow) DBFFieldDef[fieldCount]());
    std::unique_ptr<BYTE[]> types(new (std::nothrow) BYTE[fieldCount]());
    if (!definitions || !types)
        return CONVERT_NO_MEMORY;
    int result = DefineFields(db, definitions.get(), types.get(), fieldCount);
    if (result != CONVERT_OK)
        return result;

    DBFInitial();
    if (!DBFCreate(dbfFile, definitions.get(), fieldCount)) {
        DBFTerminate();
        return CONVERT_NOT_CREATED;
    }
    DBFTable *table = DBFOpen(dbfFile);
    if (!table) {
        // The table was made by this call and is still empty: no half result stays.
        DBFDelete(dbfFile);
        DBFTerminate();
        return CONVERT_WRITE_FAILED;
    }
    result = CopyRecords(db, table, definitions.get(), types.get(), fieldCount, recordCount);
    DBFClose(table);
    DBFTerminate();
    return result;
}

} // namespace

void SetTransferCallback(TransferCallback callback)
{
    g_transferCallback = std::move(callback);
}

int ConvertDMToDBF(const char *dmFile, const char *dbfFile, uint16_t counts[2])
{
    if (!dmFile || !*dmFile || !dbfFile || !*dbfFile || !counts)
        return CONVERT_BAD_NAME;
    if (DMInitial() != 0)
        return CONVERT_NO_ENGINE;
    DMCS *db = DMDBOpen(dmFile);
    int result = CONVERT_NO_DATABASE;
    if (db) {
        result = ConvertOpenDatabase(db, dbfFile, counts);
        DMDBClose(db);
    }
    DMTerminate();
    return result;
}

int DeleteTargetFile(const char *dbfFile)
{
    return DBFDelete(dbfFile) == 0 ? CONVERT_OK : CONVERT_NOT_DELETED;
}

std::string helper_GetDBFNameWithPath(const std::string &dmPath)
{
    size_t slash = dmPath.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t stop = dmPath.rfind('.');
    // A full stop in a folder name is no extension.
    if (stop == std::string::npos || stop < nameStart)
        return dmPath + ".dbf";
    bool upper = stop + 1 < dmPath.size() && dmPath[stop + 1] == 'D';
    return dmPath.substr(0, stop + 1) + (upper ? "DBF" : "dbf");
}
