// The host's command line and what it reads of a project file.
#include "sdk/build/devhost/DevHostOptions.h"
#include "sdk/build/devhost/DevProject.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

using Arguments = std::vector<std::string>;

// Options may come in any order, and the two --addin values keep theirs even with --project
// between them.
TEST(DevHostOptionsTest, TheWindowFormTakesAddInsAProjectAndAConfiguration)
{
    std::string error;
    std::optional<DevHostOptions> options = ParseDevHostArguments(
        {"--addin", "Zelkor.DSVudUr.1", "--project", "Demo.dsp", "--addin", "Other.1", "--configuration",
         "Demo - Win32 Debug SC"},
        error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->mode, DevHostOptions::Mode::Window);
    EXPECT_EQ(options->addIns, (Arguments{"Zelkor.DSVudUr.1", "Other.1"}));
    EXPECT_EQ(options->project, "Demo.dsp");
    EXPECT_EQ(options->configuration, "Demo - Win32 Debug SC");

    // An empty command line is valid and means the window form. The missing configuration is an
    // empty optional, which differs from a configuration given as empty text.
    options = ParseDevHostArguments({}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->addIns.empty());
    EXPECT_FALSE(options->configuration);
}

// The library path is kept as written, absolute or bare.
TEST(DevHostOptionsTest, RegistrationFormsTakeOneLibrary)
{
    std::string error;
    std::optional<DevHostOptions> options = ParseDevHostArguments({"--register", "/opt/lib/libVantle.so"}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->mode, DevHostOptions::Mode::Register);
    EXPECT_EQ(options->library, "/opt/lib/libVantle.so");
    options = ParseDevHostArguments({"--unregister", "libVantle.so"}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->mode, DevHostOptions::Mode::Unregister);
    EXPECT_EQ(options->library, "libVantle.so");
}

TEST(DevHostOptionsTest, OtherCommandLinesAreRefusedWithAReason)
{
    // The cases cover a missing, empty or extra library, options without a value, unknown words
    // and mixed forms. In the last one --register is not the first argument, so it is read as a
    // window option and refused as unknown.
    const Arguments refused[] = {
        {"--register"},
        {"--register", ""},
        {"--register", "a.so", "b.so"},
        {"--unregister", "a.so", "--addin", "X"},
        {"--addin"},
        {"--project"},
        {"--addin", "X", "--configuration"},
        {"--frobnicate"},
        {"Demo.dsp"},
        {"--addin", "X", "--register", "a.so"},
    };
    // Each refusal starts with a fresh error string, so a text left by an earlier case cannot pass
    // for this one's.
    for (const Arguments &arguments : refused) {
        std::string error;
        EXPECT_FALSE(ParseDevHostArguments(arguments, error)) << arguments[0];
        EXPECT_FALSE(error.empty()) << arguments[0];
    }
}

TEST(DevProjectTest, ConfigurationsComeFromTheNameLinesInOrderOnce)
{
    TempFolder folder;
    // Only three names should survive. The first line has Name= but not the prefix, the repeated
    // Release is dropped, "" gives an empty name, and the unterminated line has only the prefix's
    // own quote. The indented line fails the match at its start. The last line has neither \r nor
    // a line end and still counts.
    WriteFile(folder / "Demo.dsp",
              "# Microsoft Developer Studio Project File - Name=\"Demo\"\r\n"
              "!MESSAGE \"Demo - Win32 Release\" (based on \"Win32 (x86) Application\")\r\n"
              "# Begin Target\r\n"
              "\r\n"
              "# Name \"Demo - Win32 Release\"\r\n"
              "# Name \"Demo - Win32 Debug TC\"\r\n"
              "# Name \"Demo - Win32 Release\"\r\n"
              "# Name \"\"\r\n"
              "# Name \"unterminated\r\n"
              "  # Name \"indented is not a name line\"\r\n"
              "# Begin Group \"Applications\"\r\n"
              "# End Target\n"
              "# Name \"Demo - Win32 Debug SC\"");
    std::optional<std::vector<std::string>> names = ReadProjectConfigurations(folder / "Demo.dsp");
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (Arguments{"Demo - Win32 Release", "Demo - Win32 Debug TC", "Demo - Win32 Debug SC"}));

    // An empty file is readable and gives an empty list, while a missing file gives no list at
    // all; OpenProject shows its error only for the latter.
    WriteFile(folder / "Empty.dsp", "");
    ASSERT_TRUE(ReadProjectConfigurations(folder / "Empty.dsp"));
    EXPECT_TRUE(ReadProjectConfigurations(folder / "Empty.dsp")->empty());
    EXPECT_FALSE(ReadProjectConfigurations(folder / "Missing.dsp"));
    EXPECT_FALSE(ReadProjectConfigurations(folder.path())) << "a folder is no project file";
}
