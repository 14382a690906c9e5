/*
 * Checks VCardDocument on text held in memory: what parsing makes of a card's lines, how
 * serialising folds and completes them, and how escaping and identity work. Parsed turns text into
 * a document, and LogicalLines checks the physical lines of serialised output before unfolding
 * them. With both helpers a test can compare whole cards line by line, wherever the writer put its
 * folds.
 */
#include "outlook/model/VCard.h"

#include "outlook/model/tests/support/TestStore.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// Returns null when parsing fails, having recorded the parser's message as a non-fatal failure;
// the test itself goes on.
std::unique_ptr<VCardDocument> Parsed(const std::string &text)
{
    std::string error;
    std::unique_ptr<VCardDocument> card = VCardDocument::Parse(text, error);
    EXPECT_TRUE(card) << error;
    return card;
}

// The logical lines of a serialised card, which ends every line in CR LF
// and folds none beyond 75 octets.
std::vector<std::string> LogicalLines(const std::string &text)
{
    // Steps from one CR LF to the next; the length checked below leaves out those two octets.
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        // Without this break, npos + 2 would wrap round to 1 and the loop would scan the text
        // again.
        if (end == std::string::npos)
            break;
        EXPECT_LE(end - start, 75u) << text.substr(start, end - start);
    }
    return UnfoldedLines(text);
}

} // namespace

TEST(VCard, ReadsTypesInEveryCaseAndSpelling)
{
    struct Case {
        const char *line;
        const char *name;
        std::vector<std::string> types;
    };
    // Types are expected in upper case and in the order written, whether they come as a comma
    // list, repeated parameters, bare words or a quoted list. The group prefix "item1." is not
    // part of the name, and X-EXTRA adds no type.
    const Case cases[] = {
        {"TEL;TYPE=work,fax:1", "TEL", {"WORK", "FAX"}},
        {"tel;type=WORK;type=Fax:1", "TEL", {"WORK", "FAX"}},
        {"TEL;WORK;FAX:1", "TEL", {"WORK", "FAX"}},
        {"TEL;TYPE=\"work,voice\":1", "TEL", {"WORK", "VOICE"}},
        {"item1.TEL;type=pref:1", "TEL", {"PREF"}},
        {"EMAIL;TYPE=INTERNET;X-EXTRA=\"a:b\":x@y", "EMAIL", {"INTERNET"}},
        {"NOTE:hi", "NOTE", {}},
    };
    for (const Case &c : cases) {
        auto card = Parsed(std::string("BEGIN:VCARD\nVERSION:3.0\n") + c.line + "\nEND:VCARD\n");
        ASSERT_TRUE(card);
        const VCardLine &line = card->Lines()[1];
        EXPECT_EQ(line.name, c.name) << c.line;
        EXPECT_EQ(line.types, c.types) << c.line;
    }
    // A colon inside a quoted parameter is not the value's start.
    auto card = Parsed("BEGIN:VCARD\nEMAIL;X-EXTRA=\"a:b\":x@y\nEND:VCARD\n");
    EXPECT_EQ(card->Lines()[0].value, "x@y");
}

TEST(VCard, UnfoldsAndWritesEveryLineItDoesNotChangeAsItWas)
{
    const std::string text = "x-before:kept\r\n"
                             "begin:vcard\r\n"
                             "VERSION:3.0\r\n"
                             "NOTE:a long line that was\r\n  folded\r\n\t by another program\r\n"
                             "item2.X-ABLabel:Custom;label\r\n"
                             "X-NO-COLON-HERE\r\n"
                             "end:vcard\r\n"
                             "BEGIN:VCARD\r\nFN:second card\r\nEND:VCARD\r\n";
    auto card = Parsed(text);
    ASSERT_TRUE(card);
    // Unfolding removes the line break and one blank after it. "was", CR LF and two spaces
    // therefore keep one space before "folded", and the tab goes while the space after it stays.
    EXPECT_EQ(card->Lines()[1].value, "a long line that was folded by another program");
    // Only the folds are gone: the lower-case begin and end, the line before the card, the line
    // without a colon and the second card come back as they were.
    const std::vector<std::string> expected = {"x-before:kept",
                                               "begin:vcard",
                                               "VERSION:3.0",
                                               "NOTE:a long line that was folded by another program",
                                               "item2.X-ABLabel:Custom;label",
                                               "X-NO-COLON-HERE",
                                               "end:vcard",
                                               "BEGIN:VCARD",
                                               "FN:second card",
                                               "END:VCARD"};
    EXPECT_EQ(LogicalLines(card->Serialize()), expected);
}

