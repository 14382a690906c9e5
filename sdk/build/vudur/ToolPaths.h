// The four folders of the handheld SDK the build needs: the tool chain's
// root, the folder of the start-up object, C library and linker script, the
// folder of the compiler's support library, and the include folder. They
// are kept in the registry under HKEY_USERS\.DEFAULT\Software\ZelkorComponent
// and go into every makefile, where make and the shell read them: a path that
// would change what they run is refused (IsSafeToolPath).
#ifndef SDK_BUILD_VUDUR_TOOLPATHS_H
#define SDK_BUILD_VUDUR_TOOLPATHS_H

#include <array>
#include <optional>
#include <string>
#include <string_view>

enum ToolPathIndex { ROOT_PATH, LIB_PATH, LIB_CC_PATH, INCLUDE_PATH, TOOL_PATH_COUNT };

using ToolPaths = std::array<std::string, TOOL_PATH_COUNT>;

struct ToolPathField {
    const char *valueName;  // its value in the registry key
    int defaultStringId;    // its default in the string table
    const char *label;      // its label in the Setup dialog
    int editId;             // its edit in the Setup dialog
    int browseId;           // its "..." button in the Setup dialog
};

// By ToolPathIndex.
extern const ToolPathField TOOL_PATH_FIELDS[TOOL_PATH_COUNT];

// "HKEY_USERS\.DEFAULT\Software\ZelkorComponent"
std::string ToolPathsKey();

// The four settings. A value the key lacks (all four when the key is
// missing) takes its default, which is written into the key; a failed write
// is not reported: the default holds for this use.
ToolPaths LoadToolPaths();

// Writes the four values; false when the registry cannot be written.
bool StoreToolPaths(const ToolPaths &paths);

// Whether make and the shell take the path as one plain word: no white
// space, no quote or backquote, none of # $ ; & | < > ( ).
bool IsSafeToolPath(std::string_view path);

// The index of the first path that is not safe, if any.
std::optional<int> FirstUnsafeToolPath(const ToolPaths &paths);

// Why the path of that index is refused, naming its field.
std::string UnsafeToolPathMessage(int index);

#endif
