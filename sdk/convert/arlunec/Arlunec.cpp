// Arlunec source destination: writes the bytes of source as one C array of
// unsigned char into destination, created or emptied, named with the
// destination argument exactly as given. Lines end in CR LF. Exit code 0
// after a conversion; 1 with fewer than two arguments (nothing touched), or
// when a file cannot be read or written (a line on standard error, and no
// half-written destination left behind).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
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

// Writes the array; false on a read or write error.
bool WriteArray(FILE *source, FILE *destination, const char *name)
{
    std::string text = std::string("const unsigned char ") + name + "[] = {\r\n";
    unsigned char chunk[1 << 16];
    uint64_t index = 0;
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, source)) > 0) {
        AppendBytes(chunk, count, index, text);
        index += count;
        if (std::fwrite(text.data(), 1, text.size(), destination) != text.size())
            return false;
        text.clear();
    }
    if (std::ferror(source))
        return false;
    text += "\r\n};\r\n\r\n";
    return std::fwrite(text.data(), 1, text.size(), destination) == text.size();
}

bool Convert(const char *sourcePath, const char *destinationPath)
{
    // The source first, so that a source that cannot be read leaves the
    // destination untouched.
    FILE *source = std::fopen(sourcePath, "rb");
    if (!source)
        return Fail("cannot open", sourcePath, errno);
    struct stat from {}, to {};
    if (fstat(fileno(source), &from) != 0 || S_ISDIR(from.st_mode)) {
        int error = S_ISDIR(from.st_mode) ? EISDIR : errno;
        std::fclose(source);
        return Fail("cannot read", sourcePath, error);
    }
    // Emptying the destination would destroy a source that is the same file.
    if (stat(destinationPath, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
        std::fclose(source);
        std::fprintf(stderr, "Arlunec: %s is the source file itself\n", destinationPath);
        return false;
    }

    FILE *destination = std::fopen(destinationPath, "wb");
    if (!destination) {
        int error = errno;
        std::fclose(source);
        return Fail("cannot create", destinationPath, error);
    }
    errno = 0;
    bool written = WriteArray(source, destination, destinationPath);
    int error = errno;
    bool readFailed = std::ferror(source);
    std::fclose(source);
    struct stat made {};
    bool regular = fstat(fileno(destination), &made) == 0 && S_ISREG(made.st_mode);
    if (std::fclose(destination) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written)
        return true;
    // Only a file of our own making is removed, never a device named as the
    // destination.
    if (regular)
        unlink(destinationPath);
    return readFailed ? Fail("cannot read", sourcePath, error) : Fail("cannot write", destinationPath, error);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 1;
    return Convert(argv[1], argv[2]) ? 0 : 1;
}
