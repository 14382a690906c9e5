// Recurring appointments: patterns of the six types as RRULEs, Outlook's
// rules for their members, exceptions and occurrences; khal and
// python3-dateutil as the other programs.
#include "outlook/model/RecurrencePattern.h"

#include "outlook/model/AppointmentItem.h"
#include "outlook/model/Error.h"
#include "outlook/model/Exceptions.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/Store.h"
#include "outlook/model/tests/support/CalendarTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// As khal shows a start.
std::string Shown(double date, bool allDay)
{
    // Turns the OLE day number back into civil fields and prints them most significant first and
    // zero-padded, so comparing two such strings as text also compares them in time. The sets of
    // starts in these tests rely on that. An all-day start carries no time, for khal lists such an
    // event by its date.
    const CivilTime time = CivilFromOleDate(date);
    char text[32];
    if (allDay)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day, time.hour,
                      time.minute);
    return text;
}

// Each name serves twice: as the stem of a file in the tests' calendar directory, and as the
// EntryID under which the planted copy is looked up.
const char *const kFixtures[] = {"daily-until",     "weekly-exceptions", "monthly-31st",   "last-weekday",
                                 "second-tuesday",  "yearly",            "fourth-thursday", "allday-series",
                                 "allday-biweekly", "three-days",        "count",           "year-end"};

// Sets the model's view of a calendar beside the files it writes and beside khal's listing of the
// same store. The helpers reduce both sides to sets of start strings keyed by EntryID, so a test
// can plant or build a series, ask the model and khal, and compare the two with one EXPECT_EQ.
class RecurrenceTest : public CalendarTest {
protected:
    // The file without its DTSTAMP lines, which each Save renews.
    std::string Unstamped(const std::string &entryId) const
    {
        // A property line counts as a stamp when DTSTAMP stands at its very beginning; rfind with
        // position 0 tests just that prefix. What is left can be compared before and after a Save
        // that should change nothing else.
        std::string text;
        for (const std::string &line : FileLines(entryId))
            if (line.rfind("DTSTAMP", 0) != 0)
                text += line + "\n";
        return text;
    }

    std::string PlantFixture(const std::string &name)
    {
        // Copies the fixture into the store's Calendar folder, so a test may rewrite it without
        // touching the source file. The name comes back as the EntryID, which lets a caller plant
        // and open in one expression.
        store.Plant(olFolderCalendar, name + ".ics",
                    FileContents(std::string(OUTLOOK_MODEL_TESTS_DIR) + "/calendar/" + name + ".ics"));
        return name;
    }

    // The starts of an appointment's occurrences from the day first to the
    // day before last as khal shows them: GetOccurrence on each day of a
    // series.
    std::set<std::string> ModelStarts(AppointmentItem &appointment, double first, double last)
    {
        // A day without an occurrence makes GetOccurrence throw, and the empty catch turns that
        // into "nothing on this day". A moved occurrence is asked for by its original day but
        // entered under its new start, as khal lists it. Since last is excluded, first 01-01 and
        // last 01-03 ask about two days.
        std::set<std::string> starts;
        const bool allDay = appointment.AllDayEvent();
        if (!appointment.IsRecurring()) {
            starts.insert(Shown(appointment.Start(), allDay));
            return starts;
        }
        // Must come after the IsRecurring check: on a plain appointment GetRecurrencePattern would
        // itself make a series of it.
        auto pattern = appointment.GetRecurrencePattern();
        for (double day = first; day < last; ++day) {
            try {
                std::shared_ptr<AppointmentItem> occurrence = pattern->GetOccurrence(day);
                starts.insert(Shown(occurrence->Start(), occurrence->AllDayEvent()));
            } catch (const Error &) {
            }
        }
        return starts;
    }

    std::set<std::string> ModelStarts2002(AppointmentItem &appointment)
    {
        // The same window as a khal listing from 2002-01-01 over 365d, 2002 not being a leap year.
        return ModelStarts(appointment, OleDate(2002, 1, 1), OleDate(2003, 1, 1));
    }

    // `khal new` with these arguments, into the store's Calendar folder:
    // the EntryID of the file it wrote.
    std::string KhalNew(const std::vector<std::string> &arguments)
    {
        // khal does not hand back the name of the file it writes, so the new EntryID is found as
        // the one that was not in the folder before the run. The snapshot therefore has to be
        // taken before khal starts.
        const std::set<std::string> before = CalendarEntryIDs();
        std::vector<std::string> command = {"new", "-a", "store"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const ProgramRun made = RunKhal(store, command);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        for (const std::string &entryId : CalendarEntryIDs())
            if (!before.count(entryId))
                return entryId;
        // Reached when no new file turned up. The failure carries khal's output, and the empty
        // string lets the calling test go on to its own checks.
        ADD_FAILURE() << "khal wrote no file: " << made.output;
        return std::string();
    }

    std::set<std::string> CalendarEntryIDs() const
    {
        // The EntryID of a calendar item is its file name without .ics, and files with another
        // extension are passed over.
        std::set<std::string> entryIds;
        for (const auto &entry : std::filesystem::directory_iterator(store.Folder(olFolderCalendar)))
            if (entry.path().extension() == ".ics")
                entryIds.insert(entry.path().stem().string());
        return entryIds;
    }

    // Each setter of a pattern, with a value it takes.
    static std::vector<std::pair<const char *, std::function<void(RecurrencePattern &)>>> Setters()
    {
        // The values are ones an ordinary pattern accepts, so when a test expects a throw from
        // each of these, the cause is the state of the pattern and not a value out of range.
        return {
            {"RecurrenceType", [](RecurrencePattern &p) { p.SetRecurrenceType(olRecursDaily); }},
            {"Interval", [](RecurrencePattern &p) { p.SetInterval(2); }},
            {"DayOfWeekMask", [](RecurrencePattern &p) { p.SetDayOfWeekMask(olFriday); }},
            {"DayOfMonth", [](RecurrencePattern &p) { p.SetDayOfMonth(3); }},
            {"MonthOfYear", [](RecurrencePattern &p) { p.SetMonthOfYear(4); }},
            {"Instance", [](RecurrencePattern &p) { p.SetInstance(3); }},
            {"Duration", [](RecurrencePattern &p) { p.SetDuration(90); }},
            {"StartTime", [](RecurrencePattern &p) { p.SetStartTime(OleDate(1899, 12, 30, 7)); }},
            {"EndTime", [](RecurrencePattern &p) { p.SetEndTime(OleDate(1899, 12, 30, 23)); }},
            {"PatternStartDate", [](RecurrencePattern &p) { p.SetPatternStartDate(OleDate(2002, 2, 1)); }},
            {"PatternEndDate", [](RecurrencePattern &p) { p.SetPatternEndDate(OleDate(2002, 12, 31)); }},
            {"NoEndDate", [](RecurrencePattern &p) { p.SetNoEndDate(false); }},
            {"Regenerate", [](RecurrencePattern &p) { p.SetRegenerate(true); }},
        };
    }
};

} // namespace

// Reads the fixtures as they were planted, without a Save, so this checks the reading side alone:
// expansion of rules, deleted days and moved occurrences.
TEST_F(RecurrenceTest, TheOccurrencesOfEachKindOfSeriesAreThoseKhalLists)
{
    // The whole set is planted before khal runs, so that a single listing covers it.
    for (const char *name : kFixtures)
        PlantFixture(name);
    std::map<std::string, std::set<std::string>> khal = KhalStarts(store, "2002-01-01", "365d");
    for (const char *name : kFixtures) {
        auto appointment = Appointment(name);
        ASSERT_TRUE(appointment);
        // Indexing the map with a missing name yields an empty set. Without this check a fixture
        // that neither side could read would compare as equal.
        EXPECT_FALSE(khal[name].empty()) << name;
        EXPECT_EQ(ModelStarts2002(*appointment), khal[name]) << name;
    }
    // The changed occurrences are found by their original day.
    auto weekly = Appointment("weekly-exceptions")->GetRecurrencePattern();
    // 2002-01-25 is the Friday the rule gives; the changed occurrence lies on Saturday 01-26 at
    // 10:00. The lookup goes by the rule's day, so the 25th finds it and the 26th below does not.
    EXPECT_EQ(weekly->GetOccurrence(OleDate(2002, 1, 25))->Start(), OleDate(2002, 1, 26, 10));
    EXPECT_THROW(weekly->GetOccurrence(OleDate(2002, 1, 23)), Error);  // deleted
    EXPECT_THROW(weekly->GetOccurrence(OleDate(2002, 1, 26)), Error);  // a day it moved to
    EXPECT_THROW(weekly->GetOccurrence(OleDate(2002, 1, 14)), Error);  // the week between
}

