// devhost --register and --unregister run as a person runs them: the program
// started with the test's own configuration folder, its registry file read
// back afterwards.
#include "platform/registry.h"
#include "platform/suitelibrary.h"
#include "testsupport/FileBytes.h"
#include "testsupport/RunProgram.h"
#include "testsupport/TestFolders.h"

namespace {

// Runs the devhost program as a separate process and checks its exit code, its output and the
// registry it leaves. The fixture's RunDevHost starts the program and keeps the output for the
// checks; the tests then read the registry through the platform functions in their own process.
// Both sides therefore have to use the same configuration folder, which the fixture's base
// provides.
const std::string kClasses = "HKEY_CLASSES_ROOT\\";

class DevHostRegisterTest : public UserFoldersTest {
protected:
    // devhost's exit code; what it printed lands in output.
    int RunDevHost(const std::vector<std::string> &arguments)
    {
        // devhost is expected in the same folder as the test program, and so is the library below.
        std::vector<std::string> argv{(ExecutableFolder() / "devhost").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ProgramRun run = RunProgram(argv, folder.path());
        output = run.output;
        return run.exitCode;
    }

    static std::string Library() { return (ExecutableFolder() / "libVantle.so").string(); }

    std::string output;
};

} // namespace

TEST_F(DevHostRegisterTest, RegisterLeavesTheWayFromProgIdToTheLibrary)
{
    ASSERT_EQ(RunDevHost({"--register", Library()}), 0) << output;
    EXPECT_NE(output.find("succeeded"), std::string::npos) << output;

    // The class id is read back and not spelled out here; the later keys are built from it, so the
    // test follows the same path a lookup by ProgID takes.
    std::optional<std::string> classId = RegistryReadString(kClasses + "Zelkor.DSVudUr.1\\CLSID", "@");
    ASSERT_TRUE(classId);
    const std::string server = kClasses + "CLSID\\" + *classId + "\\InprocServer32";
    EXPECT_EQ(RegistryReadString(server, "@"), Library());
    EXPECT_EQ(RegistryReadString(server, "ThreadingModel"), "both");
    EXPECT_EQ(RegistryReadString(kClasses + "CLSID\\" + *classId + "\\Description", "@"),
              "Adds commands to Developer Studio which perform useful functions");
    // The second name must lead to the same class id as the first.
    EXPECT_EQ(RegistryReadString(kClasses + "VANTLE Developer Studio Add-in\\CLSID", "@"), classId);
}

TEST_F(DevHostRegisterTest, UnregisterRemovesThoseKeysAndOnlyThem)
{
    // Entries of another add-in and a DevHost setting, which have to survive unregistering.
    ASSERT_TRUE(RegistryWriteString(kClasses + "Other.AddIn.1\\CLSID", "@", "{00000000-0000-0000-0000-000000000001}"));
    ASSERT_TRUE(RegistryWriteString(kClasses + "CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32", "@",
                                    "/usr/lib/other.so"));
    ASSERT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER\\Software\\DevHost\\AddIns", "Zelkor.DSVudUr.1", 1));
    // Taken after the foreign entries are written, so it is the state that unregistering must
    // restore.
    std::string before = ReadFile(RegistryFilePath());

    ASSERT_EQ(RunDevHost({"--register", Library()}), 0) << output;
    // Without this check, a registration that wrote nothing would let the rest of the test pass.
    ASSERT_TRUE(RegistryKeyExists(kClasses + "Zelkor.DSVudUr.1"));
    ASSERT_EQ(RunDevHost({"--unregister", Library()}), 0) << output;
    EXPECT_NE(output.find("DllUnregisterServer"), std::string::npos) << output;

    EXPECT_FALSE(RegistryKeyExists(kClasses + "Zelkor.DSVudUr.1"));
    EXPECT_FALSE(RegistryKeyExists(kClasses + "VANTLE Developer Studio Add-in"));
    // Compares the whole file byte for byte, which also catches leftover empty keys or a changed
    // order.
    EXPECT_EQ(ReadFile(RegistryFilePath()), before);
}

TEST_F(DevHostRegisterTest, WhatCannotBeRegisteredEndsWithOne)
{
    WriteFile(folder / "libNotALibrary.so", "not a library");
    // A file that is no library, a missing one, one without the exports, and a command line
    // without its library, which fails in parsing before any load.
    const std::vector<std::string> failing[] = {
        {"--register", (folder / "libNotALibrary.so").string()},
        {"--register", (folder / "libMissing.so").string()},
        // A library without the four exports.
        {"--register", (ExecutableFolder() / "libplatform_testplugin.so").string()},
        {"--unregister", (folder / "libMissing.so").string()},
        {"--register"},
    };
    for (const std::vector<std::string> &arguments : failing) {
        EXPECT_EQ(RunDevHost(arguments), 1) << arguments.back();
        EXPECT_FALSE(output.empty()) << arguments.back();
    }
    // None of the failures may create the registry file, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(RegistryFilePath()));
}

TEST_F(DevHostRegisterTest, ARegistryThatCannotBeWrittenEndsWithOne)
{
    // The library itself is the good one here, so the failure can only come from storing the
    // entries.
    std::filesystem::create_directories(RegistryFilePath());  // a folder where the file should be
    EXPECT_EQ(RunDevHost({"--register", Library()}), 1);
    EXPECT_NE(output.find("failed"), std::string::npos) << output;
}
