// The language defines.
#include "sdk/build/vudur/LanguageDefine.h"

namespace {

// Maps a configuration's name to the preprocessor define of its language, and a define to a
// readable language name. Both lookups walk a small table and fall back to English. The current
// define is shared by the whole library and starts as English; the build dialog reads it for each
// makefile it writes, and nothing here locks it.
constexpr const char *kEnglishDefine = "_ENG_";

// Tried in this order: a German configuration of the traditional Chinese
// debug build is a traditional Chinese build.
const struct {
    const char *configurationText;
    const char *define;
} kConfigurationDefines[] = {
    {"Win32 Debug TC", "_BIG5_"},
    {"Win32 Debug SC", "_GB_"},
    {"German", "_GERMAN_"},
    {"Spanish", "_SPANISH_"},
    {"French", "_FRENCH_"},
    {"Dutch", "_DUTCH_"},
    {"Italian", "_ITALIAN_"},
    {"Win32 Debug ML", "OM_MULTI_LANGUAGE"},
};

const struct {
    const char *define;
    const char *text;
} kLanguageTexts[] = {
    {"_ENG_", "ENGLISH"},
    {"_BIG5_", "TRADITIONAL CHINESE"},
    {"_GB_", "SIMPLIFIED CHINESE"},
    {"OM_MULTI_LANGUAGE", "MULTIPLE LANGUAGE"},
};

std::string g_currentDefine = kEnglishDefine;

} // namespace

// The text may stand anywhere in the name, and the first entry found wins: "Win32 Debug TC German"
// gives _BIG5_, not _GERMAN_.
std::string LanguageDefineOf(std::string_view configurationName)
{
    for (const auto &entry : kConfigurationDefines)
        if (configurationName.find(entry.configurationText) != std::string_view::npos)
            return entry.define;
    return kEnglishDefine;
}

const std::string &CurrentLanguageDefine()
{
    return g_currentDefine;
}

void SetCurrentLanguageDefine(std::string define)
{
    g_currentDefine = std::move(define);
}

const char *LanguageTextOf(std::string_view define)
{
    for (const auto &entry : kLanguageTexts)
        if (define == entry.define)
            return entry.text;
    return "ENGLISH";
}
