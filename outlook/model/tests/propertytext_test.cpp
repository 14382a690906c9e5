/*
 * Checks the one-line text form of property values in both directions: PropertyText turns a value
 * into text and ParsePropertyText reads it back for a given type. Text values are held in code
 * page 936 and shown as UTF-8, with line ends and backslashes escaped.
 */
#include "outlook/model/PropertyText.h"

#include "outlook/model/Error.h"
#include "outlook/model/OleDate.h"

#include <gtest/gtest.h>

using namespace Outlook;

TEST(PropertyText, ShowsAndTakesEachTypeOnOneLine)
{
    struct Case {
        PropertyType type;
        PropertyValue value;
        const char *text;
    };
    const Case cases[] = {
        {PropertyType::Text, std::string("a\r\nb\\c"), "a\\r\\nb\\\\c"},
        {PropertyType::Text, std::string("\xD6\xD0"), "\xE4\xB8\xAD"},
        {PropertyType::Text, std::string(), ""},
        {PropertyType::Long, 3L, "3"},
        {PropertyType::Long, -12L, "-12"},
        {PropertyType::Date, 37390.0, "2002-05-14"},
        {PropertyType::Date, 37390.5 + 61.0 / 86400.0, "2002-05-14 12:01:01"},
        {PropertyType::Date, kNoDate, "none"},
    };
    for (const Case &c : cases) {
        // Each row must hold both ways. 61 seconds past noon on day 37390, for example, shows as
        // 12:01:01 and has to parse back to the very same double.
        EXPECT_EQ(PropertyText(c.value), c.text);
        EXPECT_EQ(ParsePropertyText(c.type, c.text), c.value) << c.text;
    }
    // Kept out of the table because it works one way only: a time without seconds is accepted, but
    // shown times have them.
    EXPECT_EQ(ParsePropertyText(PropertyType::Date, "2002-05-14 09:30"), PropertyValue(37390.0 + 9.5 / 24.0));
}

TEST(PropertyText, ACharacterWithoutCodePage936FormIsAQuestionMark)
{
    // The four UTF-8 bytes become a single question mark. The literal is split because b would
    // otherwise be read as part of the hex escape.
    EXPECT_EQ(ParsePropertyText(PropertyType::Text, "a\xF0\x9F\x98\x80" "b"), PropertyValue(std::string("a?b")));
}

TEST(PropertyText, RefusesWhatIsNotAValueOfTheType)
{
    // Month and day need two digits, the year 99 is before the first date, and a backslash must
    // start a known escape, so one at the end is refused.
    const std::pair<PropertyType, const char *> bad[] = {
        {PropertyType::Long, ""},          {PropertyType::Long, "3x"},         {PropertyType::Long, "2.5"},
        {PropertyType::Date, "2002-5-14"}, {PropertyType::Date, "2002-02-30"}, {PropertyType::Date, "2002-05-14 25:00"},
        {PropertyType::Date, "0099-12-31"}, {PropertyType::Date, "yesterday"}, {PropertyType::Text, "a\\tb"},
        {PropertyType::Text, "end\\"},
    };
    for (const auto &[type, text] : bad)
        EXPECT_THROW(ParsePropertyText(type, text), Error) << text;
}
