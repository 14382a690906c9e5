/*
 * Turns a stored value into display text: CellText picks the conversion by field type and hands
 * CHAR and BINARY values to FormatBytesField, which decides from the bytes alone between text and
 * hex.
 */
#include "dmtool/viewer/CellText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

const DWORD kLongestShownValue = 256;

// A number of type T from a value of dwLength bytes; a short value (only a
// damaged file holds one) is taken as far as it goes.
template <class T>
T NumberOf(const BYTE *pbData, DWORD dwLength)
{
    // Zeroed first, so bytes missing from a short value count as 0.
    T value = 0;
    std::memcpy(&value, pbData, std::min<DWORD>(dwLength, sizeof value));
    return value;
}

} // namespace

std::string FormatBytesField(const BYTE *pbData, DWORD dwLength)
{
    if (dwLength > kLongestShownValue)
        return {};
    std::string_view value(reinterpret_cast<const char *>(pbData), dwLength);
    std::string_view text = value.substr(0, value.find('\0'));
    // Without a zero byte, text spans the whole value and this search finds nothing. "Ab\0\0"
    // gives Ab, while "A\0B" gives 0x41,0x00,0x42.
    if (value.find_first_not_of('\0', text.size()) == std::string_view::npos)
        return std::string(text);
    std::string bytes;
    bytes.reserve(5 * dwLength);
    for (DWORD i = 0; i < dwLength; ++i) {
        // Room for a comma, 0x, two digits and the terminator.
        char hex[6];
        std::snprintf(hex, sizeof hex, i ? ",0x%02x" : "0x%02x", pbData[i]);
        bytes += hex;
    }
    return bytes;
}

std::string CellText(BYTE bType, const BYTE *pbData, DWORD dwLength, bool fShowNull)
{
    // Tested before the type, so an absent value of an unknown type can also show NULL.
    if (dwLength == 0)
        return fShowNull ? "NULL" : "";
    switch (bType) {
    case DM_FIELD_TYPE_USHORT:
        return std::to_string(NumberOf<uint16_t>(pbData, dwLength));
    case DM_FIELD_TYPE_SHORT:
        return std::to_string(NumberOf<int16_t>(pbData, dwLength));
    case DM_FIELD_TYPE_ULONG:
        return std::to_string(NumberOf<uint32_t>(pbData, dwLength));
    case DM_FIELD_TYPE_LONG:
        return std::to_string(NumberOf<int32_t>(pbData, dwLength));
    case DM_FIELD_TYPE_CHAR:
    case DM_FIELD_TYPE_BINARY:
        return FormatBytesField(pbData, dwLength);
    default:
        return {};
    }
}
