// makezlk2 and makezlk run as make runs them: their own processes, real
// files, the exit code and the lines they print.
#include "platform/byteorder.h"
#include "sdk/build/builder/tests/bmpwriter.h"
#include "sdk/build/builder/tests/coffwriter.h"
#include "sdk/build/builder/tests/sampleprogram.h"
#include "sdk/build/builder/zlkformat.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The tests compare whole outputs against this text, so the line breaks and the two blank lines
// after the second line count as much as the words. It is the first thing makezlk2 prints, even
// when it then refuses its arguments.
const std::string kBanner20 = "Zelkor (R) PDA Execution File(.ZLK) Build Utility, Version: v1.7\n"
                              "Copyright (C) Zelkor Data System Inc. All rights reserved.\n\n\n"
                              "ZLK Format Version: v2.0\n";
const std::string kBanner11 = "Zelkor (R) PDA Execution File(.ZLK) Build Utility, Version: v1.6\n"
                              "Copyright (C) Zelkor Data System Inc. All rights reserved.\n\n\n"
                              "ZLK Format Version: v1.1\n";
// The order is that of the icon arguments: positions 12 and 13, then 16 and 17 of the full form.
// makezlk reads no colour icons, so its tests expect just the first two lines.
const std::string kNoIcons = "Warning ! No small ICON.\n"
                             "Warning ! No large ICON.\n"
                             "Warning ! No small color ICON.\n"
                             "Warning ! No large color ICON.\n";

// Each tool's full form for the sample: CPU, GROUP and, for makezlk2, no
// colour icons after the first thirteen arguments.
struct FullForm {
    const char *tool;
    std::vector<std::string> rest;
};
// The empty strings at positions 16 and 17 are still passed, because makezlk2 goes by the number
// of arguments: 13 + 4 = 17 is its full form, while 13 + 2 = 15 would be read as its short form.
// For makezlk, 15 is the full form and 13 the short one.
const FullForm kFullForms[] = {{MAKEZLK2_PATH, {"3", "Tools", "", ""}}, {MAKEZLK_PATH, {"3", "Tools"}}};

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The u32 at an offset of a file.
uint32_t U32(const std::vector<uint8_t> &file, size_t offset)
{
    // The offset is not checked against the file's length, so a test has to establish the size
    // first, as LayoutCases does with its ASSERT_GE on the header size.
    return GetBE32(&file[offset]);
}

// Gives each test a fresh folder and the paths of one COFF file, one listing and one executable. A
// test usually writes the COFF file, builds an argument list with Arguments, starts a tool through
// Run and then looks at the exit code, the printed text and the files left in work. Build joins
// these steps for makezlk2.
class MakezlkTest : public ::testing::Test {
protected:
    // The tools' files lie in a folder of their own, so that a test can see
    // everything a run left there; what they print goes beside it.
    MakezlkTest() { std::filesystem::create_directory(work); }

    // The file need not exist; this only forms the path. The member initialisers for coff, ary and
    // zlk call it, so work has to be initialised before them.
    std::string In(const std::string &name) const { return (work / name).string(); }

    // Positions 1 to 13 for the sample (positions 12 and 13, the mono icons,
    // given as smallIcon and largeIcon), then the rest.
    std::vector<std::string> Arguments(const std::vector<std::string> &rest, const std::string &smallIcon = "",
                                       const std::string &largeIcon = "") const
    {
        // Position n of the command line ends up at index n - 1: the paths at 0 to 2, the eight
        // header texts at 3 to 10, the mono icons at 11 and 12, and rest from 13 on. Tests that
        // overwrite args[4] or args[9] rely on this.
        std::vector<std::string> args = {coff, ary, zlk};
        const std::vector<std::string> header = SampleHeaderArguments();
        args.insert(args.end(), header.begin(), header.begin() + 8);
        args.push_back(smallIcon);
        args.push_back(largeIcon);
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }

    ProgramRun Run(const char *tool, std::vector<std::string> args) const
    {
        // The tool's path goes in front as the program to run, and it is also the name the usage
        // line shows. args is taken by value, so the caller's list keeps its positions for a
        // second run.
        args.insert(args.begin(), tool);
        return RunProgram(args, folder.path());
    }

    // Runs makezlk2 with the full form on a COFF fixture; empty icon bytes
    // mean no icon argument.
    ProgramRun Build(const CoffFixture &fixture, const std::vector<uint8_t> &smallIcon = {},
                     const std::vector<uint8_t> &largeIcon = {}) const
    {
        // The COFF file is rewritten on each call, so a test can call Build repeatedly with
        // different fixtures. Outputs of the previous call stay in place until the tool replaces
        // them.
        WriteCoff(coff, fixture);
        if (!smallIcon.empty())
            WriteBytes(In("small.bmp"), smallIcon);
        if (!largeIcon.empty())
            WriteBytes(In("large.bmp"), largeIcon);
        // The icon's path is passed only if bytes were given; otherwise the argument is an empty
        // string, which the tools take as no icon and answer with a warning, not an error.
        return Run(MAKEZLK2_PATH, Arguments({"3", "Tools", "", ""}, smallIcon.empty() ? "" : In("small.bmp"),
                                            largeIcon.empty() ? "" : In("large.bmp")));
    }

    // Declaration order matters here, since members are initialised in this order: folder first,
    // then work, which lies in it, then the three paths, which In derives from work.
    TempFolder folder;
    const std::filesystem::path work = folder / "work";
    const std::string coff = In("sample.coff"), ary = In("sample.ary"), zlk = In("sample.zlk");
};

// ---- Arguments ----

