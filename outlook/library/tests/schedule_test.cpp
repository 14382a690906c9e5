// The schedule table through the exports: appointments to the handheld as
// one record a day (cut where they run past their day), reminders and
// repeat intervals clamped on both sides, records and their repeat rules
// written back (read again by python3-icalendar), the comparison when both
// sides changed, and blocks that are not schedule records.
#include "outlook/library/tests/support/MirelleTest.h"

#include "Pim/Data/DMSession.h"
#include "outlook/model/AppointmentItem.h"
#include "outlook/model/RecurrencePattern.h"
#include "outlook/model/tests/support/CalendarTest.h"
#include "outlook/model/tests/support/TestStore.h"
#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The first id the library gives to an Outlook item. Records made up for the handheld use low ids
// from 0x10 on, so the two do not meet unless a test wants them to.
constexpr uint32_t kFirst = 0x80000001;
// DATE of 2002-05-14, 11,821 days after 1970-01-01: 11821 x 86400 - 28800.
constexpr uint32_t kMay14 = 0x3CDFE300;
// Seconds in a day. DATE fields of neighbouring days differ by exactly this, which the tests use
// to step from kMay14.
constexpr uint32_t kDay = 86400;

// Where the record's fields lie.
enum Offset : size_t {
    // The block opens with 19 big-endian lengths of two bytes each, 19 x 2 = 38. The fields follow
    // in the same order, each padded to an even size, so a one-byte field takes two bytes.
    AT_ID = 38,
    AT_START_HOUR = 42,
    AT_START_MINUTE = 44,
    AT_END_HOUR = 46,
    AT_END_MINUTE = 48,
    AT_DATE = 50,
    AT_WARN = 54,
    AT_WARN_UNIT = 56,
    AT_WARN_ID = 58,
    AT_REPEAT_TYPE = 62,
    AT_END_YEAR = 64,
    AT_END_MONTH = 66,
    AT_END_DAY = 68,
    AT_INTERVAL = 70,
    AT_WEEKDAYS = 72,
    AT_WEEK = 74,
    AT_LEAD_TIME = 76,
    // From here on positions depend on the data: the subject starts at 78, and the note follows it
    // after the padded length of the subject.
    AT_SUBJECT = 78,
};

// A schedule record as the handheld sends it.
struct HandheldSchedule {
    uint32_t id = 0x10;
    uint8_t startHour = 9, startMinute = 0, endHour = 10, endMinute = 0;
    uint32_t date = kMay14;
    // The unit of leadTime: 2 is hours and 3 days, while 0xFF is read as minutes.
    uint8_t warnUnit = 0xFF;
    // 0xFFFFFFFF means no reminder and 0 means there is one. This field decides, not the unit or
    // the lead time.
    uint32_t warnId = 0xFFFFFFFF;
    // 0xFF stands for a field that is not used. endYear counts from 1970 and endMonth from 0, so
    // 2002-12-31 is 32, 11, 31. The weekdays are a bit mask with Monday as 2 and Tuesday as 4.
    uint8_t type = 0xFF, endYear = 0xFF, endMonth = 0xFF, endDay = 0xFF, interval = 0xFF, weekdays = 0xFF,
            week = 0xFF;
    uint8_t leadTime = 0xFF;
    std::string subject = "Meet";
    std::optional<std::string> note;  // none: a NOTE of length 0
};

// Rounds an odd length up to the next even one: 5 becomes 6, while 4 and 0 stay.
size_t Padded(size_t length)
{
    return length + (length & 1);
}

// Builds the block as lengths, fixed fields, subject and note. The default record with "Meet" has
// a subject of 5 bytes padded to 6, so the block is 78 + 6 = 84 bytes.
Bytes Encode(const HandheldSchedule &r)
{
    const size_t subject = r.subject.size() + 1;
    // The lengths count the NUL. An empty note that is present therefore has length 1, which
    // differs from no note at all with length 0.
    const size_t note = r.note ? r.note->size() + 1 : 0;
    // The block is filled with zeros, and the copies below rely on that: they write neither the
    // NULs nor the pad bytes.
    Bytes block(AT_SUBJECT + Padded(subject) + Padded(note), 0);
    // The unpadded lengths, in field order. A reader has to round them up itself to find the next
    // field.
    const size_t lengths[19] = {4, 1, 1, 1, 1, 4, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1, 1, subject, note};
    for (size_t field = 0; field < 19; ++field)
        PutBE16(&block[2 * field], uint16_t(lengths[field]));
    PutBE32(&block[AT_ID], r.id);
    block[AT_START_HOUR] = r.startHour;
    block[AT_START_MINUTE] = r.startMinute;
    block[AT_END_HOUR] = r.endHour;
    block[AT_END_MINUTE] = r.endMinute;
    PutBE32(&block[AT_DATE], r.date);
    block[AT_WARN] = 0xFF;
    block[AT_WARN_UNIT] = r.warnUnit;
    PutBE32(&block[AT_WARN_ID], r.warnId);
    block[AT_REPEAT_TYPE] = r.type;
    block[AT_END_YEAR] = r.endYear;
    block[AT_END_MONTH] = r.endMonth;
    block[AT_END_DAY] = r.endDay;
    block[AT_INTERVAL] = r.interval;
    block[AT_WEEKDAYS] = r.weekdays;
    block[AT_WEEK] = r.week;
    block[AT_LEAD_TIME] = r.leadTime;
    std::copy(r.subject.begin(), r.subject.end(), block.begin() + AT_SUBJECT);
    if (r.note)
        std::copy(r.note->begin(), r.note->end(), block.begin() + long(AT_SUBJECT + Padded(subject)));
    return block;
}

// The start, end and time fields of a record: date, hours and minutes.
struct Times {
    uint32_t date;
    uint8_t startHour, startMinute, endHour, endMinute;
    bool operator==(const Times &) const = default;
};
// googletest finds this overload by argument lookup and uses it in failure messages, with the date
// in hex like kMay14.
void PrintTo(const Times &t, std::ostream *out)
{
    *out << std::hex << "{0x" << t.date << ", " << std::dec << int(t.startHour) << ":" << int(t.startMinute) << "-"
         << int(t.endHour) << ":" << int(t.endMinute) << "}";
}
Times TimesOf(const Bytes &record)
{
    // Reads only fixed offsets, so the record must be at least 78 bytes long. The SUBJECT and NOTE
    // lengths play no part.
    return {GetBE32(&record[AT_DATE]), record[AT_START_HOUR], record[AT_START_MINUTE], record[AT_END_HOUR],
            record[AT_END_MINUTE]};
}

// The repeat fields of a record.
struct Repeat {
    uint8_t type, interval, weekdays, week, endYear, endMonth, endDay;
    bool operator==(const Repeat &) const = default;
};
void PrintTo(const Repeat &r, std::ostream *out)
{
    *out << "{" << int(r.type) << ", " << int(r.interval) << ", " << int(r.weekdays) << ", " << int(r.week) << ", "
         << int(r.endYear) << ", " << int(r.endMonth) << ", " << int(r.endDay) << "}";
}
Repeat RepeatOf(const Bytes &record)
{
    return {record[AT_REPEAT_TYPE], record[AT_INTERVAL], record[AT_WEEKDAYS], record[AT_WEEK],
            record[AT_END_YEAR],    record[AT_END_MONTH], record[AT_END_DAY]};
}
// What a record without repetition carries in all seven fields.
constexpr Repeat kNoRepeat = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The parts of an RRULE as python3-icalendar gives them ("FREQ" -> "WEEKLY").
using RuleParts = std::map<std::string, std::string>;

