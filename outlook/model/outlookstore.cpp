// outlookstore: makes a store for the Outlook stand-in and works on its
// items from the command line.
//   outlookstore init FOLDER USERNAME       a store in FOLDER, named by the registry
//   outlookstore new KIND PROP=VALUE...     KIND appointment, contact, note or task; prints the EntryID
//   outlookstore get ENTRYID [PROP...]      Class, EntryID and the properties, NAME=VALUE
//   outlookstore set ENTRYID PROP=VALUE...
//   outlookstore delete ENTRYID             to Deleted Items; there, for good
//   outlookstore list [FOLDER]              FOLDER, EntryID and Class of each item
// Values are written as PropertyText.h has them. Exit code 0, or 1 with a
// line on standard error; a failed change writes nothing.
#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Item.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/PropertyText.h"
#include "outlook/model/Store.h"
#include "platform/registry.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace Outlook;

const char kUsage[] =
    "usage: outlookstore init FOLDER USERNAME\n"
    "       outlookstore new appointment|contact|note|task PROP=VALUE...\n"
    "       outlookstore get ENTRYID [PROP...]\n"
    "       outlookstore set ENTRYID PROP=VALUE...\n"
    "       outlookstore delete ENTRYID\n"
    "       outlookstore list [contacts|calendar|notes|tasks|deleted]\n";

struct Kind {
    const char *name;
    int itemType;
};

const Kind kKinds[] = {
    {"appointment", olAppointmentItem}, {"contact", olContactItem}, {"note", olNoteItem}, {"task", olTaskItem}};

// Sets each PROP=VALUE; all are checked before anything is written.
void Assign(Item &item, const std::vector<std::string> &assignments)
{
    for (const std::string &assignment : assignments) {
        const size_t equals = assignment.find('=');
        if (equals == std::string::npos)
            throw Error("\"" + assignment + "\" is not PROP=VALUE.");
        SetPropertyFromText(item, assignment.substr(0, equals), assignment.substr(equals + 1));
    }
}

int Init(const std::string &folder, const std::string &userName)
{
    const std::filesystem::path store = std::filesystem::absolute(folder).lexically_normal();
    CreateStore(store, userName);
    if (!RegistryWriteString(OUTLOOK_APP_PATHS_KEY, OUTLOOK_APP_PATHS_VALUE, store.string()))
        throw Error("Cannot write " + RegistryFilePath().string() + ".");
    return 0;
}

int New(const std::string &kindName, const std::vector<std::string> &assignments)
{
    for (const Kind &kind : kKinds) {
        if (kindName != kind.name)
            continue;
        std::shared_ptr<Item> item = Application::Create()->CreateItem(kind.itemType);
        Assign(*item, assignments);
        item->Save();
        std::printf("%s\n", item->EntryID().c_str());
        return 0;
    }
    throw Error("There is no kind of item " + kindName + " (appointment, contact, note or task).");
}

std::shared_ptr<Item> Open(const std::string &entryId)
{
    return Application::Create()->GetNamespace("MAPI")->GetItemFromID(entryId);
}

int Get(const std::string &entryId, const std::vector<std::string> &names)
{
    std::shared_ptr<Item> item = Open(entryId);
    std::string text;
    if (names.empty()) {
        text += "Class=" + std::to_string(item->Class()) + "\nEntryID=" + item->EntryID() + "\n";
        for (const PropertyInfo &property : item->Properties())
            text += std::string(property.name) + "=" + PropertyText(item->GetProperty(property.name)) + "\n";
    }
    for (const std::string &name : names)
        text += name + "=" + PropertyText(item->GetProperty(name)) + "\n";
    std::fputs(text.c_str(), stdout);
    return 0;
}

int Set(const std::string &entryId, const std::vector<std::string> &assignments)
{
    std::shared_ptr<Item> item = Open(entryId);
    Assign(*item, assignments);
    item->Save();
    return 0;
}

int List(const std::string &only)
{
    std::shared_ptr<NameSpace> mapi = Application::Create()->GetNamespace("MAPI");
    bool known = only.empty();
    for (const StoreFolderInfo &folder : StoreFolders()) {
        if (!only.empty() && only != folder.directory)
            continue;
        known = true;
        std::shared_ptr<Items> items = mapi->GetDefaultFolder(folder.number)->Items();
        for (std::shared_ptr<Item> item = items->GetFirst(); item; item = items->GetNext())
            std::printf("%s\t%s\t%ld\n", folder.directory, item->EntryID().c_str(), item->Class());
    }
    if (!known)
        throw Error("There is no folder " + only + " (contacts, calendar, notes, tasks or deleted).");
    return 0;
}

int Run(const std::vector<std::string> &args)
{
    const std::string command = args.empty() ? std::string() : args[0];
    const std::vector<std::string> rest(args.size() > 2 ? args.begin() + 2 : args.end(), args.end());
    if (command == "init" && args.size() == 3)
        return Init(args[1], args[2]);
    if (command == "new" && args.size() >= 2)
        return New(args[1], rest);
    if (command == "get" && args.size() >= 2)
        return Get(args[1], rest);
    if (command == "set" && args.size() >= 3)
        return Set(args[1], rest);
    if (command == "delete" && args.size() == 2) {
        Open(args[1])->Delete();
        return 0;
    }
    if (command == "list" && args.size() <= 2)
        return List(args.size() == 2 ? args[1] : std::string());
    std::fputs(kUsage, stderr);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "outlookstore: %s\n", error.what());
        return 1;
    }
}