TEST_F(MakezlkTest, AWrongArgumentCountPrintsTheUsageLine)
{
    const std::string usage2 = "Usage: " MAKEZLK2_PATH " [COFF] [ARRAY] [ZLK] [FILENAME] [APPNAME] [VERSION] [DATE] "
                               "[COMMENT] [LANGUAGE] [SCRN WIDTH] [SCRN HEIGHT] [SMALL ICON] [LARGE ICON] [CPU] "
                               "[GROUP] [SMALL COLOR ICON] [LARGE COLOR ICON]\n";
    const std::string usage = "Usage: " MAKEZLK_PATH " [COFF] [ARRAY] [ZLK] [FILENAME] [APPNAME] [VERSION] [DATE] "
                              "[COMMENT] [LANGUAGE] [SCRN WIDTH] [SCRN HEIGHT] [SMALL ICON] [LARGE ICON] [CPU] "
                              "[GROUP]\n";
    WriteCoff(coff, SampleProgram());
    struct Case {
        const char *tool;
        size_t count;
        std::string expected;
    };
    // The counts lie around the accepted ones, 15 and 17 for makezlk2, 13 and 15 for makezlk. Two
    // of them are valid for the other tool: 13 is makezlk's short form and 17 is makezlk2's full
    // form, and each is refused here.
    const Case cases[] = {
        {MAKEZLK2_PATH, 16, kBanner20 + usage2}, {MAKEZLK2_PATH, 18, kBanner20 + usage2},
        {MAKEZLK2_PATH, 13, kBanner20 + usage2}, {MAKEZLK2_PATH, 0, kBanner20 + usage2},
        {MAKEZLK_PATH, 14, kBanner11 + usage},   {MAKEZLK_PATH, 16, kBanner11 + usage},
        {MAKEZLK_PATH, 17, kBanner11 + usage},
    };
    for (const Case &c : cases) {
        // This makes 13 + 5 = 18 arguments, the largest count in the table, so the resize below
        // only cuts and never adds empty strings.
        std::vector<std::string> args = Arguments({"3", "Tools", "", "", ""});
        args.resize(c.count);
        const ProgramRun run = Run(c.tool, args);
        EXPECT_EQ(run.exitCode, 1) << c.tool << " " << c.count;
        EXPECT_EQ(run.output, c.expected) << c.tool << " " << c.count;
    }
    // A good COFF file was there to be read, so finding it alone shows that the count is checked
    // before any output is made.
    EXPECT_EQ(FolderEntries(work), std::vector<std::string>{"sample.coff"});
}

TEST_F(MakezlkTest, HeaderTextsLongerThanTheirFieldsAreRefusedInPositionOrder)
{
    WriteCoff(coff, SampleProgram());
    struct Case {
        int position;
        size_t longest;
    };
    // Positions are counted from 1 as on the command line, and the lengths are in characters.
    // Position 8, for example, takes 33 characters and refuses 34.
    const Case cases[] = {{4, 12}, {5, 18}, {6, 7}, {7, 11}, {8, 33}, {9, 31}, {14, 1}, {15, 17}};
    for (const Case &c : cases) {
        std::vector<std::string> args = Arguments({"3", "Tools", "", ""});
        // The longest permitted text must pass first; the same text with one more character must
        // then fail, which pins the limit from both sides.
        args[c.position - 1] = std::string(c.longest, 'a');
        ProgramRun run = Run(MAKEZLK2_PATH, args);
        EXPECT_EQ(run.exitCode, 0) << c.position << run.output;

        args[c.position - 1] += 'a';
        // The accepted run above has just made this file. Unless it is removed, its presence after
        // the refused run would prove nothing.
        std::filesystem::remove(zlk);
        run = Run(MAKEZLK2_PATH, args);
        EXPECT_EQ(run.exitCode, 1) << c.position;
        EXPECT_EQ(run.output, kBanner20 + "Argument " + std::to_string(c.position) +
                                  " must be smaller than or equal to " + std::to_string(c.longest) +
                                  " characters\n");
        EXPECT_FALSE(std::filesystem::exists(zlk)) << c.position;
    }

    // Several too long: the first position is named.
    std::vector<std::string> args = Arguments({"3", "Tools", "", ""});
    // Position 8 gets 40 characters where 33 are allowed, and position 5 gets 19 where 18 are. The
    // message must name 5, the lower position, although 8 exceeds its limit by more.
    args[7] = std::string(40, 'c');
    args[4] = std::string(19, 'f');
    EXPECT_TRUE(Contains(Run(MAKEZLK2_PATH, args).output, "Argument 5 must be smaller than or equal to 18"));
}

TEST_F(MakezlkTest, CarriageReturnsEndPathsAndTextsButNotIconPaths)
{
    WriteCoff(coff, SampleProgram());
    std::vector<std::string> args = Arguments({"3", "Tools", "", ""});
    // The path is cut at the carriage return together with what follows it, so the listing has to
    // appear under the plain name checked below.
    args[1] = ary + "\rignored";
    // With its carriage return the text is 19 characters, one over the limit of 18. The run
    // succeeds only if the cut comes before the length check.
    args[4] = std::string(18, 'A') + "\r"; // APPNAME checked without its CR
    ProgramRun run = Run(MAKEZLK2_PATH, args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(ary));
    ZLKHeader header;
    const std::vector<uint8_t> file = ReadBytes(zlk);
    ASSERT_TRUE(ZLKDecodeHeader(file.data(), file.size(), header));
    EXPECT_EQ(header.appName, std::string(18, 'A'));

    // The icon exists under the name without the carriage return. That the tool still reports a
    // missing file, quoting the return in the name, shows that icon paths are used uncut.
    WriteBytes(In("icon.bmp"), BlankBmp(16, 16));
    run = Run(MAKEZLK2_PATH, Arguments({"3", "Tools", "", ""}, In("icon.bmp") + "\r"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.output, "Fatal: file not found '" + In("icon.bmp") + "\r'\n"));
}

