/*
 * Pins down how CP936 text is cut to a byte limit, stored in an 18-byte name field and read back.
 * The parameterised cases call Cp936FitLength directly, and the StoreCp936Name tests then see the
 * same cutting through a real buffer, with zero padding and the stop at an embedded NUL. FieldText
 * is checked last, on arrays with and without a terminator. The tests share no state.
 */
#include "Pim/Data/GbkName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

struct FitCase {
    const char *what;
    std::string text;
    size_t maxBytes;
    // Bytes kept, which can be less than both the text and the limit: 16 letters and a two-byte
    // character under a limit of 17 give 16.
    size_t expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label as the
// parameter's value.
void PrintTo(const FitCase &c, std::ostream *os)
{
    *os << c.what;
}

class Cp936Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Cp936Fit, CutsBetweenCharacters)
{
    const FitCase &c = GetParam();
    EXPECT_EQ(Cp936FitLength(c.text, c.maxBytes), c.expected) << c.what;
}

// 0xC8 0xAB is one character; 0x81 and 0xFE are the ends of the lead range.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cp936Fit,
    testing::Values(FitCase{"ascii that fits", "Family", 17, 6},
                    FitCase{"ascii cut", "ABCDEFGHIJKLMNOPQRS", 17, 17},
                    FitCase{"two-byte characters that fit", "\xc8\xab\xb2\xbf", 17, 4},
                    FitCase{"cut would split the ninth character",
                            std::string(16, 'a') + "\xc8\xab", 17, 16},
                    FitCase{"character ending exactly at the limit",
                            std::string(15, 'a') + "\xc8\xab" "b", 17, 17},
                    FitCase{"lowest lead byte", std::string(16, 'a') + "\x81\x40", 17, 16},
                    FitCase{"highest lead byte", std::string(16, 'a') + "\xfe\x40", 17, 16},
                    FitCase{"0x80 is a single byte", std::string(16, 'a') + "\x80" "b", 17, 17},
                    FitCase{"0xFF is a single byte", std::string(16, 'a') + "\xff" "b", 17, 17},
                    FitCase{"trailing lone lead byte dropped", "ab\xc8", 17, 2},
                    FitCase{"trail byte in the ASCII range", "\xc8" "A" "b", 2, 2}));

TEST(StoreCp936Name, KeepsSeventeenBytesWholeAndCutsTheEighteenth)
{
    char field[18];
    std::string seventeen(17, 'x');
    StoreCp936Name(field, sizeof field, seventeen + "y");
    EXPECT_EQ(std::string(field), seventeen);
    EXPECT_EQ(field[17], '\0');
}

TEST(StoreCp936Name, NeverKeepsHalfACharacter)
{
    char field[18];
    // Eight characters (16 bytes) and a ninth that would need bytes 17 and 18.
    std::string text;
    for (int i = 0; i < 9; ++i)
        text += "\xb1\xb1";
    StoreCp936Name(field, sizeof field, text);
    EXPECT_EQ(std::string(field), text.substr(0, 16));
    EXPECT_EQ(field[16], '\0');
    // A split ninth character would show up as 0xB1 at index 16, so both bytes after the eighth
    // must be zero.
    EXPECT_EQ(field[17], '\0');
}

TEST(StoreCp936Name, PadsWithZeroAndStopsAtNul)
{
    char field[18];
    // With this fill, a byte the call fails to clear stays visible as 'Z'.
    std::memset(field, 'Z', sizeof field);
    // The explicit length keeps the NUL and "cd" in the string; without it the constructor itself
    // would stop at "ab".
    StoreCp936Name(field, sizeof field, std::string("ab\0cd", 5));
    EXPECT_EQ(std::string(field, sizeof field), std::string("ab") + std::string(16, '\0'));
}

// An empty view may have no buffer behind it: the field is only cleared.
TEST(StoreCp936Name, EmptyViewClearsTheField)
{
    char field[18];
    std::memset(field, 'Z', sizeof field);
    StoreCp936Name(field, sizeof field, std::string_view());
    EXPECT_EQ(std::string(field, sizeof field), std::string(sizeof field, '\0'));
}

TEST(FieldText, StopsAtNulOrFieldEnd)
{
    const char padded[4] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(FieldText(padded, 4), "ab");
    // There is no NUL here, so only the length passed in ends the text.
    const char full[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(FieldText(full, 4), "wxyz");
}

}  // namespace
