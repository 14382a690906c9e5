// Appointments: VEVENT files, their times, all-day events and reminders;
// python3-icalendar and khal as the other programs.
#include "outlook/model/AppointmentItem.h"

#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/Store.h"
#include "outlook/model/tests/support/CalendarTest.h"

#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// Checks appointments from two sides: the values their members return, and the lines that Save
// puts into the event file. The tests create an appointment or plant a ready-made event, change it
// in memory, save it and often reopen it by EntryID, so that a value kept just in the object is
// noticed. Refused changes are followed by a look at Start and End, because a failed setter must
// leave the old pair. In some tests khal reads the same store as a second opinion on the file. The
// store, the application and the planting helpers come from CalendarTest.
class AppointmentTest : public CalendarTest {
protected:
    // Compares whole lines, so parameters count: "DTSTART:20020514T000000" does not match
    // "DTSTART;VALUE=DATE:20020514". The lines are fetched again on each call, so a change shows
    // here after Save and not before.
    bool HasLine(const std::string &entryId, const std::string &line) const
    {
        const std::vector<std::string> lines = FileLines(entryId);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

} // namespace

TEST_F(AppointmentTest, ANewAppointmentStartsAtTheNextHalfHourForHalfAnHour)
{
    // Read before the appointment is made, so the clock can only have moved forward by the time
    // Start is chosen.
    const std::time_t before = std::time(nullptr);
    auto appointment = Create<AppointmentItem>(olAppointmentItem);
    ASSERT_TRUE(appointment);
    EXPECT_EQ(appointment->Class(), olAppointment);
    EXPECT_FALSE(appointment->IsRecurring());
    EXPECT_FALSE(appointment->AllDayEvent());
    EXPECT_FALSE(appointment->ReminderSet());
    EXPECT_EQ(appointment->ReminderMinutesBeforeStart(), 15);
    const CivilTime start = CivilFromOleDate(appointment->Start());
    EXPECT_EQ(start.minute % 30, 0);
    EXPECT_EQ(start.second, 0);
    // Dates count in days, so half an hour is 30/1440. The tolerance of 1e-9 day is below a tenth
    // of a millisecond and just absorbs rounding in the subtraction.
    EXPECT_NEAR(appointment->End() - appointment->Start(), 30.0 / 1440, 1e-9);
    // Within the half hour after now, in the machine's own time.
    std::tm local{};
    localtime_r(&before, &local);
    CivilTime now;
    // std::tm counts years from 1900 and months from 0. Seconds are not copied, so the comparison
    // works from the current minute.
    now.year = local.tm_year + 1900;
    now.month = local.tm_mon + 1;
    now.day = local.tm_mday;
    now.hour = local.tm_hour;
    now.minute = local.tm_min;
    // Strictly later: at exactly 10:00 the appointment starts at 10:30, not at 10:00.
    EXPECT_GT(appointment->Start(), OleDateFromCivil(now));
    // One minute more than the half hour, for a clock that ticks over in between: read at 10:29
    // and created at 10:30, the appointment starts at 11:00, which is 31 minutes on.
    EXPECT_LE(appointment->Start(), OleDateFromCivil(now) + 31.0 / 1440);

    appointment->SetSubject("Meet Li");
    appointment->SetBody("Room 2\r\nbring the plan");
    appointment->Save();
    EXPECT_TRUE(std::filesystem::exists(CalendarFile(appointment->EntryID())));
    EXPECT_TRUE(HasLine(appointment->EntryID(), "UID:" + appointment->EntryID()));
    auto again = Appointment(appointment->EntryID());
    EXPECT_EQ(again->Subject(), "Meet Li");
    EXPECT_EQ(again->Body(), "Room 2\r\nbring the plan");
    // Compared exactly: the time goes out as text and must come back as the same double.
    EXPECT_EQ(again->Start(), appointment->Start());

    auto items = app->GetNamespace("MAPI")->GetDefaultFolder(olFolderCalendar)->Items();
    // The folder walk has to build the derived class as well; for an item of another class the
    // cast gives null and the check fails.
    EXPECT_TRUE(std::dynamic_pointer_cast<AppointmentItem>(items->GetFirst()));
}

TEST_F(AppointmentTest, StartAndEndAreFloatingTimesKhalShows)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 9, 30), OleDate(2002, 5, 14, 10, 15));
    appointment->Save();
    // Neither a TZID nor a closing Z: a floating time means 09:30 on whatever clock reads it.
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DTSTART:20020514T093000"));
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DTEND:20020514T101500"));
    // With an empty day format no day heading is printed, so the whole output can be compared with
    // the one event line.
    ProgramRun listed = RunKhal(store, {"list", "--day-format", "", "--format", "{start} {end} {title}",
                                        "2002-05-14", "1d"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_EQ(listed.output, "2002-05-14 09:30 2002-05-14 10:15 Meet\n");
}

TEST_F(AppointmentTest, SettingStartKeepsTheDurationSettingEndChangesIt)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 9), OleDate(2002, 5, 14, 10, 30));
    appointment->SetStart(OleDate(2002, 5, 15, 14));
    // The 90 minutes from 9:00 to 10:30 move along: 14:00 becomes 15:30 on the new day.
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 15, 15, 30));
    // Start stays, so the length is now 45 minutes. The next SetStart carries that new length from
    // 8:00 to 8:45.
    appointment->SetEnd(OleDate(2002, 5, 15, 14, 45));
    EXPECT_EQ(appointment->Start(), OleDate(2002, 5, 15, 14));
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 15, 14, 45));
    appointment->SetStart(OleDate(2002, 5, 16, 8));
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 16, 8, 45));
    EXPECT_THROW(appointment->SetStart(1e12), Error);
    // An End past the year 9999 is refused whole.
    EXPECT_THROW(appointment->SetStart(OleDate(9999, 12, 31, 23, 30)), Error);
    // With its 45 minutes the refused start at 23:30 would have ended at 00:15 in the year 10000.
    // Both ends must still be those of the last accepted SetStart.
    EXPECT_EQ(appointment->Start(), OleDate(2002, 5, 16, 8));
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 16, 8, 45));
}

