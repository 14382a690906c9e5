// The user list Users.dm.
#include "Pim/Users/UserList.h"

#include "platform/datafolder.h"
#include "platform/userfolder.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// A key for the name index: the name with its NUL, so only whole names match.
long SearchName(DMCS *list, std::string_view name)
{
    const std::string key(name);
    return DMSearchFirst(list, key.c_str(), long(key.size() + 1));
}

} // namespace

bool UserList::Open()
{
    const fs::path data = DataFolder();
    if (data.empty())
        return false;
    return m_session.Open(data / USERS_DM_NAME, {{data / USERS_NDX_NAME, {USER_NAME_FIELD}}}, UserDMField) ==
           DMOpenResult::Opened;
}

void UserList::Close()
{
    m_session.Close();
}

WORD UserList::Count() const
{
    return DMGetRecordCount(m_session.Handle());
}

std::vector<std::string> UserList::Names()
{
    std::vector<std::string> names;
    const WORD count = Count();
    if (count == 0 || DMSeekWithNDX(m_session.Handle(), 0, DMSEEK_SET) < 0)
        return names;
    for (WORD i = 0; i < count; ++i) {
        names.push_back(ReadCp936Field(m_session.Handle(), USER_NAME_FIELD).value_or(std::string()));
        if (i + 1 < count && DMNextWithNDX(m_session.Handle()) < 0)
            break;
    }
    return names;
}

std::optional<long> UserList::PositionOf(std::string_view name)
{
    const long record = SearchName(m_session.Handle(), name);
    const long position = record >= 0 ? DMGetNDXPosition(m_session.Handle(), record) : -1;
    if (position < 0)
        return std::nullopt;
    return position;
}

std::optional<UserRow> UserList::RowAt(long position)
{
    if (DMSeekWithNDX(m_session.Handle(), position, DMSEEK_SET) < 0)
        return std::nullopt;
    return CurrentRow();
}

std::optional<UserRow> UserList::Find(std::string_view name)
{
    const long record = SearchName(m_session.Handle(), name);
    if (record < 0 || DMSeek(m_session.Handle(), record, DMSEEK_SET) < 0)
        return std::nullopt;
    return CurrentRow();
}

std::optional<UserRow> UserList::CurrentRow()
{
    std::optional<std::string> name = ReadCp936Field(m_session.Handle(), USER_NAME_FIELD);
    std::optional<std::string> folder = ReadCp936Field(m_session.Handle(), USER_PATH_FIELD);
    if (!name || !folder)
        return std::nullopt;
    UserRow row{*name, *folder, std::nullopt};
    // A field filled to its end without a NUL holds no usable folder name;
    // a row without a name is no user (a damaged list), and its folder,
    // which may be anyone's, is neither used nor removed.
    if (!row.name.empty() && row.folder.size() <= USER_FOLDER_NAME_MAX)
        row.path = UserFolderPath(row.folder);
    return row;
}

bool UserList::NameTaken(std::string_view name)
{
    if (SearchName(m_session.Handle(), name) >= 0)
        return true;
    std::optional<fs::path> folder = UserFolderPath(name);
    std::error_code error;
    return folder && fs::is_directory(*folder, error);
}

bool UserList::Append(std::string_view name, std::string_view folder)
{
    DMCS *list = m_session.Handle();
    // A row that is not flushed is dropped when the list is closed.
    return DMAppend(list) >= 0 && WriteCp936Field(list, USER_NAME_FIELD, name) &&
           WriteCp936Field(list, USER_PATH_FIELD, folder) && DMFlush(list) >= 0;
}

bool UserList::DeleteCurrent()
{
    if (DMDelete(m_session.Handle()) < 0)
        return false;
    DMPack(m_session.Handle());  // only gives space back; the row is gone either way
    return true;
}

std::optional<std::string> FreeUserFolder(std::string_view name, int lastNumber)
{
    for (int n = -1; n <= lastNumber; ++n) {
        const std::string folder = n < 0 ? std::string(name) : std::string(name) + "_" + std::to_string(n);
        std::optional<fs::path> path = UserFolderPath(folder);
        if (!path || folder.size() > USER_FOLDER_NAME_MAX)
            continue;
        std::error_code error;
        if (fs::symlink_status(*path, error).type() == fs::file_type::not_found)
            return folder;
    }
    return std::nullopt;
}