TEST_F(MakezlkTest, ScreenSizesAreReadAsDecimalNumbers)
{
    struct Case {
        const char *text;
        uint16_t value;
    };
    // Leading blanks and a plus sign are accepted, reading stops at the first character that is
    // not a digit, and text without a number gives 0. The header field keeps the low 16 bits: -1
    // becomes 0xFFFF and 70000 becomes 70000 - 65536 = 4464.
    const Case cases[] = {{" +200", 200}, {"abc", 0}, {"-1", 0xFFFF}, {"70000", 70000 & 0xFFFF}, {"12px", 12}};
    WriteCoff(coff, SampleProgram());
    for (const Case &c : cases) {
        std::vector<std::string> args = Arguments({"3", "Tools", "", ""});
        // Indexes 9 and 10 are positions 10 and 11, the screen width and height. The header holds
        // them as big-endian 16-bit values at 224 and 226.
        args[9] = args[10] = c.text;
        ASSERT_EQ(Run(MAKEZLK2_PATH, args).exitCode, 0) << c.text;
        const std::vector<uint8_t> file = ReadBytes(zlk);
        EXPECT_EQ(GetBE16(&file[224]), c.value) << c.text;
        EXPECT_EQ(GetBE16(&file[226]), c.value) << c.text;
    }
}

// ---- The sample program, to the byte ----

TEST_F(MakezlkTest, FullFormOfMakezlk2MakesTheExpectedExecutable)
{
    WriteCoff(coff, SampleProgram());
    const ProgramRun run = Run(MAKEZLK2_PATH, Arguments({"3", "Tools", "", ""}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadBytes(zlk), SampleExecutable20());

    // The "File Size" line tells the COFF file's length, not the executable's.
    const size_t coffLength = CoffBytes(SampleProgram()).size();
    // The expected executable is 440 bytes long. If the COFF file had the same length, the size
    // line could not show which of the two files it describes.
    ASSERT_NE(coffLength, 440u);
    char sizeLine[64];
    std::snprintf(sizeLine, sizeof sizeLine, "File Size = %zu(0x%08zx)\n", coffLength, coffLength);
    // The numbers chain together: 0x114 + 0x4c = 0x160, + 8 = 0x168, where 6 data bytes put the
    // bss at 0x16e, and 6 + 10 = 0x10 bytes lead to 0x178. Four code entries of 4 bytes reach
    // 0x188, two data entries reach 0x190, and five resource entries of 8 bytes end the file at
    // 0x1b8 = 440.
    EXPECT_EQ(run.output, kBanner20 + kNoIcons + sizeLine +
                              "Crt0      (Offset,Size) = (0x00000114, 0x0000004c)\n"
                              "Text      (Offset,Size) = (0x00000160, 0x00000008)\n"
                              "Data      (Offset(bss),Size(data,bss)) \n"
                              "    = (0x00000168(0x0000016e), 0x00000010(0x00000006,0x0000000a))\n"
                              "RelocText (Offset,Size) = (0x00000178, 0x00000010)\n"
                              "RelocData (Offset,Size) = (0x00000188, 0x00000008)\n"
                              "Res       (Offset,Size) = (0x00000190, 0x00000028)\n");
    EXPECT_EQ(FolderEntries(work), (std::vector<std::string>{"sample.ary", "sample.coff", "sample.zlk"}));
}

TEST_F(MakezlkTest, ShortFormOfMakezlkMakesTheExpectedExecutable)
{
    WriteCoff(coff, SampleProgram());
    const ProgramRun run = Run(MAKEZLK_PATH, Arguments({}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadBytes(zlk), SampleExecutable11());
    EXPECT_TRUE(run.output.starts_with(kBanner11 + "Warning ! No small ICON.\nWarning ! No large ICON.\nFile Size"));
    // Version 1.1 has no colour icon entries, so the resources are three entries of 8 bytes,
    // small, large and end: 0x18 against the 0x28 of version 2.0.
    EXPECT_TRUE(Contains(run.output, "Res       (Offset,Size) = (0x00000190, 0x00000018)\n"));
}

TEST_F(MakezlkTest, FullFormOfMakezlkTakesCpuAndGroup)
{
    WriteCoff(coff, SampleProgram());
    ASSERT_EQ(Run(MAKEZLK_PATH, Arguments({"3", "Tools"})).exitCode, 0);
    // CPU and group are the only bytes in which the full form may differ from the short one, so
    // the expected file is the short form's with those bytes replaced. The memcpy writes five
    // letters and no terminator; what follows them stays as the short form has it.
    std::vector<uint8_t> expected = SampleExecutable11();
    expected[172] = '3';
    std::memcpy(&expected[174], "Tools", 5);
    EXPECT_EQ(ReadBytes(zlk), expected);
}

TEST_F(MakezlkTest, ShortFormOfMakezlk2NamesTheColourIconsWhereCpuAndGroupStand)
{
    WriteCoff(coff, SampleProgram());
    // Runs of one byte value are not bitmaps at all, which shows that colour icons are copied
    // without being looked into. 32000 bytes is the largest size accepted.
    const std::vector<uint8_t> smallColour(300, 0x11), largeColour(32000, 0x22);
    WriteBytes(In("small.bmp"), smallColour);
    WriteBytes(In("large.bmp"), largeColour);
    // Fifteen arguments select the short form, so positions 14 and 15 are read as colour icon
    // paths. CPU and group then get the defaults checked below, '2' and "Demo".
    const ProgramRun run = Run(MAKEZLK2_PATH, Arguments({In("small.bmp"), In("large.bmp")}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Warning ! No large ICON.\nSmall Color ICON. Size=0x12c\n"
                                     "Large Color ICON. Size=0x7d00\n"));

    const std::vector<uint8_t> file = ReadBytes(zlk);
    // The 440 bytes of the sample already include the five 8-byte resource entries, so the icons
    // add exactly their own lengths: 32740 in all.
    ASSERT_EQ(file.size(), 440u + 300 + 32000);
    EXPECT_EQ(file[172], '2');
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&file[174])), "Demo");
    EXPECT_EQ(U32(file, 272), 40u + 300 + 32000);
    // Types 2, 1, 4 (with the small colour icon as it was), 3, end.
    EXPECT_EQ(GetBE16(&file[0x190 + 16]), ZLK_RES_SMALLCICON);
    // Resource entries are 8 bytes, type at 0 and length at 4, with the data directly behind. The
    // two empty mono entries take 16 bytes, so the small colour icon's length is at +20, its data
    // runs from +24 to +324, and the next entry starts there without padding.
    EXPECT_EQ(U32(file, 0x190 + 20), 300u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 0x190 + 24, file.begin() + 0x190 + 324), smallColour);
    EXPECT_EQ(GetBE16(&file[0x190 + 324]), ZLK_RES_LARGECICON);
    EXPECT_EQ(U32(file, 0x190 + 328), 32000u);
    // The end entry is eight zero bytes and closes the file.
    EXPECT_EQ(std::vector<uint8_t>(file.end() - 8, file.end()), std::vector<uint8_t>(8, 0));
}

