// Proof that C array text compiles and holds the right bytes: gcc builds it
// into a small program that writes the array back out, each element as
// elementSize bytes, most significant first.
#ifndef SDK_CONVERT_TESTS_ARRAYBACK_H
#define SDK_CONVERT_TESTS_ARRAYBACK_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The bytes the compiled program wrote; fails the test (and gives nothing)
// when gcc or the program fails. Works in folder.
std::vector<uint8_t> ArrayBack(const std::filesystem::path &folder, const std::filesystem::path &arrayText,
                               const std::string &arrayName, int elementSize);

#endif
