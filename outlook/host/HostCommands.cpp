/*
 * Carries out one line of input on the application's windows and words the answer. RunHostCommand
 * splits off the command word, deals with "quit" itself and passes the rest to Run, which returns
 * what was done or throws. RunHostCommand then turns either outcome into the "ok" or "error: "
 * answer.
 */
#include "outlook/host/HostCommands.h"

#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Explorers.h"
#include "outlook/model/Inspectors.h"
#include "outlook/model/Item.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/PropertyText.h"

namespace {

// Throws rather than returning null, so that the commands can use the result directly.
std::shared_ptr<Outlook::Inspector> ActiveInspector(Outlook::Application &application)
{
    std::shared_ptr<Outlook::Inspector> inspector = application.Inspectors()->Active();
    if (!inspector)
        throw Outlook::Error("No inspector is open.");
    return inspector;
}

// The command word and the rest of the line after one space.
std::pair<std::string, std::string> Split(const std::string &line)
{
    const size_t space = line.find(' ');
    if (space == std::string::npos)
        return {line, std::string()};
    return {line.substr(0, space), line.substr(space + 1)};
}

std::string Run(Outlook::Application &application, const std::string &command, const std::string &rest)
{
    // Called before a command acts, so a line with surplus text changes nothing. "save " with one
    // trailing space still passes, because its rest is empty.
    auto needsNoArgument = [&] {
        if (!rest.empty())
            throw Outlook::Error(command + " takes nothing more.");
    };
    if (command == "inspect") {
        std::shared_ptr<Outlook::Item> item = application.GetNamespace("MAPI")->GetItemFromID(rest);
        application.Inspectors()->Add(item);
        return "inspecting " + rest + " (class " + std::to_string(item->Class()) + ")";
    }
    if (command == "set") {
        // Splits a second time, at the first space only: "set Subject Buy milk" gives the name
        // "Subject" and the value "Buy milk". With no value given, the empty string is passed on;
        // two spaces after "set" leave the name empty and are refused.
        auto [name, value] = Split(rest);
        if (name.empty())
            throw Outlook::Error("set takes PROPERTY VALUE.");
        Outlook::SetPropertyFromText(*ActiveInspector(application)->CurrentItem(), name, value);
        return name + " set, not saved";
    }
    if (command == "save") {
        needsNoArgument();
        std::shared_ptr<Outlook::Item> item = ActiveInspector(application)->CurrentItem();
        item->Save();
        return "saved " + item->EntryID();
    }
    if (command == "deactivate") {
        needsNoArgument();
        ActiveInspector(application)->Deactivate();
        return "deactivated";
    }
    if (command == "close-inspector") {
        needsNoArgument();
        ActiveInspector(application)->Close();
        return "inspector closed";
    }
    if (command == "close-explorer") {
        needsNoArgument();
        std::shared_ptr<Outlook::Explorer> explorer = application.ActiveExplorer();
        if (!explorer)
            throw Outlook::Error("No explorer is open.");
        explorer->Close();
        return "explorer closed";
    }
    throw Outlook::Error("Unknown command \"" + command +
                         "\" (inspect, set, save, deactivate, close-inspector, close-explorer, quit).");
}

} // namespace

HostCommandResult RunHostCommand(Outlook::Application &application, const std::string &line)
{
    auto [command, rest] = Split(line);
    // Only a bare "quit" sets the quit flag; with anything after it the host runs on.
    if (command == "quit")
        return rest.empty() ? HostCommandResult{"ok quitting", true} : HostCommandResult{"error: quit takes nothing more."};
    try {
        return {"ok " + Run(application, command, rest)};
    } catch (const std::exception &error) {
        return {std::string("error: ") + error.what()};
    }
}
