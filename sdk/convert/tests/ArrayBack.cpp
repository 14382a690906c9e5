/*
 * Writes a small C program around the array text, compiles it with gcc and returns what the
 * program prints as bytes.
 */
#include "sdk/convert/tests/ArrayBack.h"

#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"

#include <gtest/gtest.h>

std::vector<uint8_t> ArrayBack(const std::filesystem::path &folder, const std::filesystem::path &arrayText,
                               const std::string &arrayName, int elementSize)
{
    // NAME and SIZE are set on gcc's command line. With SIZE 2, an element 0x1234 is written as
    // 0x12 (k = 1), then 0x34 (k = 0).
    WriteFile(folder / "back.c", "#include <stdio.h>\n"
                                 "#include \"" + arrayText.string() + "\"\n"
                                 "int main(void)\n"
                                 "{\n"
                                 "    for (size_t i = 0; i < sizeof NAME / sizeof NAME[0]; ++i)\n"
                                 "        for (int k = SIZE - 1; k >= 0; --k)\n"
                                 "            putchar((int)((NAME[i] >> (8 * k)) & 0xFF));\n"
                                 "    return 0;\n"
                                 "}\n");
    // With -Werror a mere warning in the array text fails the test too.
    ProgramRun compiled = RunProgram({"gcc", "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror",
                                      "-DNAME=" + arrayName, "-DSIZE=" + std::to_string(elementSize), "-o", "back",
                                      "back.c"},
                                     folder);
    EXPECT_EQ(compiled.exitCode, 0) << compiled.output;
    // EXPECT_EQ does not end the function, and without a compiled program there is nothing to run.
    if (compiled.exitCode != 0)
        return {};
    ProgramRun back = RunProgram({(folder / "back").string()}, folder);
    EXPECT_EQ(back.exitCode, 0) << back.output;
    return std::vector<uint8_t>(back.output.begin(), back.output.end());
}