// The counterpart of the reading test: each recurring fixture has its rule written by the model
// and must still mean the same to khal and to the model.
TEST_F(RecurrenceTest, SeriesRewrittenByTheModelStillGiveKhalsOccurrences)
{
    for (const char *name : kFixtures)
        PlantFixture(name);
    for (const char *name : kFixtures) {
        auto appointment = Appointment(name);
        // A plain fixture has no rule to rewrite, and asking it for a pattern would turn it into a
        // series.
        if (!appointment->IsRecurring())
            continue;
        auto pattern = appointment->GetRecurrencePattern();
        const long interval = pattern->Interval();
        // Going through another value makes sure the rule counts as changed; setting a value a
        // pattern already has may leave the old text in place, as it does for the end date.
        pattern->SetInterval(interval + 1);  // the rule written anew, and back
        pattern->SetInterval(interval);
        appointment->Save();
        // Proves that the file really was written anew, without which the comparison below would
        // only repeat the reading test.
        EXPECT_FALSE(store.Untouched(CalendarFile(name))) << name;
    }
    // Other programs' spelling of the n-th weekday becomes BYSETPOS.
    EXPECT_EQ(EventLine("second-tuesday", "RRULE"), "RRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=TU;BYSETPOS=2");
    // The COUNT outlives a change of Interval. It gives way to an UNTIL once an end date is set.
    EXPECT_EQ(EventLine("count", "RRULE"), "RRULE:FREQ=WEEKLY;COUNT=9;BYDAY=TU,TH");
    std::map<std::string, std::set<std::string>> khal = KhalStarts(store, "2002-01-01", "365d");
    for (const char *name : kFixtures)
        EXPECT_EQ(ModelStarts2002(*Appointment(name)), khal[name]) << name;
}

TEST_F(RecurrenceTest, EveryKindOfPatternGivesTheOccurrencesDateutilGives)
{
    // Each type, every one to three periods, timed and all-day, started
    // some days on (so that Start moves), with an end and without.
    const long types[] = {olRecursDaily,    olRecursWeekly, olRecursMonthly,
                          olRecursMonthNth, olRecursYearly, olRecursYearNth};
    // Counts the patterns, 2 x 6 x 3 = 36, to give every second one an end. With three intervals
    // to a type the alternation shifts from type to type: the first type has ends at intervals 1
    // and 3, the next at interval 2.
    int n = 0;
    for (const bool allDay : {false, true})
        for (const long type : types)
            for (long interval = 1; interval <= 3; ++interval) {
                // The timed start lies on day 31, so a monthly pattern has to deal with the months
                // that lack that day. The all-day one is a Tuesday in the middle of a month and
                // lasts one whole day, the timed one an hour.
                const double start = allDay ? OleDate(2002, 3, 12) : OleDate(2002, 1, 31, 9, 30);
                auto appointment = NewAppointment(start, start + (allDay ? 1.0 : 1.0 / 24));
                appointment->SetAllDayEvent(allDay);
                auto pattern = appointment->GetRecurrencePattern();
                // The type goes first, because setting it fills the weekday, day, month and
                // instance from Start again and would undo a mask set earlier.
                pattern->SetRecurrenceType(type);
                pattern->SetInterval(interval);
                // Adds Friday to the weekday taken from Start, Thursday 01-31 or Tuesday 03-12, so
                // that weekly patterns have two days and the n-th weekday is counted within a set
                // of two.
                pattern->SetDayOfWeekMask(pattern->DayOfWeekMask() | olFriday);
                // Ten days on, 02-10 or 03-22, which need not be a day of the pattern. Save then
                // has to look for the first occurrence from there.
                pattern->SetPatternStartDate(start + 10);
                if (++n % 2)
                    pattern->SetPatternEndDate(start + 1200);
                appointment->Save();
                // Opened again from the store, so the type is the one read out of the written rule
                // and not the one still held by the pattern.
                EXPECT_EQ(Appointment(appointment->EntryID())->GetRecurrencePattern()->RecurrenceType(), type);
            }
    // And again after the test.
    CheckRecurrences(store.Folder(Outlook::olFolderCalendar), *app, store.WrittenIcsFiles());
}

TEST_F(RecurrenceTest, APlainAppointmentBecomesAWeeklySeriesOnItsWeekday)
{
    auto appointment = NewAppointment(OleDate(2002, 3, 12, 9), OleDate(2002, 3, 12, 10));  // a Tuesday
    EXPECT_FALSE(appointment->IsRecurring());
    // Merely asking for the pattern makes the appointment recur, with the defaults checked below:
    // weekly, every week, on Start's weekday, without end. It is not in the file until Save.
    auto pattern = appointment->GetRecurrencePattern();
    EXPECT_TRUE(appointment->IsRecurring());
    EXPECT_EQ(pattern->RecurrenceType(), olRecursWeekly);
    EXPECT_EQ(pattern->Interval(), 1);
    EXPECT_EQ(pattern->DayOfWeekMask(), olTuesday);
    EXPECT_TRUE(pattern->NoEndDate());
    EXPECT_EQ(pattern->PatternEndDate(), kNoDate);
    EXPECT_EQ(pattern->PatternStartDate(), OleDate(2002, 3, 12));
    appointment->Save();
    // An interval of 1 is the default of an RRULE and is not written out.
    EXPECT_EQ(EventLine(appointment->EntryID(), "RRULE"), "RRULE:FREQ=WEEKLY;BYDAY=TU");
    EXPECT_EQ(appointment->Start(), OleDate(2002, 3, 12, 9));
}

// Setting the type fills the mask, day, month and instance whether or not the type uses them. The
// daily case reads Tuesday, 12, 3 and 2, yet its rule is a bare FREQ=DAILY; the rule takes up just
// the members its type needs.
TEST_F(RecurrenceTest, SettingTheTypeTakesTheOtherMembersFromStart)
{
    struct Case {
        double start;
        long type;
        long mask, dayOfMonth, month, instance;
        const char *rule;
    };
    // The instance is the week of the month counted in sevens from day 1: day 12 gives (12 - 1) /
    // 7 + 1 = 2, day 1 gives 1 and day 29 gives 5. A 5 stands for the last such weekday and is
    // written as BYSETPOS=-1, since many months have no fifth one.
    const Case cases[] = {
        {OleDate(2002, 3, 12, 9), olRecursDaily, olTuesday, 12, 3, 2, "RRULE:FREQ=DAILY"},
        {OleDate(2002, 3, 12, 9), olRecursMonthly, olTuesday, 12, 3, 2, "RRULE:FREQ=MONTHLY;BYMONTHDAY=12"},
        {OleDate(2002, 3, 12, 9), olRecursMonthNth, olTuesday, 12, 3, 2, "RRULE:FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2"},
        {OleDate(2002, 3, 12, 9), olRecursYearly, olTuesday, 12, 3, 2, "RRULE:FREQ=YEARLY;BYMONTHDAY=12;BYMONTH=3"},
        {OleDate(2002, 3, 12, 9), olRecursYearNth, olTuesday, 12, 3, 2,
         "RRULE:FREQ=YEARLY;BYDAY=TU;BYMONTH=3;BYSETPOS=2"},
        // Day 29 lies in the fifth week: the last.
        {OleDate(2002, 3, 29, 9), olRecursMonthNth, olFriday, 29, 3, 5, "RRULE:FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1"},
        {OleDate(2002, 11, 1, 9), olRecursYearNth, olFriday, 1, 11, 1, "RRULE:FREQ=YEARLY;BYDAY=FR;BYMONTH=11;BYSETPOS=1"},
    };
    for (const Case &c : cases) {
        auto appointment = NewAppointment(c.start, c.start + 1.0 / 24);
        auto pattern = appointment->GetRecurrencePattern();
        pattern->SetRecurrenceType(c.type);
        EXPECT_EQ(pattern->RecurrenceType(), c.type) << c.rule;
        EXPECT_EQ(pattern->DayOfWeekMask(), c.mask) << c.rule;
        EXPECT_EQ(pattern->DayOfMonth(), c.dayOfMonth) << c.rule;
        EXPECT_EQ(pattern->MonthOfYear(), c.month) << c.rule;
        EXPECT_EQ(pattern->Instance(), c.instance) << c.rule;
        appointment->Save();
        EXPECT_EQ(EventLine(appointment->EntryID(), "RRULE"), c.rule);
        // Start satisfies the pattern derived from it, so Save has no reason to move it.
        EXPECT_EQ(appointment->Start(), c.start) << c.rule;
    }
}