// In the calls below table 2 is the schedule. Kind 1 carries deletions, 2 edits and 3 new records,
// in both directions and also in the change rows.
class ScheduleTest : public MirelleTest {
protected:
    fs::path Schedule() const { return TableFolder("Schedule"); }

    // A run for another user: the table sent in full; the records as the
    // handheld takes them one after the other. The run stays open.
    std::vector<Bytes> SendAll()
    {
        // "bob" differs from the Outlook user, which makes the start a full one. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(Start("bob"), 1);
        std::vector<Bytes> records;
        while (std::optional<Bytes> record = GetFromPC(2, 3)) {
            records.push_back(*record);
            // The acknowledgement is what moves the table on. Without it GetFromPC would offer the
            // same record again and the loop would not end.
            EXPECT_EQ(mirelle->GetOK(2, 3), 1);
        }
        return records;
    }

    // An appointment saved, sent in a run and taken by the handheld: its id.
    std::string MappedAppointment(const std::function<void(Outlook::AppointmentItem &)> &make)
    {
        // The appointment starts as 2002-05-14, 09:00 to 10:00, and the callback may change it
        // before the only Save.
        auto appointment = NewAppointment(OleDate(2002, 5, 14, 9), OleDate(2002, 5, 14, 10));
        make(*appointment);
        appointment->Save();
        // Exactly one record is expected, so the calendar must hold nothing else to send. A test
        // that calls this in a loop has to delete the item of the previous pass.
        EXPECT_EQ(SendAll().size(), 1u);
        End();
        return appointment->EntryID();
    }

    // python3-icalendar's reading of an appointment's RRULE.
    RuleParts RuleOf(const std::string &entryId) const
    {
        // Each item is a file named after its EntryID, which lets the rule be checked by a parser
        // that shares no code with the library.
        const ProgramRun read = RunIcsCheck({CalendarFolder() / (entryId + ".ics")});
        EXPECT_EQ(read.exitCode, 0) << read.output;
        RuleParts parts;
        std::istringstream lines(read.output);
        for (std::string line; std::getline(lines, line);) {
            // Only lines that begin with "RRULE=" count, and the 6 below is the length of that
            // prefix. An appointment without a rule gives an empty map.
            if (line.rfind("RRULE=", 0) != 0)
                continue;
            std::istringstream rule(line.substr(6));
            for (std::string part; std::getline(rule, part, ';');)
                parts[part.substr(0, part.find('='))] = part.substr(part.find('=') + 1);
        }
        return parts;
    }

    // Writes <name>.ics into the Calendar folder as another program would:
    // a VCALENDAR whose VEVENT has the UID name, a DTSTAMP, the lines given
    // (each ending CR LF) and the SUMMARY "Meet". Gives the name.
    std::string PlantEvent(const std::string &name, const std::string &eventLines) const
    {
        // The file name, the UID and the EntryID are all the same name, so the caller can use the
        // result as an id. The temporary stream closes at the end of the statement, and the file
        // is complete before a run reads it.
        std::ofstream(CalendarFolder() / (name + ".ics"), std::ios::binary)
            << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:" << name
            << "\r\nDTSTAMP:20020101T000000Z\r\n" << eventLines << "SUMMARY:Meet\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        return name;
    }

    // Gives nothing both when the id has no row and when the map cannot be read, so callers check
    // the result before they use it.
    std::optional<MapRowSeen> MapRowOf(uint32_t id) const
    {
        for (const MapRowSeen &row : MapRows(Schedule()).value_or(std::vector<MapRowSeen>{}))
            if (row.id == id)
                return row;
        return std::nullopt;
    }
};

} // namespace

TEST_F(ScheduleTest, ATimedAppointmentGoesAsTheRecordOfItsDay)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 9, 30), OleDate(2002, 5, 14, 10, 15));
    appointment->SetReminderMinutesBeforeStart(15);
    appointment->SetReminderSet(true);
    appointment->Save();
    const std::vector<Bytes> records = SendAll();
    ASSERT_EQ(records.size(), 1u);
    // The one test that compares a whole block byte for byte, and so fixes the layout the other
    // tests read by offset. The subject's length is 5, but it takes 6 bytes with its pad.
    EXPECT_EQ(records[0], (Bytes{
                              0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01,
                              0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,
                              0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00,  // the lengths
                              0x80, 0x00, 0x00, 0x01,                                      // UNIQUEID
                              0x09, 0x00, 0x1E, 0x00, 0x0A, 0x00, 0x0F, 0x00,              // 09:30-10:15
                              0x3C, 0xDF, 0xE3, 0x00,                                      // DATE
                              0xFF, 0x00, 0xFF, 0x00,                                      // WARN, WARNUNIT
                              0x00, 0x00, 0x00, 0x00,                                      // WARNID
                              0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,              // no repeat
                              0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,                          //
                              0x0F, 0x00,                                                  // PREMIN
                              'M',  'e',  'e',  't',  0x00, 0x00,                          // SUBJECT
                          }));
    End();
    // Once the handheld has taken the record its change row is gone, while the map row stays and
    // ties the id to the item.
    EXPECT_EQ(ChangeRows(Schedule()), std::vector<ChangeRowSeen>{});
    EXPECT_EQ(MapRows(Schedule()), (std::vector<MapRowSeen>{{kFirst, appointment->EntryID(), 1}}));
}

TEST_F(ScheduleTest, TextsAreCutOnACharacterBoundaryAndLinesEndInLF)
{
    // The limits are 249 bytes for the subject and 4095 for the note, each without its NUL. An
    // empty subject goes as one blank, and an empty body as no note at all.
    struct Case {
        std::string subject, body;
        std::string sentSubject, sentNote;
    };
    // After 248 bytes the character would end at 250, over the limit, and is dropped whole. After
    // 247 it ends at 249 and just fits. The same holds for the note after 4094 bytes.
    const std::string gbk = "\xD6\xD0";  // one two-byte character
    const Case cases[] = {
        {"", "", " ", ""},
        {std::string(300, 's'), "a\r\nb", std::string(249, 's'), "a\nb"},
        {std::string(248, 's') + gbk, std::string(4094, 'n') + gbk, std::string(248, 's'), std::string(4094, 'n')},
        {std::string(247, 's') + gbk, std::string(5000, 'n'), std::string(247, 's') + gbk, std::string(4095, 'n')},
    };
    for (const Case &c : cases) {
        auto appointment = NewAppointment(OleDate(2002, 5, 14, 9), OleDate(2002, 5, 14, 10));
        appointment->SetSubject(c.subject);
        appointment->SetBody(c.body);
        appointment->Save();
    }
    const std::vector<Bytes> records = SendAll();
    ASSERT_EQ(records.size(), std::size(cases));
    // Records and cases are matched by index, so this relies on records coming in the order in
    // which the appointments were saved.
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes &record = records[i];
        // The lengths of subject and note are the 18th and 19th, at 2 x 17 = 34 and 2 x 18 = 36.
        const size_t subject = GetBE16(&record[34]), note = GetBE16(&record[36]);
        EXPECT_EQ(subject, cases[i].sentSubject.size() + 1);
        EXPECT_EQ(note, cases[i].sentNote.empty() ? 0 : cases[i].sentNote.size() + 1);
        ASSERT_EQ(record.size(), AT_SUBJECT + Padded(subject) + Padded(note));
        EXPECT_EQ(std::string(record.begin() + AT_SUBJECT, record.begin() + long(AT_SUBJECT + subject)),
                  cases[i].sentSubject + '\0');
        // Without a note there are no bytes behind the subject, so the range below may only be
        // formed when the length is not 0.
        if (note) {
            EXPECT_EQ(std::string(record.begin() + long(AT_SUBJECT + Padded(subject)),
                                  record.begin() + long(AT_SUBJECT + Padded(subject) + note)),
                      cases[i].sentNote + '\0');
        }
    }
}

