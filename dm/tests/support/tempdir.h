// A fresh temporary folder per test, removed with everything in it afterwards.
#ifndef DM_TESTS_TEMPDIR_H
#define DM_TESTS_TEMPDIR_H

#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // Path of a file inside the folder, as the engine takes it.
    std::string file(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

#endif