TEST_F(RecurrenceTest, TheNthWeekdayOfAMonthIsWrittenWithBySetPos)
{
    auto appointment = NewAppointment(OleDate(2002, 3, 12, 9), OleDate(2002, 3, 12, 10));
    auto pattern = appointment->GetRecurrencePattern();
    pattern->SetRecurrenceType(olRecursMonthNth);
    // The mask has one bit for each weekday, Sunday being 1, Monday 2 and Tuesday 4.
    EXPECT_EQ(pattern->DayOfWeekMask(), 4);
    EXPECT_EQ(pattern->Instance(), 2);
    appointment->Save();
    const std::string rule = EventLine(appointment->EntryID(), "RRULE");
    EXPECT_NE(rule.find("BYDAY=TU"), std::string::npos) << rule;
    EXPECT_NE(rule.find("BYSETPOS=2"), std::string::npos) << rule;

    // March 2002 has Tuesdays on the 5th, 12th, 19th and 26th and no fifth. Instance 5 still finds
    // one, the last, and Save moves Start from the 12th to the 26th.
    pattern->SetInstance(5);
    appointment->Save();
    EXPECT_EQ(EventLine(appointment->EntryID(), "RRULE"), "RRULE:FREQ=MONTHLY;BYDAY=TU;BYSETPOS=-1");
    EXPECT_EQ(appointment->Start(), OleDate(2002, 3, 26, 9));  // the last Tuesday of March

    // The change of type takes the members from Start anew and drops the 5 set above. Start is now
    // 03-26, so the instance becomes (26 - 1) / 7 + 1 = 4: the fourth Tuesday, no longer the last.
    pattern->SetRecurrenceType(olRecursYearNth);
    appointment->Save();
    EXPECT_NE(EventLine(appointment->EntryID(), "RRULE").find("BYMONTH=3"), std::string::npos);
    EXPECT_EQ(Appointment(appointment->EntryID())->GetRecurrencePattern()->Instance(), 4);  // from 03-26
}

// PatternStartDate may be a day on which the pattern has no occurrence. It is kept as given until
// Save, which moves Start and End to the first occurrence on or after it; from then on it reads as
// that occurrence's day.
TEST_F(RecurrenceTest, SaveMovesStartToTheFirstOccurrenceFromPatternStartDate)
{
    struct Case {
        long type, interval;
        double patternStart;
        double start;  // at Save
    };
    // The period that holds the given day counts as the first one, even if its own occurrence is
    // already past. With 01-22, a Tuesday, the Monday of that week is 01-21: weekly goes on to
    // 01-28, every two weeks to 02-04. In the same way every third month from January gives April.
    const Case cases[] = {
        // Weekly on Mondays from 2002-01-07 09:00: the week of 01-22 counts first.
        {olRecursWeekly, 1, OleDate(2002, 1, 22), OleDate(2002, 1, 28, 9)},
        {olRecursWeekly, 2, OleDate(2002, 1, 22), OleDate(2002, 2, 4, 9)},
        // Every second day counts from the day given.
        {olRecursDaily, 2, OleDate(2002, 1, 10), OleDate(2002, 1, 10, 9)},
        // Monthly on the 7th from a month's later day: the next month.
        {olRecursMonthly, 1, OleDate(2002, 1, 22), OleDate(2002, 2, 7, 9)},
        {olRecursMonthly, 3, OleDate(2002, 1, 22), OleDate(2002, 4, 7, 9)},
        // The first Monday (from 01-07) of a month, from a day after it.
        {olRecursMonthNth, 1, OleDate(2002, 1, 8), OleDate(2002, 2, 4, 9)},
        {olRecursYearly, 1, OleDate(2002, 1, 8), OleDate(2003, 1, 7, 9)},
    };
    for (const Case &c : cases) {
        auto appointment = NewAppointment(OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10));
        auto pattern = appointment->GetRecurrencePattern();
        pattern->SetRecurrenceType(c.type);
        pattern->SetInterval(c.interval);
        pattern->SetPatternStartDate(c.patternStart);
        // Before Save the day reads back just as it was set.
        EXPECT_EQ(pattern->PatternStartDate(), c.patternStart);
        appointment->Save();
        EXPECT_EQ(appointment->Start(), c.start) << c.type << " " << c.interval;
        // The appointment keeps its hour of length when it is moved.
        EXPECT_EQ(appointment->End(), c.start + 1.0 / 24) << c.type << " " << c.interval;
        // After Save it is the day of the new Start, without the time.
        EXPECT_EQ(pattern->PatternStartDate(), std::floor(c.start));
    }
}

TEST_F(RecurrenceTest, PatternStartDateGivesTheRhythmKhalShows)
{
    // Counted from 01-07 the days would be the 9th, 11th and 13th; the new pattern start shifts
    // the rhythm to the 10th, 12th, 14th and 16th. The end day itself still has its occurrence.
    auto everySecondDay = NewAppointment(OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10));
    auto daily = everySecondDay->GetRecurrencePattern();
    daily->SetRecurrenceType(olRecursDaily);
    daily->SetInterval(2);
    daily->SetPatternStartDate(OleDate(2002, 1, 10));
    daily->SetPatternEndDate(OleDate(2002, 1, 16));
    everySecondDay->Save();

    auto biweekly = NewAppointment(OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10));
    auto weekly = biweekly->GetRecurrencePattern();
    weekly->SetInterval(2);
    // The week of 01-22 is the first of the two-week rhythm and its Monday is past, so the series
    // begins on 02-04. It runs to 03-04, which is also the end day.
    weekly->SetPatternStartDate(OleDate(2002, 1, 22));
    weekly->SetPatternEndDate(OleDate(2002, 3, 4));
    biweekly->Save();

    std::map<std::string, std::set<std::string>> khal = KhalStarts(store, "2002-01-01", "90d");
    const std::set<std::string> days = {"2002-01-10 09:00", "2002-01-12 09:00", "2002-01-14 09:00", "2002-01-16 09:00"};
    EXPECT_EQ(khal[everySecondDay->EntryID()], days);
    EXPECT_EQ(ModelStarts2002(*everySecondDay), days);
    const std::set<std::string> mondays = {"2002-02-04 09:00", "2002-02-18 09:00", "2002-03-04 09:00"};
    EXPECT_EQ(khal[biweekly->EntryID()], mondays);
    EXPECT_EQ(ModelStarts2002(*biweekly), mondays);
}