TEST_F(ScheduleTest, AReminderGoesInItsLargestWholeUnitAndAboveTwoDigitsOutlookTakesTheClamp)
{
    // The largest unit that divides the minutes evenly is picked first and the amount is then
    // clamped to 99. So 6000 minutes are 100 hours, go as 99 hours, and leave 99 x 60 = 5940 in
    // Outlook. 100 minutes are no whole hours and go as 99 minutes.
    struct Case {
        long minutes;
        uint8_t unit, amount;
        long kept;
    };
    const Case cases[] = {
        {15, 0xFF, 15, 15},   {90, 0xFF, 90, 90},  {120, 2, 2, 120},      {2880, 3, 2, 2880},
        {100, 0xFF, 99, 99},  {6000, 2, 99, 5940}, {0, 0xFF, 0, 0},       {201600, 3, 99, 142560},
    };
    std::vector<std::string> entryIds;
    for (const Case &c : cases) {
        auto appointment = NewAppointment(OleDate(2002, 5, 14, 9, 30), OleDate(2002, 5, 14, 10, 15));
        appointment->SetReminderMinutesBeforeStart(c.minutes);
        appointment->SetReminderSet(true);
        appointment->Save();
        entryIds.push_back(appointment->EntryID());
    }
    // An appointment with its reminder switched off, saved last so that its record is the last one
    // sent.
    auto silent = NewAppointment(OleDate(2002, 5, 14, 9, 30), OleDate(2002, 5, 14, 10, 15));
    silent->SetReminderSet(false);
    silent->Save();

    const std::vector<Bytes> records = SendAll();
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].minutes);
        EXPECT_EQ(records[i][AT_WARN_UNIT], cases[i].unit);
        EXPECT_EQ(records[i][AT_LEAD_TIME], cases[i].amount);
        EXPECT_EQ(GetBE32(&records[i][AT_WARN_ID]), 0u);
        EXPECT_EQ(records[i][AT_WARN], 0xFF);
        // The item is read anew from the store. A clamped amount has to be written back, or the
        // two sides would hold different reminders. Amounts within two digits stay as they were.
        EXPECT_EQ(Appointment(entryIds[i])->ReminderMinutesBeforeStart(), cases[i].kept);
    }
    // WARNID tells no reminder from one at 0 minutes: the case of 0 minutes above goes with WARNID
    // 0 and amount 0, this one with all bits set and amount 0xFF.
    EXPECT_EQ(GetBE32(&records.back()[AT_WARN_ID]), 0xFFFFFFFFu);
    EXPECT_EQ(records.back()[AT_WARN_UNIT], 0xFF);
    EXPECT_EQ(records.back()[AT_LEAD_TIME], 0xFF);
}

TEST_F(ScheduleTest, AnAppointmentPastMidnightIsCutAtTheEndOfItsFirstDay)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 22), OleDate(2002, 5, 15, 1));
    appointment->SetReminderMinutesBeforeStart(15);
    appointment->SetReminderSet(true);
    appointment->Save();
    // The run is driven by hand here and not through SendAll, so that the store can be looked at
    // between the first record and the second.
    ASSERT_EQ(Start("bob"), 1);

    const std::optional<Bytes> first = GetFromPC(2, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(TimesOf(*first), (Times{kMay14, 22, 0, 23, 55}));
    EXPECT_EQ((*first)[AT_LEAD_TIME], 15);
    // The cut changes Outlook's own item too. Its end moves to 23:55 of the first day, and the
    // time after midnight goes to a new item.
    EXPECT_EQ(Appointment(appointment->EntryID())->End(), OleDate(2002, 5, 14, 23, 55));
    std::vector<std::string> calendar = CalendarEntryIDs();
    ASSERT_EQ(calendar.size(), 2u);
    // The order of the calendar's ids is not relied on: whichever is not the original is the new
    // piece.
    const std::string rest = calendar[0] == appointment->EntryID() ? calendar[1] : calendar[0];
    EXPECT_EQ(Appointment(rest)->Start(), OleDate(2002, 5, 15));
    EXPECT_EQ(Appointment(rest)->End(), OleDate(2002, 5, 15, 1));
    // Only the first piece keeps the reminder, so that one appointment does not ring twice.
    EXPECT_FALSE(Appointment(rest)->ReminderSet());
    // Little-endian 0x80000002: the new piece has taken the second id already, before the first
    // record is acknowledged.
    EXPECT_EQ(ReadBytes(Schedule() / "ID.dat"), (Bytes{0x02, 0x00, 0x00, 0x80}));
    EXPECT_EQ(mirelle->GetOK(2, 3), 1);

    const std::optional<Bytes> second = GetFromPC(2, 3);
    ASSERT_TRUE(second);
    EXPECT_EQ(GetBE32(&(*second)[AT_ID]), kFirst + 1);
    // 0x3CE13480 is kMay14 + kDay. The piece is sent in the same run as the first, from 00:00 to
    // 01:00.
    EXPECT_EQ(TimesOf(*second), (Times{0x3CE13480, 0, 0, 1, 0}));
    EXPECT_EQ(GetBE32(&(*second)[AT_WARN_ID]), 0xFFFFFFFFu);
    EXPECT_EQ(mirelle->GetOK(2, 3), 1);
    EXPECT_EQ(GetFromPC(2, 3), std::nullopt);
    End();
    EXPECT_EQ(MapRows(Schedule()),
              (std::vector<MapRowSeen>{{kFirst, appointment->EntryID(), 1}, {kFirst + 1, rest, 1}}));
    EXPECT_EQ(ChangeRows(Schedule()), std::vector<ChangeRowSeen>{});
}

TEST_F(ScheduleTest, AnAppointmentEndingAtMidnightLeavesNoEmptyPiece)
{
    // The end is 00:00 of the next day, so nothing lies behind midnight. The end still moves to
    // 23:55, but no second item or record may appear.
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 22), OleDate(2002, 5, 15));
    appointment->Save();
    const std::vector<Bytes> records = SendAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(TimesOf(records[0]), (Times{kMay14, 22, 0, 23, 55}));
    EXPECT_EQ(CalendarEntryIDs(), std::vector<std::string>{appointment->EntryID()});
    EXPECT_EQ(Appointment(appointment->EntryID())->End(), OleDate(2002, 5, 14, 23, 55));
}

