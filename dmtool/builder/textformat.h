// The CSV and TSV text of the wizard: a header line of column names, an
// optional type line whose first field begins with "~" (each field a type
// code, "|" and a length), then one record per line. Fields are separated by
// the delimiter ("," or TAB) and may be enclosed in double quotes, inside
// which the delimiter and line feeds are data and "" stands for one ".
// Texts are bytes as the file holds them.
#ifndef DMTOOL_BUILDER_TEXTFORMAT_H
#define DMTOOL_BUILDER_TEXTFORMAT_H

#include "dm/dm.h"
#include "dmtool/builder/textfile.h"

#include <cstdint>
#include <string>
#include <string_view>

// How a field read by ReadTextField ended.
enum TextFieldResult {
    TextFieldEnd = 3,    // at a delimiter: more fields follow on the line
    TextFormatError = 4, // a byte other than a blank, the delimiter or LF after a closing quote
    TextLineEnd = 5,     // at a line feed: the last field of its line
    TextFileEnd = 6,     // the text ended
    TextOpenQuote = 7,   // the text ended inside a quoted field: the rest of it is the field
};

// Reads one field into text (in every case the bytes read so far).
int ReadTextField(TextReader &file, std::string &text, char delimiter);

// Reads the fields up to the end of the line (or of the text) and gives the
// last result: TextLineEnd, TextFileEnd or TextOpenQuote.
int SkipRestOfLine(TextReader &file, char delimiter);

// The number of fields of line 1; the file's position is kept.
int CountTextFields(TextReader &file, char delimiter);

// A decimal integer as the old run-time read one: white space skipped, an
// optional sign, the digits up to the first other byte (none give 0); the
// value modulo 2^32.
uint32_t ReadDecimal(std::string_view text);

// One entry of the type line ("5|20") applied to a field: the number before
// the first "|" becomes its type code, and for codes above 4 the number after
// it its length. An entry without "|" changes nothing.
void ParseTypeSpec(std::string_view entry, DMField &field);

// Where SkipHeaderLines stopped: the line of the field table (2 when the
// file has a type line, else 1), and when it found no record line, the line
// it stopped in and how the last field there ended (TextFileEnd,
// TextFormatError or TextOpenQuote).
struct HeaderLines {
    int fieldsLine = 1;
    int stopLine = 0;
    int stopResult = 0;
};

// Places the file at the first record line, after the header and the type
// line if there is one. False when the header has no line end or nothing
// follows it (or the type line); lines (when given) says where it stopped.
bool SkipHeaderLines(TextReader &file, char delimiter, HeaderLines *lines = nullptr);

// The line (from 1) that holds the byte at a raw offset of the file: one
// more than the line feeds before it. The file's position is kept.
int LineAt(TextReader &file, int64_t position);

// A cell as the wizard writes it: enclosed in double quotes, each " doubled,
// when it holds the delimiter, a line feed or a double quote; else as it is.
std::string QuoteTextCell(std::string_view text, char delimiter);
// The same, appended to out.
void AppendTextCell(std::string &out, std::string_view text, char delimiter);

// The database a source file builds: beside it, named after its file name
// without the extension, with ".DM" ("d/Adr.csv" gives "d/Adr.DM").
std::string DMPathOfSource(const std::string &sourcePath);

// The data file of a database ("d/Adr.DM" gives "d/Adr.DAT"), as the engine
// names it.
std::string DataPathOfDatabase(const std::string &dmPath);

#endif
