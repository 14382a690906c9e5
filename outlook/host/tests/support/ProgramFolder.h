// A program folder of a test's own: copies of OutlookHost and
// liboutlookmodel.so, and of the libraries the test adds (an add-in, a
// libZLKOLTB.so of its own), so that the host and its add-ins load what lies
// beside them and nothing of the build tree. Copies, not links: what the
// test does to its folder never reaches the build.
#ifndef OUTLOOK_HOST_TESTS_SUPPORT_PROGRAMFOLDER_H
#define OUTLOOK_HOST_TESTS_SUPPORT_PROGRAMFOLDER_H

#include <filesystem>
#include <vector>

class ProgramFolder {
public:
    // Makes the folder with the host and the model in it. Throws
    // std::filesystem::filesystem_error when it cannot.
    explicit ProgramFolder(std::filesystem::path folder);

    const std::filesystem::path &path() const { return m_folder; }
    std::filesystem::path Host() const { return m_folder / "OutlookHost"; }

    // Copies a library (or program) into the folder under its own name.
    void Add(const std::filesystem::path &file);

private:
    std::filesystem::path m_folder;
};

// The build's files that tests lay out.
std::filesystem::path BuiltOutlookHost();
std::filesystem::path BuiltOutlookModel();

#endif
