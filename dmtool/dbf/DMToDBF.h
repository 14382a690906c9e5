// The conversion of one DM database into a new dBase III table: one
// character field per DM field (the first 10 characters of its name; width
// 6, 7, 12 or 13 for USHORT, SHORT, ULONG, LONG, the maximum length for CHAR
// and BINARY), one table record per DM record in storage order, numbers as
// decimal text, texts up to their NUL, binary values as stored.
//
// One thread; the progress callback runs inside ConvertDMToDBF.
#ifndef DMTOOL_DBF_DMTODBF_H
#define DMTOOL_DBF_DMTODBF_H

#include <cstdint>
#include <functional>
#include <string>

// Results of ConvertDMToDBF and DeleteTargetFile.
enum : int {
    CONVERT_OK = 0,
    CONVERT_BAD_NAME = -1,     // a file name is missing or empty, or no counts
    CONVERT_NO_ENGINE = -2,    // the DM engine could not be started
    CONVERT_NO_DATABASE = -3,  // the DM database could not be opened
    CONVERT_NO_MEMORY = -4,    // no memory for the field definitions
    CONVERT_BAD_FIELD = -5,    // a field's name or maximum length cannot be read, or it is 0
    CONVERT_FIELD_TOO_LONG = -6, // a field's maximum length is 256 or more
    CONVERT_NOT_CREATED = -7,  // the table could not be made (it exists, or the path fails)
    CONVERT_READ_FAILED = -8,  // a field type, a record or a value could not be read
    CONVERT_WRITE_FAILED = -9, // the table could not be opened after creation, or written
    CONVERT_NOT_DELETED = -10, // DeleteTargetFile could not remove the file
};

// Called before each record with its position and the record count.
using TransferCallback = std::function<void(long current, long total)>;

// Stores the callback the next conversions call (an empty one: none).
void SetTransferCallback(TransferCallback callback);

// Converts dmFile into the new table dbfFile; counts[0] gets the number of
// DM fields and counts[1] the number of records once the database is open.
// 0 or one of the codes above. A failure after the table was made leaves it
// with the records converted so far; nothing is asked or shown here.
int ConvertDMToDBF(const char *dmFile, const char *dbfFile, uint16_t counts[2]);

// Removes an existing table before a conversion replaces it: 0, or -10.
int DeleteTargetFile(const char *dbfFile);

// The table name proposed for a DM path: the letters after the last full
// stop of the file name become "DBF" when the first is an upper-case D,
// else "dbf"; a file name with no full stop gets ".dbf".
std::string helper_GetDBFNameWithPath(const std::string &dmPath);

#endif