TEST_F(ScheduleTest, AnAllDayAppointmentOfThreeDaysGoesAsThreeRecords)
{
    // The end of an all-day appointment is the midnight after its last day, so 14 to 17 May covers
    // three days.
    auto appointment = NewAppointment(OleDate(2002, 5, 14), OleDate(2002, 5, 17));
    appointment->SetAllDayEvent(true);
    appointment->Save();
    const std::vector<Bytes> records = SendAll();
    ASSERT_EQ(records.size(), 3u);
    // All four time bytes are 0xFF in an all-day record, and only the date tells the three apart.
    for (size_t day = 0; day < 3; ++day)
        EXPECT_EQ(TimesOf(records[day]), (Times{kMay14 + uint32_t(day) * kDay, 0xFF, 0xFF, 0xFF, 0xFF})) << day;
    End();
    const std::vector<std::string> calendar = CalendarEntryIDs();
    ASSERT_EQ(calendar.size(), 3u);
    std::set<double> starts;
    for (const std::string &entryId : calendar) {
        auto piece = Appointment(entryId);
        EXPECT_TRUE(piece->AllDayEvent());
        // OLE dates count in days, so 1.0 is exactly one day. Whole days are exact in a double,
        // which also makes the set of starts below comparable.
        EXPECT_EQ(piece->End() - piece->Start(), 1.0);
        starts.insert(piece->Start());
    }
    EXPECT_EQ(starts, (std::set<double>{OleDate(2002, 5, 14), OleDate(2002, 5, 15), OleDate(2002, 5, 16)}));
}

TEST_F(ScheduleTest, TheCutPiecesMapRowsTakeTheGroupOfTheAppointmentsRow)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 22), OleDate(2002, 5, 15, 1));
    appointment->Save();
    // This run only creates the map row. Nothing is fetched, so the change row stays and the
    // appointment is still due in the next run.
    ASSERT_EQ(Start("bob"), 1);
    End();
    {
        // The block closes the session before the next start opens the same map.
        DMSession map;
        ASSERT_EQ(map.Open(Schedule() / "MapID.dm"), DMOpenResult::Opened);
        const uint16_t group = 7;
        ASSERT_GE(DMSeek(map.Handle(), 0, DMSEEK_SET), 0);
        // Field 2 of the row chosen by the seek is the group. A 7 differs from the 1 that new rows
        // otherwise get, so it can be traced to the piece.
        ASSERT_GE(DMWrite(map.Handle(), 2, &group, sizeof group), 0);
        ASSERT_EQ(map.Close(), DMCloseResult::Closed);
    }
    // The run is for the same user and takes the map on with its changed group. A full start would
    // not show where the piece's group comes from.
    ASSERT_EQ(Start("Wei"), 0);
    ASSERT_TRUE(GetFromPC(2, 3));
    End();
    const std::optional<MapRowSeen> piece = MapRowOf(kFirst + 1);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->group, std::optional<uint16_t>(7));
}

TEST_F(ScheduleTest, AppointmentsTheHandheldCannotHoldAreLeftOutAndTheNextGoes)
{
    // Two lie outside the years the handheld takes. The other two would need a cut at midnight,
    // which cannot be done to a series, since the cut would have to be made for each occurrence.
    const std::function<void()> unsendable[] = {
        [&] { NewAppointment(OleDate(2037, 1, 5, 9), OleDate(2037, 1, 5, 10))->Save(); },
        [&] { NewAppointment(OleDate(1970, 12, 31, 9), OleDate(1970, 12, 31, 10))->Save(); },
        [&] {  // every day from 22:00 to 01:00
            auto a = NewAppointment(OleDate(2002, 5, 14, 22), OleDate(2002, 5, 15, 1));
            a->GetRecurrencePattern()->SetRecurrenceType(Outlook::olRecursDaily);
            a->Save();
        },
        [&] {  // every week, two days long
            auto a = NewAppointment(OleDate(2002, 5, 14), OleDate(2002, 5, 16));
            a->SetAllDayEvent(true);
            // Asking for the pattern is enough to make the appointment a series, weekly unless a
            // type is set.
            a->GetRecurrencePattern();
            a->Save();
        },
    };
    for (const auto &make : unsendable)
        make();
    auto sent = NewAppointment(OleDate(2002, 5, 14, 9), OleDate(2002, 5, 14, 10));
    sent->Save();
    const std::vector<Bytes> records = SendAll();
    ASSERT_EQ(records.size(), 1u);
    // The four others were given the ids before this one, although they are not sent.
    EXPECT_EQ(GetBE32(&records[0][AT_ID]), kFirst + 4);
    End();
    // The rows of the appointments left out are removed as well, so they do not block the table.
    // The items themselves stay in the calendar, uncut.
    EXPECT_EQ(ChangeRows(Schedule()), std::vector<ChangeRowSeen>{});
    EXPECT_EQ(CalendarEntryIDs().size(), 5u);
}

