// makezlk2 on real m68k code: the program that Debian's m68k binutils
// assemble and link (m68kprogram.h) made into an executable.
#include "platform/byteorder.h"
#include "sdk/build/builder/tests/m68kprogram.h"
#include "sdk/build/builder/zlkformat.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(M68kTest, RelocationsOfRealLinkedCodeReachTheExecutable)
{
    TempFolder folder;
    M68kProgram program;
    const std::string failure = BuildM68kProgram({M68K_AS, M68K_LD, MAKEZLK2_PATH}, folder.path(), program);
    ASSERT_EQ(failure, "");
    const std::vector<uint8_t> &code = program.code;
    ASSERT_EQ(program.dataAddress, ZLK_LINK_BASE + code.size());
    ASSERT_EQ(program.bssAddress, program.dataAddress + program.dataSize);
    const std::vector<uint32_t> &codeAddresses = program.codeAddresses, &dataAddresses = program.dataAddresses;
    ASSERT_EQ(codeAddresses.size(), 6u); // sp, counter, main; table, greeting, counter
    ASSERT_EQ(dataAddresses.size(), 2u);

    const std::vector<uint8_t> zlk = ReadBytes(program.executable);
    ZLKHeader header;
    ASSERT_TRUE(ZLKDecodeHeader(zlk.data(), zlk.size(), header));
    ASSERT_TRUE(ZLKAreasInside(header, zlk.size()));
    EXPECT_EQ(header.fileLength, zlk.size());

    // Crt0 ends with the marker's zero byte, found where the assembler put it.
    const auto marker = std::search(code.begin(), code.end(), ZLK_CRT0_MARKER, ZLK_CRT0_MARKER + 11);
    ASSERT_NE(marker, code.end());
    EXPECT_EQ(header.areas[ZLK_CRT0].length, uint32_t(marker - code.begin()) + 12);
    EXPECT_EQ(header.areas[ZLK_CRT0].length + header.areas[ZLK_TEXT].length, code.size());
    EXPECT_EQ(std::vector<uint8_t>(zlk.begin() + ZLK_HEADER_SIZE, zlk.begin() + ZLK_HEADER_SIZE + code.size()), code);

    // RelocText: the linked text addresses less 0x10000000, the first left
    // out; each names a word of the code that holds an address of the image.
    const ZLKArea relocText = header.areas[ZLK_RELOCTEXT];
    ASSERT_EQ(relocText.length, 4 * (codeAddresses.size() - 1));
    for (size_t i = 1; i < codeAddresses.size(); ++i) {
        const uint32_t entry = GetBE32(&zlk[relocText.offset + 4 * (i - 1)]);
        EXPECT_EQ(entry, codeAddresses[i] - ZLK_LINK_BASE) << i;
        const uint32_t word = GetBE32(&zlk[header.areas[ZLK_CRT0].offset + entry]);
        EXPECT_EQ(word >> 24, 0x10u) << i;
        EXPECT_LT(word - ZLK_LINK_BASE, program.bssAddress + program.bssSize - ZLK_LINK_BASE) << i;
    }
    // RelocData: the data addresses as they are.
    const ZLKArea relocData = header.areas[ZLK_RELOCDATA];
    ASSERT_EQ(relocData.length, 8u);
    EXPECT_EQ(GetBE32(&zlk[relocData.offset]), dataAddresses[0]);
    EXPECT_EQ(GetBE32(&zlk[relocData.offset + 4]), dataAddresses[1]);
}
