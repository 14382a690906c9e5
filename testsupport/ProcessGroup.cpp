// Process groups read from /proc.
#include "testsupport/ProcessGroup.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The defaults stand for a process that could not be read; GroupOf passes their -1 on.
struct ProcessState {
    char state = 0;
    pid_t group = -1;
};

// From /proc/PID/stat: the fields after the command's closing parenthesis
// (the command itself may hold blanks and parentheses).
ProcessState ReadState(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return {};
    // Searching from the end matters: in "12 (a) b) S 1 12" the first parenthesis belongs to the
    // command, and the last one leaves state S, parent 1, group 12.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream rest(line.substr(close + 1));
    ProcessState state;
    pid_t parent = 0;
    rest >> state.state >> parent >> state.group;
    return rest ? state : ProcessState{};
}

} // namespace

std::vector<pid_t> LiveGroupMembers(pid_t group)
{
    std::vector<pid_t> members;
    std::error_code error;
    // With the error code, a /proc that cannot be opened gives an empty walk instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        char *end = nullptr;
        long pid = std::strtol(name.c_str(), &end, 10);
        // Only names that are numbers throughout are processes: "self" stops strtol at its first
        // letter.
        if (name.empty() || *end != '\0')
            continue;
        ProcessState state = ReadState(pid_t(pid));
        if (state.group == group && state.state != 'Z' && state.state != 'X')
            members.push_back(pid_t(pid));
    }
    return members;
}

bool GroupEnds(pid_t group)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The group is looked at before the clock, so one that is already gone returns true without a
    // sleep.
    while (!LiveGroupMembers(group).empty()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

pid_t GroupOf(pid_t pid)
{
    return ReadState(pid).group;
}
