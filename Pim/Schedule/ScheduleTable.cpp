// The appointments table.
#include "Pim/Schedule/ScheduleTable.h"

#include "Pim/Data/PIMDate.h"
#include "platform/assertion.h"

#include <cstdio>
#include <string>

// One index file with three keys: the date first, then the hour, then the minute, so 9:05 comes
// before 9:30 on the same day. No schema is given, as this is for tables that exist.
DMOpenResult OpenScheduleByDate(DMSession &session, const std::filesystem::path &table,
                                const std::filesystem::path &ndx)
{
    return session.Open(table, {{ndx, {FLD_DATE, FLD_STARTTIMEH, FLD_STARTTIMEM}}});
}

namespace {

// Reads a number field into value; the engine's result.
template <class T>
long ReadNumber(DMCS *table, WORD field, T &value)
{
    // The length goes in by pointer, so each read gets its own variable, set to the size of the
    // member.
    DWORD length = sizeof value;
    return DMRead(table, field, &value, &length);
}

}  // namespace

// Reads the numbers first and the two texts after them, stopping at the first refusal. After a -1
// rec may hold some of the numbers, but its texts are empty, so it should not be used.
long ReadScheduleRecord(DMCS *table, ScheRec &rec)
{
    rec = ScheRec{};
    struct NumberRead {
        WORD field;
        void *member;
        DWORD size;
        const char *expression;
    };
    // Each entry pairs a field with its member, the member's size and the text reported if that
    // read fails. A size larger than the member would let the read run past it.
    const NumberRead numbers[] = {
        {FLD_UNIQUEID, &rec.dwUniqueIdA, 4,
         "DMRead(dwScheDMHandle, FLD_UNIQUEID, &(pScheRec->dwUniqueIdA), &dwFieldSize) >= 0"},
        {FLD_STARTTIMEH, &rec.cStartTimeH, 1,
         "(ThePlaceInView = DMRead(dwScheDMHandle, FLD_STARTTIMEH, pScheRec->cStartTimeH, &dwFieldSize) )>= 0"},
        {FLD_STARTTIMEM, &rec.cStartTimeM, 1,
         "DMRead(dwScheDMHandle, FLD_STARTTIMEM, pScheRec->cStartTimeM, &dwFieldSize) >= 0"},
        {FLD_ENDTIMEH, &rec.cEndTimeH, 1, "DMRead(dwScheDMHandle, FLD_ENDTIMEH, pScheRec->cEndTimeH, &dwFieldSize) >= 0"},
        {FLD_ENDTIMEM, &rec.cEndTimeM, 1, "DMRead(dwScheDMHandle, FLD_ENDTIMEM, pScheRec->cEndTimeM, &dwFieldSize) >= 0"},
        {FLD_DATE, &rec.cDate, 4, "DMRead(dwScheDMHandle, FLD_DATE, &(pScheRec->cDate), &dwFieldSize) >= 0"},
        {FLD_WARN, &rec.cWarn, 1, "DMRead(dwScheDMHandle, FLD_WARN, pScheRec->cWarn, &dwFieldSize) >= 0"},
        {FLD_WARNUNIT, &rec.cWarnUnit, 1, "DMRead(dwScheDMHandle, FLD_WARNUNIT, pScheRec->cWarnUnit, &dwFieldSize) >= 0"},
        {FLD_WARNID, &rec.cWarnID, 4, "DMRead(dwScheDMHandle, FLD_WARNID, &(pScheRec->cWarnID), &dwFieldSize) >= 0"},
        {FLD_RPTTYPE, &rec.cRptType, 1, "DMRead(dwScheDMHandle, FLD_RPTTYPE, pScheRec->cRptType, &dwFieldSize) >= 0"},
        {FLD_RPTENDONY, &rec.cRptEndOnY, 1,
         "DMRead(dwScheDMHandle, FLD_RPTENDONY, pScheRec->cRptEndOnY, &dwFieldSize) >= 0"},
        {FLD_RPTENDONM, &rec.cRptEndOnM, 1,
         "DMRead(dwScheDMHandle, FLD_RPTENDONM, pScheRec->cRptEndOnM, &dwFieldSize) >= 0"},
        {FLD_RPTENDOND, &rec.cRptEndOnD, 1,
         "DMRead(dwScheDMHandle, FLD_RPTENDOND, pScheRec->cRptEndOnD, &dwFieldSize) >= 0"},
        {FLD_RPTFREQ, &rec.cRptFreq, 1, "DMRead(dwScheDMHandle, FLD_RPTFREQ, pScheRec->cRptFreq, &dwFieldSize) >= 0"},
        {FLD_RPTON, &rec.cRptON, 1, "DMRead(dwScheDMHandle, FLD_RPTON, pScheRec->cRptON, &dwFieldSize) >= 0"},
        {FLD_MONBYDAY, &rec.cMonByDay, 1, "DMRead(dwScheDMHandle, FLD_MONBYDAY, pScheRec->cMonByDay, &dwFieldSize) >= 0"},
        {FLD_PREMIN, &rec.cPreMin, 1, "DMRead(dwScheDMHandle, FLD_PREMIN, pScheRec->cPreMin, &dwFieldSize) >= 0"},
    };
    long record = -1;
    for (const NumberRead &read : numbers) {
        // A fresh copy for every read, because DMRead takes the length by pointer and the array is
        // const.
        DWORD length = read.size;
        const long result = DMRead(table, read.field, read.member, &length);
        if (!ZELKOR_CHECK_AS(result >= 0, read.expression))
            return -1;
        // DMRead's non-negative result is the number of the record read. One read is enough to
        // learn it, as all of them are on the same current record.
        if (read.field == FLD_STARTTIMEH)
            record = result;
    }
    const std::optional<std::string> subject = ReadCp936Field(table, FLD_SUBJECT);
    if (!ZELKOR_CHECK_AS(subject, "DMRead(dwScheDMHandle, FLD_SUBJECT, pScheRec->cSubject, &dwFieldSize) >= 0"))
        return -1;
    const std::optional<std::string> note = ReadCp936Field(table, FLD_NOTE);
    if (!ZELKOR_CHECK_AS(note, "DMRead(dwScheDMHandle, FLD_NOTE, pScheRec->cNote, &dwFieldSize) >= 0"))
        return -1;
    // Both texts are stored only after both reads succeeded.
    rec.cSubject = *subject;
    rec.cNote = *note;
    return record;
}

