#include "outlook/model/StoredText.h"

#include "Pim/Data/LineEnds.h"
#include "platform/codepage.h"

#include <algorithm>

namespace Outlook {

std::string ModelText(std::string_view fileText)
{
    return Utf8ToCp936(fileText).bytes;
}

std::string FileText(std::string_view modelText)
{
    std::string text = Cp936ToUtf8Lossy(modelText);
    CRLFToLF(text);
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

std::string ModelBody(std::string_view fileText)
{
    std::string text = ModelText(fileText);
    LFToCRLF(text);
    return text;
}

} // namespace Outlook