TEST_F(AppointmentTest, AllDayMovesToWholeDaysAndBackKeepsThem)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 10), OleDate(2002, 5, 14, 11));
    appointment->SetAllDayEvent(true);
    EXPECT_TRUE(appointment->AllDayEvent());
    // The range widens outward: 10:00 goes back to midnight and 11:00 goes on to the next
    // midnight.
    EXPECT_EQ(appointment->Start(), OleDate(2002, 5, 14));
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 15));
    appointment->Save();
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DTSTART;VALUE=DATE:20020514"));
    // The DTEND of a date event is exclusive, so the single day 14 May is written as ending on 15
    // May. Khal confirms the reading by listing the event on 14 May.
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DTEND;VALUE=DATE:20020515"));
    EXPECT_EQ(KhalStarts(store, "2002-05-14", "1d")[appointment->EntryID()], (std::set<std::string>{"2002-05-14"}));

    // Switching back does not bring 10:00 to 11:00 back. The event keeps its midnights, and just
    // the written form changes from dates to times.
    appointment->SetAllDayEvent(false);
    EXPECT_FALSE(appointment->AllDayEvent());
    EXPECT_EQ(appointment->Start(), OleDate(2002, 5, 14));
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 15));
    appointment->Save();
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DTSTART:20020514T000000"));
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DTEND:20020515T000000"));

    struct Case {
        double start, end;
        double allDayStart, allDayEnd;
    };
    // Start rounds down to midnight and End rounds up, except that an End already on midnight
    // stays. So 01:00 on 15 May gives 16 May, while 00:00 on 16 May remains 16 May. An empty range
    // such as 9:00 to 9:00 still becomes one day.
    const Case cases[] = {
        {OleDate(2002, 5, 14, 22), OleDate(2002, 5, 15, 1), OleDate(2002, 5, 14), OleDate(2002, 5, 16)},  // past midnight
        {OleDate(2002, 5, 14, 9), OleDate(2002, 5, 16), OleDate(2002, 5, 14), OleDate(2002, 5, 16)},     // ends at midnight
        {OleDate(2002, 5, 14, 9), OleDate(2002, 5, 14, 9), OleDate(2002, 5, 14), OleDate(2002, 5, 15)},  // at least a day
        {OleDate(2002, 5, 14), OleDate(2002, 5, 17), OleDate(2002, 5, 14), OleDate(2002, 5, 17)},        // three days
    };
    for (const Case &c : cases) {
        auto other = NewAppointment(c.start, c.end);
        other->SetAllDayEvent(true);
        EXPECT_EQ(other->Start(), c.allDayStart) << c.start << " " << c.end;
        EXPECT_EQ(other->End(), c.allDayEnd) << c.start << " " << c.end;
    }
}

