/*
 * Converts texts between the two sides; toward the handheld, line ends shrink first, so that the
 * byte limit counts one byte for each.
 */
#include "outlook/library/RecordText.h"

#include "Pim/Data/GbkName.h"
#include "Pim/Data/LineEnds.h"

#include <algorithm>

std::string HandheldText(std::string text, size_t maxBytes)
{
    CRLFToLF(text);
    text.erase(std::min(text.find('\0'), text.size()));
    text.resize(Cp936FitLength(text, maxBytes));
    return text;
}

std::string OutlookText(std::string_view text)
{
    std::string outlook(text.substr(0, text.find('\0')));
    LFToCRLF(outlook);
    return outlook;
}