// An end date means the whole of that day, so the rule gets 23:59:59, which lets in an occurrence
// at any hour. The UNTIL has no Z because DTSTART is a local time without a zone, and the two have
// to be of the same form.
TEST_F(RecurrenceTest, PatternEndDateIsAnUntilAtTheDaysLastSecond)
{
    auto appointment = NewAppointment(OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10));
    auto pattern = appointment->GetRecurrencePattern();
    pattern->SetPatternEndDate(OleDate(2002, 12, 31, 15));  // the time of day is not the end's
    EXPECT_FALSE(pattern->NoEndDate());
    EXPECT_EQ(pattern->PatternEndDate(), OleDate(2002, 12, 31));
    appointment->Save();
    EXPECT_EQ(EventLine(appointment->EntryID(), "RRULE"), "RRULE:FREQ=WEEKLY;UNTIL=20021231T235959;BYDAY=MO");
    EXPECT_EQ(Appointment(appointment->EntryID())->GetRecurrencePattern()->PatternEndDate(), OleDate(2002, 12, 31));
    // 2002-12-30 is the last Monday up to the end, 2003-01-06 the first one past it.
    EXPECT_NO_THROW(pattern->GetOccurrence(OleDate(2002, 12, 30)));
    EXPECT_THROW(pattern->GetOccurrence(OleDate(2003, 1, 6)), Error);

    pattern->SetNoEndDate(true);
    EXPECT_TRUE(pattern->NoEndDate());
    // The number a pattern without end reads as, the same as kNoDate. Setting kNoDate as the end,
    // as is done below, therefore means no end.
    EXPECT_EQ(pattern->PatternEndDate(), 949998.0);
    appointment->Save();
    EXPECT_EQ(EventLine(appointment->EntryID(), "RRULE"), "RRULE:FREQ=WEEKLY;BYDAY=MO");

    // NoEndDate false alone ends the series on its first day.
    pattern->SetNoEndDate(false);
    EXPECT_EQ(pattern->PatternEndDate(), OleDate(2002, 1, 7));
    pattern->SetPatternEndDate(kNoDate);
    EXPECT_TRUE(pattern->NoEndDate());
}

// With DTSTART a date, UNTIL has to be a date as well and takes no time of day. The start time
// reads as midnight, and the duration as 24 x 60 = 1440 minutes.
TEST_F(RecurrenceTest, AnAllDaySeriesEndsOnADate)
{
    auto appointment = NewAppointment(OleDate(2002, 1, 5), OleDate(2002, 1, 6));
    appointment->SetAllDayEvent(true);
    auto pattern = appointment->GetRecurrencePattern();
    pattern->SetPatternEndDate(OleDate(2002, 6, 1));
    appointment->Save();
    EXPECT_EQ(EventLine(appointment->EntryID(), "DTSTART"), "DTSTART;VALUE=DATE:20020105");
    EXPECT_EQ(EventLine(appointment->EntryID(), "RRULE"), "RRULE:FREQ=WEEKLY;UNTIL=20020601;BYDAY=SA");
    EXPECT_EQ(pattern->StartTime(), 0.0);
    EXPECT_EQ(pattern->Duration(), 24 * 60);
    // The window reaches well beyond 06-08, the next Saturday, so its absence shows that the
    // series ends on 06-01 and that the end day is included.
    EXPECT_EQ(KhalStarts(store, "2002-05-20", "30d")[appointment->EntryID()],
              (std::set<std::string>{"2002-05-25", "2002-06-01"}));
}

// A COUNT has no end date of its own, so PatternEndDate is found by going through the occurrences:
// 04-02, 04, 09, 11, 16, 18, 23, 25 and 30. An end set by the caller replaces the COUNT, as a rule
// may hold one or the other but not both.
TEST_F(RecurrenceTest, ACountReadsAsTheDayOfTheLastOccurrence)
{
    auto appointment = Appointment(PlantFixture("count"));
    auto pattern = appointment->GetRecurrencePattern();
    EXPECT_FALSE(pattern->NoEndDate());
    EXPECT_EQ(pattern->PatternEndDate(), OleDate(2002, 4, 30));  // the 9th of Tuesdays and Thursdays from 04-02
    EXPECT_EQ(pattern->DayOfWeekMask(), olTuesday | olThursday);
    pattern->SetPatternEndDate(OleDate(2002, 4, 25));
    appointment->Save();
    EXPECT_EQ(EventLine("count", "RRULE"), "RRULE:FREQ=WEEKLY;UNTIL=20020425T235959;BYDAY=TU,TH");
    // An end on 04-25 cuts off 04-30 alone: eight of the nine are left.
    EXPECT_EQ(KhalStarts(store, "2002-04-01", "60d")["count"].size(), 8u);
}

// PatternEndDate has to be a day with an occurrence the series really has, not the bare date of
// the UNTIL. Otherwise a caller who reads the end and writes it back would add an occurrence,
// because an end date is written as the last second of its day.
TEST_F(RecurrenceTest, AnUntilBeforeItsOwnDaysOccurrenceEndsThePatternOnTheLastOccurrence)
{
    // Each ends with an UNTIL at 00:00 of 2027-03-29, as `khal new -u
    // 2027-03-29` writes one, before that day's occurrence at 10:00 (an
    // all-day one lies on that day), or at that occurrence itself.
    struct Case {
        const char *name;
        std::vector<std::string> khalNew;  // none: the event lines are planted
        std::string lines;
        // The PatternEndDate expected, at the same time the day of the last occurrence khal lists.
        double end;
    };
    // The monthly case shows why stepping back one period would not do: from 2026-11-29 the days
    // are 12-29 and 01-29, February 2027 has no 29th, and 03-29 at 10:00 is after the UNTIL, so
    // the end is 01-29. In the Berlin case 23:00 UTC on 03-28 is already 03-29 there, but still
    // before 10:00.
    const Case cases[] = {
        {"weekly by khal", {"-r", "weekly", "-u", "2027-03-29", "2027-03-01", "10:00", "11:00", "Weekly"}, "",
         OleDate(2027, 3, 22)},
        {"daily by khal", {"-r", "daily", "-u", "2027-03-29", "2027-03-20", "10:00", "11:00", "Daily"}, "",
         OleDate(2027, 3, 28)},
        {"monthly by khal", {"-r", "monthly", "-u", "2027-03-29", "2026-11-29", "10:00", "11:00", "Monthly"}, "",
         OleDate(2027, 1, 29)},
        {"yearly by khal", {"-r", "yearly", "-u", "2027-03-29", "2024-03-29", "10:00", "11:00", "Yearly"}, "",
         OleDate(2026, 3, 29)},
        {"floating, UNTIL a date",
         {},
         "DTSTART:20270301T100000\r\nDTEND:20270301T110000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270329\r\n",
         OleDate(2027, 3, 22)},
        {"floating, UNTIL floating",
         {},
         "DTSTART:20270301T100000\r\nDTEND:20270301T110000\r\nRRULE:FREQ=DAILY;INTERVAL=7;UNTIL=20270329T000000\r\n",
         OleDate(2027, 3, 22)},
        {"Berlin, UNTIL in UTC",
         {},
         "DTSTART;TZID=Europe/Berlin:20270301T100000\r\nDTEND;TZID=Europe/Berlin:20270301T110000\r\n"
         "RRULE:FREQ=WEEKLY;UNTIL=20270328T230000Z\r\n",
         OleDate(2027, 3, 22)},
        {"floating, UNTIL at the occurrence",
         {},
         "DTSTART:20270301T100000\r\nDTEND:20270301T110000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270329T100000\r\n",
         OleDate(2027, 3, 29)},
        {"all-day weekly, UNTIL a date",
         {},
         "DTSTART;VALUE=DATE:20270301\r\nDTEND;VALUE=DATE:20270302\r\nRRULE:FREQ=WEEKLY;UNTIL=20270329\r\n",
         OleDate(2027, 3, 29)},
        {"all-day monthly, UNTIL in UTC",
         {},
         "DTSTART;VALUE=DATE:20261129\r\nDTEND;VALUE=DATE:20261130\r\nRRULE:FREQ=MONTHLY;UNTIL=20270329T000000Z\r\n",
         OleDate(2027, 3, 29)},
    };
    // Kept in the order of the cases, so that entryIds[i] belongs to cases[i]. The planted names
    // take their number from the list's length.
    std::vector<std::string> entryIds;
    for (const Case &c : cases)
        entryIds.push_back(c.khalNew.empty()
                               ? PlantEvent("until" + std::to_string(entryIds.size()), c.lines + "SUMMARY:Meet\r\n")
                               : KhalNew(c.khalNew));
    // Listed before any rewriting, to be held against the listing at the end. From 2024-01-01 the
    // 1200 days reach into April 2027, past 03-29, so an occurrence wrongly added on that day
    // would show.
    const std::map<std::string, std::set<std::string>> listed = KhalStarts(store, "2024-01-01", "1200d");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto appointment = Appointment(entryIds[i]);
        ASSERT_TRUE(appointment);
        auto pattern = appointment->GetRecurrencePattern();
        EXPECT_EQ(pattern->PatternEndDate(), cases[i].end);
        // The day of the last occurrence khal lists (khal shows UTC: at 10:00
        // in Berlin, the same days).
        ASSERT_TRUE(listed.count(entryIds[i]));
        // The starts sort by date, so the last element of the set is the latest occurrence; its
        // first ten characters are the date.
        EXPECT_EQ(listed.at(entryIds[i]).rbegin()->substr(0, 10), Shown(cases[i].end, true));

        // That end written back keeps every occurrence and adds none.
        pattern->SetNoEndDate(true);
        pattern->SetPatternEndDate(cases[i].end);
        appointment->Save();
        EXPECT_FALSE(store.Untouched(CalendarFile(entryIds[i])));
        EXPECT_EQ(Appointment(entryIds[i])->GetRecurrencePattern()->PatternEndDate(), cases[i].end);
    }
    EXPECT_EQ(KhalStarts(store, "2024-01-01", "1200d"), listed);
}

