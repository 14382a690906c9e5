#include "outlook/library/ScheduleModule.h"

#include "Pim/Data/PIMDate.h"
#include "Pim/Data/PIMSchema.h"
#include "outlook/library/RecordText.h"
#include "outlook/library/ScheduleRepeat.h"
#include "outlook/library/StoreTurn.h"
#include "outlook/library/SyncStoreFiles.h"
#include "outlook/model/AppointmentItem.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/RecurrencePattern.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

using namespace std::chrono;

namespace {

constexpr size_t kHeadBytes = 2 * TOTAL_FIELD_NUM;
// The smallest record: the fixed fields and a subject of one character.
constexpr size_t kSmallestRecord = 80;
// Field lengths with the NUL.
constexpr size_t kSubjectLength = SchDMField[FLD_SUBJECT].wFieldLength;
constexpr size_t kNoteLength = SchDMField[FLD_NOTE].wFieldLength;
// The years a record's DATE is sent for.
constexpr int kFirstYear = 1971;
constexpr int kLastYear = 2036;
// The most days an appointment that does not recur may cover, each going
// as a record of its own: the days of the longest month. A longer one (a
// mistyped end, most likely) is not sent and stays whole.
constexpr long kMostDays = 31;
// A day cut short ends at 23:55, the last time the handheld gives.
constexpr int kLastHour = 23;
constexpr int kLastMinute = 55;
// WARNID.
constexpr uint32_t kReminderOn = 0;
constexpr uint32_t kReminderOff = 0xFFFFFFFF;
// Map rows made from handheld records.
constexpr uint16_t kHandheldGroup = 1;

constexpr size_t Padded(size_t length)
{
    return length + (length & 1);
}

// The data offset of each field up to SUBJECT: the fixed fields lie where
// their lengths in SchDMField put them.
constexpr std::array<size_t, FLD_SUBJECT + 1> kOffsets = [] {
    std::array<size_t, FLD_SUBJECT + 1> offsets{};
    size_t offset = kHeadBytes;
    for (size_t field = 0; field <= FLD_SUBJECT; ++field) {
        offsets[field] = offset;
        offset += Padded(SchDMField[field].wFieldLength);
    }
    return offsets;
}();
static_assert(kOffsets[FLD_DATE] == 50 && kOffsets[FLD_PREMIN] == 76 && kOffsets[FLD_SUBJECT] == 78);

// The reminder's units: WARNUNIT and its minutes. A unit the handheld
// does not give (1 and any other) counts as minutes.
struct ReminderUnit {
    uint8_t code;
    long minutes;
};
constexpr ReminderUnit kMinutes = {SCHEDULE_NONE, 1};
constexpr ReminderUnit kHours = {2, 60};
constexpr ReminderUnit kDays = {3, 24 * 60};

long UnitMinutes(uint8_t code)
{
    for (const ReminderUnit &unit : {kHours, kDays})
        if (unit.code == code)
            return unit.minutes;
    return kMinutes.minutes;
}

// The largest unit that holds the lead time whole.
const ReminderUnit &UnitOf(long minutes)
{
    if (minutes == 0 || minutes % kHours.minutes != 0)
        return kMinutes;
    return minutes % kDays.minutes != 0 ? kHours : kDays;
}

struct ScheduleRecord {
    uint32_t id = 0;
    uint8_t startHour = SCHEDULE_NONE;
    uint8_t startMinute = SCHEDULE_NONE;
    uint8_t endHour = SCHEDULE_NONE;
    uint8_t endMinute = SCHEDULE_NONE;
    int32_t date = 0;
    uint8_t warnUnit = SCHEDULE_NONE;
    uint32_t warnId = kReminderOff;
    uint8_t leadTime = SCHEDULE_NONE;  // PREMIN
    RepeatFields repeat;
    std::string subject;  // LF line ends, up to its NUL
    std::string note;     // likewise; empty for a NOTE of length 0
};

std::string TextAt(std::span<const uint8_t> block, size_t offset, size_t length)
{
    const std::string_view text(reinterpret_cast<const char *>(&block[offset]), length);
    return std::string(text.substr(0, text.find('\0')));
}

// The record in a block, found through its text lengths; nothing when the
// block is too short or the texts do not fit it.
std::optional<ScheduleRecord> ParseSchedule(std::span<const uint8_t> block)
{
    if (block.size() < kSmallestRecord)
        return std::nullopt;
    const size_t subjectLength = GetBE16(&block[2 * FLD_SUBJECT]);
    const size_t noteLength = GetBE16(&block[2 * FLD_NOTE]);
    if (subjectLength > kSubjectLength || noteLength > kNoteLength)
        return std::nullopt;
    const size_t noteOffset = kOffsets[FLD_SUBJECT] + Padded(subjectLength);
    if (noteOffset + Padded(noteLength) > block.size())
        return std::nullopt;
    auto byte = [&](size_t field) { return block[kOffsets[field]]; };
    ScheduleRecord record;
    record.id = GetBE32(&block[kOffsets[FLD_UNIQUEID]]);
    record.startHour = byte(FLD_STARTTIMEH);
    record.startMinute = byte(FLD_STARTTIMEM);
    record.endHour = byte(FLD_ENDTIMEH);
    record.endMinute = byte(FLD_ENDTIMEM);
    record.date = int32_t(GetBE32(&block[kOffsets[FLD_DATE]]));
    record.warnUnit = byte(FLD_WARNUNIT);
    record.warnId = GetBE32(&block[kOffsets[FLD_WARNID]]);
    record.leadTime = byte(FLD_PREMIN);
    record.repeat.type = byte(FLD_RPTTYPE);
    record.repeat.endYear = byte(FLD_RPTENDONY);
    record.repeat.endMonth = byte(FLD_RPTENDONM);
    record.repeat.endDay = byte(FLD_RPTENDOND);
    record.repeat.interval = byte(FLD_RPTFREQ);
    record.repeat.weekdays = byte(FLD_RPTON);
    record.repeat.week = byte(FLD_MONBYDAY);
    record.subject = TextAt(block, kOffsets[FLD_SUBJECT], subjectLength);
    record.note = TextAt(block, noteOffset, noteLength);
    return record;
}

std::vector<uint8_t> LayOut(const ScheduleRecord &record)
{
    const size_t subjectLength = record.subject.size() + 1;
    const size_t noteLength = record.note.empty() ? 0 : record.note.size() + 1;
    const size_t noteOffset = kOffsets[FLD_SUBJECT] + Padded(subjectLength);
    std::vector<uint8_t> block(noteOffset + Padded(noteLength), 0);
    for (size_t field = 0; field < FLD_SUBJECT; ++field)
        PutBE16(&block[2 * field], SchDMField[field].wFieldLength);
    PutBE16(&block[2 * FLD_SUBJECT], uint16_t(subjectLength));
    PutBE16(&block[2 * FLD_NOTE], uint16_t(noteLength));
    auto byte = [&](size_t field, uint8_t value) { block[kOffsets[field]] = value; };
    PutBE32(&block[kOffsets[FLD_UNIQUEID]], record.id);
    byte(FLD_STARTTIMEH, record.startHour);
    byte(FLD_STARTTIMEM, record.startMinute);
    byte(FLD_ENDTIMEH, record.endHour);
    byte(FLD_ENDTIMEM, record.endMinute);
    PutBE32(&block[kOffsets[FLD_DATE]], uint32_t(record.date));
    byte(FLD_WARN, SCHEDULE_NONE);
    byte(FLD_WARNUNIT, record.warnUnit);
    PutBE32(&block[kOffsets[FLD_WARNID]], record.warnId);
    byte(FLD_RPTTYPE, record.repeat.type);
    byte(FLD_RPTENDONY, record.repeat.endYear);
    byte(FLD_RPTENDONM, record.repeat.endMonth);
    byte(FLD_RPTENDOND, record.repeat.endDay);
    byte(FLD_RPTFREQ, record.repeat.interval);
    byte(FLD_RPTON, record.repeat.weekdays);
    byte(FLD_MONBYDAY, record.repeat.week);
    byte(FLD_PREMIN, record.leadTime);
    record.subject.copy(reinterpret_cast<char *>(&block[kOffsets[FLD_SUBJECT]]), record.subject.size());
    record.note.copy(reinterpret_cast<char *>(&block[noteOffset]), record.note.size());
    return block;
}

// The appointment's texts as the record carries them: a subject is never
// empty (a single blank stands for none).
std::string SubjectOf(const Outlook::AppointmentItem &appointment)
{
    std::string subject = HandheldText(appointment.Subject(), kSubjectLength - 1);
    return subject.empty() ? std::string(" ") : subject;
}

std::string NoteOf(const Outlook::AppointmentItem &appointment)
{
    return HandheldText(appointment.Body(), kNoteLength - 1);
}

Outlook::CivilTime ClockOf(double date)
{
    return Outlook::CivilFromOleDate(date);
}

// Cuts what lies after the first day's end off the appointment into a copy
// of its own, saved with the reminder off; the appointment itself then ends
// at firstEnd (not saved here). Nothing is cut off when the appointment
// ends at firstEnd's midnight or earlier.
std::shared_ptr<Outlook::AppointmentItem> CutAfterFirstDay(Outlook::AppointmentItem &appointment, year_month_day day,
                                                           double firstEnd)
{
    const double end = appointment.End();
    const double nextDay = OleDateOfDay(sys_days(day) + days(1));
    std::shared_ptr<Outlook::AppointmentItem> rest;
    if (end > nextDay) {
        rest = std::dynamic_pointer_cast<Outlook::AppointmentItem>(appointment.Copy());
        rest->SetStart(nextDay);
        rest->SetEnd(end);
        rest->SetReminderSet(false);
        rest->Save();
    }
    appointment.SetEnd(firstEnd);
    return rest;
}

// The days from the start's to the end's, the end's only when the end lies
// after its midnight; at least one.
long DaysCovered(double start, double end)
{
    const year_month_day lastDay = DayOfOleDate(end);
    const long days = (sys_days(lastDay) - sys_days(DayOfOleDate(start))).count();
    return std::max(end > OleDateOfDay(lastDay) ? days + 1 : days, 1L);
}

std::optional<RecordHead> ReadSchedule(std::span<const uint8_t> block)
{
    const std::optional<ScheduleRecord> record = ParseSchedule(block);
    if (!record)
        return std::nullopt;
    return RecordHead{record->id, kHandheldGroup};
}

BuildResult BuildSchedule(Outlook::Item &item, uint32_t id, uint16_t group, StoreTurn &turn,
                          std::vector<uint8_t> &block)
{
    auto &appointment = dynamic_cast<Outlook::AppointmentItem &>(item);
    const double start = appointment.Start();
    const Outlook::CivilTime first = ClockOf(start);
    if (first.year < kFirstYear || first.year > kLastYear)
        return BuildResult::NotSent;
    if (!appointment.IsRecurring()) {
        const long days = DaysCovered(start, appointment.End());
        if (days > kMostDays) {
            std::fprintf(stderr, "Mirelle: appointment %s covers %ld days, more than %ld: not sent\n",
                         appointment.EntryID().c_str(), days, kMostDays);
            return BuildResult::NotSent;
        }
    }
    const year_month_day day = DayOfOleDate(start);
    const bool allDay = appointment.AllDayEvent();
    ScheduleRecord record;
    record.id = id;
    record.date = DATEOfDay(day);
    bool changed = false;
    std::shared_ptr<Outlook::AppointmentItem> rest;

    if (appointment.IsRecurring()) {
        // Each occurrence must lie within its day (an all-day one: the day).
        const long span = (sys_days(DayOfOleDate(appointment.End())) - sys_days(day)).count();
        if (allDay ? span > 1 : span != 0)
            return BuildResult::NotSent;
        if (!allDay) {
            const std::shared_ptr<Outlook::RecurrencePattern> pattern = appointment.GetRecurrencePattern();
            const Outlook::CivilTime from = ClockOf(pattern->StartTime()), to = ClockOf(pattern->EndTime());
            record.startHour = uint8_t(from.hour);
            record.startMinute = uint8_t(from.minute);
            record.endHour = uint8_t(to.hour);
            record.endMinute = uint8_t(to.minute);
        }
        record.repeat = ReadRepeat(appointment);
    } else if (allDay) {
        rest = CutAfterFirstDay(appointment, day, OleDateOfDay(sys_days(day) + days(1)));
        changed = rest != nullptr;
    } else {
        record.startHour = uint8_t(first.hour);
        record.startMinute = uint8_t(first.minute);
        const double end = appointment.End();
        if (DayOfOleDate(end) == day) {
            const Outlook::CivilTime last = ClockOf(end);
            record.endHour = uint8_t(last.hour);
            record.endMinute = uint8_t(last.minute);
        } else {
            record.endHour = kLastHour;
            record.endMinute = kLastMinute;
            rest = CutAfterFirstDay(appointment, day, OleDateOfDay(day, kLastHour, kLastMinute));
            changed = true;
        }
    }

    if (appointment.ReminderSet()) {
        const long minutes = appointment.ReminderMinutesBeforeStart();
        const ReminderUnit &unit = UnitOf(minutes);
        long amount = minutes / unit.minutes;
        if (amount > SCHEDULE_MOST_COUNT) {
            // Outlook takes what the handheld can hold, so that both agree.
            amount = SCHEDULE_MOST_COUNT;
            appointment.SetReminderMinutesBeforeStart(amount * unit.minutes);
            changed = true;
        }
        record.warnId = kReminderOn;
        record.warnUnit = unit.code;
        record.leadTime = uint8_t(amount);
    }
    record.subject = SubjectOf(appointment);
    record.note = NoteOf(appointment);

    // The rest is saved and mapped before the first day is cut short, so
    // that a failure on the way loses nothing of the appointment.
    if (rest) {
        const uint32_t restId = turn.IssueID();
        turn.AppendMapRow(restId, rest->EntryID(), group);
        turn.AppendChangeRow(restId, CHANGE_NEW);
    }
    if (changed)
        appointment.Save();
    block = LayOut(record);
    return BuildResult::Built;
}

void WriteSchedule(std::span<const uint8_t> block, Outlook::Item &item, bool)
{
    auto &appointment = dynamic_cast<Outlook::AppointmentItem &>(item);
    const ScheduleRecord record = *ParseSchedule(block);
    const year_month_day day = DayOfDATE(record.date);
    appointment.ClearRecurrencePattern();
    if (SignedField(record.startHour) < 0) {
        appointment.SetStart(OleDateOfDay(day));
        appointment.SetAllDayEvent(true);
    } else {
        // A timed record makes the appointment timed, also one that was all day.
        appointment.SetAllDayEvent(false);
        appointment.SetStart(OleDateOfDay(day, int(SignedField(record.startHour)), int(SignedField(record.startMinute))));
        appointment.SetEnd(OleDateOfDay(day, int(SignedField(record.endHour)), int(SignedField(record.endMinute))));
    }
    if (record.warnId == kReminderOff) {
        appointment.SetReminderSet(false);
    } else {
        appointment.SetReminderMinutesBeforeStart(SignedField(record.leadTime) * UnitMinutes(record.warnUnit));
        appointment.SetReminderSet(true);
    }
    WriteRepeat(record.repeat, day, appointment);
    appointment.SetSubject(OutlookText(record.subject));
    // A note of length 0 is an empty note: the Body goes too.
    appointment.SetBody(OutlookText(record.note));
    appointment.Save();
}

bool SameSchedule(std::span<const uint8_t> block, Outlook::Item &item)
{
    auto &appointment = dynamic_cast<Outlook::AppointmentItem &>(item);
    const ScheduleRecord record = *ParseSchedule(block);
    const double start = appointment.Start();
    if (record.date != DATEOfDay(DayOfOleDate(start)))
        return false;
    const bool allDay = appointment.AllDayEvent();
    if (allDay != (record.startHour == SCHEDULE_NONE))
        return false;
    const bool reminder = appointment.ReminderSet();
    if (reminder == (record.warnId == kReminderOff))
        return false;
    if (reminder &&
        appointment.ReminderMinutesBeforeStart() != SignedField(record.leadTime) * UnitMinutes(record.warnUnit))
        return false;
    if (appointment.IsRecurring()) {
        if (record.repeat.type == SCHEDULE_NONE || !SameRepeat(record.repeat, DayOfDATE(record.date), appointment))
            return false;
    } else {
        if (record.repeat.type != SCHEDULE_NONE)
            return false;
        if (!allDay) {
            const Outlook::CivilTime from = ClockOf(start), to = ClockOf(appointment.End());
            if (from.hour != SignedField(record.startHour) || from.minute != SignedField(record.startMinute) ||
                to.hour != SignedField(record.endHour) || to.minute != SignedField(record.endMinute))
                return false;
        }
    }
    return SubjectOf(appointment) == record.subject && NoteOf(appointment) == record.note;
}

} // namespace

const RecordFunctions SCHEDULE_RECORDS = {ReadSchedule, BuildSchedule, WriteSchedule, SameSchedule};
