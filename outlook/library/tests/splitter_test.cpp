// The appointment splitter: at the start of a run, and through
// MyCheckScheduleException within one, every recurring appointment with
// exceptions gives way to series and single appointments that hold the
// same occurrences (khal lists them before and after), keep what the
// appointment held, and reach the handheld as new records while the old
// series goes as deleted.
#include "outlook/library/tests/support/MirelleTest.h"

#include "outlook/model/AppointmentItem.h"
#include "outlook/model/Exceptions.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/RecurrencePattern.h"
#include "outlook/model/Store.h"
#include "outlook/model/tests/support/CalendarTest.h"
#include "outlook/model/tests/support/TestStore.h"

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFirst = 0x80000001;

// What is left of a series: a piece by its start, and the last day of its
// pattern (kNoDate: no end), or no pattern at all.
struct Piece {
    double start;
    double end;
    std::optional<double> patternEnd;  // none: no pattern
    bool operator==(const Piece &) const = default;
};
void PrintTo(const Piece &piece, std::ostream *out)
{
    *out << "{" << piece.start << " to " << piece.end;
    if (piece.patternEnd)
        *out << ", pattern to " << *piece.patternEnd;
    *out << "}";
}

class SplitterTest : public MirelleTest {
protected:
    fs::path Schedule() const { return TableFolder("Schedule"); }
    fs::path DeletedItems() const { return store / Outlook::FindStoreFolder(Outlook::olFolderDeletedItems)->directory; }

    // khal's occurrences in 2002 of every appointment of the calendar.
    std::set<std::string> Occurrences()
    {
        std::set<std::string> all;
        for (const auto &[uid, starts] : KhalStarts("2002-01-01", "365d"))
            all.insert(starts.begin(), starts.end());
        return all;
    }

    // The calendar's appointments as pieces, in the order of their EntryIDs.
    // A recurring one must hold no exception.
    std::vector<Piece> Pieces()
    {
        std::vector<Piece> pieces;
        for (const std::string &entryId : CalendarEntryIDs()) {
            auto appointment = Appointment(entryId);
            Piece piece{appointment->Start(), appointment->End(), std::nullopt};
            if (appointment->IsRecurring()) {
                auto pattern = appointment->GetRecurrencePattern();
                piece.patternEnd = pattern->NoEndDate() ? Outlook::kNoDate : pattern->PatternEndDate();
                EXPECT_EQ(pattern->Exceptions()->Count(), 0) << entryId;
            }
            pieces.push_back(piece);
        }
        return pieces;
    }

    bool InCalendar(const std::string &entryId) const
    {
        const std::vector<std::string> calendar = CalendarEntryIDs();
        return std::find(calendar.begin(), calendar.end(), entryId) != calendar.end();
    }

    // python3-icalendar's reading of an appointment's main event: its
    // NAME=VALUE lines.
    std::string PropertiesOf(const std::string &entryId) const
    {
        const ProgramRun read = RunIcsCheck({CalendarFolder() / (entryId + ".ics")});
        EXPECT_EQ(read.exitCode, 0) << read.output;
        return read.output;
    }
};

// --- A mapped series that changed in Outlook ---

struct Change {
    const char *name;
    std::function<void(Outlook::RecurrencePattern &)> change;
    std::vector<Piece> pieces;
};
void PrintTo(const Change &change, std::ostream *out)
{
    *out << change.name;
}

class SplitterChangeTest : public SplitterTest, public ::testing::WithParamInterface<Change> {};

const Change kChanges[] = {
    {"the occurrence of 2002-01-21 deleted",
     [](Outlook::RecurrencePattern &p) { p.GetOccurrence(OleDate(2002, 1, 21))->Delete(); },
     {{OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10), OleDate(2002, 1, 20)},
      {OleDate(2002, 1, 28, 9), OleDate(2002, 1, 28, 10), Outlook::kNoDate}}},
    {"the occurrence of 2002-01-21 moved to 10:00",
     [](Outlook::RecurrencePattern &p) {
         auto occurrence = p.GetOccurrence(OleDate(2002, 1, 21));
         occurrence->SetStart(OleDate(2002, 1, 21, 10));
         occurrence->Save();
     },
     {{OleDate(2002, 1, 7, 9), OleDate(2002, 1, 7, 10), OleDate(2002, 1, 20)},
      {OleDate(2002, 1, 21, 10), OleDate(2002, 1, 21, 11), std::nullopt},
      {OleDate(2002, 1, 28, 9), OleDate(2002, 1, 28, 10), Outlook::kNoDate}}},
    {"the first occurrence deleted",
     [](Outlook::RecurrencePattern &p) { p.GetOccurrence(OleDate(2002, 1, 7))->Delete(); },
     {{OleDate(2002, 1, 14, 9), OleDate(2002, 1, 14, 10), Outlook::kNoDate}}},
};

} // namespace

