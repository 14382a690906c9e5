// The tool paths in the registry.
#include "sdk/build/vudur/ToolPaths.h"

#include "platform/registry.h"
#include "sdk/build/vudur/VantleStrings.h"


// The row order is the index order of ToolPaths: loading, storing, the Setup dialog and the
// messages all pair row and path by index. A label must keep its " :", where FieldName cuts it.
const ToolPathField TOOL_PATH_FIELDS[TOOL_PATH_COUNT] = {
    {"BinPath", STRING_DEFAULT_ROOT_PATH, "Root Path :", 1007, 1001},
    {"LibPath", STRING_DEFAULT_LIB_PATH, "Lib Path :", 1008, 1002},
    {"LibCcPath", STRING_DEFAULT_LIB_CC_PATH, "LibCc Path :", 1009, 1003},
    {"IncludePath", STRING_DEFAULT_INCLUDE_PATH, "Include Path :", 1010, 1004},
};

namespace {

// Characters that end a word or start a comment, a variable, a command
// substitution, a redirection or a subshell in make's or the shell's reading.
constexpr const char *kUnsafeCharacters = " \t\n\v\f\r\"'`#$;&|<>()";

// The label without its " :".
std::string FieldName(int index)
{
    std::string label = TOOL_PATH_FIELDS[index].label;
    // "Lib Path :" gives "Lib Path"; a label without " :" would come back whole.
    return label.substr(0, label.find(" :"));
}

} // namespace

std::string ToolPathsKey()
{
    return std::string("HKEY_USERS\\") + VantleString(STRING_TOOL_PATHS_KEY);
}

ToolPaths LoadToolPaths()
{
    const std::string key = ToolPathsKey();
    ToolPaths paths;
    for (int index = 0; index < TOOL_PATH_COUNT; ++index) {
        const ToolPathField &field = TOOL_PATH_FIELDS[index];
        if (std::optional<std::string> value = RegistryReadString(key, field.valueName)) {
            paths[index] = *value;
        } else {
            // A missing value gets its default, which is also written back so that the registry
            // holds it from then on. The result of that write is not looked at: the default
            // applies either way.
            paths[index] = VantleString(field.defaultStringId);
            RegistryWriteString(key, field.valueName, paths[index]);
        }
    }
    return paths;
}

bool StoreToolPaths(const ToolPaths &paths)
{
    const std::string key = ToolPathsKey();
    // Stops at the first failed write, so after false the paths before it may already be stored.
    for (int index = 0; index < TOOL_PATH_COUNT; ++index)
        if (!RegistryWriteString(key, TOOL_PATH_FIELDS[index].valueName, paths[index]))
            return false;
    return true;
}

bool IsSafeToolPath(std::string_view path)
{
    // A backslash is not among the characters, since PathLine turns it into / when the makefile is
    // written. An empty path passes.
    return path.find_first_of(kUnsafeCharacters) == std::string_view::npos;
}

// The index fits TOOL_PATH_FIELDS and the dialog's edits alike: it picks the name in the message
// and the edit that gets the focus.
std::optional<int> FirstUnsafeToolPath(const ToolPaths &paths)
{
    for (int index = 0; index < TOOL_PATH_COUNT; ++index)
        if (!IsSafeToolPath(paths[index]))
            return index;
    return std::nullopt;
}

std::string UnsafeToolPathMessage(int index)
{
    return "The " + FieldName(index) +
           " holds white space, a quote, a backquote or one of # $ ; & | < > ( ), which make and the shell "
           "would read as part of the build commands. Please choose a folder whose path holds none of them.";
}