// The end reads as 03-22, since the UNTIL at midnight comes before the occurrence of the 29th.
// Setting 03-22 is thus no change, and the rule keeps its text, even without the BYDAY the model
// would write.
TEST_F(RecurrenceTest, SettingTheEndAPatternHasChangesNothingAndALaterDayTakesItsOccurrence)
{
    const std::string id = PlantEvent("khal-until", "DTSTART:20270301T100000Z\r\nDTEND:20270301T110000Z\r\n"
                                                    "RRULE:FREQ=WEEKLY;UNTIL=20270329T000000Z\r\n");
    auto appointment = Appointment(id);
    auto pattern = appointment->GetRecurrencePattern();
    pattern->SetPatternEndDate(OleDate(2027, 3, 22));
    appointment->Save();
    EXPECT_EQ(EventLine(id, "RRULE"), "RRULE:FREQ=WEEKLY;UNTIL=20270329T000000Z");
    // The 29th asked for: its occurrence is one now.
    pattern->SetPatternEndDate(OleDate(2027, 3, 29));
    appointment->Save();
    // Asking for the 29th does change the rule, which is now written in the model's form: the last
    // second of the day, with a Z as DTSTART is in UTC, and the weekday spelled out.
    EXPECT_EQ(EventLine(id, "RRULE"), "RRULE:FREQ=WEEKLY;UNTIL=20270329T235959Z;BYDAY=MO");
    EXPECT_EQ(pattern->PatternEndDate(), OleDate(2027, 3, 29));
    EXPECT_EQ(KhalStarts(store, "2027-03-20", "30d")[id],
              (std::set<std::string>{"2027-03-22 10:00", "2027-03-29 10:00"}));
}

// The times are OLE dates on day zero, 1899-12-30, so just the fraction of a day counts. They are
// views of the appointment's Start and End: a change on either side shows at once on the other,
// without a Save.
TEST_F(RecurrenceTest, StartTimeEndTimeAndDurationFollowStartAndEnd)
{
    auto appointment = NewAppointment(OleDate(2002, 1, 7, 9, 30), OleDate(2002, 1, 7, 10, 15));
    auto pattern = appointment->GetRecurrencePattern();
    EXPECT_EQ(pattern->StartTime(), OleDate(1899, 12, 30, 9, 30));
    EXPECT_EQ(pattern->EndTime(), OleDate(1899, 12, 30, 10, 15));
    EXPECT_EQ(pattern->Duration(), 45);

    appointment->SetStart(OleDate(2002, 1, 7, 11));  // keeps the duration
    EXPECT_EQ(pattern->StartTime(), OleDate(1899, 12, 30, 11));
    EXPECT_EQ(pattern->EndTime(), OleDate(1899, 12, 30, 11, 45));

    // Moves End along, to 08:45, whereas SetEndTime and SetDuration leave Start where it is and
    // change the length: 08:00 to 09:30 is 90 minutes.
    pattern->SetStartTime(OleDate(1899, 12, 30, 8));  // keeps the duration
    EXPECT_EQ(appointment->Start(), OleDate(2002, 1, 7, 8));
    EXPECT_EQ(appointment->End(), OleDate(2002, 1, 7, 8, 45));
    pattern->SetEndTime(OleDate(1899, 12, 30, 9, 30));  // changes it
    EXPECT_EQ(pattern->Duration(), 90);
    pattern->SetDuration(120);
    EXPECT_EQ(appointment->End(), OleDate(2002, 1, 7, 10));
    // 01:00 is earlier than the start at 08:00, so it is taken as the next day's, giving a length
    // of 17 hours.
    pattern->SetEndTime(OleDate(1899, 12, 30, 1));  // past midnight
    EXPECT_EQ(appointment->End(), OleDate(2002, 1, 8, 1));
    appointment->Save();
    EXPECT_EQ(EventLine(appointment->EntryID(), "DTSTART"), "DTSTART:20020107T080000");
    EXPECT_EQ(EventLine(appointment->EntryID(), "DTEND"), "DTEND:20020108T010000");
}

// A changed occurrence is a VEVENT of its own and a deleted one an EXDATE, yet both appear in one
// collection sorted by the day the rule gave them. Its indexes run from 1, so 0 and Count + 1
// throw.
TEST_F(RecurrenceTest, ExceptionsAreOrderedByTheirOriginalStart)
{
    const std::string id = PlantEvent("ex",
                                 "DTSTART:20020107T090000\r\nDTEND:20020107T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
                                 "EXDATE:20020121T090000\r\nSUMMARY:Weekly\r\nLOCATION:Room 1\r\n",
                                 "BEGIN:VEVENT\r\nUID:ex\r\nDTSTAMP:20020101T000000Z\r\n"
                                 "RECURRENCE-ID:20020114T090000\r\nDTSTART:20020114T113000\r\n"
                                 "DTEND:20020114T123000\r\nSUMMARY:Weekly, later\r\nLOCATION:Room 2\r\n"
                                 "END:VEVENT\r\n");
    auto exceptions = Appointment(id)->GetRecurrencePattern()->Exceptions();
    ASSERT_EQ(exceptions->Count(), 2);
    auto changed = exceptions->Item(1);
    // The start the rule gives, with its time of day; the occurrence itself now starts at 11:30.
    EXPECT_EQ(changed->OriginalDate(), OleDate(2002, 1, 14, 9));
    EXPECT_FALSE(changed->Deleted());
    auto occurrence = changed->AppointmentItem();
    EXPECT_EQ(occurrence->Start(), OleDate(2002, 1, 14, 11, 30));
    EXPECT_EQ(occurrence->End(), OleDate(2002, 1, 14, 12, 30));
    EXPECT_EQ(occurrence->Subject(), "Weekly, later");
    // An occurrence is part of a series and cannot become one, so here GetRecurrencePattern throws
    // where on a plain appointment it would create a pattern.
    EXPECT_FALSE(occurrence->IsRecurring());
    EXPECT_THROW(occurrence->GetRecurrencePattern(), Error);
    auto deleted = exceptions->Item(2);
    EXPECT_EQ(deleted->OriginalDate(), OleDate(2002, 1, 21, 9));
    EXPECT_TRUE(deleted->Deleted());
    // A deleted occurrence has no item to hand out.
    EXPECT_THROW(deleted->AppointmentItem(), Error);
    EXPECT_THROW(exceptions->Item(0), Error);
    EXPECT_THROW(exceptions->Item(3), Error);

    // Its Copy is a plain appointment with the occurrence's properties.
    auto copy = std::dynamic_pointer_cast<AppointmentItem>(occurrence->Copy());
    ASSERT_TRUE(copy);
    copy->Save();
    EXPECT_FALSE(copy->IsRecurring());
    EXPECT_EQ(copy->Start(), OleDate(2002, 1, 14, 11, 30));
    EXPECT_EQ(copy->Subject(), "Weekly, later");
    EXPECT_EQ(EventLine(copy->EntryID(), "LOCATION"), "LOCATION:Room 2");
    EXPECT_EQ(EventLine(copy->EntryID(), "RECURRENCE-ID"), "");
    EXPECT_EQ(EventLine(copy->EntryID(), "UID"), "UID:" + copy->EntryID());
    EXPECT_TRUE(store.Untouched(CalendarFile(id)));
}