TEST_F(ScheduleTest, APatternGoesAsTheRepeatFieldsAndAnIntervalAboveTwoDigitsIsClamped)
{
    struct Case {
        const char *name;
        std::function<void(Outlook::RecurrencePattern &)> pattern;
        // In the order type, interval, weekdays, week, end year, end month, end day. 0xFF marks
        // each field the type does not use.
        Repeat sent;
    };
    // Each on 2002-03-12, the second Tuesday of March, 09:00 to 10:00.
    const Case cases[] = {
        {"daily, to 2002-06-30",
         [](Outlook::RecurrencePattern &p) {
             p.SetRecurrenceType(Outlook::olRecursDaily);
             p.SetInterval(3);
             // Goes as 32, 5, 30: years from 1970, months from 0.
             p.SetPatternEndDate(OleDate(2002, 6, 30));
         },
         {1, 3, 0xFF, 0xFF, 32, 5, 30}},
        {"daily every 150 days",
         [](Outlook::RecurrencePattern &p) {
             p.SetRecurrenceType(Outlook::olRecursDaily);
             p.SetInterval(150);
         },
         {1, 99, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"weekly",
         [](Outlook::RecurrencePattern &p) {
             p.SetInterval(2);
             // Monday 2, Tuesday 4 and Friday 32 add up to the 0x26 expected.
             p.SetDayOfWeekMask(Outlook::olMonday | Outlook::olTuesday | Outlook::olFriday);
             p.SetPatternEndDate(OleDate(2002, 12, 31));
         },
         {2, 2, 0x26, 0xFF, 32, 11, 31}},
        {"monthly on the 12th",
         [](Outlook::RecurrencePattern &p) {
             // Type 4 names no day: the handheld takes the 12th from the record's date. The nth
             // types below do send weekday 4 and week 2, which come from the start date.
             p.SetRecurrenceType(Outlook::olRecursMonthly);
             p.SetInterval(2);
         },
         {4, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"monthly on the second Tuesday",
         [](Outlook::RecurrencePattern &p) { p.SetRecurrenceType(Outlook::olRecursMonthNth); },
         {3, 1, 4, 2, 0xFF, 0xFF, 0xFF}},
        {"yearly every two years",
         [](Outlook::RecurrencePattern &p) {
             p.SetRecurrenceType(Outlook::olRecursYearly);
             // The interval of two years does not go across, and type 5 is sent with 1.
             p.SetInterval(2);
         },
         {5, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"yearly on the second Tuesday of March",
         [](Outlook::RecurrencePattern &p) { p.SetRecurrenceType(Outlook::olRecursYearNth); },
         {3, 12, 4, 2, 0xFF, 0xFF, 0xFF}},
    };
    std::vector<std::string> entryIds;
    for (const Case &c : cases) {
        auto appointment = NewAppointment(OleDate(2002, 3, 12, 9), OleDate(2002, 3, 12, 10));
        c.pattern(*appointment->GetRecurrencePattern());
        appointment->Save();
        entryIds.push_back(appointment->EntryID());
    }
    const std::vector<Bytes> records = SendAll();
    End();
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(RepeatOf(records[i]), cases[i].sent);
        // From 12 March to 14 May 2002 are 19 + 30 + 14 = 63 days.
        EXPECT_EQ(TimesOf(records[i]), (Times{kMay14 - 63 * kDay, 9, 0, 10, 0}));
    }
    // The clamp from 150 to 99 is also written to Outlook's item and must reach the rule in the
    // file.
    EXPECT_EQ(Appointment(entryIds[1])->GetRecurrencePattern()->Interval(), 99);
    EXPECT_EQ(RuleOf(entryIds[1]), (RuleParts{{"FREQ", "DAILY"}, {"INTERVAL", "99"}}));
}

TEST_F(ScheduleTest, AnAppointmentOfMoreDaysThanAMonthHasIsNeitherSentNorCut)
{
    // An appointment is cut into at most 31 pieces. From 1 July 09:00 to 1 August 00:00 it touches
    // 31 days and goes, while five minutes more reach a 32nd day and nothing is sent.
    struct Case {
        const char *name;
        double start, end;
        bool allDay;
        size_t records;  // 0: not sent
    };
    const Case cases[] = {
        {"all day, 31 days", OleDate(2002, 5, 1), OleDate(2002, 6, 1), true, 31},
        {"to midnight after 31 days", OleDate(2002, 7, 1, 9), OleDate(2002, 8, 1), false, 31},
        {"all day, 32 days", OleDate(2002, 5, 1), OleDate(2002, 6, 2), true, 0},
        {"into a 32nd day", OleDate(2002, 7, 1, 9), OleDate(2002, 8, 1, 0, 5), false, 0},
    };
    std::vector<std::string> entryIds;
    for (const Case &c : cases) {
        auto appointment = NewAppointment(c.start, c.end);
        appointment->SetAllDayEvent(c.allDay);
        appointment->Save();
        entryIds.push_back(appointment->EntryID());
    }
    // Another program's appointment whose end was mistyped: six years long.
    entryIds.push_back(PlantEvent("mistyped", "DTSTART:20020514T090000\r\nDTEND:20080514T100000\r\n"));
    std::map<std::string, std::string> unsent;
    // The index check comes first and guards the array: the planted event is the last id and has
    // no entry in the cases. The files are read before the run, to be compared afterwards.
    for (size_t i = 0; i < entryIds.size(); ++i)
        if (i >= std::size(cases) || cases[i].records == 0)
            unsent[entryIds[i]] = FileContents(CalendarFolder() / (entryIds[i] + ".ics"));

    // The capture covers the run and its end, so a message repeated at the end would be seen too.
    testing::internal::CaptureStderr();
    const std::vector<Bytes> records = SendAll();
    End();
    const std::string trace = testing::internal::GetCapturedStderr();

    std::set<uint32_t> dates;
    for (const Bytes &record : records)
        dates.insert(GetBE32(&record[AT_DATE]));
    std::set<uint32_t> expected;
    // Days are counted from 14 May and may be negative: 1 May is -13. The unsigned product wraps
    // round, and adding kMay14 brings the right date. A start at 09:00 loses its fraction in the
    // conversion.
    for (const Case &c : cases)
        for (size_t day = 0; day < c.records; ++day)
            expected.insert(uint32_t(int64_t(c.start - OleDate(2002, 5, 14)) + int64_t(day)) * kDay + kMay14);
    // Two cases of 31 days, one in May and one in July. No date occurs twice, so the set of dates
    // compared next has lost none.
    EXPECT_EQ(records.size(), 62u);
    EXPECT_EQ(dates, expected);
    // 62 pieces and the three appointments left out, each still one item.
    EXPECT_EQ(CalendarEntryIDs().size(), 2 * 31 + unsent.size());
    for (const auto &[entryId, bytes] : unsent) {
        EXPECT_EQ(FileContents(CalendarFolder() / (entryId + ".ics")), bytes) << entryId;
        const size_t line = trace.find("appointment " + entryId + " ");
        EXPECT_NE(line, std::string::npos) << entryId << "\n" << trace;
        // The search goes on right behind the match: "appointment " has 12 characters, the blank
        // after the id is one more. The id must not turn up there again.
        EXPECT_EQ(trace.find(entryId + " ", line + 13 + entryId.size()), std::string::npos) << "one line: " << trace;
    }
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(trace.find(entryIds[i]), std::string::npos) << cases[i].name << "\n" << trace;
    EXPECT_EQ(ChangeRows(Schedule()), std::vector<ChangeRowSeen>{});
}

TEST_F(ScheduleTest, ASeriesEndingBeforeItsLastDaysOccurrenceGoesToItsLastOccurrenceAndComesBackAlike)
{
    // Each ends at 00:00 of 2027-03-29, as `khal new -u 2027-03-29` ends a
    // series, before that day's occurrence at 10:00; the all-day ones with
    // the day (as a DATE it holds the day, as 00:00 in Berlin not).
    struct Case {
        const char *name;
        std::vector<std::string> khalNew;  // none: the event lines are planted
        std::string lines;
        // The last occurrence before the end counts, not the end itself. Weekly from 1 March gives
        // the 22nd. Monthly on the 29th gives January, as February 2027 has no 29th and the one in
        // March starts after the end.
        uint8_t endYear, endMonth, endDay;  // RPTENDONY/M/D
    };
    const Case cases[] = {
        {"weekly", {"-r", "weekly", "-u", "2027-03-29", "2027-03-01", "10:00", "11:00", "Weekly"}, "", 57, 2, 22},
        {"daily", {"-r", "daily", "-u", "2027-03-29", "2027-03-20", "10:00", "11:00", "Daily"}, "", 57, 2, 28},
        {"monthly", {"-r", "monthly", "-u", "2027-03-29", "2026-11-29", "10:00", "11:00", "Monthly"}, "", 57, 0, 29},
        {"yearly", {"-r", "yearly", "-u", "2027-03-29", "2024-03-29", "10:00", "11:00", "Yearly"}, "", 56, 2, 29},
        {"all-day weekly to a date",
         {},
         "DTSTART;VALUE=DATE:20270301\r\nDTEND;VALUE=DATE:20270302\r\nRRULE:FREQ=WEEKLY;UNTIL=20270329\r\n",
         57, 2, 29},
        {"all-day daily to Berlin's midnight",
         {},
         "DTSTART;VALUE=DATE:20270320\r\nDTEND;VALUE=DATE:20270321\r\nRRULE:FREQ=DAILY;UNTIL=20270328T230000Z\r\n",
         57, 2, 28},
    };
    std::map<std::string, const Case *> caseOf;  // by EntryID
    for (const Case &c : cases) {
        if (c.khalNew.empty()) {
            // The name takes the number of entries so far. The map grows by one for each case, so
            // planted names do not repeat.
            caseOf[PlantEvent("series" + std::to_string(caseOf.size()), c.lines)] = &c;
            continue;
        }
        // khal chooses the UID itself. The new item is found as the one id that was not in the
        // list before the command.
        const std::vector<std::string> before = CalendarEntryIDs();
        std::vector<std::string> command = {"new", "-a", "store"};
        command.insert(command.end(), c.khalNew.begin(), c.khalNew.end());
        const ProgramRun made = RunKhal(CalendarFolder(), folders.path(), command);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        for (const std::string &entryId : CalendarEntryIDs())
            if (std::find(before.begin(), before.end(), entryId) == before.end())
                caseOf[entryId] = &c;
    }
    ASSERT_EQ(caseOf.size(), std::size(cases));
    // Taken before the run as the measure for both checks below. 1200 days from 2024-01-01 reach
    // to April 2027, past the end of each series, so an occurrence added too late would also show.
    const std::map<std::string, std::set<std::string>> listed = KhalStarts("2024-01-01", "1200d");

    const std::vector<Bytes> records = SendAll();
    End();
    ASSERT_EQ(records.size(), std::size(cases));
    for (const Bytes &record : records) {
        // The record's id leads through the map to the EntryID and so to its case, and no order of
        // the records is assumed.
        const std::optional<MapRowSeen> row = MapRowOf(GetBE32(&record[AT_ID]));
        ASSERT_TRUE(row && caseOf.count(row->entryId));
        const Case &c = *caseOf.at(row->entryId);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(record[AT_END_YEAR], c.endYear);
        EXPECT_EQ(record[AT_END_MONTH], c.endMonth);
        EXPECT_EQ(record[AT_END_DAY], c.endDay);
        // The day of the last occurrence khal lists.
        char day[16];
        // Turns the end fields back into a date: 57, 2, 22 becomes 2027-03-22.
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", 1970 + c.endYear, c.endMonth + 1, c.endDay);
        ASSERT_TRUE(listed.count(row->entryId));
        // The set is sorted as text, which for dates written year first is also their order in
        // time, so its last entry is the latest occurrence.
        EXPECT_EQ(listed.at(row->entryId).rbegin()->substr(0, 10), day);
    }

    // The handheld sends each back as it took it: no occurrence comes or goes.
    ASSERT_EQ(Start("Wei"), 0);
    for (const Bytes &record : records)
        EXPECT_EQ(SetToPC(2, 2, record), 1);
    End();
    EXPECT_EQ(KhalStarts("2024-01-01", "1200d"), listed);
}

TEST_F(ScheduleTest, ASeriesWhoseRuleLibicalCannotReadGoesAsItsFirstOccurrenceAndStaysAsWritten)
{
    const std::string id =
        PlantEvent("fortnightly", "DTSTART:20020514T090000\r\nDTEND:20020514T100000\r\nRRULE:FREQ=FORTNIGHTLY\r\n");
    const std::string planted = FileContents(CalendarFolder() / (id + ".ics"));
    const std::vector<Bytes> records = SendAll();
    End();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(RepeatOf(records[0]), kNoRepeat);
    EXPECT_EQ(TimesOf(records[0]), (Times{kMay14, 9, 0, 10, 0}));
    EXPECT_EQ(MapRowOf(kFirst), (MapRowSeen{kFirst, id, 1}));
    // Byte for byte the same: sending the appointment as a single one must not cost the file the
    // rule that could not be read.
    EXPECT_EQ(FileContents(CalendarFolder() / (id + ".ics")), planted);
}

TEST_F(ScheduleTest, ARecordFromTheHandheldBecomesAnAppointment)
{
    HandheldSchedule record;
    record.startHour = 9;
    record.startMinute = 30;
    record.endHour = 10;
    record.endMinute = 15;
    // Unit 2 is hours, so a lead time of 3 must arrive as 180 minutes.
    record.warnUnit = 2;
    record.warnId = 0;
    record.leadTime = 3;
    record.subject = "Plan\nweek";
    record.note = "a\nb";
    ASSERT_EQ(Start("bob"), 1);
    EXPECT_EQ(SetToPC(2, 3, Encode(record)), 1);
    End();
    const std::optional<MapRowSeen> row = MapRowOf(0x10);
    ASSERT_TRUE(row);
    // A record that comes from the handheld gets group 1, like a row made for an Outlook item.
    EXPECT_EQ(row->group, std::optional<uint16_t>(1));
    auto appointment = Appointment(row->entryId);
    ASSERT_TRUE(appointment);
    EXPECT_EQ(appointment->Start(), OleDate(2002, 5, 14, 9, 30));
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 14, 10, 15));
    EXPECT_FALSE(appointment->AllDayEvent());
    EXPECT_FALSE(appointment->IsRecurring());
    EXPECT_TRUE(appointment->ReminderSet());
    EXPECT_EQ(appointment->ReminderMinutesBeforeStart(), 180);
    EXPECT_EQ(appointment->Subject(), "Plan\nweek");  // the store keeps a subject's lines apart by LF
    // The note came with a bare LF. The body gets CR LF, the reverse of what is done on the way
    // out.
    EXPECT_EQ(appointment->Body(), "a\r\nb");
    EXPECT_EQ(ChangeRows(Schedule()), std::vector<ChangeRowSeen>{});
}

