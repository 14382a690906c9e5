// The dBase III table writer: 16 slots of open tables, each call checked
// against them first; every change goes to the file at once with pwrite.
#include "dmtool/dbf/dbf.h"

#include "platform/byteorder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(DBFFieldDef) == 14, "DBFFieldDef is 14 bytes");

namespace {

constexpr uint32_t kTableMagic = 0x5A4B4F53; // "ZKOS"
constexpr long kHeaderSize = 32;
constexpr long kDescriptorSize = 32;
constexpr long kMaxWidth = 255;
constexpr long kMaxRecordData = DBF_MAX_FIELDS * kMaxWidth;
constexpr uint8_t kHeaderEnd = 0x0D;
constexpr uint8_t kFileEnd = 0x1A;
constexpr uint8_t kBlank = ' ';

// Header offsets
constexpr int kCountAt = 4;
constexpr int kHeaderLengthAt = 8;
constexpr int kRecordLengthAt = 10;

// Descriptor offsets
constexpr int kTypeAt = 11;
constexpr int kWidthAt = 16;
constexpr int kDecimalsAt = 17;

} // namespace

struct DBFTable {
    uint32_t magic;
    bool inUse;
    int fd;
    long current; // the current record, or recordCount when none is
    uint8_t header[kHeaderSize];
    int fieldCount;
    uint8_t width[DBF_MAX_FIELDS];
    long fieldOffset[DBF_MAX_FIELDS]; // within the record data, after the flag byte
    long headerLength;
    long recordDataLength;
    uint16_t recordCount;
};

namespace {

DBFTable g_slots[DBF_MAX_TABLES];
int g_starts = 0;

// Only a pointer to one of our own slots is looked into, so a foreign
// pointer is never dereferenced.
bool IsLive(const DBFTable *table)
{
    if (g_starts == 0)
        return false;
    for (const DBFTable &slot : g_slots)
        if (&slot == table)
            return slot.magic == kTableMagic && slot.inUse;
    return false;
}

bool WriteAll(int fd, const void *data, long size, long place)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    while (size > 0) {
        ssize_t written = pwrite(fd, bytes, size_t(size), off_t(place));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        place += written;
        size -= written;
    }
    return true;
}

