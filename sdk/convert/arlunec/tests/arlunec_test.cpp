// Arlunec run as a program, on files in a temporary folder.
#include "sdk/convert/tests/ArrayBack.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"
#include "testsupport/StalledFifo.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace fs = std::filesystem;

namespace {

// Runs the built program in a temporary folder and judges it by exit code, output and the files
// left behind. The fixture passes relative names, and most expected texts are put together from
// this header, the element lines and kClosing. The header holds the name "arr", so it fits runs
// whose destination argument is exactly that. The failure tests also list the folder, which would
// reveal a temporary file left behind. The last test compiles an array and compares its bytes with
// the source.
const std::string kHeader = "const unsigned char arr[] = {\r\n";
const std::string kClosing = "\r\n};\r\n\r\n";

std::vector<uint8_t> Counting(size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

class ArlunecTest : public ::testing::Test {
protected:
    // The size limit goes to RunProgram for the started program; the default of -1 stands for no
    // limit. The path of the program comes first, as argv[0].
    ProgramRun Arlunec(const std::vector<std::string> &arguments, long fileSizeLimit = -1)
    {
        std::vector<std::string> argv{ARLUNEC_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, folder.path(), fileSizeLimit);
    }

    TempFolder folder;
};

TEST_F(ArlunecTest, WritesTheBytesAsTheArrayText)
{
    // The sixteenth byte also ends a group of four, so its blank precedes the four in front of the
    // index comment. The index is that of the line's last byte, in hex: f for 15, then 1f for 31.
    const std::string line0 = "0x00,0x01,0x02,0x03, 0x04,0x05,0x06,0x07, 0x08,0x09,0x0a,0x0b, 0x0c,0x0d,0x0e,0x0f, "
                              "    /*f*/\r\n";
    const std::string line1 = "0x10,0x11,0x12,0x13, 0x14,0x15,0x16,0x17, 0x18,0x19,0x1a,0x1b, 0x1c,0x1d,0x1e,0x1f, "
                              "    /*1f*/\r\n";
    // After a full line of 16 the closing text still begins with its own CR LF, which leaves an
    // empty line before the brace. After 5 or 17 bytes that CR LF ends the partial line instead.
    const struct {
        std::vector<uint8_t> source;
        std::string text;
    } cases[] = {
        {{}, kHeader + kClosing},
        {Counting(5), kHeader + "0x00,0x01,0x02,0x03, 0x04," + kClosing},
        {Counting(16), kHeader + line0 + kClosing},
        {Counting(17), kHeader + line0 + "0x10," + kClosing},
        {Counting(32), kHeader + line0 + line1 + kClosing},
        {{0xff, 0xa0, 0x7f}, kHeader + "0xff,0xa0,0x7f," + kClosing},
    };
    for (const auto &c : cases) {
        WriteBytes(folder / "src.bin", c.source);
        // The cases share one destination, so from the second on each run must also replace the
        // text of the one before.
        ProgramRun run = Arlunec({"src.bin", "arr"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(ReadFile(folder / "arr"), c.text) << c.source.size() << " bytes";
    }
}

TEST_F(ArlunecTest, TheArrayIsNamedWithTheDestinationAsGiven)
{
    fs::create_directory(folder / "out");
    WriteBytes(folder / "logo.bin", {1});
    // Folder and extension become part of the array name, since the argument is copied into the
    // declaration unchanged.
    ASSERT_EQ(Arlunec({"logo.bin", "out/logo.h"}).exitCode, 0);
    EXPECT_EQ(ReadFile(folder / "out" / "logo.h"), "const unsigned char out/logo.h[] = {\r\n0x01," + kClosing);
}

TEST_F(ArlunecTest, AnExistingDestinationIsEmptiedFirst)
{
    // Longer than the 44 characters of the new text, so a file that was overwritten but not
    // shortened would show leftover x's.
    WriteFile(folder / "arr", std::string(500, 'x'));
    WriteBytes(folder / "src.bin", {7});
    // Arguments beyond the second have no effect; main checks just for too few.
    ASSERT_EQ(Arlunec({"src.bin", "arr", "ignored", "too"}).exitCode, 0);
    EXPECT_EQ(ReadFile(folder / "arr"), kHeader + "0x07," + kClosing);
}

TEST_F(ArlunecTest, FewerThanTwoArgumentsEndWithOneAndTouchNothing)
{
    WriteBytes(folder / "onlyone", {1, 2});
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{}, {"onlyone"}}) {
        ProgramRun run = Arlunec(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"onlyone"});
        EXPECT_EQ(ReadBytes(folder / "onlyone"), (std::vector<uint8_t>{1, 2}));
    }
}

TEST_F(ArlunecTest, ASourceThatCannotBeReadLeavesTheDestinationAsItWas)
{
    WriteFile(folder / "arr", "kept");
    fs::create_directory(folder / "folder");
    // The two fail at different points: the missing file when it is opened, the folder afterwards,
    // when it turns out not to be a regular file.
    for (const char *source : {"missing.bin", "folder"}) {
        ProgramRun run = Arlunec({source, "arr"});
        EXPECT_EQ(run.exitCode, 1) << source;
        EXPECT_NE(run.output.find(source), std::string::npos) << run.output;
        EXPECT_EQ(ReadFile(folder / "arr"), "kept");
    }
}

TEST_F(ArlunecTest, ADestinationThatCannotBeCreatedEndsWithOne)
{
    WriteBytes(folder / "src.bin", {1});
    ProgramRun run = Arlunec({"src.bin", "no/such/folder.h"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("no/such/folder.h"), std::string::npos) << run.output;
    // The missing parent folders are not created on the way.
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"src.bin"});
}

