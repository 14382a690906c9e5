/*
 * Both kinds of header come from one sequence: Empty lays down the zeroed frame, a file's name and
 * size are copied in, and Seal adds the check last.
 */
#include "sync/YmodemHeader.h"

#include "clib/xmodem/xmodemblock.h"
#include "platform/codepage.h"

#include <cstring>

namespace {

// Name and size live in bytes 3 to 130; the check follows them.
const size_t kInfoOffset = 3;
const size_t kInfoSize = 128;
const size_t kCheckOffset = kInfoOffset + kInfoSize;

// Call this after the last change to the info bytes, since the CRC covers them, zero padding
// included.
void Seal(YmodemHeader &header)
{
    uint16_t crc = XmodemCrc16(header.data() + kInfoOffset, kInfoSize);
    header[kCheckOffset] = uint8_t(crc >> 8);
    header[kCheckOffset + 1] = uint8_t(crc & 0xFF);
}

YmodemHeader Empty()
{
    YmodemHeader header{};
    header[0] = XMODEM_SOH;
    header[1] = 0x00;
    header[2] = 0xFF;
    return header;
}

} // namespace

HeaderFit BuildYmodemHeader(std::string_view utf8Name, uint64_t size, YmodemHeader &header)
{
    if (size > YMODEM_MAX_FILE_SIZE)
        return HeaderFit::FileTooLarge;
    Cp936Text name = Utf8ToCp936(utf8Name);
    // An empty name would look like the end of a batch, and an embedded NUL would end the name
    // early.
    if (name.unrepresentable || name.bytes.empty() || name.bytes.find('\0') != std::string::npos)
        return HeaderFit::NameNotCp936;
    const std::string digits = std::to_string(size);
    const std::string info = name.bytes + '\0' + digits + '\0';
    // Both NULs count: a 5-digit size leaves 128 - 2 - 5 = 121 code page 936 bytes for the name.
    if (info.size() > kInfoSize)
        return HeaderFit::NameTooLong;
    // The checks come first, so a refusal leaves the caller's header untouched.
    header = Empty();
    std::memcpy(header.data() + kInfoOffset, info.data(), info.size());
    Seal(header);
    return HeaderFit::Fits;
}

YmodemHeader EndOfBatchHeader()
{
    YmodemHeader header = Empty();
    Seal(header);
    return header;
}

std::string HeaderRefusal(HeaderFit fit, std::string_view utf8Name)
{
    const std::string name(utf8Name);
    switch (fit) {
    case HeaderFit::Fits:
        break;
    case HeaderFit::NameTooLong:
        return "File name is too long to send: " + name;
    case HeaderFit::NameNotCp936:
        return "File name can't be written for the handheld: " + name;
    case HeaderFit::FileTooLarge:
        return "File is too large to send: " + name;
    }
    return {};
}