TEST_F(ScheduleTest, AReceivedReminderIsReadInItsUnit)
{
    struct Case {
        uint8_t unit, amount;
        uint32_t warnId;
        bool set;
        long minutes;
    };
    // Units 1 and 7 are read as minutes just like 0xFF. Only 2 and 3 multiply: 3 x 60 = 180 and 2
    // x 1440 = 2880. The -1 of the last case is not compared, as that appointment has no reminder.
    const Case cases[] = {
        {0xFF, 10, 0, true, 10}, {1, 10, 0, true, 10},           {2, 3, 0, true, 180},
        {3, 2, 0, true, 2880},   {7, 10, 0, true, 10},           {0xFF, 0xFF, 0xFFFFFFFF, false, -1},
    };
    ASSERT_EQ(Start("bob"), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        HandheldSchedule record;
        // Each record needs an id of its own, since a new record under a known id would be
        // refused. The id is also how its appointment is found later.
        record.id = uint32_t(0x10 + i);
        record.warnUnit = cases[i].unit;
        record.leadTime = cases[i].amount;
        record.warnId = cases[i].warnId;
        EXPECT_EQ(SetToPC(2, 3, Encode(record)), 1) << i;
    }
    End();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const std::optional<MapRowSeen> row = MapRowOf(uint32_t(0x10 + i));
        ASSERT_TRUE(row);
        auto appointment = Appointment(row->entryId);
        EXPECT_EQ(appointment->ReminderSet(), cases[i].set);
        if (cases[i].set) {
            EXPECT_EQ(appointment->ReminderMinutesBeforeStart(), cases[i].minutes);
        }
    }
}

