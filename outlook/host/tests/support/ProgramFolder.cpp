/*
 * Lays out a test's program folder by making it and copying in the host and model that
 * OUTLOOKHOST_PATH and OUTLOOKMODEL_PATH name, overwriting copies already there.
 */
#include "outlook/host/tests/support/ProgramFolder.h"

ProgramFolder::ProgramFolder(std::filesystem::path folder) : m_folder(std::move(folder))
{
    std::filesystem::create_directories(m_folder);
    Add(BuiltOutlookHost());
    Add(BuiltOutlookModel());
}

void ProgramFolder::Add(const std::filesystem::path &file)
{
    std::filesystem::copy_file(file, m_folder / file.filename(), std::filesystem::copy_options::overwrite_existing);
}

std::filesystem::path BuiltOutlookHost()
{
    return OUTLOOKHOST_PATH;
}

std::filesystem::path BuiltOutlookModel()
{
    return OUTLOOKMODEL_PATH;
}
