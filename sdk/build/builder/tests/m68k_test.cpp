// makezlk2 on real m68k code: a small program assembled and linked by
// Debian's m68k binutils at 0x10000000, its sections and relocations carried
// from the linked ELF file into a COFF file, as the handheld's COFF tool
// chain would have left them.
#include "platform/byteorder.h"
#include "sdk/build/builder/tests/coffwriter.h"
#include "sdk/build/builder/zlkformat.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace {

// Start-up code with absolute references to bss, code and data, ending in
// the marker; then main, which reaches data and bss by absolute addresses.
const char kProgram[] = R"(
	.text
	.globl	_start
_start:
	movea.l	#stack_top,%sp
	lea	counter,%a0
	clr.l	(%a0)
	jsr	main:l
	trap	#15
	.asciz	"End of crt0"
	.even
main:
	move.l	table,%d0
	add.l	#greeting,%d0
	move.l	%d0,counter
	rts
	.data
table:	.long	main, greeting
greeting:	.asciz	"hi"
	.bss
counter:	.space	4
stack:	.space	64
stack_top:
)";

// Data right after the code, bss right after the data, each padded to four
// bytes, so that the file's areas and the linked addresses agree.
const char kLinkerScript[] = R"(
SECTIONS
{
  . = 0x10000000;
  .text : { *(.text) . = ALIGN(4); }
  .data : { *(.data) . = ALIGN(4); }
  .bss : { *(.bss) *(COMMON) }
}
)";

struct ElfSection {
    uint32_t address = 0, offset = 0, size = 0;
};

// The sections of a big-endian 32-bit ELF file by name.
std::map<std::string, ElfSection> ElfSections(const std::vector<uint8_t> &elf)
{
    std::map<std::string, ElfSection> sections;
    if (elf.size() < 52 || std::memcmp(elf.data(), "\177ELF\1\2", 6) != 0)
        return sections;
    const uint32_t table = GetBE32(&elf[32]);
    const uint16_t entrySize = GetBE16(&elf[46]), count = GetBE16(&elf[48]), names = GetBE16(&elf[50]);
    if (uint64_t(table) + uint64_t(count) * entrySize > elf.size() || names >= count)
        return sections;
    const uint32_t namesAt = GetBE32(&elf[table + names * entrySize + 16]);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t *header = &elf[table + i * entrySize];
        const char *name = reinterpret_cast<const char *>(&elf[namesAt + GetBE32(header)]);
        sections[name] = {GetBE32(header + 12), GetBE32(header + 16), GetBE32(header + 20)};
    }
    return sections;
}

std::vector<uint8_t> Contents(const std::vector<uint8_t> &elf, const ElfSection &section)
{
    return std::vector<uint8_t>(elf.begin() + section.offset, elf.begin() + section.offset + section.size);
}

// r_offset of each 12-byte RELA entry: the linked address it patches.
std::vector<uint32_t> RelocationAddresses(const std::vector<uint8_t> &elf, const ElfSection &section)
{
    std::vector<uint32_t> addresses;
    for (uint32_t at = 0; at + 12 <= section.size; at += 12)
        addresses.push_back(GetBE32(&elf[section.offset + at]));
    return addresses;
}

} // namespace

