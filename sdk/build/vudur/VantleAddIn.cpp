// Connection and disconnection of the add-in.
#include "sdk/build/vudur/VantleAddIn.h"

#include "sdk/build/vudur/ButtonGlyphs.h"
#include "sdk/build/vudur/VantleStrings.h"

#include <iterator>

namespace {

struct CommandEntry {
    const char *name;
    int textsId;
    const char *method;
};

// In the order of their images in the button strips.
const CommandEntry kCommands[] = {
    {"BuildCommand", STRING_BUILD_COMMAND, "BuildCommandMethod"},
    {"StopBuildCommand", STRING_STOP_BUILD_COMMAND, "StopBuildCommandMethod"},
};

} // namespace

DevResult VantleAddIn::OnConnection(IDevApplication *application, bool firstTime, long cookie, bool &connected)
{
    connected = false;
    if (!application)
        return kDevPointer;
    if (m_commands)
        return kDevFail;  // already connected
    m_cookie = cookie;
    m_commands = std::make_unique<Commands>(application);
    application->SetAddInInfo(ThisLibraryInstance(), m_commands.get(), SMALL_BUTTON_GLYPHS, LARGE_BUTTON_GLYPHS,
                              m_cookie);

    bool allAdded = true;
    for (int bitmap = 0; bitmap < int(std::size(kCommands)); ++bitmap) {
        const CommandEntry &command = kCommands[bitmap];
        std::string nameAndTexts = std::string(command.name) + VantleString(command.textsId);
        if (application->AddCommand(nameAndTexts, command.method, bitmap, m_cookie) != kDevOk)
            allAdded = false;
    }
    if (!allAdded)
        return kDevOk;
    // A host keeps its toolbars: the buttons are placed once, at the first
    // connection, and stay where the user leaves them.
    if (firstTime)
        for (const CommandEntry &command : kCommands)
            application->AddCommandBarButton(kDevButtonGlyph, command.name, m_cookie);
    connected = true;
    return kDevOk;
}

DevResult VantleAddIn::OnDisconnection()
{
    if (m_commands) {
        m_commands->DisconnectSinks();
        m_commands.reset();
    }
    return kDevOk;
}

void VantleAddIn::Release()
{
    delete this;
}
