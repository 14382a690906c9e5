// The run of the sync data layer: its user folder, its block and its table
// turn. The operations themselves are in Function.cpp (start, end, re-key),
// FunctionApply.cpp (the handheld's blocks) and FunctionSend.cpp (the PC's).
#include "sync/SyncRun.h"

#include "platform/userfolder.h"

#include <system_error>

namespace fs = std::filesystem;

bool MakeFolder(const fs::path &folder)
{
    std::error_code error;
    fs::create_directory(folder, error);
    // The answer rests on what is there now, so an existing folder counts as success and a plain
    // file of that name does not.
    return fs::is_directory(folder, error);
}

void SyncRun::SyncEnd()
{
    // The turn's result is dropped here; a caller that needs it must call EndTurn first.
    EndTurn();
    m_handedOut.fill(HandedOut{});
    m_userFolder.reset();
    FreeBlock();
}

void SyncRun::UseUserFolder(std::string folder)
{
    // The folder came in by value, so resetting m_userFolder cannot touch it, even when it was
    // copied from there.
    SyncEnd();
    m_userFolder = std::move(folder);
}

std::optional<fs::path> SyncRun::UserFolderPath() const
{
    if (!m_userFolder)
        return std::nullopt;
    return ::UserFolderPath(*m_userFolder);
}

std::optional<fs::path> SyncRun::ModuleFolder(uint16_t table) const
{
    const PIMModuleFiles *files = FindPIMModule(table);
    const std::optional<fs::path> user = UserFolderPath();
    if (!files || !user)
        return std::nullopt;
    return *user / files->pszFolder;
}

std::optional<fs::path> SyncRun::MakeModuleFolder(uint16_t table) const
{
    const std::optional<fs::path> user = UserFolderPath();
    const std::optional<fs::path> module = ModuleFolder(table);
    // The user folder comes first, because MakeFolder makes one level only.
    if (!module || !MakeFolder(*user) || !MakeFolder(*module))
        return std::nullopt;
    return module;
}

CallResult SyncRun::BeginTurn(uint16_t table, TableTurn *&turn)
{
    turn = nullptr;
    const PIMModuleFiles *files = FindPIMModule(table);
    if (!files || !UserFolderPath())
        return CallResult::Nothing;
    // Calls in a row for one table share its turn; only a change of table ends it.
    if (m_turn && m_turn->Table() == table) {
        turn = &*m_turn;
        return CallResult::Done;
    }
    // The old turn ends before the new folder is made, so after Failed no turn is open.
    EndTurn();
    const std::optional<fs::path> folder = MakeModuleFolder(table);
    if (!folder)
        return CallResult::Failed;
    turn = &m_turn.emplace(table, *files, *folder);
    return CallResult::Done;
}

CallResult SyncRun::EndTurn()
{
    if (!m_turn)
        return CallResult::Done;
    // The result is fetched before reset destroys the turn.
    const CallResult ended = m_turn->End();
    m_turn.reset();
    return ended;
}

CallResult SyncRun::EndTurnOnFailure(CallResult result)
{
    if (result == CallResult::Failed)
        EndTurn();
    return result;
}

void SyncRun::TakeBlock(std::vector<uint8_t> &&block, uint32_t *length)
{
    // The length is read from m_block, since block has been moved from.
    m_block = std::move(block);
    *length = uint32_t(m_block.size());
}

void SyncRun::FreeBlock()
{
    // Clearing would keep the capacity; swapping with an empty temporary releases it.
    std::vector<uint8_t>().swap(m_block);
}
