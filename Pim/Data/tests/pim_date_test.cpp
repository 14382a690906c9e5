// Days of DATE values and back: the handheld's zone UTC+8, whatever TZ holds.
#include "Pim/Data/PIMDate.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

struct DateCase {
    int32_t date;
    year_month_day day;
};

class DayOfDATECase : public testing::TestWithParam<DateCase> {};

TEST_P(DayOfDATECase, ReadsTheDayAtUTCPlusEight)
{
    EXPECT_EQ(DayOfDATE(GetParam().date), GetParam().day);
}

// The day is the floor of (date + 28800) / 86400, counted from 1 January 1970. For -28801 the sum
// is -1, so the day is -1, 31 December 1969; truncation would give day 0. At INT32_MAX the sum no
// longer fits in 32 bits, so it needs a wider type.
INSTANTIATE_TEST_SUITE_P(
    Dates, DayOfDATECase,
    testing::Values(DateCase{1078588800, 2004y / March / 7},  // the first second of the day at UTC+8
                    DateCase{1078588799, 2004y / March / 6},  // one second earlier
                    DateCase{1079280000, 2004y / March / 15},
                    DateCase{1079366399, 2004y / March / 15},  // its last second
                    DateCase{0, 1970y / January / 1}, DateCase{-28800, 1970y / January / 1},
                    DateCase{-28801, 1969y / December / 31},  // floor below 0, not truncation
                    DateCase{-86400 - 28800, 1969y / December / 31},
                    DateCase{-86400 - 28801, 1969y / December / 30},
                    DateCase{INT32_MAX, 2038y / January / 19}, DateCase{INT32_MIN, 1901y / December / 14}));

TEST(DATEOfDay, GivesTheStartOfTheDayAtUTCPlusEight)
{
    EXPECT_EQ(DATEOfDay(2004y / March / 15), 1079280000);
    EXPECT_EQ(DATEOfDay(2004y / March / 7), 1078588800);
    EXPECT_EQ(DATEOfDay(1970y / January / 1), -28800);
    EXPECT_EQ(DATEOfDay(1969y / December / 31), -115200);
}

TEST(DATEOfDay, EveryDayTheDialogOffersGoesThereAndBack)
{
    int32_t previous = DATEOfDay(1970y / December / 31);
    // Steps through sys_days because year_month_day has no addition of days. Starting from the day
    // before, the 86400 check covers the first day too.
    for (sys_days day = sys_days{1971y / January / 1}; day <= sys_days{2036y / December / 31}; day += days{1}) {
        const int32_t date = DATEOfDay(year_month_day{day});
        ASSERT_EQ(date - previous, 86400) << date;
        ASSERT_EQ(DayOfDATE(date), year_month_day{day}) << date;
        previous = date;
    }
}

// The start of these days does not fit in an int32_t, so the result is held at the limit and does
// not wrap.
TEST(DATEOfDay, DaysOutsideTheFieldGiveItsNearestEnd)
{
    EXPECT_EQ(DATEOfDay(2040y / January / 1), INT32_MAX);
    EXPECT_EQ(DATEOfDay(1900y / January / 1), INT32_MIN);
}

TEST(DayOfDATE, TheMachinesZoneChangesNothing)
{
    // 1078588800 is 16:00 UTC on 6 March, so using the machine's zone would give the wrong day in
    // New York and UTC. Kiritimati, at UTC+14, would already have 7 March one second earlier.
    for (const char *zone : {"America/New_York", "Pacific/Kiritimati", "UTC", "Asia/Shanghai"}) {
        setenv("TZ", zone, 1);
        // A changed TZ reaches the C library's zone data through tzset.
        tzset();
        EXPECT_EQ(DayOfDATE(1078588800), 2004y / March / 7) << zone;
        EXPECT_EQ(DayOfDATE(1078588799), 2004y / March / 6) << zone;
        EXPECT_EQ(DATEOfDay(2004y / March / 7), 1078588800) << zone;
    }
    unsetenv("TZ");
    tzset();
}

}  // namespace
