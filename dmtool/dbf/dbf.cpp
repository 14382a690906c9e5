// The dBase III table writer: 16 slots of open tables, each call checked
// against them first; every change goes to the file at once with pwrite,
// but the records of DBFAppendRecord, which go in batches.
#include "dmtool/dbf/dbf.h"

#include "platform/byteorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
    uint16_t recordCount; // with the records of the batch
    // Records added by DBFAppendRecord that the file does not hold yet, whole
    // with their flag bytes, and room for the end mark behind them.
    uint8_t *batch;
    long batchRecords;
    long batchCapacity;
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
    const uintptr_t at = reinterpret_cast<uintptr_t>(table), first = reinterpret_cast<uintptr_t>(g_slots);
    if (at < first || at >= first + sizeof g_slots || (at - first) % sizeof(DBFTable) != 0)
        return false;
    return table->magic == kTableMagic && table->inUse;
}

// Writes size bytes at place: true when all are written. *done (when given)
// is the number written, also when a write failed part way.
bool WriteAll(int fd, const void *data, long size, long place, long *done = nullptr)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    long written = 0;
    bool whole = true;
    while (written < size) {
        ssize_t n = pwrite(fd, bytes + written, size_t(size - written), off_t(place + written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = false;
            break;
        }
        written += n;
    }
    if (done)
        *done = written;
    return whole;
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

// The records of the batch are written after the last the file holds, with
// the end mark behind them, in one write, and then the count. When the
// write stops part way, the records it wrote whole stay, as many as the
// count then says.
long FlushBatch(DBFTable *table)
{
    if (table->batchRecords == 0)
        return 0;
    const long recordLength = table->recordDataLength + 1;
    const long first = table->recordCount - table->batchRecords;
    const long size = table->batchRecords * recordLength;
    table->batch[size] = kFileEnd;
    long written = 0;
    const bool whole = WriteAll(table->fd, table->batch, size + 1, RecordPlace(table, first), &written);
    table->batchRecords = 0;
    if (whole && WriteCount(table))
        return 0;
    table->recordCount = uint16_t(first + std::min(written, size) / recordLength);
    table->current = table->recordCount;
    RestoreEnd(table);
    return DBF_IO_ERROR;
}

// Lays a field's data into its place of a record's data: min(length, width)
// bytes, the rest of the width blanks.
void PlaceField(uint8_t *at, long width, const void *data, long length)
{
    long copied = length < width ? length : width;
    if (copied > 0)
        std::memcpy(at, data, size_t(copied));
    std::memset(at + copied, kBlank, size_t(width - copied));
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
            if (FlushBatch(&slot) == 0)
                WriteCount(&slot);
            close(slot.fd);
            std::free(slot.batch);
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
    long flushed = FlushBatch(table);
    int closed = close(table->fd);
    std::free(table->batch);
    std::memset(table, 0, sizeof *table);
    return closed == 0 && flushed == 0 ? 0 : DBF_BAD_HANDLE;
}

long DBFRecordDataLength(DBFTable *table)
{
    return IsLive(table) ? table->recordDataLength : DBF_BAD_HANDLE;
}

long DBFPutField(DBFTable *table, int field, void *record, const void *data, long length)
{
    if (!IsLive(table) || field < 0 || field >= table->fieldCount || !record || length < 0 || (length > 0 && !data))
        return DBF_BAD_HANDLE;
    PlaceField(static_cast<uint8_t *>(record) + table->fieldOffset[field], table->width[field], data, length);
    return 0;
}

long DBFAppendRecord(DBFTable *table, const void *record)
{
    if (!IsLive(table) || !record)
        return DBF_BAD_HANDLE;
    if (table->recordCount == DBF_MAX_RECORDS)
        return DBF_TABLE_FULL;
    const long recordLength = table->recordDataLength + 1;
    if (!table->batch) {
        // A batch of about 64 KiB, and at least one record.
        long capacity = std::max(1L, 65536 / recordLength);
        table->batch = static_cast<uint8_t *>(std::malloc(size_t(capacity * recordLength + 1)));
        if (!table->batch)
            return DBF_NO_MEMORY;
        table->batchCapacity = capacity;
    }
    uint8_t *at = table->batch + table->batchRecords * recordLength;
    at[0] = kBlank;
    std::memcpy(at + 1, record, size_t(table->recordDataLength));
    ++table->batchRecords;
    long number = table->recordCount++;
    table->current = number;
    if (table->batchRecords == table->batchCapacity && FlushBatch(table) != 0)
        return DBF_IO_ERROR;
    return number;
}

long DBFFlush(DBFTable *table)
{
    return IsLive(table) ? FlushBatch(table) : DBF_BAD_HANDLE;
}

long DBFAppend(DBFTable *table)
{
    if (!IsLive(table))
        return DBF_BAD_HANDLE;
    if (FlushBatch(table) != 0)
        return DBF_IO_ERROR;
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
    if (FlushBatch(table) != 0)
        return DBF_IO_ERROR;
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
    PlaceField(bytes, size, data, length);
    return WriteAll(table->fd, bytes, size, place) ? table->current : DBF_IO_ERROR;
}

long DBFRead(DBFTable *table, int field, void *buffer, long *length)
{
    if (!IsLive(table) || !buffer)
        return DBF_BAD_HANDLE;
    if (FlushBatch(table) != 0)
        return DBF_IO_ERROR;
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
    if (FlushBatch(table) != 0)
        return DBF_IO_ERROR;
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
