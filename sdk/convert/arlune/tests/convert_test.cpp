// ConvertFile on files in a temporary folder: the exact text, the names,
// appending, failures, and gcc reading the arrays back.
#include "sdk/convert/arlune/ConvertFile.h"
#include "sdk/convert/tests/ArrayBack.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Counting(size_t count, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// The arguments follow the field order of ArrayOptions. Four of them are bools side by side, so a
// swapped pair still compiles: Options(1, true, false, true, true) means offsets, no const, the
// path comment and a name from the file.
ArrayOptions Options(int size, bool counter, bool constant, bool comment, bool autoName)
{
    ArrayOptions options;
    options.elementSize = size;
    options.counter = counter;
    options.constant = constant;
    options.comment = comment;
    options.autoName = autoName;
    return options;
}

class ConvertFileTest : public ::testing::Test {
protected:
    // The text of one source converted into a fresh destination.
    std::string Converted(const std::string &name, const std::vector<uint8_t> &bytes, const ArrayOptions &options)
    {
        WriteBytes(folder / name, bytes);
        // ConvertFile appends, so without this the text of an earlier call in the same test would
        // come first. Removing a file that does not exist is no error.
        fs::remove(Destination());
        // EXPECT rather than ASSERT, since a gtest ASSERT can only return from a function without
        // a result.
        EXPECT_EQ(ConvertFile(Source(name), Destination(), options), CONVERT_OK);
        return ReadFile(Destination());
    }
    std::string Source(const std::string &name) const { return folder.file(name); }
    std::string Destination() const { return folder.file("out.c"); }

    TempFolder folder;
};

TEST_F(ConvertFileTest, WritesTheArrayText)
{
    const std::string first16 = "    0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,0x0B,0x0C,0x0D,0x0E,0x0F,";
    // The offsets at a line's end are those of its first and last element, decimal and then hex:
    // four DWORDs give 0-12 (0-C), sixteen BYTEs 0-15 (0-F). A last line that is not full carries
    // none. The total counts the padding: 5 bytes as DWORD gain 3 and close with 8 (8). An empty
    // source still gives a declaration, with one empty line inside the braces.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        ArrayOptions options;
        std::string text; // "<path>" stands for the source's path
    } cases[] = {
        {"v.bin", Counting(5, 1), Options(4, true, true, true, true),
         "// <path>\r\n// Warning ! Padding by 3 bytes (Fill in 0x00) !\r\nconst unsigned long dwvA[]={\r\n"
         "    0x01020304,0x05000000,\r\n};//   8 (8)\r\n\r\n"},
        {"s.bin", Counting(17), Options(1, true, false, false, false),
         "unsigned char bXXA[]={\r\n" + first16 + "//   0-  15 (0-F)\r\n    0x10,\r\n};//  17 (11)\r\n\r\n"},
        {"ab.bin", {1, 2, 3}, Options(1, true, false, true, true),
         "// <path>\r\nunsigned char babA[]={\r\n    0x01,0x02,0x03,\r\n};//   3 (3)\r\n\r\n"},
        {"w.bin", {1, 2, 3}, Options(2, false, false, false, true),
         "// Warning ! Padding by 1 bytes (Fill in 0x00) !\r\nunsigned short wwA[]={\r\n    0x0102,0x0300,\r\n};\r\n\r\n"},
        {"e.bin", {}, Options(1, true, true, false, true), "const unsigned char beA[]={\r\n\r\n};//   0 (0)\r\n\r\n"},
        {"e.bin", {}, Options(4, false, false, false, true), "unsigned long dweA[]={\r\n\r\n};\r\n\r\n"},
        {"d.bin", Counting(20, 0xF0), Options(4, true, false, false, true),
         "unsigned long dwdA[]={\r\n    0xF0F1F2F3,0xF4F5F6F7,0xF8F9FAFB,0xFCFDFEFF,//   0-  12 (0-C)\r\n"
         "    0x00010203,\r\n};//  20 (14)\r\n\r\n"},
        {"x.bin", Counting(32), Options(2, false, true, false, true),
         "const unsigned short wxA[]={\r\n    0x0001,0x0203,0x0405,0x0607,0x0809,0x0A0B,0x0C0D,0x0E0F,\r\n"
         "    0x1011,0x1213,0x1415,0x1617,0x1819,0x1A1B,0x1C1D,0x1E1F,\r\n};\r\n\r\n"},
    };
    for (const auto &c : cases) {
        std::string expected = c.text;
        // Cases without the path comment hold no placeholder and stay as they are. The 6 is the
        // length of "<path>".
        if (size_t at = expected.find("<path>"); at != std::string::npos)
            expected.replace(at, 6, Source(c.name));
        EXPECT_EQ(Converted(c.name, c.bytes, c.options), expected) << c.name;
    }
}

