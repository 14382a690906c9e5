/*
 * Tests loading a shared library by bare name from the folder of the running program and looking
 * up its exports. Failures are expected as a state of the SuiteLibrary object, with a text in
 * Error(), and not as exceptions. The tests need the plugin library to be built beside the test
 * program.
 */
#include "platform/suitelibrary.h"
#include "testsupport/TestFolders.h"

#include <fstream>

TEST(SuiteLibraryTest, ExecutableFolderIsWhereThisProgramLies)
{
    // The test knows its own program's file name, so finding it there proves the folder is right.
    EXPECT_TRUE(std::filesystem::exists(ExecutableFolder() / "platform_suitelibrary_test"));
}

TEST(SuiteLibraryTest, LoadsALibraryBesideTheProgramAndFindsItsExport)
{
    SuiteLibrary library("platform_testplugin");
    ASSERT_TRUE(library.Loaded()) << library.Error();
    // The template argument is the function pointer type to call through; it has to match
    // PluginAnswer, which takes nothing and returns 42.
    auto answer = library.Export<int (*)()>("PluginAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST(SuiteLibraryTest, MissingExportIsAClearFailure)
{
    SuiteLibrary library("platform_testplugin");
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(library.Symbol("NoSuchExport"), nullptr);
    EXPECT_NE(library.Error().find("NoSuchExport"), std::string::npos);
}

TEST(SuiteLibraryTest, MissingLibraryIsAClearFailure)
{
    SuiteLibrary library("NoSuchLibrary");
    EXPECT_FALSE(library.Loaded());
    EXPECT_NE(library.Error().find("libNoSuchLibrary.so"), std::string::npos);
    EXPECT_EQ(library.Symbol("PluginAnswer"), nullptr);
}

TEST(SuiteLibraryTest, NeverLoadsFromTheCurrentFolder)
{
    TempFolder folder;
    // A real, loadable library under a name found only in the current folder: a failed load can
    // then only mean that this folder was not searched.
    std::filesystem::copy_file(ExecutableFolder() / "libplatform_testplugin.so", folder.path() / "libCurrentFolderOnly.so");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    SuiteLibrary library("CurrentFolderOnly");
    // The current folder belongs to the whole process, so it is put back before the temporary
    // folder goes away.
    std::filesystem::current_path(before);
    EXPECT_FALSE(library.Loaded());
}

TEST(SuiteLibraryTest, NamesWithAPathAreRefused)
{
    for (const char *name : {"", "../bin/platform_testplugin", "/tmp/x"}) {
        SuiteLibrary library(name);
        EXPECT_FALSE(library.Loaded()) << name;
        EXPECT_FALSE(library.Error().empty());
    }
}
