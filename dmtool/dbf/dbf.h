/* The dBase III table writer: creates .dbf tables of character fields and
 * fills them record by record, in place on disk.
 *
 * A table is open in one of 16 process-wide slots; the handle is a pointer
 * to its slot, checked on every call (a stale or foreign handle, or any call
 * before DBFInitial, gives DBF_BAD_HANDLE or the invalid handle NULL).
 * Results are long: a record number, or 0/1 where stated, or a negative
 * code. The writer keeps no lock: it is used from one thread.
 *
 * The file (numbers little-endian): a 32-byte header (0x03, the date bytes
 * 100 3 11, the record count in 4 bytes, the header length 32 x n + 33 and
 * the record length 1 + the sum of the widths in 2 bytes each, 20 zero
 * bytes), n field descriptors of 32 bytes, 0x0D, the records (a flag byte,
 * blank for a record in use, then each field in exactly its width), 0x1A. */
#ifndef DMTOOL_DBF_DBF_H
#define DMTOOL_DBF_DBF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DBF_MAX_TABLES 16
#define DBF_MAX_FIELDS 64
#define DBF_MAX_RECORDS 0xFFFF
#define DBF_FIELD_NAME_SIZE 10

/* Result codes */
#define DBF_BAD_HANDLE (-1) /* bad handle or argument */
#define DBF_NO_RECORD (-2)  /* no current record, or a position out of range */
#define DBF_IO_ERROR (-3)   /* the file could not be read or written; it is as before the call */
#define DBF_NO_MEMORY (-4)
#define DBF_TABLE_FULL (-5) /* the table holds DBF_MAX_RECORDS records */

/* The field number that makes DBFWrite and DBFRead act on the whole record
 * data (every field, after the flag byte). */
#define DBF_WHOLE_RECORD (-1)

/* One field as DBFCreate takes it: a name of at most 10 characters and its
 * zero, the type character ('C'), the width 1 to 255 and the decimal count. */
typedef struct DBFFieldDef {
    char name[DBF_FIELD_NAME_SIZE + 1];
    char type;
    uint8_t width;
    uint8_t decimals;
} DBFFieldDef;

typedef struct DBFTable DBFTable;

/* Starts the writer; nestable, each start wants its DBFTerminate. */
void DBFInitial(void);
/* Ends one start; the last writes the record count of every table still
 * open into its header and closes it. */
void DBFTerminate(void);

/* Makes a new table file of no records: 1, or 0 when the name exists
 * already, the definitions are bad (1 to 64 fields, widths from 1) or a
 * write or the close fails; a partly written file is removed. The file is
 * readable and writable by all, less the umask. */
int DBFCreate(const char *fileName, const DBFFieldDef *fields, int fieldCount);
/* 0 when the file was removed, else -1. */
int DBFDelete(const char *fileName);

/* Opens a table for reading and writing: its handle, or NULL when the
 * writer is not started, all slots are taken, the file cannot be opened
 * read-write or is not a table this writer can fill (more than 64 fields,
 * a header or record length that does not agree with its descriptors, a
 * file shorter than its header). Record 0 is current when there is one. */
DBFTable *DBFOpen(const char *fileName);
/* 0, or DBF_BAD_HANDLE for a bad handle, a failed close or a batch of
 * records that could not be written; the slot is free afterwards either
 * way. */
long DBFClose(DBFTable *table);

/* Adds a blank record at the end and makes it current: its number, or
 * DBF_BAD_HANDLE, DBF_TABLE_FULL, DBF_IO_ERROR. The record count in the
 * header is rewritten at once. */
long DBFAppend(DBFTable *table);

/* Whole records built in memory, for tables filled record by record: the
 * record data length (the sum of the field widths, the size of a record's
 * data), a field laid into a record's data as DBFWrite lays it into the
 * file (length 0 leaves the field blank), and the record added after the
 * last one: its number, now current, or DBF_BAD_HANDLE, DBF_TABLE_FULL,
 * DBF_NO_MEMORY, DBF_IO_ERROR. Added records reach the file in batches of
 * about 64 KiB, each in one write with the end mark behind it and then the
 * count in the header; DBFFlush (0 or DBF_IO_ERROR) writes the batch at
 * once, as every other call on the table and DBFClose do first. A batch
 * whose write fails leaves the records the file took whole, and the count
 * says as many; later records go on from there. */
long DBFRecordDataLength(DBFTable *table);
long DBFPutField(DBFTable *table, int field, void *record, const void *data, long length);
long DBFAppendRecord(DBFTable *table, const void *record);
long DBFFlush(DBFTable *table);

/* Writes field `field` of the current record: min(length, width) bytes,
 * the rest of the width blanks. With DBF_WHOLE_RECORD, length bytes from
 * the start of the record data (at most the record data length). The
 * current record number, or DBF_BAD_HANDLE (bad handle or field, no data,
 * length 0, too long), DBF_NO_RECORD, DBF_IO_ERROR. */
long DBFWrite(DBFTable *table, int field, const void *data, long length);

/* Reads field `field` of the current record, its whole width, or with
 * DBF_WHOLE_RECORD the whole record data; the buffer must hold that much.
 * The length read goes to *length when given. The current record number,
 * or DBF_BAD_HANDLE (bad handle or field, no buffer), DBF_NO_RECORD (none
 * current, or the record is not all in the file), DBF_IO_ERROR. */
long DBFRead(DBFTable *table, int field, void *buffer, long *length);

/* Makes a record current: offset from the first record (origin 0), from
 * the current one (1) or from the last one (2). The new current record
 * number; DBF_BAD_HANDLE for a bad handle or origin; DBF_NO_RECORD when the
 * target is not a record, and then none is current. */
long DBFSeek(DBFTable *table, long offset, int origin);

#ifdef __cplusplus
}
#endif

#endif
