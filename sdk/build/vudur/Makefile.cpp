// Writing and reading back the makefile.
#include "sdk/build/vudur/Makefile.h"

#include "platform/replacefile.h"
#include "sdk/build/vudur/ApplicationOptions.h"
#include "sdk/build/vudur/LanguageDefine.h"
#include "sdk/build/vudur/TextLines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The settings lines the read-back takes, each by its first text found in
// this order. PROJECT and APPID are bare; the others stand between quotes.
const struct {
    // Serves as the search text and, for a bare value, as the length to cut off, so it must match
    // the spacing around = that MakefileLines writes.
    const char *text;
    int field;
    // True takes what stands between the quotes, false takes the rest of the line after the text.
    bool quoted;
} kSettingLines[] = {
    {"PROJECT = ", PROJECT_FIELD, false}, {"APPID = ", APP_ID_FIELD, false},
    {"FILENAME = ", FILE_NAME_FIELD, true}, {"APPNAME = ", APP_NAME_FIELD, true},
    {"VERSION = ", VERSION_FIELD, true},  {"COMMENT = ", COMMENT_FIELD, true},
    {"GROUP = ", GROUP_FIELD, true},
};

// The settings lie within the first lines.
constexpr std::size_t kSettingsLineCount = 25;

// The rules after the paths. The two variants differ in the builder and in
// its last two arguments, the colour icons: those two lines are completed
// where the table holds their start.
constexpr const char *kBuilderLine = "BUILDZLK = ";
// The builder gets these by position, so their order matters. MakefileLines appends the two colour
// icons after $(GROUP).
constexpr const char *kBuilderArgumentsLine =
    "ZLKFLAGS = $(PROJECT).coff $(PROJECT).ary $(PROJECT).zlk $(FILENAME) $(APPNAME) $(VERSION) $(DATE) "
    "$(COMMENT) $(LANGUAGE) $(SCRNWIDTH) $(SCRNHEIGHT) $(SMALLICON) $(LARGEICON) $(CPU) $(GROUP)";
// MakefileLines recognises the two builder entries by their address, not their text, so they must
// stay the named constants: an equal literal written here could be copied without its ending.
// Command lines start with a tab, as make requires.
const char *const kRules[] = {
    "",
    "# BIN",
    "CC = $(ROOTPATH)/zelkor/bin/m68k-zelkor-coff-gcc",
    "AS = $(ROOTPATH)/zelkor/bin/m68k-zelkor-coff-as",
    "LD = $(ROOTPATH)/zelkor/bin/m68k-zelkor-coff-ld",
    kBuilderLine,
    "RM = $(ROOTPATH)/bin/rm",
    "",
    "# Options",
    "GNU_ENV = -D_GNU_ENV",
    "MACHINE = -mPIC -m68000",
    "",
    "# Flags",
    "CCFLAGS = $(DEBUG) $(INCLUDES) $(GNU_ENV) $(MACHINE) $(LANG)",
    "LDFLAGS = -T $(LIBPATH)/ldscript.dat",
    "LDFLAGS2 = -d -r -T $(LIBPATH)/ldscript.dat",
    kBuilderArgumentsLine,
    "",
    "# Library List",
    "CRT0 = $(LIBPATH)/crt0.o",
    "LIBS = $(LIBPATH)/libc.a $(LIBGCCPATH)/libgcc.a",
    "",
    "# Rules Begin",
    "# All",
    "all: $(PROJECT).zlk",
    "",
    ".c.o:",
    "\t$(CC) $(CCFLAGS) -c $<",
    "",
    "$(PROJECT).coff: $(OBJS)",
    "\t$(LD) $(LDFLAGS) -o $@ $(CRT0) $(OBJS) $(LIBS)",
    "\t$(LD) $(LDFLAGS2) -o $@ $(CRT0) $(OBJS) $(LIBS)",
    "",
    "$(PROJECT).zlk: $(PROJECT).coff",
    "\t$(BUILDZLK) $(ZLKFLAGS)",
    "",
    "# Clean",
    "clean:",
    "\trm -f $(OBJS) $(PROJECT).ary $(PROJECT).zlk $(PROJECT).coff",
    "",
};

// The value goes in unescaped, which is why RefusedContent tests values before anything is
// written. TextBetweenQuotes undoes this on reading back.
std::string Quoted(const std::string &value)
{
    return "\"" + value + "\"";
}

