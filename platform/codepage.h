// Code page 936 (GBK) text, the handheld's own, to and from UTF-8, the
// windows' own. Stored texts stay in code page 936; convert only at the
// window edge. Any thread may convert: each converts with descriptors of its
// own, opened at its first conversion of a text that is not plain ASCII and
// kept until the thread ends.
#ifndef PLATFORM_CODEPAGE_H
#define PLATFORM_CODEPAGE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Nothing when the bytes are not valid code page 936.
std::optional<std::string> Cp936ToUtf8(std::string_view cp936);

// For showing a stored text whatever it holds: each byte that does not
// decode becomes U+FFFD.
std::string Cp936ToUtf8Lossy(std::string_view cp936);

struct Cp936Text {
    std::string bytes;
    bool cut = false;            // the text did not fit in the byte limit
    bool unrepresentable = false; // some characters have no code page 936 form ('?' stands in)
};

// Encodes at most byteLimit bytes, cutting only between characters. Bytes
// that are not valid UTF-8 count as unrepresentable.
Cp936Text Utf8ToCp936(std::string_view utf8, std::size_t byteLimit = std::string::npos);

// The longest start of a code page 936 text that takes at most byteLimit
// bytes without splitting a two-byte character.
std::string_view Cp936Prefix(std::string_view cp936, std::size_t byteLimit);

#endif
