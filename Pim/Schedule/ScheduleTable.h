// The appointments table of a Schedule folder, as the frame and the
// appointment dialog use it: Schedule.dm (schema SchDMField) listed through
// the temporary index Schedule.Ndx on DATE, STARTTIMEH and STARTTIMEM, built
// for each use and deleted at its end; the record image ScheRec; the texts
// a list row shows. No Qt; user-interface thread only.
//
// In every one-byte field the byte 0xFF (-1) means "not set".
#ifndef PIM_SCHEDULE_SCHEDULETABLE_H
#define PIM_SCHEDULE_SCHEDULETABLE_H

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMSchema.h"

#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr int8_t SCHEDULE_NOT_SET = -1;

// Bytes of text the fields hold, their NUL not counted.
inline constexpr std::size_t SCHEDULE_SUBJECT_MAX = 249;
inline constexpr std::size_t SCHEDULE_NOTE_MAX = 4095;

// One appointment, a member per field of SchDMField in its order.
struct ScheRec {
    uint32_t dwUniqueIdA;
    int8_t cStartTimeH, cStartTimeM, cEndTimeH, cEndTimeM;
    int32_t cDate;
    int8_t cWarn, cWarnUnit;
    int32_t cWarnID;
    int8_t cRptType, cRptEndOnY, cRptEndOnM, cRptEndOnD, cRptFreq, cRptON, cMonByDay, cPreMin;
    std::string cSubject;  // up to its NUL, or all 250 bytes when the field holds none
    std::string cNote;     // LF line ends, as stored
};

// Opens table with its index file ndx built afresh on the date and the start
// time; the session deletes the index at its end.
DMOpenResult OpenScheduleByDate(DMSession &session, const std::filesystem::path &table,
                                const std::filesystem::path &ndx);

// Reads every field of the current record into rec (zeroed first). The
// current record number, or -1 after a read the engine refused, which has
// then been reported as the assertion naming that read.
long ReadScheduleRecord(DMCS *table, ScheRec &rec);

// The fields one list row shows.
struct ScheduleRow {
    int32_t date;
    int8_t startH, startM, endH, endM;
    std::string subject;  // code page 936, as ReadCp936Field gives it
    int32_t warnID;
};

// Reads the row of the current record. The engine's result of the last
// read: negative when one failed.
long ReadScheduleRow(DMCS *table, ScheduleRow &row);

// The list's texts, in UTF-8: "%d/%02d/%02d" of the day of date; a time as
// the hour, ": " and the minute by "%02d" ("9: 05"), or "无特定" for an
// hour of -1; "ON" for an alarm (WARNID other than -1), else "OFF".
std::string ScheduleDateText(int32_t date);
std::string ScheduleTimeText(int8_t hour, int8_t minute);
const char *ScheduleAlarmText(int32_t warnID);

#endif
