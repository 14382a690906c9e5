// Writes big-endian m68k COFF files for tests, since no Debian package makes
// them: a file header, an optional header of a given size, the section
// headers, the raw data of each section and its 10-byte relocation entries,
// in that order. Any field can be written wrong, and a file can be cut short,
// to test what a reader does with damaged input.
#ifndef SDK_BUILD_BUILDER_TESTS_COFFWRITER_H
#define SDK_BUILD_BUILDER_TESTS_COFFWRITER_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint16_t COFF_M68K_MAGIC = 0x0150;
inline constexpr uint16_t COFF_R_RELLONG = 0x11; // 32-bit absolute
inline constexpr uint16_t COFF_R_RELWORD = 0x10; // 16-bit absolute
inline constexpr uint32_t COFF_STYP_TEXT = 0x20, COFF_STYP_DATA = 0x40, COFF_STYP_BSS = 0x80;

struct CoffRelocation {
    uint32_t address;
    uint32_t symbol = 0;
    uint16_t type = COFF_R_RELLONG;
};

struct CoffSectionFixture {
    std::string name;           // at most 8 bytes
    uint32_t address = 0;       // physical and virtual address
    uint32_t size = 0;          // section size
    std::vector<uint8_t> raw;   // raw data; none (pointer 0) when empty
    std::vector<CoffRelocation> relocations;
    uint32_t flags = 0;
    // Written in place of the true values, for inconsistent files.
    std::optional<uint32_t> rawPointer, relocPointer;
    std::optional<uint16_t> relocCount;
};

struct CoffFixture {
    std::vector<CoffSectionFixture> sections;
    uint16_t optionalHeaderSize = 28; // zero bytes after the file header
    // Written in place of the true values, for inconsistent files.
    std::optional<uint16_t> declaredSections, declaredOptionalHeaderSize;
};

// A linked program: .text at 0x10000000 with the given code, .data right
// after it, .bss after that; relocation entries (32-bit, in this order) at
// the given addresses.
CoffFixture LinkedProgram(const std::vector<uint8_t> &code, const std::vector<uint32_t> &codeRelocations,
                          const std::vector<uint8_t> &data, const std::vector<uint32_t> &dataRelocations,
                          uint32_t bssSize);

// The file's bytes.
std::vector<uint8_t> CoffBytes(const CoffFixture &fixture);

// Writes the file, cut to its first keepBytes bytes when it is longer.
void WriteCoff(const std::filesystem::path &path, const CoffFixture &fixture, size_t keepBytes = SIZE_MAX);

#endif
