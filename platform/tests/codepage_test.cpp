#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {
// "中文" in code page 936 and in UTF-8.
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";
const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
} // namespace

TEST(CodePageTest, DecodesAndEncodesBothWays)
{
    EXPECT_EQ(Cp936ToUtf8("abc" + kZhongWenGbk), "abc" + kZhongWenUtf8);
    Cp936Text text = Utf8ToCp936("abc" + kZhongWenUtf8);
    EXPECT_EQ(text.bytes, "abc" + kZhongWenGbk);
    EXPECT_FALSE(text.cut);
    EXPECT_FALSE(text.unrepresentable);
    // The code page's own extra: 0x80 is the euro sign.
    EXPECT_EQ(Cp936ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(Cp936ToUtf8(""), "");
}

TEST(CodePageTest, AsciiBytesDecodeToThemselves)
{
    std::string ascii;
    for (int c = 0; c < 0x80; ++c)
        ascii += char(c);
    EXPECT_EQ(Cp936ToUtf8(ascii), ascii);
    EXPECT_EQ(Cp936ToUtf8Lossy(ascii), ascii);
}

TEST(CodePageTest, TextThatGrowsThreefoldDecodesWhole)
{
    // Each one-byte euro sign is three bytes of UTF-8, as is each stand-in.
    std::string euros(40, '\x80'), expected;
    for (int i = 0; i < 40; ++i)
        expected += "\xE2\x82\xAC";
    EXPECT_EQ(Cp936ToUtf8(euros), expected);
    EXPECT_EQ(Cp936ToUtf8Lossy(euros + "\xFF"), expected + "\xEF\xBF\xBD");
    EXPECT_EQ(Cp936ToUtf8Lossy(std::string(5, '\xFF')), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(CodePageTest, RefusesBytesThatDoNotDecode)
{
    for (std::string bad : {"\xD6", "ab\xD6", "\xFF\xFF", "\xD6\x20"})
        EXPECT_FALSE(Cp936ToUtf8(bad)) << "bytes " << bad.size();
}

TEST(CodePageTest, LossyDecodeMarksEachBadByte)
{
    EXPECT_EQ(Cp936ToUtf8Lossy("a\xFF" + kZhongWenGbk + "\xD6"), "a\xEF\xBF\xBD" + kZhongWenUtf8 + "\xEF\xBF\xBD");
}

TEST(CodePageTest, ByteLimitCutsBetweenCharacters)
{
    const struct {
        std::string utf8;
        std::size_t limit;
        std::string bytes;
        bool cut;
    } cases[] = {
        {"a" + kZhongWenUtf8, 5, "a" + kZhongWenGbk, false},
        {"a" + kZhongWenUtf8, 4, "a\xD6\xD0", true},  // half of the second character never goes out
        {"a" + kZhongWenUtf8, 2, "a", true},
        {"a" + kZhongWenUtf8, 1, "a", true},
        {kZhongWenUtf8, 1, "", true},
        {kZhongWenUtf8, 0, "", true},
        {"abc", 3, "abc", false},
        {"", 0, "", false},
    };
    for (const auto &c : cases) {
        Cp936Text text = Utf8ToCp936(c.utf8, c.limit);
        EXPECT_EQ(text.bytes, c.bytes) << "limit " << c.limit;
        EXPECT_EQ(text.cut, c.cut) << "limit " << c.limit;
        EXPECT_FALSE(text.unrepresentable);
    }
}

TEST(CodePageTest, ReportsCharactersTheCodePageCannotHold)
{
    // U+1F600 (an emoji) and U+0E01 (Thai) have no code page 936 form.
    Cp936Text text = Utf8ToCp936("a\xF0\x9F\x98\x80" + kZhongWenUtf8 + "\xE0\xB8\x81");
    EXPECT_TRUE(text.unrepresentable);
    EXPECT_FALSE(text.cut);
    EXPECT_EQ(text.bytes, "a?" + kZhongWenGbk + "?");
}

TEST(CodePageTest, InvalidUtf8CountsAsUnrepresentable)
{
    Cp936Text text = Utf8ToCp936("a\xC3(b\xE4\xB8");
    EXPECT_TRUE(text.unrepresentable);
    EXPECT_EQ(text.bytes, "a?(b??");
}

TEST(CodePageTest, StandInsRespectTheLimit)
{
    Cp936Text text = Utf8ToCp936("ab\xF0\x9F\x98\x80", 2);
    EXPECT_EQ(text.bytes, "ab");
    EXPECT_TRUE(text.cut);
}

TEST(CodePageTest, PrefixOfStoredTextKeepsCharactersWhole)
{
    const struct {
        std::string cp936;
        std::size_t limit;
        std::string prefix;
    } cases[] = {
        {"Calendar2001", 8, "Calendar"},
        {"Pad", 4, "Pad"},
        {"a" + kZhongWenGbk, 4, "a\xD6\xD0"},  // the second character would need bytes 4 and 5
        {"a" + kZhongWenGbk, 5, "a" + kZhongWenGbk},
        {kZhongWenGbk, 1, ""},
        {"ab\xD6", 3, "ab\xD6"},  // a lead byte at the very end counts as one byte
        {"", 4, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Cp936Prefix(c.cp936, c.limit), c.prefix) << c.cp936 << " / " << c.limit;
}

TEST(CodePageTest, AConversionThatStoppedLeavesTheNextOneWhole)
{
    // The descriptors are kept between calls: a conversion cut short by a
    // lead byte at the end or a character without a form must not carry
    // anything into the next one.
    EXPECT_FALSE(Cp936ToUtf8("a\xD6"));
    EXPECT_EQ(Cp936ToUtf8(kZhongWenGbk), kZhongWenUtf8);
    EXPECT_EQ(Cp936ToUtf8Lossy("\xD6"), "\xEF\xBF\xBD");
    EXPECT_EQ(Cp936ToUtf8Lossy(kZhongWenGbk), kZhongWenUtf8);
    EXPECT_EQ(Utf8ToCp936(kZhongWenUtf8 + kZhongWenUtf8, 3).bytes, "\xD6\xD0");
    EXPECT_EQ(Utf8ToCp936("\xE4\xB8").bytes, "??");
    EXPECT_EQ(Utf8ToCp936(kZhongWenUtf8).bytes, kZhongWenGbk);
}

TEST(CodePageTest, AsciiIsKeptOrCutWithoutAConverter)
{
    const Cp936Text whole = Utf8ToCp936("plain text");
    EXPECT_EQ(whole.bytes, "plain text");
    EXPECT_FALSE(whole.cut);
    const Cp936Text cut = Utf8ToCp936("plain text", 5);
    EXPECT_EQ(cut.bytes, "plain");
    EXPECT_TRUE(cut.cut);
    EXPECT_FALSE(cut.unrepresentable);
}

TEST(CodePageTest, ThreadsConvertSideBySide)
{
    // Each thread converts through its own descriptors; shared ones would
    // mix the texts of two threads.
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            const std::string gbk = std::string(size_t(t + 1), 'x') + kZhongWenGbk;
            const std::string utf8 = std::string(size_t(t + 1), 'x') + kZhongWenUtf8;
            for (int i = 0; i < 2000; ++i)
                if (Cp936ToUtf8Lossy(gbk) != utf8 || Utf8ToCp936(utf8).bytes != gbk)
                    ++wrong[size_t(t)];
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}