// ---- The layout, case by case ----

TEST_F(MakezlkTest, LayoutCases)
{
    struct Resource {
        uint16_t type;
        uint32_t length;
    };
    struct Case {
        const char *name;
        CoffFixture fixture;
        std::vector<uint8_t> smallIcon, largeIcon;
        uint32_t crt0Length, textOffset;
        std::vector<uint32_t> relocText;
        std::vector<Resource> resources;
        uint32_t resLength;
    };
    // Entries are offsets from the link address 0x10000000, so 0x1000004E is written as 0x4E. An
    // address of 0x10000002 has no entry here, because the first code relocation is left out of
    // the table.
    const std::vector<uint32_t> sampleEntries = {0x08, 0x16, 0x1C, 0x4E};
    // Code, data and bss stay those of the sample and only the code's relocation list changes. The
    // single data relocation, 0x10000054, is the first data byte, since the code is 0x54 bytes
    // long.
    const auto withCodeRelocations = [](std::vector<uint32_t> addresses) {
        return LinkedProgram(SampleCode(), addresses, SampleData(), {0x10000054}, SAMPLE_BSS_SIZE);
    };
    // With no marker in the code, all 0x54 bytes count as crt0, and the text part starts behind
    // them at 276 + 0x54 with length 0.
    const std::vector<uint8_t> noMarker(0x54, 0x71);
    std::vector<std::string> picture(10, std::string(20, '.'));
    picture[0][0] = picture[0][19] = '#';

    // An icon's length is 8 bytes of head plus two bits per pixel, with the width rounded up to a
    // multiple of 8. So 16 x 16 gives 8 + 4 * 16 = 72, 32 x 32 gives 8 + 8 * 32 = 264 and 20 x 10
    // gives 8 + 6 * 10 = 68. The relocation cases cover the dropped first entry: none and one both
    // give an empty table, five give four entries.
    const Case cases[] = {
        {"marker at 0x40, no icons", SampleProgram(), {}, {}, 0x4C, 0x160, sampleEntries,
         {{2, 0}, {1, 0}, {4, 0}, {3, 0}}, 40},
        {"16 x 16 and 32 x 32 icons", SampleProgram(), BlankBmp(16, 16), BlankBmp(32, 32), 0x4C, 0x160,
         sampleEntries, {{2, 72}, {1, 264}, {4, 0}, {3, 0}}, 376},
        {"20 x 10 icon, black first in the palette", SampleProgram(), OneBitBmp(picture, true), {}, 0x4C, 0x160,
         sampleEntries, {{2, 68}, {1, 0}, {4, 0}, {3, 0}}, 108},
        {"a refused large icon", SampleProgram(), {}, BlankBmp(33, 8), 0x4C, 0x160, sampleEntries,
         {{2, 0}, {1, 0}, {4, 0}, {3, 0}}, 40},
        {"no code relocations", withCodeRelocations({}), {}, {}, 0x4C, 0x160, {}, {{2, 0}, {1, 0}, {4, 0}, {3, 0}},
         40},
        {"one code relocation", withCodeRelocations({0x10000002}), {}, {}, 0x4C, 0x160, {},
         {{2, 0}, {1, 0}, {4, 0}, {3, 0}}, 40},
        {"five code relocations", withCodeRelocations({0x10000002, 0x10000008, 0x10000016, 0x1000001C, 0x1000004E}),
         {}, {}, 0x4C, 0x160, sampleEntries, {{2, 0}, {1, 0}, {4, 0}, {3, 0}}, 40},
        {"no marker", LinkedProgram(noMarker, {}, SampleData(), {}, 0), {}, {}, 0x54, 276 + 0x54, {},
         {{2, 0}, {1, 0}, {4, 0}, {3, 0}}, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Icons from the case before would otherwise stay in the folder while this case is meant
        // to have none.
        std::filesystem::remove(In("small.bmp"));
        std::filesystem::remove(In("large.bmp"));
        const ProgramRun run = Build(c.fixture, c.smallIcon, c.largeIcon);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<uint8_t> file = ReadBytes(zlk);
        // The checks below index straight into the header, so a shorter file has to stop the test
        // here.
        ASSERT_GE(file.size(), ZLK_HEADER_SIZE);
        EXPECT_EQ(U32(file, 8), file.size());

        // The fixture's sections stand in the order code, data, bss, and the tests address them by
        // these indexes.
        const uint32_t codeSize = c.fixture.sections[0].size, dataSize = c.fixture.sections[1].size;
        const uint32_t bssSize = c.fixture.sections[2].size;
        // From 228 to 272 the header holds offset and length pairs for crt0, text, data, code
        // relocations, data relocations and resources. Each part must start where the one before
        // ends, so a change in one size moves all later offsets.
        EXPECT_EQ(U32(file, 228), 276u);
        EXPECT_EQ(U32(file, 232), c.crt0Length);
        EXPECT_EQ(U32(file, 236), c.textOffset);
        EXPECT_EQ(U32(file, 240), codeSize - c.crt0Length);
        EXPECT_EQ(U32(file, 244), 276 + codeSize);
        // The bss is counted in the data's length and is stored in the file as zero bytes. That is
        // why the relocation table starts behind dataSize + bssSize and not behind the data alone.
        EXPECT_EQ(U32(file, 248), dataSize + bssSize);
        const uint32_t relocText = U32(file, 252);
        EXPECT_EQ(relocText, 276 + codeSize + dataSize + bssSize);
        // The loop below reads that many entries, so a wrong count ends the test before it
        // compares unrelated bytes.
        ASSERT_EQ(U32(file, 256), 4 * c.relocText.size());
        for (size_t i = 0; i < c.relocText.size(); ++i)
            EXPECT_EQ(U32(file, relocText + 4 * i), c.relocText[i]) << i;
        EXPECT_EQ(U32(file, 260), relocText + 4 * c.relocText.size());
        // The data's relocations are all kept, unlike the code's, whose first one is dropped.
        EXPECT_EQ(U32(file, 264), 4 * c.fixture.sections[1].relocations.size());
        EXPECT_EQ(U32(file, 268), U32(file, 260) + U32(file, 264));
        EXPECT_EQ(U32(file, 272), c.resLength);
        EXPECT_EQ(U32(file, 268) + c.resLength, file.size());

        // The code and data as linked, then zeros.
        EXPECT_TRUE(std::equal(c.fixture.sections[0].raw.begin(), c.fixture.sections[0].raw.end(), file.begin() + 276));
        EXPECT_TRUE(std::equal(c.fixture.sections[1].raw.begin(), c.fixture.sections[1].raw.end(),
                               file.begin() + 276 + codeSize));
        EXPECT_TRUE(std::all_of(file.begin() + 276 + codeSize + dataSize, file.begin() + relocText,
                                [](uint8_t b) { return b == 0; }));

        // Each resource entry with its data right after it, then the end entry.
        uint32_t at = U32(file, 268);
        // The position moves on by 8 + length per entry. In the icon case that is 8 + 72, then 8 +
        // 264, then two empty entries of 8, which leaves exactly the 8 bytes of the end entry.
        for (const Resource &resource : c.resources) {
            EXPECT_EQ(GetBE16(&file[at]), resource.type);
            EXPECT_EQ(GetBE16(&file[at + 2]), 0);
            EXPECT_EQ(U32(file, at + 4), resource.length);
            if (resource.length > 0) {
                // An icon that was taken starts with a head whose first two bytes are the letters
                // "bm"; the original bitmap's own header is not copied.
                EXPECT_EQ(std::string(reinterpret_cast<const char *>(&file[at + 8]), 2), "bm");
            }
            at += 8 + resource.length;
        }
        EXPECT_EQ(at + 8, file.size());
    }
}

TEST_F(MakezlkTest, IconLinesAndTheInvertedPalette)
{
    std::vector<std::string> picture(10, std::string(20, '.'));
    picture[0][0] = picture[0][19] = '#';
    // The large icon is 8 x 33, narrow enough but one row too high, so height is checked as well
    // as width. The small one, 20 x 10, is accepted although it is wider than 16; its size 0x44 is
    // 68 bytes.
    const ProgramRun run = Build(SampleProgram(), OneBitBmp(picture, true), BlankBmp(8, 33));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, kBanner20 + "Small ICON. Size=0x44\n"
                                                "Warning ! The ICON is not a 32x32, 2 colors bitmap file.\n"
                                                "Warning ! No small color ICON.\n"));
    // Black comes first, so its pixels (and the stored row's padding) are
    // inverted into set pixels: the top row is x0 set, x19 set, x20-23 padding.
    const std::vector<uint8_t> file = ReadBytes(zlk);
    // The small icon is the first resource, so its rows start behind the 8 bytes of its entry and
    // the 8 bytes of the image head.
    const size_t rows = 0x190 + 8 + 8;
    // Each pixel takes two bits, so a row of 20 pixels padded to 24 fills six bytes. The set pixel
    // x0 gives 0xC0 in the first byte, x19 gives 0x03 in the fifth, and the padding x20 to x23,
    // inverted along with the rest, gives 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + rows, file.begin() + rows + 6),
              (std::vector<uint8_t>{0xC0, 0x00, 0x00, 0x00, 0x03, 0xFF}));

    std::vector<uint8_t> fourBits = BlankBmp(16, 16);
    // Byte 28 of a bitmap file is the low byte of its bits-per-pixel field. The size stays
    // acceptable, so the depth alone causes the refusal.
    fourBits[28] = 4;
    const ProgramRun refused = Build(SampleProgram(), fourBits);
    EXPECT_TRUE(Contains(refused.output, "Warning ! The ICON is not a 16x16, 2 colors bitmap file.\n"));
}

