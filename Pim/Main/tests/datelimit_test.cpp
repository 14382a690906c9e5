// The date limit: at 1 January 2037 00:00 local time the desktop shows its
// error box and ends, at start or when the schedule is chosen. The program
// runs under faketime (underfaketime.sh); each test sets the clock it needs.
#include "Pim/Main/DateLimit.h"

#include "Pim/Main/tests/LorvaneFixture.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QSignalSpy>
#include <QToolButton>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// Takes calendar numbers as written; struct tm counts years from 1900 and months from 0, so 2037,
// 1, 1 becomes tm_year 137 and tm_mon 0.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime work out whether daylight saving holds on that date. The 0 left by the braces
    // would claim standard time and shift a summer case such as 30 June 2024 by an hour in zones
    // that have it.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST(DateLimitReachedTest, TheLimitIsNewYear2037InLocalTime)
{
    // The first two rows are one second apart and pin the edge: 23:59:59 is still allowed,
    // midnight itself is already reached.
    const struct {
        std::time_t when;
        bool reached;
    } cases[] = {
        {LocalTime(2036, 12, 31, 23, 59, 59), false},
        {LocalTime(2037, 1, 1, 0, 0, 0), true},
        {LocalTime(2037, 1, 1, 0, 0, 1), true},
        {LocalTime(1970, 1, 2, 0, 0, 0), false},
        {LocalTime(2024, 6, 30, 12, 0, 0), false},
        {LocalTime(2100, 3, 1, 8, 0, 0), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateLimitReached(c.when), c.reached) << std::ctime(&c.when);
}

class DateLimitTest : public LorvaneFixture {
protected:
    // Sets the faked local clock, and checks that the program's clock follows.
    void SetClock(const char *local)
    {
        // The 1 replaces a value already set, which a test that moves the clock twice depends on.
        // A plain date without a leading @ makes libfaketime hold the clock still, so 23:59:59
        // does not run over into the limit while the window opens.
        setenv("FAKETIME", local, 1);
        const std::time_t now = std::time(nullptr);
        char shown[32] = {};
        std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        ASSERT_STREQ(shown, local) << "the clock is not faked: run this program under underfaketime.sh";
    }

    void ExpectOnlyTheDateBox()
    {
        // Has to come before front(), which is undefined on an empty list; the ASSERT leaves this
        // helper at once.
        ASSERT_EQ(script.Shown().size(), 1u);
        const ShownDialog &box = script.Shown().front();
        EXPECT_EQ(box.text, strings.Text(STR_DATE_LIMIT));
        EXPECT_EQ(box.caption, strings.Text(STR_ERROR_CAPTION));
        EXPECT_EQ(box.icon, MessageIcon::Error);
    }
};

TEST_F(DateLimitTest, AtTheLimitOnlyTheDateBoxIsShownAndTheProgramEnds)
{
    AddUser("bob");
    WritePimDat("bob", "bob", 400, 600, PIM_ADDRESS);
    const std::vector<uint8_t> before = PimDatBytes();
    SetClock("2037-01-01 00:00:00");
    DialogDriver driver;  // any dialog fails the test
    StartForm();
    EXPECT_TRUE(form->Terminated);
    EXPECT_FALSE(form->isVisible());
    ExpectOnlyTheDateBox();
    // The form is destroyed before the file is compared, so that a write made on the way out would
    // show up as well.
    form.reset();
    EXPECT_EQ(PimDatBytes(), before);
}

TEST_F(DateLimitTest, AtTheLimitWithoutUsersNoUsersDialogComes)
{
    SetClock("2037-01-01 00:00:00");
    DialogDriver driver;
    StartForm();
    EXPECT_TRUE(form->Terminated);
    ExpectOnlyTheDateBox();
    EXPECT_TRUE(FolderEntries(data).empty());
}

TEST_F(DateLimitTest, ASecondEarlierTheWindowStartsOnTheSchedule)
{
    SetClock("2036-12-31 23:59:59");
    OpenForm(PIM_SCHEDULE);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_EQ(form->CurrentModule, PIM_SCHEDULE);
    EXPECT_TRUE(fs::is_directory(data / "bob" / "Schedule"));
}

TEST_F(DateLimitTest, ReachedWhileRunningChoosingTheScheduleEndsTheProgramAndWritesNothing)
{
    SetClock("2036-12-31 23:59:59");
    OpenForm(PIM_NOTE);
    const std::vector<uint8_t> before = PimDatBytes();
    QSignalSpy end(form.get(), &TPIMForm::EndRequested);
    // The clock moves only after the form is open. Set earlier, the check at start would end the
    // program and the click would never be tried.
    SetClock("2037-01-01 00:00:00");
    Control<QToolButton>(form.get(), "ScheduleButton")->click();
    ExpectOnlyTheDateBox();
    EXPECT_EQ(end.count(), 1);
    // The refused switch leaves Note as it was, still current and visible, and no Schedule folder
    // is made.
    EXPECT_EQ(form->CurrentModule, PIM_NOTE);
    EXPECT_TRUE(form->Frame(PIM_NOTE)->isVisible());
    EXPECT_FALSE(fs::exists(data / "bob" / "Schedule"));
    form.reset();
    EXPECT_EQ(PimDatBytes(), before);
}

} // namespace
