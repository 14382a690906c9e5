// The text of one cell of the record list: a stored value as DMRead gives it
// (numbers in host order, texts and bytes as stored), by its field's type.
// Texts of the file stay in code page 936, as stored: the list turns a cell
// into text only when it shows it; numbers and bytes come out as ASCII.
#ifndef DMTOOL_VIEWER_CELLTEXT_H
#define DMTOOL_VIEWER_CELLTEXT_H

#include "dm/dm.h"

#include <string>

// A CHAR or BINARY value: a zero-terminated text followed by nothing but zero
// bytes reads as that text; any other value as its bytes, "0x%02x" each,
// joined by ","; a value longer than 256 bytes as nothing.
std::string FormatBytesField(const BYTE *pbData, DWORD dwLength);

// A value of dwLength bytes (0: absent, "NULL" when fShowNull is set) of a
// field of type bType. A type the engine does not know reads as nothing.
std::string CellText(BYTE bType, const BYTE *pbData, DWORD dwLength, bool fShowNull);

#endif
