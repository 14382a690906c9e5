// The language an application is built for: a define the compiler gets
// (-D_ENG_ ...), taken from the name of the IDE's active build
// configuration at each scan of the project, and the LANGUAGE text the
// executable's header carries for it. The define in force is process-wide
// ("_ENG_" until the first scan); window thread only.
#ifndef SDK_BUILD_VUDUR_LANGUAGEDEFINE_H
#define SDK_BUILD_VUDUR_LANGUAGEDEFINE_H

#include <string>
#include <string_view>

// The define of the first configuration test that holds, in table order
// ("Win32 Debug TC" anywhere in the name gives "_BIG5_" ...); "_ENG_" when
// none does.
std::string LanguageDefineOf(std::string_view configurationName);

const std::string &CurrentLanguageDefine();
void SetCurrentLanguageDefine(std::string define);

// The header's LANGUAGE text for a define: "ENGLISH" for every define
// without one of its own.
const char *LanguageTextOf(std::string_view define);

#endif
