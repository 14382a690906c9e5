// A GoogleTest fixture for tests that run OutlookHost: a store of the test's
// own (TestStore, its registry file naming the store), a program folder
// (ProgramFolder) the test fills with the libraries it needs, and the host
// started from there with its standard error in a file.
#ifndef OUTLOOK_HOST_TESTS_SUPPORT_HOSTFIXTURE_H
#define OUTLOOK_HOST_TESTS_SUPPORT_HOSTFIXTURE_H

#include "outlook/host/tests/support/OutlookHostProcess.h"
#include "outlook/host/tests/support/ProgramFolder.h"
#include "outlook/model/tests/support/TestStore.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The lines a file holds now (none when it cannot be read).
std::vector<std::string> FileLines(const std::filesystem::path &file);

// A file that a test library appends lines to (a recording SetTable, a
// recording add-in): the lines that came since the last look.
class RecordFile {
public:
    explicit RecordFile(std::filesystem::path file) : m_file(std::move(file)) {}
    const std::filesystem::path &path() const { return m_file; }
    std::vector<std::string> TakeNew();

private:
    std::filesystem::path m_file;
    size_t m_seen = 0;
};

class HostFixture : public ::testing::Test {
protected:
    // Starts the host with the arguments and waits until it says it is
    // ready; the test fails when it does not.
    OutlookHostProcess &StartHost(const std::vector<std::string> &args = {});
    // Waits until the host has raised the events of every change so far.
    void Settle();
    // What the host (and its add-ins) wrote on standard error.
    std::string Errors() const;

    TestStore store;
    ProgramFolder programs{store.folders() / "programs"};
    std::filesystem::path errorFile = store.folders() / "host-errors.txt";
    std::unique_ptr<OutlookHostProcess> host;
};

#endif
