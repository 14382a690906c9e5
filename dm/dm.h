/* The DM database engine: databases of a .dm file (header, field table,
 * record block index), a .dat file of record blocks and optional .ndx index
 * files, byte for byte the handheld's own files (every number big-endian).
 *
 * Free functions on an opaque handle. Results are long: 0 or more is success
 * (often a record number or a count), a negative value is a DMERR_ code; every
 * call also stores its code as the last error (DMGetLastError). The API speaks
 * host byte order; only _DMRead_68k and _DMWrite_68k speak the stored order.
 * The engine is not thread-safe: calls must not overlap.
 *
 * Every change is in the files when its call returns. A flush, write or
 * delete that fails leaves both files and the handle as they were before the
 * call; a pack that fails part way writes back the block index of the part
 * it did. The writes of one change go to the kernel in one io_uring call
 * where io_uring works and the file system takes them without waiting
 * (XFS, btrfs), else one pwritev after the other; the files are the same
 * either way. Set at the open, the environment variable
 * ZELKOR_DM_NO_IO_URING keeps every write a pwritev, and
 * ZELKOR_DM_IO_URING_WORKERS uses the ring on any file system, handing the
 * writes that would wait to the kernel's worker threads (slower). The engine
 * keeps one io_uring ring (one descriptor) for the life of the process; a
 * child after fork makes its own.
 * An open refuses a database whose header or record block index is damaged
 * (DMERR_BAD_FILE); damage inside a record's block is met when that
 * record is read. */
#ifndef DM_DM_H
#define DM_DM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Limits */
#define DM_MAX_FIELD 64
#define DM_FIELD_NAME_SIZE 28
#define DM_MAX_RECORD 0xFFFF
#define DM_RECORD_MAX_SIZE 0x3FFFC0
#define DM_MAX_DBOPENED 8
#define DM_MAX_NDXOPENED 64
#define DM_MAX_NDX_FIELD 3
#define DEFAULT_KEY_LENGTH 16
#define DM_CLUSTER_SIZE 8192

/* Sizes and magics of the stored structures */
#define SIZE_DMDATABASEHEADER 32
#define SIZE_DMFIELDHEADER 32
#define SIZE_DMRBI 12
#define sizeofDMRBH 4
#define DMHEADER_MAGIC 0x444D /* "DM" */
#define DMRBH_MAGIC 0x5A4B4D43 /* "ZKMC" */
#define DMNH_MAGIC 0x4E58 /* "NX" */
#define DM_MAGIC 0x5A4B4F51 /* "ZKOQ": a live handle */

/* Field types (there is no type 4) */
#define DM_FIELD_TYPE_USHORT 0
#define DM_FIELD_TYPE_SHORT 1
#define DM_FIELD_TYPE_ULONG 2
#define DM_FIELD_TYPE_LONG 3
#define DM_FIELD_TYPE_CHAR 5
#define DM_FIELD_TYPE_BINARY 6

/* The field number that makes a read or write act on the whole record image */
#define DM_NO_FIELD 0xFFFF

/* Seek modes */
#define DMSEEK_SET 0
#define DMSEEK_CUR 1
#define DMSEEK_END 2

/* Result codes */
#define DMERR_SUCCESS 0
#define DMERR_BAD_PARAM (-1)
#define DMERR_NO_RECORD (-2)
#define DMERR_EMPTY (-3)
#define DMERR_NO_MEMORY (-4)
#define DMERR_DB_FULL (-5)
#define DMERR_TOO_MANY_DB (-6)
#define DMERR_OPEN (-7)
#define DMERR_BAD_FILE (-8)
#define DMERR_WRITE (-10)
#define DMERR_NO_NDX (-11)
#define DMERR_NDX_STALE (-12)
#define DMERR_NDX_BAD_FILE (-15)
#define DMERR_NOT_FOUND (-16)
#define DMERR_BAD_FIELD (-20)
#define DMERR_DATA_TOO_LONG (-21)
#define DMERR_BUFFER_TOO_SMALL (-22)
#define DMERR_END_OF_NDX (-23)
#define DMERR_BEGIN_OF_NDX (-24)
#define DMERR_CREATE (-25)

/* One field definition as callers pass it to DMDBCreate: the length in host
 * order. The .dm file stores the same 32 bytes with the length big-endian. */
typedef struct DMField {
    char szFieldName[DM_FIELD_NAME_SIZE + 1];
    BYTE bFieldType;
    WORD wFieldLength;
} DMField;

/* The .dm header in host order (the file holds it big-endian). */
typedef struct DMDatabaseHeader {
    WORD wMagic;
    WORD wNumberOfFields;
    WORD wNumberOfRecords;
    WORD wLastNth;
    BYTE bReserved8[2];
    BYTE bIsBigEndian;
    BYTE bReserved11;
    int32_t lWasteBytes;
    BYTE bUpdateYear;
    BYTE bUpdateMonth;
    BYTE bUpdateDay;
    BYTE bReserved19;
    WORD wUpdateTime[6]; /* second, minute, hour, day, month 0-11, full year */
} DMDatabaseHeader;

#ifdef __cplusplus
static_assert(sizeof(DMField) == SIZE_DMFIELDHEADER, "DMField is 32 bytes");
static_assert(sizeof(DMDatabaseHeader) == SIZE_DMDATABASEHEADER, "DMDatabaseHeader is 32 bytes");
#endif

/* The handle of one open database. */
typedef struct DMCS DMCS;

/* Progress of DMPack: called before each block with its place in file order
 * and the record count; clearing *pfContinue asks the pack to stop. */
