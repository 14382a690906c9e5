/*
 * Turns one source file into the text of a C array and appends it to the destination. The source
 * is read whole before the destination is opened, so an unreadable source leaves the destination
 * untouched. The text is built in memory and written in pieces; if a write or the close fails, a
 * regular destination is cut back to its earlier length. Lines end in CR LF whatever the platform.
 */
#include "sdk/convert/arlune/ConvertFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";
// The text goes out in pieces of about this size.
const size_t kFlushAt = 1 << 16;

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The whole source and three zero bytes behind it, which are the padding of
// a last WORD or DWORD element.
ConvertResult ReadSource(const std::string &path, std::vector<uint8_t> &bytes, size_t &length)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return CONVERT_SOURCE_ERROR;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return CONVERT_SOURCE_ERROR;
    }
    length = size_t(info.st_size);
    try {
        // Three spare bytes are enough for the largest element: 5 bytes taken as DWORD are padded
        // to 8, and offsets 5 to 7 read as zero.
        bytes.assign(length + 3, 0);
    } catch (const std::bad_alloc &) {
        close(fd);
        return CONVERT_MEMORY_ERROR;
    }
    size_t got = 0;
    // read may return less than was asked for, so it is repeated. A file that ends before its
    // reported length counts as a source error.
    while (got < length) {
        ssize_t n = read(fd, bytes.data() + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    return got == length ? CONVERT_OK : CONVERT_SOURCE_ERROR;
}

// Every number is widened to unsigned long long, so formats must use %llu or %llX. The longest
// text, a row comment with full-width numbers, takes 81 characters and fits the buffer.
template <class... Numbers>
std::string Format(const char *format, Numbers... numbers)
{
    char text[96];
    int length = std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(numbers)...);
    return std::string(text, size_t(length));
}

// For a constant WORD array named tiles this gives "const unsigned short wtilesA[]={".
std::string Header(const std::string &name, const ArrayOptions &options)
{
    std::string text = options.constant ? "const " : "";
    const char *type = options.elementSize == 4 ? "unsigned long dw" : options.elementSize == 2 ? "unsigned short w"
                                                                                                : "unsigned char b";
    return text + type + (options.autoName ? name : "XX") + "A[]={\r\n";
}

} // namespace

std::string ArrayName(const std::string &sourcePath)
{
    std::string title = std::filesystem::path(sourcePath).filename().string();
    size_t end = 0;
    // Stops at the first character that is not an ASCII letter or digit: "tiles-01.bin" gives
    // "tiles", and "_a.bin" gives an empty name.
    while (end < title.size() && IsNameCharacter(title[end]))
        ++end;
    return title.substr(0, end);
}

ConvertResult ConvertFile(const std::string &sourcePath, const std::string &destinationPath,
                          const ArrayOptions &options)
{
    std::vector<uint8_t> bytes;
    size_t length = 0;
    if (ConvertResult read = ReadSource(sourcePath, bytes, length); read != CONVERT_OK)
        return read;

    FILE *destination = std::fopen(destinationPath.c_str(), "ab");
    if (!destination)
        return CONVERT_DESTINATION_ERROR;
    // The length before anything is appended is the point to return to after a failure.
    struct stat before {};
    bool regular = fstat(fileno(destination), &before) == 0 && S_ISREG(before.st_mode);

    const size_t size = options.elementSize == 2 || options.elementSize == 4 ? size_t(options.elementSize) : 1;
    std::string text;
    if (options.comment)
        text += "// " + sourcePath + "\r\n";
    size_t padded = length;
    if (length % size != 0) {
        // 10 bytes as DWORD leave a remainder of 2, so padded becomes 12 and the warning reports 2
        // bytes.
        padded = length + (size - length % size);
        text += Format("// Warning ! Padding by %llu bytes (Fill in 0x00) !\r\n", padded - length);
    }
    text += Header(ArrayName(sourcePath), options);

    bool written = true;
    for (size_t p = 0; p < padded && written; p += size) {
        if (p % 16 == 0)
            text += "    ";
        text += "0x";
        // Bytes are printed in file order, so 12 34 as a WORD becomes 0x1234, with the first byte
        // highest.
        for (size_t k = 0; k < size; ++k) {
            text += kHexDigits[bytes[p + k] >> 4];
            text += kHexDigits[bytes[p + k] & 15];
        }
        text += ',';
        // Ends a row of 16 bytes unless it is the last, whose break comes with the closing brace.
        // With 32 bytes as DWORD, p = 12 closes the first row and its comment gives offsets 0 and
        // 12, the starts of its first and last elements.
        if (p + size < padded && p % 16 == 16 - size) {
            size_t first = p + size - 16;
            text += options.counter ? Format("//%4llu-%4llu (%llX-%llX)\r\n", first, p, first, p) : "\r\n";
        }
        if (text.size() >= kFlushAt) {
            written = std::fwrite(text.data(), 1, text.size(), destination) == text.size();
            text.clear();
        }
    }
    text += options.counter ? Format("\r\n};//%4llu (%llX)\r\n\r\n", padded, padded) : "\r\n};\r\n\r\n";
    written = written && std::fwrite(text.data(), 1, text.size(), destination) == text.size();
    // fclose stands first so that the file is closed even after a failed write; it can also report
    // an error from flushing the last data.
    written = std::fclose(destination) == 0 && written;
    if (written)
        return CONVERT_OK;
    // Arrays of earlier sources stay; this one's part goes.
    if (regular) {
        std::error_code error;
        // A failure to cut the file is ignored, as the caller is told of an error either way.
        std::filesystem::resize_file(destinationPath, uintmax_t(before.st_size), error);
    }
    return CONVERT_FILE_ERROR;
}
