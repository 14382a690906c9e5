// A small program assembled and linked at 0x10000000 by Debian's m68k
// binutils, its sections and relocations carried from the linked ELF file
// into a COFF file as the handheld's COFF tool chain would have left them,
// and made into an executable by makezlk2: real m68k code for the tests of
// every tool that builds or reads executables.
#ifndef SDK_BUILD_BUILDER_TESTS_M68KPROGRAM_H
#define SDK_BUILD_BUILDER_TESTS_M68KPROGRAM_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct M68kTools {
    std::string as, ld, makezlk2;
};

struct M68kProgram {
    std::vector<uint8_t> code;            // the linked .text section
    uint32_t dataAddress = 0, dataSize = 0;
    uint32_t bssAddress = 0, bssSize = 0;
    std::vector<uint32_t> codeAddresses;  // the code's relocations, linked addresses in file order
    std::vector<uint32_t> dataAddresses;  // the data's
    std::filesystem::path executable;     // program.zlk in the folder
};

// Builds program.zlk (and its intermediate files) in the folder. An empty
// string on success, else what went wrong.
std::string BuildM68kProgram(const M68kTools &tools, const std::filesystem::path &folder, M68kProgram &program);

#endif