typedef void (*DMProgressCallback)(long lIndex, long lTotal, BOOL *pfContinue);

/* Engine frame and database lifecycle */
long DMInitial(void);
void DMTerminate(void);
long DMDBCreate(const char *pszDMFile, const DMField *pFields, WORD wFieldCount);
long DMDBDelete(const char *pszDMFile);
DMCS *DMDBOpen(const char *pszDMFile);
long DMDBClose(DMCS *pDMCS);
void DMDBCloseAll(void);
long DMGetLastError(void);
WORD DMGetRecordCount(DMCS *pDMCS);
WORD DMGetFieldCount(DMCS *pDMCS);
long DMGetFieldType(DMCS *pDMCS, WORD wField, BYTE *pbType);
long DMGetFieldName(DMCS *pDMCS, WORD wField, char *pszName);
WORD DMGetFieldLength(DMCS *pDMCS, WORD wField);
long DMGetFieldNo(DMCS *pDMCS, const char *pszName, short *psField);

/* The engine reports a broken invariant of its own (never bad input) with
 * "Assertion failed: <condition>, file dm, line <n>" on the error output and
 * ends the program. A program with windows installs a reporter that shows
 * the message first; NULL removes it. */
typedef void (*DMAssertReporter)(const char *pszMessage);
void DMSetAssertReporter(DMAssertReporter pfnReporter);

/* Records.
 * Reads: *pdwLength carries the buffer size in and the data length out. With
 * DM_NO_FIELD the whole record image goes to the buffer (2 x field count +
 * DMGetRecordSize bytes; a smaller buffer gives DMERR_BUFFER_TOO_SMALL) and
 * the data size, without the length table, comes out.
 * Writes of one field: dwLength is the value's length. Writes of a whole
 * image (DM_NO_FIELD): dwLength is the number of bytes the caller holds; an
 * image whose length table claims more, a length above its field's maximum,
 * or a number field whose length is neither 0 nor its width is refused with
 * DMERR_DATA_TOO_LONG and changes nothing.
 * _DMWrite_68k takes a stored (big-endian) image or value; its one-field
 * length is a 16-bit word in big-endian order. Its image mode has no byte
 * count: it reads only what the image's length table claims, bounded by the
 * field table, and trusts the caller to hold that much. Images that come from
 * outside (the link, a file) go through _DMWrite_68k_Image, which takes the
 * count of bytes really held. */
long DMSeek(DMCS *pDMCS, long lNth, BYTE bMode);
long DMRead(DMCS *pDMCS, WORD wField, void *pBuffer, DWORD *pdwLength);
long _DMRead_68k(DMCS *pDMCS, WORD wField, void *pBuffer, DWORD *pdwLength);
long DMWrite(DMCS *pDMCS, WORD wField, const void *pData, DWORD dwLength);
long _DMWrite_68k(DMCS *pDMCS, WORD wField, const void *pData, WORD wLengthBE);
long _DMWrite_68k_Image(DMCS *pDMCS, const void *pImage, DWORD dwImageBytes);
long DMAppend(DMCS *pDMCS);
long DMFlush(DMCS *pDMCS);
long DMDelete(DMCS *pDMCS);
long DMGetRecordSize(DMCS *pDMCS);

/* Index files */
long DMCreateNDX(const char *pszDMFile, const char *pszNDXFile, WORD wKeyField);
long DMCreateNDX2(const char *pszDMFile, const char *pszNDXFile, WORD wKeyField1, WORD wKeyField2);
long DMCreateNDX3(const char *pszDMFile, const char *pszNDXFile, WORD wKeyField1, WORD wKeyField2,
                  WORD wKeyField3);
long DMDeleteNDX(const char *pszNDXFile);

/* Opening with indexes and index navigation */
DMCS *DMDBOpenWithNDX(const char *pszDMFile, const char *pszNDXFile);
DMCS *DMDBOpenWithNDXs(const char *pszDMFile, const char **ppszNDXFiles, WORD wNDXCount);
long DMSetMasterNDX(DMCS *pDMCS, WORD wMasterNDX);
long DMSeekWithNDX(DMCS *pDMCS, long lPosition, BYTE bMode);
long DMNextWithNDX(DMCS *pDMCS);
long DMPrevWithNDX(DMCS *pDMCS);
long DMGetNDXPosition(DMCS *pDMCS, long lRecordNo);

/* Key search on the master index's first key field */
long DMSearchFirst(DMCS *pDMCS, const void *pKey, long lKeyLength);
long DMSearchLast(DMCS *pDMCS, const void *pKey, long lKeyLength);
long DMSearchNext(DMCS *pDMCS, const void *pKey, long lKeyLength);
WORD DMSearchCount(DMCS *pDMCS, const void *pKey, long lKeyLength);
long DMSearchNthOfRecord(DMCS *pDMCS, long lRecordNo, const void *pKey, long lKeyLength);
long DMSeekWithKey(DMCS *pDMCS, long lNth, BYTE bMode, const void *pKey, long lKeyLength);
long DMSeekFirstKey(DMCS *pDMCS, const void *pKey, long lKeyLength);
long DMSeekLastKey(DMCS *pDMCS, const void *pKey, long lKeyLength);
long DMSeekNextKey(DMCS *pDMCS, const void *pKey, long lKeyLength);

/* Pack */
long DMPack(DMCS *pDMCS);
long DMSetProgressCallback(DMCS *pDMCS, DMProgressCallback pfnProgress);
long DMGetWasteBytes(DMCS *pDMCS);
long DMGetDATSize(DMCS *pDMCS);

#ifdef __cplusplus
}
#endif

#endif
