/*
 * Checks MeasureString and the width table behind it against known numbers. Single bytes are tried
 * first, then sums, the empty text and fonts out of range; the last tests go through the whole
 * table for its range of widths and for rows that must agree.
 */
#include "sdk/convert/glyphor/MeasureString.h"
#include "sdk/convert/glyphor/FontWidthTable.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The values are row indexes into FontWidthTable and FontNames, so their order must stay that of
// the table.
enum Font { SMALL, SMALL_BOLD, MIDDLE, MIDDLE_BOLD, LARGE };

uint64_t Pixels(std::string_view text, int font)
{
    std::optional<StringMeasure> measure = MeasureString(text, font);
    EXPECT_TRUE(measure.has_value());
    // EXPECT_TRUE does not leave the function, so a missing measure gives 0 here instead of being
    // dereferenced.
    return measure ? measure->pixels : 0;
}

TEST(MeasureString, FontsAreListedInTheHandheldsOrder)
{
    const std::string names[] = {"Small", "Small Bold", "Middle", "Middle Bold", "Large"};
    for (int font = 0; font < FONT_COUNT; ++font)
        EXPECT_EQ(FontNames[font], names[font]);
}

TEST(MeasureString, HelloInEveryFont)
{
    const uint64_t expected[FONT_COUNT] = {20, 26, 20, 25, 29};
    for (int font = 0; font < FONT_COUNT; ++font) {
        std::optional<StringMeasure> measure = MeasureString("Hello", font);
        ASSERT_TRUE(measure);
        EXPECT_EQ(measure->pixels, expected[font]) << FontNames[font];
        EXPECT_EQ(measure->bytes, 5u);
    }
}

TEST(MeasureString, EveryKnownWidthOfOneByte)
{
    const unsigned char bytes[15] = {0x00, 0x20, 0x21, 0x2E, 0x30, 0x41, 0x4D, 0x57,
                                     0x61, 0x69, 0x6D, 0x7E, 0x80, 0xA1, 0xFF};
    // One row per font, one column per entry of bytes: widths[SMALL][5] is 5, the width of 0x41,
    // 'A'.
    const uint64_t widths[FONT_COUNT][15] = {
        {2, 3, 2, 2, 5, 5, 8, 8, 5, 2, 6, 7, 8, 7, 2},
        {2, 3, 3, 3, 6, 7, 9, 9, 6, 3, 9, 7, 8, 7, 2},
        {2, 3, 2, 3, 6, 6, 8, 8, 5, 2, 6, 7, 8, 4, 6},
        {2, 3, 3, 3, 6, 9, 9, 9, 6, 3, 9, 8, 8, 4, 6},
        {2, 3, 3, 3, 7, 8, 8, 8, 7, 3, 8, 8, 9, 4, 7},
    };
    for (int font = 0; font < FONT_COUNT; ++font)
        for (int i = 0; i < 15; ++i) {
            const char byte = char(bytes[i]);
            // The length is given explicitly; taken as a C string, byte 0x00 would be an empty
            // text.
            std::optional<StringMeasure> measure = MeasureString(std::string_view(&byte, 1), font);
            ASSERT_TRUE(measure);
            EXPECT_EQ(measure->pixels, widths[font][i]) << FontNames[font] << " byte " << int(bytes[i]);
            EXPECT_EQ(measure->bytes, 1u);
        }
}

TEST(MeasureString, SumsTheWidthsOfEveryByte)
{
    // By the widths listed above: 5 + 8 + 8 = 21, then 3 + 3 + 3 = 9, then 7 + 8 = 15.
    EXPECT_EQ(Pixels("AMW", SMALL), 21u);
    EXPECT_EQ(Pixels("i!.", SMALL_BOLD), 9u);
    EXPECT_EQ(Pixels("0~", LARGE), 15u);
    // A double-byte character is two entries: here 0xD6 0xD0.
    EXPECT_EQ(Pixels("\xD6\xD0", MIDDLE), uint64_t(FontWidthTable[MIDDLE][0xD6]) + FontWidthTable[MIDDLE][0xD0]);
    // A byte 0 inside the text is measured like any other.
    EXPECT_EQ(Pixels(std::string_view("A\0A", 3), SMALL), 12u);
}

TEST(MeasureString, EmptyTextIsZeroPixelsAndZeroBytes)
{
    std::optional<StringMeasure> measure = MeasureString("", LARGE);
    ASSERT_TRUE(measure);
    EXPECT_EQ(measure->pixels, 0u);
    EXPECT_EQ(measure->bytes, 0u);
}

TEST(MeasureString, NothingWithoutAFont)
{
    // FONT_COUNT is the first index past the last font, -1 is a combo box without a selection.
    for (int font : {-1, FONT_COUNT, 7})
        EXPECT_FALSE(MeasureString("Hello", font)) << font;
}

TEST(FontWidthTable, EveryWidthIsOneToNinePixels)
{
    for (int font = 0; font < FONT_COUNT; ++font)
        for (int byte = 0; byte < 256; ++byte) {
            EXPECT_GE(FontWidthTable[font][byte], 1) << FontNames[font] << " byte " << byte;
            EXPECT_LE(FontWidthTable[font][byte], 9) << FontNames[font] << " byte " << byte;
        }
}

TEST(FontWidthTable, ControlBytesAreAlikeInTheFirstFourFonts)
{
    // Row 0 is the reference, so the comparison starts at font 1; Large, row 4, is left out.
    for (int byte = 0; byte < 32; ++byte)
        for (int font = 1; font < 4; ++font)
            EXPECT_EQ(FontWidthTable[font][byte], FontWidthTable[0][byte]) << FontNames[font] << " byte " << byte;
}

} // namespace
