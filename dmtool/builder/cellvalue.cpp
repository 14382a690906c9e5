// Cells between text and DM fields.
#include "dmtool/builder/cellvalue.h"

#include "dmtool/builder/textformat.h"

#include <cstring>

// Converts single cells in both directions, with KindOfType deciding how a type code is treated.
// On the way in, CellNumber fits a number to its type before WriteNumber stores it, and WriteText
// stores text. On the way out, StoredCellText reads the current record and formats numbers with
// the same NumberText the build uses for its list.
CellKind KindOfType(BYTE type)
{
    switch (type) {
    case DM_FIELD_TYPE_USHORT:
    case DM_FIELD_TYPE_SHORT:
    case DM_FIELD_TYPE_ULONG:
    case DM_FIELD_TYPE_LONG:
        return CellKind::Number;
    case DM_FIELD_TYPE_CHAR:
    case DM_FIELD_TYPE_BINARY:
        return CellKind::Text;
    default:
        return CellKind::None;
    }
}

namespace {

bool IsShort(BYTE type) { return type == DM_FIELD_TYPE_USHORT || type == DM_FIELD_TYPE_SHORT; }

} // namespace

uint32_t CellNumber(BYTE type, std::string_view text)
{
    uint32_t value = ReadDecimal(text);
    // Higher bits are dropped, not clamped: 65537 becomes 1.
    return IsShort(type) ? value & 0xFFFFu : value;
}

std::string NumberText(BYTE type, uint32_t value)
{
    switch (type) {
    case DM_FIELD_TYPE_USHORT:
        return std::to_string(uint16_t(value));
    case DM_FIELD_TYPE_SHORT:
        // Narrowed to 16 bits before the sign is applied: 40000 shows as -25536.
        return std::to_string(int16_t(uint16_t(value)));
    case DM_FIELD_TYPE_LONG:
        return std::to_string(int32_t(value));
    default:
        return std::to_string(value);
    }
}

long WriteNumber(DMCS *db, WORD field, BYTE type, uint32_t value)
{
    if (IsShort(type)) {
        // A 16-bit copy makes the two bytes written the low ones, whatever the byte order of the
        // machine.
        uint16_t word = uint16_t(value);
        return DMWrite(db, field, &word, sizeof word);
    }
    return DMWrite(db, field, &value, sizeof value);
}

long WriteText(DMCS *db, WORD field, std::string &text)
{
    text.push_back('\0');
    long result = DMWrite(db, field, text.data(), DWORD(text.size()));
    // The caller shows the text in the list after the write, so the zero byte is taken off again.
    text.pop_back();
    return result;
}

bool StoredCellText(DMCS *db, WORD field, BYTE type, std::vector<char> &buffer, std::string &text)
{
    text.clear();
    CellKind kind = KindOfType(type);
    if (kind == CellKind::None)
        return false;
    // Goes in as the room available, one byte short of the buffer, and is used afterwards as the
    // number of bytes read.
    DWORD length = DWORD(buffer.size() - 1);
    // A failed read is treated as an empty value, so the cell comes out blank and the load goes
    // on.
    if (DMRead(db, field, buffer.data(), &length) < 0)
        length = 0;
    if (kind == CellKind::Text) {
        buffer[length] = '\0';
        text.assign(buffer.data(), strnlen(buffer.data(), length));
        return true;
    }
    uint32_t value = 0;
    // The width follows the bytes actually stored, not the type; any length other than 2 or 4
    // leaves the cell empty.
    if (length == 2) {
        uint16_t word;
        std::memcpy(&word, buffer.data(), 2);
        value = word;
    } else if (length == 4) {
        std::memcpy(&value, buffer.data(), 4);
    } else {
        return true; // absent
    }
    text = NumberText(type, value);
    return true;
}
