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
const CommandEntry g_commands[] = {
    {"BuildCommand", kStringBuildCommand, "BuildCommandMethod"},
    {"StopBuildCommand", kStringStopBuildCommand, "StopBuildCommandMethod"},
};

} // namespace

DevResult VantleAddIn::OnConnection(IDevApplication *application, bool firstTime, long cookie, bool &connected)
{
    connected = false;
    if (!application)
        return kDevPointer;
    if (commands_)
        return kDevFail;  // already connected
    cookie_ = cookie;
    commands_ = std::make_unique<Commands>(application);
    application->SetAddInInfo(ThisLibraryInstance(), commands_.get(), kSmallButtonGlyphs, kLargeButtonGlyphs,
                              cookie_);

    bool allAdded = true;
    for (int bitmap = 0; bitmap < int(std::size(g_commands)); ++bitmap) {
        const CommandEntry &command = g_commands[bitmap];
        std::string nameAndTexts = std::string(command.name) + VantleString(command.textsId);
        if (application->AddCommand(nameAndTexts, command.method, bitmap, cookie_) != kDevOk)
            allAdded = false;
    }
    if (!allAdded)
        return kDevOk;
    // A host keeps its toolbars: the buttons are placed once, at the first
    // connection, and stay where the user leaves them.
    if (firstTime)
        for (const CommandEntry &command : g_commands)
            application->AddCommandBarButton(kDevButtonGlyph, command.name, cookie_);
    connected = true;
    return kDevOk;
}

DevResult VantleAddIn::OnDisconnection()
{
    if (commands_) {
        commands_->DisconnectSinks();
        commands_.reset();
    }
    return kDevOk;
}

void VantleAddIn::Release()
{
    delete this;
}
