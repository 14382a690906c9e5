// The program's date limit: from 1 January 2037 00:00 local time it shows
// its box and ends. The program runs under faketime (underfaketime.sh of
// the desktop's tests); each test sets the clock it needs.
#include "outlook/syncprogram/MainForm.h"

#include "outlook/syncprogram/Startup.h"
#include "outlook/syncprogram/tests/OutlookSyncTestSupport.h"

#include <cstdlib>
#include <ctime>

namespace {

class DateLimitTest : public OutlookSyncTest {
protected:
    // Sets the faked local clock, and checks that the program's clock follows.
    void SetClock(const char *local)
    {
        setenv("FAKETIME", local, 1);
        const std::time_t now = std::time(nullptr);
        char shown[32] = {};
        std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        ASSERT_STREQ(shown, local) << "the clock is not faked: run this program under underfaketime.sh";
    }
};

TEST_F(DateLimitTest, AfterTheLimitTheProgramSaysSoAndEnds)
{
    SetClock("2037-01-02 00:00:00");
    EXPECT_EQ(TidewellOutlookMain(), 0);
    ASSERT_EQ(Boxes(), std::vector<QString>{"日期超过2036/12/31"});
    EXPECT_EQ(script.Shown()[0].caption, "错误");
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);
}

TEST_F(DateLimitTest, TheLimitIsNewYear2037)
{
    SetClock("2036-12-31 23:59:59");
    TForm1 before;
    EXPECT_FALSE(before.Terminated);
    EXPECT_TRUE(Boxes().empty());
    SetClock("2037-01-01 00:00:00");
    TForm1 at;
    EXPECT_TRUE(at.Terminated);
    EXPECT_EQ(Boxes(), std::vector<QString>{"日期超过2036/12/31"});
}

} // namespace