TEST_F(ScheduleTest, RepeatFieldsFromTheHandheldWriteTheRule)
{
    struct Case {
        const char *name;
        uint8_t type, interval, weekdays, endYear, endMonth, endDay;
        // The whole rule is compared, so an extra part fails too. An interval of 1 is not written,
        // and neither is the 3 of the yearly record. The mask 0x2A is 2 + 8 + 32, Monday,
        // Wednesday and Friday. UNTIL is the last second of the end day, so that day's occurrence
        // is kept.
        RuleParts rule;
    };
    // Each on 2002-05-14, a Tuesday, 09:00 to 10:00.
    const Case cases[] = {
        {"daily", 1, 3, 0xFF, 0xFF, 0xFF, 0xFF, {{"FREQ", "DAILY"}, {"INTERVAL", "3"}}},
        {"weekly to 2002-12-31",
         2,
         1,
         0x2A,
         32,
         11,
         31,
         {{"FREQ", "WEEKLY"}, {"BYDAY", "MO,WE,FR"}, {"UNTIL", "20021231T235959"}}},
        {"monthly on the n-th weekday",
         3,
         1,
         0xFF,
         0xFF,
         0xFF,
         0xFF,
         {{"FREQ", "MONTHLY"}, {"BYDAY", "TU"}, {"BYSETPOS", "2"}}},
        {"monthly on a day", 4, 2, 0xFF, 0xFF, 0xFF, 0xFF,
         {{"FREQ", "MONTHLY"}, {"INTERVAL", "2"}, {"BYMONTHDAY", "14"}}},
        {"yearly", 5, 3, 0xFF, 0xFF, 0xFF, 0xFF, {{"FREQ", "YEARLY"}, {"BYMONTHDAY", "14"}, {"BYMONTH", "5"}}},
    };
    ASSERT_EQ(Start("bob"), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        HandheldSchedule record;
        record.id = uint32_t(0x10 + i);
        record.type = cases[i].type;
        record.interval = cases[i].interval;
        record.weekdays = cases[i].weekdays;
        record.endYear = cases[i].endYear;
        record.endMonth = cases[i].endMonth;
        record.endDay = cases[i].endDay;
        // Only type 3 uses the week. 14 May 2002 is the second Tuesday of its month, which agrees
        // with the 2, and the weekday comes from the date because the mask is 0xFF.
        record.week = cases[i].type == 3 ? 2 : 0xFF;
        EXPECT_EQ(SetToPC(2, 3, Encode(record)), 1) << cases[i].name;
    }
    End();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::optional<MapRowSeen> row = MapRowOf(uint32_t(0x10 + i));
        ASSERT_TRUE(row);
        EXPECT_EQ(RuleOf(row->entryId), cases[i].rule);
    }
}

TEST_F(ScheduleTest, AnEditOverwritesTheAppointmentItsTimesAndItsNote)
{
    struct Case {
        const char *name;
        bool allDay;           // the appointment before
        HandheldSchedule edit;
        double start, end;
        bool allDayAfter;
        std::string body;
    };
    HandheldSchedule timed;
    // Hour 0 is a real time and must not be taken for the 0xFF that marks an all-day record.
    timed.startHour = 0;
    timed.startMinute = 0;
    timed.endHour = 1;
    timed.endMinute = 30;
    timed.note = "new";
    HandheldSchedule allDay;
    // No note is set in this record, so the edit has to empty the old body and not leave it as it
    // was.
    allDay.startHour = allDay.startMinute = allDay.endHour = allDay.endMinute = 0xFF;
    allDay.date = kMay14 + kDay;
    const Case cases[] = {
        {"a timed record over an all-day appointment", true, timed, OleDate(2002, 5, 14),
         OleDate(2002, 5, 14, 1, 30), false, "new"},
        {"an all-day record over a timed appointment, without note", false, allDay, OleDate(2002, 5, 15),
         OleDate(2002, 5, 16), true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string entryId = MappedAppointment([&](Outlook::AppointmentItem &a) {
            a.SetBody("old");
            a.SetAllDayEvent(c.allDay);
        });
        ASSERT_EQ(Start("Wei"), 0);
        HandheldSchedule edit = c.edit;
        // The id is read from the map because it is not known beforehand. The last row is that of
        // the appointment just sent.
        edit.id = MapRows(Schedule())->back().id;
        EXPECT_EQ(SetToPC(2, 2, Encode(edit)), 1);
        End();
        auto appointment = Appointment(entryId);
        ASSERT_TRUE(appointment);
        EXPECT_EQ(appointment->AllDayEvent(), c.allDayAfter);
        EXPECT_EQ(appointment->Start(), c.start);
        EXPECT_EQ(appointment->End(), c.end);
        EXPECT_EQ(appointment->Body(), c.body);
        // MappedAppointment expects a single record, so the item must be gone before the next
        // case.
        DeleteItem(entryId);
    }
}

TEST_F(ScheduleTest, AnIdNewInOutlookMeetsTheHandheldsRecordsAsTheCalendarWants)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 9), OleDate(2002, 5, 14, 10));
    appointment->Save();
    ASSERT_EQ(Start("bob"), 1);  // (kFirst, 3): new in Outlook, not yet sent
    HandheldSchedule record;
    record.id = kFirst;
    record.subject = "Handheld";
    // A new record under an id the map already holds for an Outlook item is refused, and no second
    // appointment is made.
    EXPECT_EQ(SetToPC(2, 3, Encode(record)), 0);
    EXPECT_EQ(CalendarEntryIDs().size(), 1u);

    // An edit completes the re-key: Outlook's item under the next id, the
    // record in an appointment of its own under its id.
    EXPECT_EQ(SetToPC(2, 2, Encode(record)), 1);
    End();
    // Outlook's item stands as new under its next id and waits to be sent. The handheld's record
    // keeps kFirst, the id under which the handheld knows it.
    EXPECT_EQ(ChangeRows(Schedule()), (std::vector<ChangeRowSeen>{{kFirst + 1, 3}}));
    const std::vector<MapRowSeen> rows = MapRows(Schedule()).value_or(std::vector<MapRowSeen>{});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (MapRowSeen{kFirst + 1, appointment->EntryID(), 1}));
    EXPECT_EQ(rows[0].id, kFirst);
    EXPECT_EQ(Appointment(rows[0].entryId)->Subject(), "Handheld");

    // A deletion of an id new in Outlook sends the appointment back anew.
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(SetToPC(2, 1, DeletedIDs(2, {kFirst + 1})), 1);
    End();
    // Here the handheld deletes an id whose Outlook item is still marked as new. The item is kept
    // and gets yet another id, so that it is sent as a record the handheld does not know.
    EXPECT_EQ(ChangeRows(Schedule()), (std::vector<ChangeRowSeen>{{kFirst + 2, 3}}));
    EXPECT_EQ(MapRowOf(kFirst + 2), (MapRowSeen{kFirst + 2, appointment->EntryID(), 1}));
    EXPECT_TRUE(Appointment(appointment->EntryID()));
}

TEST_F(ScheduleTest, BlocksThatAreNoScheduleRecordGiveZeroAndChangeNothing)
{
    Bytes tooShort = Encode(HandheldSchedule{});
    // Of 84 bytes 79 are left, a single byte of a subject whose length still says 5.
    tooShort.resize(79);
    Bytes subjectPastTheBlock = Encode(HandheldSchedule{});
    // A subject of 7 bytes would take 8 with its pad and end at 86, while the block ends at 84.
    PutBE16(&subjectPastTheBlock[34], 7);
    HandheldSchedule withNote;
    withNote.note = "abcd";  // with its NUL 5 bytes, and a pad
    Bytes noteWithoutItsPad = Encode(withNote);
    // Every byte of the text and its NUL is still there, and only the pad is gone. The block is
    // refused all the same.
    noteWithoutItsPad.pop_back();
    Bytes notePastTheBlock = Encode(withNote);
    PutBE16(&notePastTheBlock[36], 200);
    HandheldSchedule longSubject;
    // One byte over each limit: with the NUL 251 for the subject and 4097 for the note, where 250
    // and 4096 are the longest sent. Such texts are refused here, not cut as they are on the way
    // out.
    longSubject.subject = std::string(250, 's');
    HandheldSchedule longNote;
    longNote.note = std::string(4096, 'n');
    const Bytes blocks[] = {tooShort,         subjectPastTheBlock, noteWithoutItsPad,
                            notePastTheBlock, Encode(longSubject), Encode(longNote)};

    ASSERT_EQ(Start("bob"), 1);
    for (size_t i = 0; i < std::size(blocks); ++i) {
        EXPECT_EQ(SetToPC(2, 3, blocks[i]), 0) << i;
        // Each block is tried as an edit too, because an edit of an unknown id could otherwise
        // create an appointment.
        EXPECT_EQ(SetToPC(2, 2, blocks[i]), 0) << i;
    }
    // A good record under a kind that does not exist, so the kind alone is the reason for the 0.
    EXPECT_EQ(SetToPC(2, 4, Encode(HandheldSchedule{})), 0);
    End();
    EXPECT_EQ(CalendarEntryIDs(), std::vector<std::string>{});
    EXPECT_EQ(MapRows(Schedule()), std::vector<MapRowSeen>{});
    EXPECT_EQ(ChangeRows(Schedule()), std::vector<ChangeRowSeen>{});
}