TEST_F(MakezlkTest, ColourIconsUpTo32000BytesAreTakenAsTheyAre)
{
    WriteCoff(coff, SampleProgram());
    // One byte over the limit leaves the icon out with a warning, while an empty file counts as an
    // icon of size 0. Both end as entries of length 0, so the executable equals the one made
    // without icons.
    WriteBytes(In("small.bmp"), std::vector<uint8_t>(32001, 1));
    WriteBytes(In("large.bmp"), {});
    ProgramRun run = Run(MAKEZLK2_PATH, Arguments({"3", "Tools", In("small.bmp"), In("large.bmp")}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Warning ! The small color ICON is larger than 32000 bytes.\n"
                                     "Large Color ICON. Size=0x0\n"));
    EXPECT_EQ(ReadBytes(zlk), SampleExecutable20());

    WriteBytes(In("large.bmp"), std::vector<uint8_t>(32001, 1));
    run = Run(MAKEZLK2_PATH, Arguments({"3", "Tools", "", In("large.bmp")}));
    EXPECT_TRUE(Contains(run.output, "Warning ! The large color ICON is larger than 32000 bytes.\n"));
}

// ---- The listing ----

TEST_F(MakezlkTest, TheListingCompilesBackIntoTheSameBytes)
{
    // Since 7 and 256 have no common factor, i * 7 + 3 runs through all 256 byte values in the
    // first 256 steps.
    std::vector<uint8_t> code(1001), data(37);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = uint8_t(i * 7 + 3);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0xFF - i);
    struct Case {
        const char *name;
        CoffFixture fixture;
    };
    const Case cases[] = {
        {"sample", SampleProgram()},
        {"every byte value, no bss", LinkedProgram(code, {}, data, {}, 0)},
        {"no data", LinkedProgram(code, {}, {}, {}, 5)},
    };
    // The program includes the listing and writes out its arrays code, data and bss by their
    // sizeof, so both contents and lengths are tested. It lies outside work and finds the listing
    // through the -I option below. In the case without data the array must have size 0; fwrite
    // then returns 0, which equals n.
    WriteFile(folder / "unpack.c",
              "#include <stdio.h>\n"
              "#include \"sample.ary\"\n"
              "static int put(const char *path, const char *bytes, size_t n)\n"
              "{\n"
              "    FILE *f = fopen(path, \"wb\");\n"
              "    return f && fwrite(bytes, 1, n, f) == n && fclose(f) == 0;\n"
              "}\n"
              "int main(int argc, char **argv)\n"
              "{\n"
              "    return argc == 4 && put(argv[1], code, sizeof code) && put(argv[2], data, sizeof data)\n"
              "           && put(argv[3], bss, sizeof bss) ? 0 : 1;\n"
              "}\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Build(c.fixture).exitCode, 0);
        // The listing differs from case to case and is compiled in, so the program has to be built
        // anew for each one. The -w option keeps compiler warnings about the listing out of the
        // way.
        const ProgramRun compile = RunProgram({C_COMPILER, "-w", "-I", work.string(), "-o", folder.file("unpack"),
                                               folder.file("unpack.c")},
                                              folder.path());
        ASSERT_EQ(compile.exitCode, 0) << compile.output;
        ASSERT_EQ(RunProgram({folder.file("unpack"), folder.file("code"), folder.file("data"), folder.file("bss")},
                             folder.path())
                      .exitCode,
                  0);
        EXPECT_EQ(ReadBytes(folder / "code"), c.fixture.sections[0].raw);
        EXPECT_EQ(ReadBytes(folder / "data"), c.fixture.sections[1].raw);
        EXPECT_EQ(ReadBytes(folder / "bss"), std::vector<uint8_t>(c.fixture.sections[2].size, 0));
    }
}

