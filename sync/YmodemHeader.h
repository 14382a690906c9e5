// The header block (YMODEM block 0) the application download sends ahead of
// each file: SOH, block number 0, 0xFF, then from byte 3 the file's name (no
// folder, code page 936), a NUL, its size in decimal digits and a NUL,
// zeros up to byte 130, and the CRC-16 of bytes 3 to 130, high byte first,
// in bytes 131 and 132. The end of a batch is a header with no name, all
// zeros after byte 2. No Qt, no state.
#ifndef SYNC_YMODEMHEADER_H
#define SYNC_YMODEMHEADER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t YMODEM_HEADER_SIZE = 133;
// The largest file a header announces: its size is a signed 32-bit count.
inline constexpr uint64_t YMODEM_MAX_FILE_SIZE = 0x7FFFFFFF;

using YmodemHeader = std::array<uint8_t, YMODEM_HEADER_SIZE>;

// Whether a file can be announced, and if not, why.
enum class HeaderFit { Fits, NameTooLong, NameNotCp936, FileTooLarge };

// Checks a file's name (UTF-8, no folder) and size against the header; when
// they fit, header is built for them.
HeaderFit BuildYmodemHeader(std::string_view utf8Name, uint64_t size, YmodemHeader &header);

// The header that ends a batch.
YmodemHeader EndOfBatchHeader();

// The warning for a file that does not fit, naming it; empty for Fits.
std::string HeaderRefusal(HeaderFit fit, std::string_view utf8Name);

#endif
