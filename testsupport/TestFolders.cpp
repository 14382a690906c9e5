/*
 * Points the process's environment into a temporary folder and puts it back on destruction from
 * values saved before the first change. PointPort remembers the ports named so far and rewrites
 * the whole registry file from them on each call, so earlier ports stay in it.
 */
#include "testsupport/TestFolders.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
const char *const kVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "ZELKOR_HOME"};
}

TestFolders::TestFolders()
{
    for (const char *name : kVariables) {
        const char *value = getenv(name);
        // nullopt marks a variable that was unset, which the destructor must unset again, not set
        // to an empty string.
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    for (const char *name : {"config", "data", "runtime"})
        fs::create_directory(m_top / name);
    fs::permissions(Runtime(), fs::perms::owner_all);
    setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
    setenv("XDG_DATA_HOME", (m_top / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    unsetenv("ZELKOR_HOME");
}

TestFolders::~TestFolders()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void TestFolders::PointPort(int index, const std::string &device)
{
    m_ports[index] = device;
    const fs::path file = Config() / "zelkor" / "registry.ini";
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::trunc);
    out << "[Ports]\n";
    for (const auto &[port, path] : m_ports)
        out << "COM" << port + 1 << "=" << path << "\n";
    if (!out.flush())
        throw std::runtime_error("cannot write the registry file");
    // Closed before the stamp is set, since a later write would replace it.
    out.close();
    // Readers keep the file's contents while its size and time stamp stay
    // the same: a rewrite within the same millisecond must still show.
    ++m_portWrites;
    // The second call stamps the file two seconds ahead of the clock, so back-to-back rewrites
    // still differ by about a second.
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(m_portWrites));
}