TEST_P(SplitterChangeTest, TheSeriesGivesWayToItsPiecesWhichGoToTheHandheldAsNew)
{
    const Change &c = GetParam();
    PlantCalendarFixture("mondays");
    ASSERT_EQ(Start("bob"), 1);
    ASSERT_TRUE(GetFromPC(2, 3));
    ASSERT_EQ(mirelle->GetOK(2, 3), 1);
    End();
    c.change(*Appointment("mondays")->GetRecurrencePattern());
    const std::set<std::string> before = Occurrences();

    ASSERT_EQ(Start("Wei"), 0);
    End();
    EXPECT_FALSE(InCalendar("mondays"));
    EXPECT_TRUE(fs::exists(DeletedItems() / "mondays.ics"));
    std::vector<Piece> pieces = Pieces();
    std::sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.start < b.start; });
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(Occurrences(), before);

    // What the series held beyond the handheld's fields stays with its pieces.
    const std::vector<std::string> entryIds = CalendarEntryIDs();
    for (const std::string &entryId : entryIds) {
        const std::string properties = PropertiesOf(entryId);
        for (const char *kept : {"SUMMARY=Weekly meeting", "LOCATION=Room 2", "ATTENDEE=mailto:wei@example.com",
                                 "X-ZELKOR-PROJECT=Harbour"})
            EXPECT_NE(properties.find(kept), std::string::npos) << kept << " in\n" << properties;
    }

    // The old id goes to the handheld as deleted, the pieces as new.
    std::vector<ChangeRowSeen> changes = {{kFirst, 1}};
    std::vector<MapRowSeen> rows;
    for (size_t i = 0; i < entryIds.size(); ++i) {
        changes.push_back({kFirst + 1 + uint32_t(i), 3});
        rows.push_back({kFirst + 1 + uint32_t(i), entryIds[i], 1});
    }
    EXPECT_EQ(ChangeRows(Schedule()), changes);
    EXPECT_EQ(MapRows(Schedule()), rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitterChangeTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change> &info) {
                             return "Case" + std::to_string(info.index);
                         });

// --- Series as other programs write them ---

namespace {

struct Fixture {
    const char *name;
    size_t pieces;
};
void PrintTo(const Fixture &fixture, std::ostream *out)
{
    *out << fixture.name;
}

class SplitterFixtureTest : public SplitterTest, public ::testing::WithParamInterface<Fixture> {};

const Fixture kFixtures[] = {
    {"second-days", 2},        // every second day without the second: the rhythm goes on
    {"biweekly-mondays", 2},   // every second Monday without the second
    {"mondays-moved", 3},      // a moved occurrence, written by another program
    {"choir", 3},              // a deletion and a move, no occurrence between them
    {"course-count", 2},       // nine occurrences by COUNT: still nine
    {"last-day-off", 1},       // the last occurrence gone: nothing after it
    {"two-days-off", 2},       // two days in a row: no series between them
    {"monthly-allday", 3},     // all day, a month moved
};

} // namespace

TEST_P(SplitterFixtureTest, EveryOccurrenceKhalListsStaysAndNoExceptionIsLeft)
{
    const Fixture &fixture = GetParam();
    PlantCalendarFixture(fixture.name);
    const std::set<std::string> before = Occurrences();
    ASSERT_FALSE(before.empty());

    ASSERT_EQ(Start("bob"), 1);
    End();
    EXPECT_FALSE(InCalendar(fixture.name));
    EXPECT_EQ(Pieces().size(), fixture.pieces);
    EXPECT_EQ(Occurrences(), before);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SplitterFixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture> &info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// --- What the splitter leaves alone ---

TEST_F(SplitterTest, ARuleOfAnotherKindIsLeftAsItIs)
{
    PlantCalendarFixture("hourly");
    const std::string planted = FileContents(CalendarFolder() / "hourly.ics");
    ASSERT_EQ(Start("bob"), 1);
    End();
    EXPECT_EQ(CalendarEntryIDs(), std::vector<std::string>{"hourly"});
    EXPECT_EQ(FileContents(CalendarFolder() / "hourly.ics"), planted);
}

TEST_F(SplitterTest, AFailureLeavesTheSeriesWholeAndTheRunGoesOn)
{
    PlantCalendarFixture("second-days");
    const std::string planted = FileContents(CalendarFolder() / "second-days.ics");
    // Deleted Items already holds an item of that name: the series cannot go there.
    fs::copy_file(CalendarFolder() / "second-days.ics", DeletedItems() / "second-days.ics");
    const std::set<std::string> before = Occurrences();

    ASSERT_EQ(Start("bob"), 1);
    EXPECT_EQ(CalendarEntryIDs(), std::vector<std::string>{"second-days"});
    EXPECT_EQ(FileContents(CalendarFolder() / "second-days.ics"), planted);
    EXPECT_EQ(ChangeRows(Schedule()), (std::vector<ChangeRowSeen>{{kFirst, 3}}));

    // Once it can, the splitter does its work within the run.
    fs::remove(DeletedItems() / "second-days.ics");
    mirelle->CheckScheduleException();
    End();
    EXPECT_FALSE(InCalendar("second-days"));
    EXPECT_EQ(Pieces().size(), 2u);
    EXPECT_EQ(Occurrences(), before);
}

TEST_F(SplitterTest, OutsideARunTheSplitterDoesNothing)
{
    PlantCalendarFixture("second-days");
    const std::string planted = FileContents(CalendarFolder() / "second-days.ics");
    mirelle->CheckScheduleException();
    EXPECT_EQ(FileContents(CalendarFolder() / "second-days.ics"), planted);

    ASSERT_EQ(Start("bob"), 1);
    End();
    PlantCalendarFixture("biweekly-mondays");
    const std::string later = FileContents(CalendarFolder() / "biweekly-mondays.ics");
    mirelle->CheckScheduleException();
    EXPECT_EQ(FileContents(CalendarFolder() / "biweekly-mondays.ics"), later);
}
