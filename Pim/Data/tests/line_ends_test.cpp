/*
 * Checks the conversion between CRLF and LF line ends and the cutting of a text to its first line.
 * Each table of inputs and expected outputs belongs to one fixture class, whose test body runs
 * once per row. The two converters change a string in place, so their tests work on a copy of the
 * input, while FirstLine hands back its result.
 */
#include "Pim/Data/LineEnds.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    std::string in;
    std::string out;
};

// Shows CR and LF by name, so that a case reads as "a<CR><LF>b".
void PrintTo(const LineCase &c, std::ostream *os)
{
    for (char ch : c.in)
        *os << (ch == '\r' ? "<CR>" : ch == '\n' ? "<LF>" : std::string(1, ch));
    // An empty input would otherwise print nothing at all in a failure message.
    if (c.in.empty())
        *os << "empty";
}

class CRLFToLFCase : public testing::TestWithParam<LineCase> {};
class LFToCRLFCase : public testing::TestWithParam<LineCase> {};

TEST_P(CRLFToLFCase, Converts)
{
    std::string text = GetParam().in;
    CRLFToLF(text);
    EXPECT_EQ(text, GetParam().out);
}

TEST_P(LFToCRLFCase, Converts)
{
    std::string text = GetParam().in;
    LFToCRLF(text);
    EXPECT_EQ(text, GetParam().out);
}

// A CR goes only when an LF directly follows it, and the result is not converted again: "a\r\r\nb"
// loses one CR and keeps the CRLF that is left.
INSTANTIATE_TEST_SUITE_P(Cases, CRLFToLFCase,
                         testing::Values(LineCase{"", ""},
                                         LineCase{"a\r\nb\r\n", "a\nb\n"},
                                         LineCase{"a\rb", "a\rb"},
                                         LineCase{"a\r\r\nb", "a\r\nb"},
                                         LineCase{"\r\n\r\n", "\n\n"},
                                         LineCase{"a\nb", "a\nb"},
                                         LineCase{"a\r", "a\r"}));

// An LF that already has its CR gains no second one. One CR at the very end is dropped, so "a\r\r"
// gives "a\r" and "\r" gives an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, LFToCRLFCase,
                         testing::Values(LineCase{"", ""},
                                         LineCase{"a\nb\r", "a\r\nb"},
                                         LineCase{"a\r\nb", "a\r\nb"},
                                         LineCase{"a\rb", "a\rb"},
                                         LineCase{"\n\n", "\r\n\r\n"},
                                         LineCase{"a\r\r", "a\r"},
                                         LineCase{"\r", ""},
                                         LineCase{"x\n", "x\r\n"}));

class FirstLineCase : public testing::TestWithParam<LineCase> {};

TEST_P(FirstLineCase, Cuts)
{
    EXPECT_EQ(FirstLine(GetParam().in), GetParam().out);
}

// A CR cuts the line only if an LF comes after it: "a\rb\nc" gives "a", but "a\rb" stays whole.
INSTANTIATE_TEST_SUITE_P(Cases, FirstLineCase,
                         testing::Values(LineCase{"", ""},
                                         LineCase{"first\nsecond", "first"},
                                         LineCase{"a\rb", "a\rb"},
                                         LineCase{"a\rb\nc", "a"},
                                         LineCase{"ab\nc\rd", "ab"},
                                         LineCase{"\nx", ""},
                                         LineCase{"whole", "whole"}));

}  // namespace
