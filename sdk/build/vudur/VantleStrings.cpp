// The string table.
#include "sdk/build/vudur/VantleStrings.h"

namespace {

struct StringEntry {
    int id;
    const char *text;
};

const StringEntry g_strings[] = {
    {kStringClassDescription, "Zelkor Developer Studio Add-in"},
    {kStringDescription, "Adds commands to Developer Studio which perform useful functions"},
    // A command's texts after its name: button text, status tip, tool tip.
    {kStringBuildCommand, "\nBuildCommand\nBuild Zelkor Project\nBuild Zelkor Project"},
    {kStringStopBuildCommand, "\nStopBuildCommand\nStop Build Zelkor Project\nStop Build  Zelkor Project"},
    // Lines of a project file: the group of the handheld applications, a
    // group's start and end, a file of a group.
    {kStringApplicationsGroup, "# Begin Group \"Applications\""},
    {kStringBeginGroup, "# Begin Group"},
    {kStringEndGroup, "# End Group"},
    {kStringSource, "SOURCE="},
    // Where the SDK installs its cross tool chain.
    {kStringDefaultRootPath, "/opt/zlkgsdk"},
    {kStringDefaultLibPath, "/opt/zlkgsdk/zelkor/m68k-zelkor-coff/lib"},
    {kStringDefaultLibCcPath, "/opt/zlkgsdk/zelkor/lib/gcc-lib/m68k-zelkor-coff/2.96"},
    {kStringDefaultIncludePath, "/opt/zlkgsdk/usr/include"},
    {kStringToolPathsKey, ".DEFAULT\\Software\\ZelkorComponent"},
};

} // namespace

const char *VantleString(int id)
{
    for (const StringEntry &entry : g_strings)
        if (entry.id == id)
            return entry.text;
    return "";
}
