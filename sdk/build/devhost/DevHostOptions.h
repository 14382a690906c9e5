// The command line of devhost:
//   devhost --register LIB | --unregister LIB
//   devhost [--addin PROGID]... [--project FILE.dsp] [--configuration NAME]
#ifndef SDK_BUILD_DEVHOST_DEVHOSTOPTIONS_H
#define SDK_BUILD_DEVHOST_DEVHOSTOPTIONS_H

#include <optional>
#include <string>
#include <vector>

struct DevHostOptions {
    enum class Mode { Window, Register, Unregister, Help };
    Mode mode = Mode::Window;
    std::string library;               // --register, --unregister
    std::vector<std::string> addIns;   // --addin, in order
    std::string project;               // --project
    std::optional<std::string> configuration;
};

// Nothing, with error set, for a command line that is not one of the forms.
std::optional<DevHostOptions> ParseDevHostArguments(const std::vector<std::string> &arguments, std::string &error);

// The forms, for a usage message.
extern const char *const kDevHostUsage;

#endif
