// Reading a linked m68k COFF file (big-endian): its first three sections,
// taken as code, initialised data and uninitialised data whatever their
// names, with the relocation entries of the first two.
//
// The file comes from outside and is not trusted: the file header, the
// section headers, every raw-data range and every relocation range must lie
// inside the file, and every read must return all it asked for.
#ifndef SDK_BUILD_BUILDER_COFFREAD_H
#define SDK_BUILD_BUILDER_COFFREAD_H

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t COFF_FILE_HEADER_SIZE = 20;
inline constexpr uint32_t COFF_SECTION_HEADER_SIZE = 40;
inline constexpr uint32_t COFF_RELOCATION_SIZE = 10;

struct CoffProgram {
    uint64_t fileLength = 0;
    std::vector<uint8_t> code, data;
    uint32_t bssSize = 0;
    // The 32-bit address of each relocation entry, in file order.
    std::vector<uint32_t> codeRelocations, dataRelocations;
};

// Reads the program from a file open for reading. False with a short
// reason in `why` (one line, no line break) when the file is refused.
bool ReadLinkedCoff(int fd, CoffProgram &program, std::string &why);

#endif