// ---- Replacing the targets ----

TEST_F(MakezlkTest, TheExecutableTakesItsPlaceBeforeTheListing)
{
    // Watched as the renames happen: a run stopped between the two leaves
    // the new executable beside the old listing, never the other way round.
    WriteCoff(coff, SampleProgram());
    // Non-blocking mode lets the read loop below end once the queue is empty; a blocking read
    // would wait there for good.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to be in place before the tool runs, because inotify reports nothing that
    // happened earlier. IN_MOVED_TO gives the name a file was renamed to, so writing the temporary
    // files causes no events.
    ASSERT_GE(inotify_add_watch(watch, work.c_str(), IN_MOVED_TO), 0);
    ASSERT_EQ(Run(MAKEZLK2_PATH, Arguments({"3", "Tools", "", ""})).exitCode, 0);
    std::vector<std::string> moved;
    // The kernel fills the buffer with inotify_event records, which are read in place, hence the
    // alignment.
    alignas(inotify_event) char events[4096];
    ssize_t got;
    while ((got = read(watch, events, sizeof events)) > 0) {
        for (char *at = events; at < events + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            moved.push_back(event->name);
            // Records vary in length: len counts the name with its padding, and the next record
            // starts right behind it.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(moved, (std::vector<std::string>{"sample.zlk", "sample.ary"}));
}

TEST_F(MakezlkTest, TemporaryFilesAKilledRunLeftAreRemovedAtTheNextRun)
{
    // A process id above any the system gives stands for a run that was
    // killed; this test's own for one still under way.
    const std::string gone = ".2147483646.", running = "." + std::to_string(getpid()) + ".";
    // The pattern is target name, process id, number and .tmp. Only the first two names are to go;
    // the others each miss one condition: the process still exists, the target is another one,
    // there is no process id, or the part after the id is not a number.
    const std::vector<std::string> left = {"sample.zlk" + gone + "0.tmp", "sample.ary" + gone + "3.tmp",
                                           "sample.zlk" + running + "0.tmp", "other.zlk" + gone + "0.tmp",
                                           "sample.zlk.tmp", "sample.zlk" + gone + "x.tmp"};
    for (const std::string &name : left)
        WriteFile(In(name), "left over");
    WriteCoff(coff, SampleProgram());
    for (const FullForm &form : kFullForms) {
        ASSERT_EQ(Run(form.tool, Arguments(form.rest)).exitCode, 0) << form.tool;
        std::vector<std::string> expected = {"sample.coff", "sample.ary", "sample.zlk", "sample.zlk" + running + "0.tmp",
                                             "other.zlk" + gone + "0.tmp", "sample.zlk.tmp",
                                             "sample.zlk" + gone + "x.tmp"};
        // The folder's entries are compared as an ordered list, so the expected names have to be
        // in sorted order too.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderEntries(work), expected) << form.tool;
    }
}

// ---- Failures leave the targets as they were ----

class MakezlkFailureTest : public MakezlkTest {
protected:
    // Older outputs at the targets, which a failed run must not touch.
    void SetUp() override
    {
        WriteFile(ary, "older listing");
        WriteFile(zlk, "older executable");
    }

    // Compares the contents of both targets and then the complete list of names in work. A test
    // that puts further input files there must name them all, sample.coff included, since a given
    // list replaces the default. An explicit {} means no other files.
    void ExpectTargetsUntouched(const std::vector<std::string> &others = {"sample.coff"})
    {
        EXPECT_EQ(ReadFile(ary), "older listing");
        EXPECT_EQ(ReadFile(zlk), "older executable");
        std::vector<std::string> expected = {"sample.ary", "sample.zlk"};
        expected.insert(expected.end(), others.begin(), others.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderEntries(work), expected); // no temporary file stays behind
    }
};

TEST_F(MakezlkFailureTest, DamagedCoffFilesAreRefused)
{
    struct Case {
        const char *name;
        CoffFixture fixture;
        size_t keepBytes;
        const char *reason;
    };
    CoffFixture twoSections = SampleProgram();
    twoSections.declaredSections = 2;
    CoffFixture longRelocations = SampleProgram();
    longRelocations.sections[0].relocCount = 200;
    CoffFixture farRelocations = SampleProgram();
    // The position plus a length of 6 or more passes 2^32, so a sum kept in 32 bits would wrap to
    // a small number and seem to lie inside the file. The data position below does the same:
    // 0xFFFFFFFE + 6 would wrap to 4.
    farRelocations.sections[1].relocPointer = 0xFFFFFFFA;
    CoffFixture farData = SampleProgram();
    farData.sections[1].rawPointer = 0xFFFFFFFE;
    CoffFixture longCode = SampleProgram();
    longCode.sections[0].size = 0x1000;
    CoffFixture bigOptionalHeader = SampleProgram();
    bigOptionalHeader.declaredOptionalHeaderSize = 0xFFFF;
    CoffFixture hugeBss = SampleProgram();
    // Code, data and this bss add up to 0xFFFFFF5A, which still fits in 32 bits; only the 0x114
    // bytes of the header push the total over. The message expected is the one about fitting in an
    // executable, not the one about the handheld's limit.
    hugeBss.sections[2].size = 0xFFFFFF00;

    // keepBytes is where the written file is cut, and SIZE_MAX leaves it whole. Cutting off just
    // the last byte already damages the data section's relocation entries, which close the sample
    // file.
    const Case cases[] = {
        {"cut to 100 bytes", SampleProgram(), 100, "the section headers run past the end of the file"},
        {"cut to 10 bytes", SampleProgram(), 10, "the file is shorter than a COFF file header"},
        {"empty", SampleProgram(), 0, "the file is shorter than a COFF file header"},
        {"cut inside the relocations", SampleProgram(), CoffBytes(SampleProgram()).size() - 1,
         "the data section's relocation entries run past the end of the file"},
        {"two sections declared", twoSections, SIZE_MAX, "2 sections declared, at least 3 needed"},
        {"code relocations past the end", longRelocations, SIZE_MAX,
         "the code section's relocation entries run past the end of the file"},
        {"data relocations far outside", farRelocations, SIZE_MAX,
         "the data section's relocation entries run past the end of the file"},
        {"data far outside", farData, SIZE_MAX, "the data section's raw data runs past the end of the file"},
        {"code longer than the file", longCode, SIZE_MAX, "the code section's raw data runs past the end of the file"},
        {"optional header past the end", bigOptionalHeader, SIZE_MAX,
         "the section headers run past the end of the file"},
        {"sections too large together", hugeBss, SIZE_MAX, "its sections do not fit in an executable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteCoff(coff, c.fixture, c.keepBytes);
        const ProgramRun run = Run(MAKEZLK2_PATH, Arguments({"3", "Tools", "", ""}));
        EXPECT_EQ(run.exitCode, 1);
        // Only the end of the output is compared, so whatever the tool prints before the fatal
        // line does not matter here.
        EXPECT_TRUE(run.output.ends_with("Fatal: '" + coff + "' is not a usable COFF file: " + c.reason + "\n"))
            << run.output;
        ExpectTargetsUntouched();
    }
}

TEST_F(MakezlkFailureTest, AProgramLargerThanAHandheldHoldsIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        const char *name;
        // The first value is the sample's 0x0A with bit 27 set. The second, with 0x5A bytes of
        // code and data, passes 2^31 and would turn negative in a signed 32-bit sum. The third
        // makes the total exactly 0xFE0000, which is already refused: a program has to stay below
        // the limit.
        uint32_t bss;
        const char *says;
    } cases[] = {
        {"one bit of the bss size flipped", 0x0800000A, "code 0x54, data 0x6 and bss 0x800000a bytes"},
        {"bss near 2 GB", 0x7FFFFFF0, "code 0x54, data 0x6 and bss 0x7ffffff0 bytes"},
        {"the limit reached", 0xFE0000 - 0x54 - 6, "code 0x54, data 0x6 and bss 0xfdffa6 bytes"},
    };
    for (const FullForm &form : kFullForms) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(form.tool) + ": " + c.name);
            CoffFixture fixture = SampleProgram();
            fixture.sections[2].size = c.bss;
            WriteCoff(coff, fixture);
            const ProgramRun run = Run(form.tool, Arguments(form.rest));
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.output.ends_with("Fatal: '" + coff + "' is not a usable COFF file: " + c.says +
                                             ", at least the 0xfe0000 a handheld program may hold\n"))
                << run.output;
            ExpectTargetsUntouched();
        }
    }
}

