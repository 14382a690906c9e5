// The string table.
#include "sdk/build/vudur/VantleStrings.h"

namespace {

struct StringEntry {
    int id;
    const char *text;
};

const StringEntry kStrings[] = {
    {STRING_CLASS_DESCRIPTION, "Zelkor Developer Studio Add-in"},
    {STRING_DESCRIPTION, "Adds commands to Developer Studio which perform useful functions"},
    // A command's texts after its name: button text, status tip, tool tip.
    {STRING_BUILD_COMMAND, "\nBuildCommand\nBuild Zelkor Project\nBuild Zelkor Project"},
    {STRING_STOP_BUILD_COMMAND, "\nStopBuildCommand\nStop Build Zelkor Project\nStop Build  Zelkor Project"},
    // Lines of a project file: the group of the handheld applications, a
    // group's start and end, a file of a group.
    {STRING_APPLICATIONS_GROUP, "# Begin Group \"Applications\""},
    {STRING_BEGIN_GROUP, "# Begin Group"},
    {STRING_END_GROUP, "# End Group"},
    {STRING_SOURCE, "SOURCE="},
    // Where the SDK installs its cross tool chain.
    {STRING_DEFAULT_ROOT_PATH, "/opt/zlkgsdk"},
    {STRING_DEFAULT_LIB_PATH, "/opt/zlkgsdk/zelkor/m68k-zelkor-coff/lib"},
    {STRING_DEFAULT_LIB_CC_PATH, "/opt/zlkgsdk/zelkor/lib/gcc-lib/m68k-zelkor-coff/2.96"},
    {STRING_DEFAULT_INCLUDE_PATH, "/opt/zlkgsdk/usr/include"},
    {STRING_TOOL_PATHS_KEY, ".DEFAULT\\Software\\ZelkorComponent"},
};

} // namespace

const char *VantleString(int id)
{
    for (const StringEntry &entry : kStrings)
        if (entry.id == id)
            return entry.text;
    return "";
}
