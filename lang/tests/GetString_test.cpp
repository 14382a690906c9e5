#include "lang/Langora.h"
#include "lang/texts.h"
#include "platform/codepage.h"
#include "platform/suitelibrary.h"
#include "testsupport/LibraryExports.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Every string id the desktop, the user dialogs and the About box use.
std::vector<int> UsedIds()
{
    std::vector<int> ids;
    for (int id = 1001; id <= 1105; ++id)
        if (id != 1017)
            ids.push_back(id);
    ids.push_back(1110);
    ids.push_back(1113);
    return ids;
}

// Calls the export as the programs do: through the library found beside the
// program, into a zeroed 250-byte buffer, here with guard bytes behind it.
class GetStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.Loaded()) << library.Error();
        getString = library.Export<GetStringFunction>("GetString");
        ASSERT_NE(getString, nullptr);
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(name);
    }

    struct Result {
        int returned;
        std::string text;  // code page 936
    };

    Result Fetch(int id)
    {
        std::vector<char> buffer(LANGORA_BUFFER_SIZE + 16, '\x5A');
        std::memset(buffer.data(), 0, LANGORA_BUFFER_SIZE);
        int returned = getString(buffer.data(), id);
        for (std::size_t i = LANGORA_BUFFER_SIZE; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '\x5A') << "id " << id << " wrote past the buffer";
        EXPECT_NE(std::memchr(buffer.data(), 0, LANGORA_BUFFER_SIZE), nullptr) << "id " << id;
        return {returned, std::string(buffer.data())};
    }

    std::string Utf8(int id)
    {
        std::optional<std::string> text = Cp936ToUtf8(Fetch(id).text);
        EXPECT_TRUE(text) << "id " << id << " is not code page 936";
        return text.value_or("");
    }

    void UseChinese() { setenv("LANG", "zh_CN.UTF-8", 1); }

    SuiteLibrary library{"Langora"};
    GetStringFunction getString = nullptr;
};

} // namespace

TEST_F(GetStringTest, EveryUsedIdHasATextInBothLanguagesThatFits)
{
    for (bool chinese : {false, true}) {
        if (chinese)
            UseChinese();
        for (int id : UsedIds()) {
            Result result = Fetch(id);
            EXPECT_FALSE(result.text.empty()) << "id " << id;
            EXPECT_LT(result.text.size(), std::size_t(LANGORA_BUFFER_SIZE)) << "id " << id;
            EXPECT_EQ(result.returned, int(result.text.size())) << "id " << id;
            EXPECT_TRUE(Cp936ToUtf8(result.text)) << "id " << id << " is not code page 936";
        }
    }
}

TEST_F(GetStringTest, EveryTextComesBackAsWrittenWithNoCharacterLost)
{
    for (bool chinese : {false, true}) {
        if (chinese)
            UseChinese();
        for (const LanguageText &text : LanguageTexts()) {
            const char *utf8 = chinese ? text.chinese : text.english;
            EXPECT_FALSE(Utf8ToCp936(utf8).unrepresentable) << "id " << text.id;
            EXPECT_EQ(Utf8(text.id), utf8) << "id " << text.id;
        }
    }
}

TEST_F(GetStringTest, LocaleChoosesTheLanguage)
{
    const struct {
        const char *lcAll;
        const char *lcMessages;
        const char *lang;
        const char *ok;
    } cases[] = {
        {nullptr, nullptr, nullptr, "OK"},
        {nullptr, nullptr, "en_US.UTF-8", "OK"},
        {nullptr, nullptr, "zh_CN.UTF-8", "确定"},
        {nullptr, "zh_TW", "en_US", "确定"},
        {"C", "zh_CN", "zh_CN", "OK"},
        {"zh_CN.GBK", nullptr, "C", "确定"},
        {"", "", "zh_SG", "确定"},  // empty variables do not count
        {nullptr, nullptr, "fr_FR.UTF-8", "OK"},
    };
    for (const auto &c : cases) {
        const char *values[] = {c.lcAll, c.lcMessages, c.lang};
        const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(Utf8(1006), c.ok) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
                                    << (c.lang ? c.lang : "-");
    }
}