TEST(M68kTest, RelocationsOfRealLinkedCodeReachTheExecutable)
{
    ASSERT_TRUE(std::filesystem::exists(M68K_AS) && std::filesystem::exists(M68K_LD))
        << "Debian's binutils-m68k-linux-gnu is needed (scripts/setup.sh installs it)";
    TempFolder folder;
    WriteFile(folder / "program.s", kProgram);
    WriteFile(folder / "link.ld", kLinkerScript);
    ProgramRun run = RunProgram({M68K_AS, "-m68000", "-o", folder.file("program.o"), folder.file("program.s")},
                                folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = RunProgram({M68K_LD, "--emit-relocs", "--no-warn-rwx-segments", "-T", folder.file("link.ld"), "-o",
                      folder.file("program.elf"), folder.file("program.o")},
                     folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const std::vector<uint8_t> elf = ReadBytes(folder / "program.elf");
    std::map<std::string, ElfSection> sections = ElfSections(elf);
    for (const char *name : {".text", ".data", ".bss", ".rela.text", ".rela.data"})
        ASSERT_TRUE(sections.count(name)) << name;
    const ElfSection &text = sections[".text"], &data = sections[".data"], &bss = sections[".bss"];
    ASSERT_EQ(text.address, ZLK_LINK_BASE);
    ASSERT_EQ(data.address, text.address + text.size);
    ASSERT_EQ(bss.address, data.address + data.size);

    const std::vector<uint8_t> code = Contents(elf, text);
    const std::vector<uint32_t> codeAddresses = RelocationAddresses(elf, sections[".rela.text"]);
    const std::vector<uint32_t> dataAddresses = RelocationAddresses(elf, sections[".rela.data"]);
    ASSERT_EQ(codeAddresses.size(), 6u); // sp, counter, main; table, greeting, counter
    ASSERT_EQ(dataAddresses.size(), 2u);
    WriteCoff(folder / "program.coff",
              LinkedProgram(code, codeAddresses, Contents(elf, data), dataAddresses, bss.size));

    run = RunProgram({MAKEZLK2_PATH, folder.file("program.coff"), folder.file("program.ary"),
                      folder.file("program.zlk"), "PROGRAM.zlk", "Program", "1.0", "2024/05/17", "", "ENGLISH", "160",
                      "160", "", "", "2", "Demo", "", ""},
                     folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const std::vector<uint8_t> zlk = ReadBytes(folder / "program.zlk");
    ZLKHeader header;
    ASSERT_TRUE(ZLKDecodeHeader(zlk.data(), zlk.size(), header));
    ASSERT_TRUE(ZLKAreasInside(header, zlk.size()));
    EXPECT_EQ(header.fileLength, zlk.size());

    // Crt0 ends with the marker's zero byte, found where the assembler put it.
    const auto marker = std::search(code.begin(), code.end(), ZLK_CRT0_MARKER, ZLK_CRT0_MARKER + 11);
    ASSERT_NE(marker, code.end());
    EXPECT_EQ(header.areas[ZLK_CRT0].length, uint32_t(marker - code.begin()) + 12);
    EXPECT_EQ(header.areas[ZLK_CRT0].length + header.areas[ZLK_TEXT].length, text.size);
    EXPECT_EQ(std::vector<uint8_t>(zlk.begin() + ZLK_HEADER_SIZE, zlk.begin() + ZLK_HEADER_SIZE + text.size), code);

    // RelocText: the linked text addresses less 0x10000000, the first left
    // out; each names a word of the code that holds an address of the image.
    const ZLKArea relocText = header.areas[ZLK_RELOCTEXT];
    ASSERT_EQ(relocText.length, 4 * (codeAddresses.size() - 1));
    for (size_t i = 1; i < codeAddresses.size(); ++i) {
        const uint32_t entry = GetBE32(&zlk[relocText.offset + 4 * (i - 1)]);
        EXPECT_EQ(entry, codeAddresses[i] - ZLK_LINK_BASE) << i;
        const uint32_t word = GetBE32(&zlk[header.areas[ZLK_CRT0].offset + entry]);
        EXPECT_EQ(word >> 24, 0x10u) << i;
        EXPECT_LT(word - ZLK_LINK_BASE, bss.address + bss.size - ZLK_LINK_BASE) << i;
    }
    // RelocData: the data addresses as they are.
    const ZLKArea relocData = header.areas[ZLK_RELOCDATA];
    ASSERT_EQ(relocData.length, 8u);
    EXPECT_EQ(GetBE32(&zlk[relocData.offset]), dataAddresses[0]);
    EXPECT_EQ(GetBE32(&zlk[relocData.offset + 4]), dataAddresses[1]);
}
