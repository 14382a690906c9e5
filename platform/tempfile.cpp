#include "platform/tempfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace {

// The name CreateTempBeside gives a temporary file of target.
std::string TempName(const std::string &targetName, pid_t pid, unsigned attempt)
{
    return targetName + "." + std::to_string(pid) + "." + std::to_string(attempt) + ".tmp";
}

// The process that made a temporary file named as TempName names it; 0 when
// the name is another.
pid_t MakerOf(const std::string &name, const std::string &targetName)
{
    const std::string suffix = ".tmp";
    if (name.size() <= targetName.size() + 1 + suffix.size() || name.compare(0, targetName.size(), targetName) != 0 ||
        name[targetName.size()] != '.' || !name.ends_with(suffix))
        return 0;
    const std::string middle = name.substr(targetName.size() + 1, name.size() - targetName.size() - 1 - suffix.size());
    const size_t dot = middle.find('.');
    const auto digits = [](const std::string &text) {
        return !text.empty() && text.size() <= 10 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot == std::string::npos || !digits(middle.substr(0, dot)) || !digits(middle.substr(dot + 1)))
        return 0;
    const unsigned long long pid = std::stoull(middle.substr(0, dot));
    return pid > 0 && pid <= INT32_MAX ? pid_t(pid) : 0;
}

} // namespace

int CreateTempBeside(const std::filesystem::path &target, std::filesystem::path &temp)
{
    // O_EXCL keeps two writers apart; the process id and a counter make the
    // name free in all but contrived cases.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = target.parent_path() / TempName(target.filename().string(), getpid(), attempt);
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void RemoveLeftoverTemps(const std::filesystem::path &target)
{
    namespace fs = std::filesystem;
    const std::string targetName = target.filename().string();
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const pid_t maker = MakerOf(it->path().filename().string(), targetName);
        std::error_code unused;
        if (maker == 0 || maker == getpid() || it->symlink_status(unused).type() != fs::file_type::regular)
            continue;
        // kill with no signal only asks whether the process is there.
        if (kill(maker, 0) != 0 && errno == ESRCH)
            fs::remove(it->path(), unused);
    }
}
