/*
 * Parses the fault list from the environment into a searchable string and a countdown, which the
 * two checks turn into thrown errors. An unset or empty variable leaves both without effect.
 */
#include "outlook/model/Faults.h"

#include "outlook/model/Error.h"

#include <cstdlib>

namespace Outlook {

namespace {
const char kVariable[] = "ZELKOR_OUTLOOK_FAULT";
const std::string_view kFolderPrefix = "folder=";
} // namespace

Faults Faults::FromEnvironment()
{
    Faults faults;
    const char *value = std::getenv(kVariable);
    std::string_view list = value ? value : "";
    faults.m_calls = ",";
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        // "folder=2,open" gives a countdown of 2 and m_calls ",open,".
        if (entry.substr(0, kFolderPrefix.size()) == kFolderPrefix)
            faults.m_failingFolders = std::strtol(std::string(entry.substr(kFolderPrefix.size())).c_str(), nullptr, 10);
        else
            faults.m_calls.append(entry).append(",");
    }
    return faults;
}

void Faults::Check(std::string_view call) const
{
    // Commas on both sides make it a whole-entry match: "user" is not found in ",username,".
    if (m_calls.find("," + std::string(call) + ",") != std::string::npos)
        throw Error(std::string(call) + " failed (" + kVariable + ").");
}

void Faults::CheckFolder()
{
    if (m_failingFolders > 0) {
        --m_failingFolders;
        throw Error(std::string("GetDefaultFolder failed (") + kVariable + ").");
    }
}

} // namespace Outlook