TEST_F(MakezlkFailureTest, TheOptionalHeaderIsSkippedByItsDeclaredSize)
{
    // The section headers follow the optional header, so its declared size decides where they are
    // read. With the same sections behind it, the executable must come out the same for all three
    // sizes.
    for (uint16_t size : {0, 28, 56}) {
        CoffFixture fixture = SampleProgram();
        fixture.optionalHeaderSize = size;
        const ProgramRun run = Build(fixture);
        ASSERT_EQ(run.exitCode, 0) << size << run.output;
        EXPECT_EQ(ReadBytes(zlk), SampleExecutable20()) << size;
    }
}

TEST_F(MakezlkFailureTest, MissingFilesAreFatal)
{
    // No COFF file.
    ProgramRun run = Run(MAKEZLK2_PATH, Arguments({"3", "Tools", "", ""}));
    EXPECT_EQ(run.exitCode, 1);
    // No icon warnings come between the banner and the fatal line, so the COFF file is opened
    // before the icons are looked at.
    EXPECT_EQ(run.output, kBanner20 + "Fatal: file not found '" + coff + "'\n");
    ExpectTargetsUntouched({});

    // No icon file.
    WriteCoff(coff, SampleProgram());
    run = Run(MAKEZLK2_PATH, Arguments({"3", "Tools", "", In("gone.bmp")}));
    EXPECT_EQ(run.exitCode, 1);
    // The three warnings before the error show that the icons are handled in argument order, the
    // large colour icon last.
    EXPECT_EQ(run.output, kBanner20 + "Warning ! No small ICON.\nWarning ! No large ICON.\nWarning ! No small color "
                                     "ICON.\nFatal: file not found '" + In("gone.bmp") + "'\n");
    ExpectTargetsUntouched();

    // A mono icon that is a folder cannot be read.
    std::filesystem::create_directory(In("folder.bmp"));
    run = Run(MAKEZLK2_PATH, Arguments({"3", "Tools", "", ""}, In("folder.bmp")));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.output, "Fatal: cannot read '" + In("folder.bmp") + "'")) << run.output;
    ExpectTargetsUntouched({"folder.bmp", "sample.coff"});

    // No folder for the executable: the listing is not made either.
    std::vector<std::string> args = Arguments({"3", "Tools", "", ""});
    // The COFF file is good and the listing could be written, yet the run stops right after the
    // banner, before any icon warning. The older listing must survive, or it would no longer match
    // the executable.
    args[2] = In("missing/sample.zlk");
    run = Run(MAKEZLK2_PATH, args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, kBanner20 + "Fatal: file not found '" + In("missing/sample.zlk") + "'\n");
    ExpectTargetsUntouched({"folder.bmp", "sample.coff"});
}

