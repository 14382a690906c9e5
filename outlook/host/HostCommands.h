// The lines the host takes on its standard input, played on the
// application's windows as a user would:
//   inspect ENTRYID      opens an inspector on that item (NewInspector)
//   set PROPERTY VALUE   sets a property of the active inspector's item,
//                        unsaved (VALUE as PropertyText.h reads it)
//   save                 saves the active inspector's item
//   deactivate           deactivates the active inspector
//   close-inspector      closes the active inspector
//   close-explorer       closes the active explorer
//   quit                 ends the host
// The active window is the one opened last of those open. Each line gets
// one answer: "ok" with what was done, or "error: " with why nothing was.
// The application's thread.
#ifndef OUTLOOK_HOST_HOSTCOMMANDS_H
#define OUTLOOK_HOST_HOSTCOMMANDS_H

#include <string>

namespace Outlook {
class Application;
}

struct HostCommandResult {
    std::string answer;
    bool quit = false;
};

HostCommandResult RunHostCommand(Outlook::Application &application, const std::string &line);

#endif