TEST_F(RecurrenceTest, AnOccurrenceChangedOrDeletedGoesIntoItsSeriesFile)
{
    auto series = NewAppointment(OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10));
    series->SetBody("Agenda");
    // Called for its effect alone, which is to turn the appointment into a weekly series.
    series->GetRecurrencePattern();
    series->Save();
    auto pattern = series->GetRecurrencePattern();

    auto occurrence = pattern->GetOccurrence(OleDate(2002, 1, 14, 17));  // any time of its day
    EXPECT_EQ(occurrence->Start(), OleDate(2002, 1, 14, 9));
    // What an occurrence has not changed it reads from its series.
    EXPECT_EQ(occurrence->Body(), "Agenda");
    // It has no file of its own and so no EntryID; its Save and Delete write into the file of the
    // series.
    EXPECT_EQ(occurrence->EntryID(), "");
    occurrence->SetStart(OleDate(2002, 1, 15, 10));
    occurrence->SetSubject("Moved");
    occurrence->Save();
    // Takes effect on the file without a Save of the series, as the appointment opened next shows.
    pattern->GetOccurrence(OleDate(2002, 1, 21))->Delete();

    // Opened anew, so that the exceptions come from the file and not from objects still in memory.
    auto again = Appointment(series->EntryID());
    auto exceptions = again->GetRecurrencePattern()->Exceptions();
    ASSERT_EQ(exceptions->Count(), 2);
    EXPECT_EQ(exceptions->Item(1)->OriginalDate(), OleDate(2002, 1, 14, 9));
    EXPECT_EQ(exceptions->Item(1)->AppointmentItem()->Start(), OleDate(2002, 1, 15, 10));
    EXPECT_EQ(exceptions->Item(1)->AppointmentItem()->Subject(), "Moved");
    EXPECT_TRUE(exceptions->Item(2)->Deleted());
    EXPECT_EQ(EventLine(series->EntryID(), "EXDATE"), "EXDATE:20020121T090000");
    EXPECT_EQ(again->Subject(), "Meet");
    EXPECT_THROW(again->GetRecurrencePattern()->GetOccurrence(OleDate(2002, 1, 21)), Error);

    // The 27 days end before Monday 01-28. What is left is 01-07 and the moved one: 01-14 is gone
    // from its old place and 01-21 is deleted.
    std::map<std::string, std::set<std::string>> khal = KhalStarts(store, "2002-01-01", "27d");
    EXPECT_EQ(khal[series->EntryID()], (std::set<std::string>{"2002-01-07 09:00", "2002-01-15 10:00"}));

    // The changed one changed again, then deleted: one exception, deleted.
    auto moved = again->GetRecurrencePattern()->GetOccurrence(OleDate(2002, 1, 14));
    EXPECT_EQ(moved->Start(), OleDate(2002, 1, 15, 10));
    moved->Delete();
    EXPECT_THROW(moved->Save(), Error);
    auto last = Appointment(series->EntryID())->GetRecurrencePattern()->Exceptions();
    // The deletion takes the place of the earlier change instead of adding a third exception.
    ASSERT_EQ(last->Count(), 2);
    EXPECT_TRUE(last->Item(1)->Deleted());
    EXPECT_TRUE(last->Item(2)->Deleted());
}

// An exception is tied to its occurrence by the original start. When the series changes, that
// start has to be carried along, or the deleted and changed occurrences would come back at their
// regular times.
TEST_F(RecurrenceTest, ExceptionsKeepTheirDaysWhileTheyAreOccurrences)
{
    const std::string id = PlantEvent("ex",
                                 "DTSTART:20020107T090000\r\nDTEND:20020107T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
                                 "EXDATE:20020121T090000\r\nSUMMARY:Weekly\r\n",
                                 "BEGIN:VEVENT\r\nUID:ex\r\nDTSTAMP:20020101T000000Z\r\n"
                                 "RECURRENCE-ID:20020114T090000\r\nDTSTART:20020114T113000\r\n"
                                 "DTEND:20020114T123000\r\nEND:VEVENT\r\n");
    auto appointment = Appointment(id);
    appointment->SetStart(OleDate(2002, 1, 7, 10));  // a new time of day: the exceptions follow
    appointment->Save();
    EXPECT_EQ(EventLine(id, "EXDATE"), "EXDATE:20020121T100000");
    EXPECT_NE(FileContents(CalendarFile(id)).find("RECURRENCE-ID:20020114T100000"), std::string::npos);

    auto pattern = appointment->GetRecurrencePattern();
    // Counted from 01-07, every second Monday is 01-21 and 02-04. An exception for a day that the
    // rule no longer gives is dropped at Save, together with its VEVENT.
    pattern->SetInterval(2);  // 01-14 is no occurrence any more, 01-21 still is
    appointment->Save();
    auto exceptions = pattern->Exceptions();
    ASSERT_EQ(exceptions->Count(), 1);
    EXPECT_TRUE(exceptions->Item(1)->Deleted());
    EXPECT_EQ(exceptions->Item(1)->OriginalDate(), OleDate(2002, 1, 21, 10));
    EXPECT_EQ(FileContents(CalendarFile(id)).find("RECURRENCE-ID"), std::string::npos);

    // All-day, the end and the deleted day become dates.
    pattern->SetPatternEndDate(OleDate(2002, 12, 31));
    // The form of UNTIL and EXDATE follows that of DTSTART, so both lose their time of day. 01-21
    // has to stay deleted through the change.
    appointment->SetAllDayEvent(true);
    appointment->Save();
    EXPECT_EQ(EventLine(id, "RRULE"), "RRULE:FREQ=WEEKLY;UNTIL=20021231;INTERVAL=2;BYDAY=MO");
    EXPECT_EQ(EventLine(id, "EXDATE"), "EXDATE;VALUE=DATE:20020121");
    EXPECT_THROW(pattern->GetOccurrence(OleDate(2002, 1, 21)), Error);
    EXPECT_TRUE(pattern->GetOccurrence(OleDate(2002, 2, 4))->AllDayEvent());
}

// Clearing has to take away more than the rule: the deleted days, the VEVENT of the moved
// occurrence, whose subject is "Choir, moved", and the Regenerate mark, which is set first for
// this purpose. The appointment's own properties stay.
TEST_F(RecurrenceTest, ClearRecurrencePatternLeavesAPlainAppointment)
{
    const std::string id = PlantFixture("weekly-exceptions");
    auto appointment = Appointment(id);
    appointment->GetRecurrencePattern()->SetRegenerate(true);
    appointment->ClearRecurrencePattern();
    EXPECT_FALSE(appointment->IsRecurring());
    appointment->Save();
    const std::string file = FileContents(CalendarFile(id));
    for (const char *gone : {"RRULE", "EXDATE", "RECURRENCE-ID", "X-OL-REGENERATE", "Choir, moved"})
        EXPECT_EQ(file.find(gone), std::string::npos) << gone << "\n" << file;
    EXPECT_EQ(appointment->Start(), OleDate(2002, 1, 7, 18));
    EXPECT_EQ(EventLine(id, "LOCATION"), "LOCATION:Hall");
    // One start is left, that of the first occurrence.
    EXPECT_EQ(KhalStarts(store, "2002-01-01", "365d")[id], (std::set<std::string>{"2002-01-07 18:00"}));
}