// The text to find must not be empty: it would be found at every position and the loop would not
// end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Tool paths are written as they stand; one written on Windows still reads.
std::string PathLine(const char *text, const std::string &path)
{
    std::string line = text + path;
    // The shell takes a backslash as an escape. C:\sdk\lib becomes C:/sdk/lib.
    std::replace(line.begin(), line.end(), '\\', '/');
    return line;
}

// Why the makefile must not be written, or empty.
std::string RefusedContent(const ApplicationRecord &record, const MakefileSettings &settings)
{
    // The checks run in turn and the first that fails gives the message, so the user hears of one
    // problem at a time.
    if (std::optional<int> unsafe = FirstUnsafeToolPath(settings.toolPaths))
        return UnsafeToolPathMessage(*unsafe);
    if (record[NAME_FIELD].find('/') != std::string::npos)
        return "The application's name holds a /, which would put its makefile outside its folder.";
    // The system would end the path at a zero byte and write another file.
    if (MakefilePath(record).find('\0') != std::string::npos)
        return "The application's name or folder holds a zero byte.";
    // The result is an index into OPTION_FIELDS, not a field number of the record.
    if (std::optional<int> refused = FirstRefusedOption(record)) {
        const OptionField &option = OPTION_FIELDS[*refused];
        return RefusedValueMessage(option.name, option.rule) + " Please change it in the application's Options.";
    }
    // The icon names come from the project scan, not from the Options dialog, so they are tested
    // here. The colour icons are tested even when settings.color is false.
    const struct {
        int field;
        const char *what;
    } icons[] = {{SMALL_ICON_FIELD, "small icon's file name"},
                 {LARGE_ICON_FIELD, "large icon's file name"},
                 {SMALL_COLOR_ICON_FIELD, "small colour icon's file name"},
                 {LARGE_COLOR_ICON_FIELD, "large colour icon's file name"}};
    for (const auto &icon : icons)
        if (!FollowsRule(ValueRule::Quoted, record[icon.field]))
            return RefusedValueMessage(icon.what, ValueRule::Quoted);
    // The project scan puts a space before each name, so " a.c b.c" is taken apart into an empty
    // word, a.c and b.c.
    std::string_view sources = record[SOURCES_FIELD];
    while (!sources.empty()) {
        // Without a further space find gives npos, and the minimum makes the last word run to the
        // end.
        std::size_t end = std::min(sources.find(' '), sources.size());
        if (!FollowsRule(ValueRule::Word, sources.substr(0, end)))
            return RefusedValueMessage("source file " + std::string(sources.substr(0, end)), ValueRule::Word);
        // Drops the word and its space. The last word has no space behind it: for "b.c" end is 3,
        // and the minimum removes 3 characters rather than 4, which would go past the end.
        sources.remove_prefix(std::min(end + 1, sources.size()));
    }
    return {};
}

} // namespace

// The parts are joined without a separator, so a folder must already end in /, as the project scan
// leaves it.
std::string MakefilePath(const ApplicationRecord &record)
{
    return record[DIRECTORY_FIELD] + record[NAME_FIELD] + ".mak";
}

std::string TodayForMakefile()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[48];  // room for any int the fields could hold
    // tm_year counts from 1900 and tm_mon from 0, so 124, 0 and 5 give 2024/01/05.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

void ReadMakefileSettings(ApplicationRecord &record)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(MakefilePath(record), lines, kSettingsLineCount)) {
        SetApplicationDefaults(record);
        return;
    }
    for (const std::string &line : lines) {
        for (const auto &setting : kSettingLines) {
            if (line.find(setting.text) == std::string::npos)
                continue;
            // A bare value is cut by length from the start of the line: "PROJECT = demo" loses 10
            // characters and leaves demo. If a setting occurs on several lines, the last one
            // stays.
            record[setting.field] = setting.quoted ? TextBetweenQuotes(line) : line.substr(std::strlen(setting.text));
            break;
        }
    }
}

// A filled PROJECT marks the record as loaded, so later calls do not overwrite values changed in
// memory with those of the file.
void LoadApplicationSettings(ApplicationRecord &record)
{
    if (record[PROJECT_FIELD].empty())
        ReadMakefileSettings(record);
}