TEST_F(ScheduleTest, TheLibraryNeverTouchesTheProcessTimeZone)
{
    // Undefined dynamic symbols are what the library takes from others. A call to one of the
    // functions below would appear among them.
    const ProgramRun symbols = RunProgram({"nm", "-D", "--undefined-only", MIRELLE_LIBRARY_PATH}, folders.path());
    ASSERT_EQ(symbols.exitCode, 0) << symbols.output;
    // Makes sure that the list has content. With an empty output the search for unwanted names
    // would pass without proving anything.
    EXPECT_NE(symbols.output.find("GetNamespace"), std::string::npos) << "nm listed nothing of the library";
    // The blank before the name ties the match to the start of a symbol, so "unsetenv" does not
    // count as "setenv", while a version suffix behind the name does no harm.
    for (const char *name : {"setenv", "putenv", "tzset"})
        EXPECT_EQ(symbols.output.find(std::string(" ") + name), std::string::npos) << name;
}

// --- Both sides changed ---

namespace {

// A change made to the record the handheld took of the appointment, and
// whether the appointment still counts as the same.
struct BothChanged {
    const char *name;
    std::function<void(Outlook::AppointmentItem &)> appointment;
    // Works on the bytes of the record as it was sent, so a case changes only the fields it names.
    std::function<void(Bytes &)> edit;
    bool same;
};
// Lets googletest print a case by its name and not as raw bytes.
void PrintTo(const BothChanged &c, std::ostream *out)
{
    *out << c.name;
}

class ScheduleBothChangedTest : public ScheduleTest, public ::testing::WithParamInterface<BothChanged> {};

void Nothing(Outlook::AppointmentItem &) {}
// On 14 May 2002 this is the second Tuesday of each month, so the record goes out with weekday 4
// and week 2.
void Monthly(Outlook::AppointmentItem &a)
{
    a.GetRecurrencePattern()->SetRecurrenceType(Outlook::olRecursMonthNth);
}
void Reminded(Outlook::AppointmentItem &a)
{
    // 120 minutes go out as 2 hours. The comparison must bring both sides to the same unit before
    // it can call them equal.
    a.SetReminderMinutesBeforeStart(120);
    a.SetReminderSet(true);
}

// The edits start from the record as sent, so an empty edit is equal. A monthly record without
// weekdays also counts as equal, since its date gives the weekday, but a different weekday or week
// does not.
const BothChanged kBothChanged[] = {
    {"the same", Nothing, [](Bytes &) {}, true},
    {"another day", Nothing, [](Bytes &r) { PutBE32(&r[AT_DATE], kMay14 + kDay); }, false},
    {"another start", Nothing, [](Bytes &r) { r[AT_START_MINUTE] = 5; }, false},
    {"another end", Nothing, [](Bytes &r) { r[AT_END_HOUR] = 11; }, false},
    {"all day", Nothing, [](Bytes &r) { r[AT_START_HOUR] = 0xFF; }, false},
    {"a reminder", Nothing,
     [](Bytes &r) {
         // WARNID 0 switches the reminder on, and the unit stays 0xFF, so it is 15 minutes on a
         // side that had none.
         PutBE32(&r[AT_WARN_ID], 0);
         r[AT_LEAD_TIME] = 15;
     },
     false},
    {"the reminder in hours", Reminded, [](Bytes &) {}, true},
    {"another lead time", Reminded, [](Bytes &r) { r[AT_LEAD_TIME] = 3; }, false},
    {"another subject", Nothing, [](Bytes &r) { r[AT_SUBJECT] = 'X'; }, false},
    {"a repeat", Nothing,
     [](Bytes &r) {
         r[AT_REPEAT_TYPE] = 1;
         r[AT_INTERVAL] = 1;
     },
     false},
    {"monthly as the desktop keeps it, without weekdays", Monthly, [](Bytes &r) { r[AT_WEEKDAYS] = 0xFF; }, true},
    {"monthly on another weekday", Monthly, [](Bytes &r) { r[AT_WEEKDAYS] = 8; }, false},
    {"monthly in another week", Monthly, [](Bytes &r) { r[AT_WEEK] = 3; }, false},
    {"monthly, ending", Monthly,
     [](Bytes &r) {
         // 2002-12-31 as an end, on a series that has none in Outlook.
         r[AT_END_YEAR] = 32;
         r[AT_END_MONTH] = 11;
         r[AT_END_DAY] = 31;
     },
     false},
};

} // namespace

TEST_P(ScheduleBothChangedTest, AnEqualEditLeavesOneAppointmentAndADifferentOneKeepsBoth)
{
    const BothChanged &c = GetParam();
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 9), OleDate(2002, 5, 14, 10));
    // The line break goes out as a bare LF and comes back so. The comparison must allow for that,
    // or even the unchanged record would count as different.
    appointment->SetBody("line\r\nline");
    c.appointment(*appointment);
    appointment->Save();
    std::vector<Bytes> records = SendAll();
    End();
    ASSERT_EQ(records.size(), 1u);
    // The row marks Outlook's item as edited without changing it. This creates the state in which
    // both sides have changed since the last run.
    ASSERT_TRUE(AddChangeRow(Schedule(), kFirst, 2));

    Bytes edit = records[0];
    c.edit(edit);
    ASSERT_EQ(Start("Wei"), 0);
    EXPECT_EQ(SetToPC(2, 2, edit), 1);
    End();
    if (c.same) {
        // With equal contents the pending change is dropped, so nothing is sent back and no copy
        // arises.
        EXPECT_EQ(ChangeRows(Schedule()), std::vector<ChangeRowSeen>{});
        EXPECT_EQ(CalendarEntryIDs(), std::vector<std::string>{appointment->EntryID()});
    } else {
        // With different contents neither side is overwritten. Outlook's item moves to the next id
        // and waits as new, and the handheld's version becomes a second appointment.
        EXPECT_EQ(ChangeRows(Schedule()), (std::vector<ChangeRowSeen>{{kFirst + 1, 3}}));
        EXPECT_EQ(MapRowOf(kFirst + 1), (MapRowSeen{kFirst + 1, appointment->EntryID(), 1}));
        EXPECT_EQ(CalendarEntryIDs().size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScheduleBothChangedTest, ::testing::ValuesIn(kBothChanged),
                         [](const ::testing::TestParamInfo<BothChanged> &info) {
                             // Test names may only hold letters, digits and underscores. The case
                             // names contain blanks and commas, so the index is used.
                             return "Case" + std::to_string(info.index);
                         });
