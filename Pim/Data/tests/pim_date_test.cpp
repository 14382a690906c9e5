// Days of DATE values: the handheld's zone UTC+8, whatever TZ holds.
#include "Pim/Data/PIMDate.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

struct DayCase {
    int32_t date;
    year_month_day day;
};

const DayCase kDays[] = {
    {-28801, 1969y / December / 31},  // the last second before midnight in UTC+8
    {-28800, 1970y / January / 1},
    {0, 1970y / January / 1},
    {1078588799, 2004y / March / 6},
    {1078588800, 2004y / March / 7},  // the first second of 2004-03-07 in UTC+8
    {INT32_MIN, 1901y / December / 14},
    {INT32_MAX, 2038y / January / 19},
};

TEST(PIMDate, DayIsTheCalendarDayInUTCPlusEightUnderAnyZone)
{
    for (const char *zone : {"UTC", "America/New_York", "Pacific/Kiritimati", "Asia/Taipei"}) {
        // Only this test's own process reads TZ; the unit must not.
        setenv("TZ", zone, 1);
        tzset();
        for (const DayCase &c : kDays)
            EXPECT_EQ(DayOfDATE(c.date), c.day) << c.date << " under " << zone;
    }
    unsetenv("TZ");
    tzset();
}

} // namespace