TEST_F(GetStringTest, ChineseTextsAreWrittenInCodePage936)
{
    UseChinese();
    EXPECT_EQ(Fetch(1006).text, "\xC8\xB7\xB6\xA8");  // 确定 in code page 936
    EXPECT_EQ(Fetch(1019).text, "\xC8\xA1\xCF\xFB");  // 取消
}

TEST_F(GetStringTest, UnknownIdsGiveAnEmptyText)
{
    for (int id : {0, -1, 1000, 1017, 1999, 2001, 1 << 30}) {
        Result result = Fetch(id);
        EXPECT_EQ(result.text, "") << "id " << id;
        EXPECT_EQ(result.returned, -1) << "id " << id;
    }
    EXPECT_EQ(getString(nullptr, 1006), -1);
}

TEST_F(GetStringTest, TextsKeepTheRulesTheProgramsRelyOn)
{
    for (bool chinese : {false, true}) {
        if (chinese)
            UseChinese();
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        // The main window's title is what other programs look for.
        EXPECT_EQ(Utf8(1002), "Lorvane");
        EXPECT_EQ(Utf8(1005), "https://www.zelkor.example/");

        // The version format takes one string and nothing else.
        std::string version = Utf8(1003);
        std::size_t percent = version.find('%');
        ASSERT_NE(percent, std::string::npos);
        EXPECT_EQ(version.substr(percent, 2), "%s");
        EXPECT_EQ(version.find('%', percent + 1), std::string::npos);

        // The default categories match the names the sync program writes and fit a slot.
        const char *categories[] = {"Unfiled", "Business", "Personal", "All"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Utf8(1052 + i), categories[i]);
            EXPECT_LE(Fetch(1052 + i).text.size(), 17u);
        }

        // The note editor tells New from Edit by its caption.
        EXPECT_NE(Fetch(1056).text, Fetch(1057).text);
        EXPECT_NE(Fetch(1079).text, Fetch(1080).text);

        // The users box's last entry can never be a user name: names are at most
        // 19 bytes and hold none of these characters.
        std::string manage = Fetch(1043).text;
        EXPECT_TRUE(manage.size() > 19 || manage.find_first_of("/\\*?\"<>|:") != std::string::npos) << manage;

        // The suite's own messages mark what goes in as %1 and %2, each once.
        const struct {
            int id;
            int places;
        } messages[] = {{1100, 1}, {1101, 2}, {1102, 0}, {1103, 0}, {1104, 0}, {1105, 1}, {1110, 0}, {1113, 0}};
        for (const auto &message : messages) {
            std::string text = Utf8(message.id);
            EXPECT_EQ(text.find("%s"), std::string::npos) << message.id;
            for (int place = 1; place <= 2; ++place) {
                std::string mark = "%" + std::to_string(place);
                std::size_t at = text.find(mark);
                EXPECT_EQ(at != std::string::npos, place <= message.places) << message.id << " " << mark;
                if (at != std::string::npos) {
                    EXPECT_EQ(text.find(mark, at + 1), std::string::npos) << message.id << " " << mark;
                }
            }
        }
    }
}

TEST_F(GetStringTest, EnglishAndChineseDifferWhereTheyAreMeantTo)
{
    std::vector<std::string> english;
    for (int id : UsedIds())
        english.push_back(Fetch(id).text);
    UseChinese();
    int same = 0;
    for (std::size_t i = 0; i < english.size(); ++i)
        if (Fetch(UsedIds()[i]).text == english[i])
            ++same;
    // Only the product name, the web address and the four category names are shared.
    EXPECT_EQ(same, 6);
}

TEST(LangoraExports, GetStringIsAllTheLibraryDefines)
{
    EXPECT_EQ(ExportedSymbols(LANGORA_LIBRARY), std::set<std::string>{"GetString"});
}