TEST_F(AppointmentTest, ATimeOfDayMakesAnAllDayAppointmentTimed)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14), OleDate(2002, 5, 15));
    appointment->SetAllDayEvent(true);
    appointment->SetStart(OleDate(2002, 5, 20));  // whole days: still all-day, a day long
    EXPECT_TRUE(appointment->AllDayEvent());
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 21));
    // 17:00 cannot be written as a date, so this End turns the flag off. Start keeps the midnight
    // it had, now with a written time.
    appointment->SetEnd(OleDate(2002, 5, 20, 17));
    EXPECT_FALSE(appointment->AllDayEvent());
    appointment->Save();
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DTSTART:20020520T000000"));
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DTEND:20020520T170000"));
}

TEST_F(AppointmentTest, AnEndBeforeStartIsSavedAsEndEqualToStart)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 10), OleDate(2002, 5, 14, 11));
    // The setter takes an End one hour before Start as it is; the correction belongs to Save, so
    // callers may set the two in either order.
    appointment->SetEnd(OleDate(2002, 5, 14, 9));
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 14, 9));  // until Save
    appointment->Save();
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 14, 10));
    // iCalendar's DTEND must lie after DTSTART: a zero length is a DURATION.
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DURATION:PT0S"));
    // RFC 5545 forbids DTEND and DURATION in the same event, so the old DTEND has to go when
    // DURATION is written. EventLine gives an empty text for a line that is not there.
    EXPECT_EQ(EventLine(appointment->EntryID(), "DTEND"), "");
    EXPECT_EQ(Appointment(appointment->EntryID())->End(), OleDate(2002, 5, 14, 10));
    ProgramRun listed = RunKhal(store, {"list", "--day-format", "", "--format", "{start} {end}", "2002-05-14", "1d"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    // Khal must read the zero DURATION as an event that begins and ends at 10:00.
    EXPECT_EQ(listed.output, "2002-05-14 10:00 2002-05-14 10:00\n");

    auto allDay = NewAppointment(OleDate(2002, 5, 14), OleDate(2002, 5, 15));
    allDay->SetAllDayEvent(true);
    // A whole-day End leaves the event all-day. Save cannot lift it to Start as it does for a
    // timed one, since an all-day event lasts at least a day: 13 May becomes 15 May, not 14 May.
    allDay->SetEnd(OleDate(2002, 5, 13));
    allDay->Save();
    EXPECT_EQ(allDay->End(), OleDate(2002, 5, 15));
    EXPECT_TRUE(HasLine(allDay->EntryID(), "DTEND;VALUE=DATE:20020515"));
}

TEST_F(AppointmentTest, AReminderIsAnAlarmAndItsMinutesStayWhileItIsOff)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 10), OleDate(2002, 5, 14, 11));
    // Changing the minutes must not turn the reminder on by itself.
    appointment->SetReminderMinutesBeforeStart(99);
    EXPECT_FALSE(appointment->ReminderSet());
    appointment->SetReminderSet(true);
    appointment->Save();
    // The minus sign puts the alarm before the start. The count stays in minutes, 99 and not an
    // hour and 39 minutes.
    EXPECT_TRUE(HasLine(appointment->EntryID(), "TRIGGER:-PT99M"));
    EXPECT_TRUE(HasLine(appointment->EntryID(), "ACTION:DISPLAY"));
    // iCalendar requires a DESCRIPTION in a DISPLAY alarm; it holds the subject.
    EXPECT_TRUE(HasLine(appointment->EntryID(), "DESCRIPTION:Meet"));
    auto again = Appointment(appointment->EntryID());
    EXPECT_TRUE(again->ReminderSet());
    EXPECT_EQ(again->ReminderMinutesBeforeStart(), 99);

    again->SetReminderSet(false);
    again->Save();
    // Off means that the alarm is gone, so other programs do not ring. The 99 minutes must then be
    // kept outside it, as the reopened item shows.
    EXPECT_FALSE(HasLine(appointment->EntryID(), "BEGIN:VALARM"));
    EXPECT_EQ(EventLine(appointment->EntryID(), "TRIGGER"), "");
    auto off = Appointment(appointment->EntryID());
    EXPECT_FALSE(off->ReminderSet());
    EXPECT_EQ(off->ReminderMinutesBeforeStart(), 99);

    off->SetReminderMinutesBeforeStart(2880);  // set while off, kept for when it is on
    off->Save();
    auto on = Appointment(appointment->EntryID());
    EXPECT_EQ(on->ReminderMinutesBeforeStart(), 2880);
    on->SetReminderSet(true);
    on->Save();
    EXPECT_TRUE(HasLine(appointment->EntryID(), "TRIGGER:-PT2880M"));
    // While the alarm carries the minutes the separate line is removed, so the file cannot hold
    // two different numbers.
    EXPECT_EQ(EventLine(appointment->EntryID(), "X-OL-REMINDERMINUTES"), "");
    // Zero is a reminder at the start itself and must not be taken for "off".
    on->SetReminderMinutesBeforeStart(0);
    on->Save();
    EXPECT_EQ(Appointment(appointment->EntryID())->ReminderMinutesBeforeStart(), 0);
    EXPECT_TRUE(Appointment(appointment->EntryID())->ReminderSet());

    EXPECT_THROW(on->SetReminderMinutesBeforeStart(-1), Error);
    // Too large is refused like negative: 40000000 minutes are about 76 years. The 0 set before
    // must survive both attempts.
    EXPECT_THROW(on->SetReminderMinutesBeforeStart(40000000), Error);
    EXPECT_EQ(on->ReminderMinutesBeforeStart(), 0);
}

