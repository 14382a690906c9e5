// Line ends between the handheld's texts (a single LF) and the PC's edit
// controls (CR LF). Every text limit is measured on the LF form.
#ifndef PIM_DATA_LINEENDS_H
#define PIM_DATA_LINEENDS_H

#include <string>
#include <string_view>

// Every CR LF becomes LF; a lone CR stays.
void CRLFToLF(std::string &text);

// Drops one CR at the very end, then puts a CR before every LF that does not
// already follow one; any other CR stays.
void LFToCRLF(std::string &text);

// The line a list shows for a stored text: the text before its first LF, or
// before the first CR when a CR comes earlier; a text without LF whole, CR
// characters included.
std::string_view FirstLine(std::string_view text);

#endif
