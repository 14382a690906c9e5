// A test's own configuration, data and run-time folders. XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR point into a fresh temporary folder and
// ZELKOR_HOME is unset, so no test touches the real user's settings, data or
// locks; the data folder is then <data>/zelkor. The environment is put back
// as it was when the object goes.
#ifndef TESTSUPPORT_TESTFOLDERS_H
#define TESTSUPPORT_TESTFOLDERS_H

#include "testsupport/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

class TestFolders {
public:
    TestFolders();
    ~TestFolders();
    TestFolders(const TestFolders &) = delete;
    TestFolders &operator=(const TestFolders &) = delete;

    // The temporary folder that holds config/, data/ and runtime/.
    const std::filesystem::path &path() const { return m_top.path(); }
    std::filesystem::path operator/(const std::string &name) const { return m_top / name; }
    std::filesystem::path Config() const { return m_top / "config"; }
    std::filesystem::path Runtime() const { return m_top / "runtime"; }
    // The programs' data folder under the default rule (not made here).
    std::filesystem::path DataFolder() const { return m_top / "data" / "zelkor"; }

    // Names a device for COM(index + 1) in the registry file's [Ports].
    // Throws std::runtime_error when the file cannot be written.
    void PointPort(int index, const std::string &device);

private:
    TempFolder m_top;
    std::map<std::string, std::optional<std::string>> m_saved;
    std::map<int, std::string> m_ports;
    int m_portWrites = 0;
};

// A GoogleTest fixture with its own folders, as `folder`.
class UserFoldersTest : public ::testing::Test {
protected:
    TestFolders folder;
};

#endif
