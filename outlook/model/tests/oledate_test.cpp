/*
 * Checks the conversion between OLE dates, which count days from 30 December 1899 with the time as
 * a fraction, and civil date and time. One table is run in both directions; further tests cover
 * rounding, the limits of the range and which calendar dates exist.
 */
#include "outlook/model/OleDate.h"

#include "outlook/model/Error.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Outlook;

struct DateCase {
    double ole;
    CivilTime civil;
};

// Values as Outlook and every OLE automation client count them.
const DateCase kDates[] = {
    {0.0, {1899, 12, 30, 0, 0, 0}},
    {1.0, {1899, 12, 31, 0, 0, 0}},
    {2.0, {1900, 1, 1, 0, 0, 0}},
    {60.0, {1900, 2, 28, 0, 0, 0}},
    {61.0, {1900, 3, 1, 0, 0, 0}},
    {36526.0, {2000, 1, 1, 0, 0, 0}},
    {37390.0, {2002, 5, 14, 0, 0, 0}},
    {37390.5, {2002, 5, 14, 12, 0, 0}},
    {37390.75, {2002, 5, 14, 18, 0, 0}},
    {kNoDate, {4501, 1, 1, 0, 0, 0}},
    {-1.25, {1899, 12, 29, 6, 0, 0}},
    {-2.5, {1899, 12, 28, 12, 0, 0}},
    {kFirstOleDate, {100, 1, 1, 0, 0, 0}},
    {2958465.0, {9999, 12, 31, 0, 0, 0}},
};

// Before the epoch the fraction still counts forward within its day: -1.25 is day -1, 29 December,
// plus a quarter day, so 06:00. Days 60 and 61 are 28 February and 1 March, as 1900 had no leap
// day.
TEST(OleDate, CountsWallClockDaysFromTheEpoch)
{
    for (const DateCase &date : kDates) {
        SCOPED_TRACE(date.ole);
        EXPECT_DOUBLE_EQ(OleDateFromCivil(date.civil), date.ole);
        const CivilTime civil = CivilFromOleDate(date.ole);
        EXPECT_EQ(civil.year, date.civil.year);
        EXPECT_EQ(civil.month, date.civil.month);
        EXPECT_EQ(civil.day, date.civil.day);
        EXPECT_EQ(civil.hour, date.civil.hour);
        EXPECT_EQ(civil.minute, date.civil.minute);
        EXPECT_EQ(civil.second, date.civil.second);
    }
}

TEST(OleDate, RoundsToTheSecondAcrossMidnight)
{
    // Half a millisecond before midnight is the next day.
    const CivilTime next = CivilFromOleDate(37390.0 - 0.0005 / 86400.0 + 1.0);
    // 37390 is 14 May, so the value lies just before the 15th; rounding has to carry into the day
    // and not give 24:00.
    EXPECT_EQ(next.day, 15);
    EXPECT_EQ(next.hour, 0);
    const CivilTime seconds = CivilFromOleDate(37390.0 + (10 * 3600 + 30 * 60 + 15) / 86400.0);
    EXPECT_EQ(seconds.hour, 10);
    EXPECT_EQ(seconds.minute, 30);
    EXPECT_EQ(seconds.second, 15);
}

TEST(OleDate, RefusesDatesOutsideTheYears100To9999)
{
    // One day beyond each end of the range. NaN compares false with every limit, so a plain check
    // for too small or too large would let it through.
    for (double date : {kFirstOleDate - 1.0, 2958466.0, double(NAN), double(INFINITY)})
        EXPECT_THROW(CivilFromOleDate(date), Error) << date;
}

TEST(OleDate, KnowsWhichDatesExist)
{
    EXPECT_TRUE(IsValidCivilDate(2000, 2, 29));
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one.
    EXPECT_FALSE(IsValidCivilDate(1900, 2, 29));
    EXPECT_TRUE(IsValidCivilDate(2004, 2, 29));
    EXPECT_FALSE(IsValidCivilDate(2002, 4, 31));
    EXPECT_FALSE(IsValidCivilDate(2002, 13, 1));
    EXPECT_FALSE(IsValidCivilDate(0, 1, 1));
    EXPECT_FALSE(IsValidCivilDate(2002, 1, 0));
}
