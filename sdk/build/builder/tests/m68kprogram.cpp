/*
 * Makes a small assembly program into a handheld executable and records what the linker decided,
 * so that a test can compare the two. BuildM68kProgram assembles and links the source to ELF,
 * reads section addresses, contents and relocations out of that ELF, repacks them as COFF with
 * LinkedProgram and WriteCoff, and runs makezlk2 on the result. Later steps read files that
 * earlier ones left in the folder, so the order is fixed; a failed step ends the run with a
 * message, and an empty string means success.
 */
#include "sdk/build/builder/tests/m68kprogram.h"

#include "platform/byteorder.h"
#include "sdk/build/builder/tests/coffwriter.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"

#include <cstring>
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

// address is where the section is linked, offset where its bytes lie in the file. A .bss section
// has a size but no bytes there, so Contents is not for it.
struct ElfSection {
    uint32_t address = 0, offset = 0, size = 0;
};

// The sections of a big-endian 32-bit ELF file by name.
std::map<std::string, ElfSection> ElfSections(const std::vector<uint8_t> &elf)
{
    std::map<std::string, ElfSection> sections;
    // An ELF32 file header is 52 bytes, and the two bytes after the magic say 32-bit and
    // big-endian. Any other file gives an empty map, which BuildM68kProgram reports as a missing
    // .text.
    if (elf.size() < 52 || std::memcmp(elf.data(), "\177ELF\1\2", 6) != 0)
        return sections;
    const uint32_t table = GetBE32(&elf[32]);
    const uint16_t entrySize = GetBE16(&elf[46]), count = GetBE16(&elf[48]), names = GetBE16(&elf[50]);
    if (uint64_t(table) + uint64_t(count) * entrySize > elf.size() || names >= count)
        return sections;
    // Section names are offsets into a string section, itself found through header number names;
    // its file offset stands 16 bytes into that header.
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
    // A table of 24 bytes gives the entries at 0 and 12; a trailing piece shorter than 12 bytes is
    // left out.
    for (uint32_t at = 0; at + 12 <= section.size; at += 12)
        addresses.push_back(GetBE32(&elf[section.offset + at]));
    return addresses;
}

std::string Failed(const std::vector<std::string> &argv, const ProgramRun &run)
{
    return argv[0] + " failed: " + run.output;
}

} // namespace

std::string BuildM68kProgram(const M68kTools &tools, const std::filesystem::path &folder, M68kProgram &program)
{
    if (!std::filesystem::exists(tools.as) || !std::filesystem::exists(tools.ld))
        return "Debian's binutils-m68k-linux-gnu is needed (scripts/setup.sh installs it)";
    const auto in = [&](const char *name) { return (folder / name).string(); };
    WriteFile(folder / "program.s", kProgram);
    WriteFile(folder / "link.ld", kLinkerScript);
    // --emit-relocs keeps the relocation entries in the linked file; without it the check for
    // .rela.text and .rela.data below would fail.
    const std::vector<std::vector<std::string>> steps = {
        {tools.as, "-m68000", "-o", in("program.o"), in("program.s")},
        {tools.ld, "--emit-relocs", "--no-warn-rwx-segments", "-T", in("link.ld"), "-o", in("program.elf"),
         in("program.o")},
    };
    for (const std::vector<std::string> &argv : steps) {
        ProgramRun run = RunProgram(argv, folder);
        if (run.exitCode != 0)
            return Failed(argv, run);
    }

    const std::vector<uint8_t> elf = ReadBytes(folder / "program.elf");
    std::map<std::string, ElfSection> sections = ElfSections(elf);
    for (const char *name : {".text", ".data", ".bss", ".rela.text", ".rela.data"})
        if (!sections.count(name))
            return std::string("no section ") + name + " in program.elf";
    // operator[] would add an empty section for a missing name; the loop above has ruled that out.
    const ElfSection &text = sections[".text"], &data = sections[".data"], &bss = sections[".bss"];
    program.code = Contents(elf, text);
    program.dataAddress = data.address;
    program.dataSize = data.size;
    program.bssAddress = bss.address;
    program.bssSize = bss.size;
    program.codeAddresses = RelocationAddresses(elf, sections[".rela.text"]);
    program.dataAddresses = RelocationAddresses(elf, sections[".rela.data"]);
    // LinkedProgram works out the .data and .bss addresses from sizes alone, so they agree with
    // the ELF only if the linker leaves no gaps.
    WriteCoff(folder / "program.coff", LinkedProgram(program.code, program.codeAddresses, Contents(elf, data),
                                                     program.dataAddresses, bss.size));

    // Seventeen arguments after the program make the full form. The empty icon paths bring only
    // warnings, not a failing exit code.
    const std::vector<std::string> makezlk = {tools.makezlk2, in("program.coff"), in("program.ary"),
                                              in("program.zlk"), "PROGRAM.zlk", "Program", "1.0", "2024/05/17", "",
                                              "ENGLISH", "160", "160", "", "", "2", "Demo", "", ""};
    ProgramRun run = RunProgram(makezlk, folder);
    if (run.exitCode != 0)
        return Failed(makezlk, run);
    program.executable = folder / "program.zlk";
    return {};
}