// The lighter read for list rows: six fields instead of the whole record, and no assertion of its
// own. The caller checks the result, as FillScheduleList does.
long ReadScheduleRow(DMCS *table, ScheduleRow &row)
{
    // The subject's storage stays from one row to the next of a pass.
    std::string subjectBuffer = std::move(row.subject);
    // Clears what the previous row left, which is why the subject's storage was moved out first.
    row = ScheduleRow{};
    long result = ReadNumber(table, FLD_DATE, row.date);
    // Once a read fails, the remaining ones are skipped and its negative result is kept for the
    // return below.
    for (auto [field, value] : {std::pair{FLD_STARTTIMEH, &row.startH}, std::pair{FLD_STARTTIMEM, &row.startM},
                                std::pair{FLD_ENDTIMEH, &row.endH}, std::pair{FLD_ENDTIMEM, &row.endM}})
        if (result >= 0)
            result = ReadNumber(table, WORD(field), *value);
    if (result < 0)
        return result;
    const std::optional<std::string_view> subject = ReadCp936FieldInto(table, FLD_SUBJECT, subjectBuffer);
    // Makes sure a failed text read gives a negative result even when the engine's last error is
    // not negative.
    if (!subject)
        return DMGetLastError() < 0 ? DMGetLastError() : -1;
    // Cuts the buffer to the text's length before it moves back into the row; its capacity stays
    // for the next subject.
    subjectBuffer.resize(subject->size());
    row.subject = std::move(subjectBuffer);
    return ReadNumber(table, FLD_WARNID, row.warnID);
}

// Month and day are padded to two digits, the year is not: 5 March 2004 gives "2004/03/05". The
// result is plain ASCII, so the list can take it without conversion.
std::string ScheduleDateText(int32_t date)
{
    const std::chrono::year_month_day day = DayOfDATE(date);
    char text[16];
    std::snprintf(text, sizeof text, "%d/%02u/%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
    return text;
}

// The hour is not padded but the minute is, so 14 and 5 give "14: 05". The int8_t values are
// promoted to int and print as numbers, not characters. The text for no time is not ASCII and
// needs converting for the list.
std::string ScheduleTimeText(int8_t hour, int8_t minute)
{
    if (hour == SCHEDULE_NOT_SET)
        return "无特定";
    char text[16];
    std::snprintf(text, sizeof text, "%d: %02d", hour, minute);
    return text;
}

// Only -1 means no alarm; an id of 0 counts as "ON".
const char *ScheduleAlarmText(int32_t warnID)
{
    return warnID == -1 ? "OFF" : "ON";
}
