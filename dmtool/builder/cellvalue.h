// One cell between text and a DM field. Numbers: the text read as a decimal
// (modulo 2^32), USHORT and SHORT keeping the low 16 bits; shown as unsigned
// decimals for USHORT and ULONG, signed for SHORT and LONG. CHAR and BINARY:
// the cell's bytes and one zero byte; shown up to the first zero byte.
// Other type codes take no value and show none.
#ifndef DMTOOL_BUILDER_CELLVALUE_H
#define DMTOOL_BUILDER_CELLVALUE_H

#include "dm/dm.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class CellKind { Number, Text, None };

CellKind KindOfType(BYTE type);

// The value a number cell stores in a field of that type.
uint32_t CellNumber(BYTE type, std::string_view text);

// The text a stored number shows.
std::string NumberText(BYTE type, uint32_t value);

// Writes a number (2 or 4 bytes by type) or a text (its bytes and a zero
// byte) into a field of the current record; the engine's result.
long WriteNumber(DMCS *db, WORD field, BYTE type, uint32_t value);
long WriteText(DMCS *db, WORD field, std::string &text);

// The text a field of the current record shows; false for a type that shows
// none. An absent number shows as an empty cell. buffer holds the longest
// value the database may have and one byte more.
bool StoredCellText(DMCS *db, WORD field, BYTE type, std::vector<char> &buffer, std::string &text);

#endif
