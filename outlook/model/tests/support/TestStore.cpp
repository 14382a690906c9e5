#include "outlook/model/tests/support/TestStore.h"

#include "outlook/model/Application.h"
#include "outlook/model/Store.h"
#include "platform/registry.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

TestStore::TestStore(const std::string &userNameUtf8) : m_store(m_folders / "store")
{
    Outlook::CreateStore(m_store, userNameUtf8);
    if (!RegistryWriteString(Outlook::OUTLOOK_APP_PATHS_KEY, Outlook::OUTLOOK_APP_PATHS_VALUE, m_store.string()))
        throw std::runtime_error("cannot write the test's registry file");
}

std::filesystem::path TestStore::Folder(int folderNumber) const
{
    return m_store / Outlook::FindStoreFolder(folderNumber)->directory;
}

std::shared_ptr<Outlook::Application> TestStore::Open() const
{
    return Outlook::Application::Create();
}

std::filesystem::path TestStore::Plant(int folderNumber, const std::string &fileName, const std::string &bytes)
{
    const std::filesystem::path file = Folder(folderNumber) / fileName;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot plant " + file.string());
    m_planted[file] = bytes;
    return file;
}

bool TestStore::Untouched(const std::filesystem::path &file) const
{
    auto planted = m_planted.find(file);
    return planted != m_planted.end() && FileContents(file) == planted->second;
}

std::vector<std::filesystem::path> TestStore::WrittenIcsFiles() const
{
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_store))
        if (entry.is_regular_file() && entry.path().extension() == ".ics" && !Untouched(entry.path()))
            files.push_back(entry.path());
    return files;
}

ProgramRun RunIcsCheck(const std::vector<std::filesystem::path> &files)
{
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(OUTLOOK_MODEL_TESTS_DIR) + "/support/ics_check.py"};
    for (const std::filesystem::path &file : files)
        argv.push_back(file.string());
    return RunProgram(argv, std::filesystem::temp_directory_path());
}

std::string FileContents(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> UnfoldedLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

void StoreTest::TearDown()
{
    const std::vector<std::filesystem::path> files = store.WrittenIcsFiles();
    if (files.empty())
        return;
    ProgramRun check = RunIcsCheck(files);
    EXPECT_EQ(check.exitCode, 0) << "python3-icalendar on the store's .ics files:\n" << check.output;
}
