// Command-line parsing of devhost.
#include "sdk/build/devhost/DevHostOptions.h"

// Turns devhost's arguments, given without the program name, into a DevHostOptions or an error
// text. A help or registration word counts only as the first argument and settles the form by
// itself; everything else is read as pairs of option and value for the window form.
const char *const kDevHostUsage =
    "Usage: devhost --register LIBRARY\n"
    "       devhost --unregister LIBRARY\n"
    "       devhost [--addin PROGID]... [--project FILE.dsp] [--configuration NAME]\n";

// error is written only on failure, so callers test the result and not the text.
std::optional<DevHostOptions> ParseDevHostArguments(const std::vector<std::string> &arguments, std::string &error)
{
    DevHostOptions options;
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        options.mode = DevHostOptions::Mode::Help;
        return options;
    }
    if (!arguments.empty() && (arguments[0] == "--register" || arguments[0] == "--unregister")) {
        if (arguments.size() != 2 || arguments[1].empty()) {
            error = arguments[0] + " takes one library and nothing else";
            return std::nullopt;
        }
        options.mode = arguments[0] == "--register" ? DevHostOptions::Mode::Register : DevHostOptions::Mode::Unregister;
        options.library = arguments[1];
        return options;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &option = arguments[i];
        if (option != "--addin" && option != "--project" && option != "--configuration") {
            error = "unknown argument \"" + option + "\"";
            return std::nullopt;
        }
        if (i + 1 == arguments.size()) {
            error = option + " needs a value";
            return std::nullopt;
        }
        // The value is taken as it stands, even with leading dashes: "--addin --project" names an
        // add-in "--project". A repeated --addin adds one more, while a repeated --project or
        // --configuration replaces the earlier value.
        const std::string &value = arguments[++i];
        if (option == "--addin")
            options.addIns.push_back(value);
        else if (option == "--project")
            options.project = value;
        else
            options.configuration = value;
    }
    return options;
}