TEST_F(AppointmentTest, AlarmsThatAreNoReminderStayTheFilesOwn)
{
    // The first alarm counts from the event's end, so its 5 minutes cannot be minutes before the
    // start. The second has no RELATED and thus counts from the start; it serves as the reminder
    // although its action is AUDIO.
    const std::string id = PlantEvent("alarms", "DTSTART:20020514T100000\r\nDTEND:20020514T110000\r\nSUMMARY:Talk\r\n"
                                           "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:at the end\r\n"
                                           "TRIGGER;RELATED=END:-PT5M\r\nEND:VALARM\r\n"
                                           "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\n");
    auto appointment = Appointment(id);
    EXPECT_TRUE(appointment->ReminderSet());
    EXPECT_EQ(appointment->ReminderMinutesBeforeStart(), 30);
    appointment->SetReminderSet(false);
    appointment->Save();
    // Switching off removes the one alarm that was read as the reminder. The other belongs to
    // whoever wrote it and must still be there.
    EXPECT_TRUE(HasLine(id, "TRIGGER;RELATED=END:-PT5M"));
    EXPECT_FALSE(HasLine(id, "TRIGGER:-PT30M"));
    // The number from the removed alarm moves here, so that switching on again can use 30 instead
    // of a default.
    EXPECT_TRUE(HasLine(id, "X-OL-REMINDERMINUTES:30"));
    EXPECT_FALSE(Appointment(id)->ReminderSet());
}

TEST_F(AppointmentTest, PropertiesWithoutAMemberTravelWithCopy)
{
    const std::string id = PlantEvent("rich", "DTSTART:20020514T100000\r\nDTEND:20020514T110000\r\nSUMMARY:Review\r\n"
                                         "LOCATION:Room 3\r\nCATEGORIES:Work,Plans\r\n"
                                         "ATTENDEE;CN=Li Wei:mailto:li@example.com\r\nX-OTHER-APP:kept\r\n");
    // Copy returns the base type, and the cast also proves that the copy is still an appointment.
    auto copy = std::dynamic_pointer_cast<AppointmentItem>(Appointment(id)->Copy());
    ASSERT_TRUE(copy);
    copy->SetStart(OleDate(2002, 5, 21, 10));
    copy->Save();
    // libical gives each category its own line.
    for (const char *line : {"LOCATION:Room 3", "CATEGORIES:Work", "CATEGORIES:Plans",
                             "ATTENDEE;CN=Li Wei:mailto:li@example.com",
                             "X-OTHER-APP:kept", "SUMMARY:Review", "DTSTART:20020521T100000"})
        EXPECT_TRUE(HasLine(copy->EntryID(), line)) << line;
    // A copy with the UID of its source would look to calendar programs like the same event in two
    // files.
    EXPECT_TRUE(HasLine(copy->EntryID(), "UID:" + copy->EntryID()));
    // Moving and saving the copy must not write to the file it was made from.
    EXPECT_TRUE(store.Untouched(CalendarFile(id)));
}