// The number of bytes read, fewer at the end of the file; -1 on an error.
long ReadAll(int fd, void *buffer, long size, long place)
{
    uint8_t *bytes = static_cast<uint8_t *>(buffer);
    long done = 0;
    while (done < size) {
        ssize_t got = pread(fd, bytes + done, size_t(size - done), off_t(place + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

long RecordPlace(const DBFTable *table, long record)
{
    return table->headerLength + record * (table->recordDataLength + 1);
}

bool WriteCount(DBFTable *table)
{
    uint8_t count[4];
    PutLE32(count, table->recordCount);
    return WriteAll(table->fd, count, sizeof count, kCountAt);
}

// After a failed append: the end mark and the count where they were before.
void RestoreEnd(DBFTable *table)
{
    long end = RecordPlace(table, table->recordCount);
    if (ftruncate(table->fd, off_t(end + 1)) == 0)
        WriteAll(table->fd, &kFileEnd, 1, end);
    WriteCount(table);
}

// The checks shared by DBFWrite and DBFRead: the field's place in the file
// and its size, or a result code.
long FieldPlace(const DBFTable *table, int field, long *place, long *size)
{
    if (field == DBF_WHOLE_RECORD) {
        *place = 0;
        *size = table->recordDataLength;
    } else if (field >= 0 && field < table->fieldCount) {
        *place = table->fieldOffset[field];
        *size = table->width[field];
    } else {
        return DBF_BAD_HANDLE;
    }
    if (table->current >= table->recordCount)
        return DBF_NO_RECORD;
    *place += RecordPlace(table, table->current) + 1;
    return 0;
}

// Reads the header and descriptors of an open file into a slot; false when
// they are not a table this writer can fill.
bool LoadTable(DBFTable *table)
{
    if (ReadAll(table->fd, table->header, kHeaderSize, 0) != kHeaderSize)
        return false;
    long headerLength = GetLE16(table->header + kHeaderLengthAt);
    long fieldCount = (headerLength - kHeaderSize) / kDescriptorSize;
    if (headerLength != kHeaderSize + kDescriptorSize * fieldCount + 1 || fieldCount > DBF_MAX_FIELDS)
        return false;
    uint8_t descriptors[kDescriptorSize * DBF_MAX_FIELDS + 1];
    long size = headerLength - kHeaderSize;
    if (ReadAll(table->fd, descriptors, size, kHeaderSize) != size || descriptors[size - 1] != kHeaderEnd)
        return false;
    long dataLength = 0;
    for (long k = 0; k < fieldCount; ++k) {
        table->fieldOffset[k] = dataLength;
        table->width[k] = descriptors[kDescriptorSize * k + kWidthAt];
        dataLength += table->width[k];
    }
    struct stat st;
    if (dataLength + 1 != GetLE16(table->header + kRecordLengthAt) || fstat(table->fd, &st) != 0 ||
        st.st_size < headerLength)
        return false;
    table->fieldCount = int(fieldCount);
    table->headerLength = headerLength;
    table->recordDataLength = dataLength;
    table->recordCount = uint16_t(GetLE32(table->header + kCountAt));
    table->current = 0;
    return true;
}

} // namespace

void DBFInitial(void)
{
    if (g_starts++ == 0)
        std::memset(g_slots, 0, sizeof g_slots);
}

void DBFTerminate(void)
{
    if (g_starts == 0 || --g_starts > 0)
        return;
    for (DBFTable &slot : g_slots)
        if (slot.magic == kTableMagic && slot.inUse) {
            WriteCount(&slot);
            close(slot.fd);
        }
    std::memset(g_slots, 0, sizeof g_slots);
}

int DBFCreate(const char *fileName, const DBFFieldDef *fields, int fieldCount)
{
    if (!fileName || !*fileName || !fields || fieldCount < 1 || fieldCount > DBF_MAX_FIELDS)
        return 0;
    // The whole empty table, made in memory first: header, descriptors,
    // header end and file end.
    uint8_t bytes[kHeaderSize + kDescriptorSize * DBF_MAX_FIELDS + 2] = {};
    long recordLength = 1;
    for (int k = 0; k < fieldCount; ++k) {
        const DBFFieldDef &field = fields[k];
        size_t nameLength = strnlen(field.name, sizeof field.name);
        if (nameLength > DBF_FIELD_NAME_SIZE || field.width == 0)
            return 0;
        uint8_t *descriptor = bytes + kHeaderSize + kDescriptorSize * k;
        std::memcpy(descriptor, field.name, nameLength);
        descriptor[kTypeAt] = uint8_t(field.type);
        descriptor[kWidthAt] = field.width;
        descriptor[kDecimalsAt] = field.decimals;
        recordLength += field.width;
    }
    long headerLength = kHeaderSize + kDescriptorSize * fieldCount + 1;
    bytes[0] = 0x03; // dBase III without memo file
    bytes[1] = 100;  // the date of the last update, always the same
    bytes[2] = 3;
    bytes[3] = 11;
    PutLE16(bytes + kHeaderLengthAt, uint16_t(headerLength));
    PutLE16(bytes + kRecordLengthAt, uint16_t(recordLength));
    bytes[headerLength - 1] = kHeaderEnd;
    bytes[headerLength] = kFileEnd;

    int fd = open(fileName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return 0;
    bool written = WriteAll(fd, bytes, headerLength + 1, 0);
    if (close(fd) == 0 && written)
        return 1;
    unlink(fileName);
    return 0;
}

int DBFDelete(const char *fileName)
{
    return fileName && unlink(fileName) == 0 ? 0 : -1;
}

DBFTable *DBFOpen(const char *fileName)
{
    if (g_starts == 0 || !fileName)
        return nullptr;
    DBFTable *table = nullptr;
    for (DBFTable &slot : g_slots)
        if (!slot.inUse) {
            table = &slot;
            break;
        }
    if (!table)
        return nullptr;
    int fd = open(fileName, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::memset(table, 0, sizeof *table);
    table->fd = fd;
    if (!LoadTable(table)) {
        close(fd);
        std::memset(table, 0, sizeof *table);
        return nullptr;
    }
    table->magic = kTableMagic;
    table->inUse = true;
    return table;
}

long DBFClose(DBFTable *table)
{
    if (!IsLive(table))
        return DBF_BAD_HANDLE;
    int closed = close(table->fd);
    std::memset(table, 0, sizeof *table);
    return closed == 0 ? 0 : DBF_BAD_HANDLE;
}

long DBFAppend(DBFTable *table)
{
    if (!IsLive(table))
        return DBF_BAD_HANDLE;
    if (table->recordCount == DBF_MAX_RECORDS)
        return DBF_TABLE_FULL;
    // A blank record and the end mark behind it, over the old end mark.
    uint8_t block[kMaxRecordData + 2];
    long blockSize = table->recordDataLength + 2;
    std::memset(block, kBlank, size_t(blockSize - 1));
    block[blockSize - 1] = kFileEnd;
    long record = table->recordCount;
    uint8_t count[4];
    PutLE32(count, uint32_t(record + 1));
    if (!WriteAll(table->fd, block, blockSize, RecordPlace(table, record)) ||
        !WriteAll(table->fd, count, sizeof count, kCountAt)) {
        RestoreEnd(table);
        return DBF_IO_ERROR;
    }
    table->recordCount = uint16_t(record + 1);
    table->current = record;
    return record;
}

long DBFWrite(DBFTable *table, int field, const void *data, long length)
{
    if (!IsLive(table) || !data || length <= 0)
        return DBF_BAD_HANDLE;
    long place = 0, size = 0;
    long result = FieldPlace(table, field, &place, &size);
    if (result < 0)
        return result;
    if (field == DBF_WHOLE_RECORD) {
        if (length > size)
            return DBF_BAD_HANDLE;
        size = length;
    }
    uint8_t bytes[kMaxRecordData];
    long copied = length < size ? length : size;
    std::memcpy(bytes, data, size_t(copied));
    std::memset(bytes + copied, kBlank, size_t(size - copied));
    return WriteAll(table->fd, bytes, size, place) ? table->current : DBF_IO_ERROR;
}

long DBFRead(DBFTable *table, int field, void *buffer, long *length)
{
    if (!IsLive(table) || !buffer)
        return DBF_BAD_HANDLE;
    long place = 0, size = 0;
    long result = FieldPlace(table, field, &place, &size);
    if (result < 0)
        return result;
    long got = ReadAll(table->fd, buffer, size, place);
    if (got < 0)
        return DBF_IO_ERROR;
    if (got < size)
        return DBF_NO_RECORD;
    if (length)
        *length = size;
    return table->current;
}

long DBFSeek(DBFTable *table, long offset, int origin)
{
    if (!IsLive(table))
        return DBF_BAD_HANDLE;
    long count = table->recordCount;
    long base = 0;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = table->current;
        break;
    case 2:
        base = count - 1;
        break;
    default:
        return DBF_BAD_HANDLE;
    }
    // Bounded first, so that no offset can overflow the sum.
    if (offset < -count - 1 || offset > count || base + offset < 0 || base + offset >= count) {
        table->current = count;
        return DBF_NO_RECORD;
    }
    table->current = base + offset;
    return table->current;
}
