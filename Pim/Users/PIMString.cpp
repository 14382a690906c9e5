// Language texts through the run-time bound module.
#include "Pim/Users/PIMString.h"

#include "platform/codepage.h"

#include <cstring>

PIMSTRING::PIMSTRING() : Module("Langora"), GetStringAddress(Module.Export<GetStringFunction>("GetString"))
{
}

std::string PIMSTRING::GetText(int id)
{
    // Zeroed before every call: a module that writes nothing gives an empty
    // text, never the previous one.
    std::memset(Buffer, 0, sizeof Buffer);
    if (GetStringAddress)
        GetStringAddress(Buffer, id);
    return std::string(Buffer, strnlen(Buffer, sizeof Buffer));
}

QString PIMSTRING::Text(int id)
{
    return QString::fromStdString(Cp936ToUtf8Lossy(GetText(id)));
}