// The copy is a series of its own under a new EntryID, with rule, deleted day and moved occurrence
// taken over, so khal lists the same starts for both.
TEST_F(RecurrenceTest, ACopyKeepsThePatternAndItsExceptions)
{
    const std::string id = PlantFixture("weekly-exceptions");
    auto copy = std::dynamic_pointer_cast<AppointmentItem>(Appointment(id)->Copy());
    ASSERT_TRUE(copy);
    copy->Save();
    ASSERT_NE(copy->EntryID(), id);
    EXPECT_EQ(EventLine(copy->EntryID(), "RRULE"), EventLine(id, "RRULE"));
    EXPECT_EQ(EventLine(copy->EntryID(), "EXDATE"), EventLine(id, "EXDATE"));
    EXPECT_EQ(EventLine(copy->EntryID(), "LOCATION"), "LOCATION:Hall");
    auto exceptions = copy->GetRecurrencePattern()->Exceptions();
    ASSERT_EQ(exceptions->Count(), 2);
    EXPECT_TRUE(exceptions->Item(1)->Deleted());
    EXPECT_EQ(exceptions->Item(2)->AppointmentItem()->Subject(), "Choir, moved");
    std::map<std::string, std::set<std::string>> khal = KhalStarts(store, "2002-01-01", "365d");
    EXPECT_EQ(khal[copy->EntryID()], khal[id]);

    // A change not yet saved goes with the copy, and is settled at its Save.
    auto changed = Appointment(id);
    // 01-08 is no day of the pattern. Nothing has been saved when the copy is made, and it is the
    // Save of the copy that moves its Start on to 01-09, the next occurrence.
    changed->GetRecurrencePattern()->SetPatternStartDate(OleDate(2002, 1, 8));
    auto changedCopy = changed->Copy();
    changedCopy->Save();
    EXPECT_EQ(std::dynamic_pointer_cast<AppointmentItem>(changedCopy)->Start(), OleDate(2002, 1, 9, 18));
}

// These rules are valid, but say more than a pattern's members can hold. BYSETPOS=5, for one,
// skips a month with four Tuesdays, while Instance 5 means the last Tuesday, so reading one as the
// other would change the series. Such a pattern reports type -1, and its setters and GetOccurrence
// throw.
TEST_F(RecurrenceTest, ARuleNoPatternHoldsReadsTypeMinusOneAndIsNeverRewritten)
{
    const char *const rules[] = {
        "RRULE:FREQ=HOURLY;INTERVAL=5\r\n",
        "RRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n",
        "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15\r\n",
        "RRULE:FREQ=MONTHLY;BYDAY=TU;BYSETPOS=5\r\n",
        "RRULE:FREQ=WEEKLY;BYHOUR=9,17;BYDAY=MO\r\n",
        "RRULE:FREQ=YEARLY;BYDAY=MO\r\n",
        "RRULE:FREQ=YEARLY;BYMONTHDAY=1;BYMONTH=1,7\r\n",
        "RRULE:FREQ=DAILY;BYDAY=MO,TU\r\n",
        "RRULE:FREQ=WEEKLY\r\nRRULE:FREQ=MONTHLY\r\n",
        "RRULE:FREQ=WEEKLY\r\nRDATE:20020301T090000\r\n",
        "RDATE:20020301T090000\r\n",
    };
    int n = 0;
    for (const char *rule : rules) {
        const std::string id = PlantEvent("other" + std::to_string(n++),
                                     std::string("DTSTART:20020107T090000\r\nDTEND:20020107T100000\r\n") + rule +
                                         "SUMMARY:Other\r\n");
        auto appointment = Appointment(id);
        EXPECT_TRUE(appointment->IsRecurring()) << rule;
        auto pattern = appointment->GetRecurrencePattern();
        EXPECT_EQ(pattern->RecurrenceType(), -1) << rule;
        for (const auto &[name, set] : Setters())
            EXPECT_THROW(set(*pattern), Error) << name << " " << rule;
        EXPECT_THROW(pattern->GetOccurrence(OleDate(2002, 1, 7)), Error) << rule;
        // The rest of the appointment can still be edited. Save moves DTSTART and writes the rule
        // back word for word.
        appointment->SetSubject("Changed");
        appointment->SetStart(OleDate(2002, 1, 8, 9));
        appointment->Save();
        const std::string file = FileContents(CalendarFile(id));
        EXPECT_NE(file.find(rule), std::string::npos) << rule << "\n" << file;
        EXPECT_NE(file.find("DTSTART:20020108T090000"), std::string::npos) << file;
    }
}

// Unlike the rules above, these cannot be parsed at all. The appointment must still open and count
// as recurring, because dropping the rule would turn a series into a single event at the next
// Save.
TEST_F(RecurrenceTest, ARuleLibicalCannotReadReadsTypeMinusOneAndIsWrittenBackAsItWas)
{
    const std::string rules[] = {
        "RRULE:FREQ=FORTNIGHTLY",
        "RRULE:FREQ=WEEKLY;COUNT=x",
        "RRULE;X-FROM=planner:FREQ=WEEKLY;BYDAY=MO,XX",
        "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15;BYDAY=EVERY;UNTIL=20021231T235959",
    };
    std::vector<std::string> entryIds;
    for (const std::string &rule : rules) {
        // Folded as a line longer than 75 octets is.
        const std::string planted = rule.size() > 70 ? rule.substr(0, 70) + "\r\n " + rule.substr(70) : rule;
        entryIds.push_back(PlantEvent("unreadable" + std::to_string(entryIds.size()),
                                      "DTSTART:20020107T090000\r\nDTEND:20020107T100000\r\n" + planted +
                                          "\r\nSUMMARY:Other\r\n"));
    }
    // Goes through the folder as a caller would and shows that an unreadable rule neither hides an
    // item nor breaks off the walk.
    std::vector<std::string> walked;
    auto items = app->GetNamespace("MAPI")->GetDefaultFolder(olFolderCalendar)->Items();
    for (auto item = items->GetFirst(); item; item = items->GetNext())
        walked.push_back(item->EntryID());
    EXPECT_EQ(walked, entryIds);

    for (size_t i = 0; i < entryIds.size(); ++i) {
        SCOPED_TRACE(rules[i]);
        auto appointment = Appointment(entryIds[i]);
        ASSERT_TRUE(appointment);
        EXPECT_TRUE(appointment->IsRecurring());
        auto pattern = appointment->GetRecurrencePattern();
        EXPECT_EQ(pattern->RecurrenceType(), -1);
        for (const auto &[name, set] : Setters())
            EXPECT_THROW(set(*pattern), Error) << name;
        EXPECT_THROW(pattern->GetOccurrence(OleDate(2002, 1, 7)), Error);
        appointment->SetSubject("Changed");
        appointment->SetStart(OleDate(2002, 1, 8, 9));
        appointment->Save();
        // The text must survive to the letter, including the parameter before the colon, the
        // unknown words and the list of fifteen days.
        EXPECT_EQ(EventLine(entryIds[i], "RRULE"), rules[i]);
        EXPECT_EQ(EventLine(entryIds[i], "DTSTART"), "DTSTART:20020108T090000");
        EXPECT_EQ(Appointment(entryIds[i])->GetRecurrencePattern()->RecurrenceType(), -1);
    }

    // Clearing the pattern takes it away as any other.
    auto cleared = Appointment(entryIds[0]);
    cleared->ClearRecurrencePattern();
    cleared->Save();
    EXPECT_FALSE(Appointment(entryIds[0])->IsRecurring());
    EXPECT_EQ(EventLine(entryIds[0], "RRULE"), "");

    // One that libical would not write back as it was stays no item.
    const std::string escaped = PlantEvent("escaped", "DTSTART:20020107T090000\r\nRRULE:FREQ=WEEKLY\\;BYDAY=MO\r\n");
    EXPECT_THROW(app->GetNamespace("MAPI")->GetItemFromID(escaped), Error);
    EXPECT_TRUE(store.Untouched(CalendarFile(escaped)));
}

