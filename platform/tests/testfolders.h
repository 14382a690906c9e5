// Test helpers: a fresh temporary folder per test, and the XDG folders of the
// process pointed into it so no test touches the real user's files or locks.
#ifndef PLATFORM_TESTS_TESTFOLDERS_H
#define PLATFORM_TESTS_TESTFOLDERS_H

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <gtest/gtest.h>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelkor-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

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
