// Arlunec source destination: writes the bytes of source as one C array of
// unsigned char into destination, created or replaced, named with the
// destination argument exactly as given. Lines end in CR LF. Exit code 0
// after a conversion; 1 with fewer than two arguments (nothing touched), or
// when a file cannot be read or written, or the source is not a regular file
// (a line on standard error; the destination as it was, no half-written one
// left behind).
#include "platform/replacefile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kHexDigits[] = "0123456789abcdef";

bool Fail(const char *what, const char *path, int error)
{
    std::fprintf(stderr, "Arlunec: %s %s: %s\n", what, path, std::strerror(error));
    return false;
}

// "0x%02x," for each byte, a blank after every fourth and the index of the
// line's last byte after every sixteenth: one source chunk's text.
void AppendBytes(const unsigned char *bytes, size_t count, uint64_t index, std::string &text)
{
    for (size_t i = 0; i < count; ++i, ++index) {
        const char element[5] = {'0', 'x', kHexDigits[bytes[i] >> 4], kHexDigits[bytes[i] & 15], ','};
        text.append(element, sizeof element);
        if (index % 4 == 3)
            text += ' ';
        if (index % 16 == 15) {
            char comment[32];
            int length = std::snprintf(comment, sizeof comment, "    /*%llx*/\r\n", (unsigned long long)index);
            text.append(comment, size_t(length));
        }
    }
}

// Writes the array; false on a read or write error, with errno telling
// which and readFailed set for the first.
bool WriteArray(int source, ReplacingFile &destination, const char *name, bool &readFailed)
{
    std::string text = std::string("const unsigned char ") + name + "[] = {\r\n";
    unsigned char chunk[1 << 16];
    uint64_t index = 0;
    for (;;) {
        const ssize_t count = read(source, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            readFailed = true;
            return false;
        }
        if (count == 0)
            break;
        AppendBytes(chunk, size_t(count), index, text);
        index += uint64_t(count);
        if (!destination.Write(text.data(), text.size()))
            return false;
        text.clear();
    }
    text += "\r\n};\r\n\r\n";
    return destination.Write(text.data(), text.size());
}

bool Convert(const char *sourcePath, const char *destinationPath)
{
    // The source first, so that a source that cannot be read leaves the
    // destination untouched. Non-blocking, so that a FIFO cannot hold the
    // open up waiting for a writer; only a regular file is read.
    const int source = open(sourcePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        return Fail("cannot open", sourcePath, errno);
    struct stat from {}, to {};
    if (fstat(source, &from) != 0 || !S_ISREG(from.st_mode)) {
        const int error = errno;
        close(source);
        if (S_ISDIR(from.st_mode))
            return Fail("cannot read", sourcePath, EISDIR);
        if (from.st_mode != 0) {
            std::fprintf(stderr, "Arlunec: cannot read %s: not a regular file\n", sourcePath);
            return false;
        }
        return Fail("cannot read", sourcePath, error);
    }
    // The new text would take the place of a source that is the same file.
    if (stat(destinationPath, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
        close(source);
        std::fprintf(stderr, "Arlunec: %s is the source file itself\n", destinationPath);
        return false;
    }

    // The array takes the destination's place only once it is whole: a full
    // disk leaves the output of an earlier run as it was.
    ReplacingFile destination;
    if (!destination.Open(destinationPath)) {
        const int error = errno;
        close(source);
        return Fail("cannot create", destinationPath, error);
    }
    bool readFailed = false;
    const bool written = WriteArray(source, destination, destinationPath, readFailed) && destination.Commit();
    const int error = errno;
    close(source);
    if (written)
        return true;
    return readFailed ? Fail("cannot read", sourcePath, error) : Fail("cannot write", destinationPath, error);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 1;
    return Convert(argv[1], argv[2]) ? 0 : 1;
}