TEST_F(MakezlkFailureTest, AMonoIconWhosePixelsLieBeyondTheFileIsLeftOut)
{
    std::vector<uint8_t> icon = BlankBmp(16, 16);
    // Bytes 10 to 13 of a bitmap file say where its pixels begin. A position beyond the file makes
    // the icon unusable, which is a warning and not a failure: the exit code is 0 and the
    // executable is the one without icons.
    PutLE32(&icon[10], 0x7FFFFFF0);
    const ProgramRun run = Build(SampleProgram(), icon);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "Warning ! The ICON is not a 16x16, 2 colors bitmap file.\n"));
    EXPECT_EQ(ReadBytes(zlk), SampleExecutable20());
}

TEST_F(MakezlkFailureTest, AFullDiskIsFatal)
{
    // A file size limit of 5000 bytes stands in for a full disk: the
    // listing of 2000 bytes of code cannot be written; with the sample and a
    // large colour icon, only the executable cannot.
    WriteBytes(In("colour.bmp"), std::vector<uint8_t>(20000, 7));
    struct Case {
        const char *name;
        CoffFixture fixture;
        std::string colourIcon, failing;
    };
    // In the first case the executable would fit, 276 + 2000 + 40 = 2316 bytes, but as text the
    // code takes at least three characters per byte and passes 5000. In the second the listing
    // covers just the small sample, while the executable grows to 440 + 20000 bytes. Either way
    // neither target may be replaced.
    const Case cases[] = {
        {"listing", LinkedProgram(std::vector<uint8_t>(2000, 0x4E), {}, {}, {}, 0), "", ary},
        {"executable", SampleProgram(), In("colour.bmp"), zlk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteCoff(coff, c.fixture);
        rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
        // without special rights.
        limited.rlim_cur = 5000;
        // A write past the limit raises SIGXFSZ, which by default ends the process. An ignored
        // signal stays ignored in the started program, so the tool sees the write fail with "File
        // too large" and can report it.
        auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
        const ProgramRun run = Run(MAKEZLK2_PATH, Arguments({"3", "Tools", c.colourIcon, ""}));
        // The limit holds for the test process as well, so it is lifted directly after the run,
        // before later cases write their files.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.output, "Fatal: cannot write '" + c.failing + "': File too large\n")) << run.output;
        ExpectTargetsUntouched({"colour.bmp", "sample.coff"});
    }
}

} // namespace