TEST_F(AppointmentTest, AZonedEventKeepsItsZone)
{
    // The two ends are written differently on purpose, Start with a zone and End in UTC, so
    // reading has to bring both to one clock before they can be compared.
    const std::string id = PlantEvent("zoned", "DTSTART;TZID=Asia/Shanghai:20020514T100000\r\n"
                                          "DTEND:20020514T030000Z\r\nSUMMARY:Call\r\n");
    auto appointment = Appointment(id);
    EXPECT_EQ(appointment->Start(), OleDate(2002, 5, 14, 10));
    EXPECT_EQ(appointment->End(), OleDate(2002, 5, 14, 11));  // 03:00 UTC is 11:00 in Shanghai
    appointment->SetStart(OleDate(2002, 5, 15, 9));
    appointment->Save();
    EXPECT_TRUE(HasLine(id, "DTSTART;TZID=Asia/Shanghai:20020515T090000"));
    // The one-hour length is kept, 9:00 to 10:00, and End now takes the zone of Start instead of
    // its former UTC form.
    EXPECT_TRUE(HasLine(id, "DTEND;TZID=Asia/Shanghai:20020515T100000"));
}

TEST_F(AppointmentTest, AnEventWhoseTimeIsNoTimeIsNoItemAndStaysAsWritten)
{
    // libical keeps each of these; read, they would become other days
    // (a mistyped end months or years later).
    const char *const times[] = {
        "DTSTART:20020107T090000\r\nDTEND:20021307T100000\r\n",       // a 13th month
        "DTSTART:20020107T090000\r\nDTEND:2002-13-45\r\n",            // the same, as a date
        "DTSTART:20020107T090000\r\nDTEND:20020132T100000\r\n",       // 32 January
        "DTSTART;VALUE=DATE:20020230\r\n",                               // 30 February
        "DTSTART:20020107T250000\r\n",                                   // a 25th hour
        "DTSTART:20020107T090000\r\nRRULE:FREQ=WEEKLY;UNTIL=20029999T000000\r\n",
        "DTSTART:20020107T090000\r\nRRULE:FREQ=WEEKLY\r\nEXDATE:20020114T096000\r\n",
    };
    std::vector<std::string> refused;
    // The name uses the number of ids collected so far, false0 to false6, so every case gets its
    // own file.
    for (const char *lines : times)
        refused.push_back(
            PlantEvent("false" + std::to_string(refused.size()), std::string(lines) + "SUMMARY:Meet\r\n"));
    // A changed occurrence whose original time is no time spoils its series too.
    refused.push_back(PlantEvent("falseoccurrence", "DTSTART:20020107T090000\r\nRRULE:FREQ=WEEKLY\r\n",
                                 "BEGIN:VEVENT\r\nUID:falseoccurrence\r\nDTSTAMP:20020101T000000Z\r\n"
                                 "RECURRENCE-ID:20020114T090000\r\nDTSTART:20020231T100000\r\nEND:VEVENT\r\n"));
    // A sound event among the bad ones shows that the walk passes over them and goes on.
    const std::string good = PlantEvent("good", "DTSTART:20020107T090000\r\nDTEND:20020107T100000\r\n");

    // Capturing must begin before the walk, because skipped files are reported on standard error
    // while it runs.
    testing::internal::CaptureStderr();
    std::vector<std::string> walked;
    auto items = app->GetNamespace("MAPI")->GetDefaultFolder(olFolderCalendar)->Items();
    for (auto item = items->GetFirst(); item; item = items->GetNext())
        walked.push_back(item->EntryID());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(walked, std::vector<std::string>{good});
    for (const std::string &id : refused) {
        // Each skipped file has to be named, or its owner could not tell which event is missing
        // from the calendar.
        EXPECT_NE(errors.find(id + ".ics"), std::string::npos) << id << "\n" << errors;
        // Asking for the id directly must fail too, not just the walk.
        EXPECT_THROW(app->GetNamespace("MAPI")->GetItemFromID(id), Error) << id;
        // The file keeps its mistake, so it can still be corrected by hand.
        EXPECT_TRUE(store.Untouched(CalendarFile(id))) << id;
    }
}