// Tests nothing itself; WriteMakefile calls RefusedContent first. The names and spacing of the
// settings lines must agree with kSettingLines, or the read-back misses them.
std::vector<std::string> MakefileLines(const ApplicationRecord &record, const MakefileSettings &settings)
{
    std::vector<std::string> lines = {
        "# Makefile:  You may change the Block1 & Block2",
        "",
        "##########",
        "# Block1 #",
        "##########",
        "# Project Name & Parameters",
        "PROJECT = " + record[PROJECT_FIELD],
        "APPID = " + record[APP_ID_FIELD],
        "FILENAME = " + Quoted(record[FILE_NAME_FIELD]),
        "APPNAME = " + Quoted(record[APP_NAME_FIELD]),
        "VERSION = " + Quoted(record[VERSION_FIELD]),
        "DATE = " + Quoted(settings.date),
        "COMMENT = " + Quoted(record[COMMENT_FIELD]),
        "LANGUAGE = " + Quoted(LanguageTextOf(settings.languageDefine)),
        "SCRNWIDTH = 160",
        "SCRNHEIGHT = 160",
        "SMALLICON = " + Quoted(record[SMALL_ICON_FIELD]),
        "LARGEICON = " + Quoted(record[LARGE_ICON_FIELD]),
    };
    // Only the colour variant of the builder's arguments refers to these two variables, so both
    // depend on the same flag.
    if (settings.color) {
        lines.push_back("SMALLCICON = " + Quoted(record[SMALL_COLOR_ICON_FIELD]));
        lines.push_back("LARGECICON = " + Quoted(record[LARGE_COLOR_ICON_FIELD]));
    }
    // A second list, because the colour icon lines go in between. In OBJS the space after = comes
    // from the source list itself: " a.c b.c" gives "OBJS = a.o b.o".
    const std::vector<std::string> rest = {
        "CPU = \"2\"",
        "GROUP = " + Quoted(record[GROUP_FIELD]),
        "LANG = -D" + settings.languageDefine,
        "",
        "##########",
        "# Block2 #",
        "##########",
        "# Binary List, file name is case sensitive.",
        ReplaceAll("OBJS =" + record[SOURCES_FIELD], ".c", ".o"),
        "",
        "# Usually, You don't have to change the followings...",
        "",
        "# Root Path",
        "",
        PathLine("ROOTPATH = ", settings.toolPaths[ROOT_PATH]),
        "",
        "# Library Path",
        "",
        PathLine("LIBPATH = ", settings.toolPaths[LIB_PATH]),
        "",
        PathLine("LIBGCCPATH = ", settings.toolPaths[LIB_CC_PATH]),
        "",
        "# Include Path",
        "",
        PathLine("INCLUDES = -I", settings.toolPaths[INCLUDE_PATH]),
    };
    lines.insert(lines.end(), rest.begin(), rest.end());

    for (const char *rule : kRules) {
        // Compares pointers: the table holds this very constant.
        if (rule == kBuilderLine)
            lines.push_back(std::string(kBuilderLine) + (settings.color ? "makezlk2" : "makezlk"));
        else if (rule == kBuilderArgumentsLine)
            lines.push_back(std::string(kBuilderArgumentsLine) +
                            (settings.color ? " $(SMALLCICON) $(LARGECICON)" : ""));
        else
            lines.push_back(rule);
    }
    return lines;
}

bool WriteMakefile(const ApplicationRecord &record, const MakefileSettings &settings, std::string &whyNot)
{
    const std::string path = MakefilePath(record);
    // Tested before the text is built, so a refusal leaves the existing makefile untouched.
    if (std::string refused = RefusedContent(record, settings); !refused.empty()) {
        whyNot = "The makefile " + path + " was not written. " + refused;
        return false;
    }
    std::string text;
    // MakefileLines gives bare lines; the CR LF is added here alone, to the last line too.
    for (const std::string &line : MakefileLines(record, settings))
        text += line + "\r\n";
    if (!ReplaceFileContents(path, text.data(), text.size())) {
        whyNot = "The makefile " + path + " could not be written: " + std::strerror(errno) + ".";
        return false;
    }
    // Clears a message left from an earlier call, so an empty whyNot goes with success.
    whyNot.clear();
    return true;
}