TEST_F(ConvertFileTest, TheNameIsTheFileNameUpToTheFirstCharacterOutsideLettersAndDigits)
{
    // The dot in the folder "/p.d" must not cut the name, while a first character outside the
    // ASCII set, such as the underscore or the é, leaves it empty.
    const std::pair<std::string, std::string> names[] = {
        {"/p/logo_1.bmp", "logo"}, {"/p/my file.bin", "my"}, {"/p/_x.bin", ""}, {"/p/Font12.fnt", "Font12"},
        {"/p.d/noext", "noext"},   {"/p/é.bin", ""},          {"rel/a-b", "a"},
    };
    for (const auto &[path, name] : names)
        EXPECT_EQ(ArrayName(path), name) << path;
    EXPECT_EQ(Converted("my file.bin", {9}, Options(1, false, false, false, true)),
              "unsigned char bmyA[]={\r\n    0x09,\r\n};\r\n\r\n");
    // With an empty name just the type prefix and the closing A remain, "wA". The single byte 9
    // becomes 0x0900 because the padding follows it in file order, which puts it in the low half.
    EXPECT_EQ(Converted("_x.bin", {9}, Options(2, false, false, false, true)),
              "// Warning ! Padding by 1 bytes (Fill in 0x00) !\r\nunsigned short wA[]={\r\n    0x0900,\r\n};\r\n\r\n");
}

TEST_F(ConvertFileTest, EachConversionIsAppended)
{
    WriteBytes(folder / "a.bin", {1});
    WriteBytes(folder / "b.bin", {2});
    // Text that no conversion wrote, to show that existing content of the destination survives
    // too.
    WriteFile(Destination(), "// before\r\n");
    const ArrayOptions options = Options(1, false, false, false, true);
    ASSERT_EQ(ConvertFile(Source("a.bin"), Destination(), options), CONVERT_OK);
    ASSERT_EQ(ConvertFile(Source("b.bin"), Destination(), options), CONVERT_OK);
    EXPECT_EQ(ReadFile(Destination()), "// before\r\nunsigned char baA[]={\r\n    0x01,\r\n};\r\n\r\n"
                                       "unsigned char bbA[]={\r\n    0x02,\r\n};\r\n\r\n");
}

TEST_F(ConvertFileTest, FailuresAreReportedAndLeaveTheDestinationAsItWas)
{
    WriteBytes(folder / "a.bin", {1});
    // The folder serves both as a source that cannot be read and as a destination that cannot be
    // opened.
    fs::create_directory(folder / "sub");
    WriteFile(Destination(), "kept");
    const ArrayOptions options;
    EXPECT_EQ(ConvertFile(Source("missing.bin"), Destination(), options), CONVERT_SOURCE_ERROR);
    EXPECT_EQ(ConvertFile(Source("sub"), Destination(), options), CONVERT_SOURCE_ERROR);
    EXPECT_EQ(ReadFile(Destination()), "kept");
    EXPECT_EQ(ConvertFile(Source("a.bin"), folder.file("no/such.c"), options), CONVERT_DESTINATION_ERROR);
    EXPECT_EQ(ConvertFile(Source("a.bin"), folder.file("sub"), options), CONVERT_DESTINATION_ERROR);
    // The listing shows that the failed calls created neither a file nor the folder "no".
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"a.bin", "out.c", "sub"}));
}

TEST_F(ConvertFileTest, AFailedWriteTakesBackWhatThisArrayAppended)
{
    // The source is written before the limit is set, as its own 256 bytes would exceed it. Its
    // array needs 5 characters per byte, at least 1280, while the 18 bytes already in the
    // destination leave room for 82.
    WriteBytes(folder / "a.bin", Counting(256));
    WriteFile(Destination(), "// earlier array\r\n");
    // Files of this process may not grow past 100 bytes, as on a full disk;
    // a write beyond fails with EFBIG instead of raising SIGXFSZ.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process, and the whole test program with it.
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Just the soft limit is lowered. The hard limit stays, so an ordinary user may raise the soft
    // one again afterwards.
    limited.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ConvertResult result = ConvertFile(Source("a.bin"), Destination(), ArrayOptions());
    // Limit and signal handler belong to the whole process, so both are put back before the result
    // is checked; otherwise later writes by gtest or other tests would run under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, CONVERT_FILE_ERROR);
    EXPECT_EQ(ReadFile(Destination()), "// earlier array\r\n");
}

TEST_F(ConvertFileTest, GccReadsTheArraysBackBigEndian)
{
    // All 256 byte values occur at least once, followed by random ones from a fixed seed, so that
    // a failure repeats with the same data.
    std::vector<uint8_t> bytes = Counting(256);
    std::mt19937 dice(3);
    for (int i = 0; i < 700; ++i)
        bytes.push_back(uint8_t(dice()));
    bytes.push_back(0xAB); // 957 bytes: WORD and DWORD both pad
    for (int size : {1, 2, 4}) {
        for (bool constant : {false, true}) {
            std::string text = Converted("data.bin", bytes, Options(size, true, constant, true, true));
            const char *prefix = size == 1 ? "b" : size == 2 ? "w" : "dw";
            std::vector<uint8_t> padded = bytes;
            // Rounds the length up to a whole number of elements: (957 + 3) / 4 * 4 = 960 for
            // DWORD, 958 for WORD, and 957 unchanged for BYTE. The added bytes are zero, like the
            // padding in the text.
            padded.resize((bytes.size() + size - 1) / size * size, 0);
            EXPECT_EQ(ArrayBack(folder.path(), Destination(), std::string(prefix) + "dataA", size), padded)
                << size << (constant ? " const" : "");
        }
    }
}

} // namespace