TEST_F(AppointmentTest, AnEventWithoutStartHasNoPattern)
{
    const std::string id = PlantEvent("nostart", "SUMMARY:Someday\r\n");
    auto appointment = Appointment(id);
    // A missing DTSTART reads as kNoDate at both ends and not as day zero.
    EXPECT_EQ(appointment->Start(), kNoDate);
    EXPECT_EQ(appointment->End(), kNoDate);
    EXPECT_FALSE(appointment->AllDayEvent());
    EXPECT_THROW(appointment->GetRecurrencePattern(), Error);
    // Without a Start there is nothing an End could be measured from. SetStart has to come first,
    // as the next lines do.
    EXPECT_THROW(appointment->SetEnd(OleDate(2002, 5, 14)), Error);
    appointment->SetStart(OleDate(2002, 5, 14, 10));
    appointment->Save();
    EXPECT_EQ(Appointment(id)->Start(), OleDate(2002, 5, 14, 10));
    // No length was known when Start was set, so End equals Start.
    EXPECT_EQ(Appointment(id)->End(), OleDate(2002, 5, 14, 10));
}

TEST_F(AppointmentTest, PropertiesByName)
{
    auto appointment = NewAppointment(OleDate(2002, 5, 14, 10), OleDate(2002, 5, 14, 11));
    // Yes-or-no properties travel as long, 1 or 0; the 2 further down is refused.
    appointment->SetProperty("AllDayEvent", 1L);
    appointment->SetProperty("ReminderMinutesBeforeStart", 45L);
    appointment->SetProperty("ReminderSet", 1L);
    EXPECT_EQ(std::get<long>(appointment->GetProperty("AllDayEvent")), 1);
    // Setting by name runs the same rounding as SetAllDayEvent, so 10:00 to 11:00 has become 14
    // May to 15 May. std::get throws if the value has another type, which checks the type as well.
    EXPECT_EQ(std::get<double>(appointment->GetProperty("Start")), OleDate(2002, 5, 14));
    EXPECT_EQ(std::get<double>(appointment->GetProperty("End")), OleDate(2002, 5, 15));
    EXPECT_EQ(std::get<long>(appointment->GetProperty("ReminderSet")), 1);
    EXPECT_EQ(std::get<long>(appointment->GetProperty("ReminderMinutesBeforeStart")), 45);
    EXPECT_EQ(std::get<std::string>(appointment->GetProperty("Subject")), "Meet");
    EXPECT_THROW(appointment->SetProperty("AllDayEvent", 2L), Error);
    EXPECT_THROW(appointment->SetProperty("Start", std::string("x")), Error);
    // An unknown name is an error and not an empty value, so a misspelt property is noticed.
    EXPECT_THROW(appointment->GetProperty("Location"), Error);
}

TEST_F(AppointmentTest, AStartOrEndTheStoreCannotHoldIsAnErrorAndChangesNothing)
{
    auto timed = NewAppointment(OleDate(2002, 5, 14, 10), OleDate(2002, 5, 14, 11));
    // Placed so that its End is the last midnight of the year 3000. One day later the Start itself
    // would still fit, but the End would fall on 1 January 3001.
    auto allDay = NewAppointment(OleDate(3000, 12, 30), OleDate(3000, 12, 31));
    allDay->SetAllDayEvent(true);  // ends at 3000-12-31 00:00
    // libical writes no time after the year 3000.
    EXPECT_THROW(timed->SetStart(OleDate(3001, 1, 1, 10)), Error);
    EXPECT_THROW(timed->SetEnd(OleDate(3001, 1, 1)), Error);
    // The way in by name must apply the same limit as the member.
    EXPECT_THROW(timed->SetProperty("Start", OleDate(9999, 12, 31)), Error);
    EXPECT_THROW(allDay->SetStart(OleDate(3000, 12, 31)), Error) << "an all-day End is the next midnight";
    EXPECT_EQ(timed->Start(), OleDate(2002, 5, 14, 10));
    EXPECT_EQ(timed->End(), OleDate(2002, 5, 14, 11));
    EXPECT_EQ(allDay->Start(), OleDate(3000, 12, 30));
    EXPECT_EQ(allDay->End(), OleDate(3000, 12, 31));
    // Saving after the refusals shows that the event behind the getters was left alone as well.
    timed->Save();
    allDay->Save();
    EXPECT_TRUE(HasLine(timed->EntryID(), "DTSTART:20020514T100000"));
    EXPECT_TRUE(HasLine(allDay->EntryID(), "DTEND;VALUE=DATE:30001231"));
    EXPECT_EQ(Appointment(allDay->EntryID())->Start(), OleDate(3000, 12, 30));
}