// "NOTE:" and 60 characters make 5 + 180 = 185 octets, so the line must be folded. A cut at
// exactly 75 octets would leave 70 for the text, which is 23 whole characters and one stray octet.
TEST(VCard, FoldsLongLinesBetweenCharacters)
{
    auto card = VCardDocument::NewCard();
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "\xE4\xB8\xAD";  // 中, three octets each
    card->AddLine("NOTE", text);
    const std::string written = card->Serialize();
    std::vector<std::string> lines = LogicalLines(written);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "NOTE:" + text), lines.end());
    // No physical line starts inside a character.
    for (size_t at = written.find("\r\n "); at != std::string::npos; at = written.find("\r\n ", at + 1))
        EXPECT_NE(static_cast<unsigned char>(written[at + 3]) & 0xC0, 0x80);
    std::string error;
    auto again = VCardDocument::Parse(written, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Lines()[again->Find("NOTE")].value, text);
}

TEST(VCard, WritesVersionForACardWithout)
{
    auto card = Parsed("BEGIN:VCARD\nFN:x\nEND:VCARD\n");
    // VERSION goes directly after BEGIN, ahead of the card's own lines.
    const std::vector<std::string> expected = {"BEGIN:VCARD", "VERSION:3.0", "FN:x", "END:VCARD"};
    EXPECT_EQ(LogicalLines(card->Serialize()), expected);
}

TEST(VCard, RefusesTextWithoutACard)
{
    // In turn: nothing at all, no card line, a card without its end, an end without a beginning,
    // and another kind of object. Each must give null and an error text.
    for (const char *text : {"", "garbage", "BEGIN:VCARD\nFN:x\n", "FN:x\nEND:VCARD\n", "BEGIN:VCALENDAR\nEND:VCALENDAR\n"}) {
        std::string error;
        EXPECT_FALSE(VCardDocument::Parse(text, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(VCard, EscapesTextValues)
{
    const std::string text = "a,b;c\\d\ne";
    EXPECT_EQ(VCardEscape(text), "a\\,b\\;c\\\\d\\ne");
    EXPECT_EQ(VCardUnescape(VCardEscape(text)), text);
    // Reading accepts more than the line above produces: a capital N also means a line break, and
    // an escaped colon loses its backslash.
    EXPECT_EQ(VCardUnescape("x\\Ny\\:z"), "x\ny:z");
    // Splitting leaves the escapes in place, so an escaped semicolon does not separate. The four
    // bare semicolons give five components, the empty ones at the end included.
    const std::vector<std::string> components = {"Li", "Wei\\;Jr", "", "", ""};
    EXPECT_EQ(SplitVCardComponents("Li;Wei\\;Jr;;;"), components);
}

TEST(VCard, ACopyForgetsItsUid)
{
    auto card = Parsed("BEGIN:VCARD\nVERSION:3.0\nUID:abc\nFN:x\nEND:VCARD\n");
    auto copy = card->Clone();
    copy->ForgetIdentity();
    copy->PrepareForSave("NEW");
    const std::string written = copy->Serialize();
    EXPECT_EQ(written.find("UID:abc"), std::string::npos);
    EXPECT_NE(written.find("UID:NEW"), std::string::npos);
    // The original still has its UID after the copy forgot its own, and PrepareForSave leaves an
    // existing UID alone: "NEW" is used only where there is none.
    card->PrepareForSave("NEW");
    EXPECT_NE(card->Serialize().find("UID:abc"), std::string::npos);
    EXPECT_EQ(card->Serialize().find("UID:NEW"), std::string::npos);
}
