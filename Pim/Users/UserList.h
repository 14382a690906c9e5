// The user list Users.dm in the data folder, without its dialogs: one row
// per desktop user with the user's name and data folder, both code page 936
// as the handheld's texts are. The users dialog, the desktop's start-up and
// the sync program's user mapping all work through this unit.
//
// A UserList is one use of the file: Open builds Users.ndx afresh on the
// name and opens the list with it; Close (or the destructor) closes the
// list, deletes Users.ndx and ends the engine use. The desktop and the sync
// program share the file and neither locks it, so a use lasts only as long
// as its work, never while a person is asked something.
//
// Results: bool or std::optional; the callers report failures. A stored
// folder becomes a path only through platform/userfolder.h. No Qt; one
// thread (the engine's rule).
#ifndef PIM_USERS_USERLIST_H
#define PIM_USERS_USERLIST_H

#include "Pim/Data/DMSession.h"
#include "dm/dm.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char USERS_DM_NAME[] = "Users.dm";
inline constexpr char USERS_NDX_NAME[] = "Users.ndx";

enum UserField : WORD { USER_NAME_FIELD = 0, USER_PATH_FIELD = 1 };

// Field sizes with the terminating NUL, which is stored too.
inline constexpr std::size_t USER_NAME_SIZE = 20;
inline constexpr std::size_t USER_PATH_SIZE = 24;
inline constexpr std::size_t USER_NAME_MAX = USER_NAME_SIZE - 1;

inline constexpr DMField UserDMField[] = {
    {"Name", DM_FIELD_TYPE_CHAR, USER_NAME_SIZE},
    {"Path", DM_FIELD_TYPE_CHAR, USER_PATH_SIZE},
};

struct UserRow {
    std::string name;    // as stored
    std::string folder;  // as stored
    // Where the folder lies; nothing when the stored name may not become a
    // folder or the row has no user name (the file is outside input: a
    // damaged or foreign list).
    std::optional<std::filesystem::path> path;
};

class UserList {
public:
    // Opens the list of the data folder, creating Users.dm when it is
    // missing. False when there is no data folder or the engine refuses the
    // file (damaged, or out of step with its data file); nothing then stays
    // open and no Users.ndx is left.
    bool Open();
    void Close();
    bool IsOpen() const { return m_session.IsOpen(); }

    WORD Count() const;
    // Every name in name order; a name's place here is its list position.
    std::vector<std::string> Names();
    // The list position of a listed name.
    std::optional<long> PositionOf(std::string_view name);
    // The row at a list position, which becomes the current row.
    std::optional<UserRow> RowAt(long position);
    // The row of a listed name, which becomes the current row.
    std::optional<UserRow> Find(std::string_view name);

    // Whether a new user may not be called name: the name is listed (names
    // are compared on their first 16 bytes, as the index keys are), or a
    // folder of that name lies in the data folder.
    bool NameTaken(std::string_view name);
    // Appends a user (name and folder stored with their NULs, cut to their
    // fields) and stores the row.
    bool Append(std::string_view name, std::string_view folder);
    // Deletes the current row and gives its space back.
    bool DeleteCurrent();

private:
    std::optional<UserRow> CurrentRow();

    DMSession m_session;
};

// The first free folder name for a new user called name: the name itself,
// else name_0 to name_<lastNumber>, each only where it fits the Path field
// and may be a folder name. Anything of that name in the data folder takes
// it, a file such as Users.dm too. Nothing when every one is taken. The
// desktop tries up to 999, the sync program up to 998.
std::optional<std::string> FreeUserFolder(std::string_view name, int lastNumber = 999);

#endif
