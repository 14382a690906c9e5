/*
 * Starts OutlookHost for a test and reads back what it and its add-ins left in files, each read
 * anew from its start on every call.
 */
#include "outlook/host/tests/support/HostFixture.h"

#include "outlook/model/Store.h"

#include <fstream>

std::vector<std::string> FileLines(const std::filesystem::path &file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> RecordFile::TakeNew()
{
    std::vector<std::string> lines = FileLines(m_file);
    // The bound keeps the range valid if the file has become shorter than at the last look; then
    // nothing counts as new.
    std::vector<std::string> added(lines.begin() + std::min(m_seen, lines.size()), lines.end());
    m_seen = lines.size();
    return added;
}

OutlookHostProcess &HostFixture::StartHost(const std::vector<std::string> &args)
{
    host = std::make_unique<OutlookHostProcess>(programs.Host(), args, errorFile);
    EXPECT_TRUE(host->WaitUntilReady()) << Errors();
    return *host;
}

void HostFixture::Settle()
{
    EXPECT_TRUE(Outlook::SettleHost(store.path())) << "the host did not answer its fence";
}

std::string HostFixture::Errors() const
{
    return FileContents(errorFile);
}