// A setter must check its value before it changes anything. The Save after each refused call would
// bring a half-applied value into the file, where the comparison finds it.
TEST_F(RecurrenceTest, ValuesOutOfRangeAreRefusedAndTheFileStaysAsItWas)
{
    auto appointment = NewAppointment(OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10));
    auto pattern = appointment->GetRecurrencePattern();
    // A type that uses both mask and instance, so a wrong value accepted for either would show in
    // the rule.
    pattern->SetRecurrenceType(olRecursMonthNth);
    appointment->Save();
    // Without its stamps, as the Saves in the loop below renew them.
    const std::string before = Unstamped(appointment->EntryID());
    // Most values lie just past an edge: 0 and 1000 for the interval, 0 and 128 for the mask,
    // whose seven day bits add up to 127. The types have a gap at 4, so a test for the range alone
    // would let it through.
    const std::vector<std::pair<const char *, std::function<void()>>> refused = {
        {"RecurrenceType 4", [&] { pattern->SetRecurrenceType(4); }},
        {"RecurrenceType 7", [&] { pattern->SetRecurrenceType(7); }},
        {"RecurrenceType -1", [&] { pattern->SetRecurrenceType(-1); }},
        {"Interval 0", [&] { pattern->SetInterval(0); }},
        {"Interval 1000", [&] { pattern->SetInterval(1000); }},
        {"DayOfWeekMask 0", [&] { pattern->SetDayOfWeekMask(0); }},
        {"DayOfWeekMask 128", [&] { pattern->SetDayOfWeekMask(128); }},
        {"Instance 0", [&] { pattern->SetInstance(0); }},
        {"Instance 6", [&] { pattern->SetInstance(6); }},
        {"DayOfMonth 0", [&] { pattern->SetDayOfMonth(0); }},
        {"DayOfMonth 32", [&] { pattern->SetDayOfMonth(32); }},
        {"MonthOfYear 13", [&] { pattern->SetMonthOfYear(13); }},
        {"Duration -1", [&] { pattern->SetDuration(-1); }},
        {"PatternStartDate 1600", [&] { pattern->SetPatternStartDate(OleDate(1600, 12, 31)); }},
        {"PatternStartDate 4501", [&] { pattern->SetPatternStartDate(OleDate(4501, 1, 2)); }},
        {"PatternEndDate 1600", [&] { pattern->SetPatternEndDate(OleDate(1600, 12, 31)); }},
        {"PatternEndDate not a date", [&] { pattern->SetPatternEndDate(1e12); }},
        {"StartTime not a date", [&] { pattern->SetStartTime(-1e12); }},
        {"GetOccurrence not a date", [&] { pattern->GetOccurrence(1e12); }},
    };
    for (const auto &[what, call] : refused) {
        EXPECT_THROW(call(), Error) << what;
        appointment->Save();
        EXPECT_EQ(Unstamped(appointment->EntryID()), before) << what;
    }
    EXPECT_EQ(pattern->Instance(), 1);
    EXPECT_EQ(pattern->Interval(), 1);
}

// Save needs a first occurrence to move Start to. If the pattern has none, it throws and leaves
// the file as it was, while the pattern keeps its members so that a caller can correct them and
// save again.
TEST_F(RecurrenceTest, APatternWithoutOccurrenceIsNotSaved)
{
    auto appointment = NewAppointment(OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10));
    auto pattern = appointment->GetRecurrencePattern();
    appointment->Save();
    const std::string before = FileContents(CalendarFile(appointment->EntryID()));

    pattern->SetRecurrenceType(olRecursYearly);
    pattern->SetMonthOfYear(2);
    pattern->SetDayOfMonth(30);  // never
    EXPECT_THROW(appointment->Save(), Error);
    EXPECT_EQ(FileContents(CalendarFile(appointment->EntryID())), before);

    pattern->SetDayOfMonth(28);
    // From 2002-03-01 the next 28 February is that of 2003, after the end. Either date would do
    // alone; together they leave no occurrence, so the check has to wait for Save and cannot be
    // made by a setter.
    pattern->SetPatternStartDate(OleDate(2002, 3, 1));
    pattern->SetPatternEndDate(OleDate(2002, 12, 31));  // the next one is in 2003
    EXPECT_THROW(appointment->Save(), Error);
    EXPECT_EQ(FileContents(CalendarFile(appointment->EntryID())), before);

    pattern->SetPatternEndDate(OleDate(2003, 12, 31));
    appointment->Save();
    EXPECT_EQ(appointment->Start(), OleDate(2003, 2, 28, 9));
}

// A pattern held by a caller outlives the recurrence it describes. Its members throw then, and
// even a setter does not make the appointment recur again.
TEST_F(RecurrenceTest, AMemberOfAPatternWhoseAppointmentNoLongerRecursThrows)
{
    auto appointment = NewAppointment(OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10));
    auto pattern = appointment->GetRecurrencePattern();
    appointment->ClearRecurrencePattern();
    EXPECT_THROW(pattern->RecurrenceType(), Error);
    EXPECT_THROW(pattern->SetInterval(2), Error);
    EXPECT_THROW(pattern->Exceptions(), Error);
    EXPECT_FALSE(appointment->IsRecurring());
}

// The UNTIL and EXDATE in UTC have to be converted before they are compared with the starts in
// Berlin time: 08:00 UTC is 09:00 there, so 02-11 still has its occurrence and 01-21 is the
// deleted one.
TEST_F(RecurrenceTest, AZonedSeriesReadsInItsOwnZone)
{
    // 09:00 in Berlin is 08:00 UTC in winter; the end and the deleted
    // occurrence are given in UTC, as many programs write them.
    const std::string id = PlantEvent("berlin",
                                 "DTSTART;TZID=Europe/Berlin:20020107T090000\r\n"
                                 "DTEND;TZID=Europe/Berlin:20020107T100000\r\n"
                                 "RRULE:FREQ=WEEKLY;UNTIL=20020211T080000Z\r\nEXDATE:20020121T080000Z\r\n"
                                 "SUMMARY:Call\r\n");
    auto appointment = Appointment(id);
    EXPECT_EQ(appointment->Start(), OleDate(2002, 1, 7, 9));
    auto pattern = appointment->GetRecurrencePattern();
    EXPECT_EQ(pattern->RecurrenceType(), olRecursWeekly);
    EXPECT_EQ(pattern->PatternEndDate(), OleDate(2002, 2, 11));
    EXPECT_THROW(pattern->GetOccurrence(OleDate(2002, 1, 21)), Error);
    EXPECT_EQ(pattern->GetOccurrence(OleDate(2002, 2, 11))->Start(), OleDate(2002, 2, 11, 9));
    ASSERT_EQ(pattern->Exceptions()->Count(), 1);
    EXPECT_EQ(pattern->Exceptions()->Item(1)->OriginalDate(), OleDate(2002, 1, 21, 9));

    pattern->SetPatternEndDate(OleDate(2002, 2, 4));
    appointment->SetStart(OleDate(2002, 1, 7, 10));
    appointment->Save();
    // The local end of 02-04 in UTC; times stay in Berlin.
    EXPECT_EQ(EventLine(id, "RRULE"), "RRULE:FREQ=WEEKLY;UNTIL=20020204T225959Z;BYDAY=MO");
    EXPECT_EQ(EventLine(id, "DTSTART"), "DTSTART;TZID=Europe/Berlin:20020107T100000");
    EXPECT_EQ(EventLine(id, "EXDATE"), "EXDATE;TZID=Europe/Berlin:20020121T100000");
    EXPECT_THROW(pattern->GetOccurrence(OleDate(2002, 2, 11)), Error);
}
