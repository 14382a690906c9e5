// A small linked handheld program kept for the tests of every tool that
// builds or reads executables: 0x54 bytes of code (start-up code ending in
// "End of crt0" at 0x40, then main) with absolute references to code, data
// and bss, 6 bytes of data, 10 of bss, five code and two data relocation
// entries, no icons.
//
// The expected executables are laid out here by hand, field by field, not
// through the format unit, so that they check it.
#ifndef SDK_BUILD_BUILDER_TESTS_SAMPLEPROGRAM_H
#define SDK_BUILD_BUILDER_TESTS_SAMPLEPROGRAM_H

#include "sdk/build/builder/tests/coffwriter.h"

#include <cstdint>
#include <string>
#include <vector>

// The linked program as a COFF file.
CoffFixture SampleProgram();
std::vector<uint8_t> SampleCode();
std::vector<uint8_t> SampleData();
inline constexpr uint32_t SAMPLE_BSS_SIZE = 10;

// Arguments 4 to 15 of makezlk2's full form for the sample (positions 12
// and 13, the mono icons, empty); the two colour icons follow, empty.
// makezlk's short form takes the first ten of them, so CPU and GROUP take
// their defaults.
std::vector<std::string> SampleHeaderArguments();

// What makezlk2 makes of it with the full form (CPU "3", GROUP "Tools", no
// icons): 440 bytes of format "2.0".
std::vector<uint8_t> SampleExecutable20();
// What makezlk makes of it with the short form (CPU "2", GROUP "Demo"): 424
// bytes of format "1.1".
std::vector<uint8_t> SampleExecutable11();

#endif
