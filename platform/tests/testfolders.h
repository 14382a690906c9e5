// Test helpers: the XDG folders of the process pointed into a fresh temporary
// folder per test, so no test touches the real user's files or locks.
#ifndef PLATFORM_TESTS_TESTFOLDERS_H
#define PLATFORM_TESTS_TESTFOLDERS_H

#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

// Each test gets its own configuration, data and run-time folders.
class UserFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"config", "data", "runtime"})
            std::filesystem::create_directory(folder.path() / name);
        std::filesystem::permissions(folder.path() / "runtime", std::filesystem::perms::owner_all);
        setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder.path() / "runtime").c_str(), 1);
        unsetenv("ZELKOR_HOME");
    }

    TempFolder folder;
};

#endif
