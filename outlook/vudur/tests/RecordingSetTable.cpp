// A libZLKOLTB.so for the add-in's tests: SetTable appends "TABLE KIND
// ENTRYID" as a line to the file named by ZLKOLTB_RECORD.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) void SetTable(int32_t table, int32_t kind, const char *entryId)
{
    const char *file = std::getenv("ZLKOLTB_RECORD");
    if (!file)
        return;
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string line = std::to_string(table) + " " + std::to_string(kind) + " " + (entryId ? entryId : "(null)") + "\n";
    (void)!write(fd, line.data(), line.size());  // a lost line fails the test that reads it
    close(fd);
}
