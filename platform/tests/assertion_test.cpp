/*
 * Checks the text of assertion reports and where they go: to standard error by default, or to a
 * reporter set by the caller. A failed check is expected to return false and let the program go
 * on.
 */
#include "platform/assertion.h"

#include <gtest/gtest.h>

TEST(AssertionTest, MessageNamesExpressionUnitAndLine)
{
    // The folders are cut from the path; a unit without any, as below, stays whole.
    EXPECT_EQ(AssertionMessage("CHKAssert >= 0", "/src/Pim/Users/PIMUser.cpp", 120),
              "Assertion failed: CHKAssert >= 0, file PIMUser.cpp, line 120");
    EXPECT_EQ(AssertionMessage("lDMFunRet >= 0", "PIMUser", 7), "Assertion failed: lDMFunRet >= 0, file PIMUser, line 7");
}

TEST(AssertionTest, WithoutWindowsTheReportGoesToStandardErrorAndTheCallerGoesOn)
{
    testing::internal::CaptureStderr();
    int result = -3;
    bool passed = ZELKOR_CHECK(result >= 0);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(passed);
    // The check stands three lines above this one, so a line put between them breaks the expected
    // number.
    EXPECT_EQ(written, "Assertion failed: result >= 0, file assertion_test.cpp, line " + std::to_string(__LINE__ - 3) + "\n");
}

TEST(AssertionTest, PassingCheckReportsNothing)
{
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ZELKOR_CHECK(1 + 1 == 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

namespace {
std::string lastReport;
void Keep(const std::string &message)
{
    lastReport = message;
}
} // namespace

TEST(AssertionTest, ReporterCanBeReplacedAndRestored)
{
    SetAssertionReporter(Keep);
    EXPECT_FALSE(AssertionFailed("iTodoH > 0", "ModifyTodo.cpp", 5));
    EXPECT_EQ(lastReport, "Assertion failed: iTodoH > 0, file ModifyTodo.cpp, line 5");
    // The reporter outlives the test, so without this later tests would report into lastReport.
    SetAssertionReporter(nullptr);
    testing::internal::CaptureStderr();
    AssertionFailed("x", "y", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Assertion failed: x, file y, line 1\n");
}