TEST_F(ArlunecTest, AFailedWriteRemovesTheHalfWrittenDestination)
{
    // At 5 characters per byte the array needs more than 1280, far beyond the limit of 200. The
    // source is written by the test itself, which is not limited.
    WriteBytes(folder / "src.bin", Counting(256));
    // Files of this run may not grow past 200 bytes, as on a full disk.
    ProgramRun run = Arlunec({"src.bin", "arr"}, 200);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot write arr"), std::string::npos) << run.output;
    // Neither "arr" nor a temporary file beside it may remain.
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"src.bin"});
}

TEST_F(ArlunecTest, AFailedWriteKeepsTheOutputOfAnEarlierRun)
{
    WriteBytes(folder / "src.bin", {7});
    ASSERT_EQ(Arlunec({"src.bin", "arr"}).exitCode, 0);
    const std::string earlier = ReadFile(folder / "arr");
    // Different bytes from the first run, so the comparison with the earlier text would notice any
    // part of the new array.
    WriteBytes(folder / "src.bin", Counting(256));
    ProgramRun run = Arlunec({"src.bin", "arr"}, 200);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot write arr"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(folder / "arr"), earlier);
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"arr", "src.bin"}));
}

TEST_F(ArlunecTest, AFifoAsTheSourceIsRefusedNotWaitedOn)
{
    // Convert opens the source without blocking and then refuses it by its file type, so the run
    // ends although the pipe delivers nothing.
    StalledFifo pipe(folder / "pipe");
    WriteFile(folder / "arr", "kept");
    ProgramRun run = Arlunec({"pipe", "arr"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot read pipe: not a regular file"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(folder / "arr"), "kept");
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"arr", "pipe"}));
}

TEST_F(ArlunecTest, TheSourceItselfIsNeverTheDestination)
{
    const std::vector<uint8_t> bytes = Counting(20);
    WriteBytes(folder / "src.bin", bytes);
    fs::create_hard_link(folder / "src.bin", folder / "link.bin");
    // The same file by its plain name, by another spelling and by a hard link. Convert compares
    // device and inode numbers, which are equal in all three cases, while the paths differ.
    for (const char *destination : {"src.bin", "./src.bin", "link.bin"}) {
        ProgramRun run = Arlunec({"src.bin", destination});
        EXPECT_EQ(run.exitCode, 1) << destination;
        EXPECT_EQ(ReadBytes(folder / "src.bin"), bytes) << destination;
    }
}

TEST_F(ArlunecTest, GccCompilesTheOutputIntoTheSameBytes)
{
    // Holds all 256 byte values, then 1000 random ones from a fixed seed. The 1256 bytes fill 78
    // lines and half of another, so gcc also has to read past the index comments and a partial
    // last line.
    std::vector<uint8_t> bytes = Counting(256);
    std::mt19937 dice(7);
    for (int i = 0; i < 1000; ++i)
        bytes.push_back(uint8_t(dice()));
    WriteBytes(folder / "src.bin", bytes);
    ASSERT_EQ(Arlunec({"src.bin", "arr"}).exitCode, 0);
    // Elements of one byte need no padding, so the result must equal the source in length too.
    EXPECT_EQ(ArrayBack(folder.path(), folder / "arr", "arr", 1), bytes);
}

} // namespace
