// The host's application object.
#include "sdk/build/devhost/DevHostApplication.h"

#include "platform/registry.h"

#include <QThread>
#include <algorithm>
#include <sstream>

namespace {

// Keeps what connected add-ins have given the host, tied together by cookie: command targets,
// button strips, commands and toolbar buttons. An add-in calls SetAddInInfo first, because
// AddCommand refuses an unknown cookie, and adds a command before asking for its button. Changes
// are announced through signals. Button names also go to the registry, so a later run can place a
// button as soon as its command is added. ForgetAddIn undoes this for one cookie but leaves the
// remembered names.
const std::string kToolBarKey = "HKEY_CURRENT_USER\\Software\\DevHost\\AddInToolBar";
const std::string kToolBarValue = "Buttons";

// The host's own commands an add-in may run. There is no editor in this
// host, so there is nothing to save.
const char *const g_hostCommands[] = {"FileSaveAll", "WorkspaceSave"};

// std::getline yields nothing after a final line break, so the empty last part is added by hand:
// "a\nb\n" gives "a", "b" and "". AddCommand depends on this to count four parts when the tool tip
// is empty. An empty text gives no parts.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> parts;
    std::istringstream lines(text);
    for (std::string part; std::getline(lines, part);)
        parts.push_back(part);
    if (!text.empty() && text.back() == '\n')
        parts.push_back({});
    return parts;
}

// No line break is written while the text is still empty, so empty parts at the front would be
// lost. The button names joined here are never empty and hold no line break, so SplitLines gives
// the same list back.
std::string JoinLines(const std::vector<std::string> &parts)
{
    std::string text;
    for (const std::string &part : parts)
        text += (text.empty() ? "" : "\n") + part;
    return text;
}

// The square image at index in a strip of images as high as the strip.
QImage ImageOfStrip(const QImage &strip, int index)
{
    // A strip 64 wide and 16 high serves indexes 0 to 3; index 4 would need 80 pixels and gives a
    // null image, as does an image cut off at the right end.
    int side = strip.height();
    if (strip.isNull() || side <= 0 || index < 0 || (index + 1) * side > strip.width())
        return {};
    return strip.copy(index * side, 0, side, side);
}

} // namespace

// The debugger object: it only takes sinks; this host has no debugger that
// could send them anything.
class DevHostApplication::DebuggerObject final : public IDevDebugger {
public:
    explicit DebuggerObject(DevHostApplication &application) : application_(application) {}

    DevResult AdviseDebuggerEvents(IDevDebuggerEvents *sink, long &cookie) override
    {
        if (!application_.OnWindowThread())
            return kDevWrongThread;
        return sinks_.Advise(sink, cookie);
    }

    DevResult UnadviseDebuggerEvents(long cookie) override
    {
        if (!application_.OnWindowThread())
            return kDevWrongThread;
        return sinks_.Unadvise(cookie);
    }

    std::size_t SinkCount() const { return sinks_.Size(); }

private:
    // Used for the thread check, so that debugger sinks follow the same rule as application sinks.
    DevHostApplication &application_;
    SinkTable<IDevDebuggerEvents> sinks_;
};

// No button is placed yet, since no command exists at this point; the names wait in
// rememberedButtons_ until AddCommand meets them. The debugger object only stores the reference to
// this half-built object.
DevHostApplication::DevHostApplication() : debugger_(std::make_unique<DebuggerObject>(*this))
{
    if (std::optional<std::string> remembered = RegistryReadString(kToolBarKey, kToolBarValue))
        for (const std::string &name : SplitLines(*remembered))
            if (!name.empty())
                rememberedButtons_.push_back(name);
}

// Defined here, where DebuggerObject is a complete type that the owning pointer can delete.
DevHostApplication::~DevHostApplication() = default;

bool DevHostApplication::OnWindowThread() const
{
    // thread() is the thread this object lives in: the one that created it, unless it has been
    // moved.
    return QThread::currentThread() == thread();
}

DevResult DevHostApplication::SetAddInInfo(void *, IDevCommandTarget *commands, DevButtonStrip smallButtons,
                                           DevButtonStrip largeButtons, long cookie)
{
    if (!OnWindowThread())
        return kDevWrongThread;
    // ExecuteCommand calls through this pointer without a test, so a null one must not get into
    // addIns_.
    if (!commands)
        return kDevPointer;
    // The strips are the add-in's: copied now, they outlive its library.
    AddInInfo info;
    info.commands = commands;
    if (smallButtons)
        info.smallButtons = QImage(smallButtons);
    if (largeButtons)
        info.largeButtons = QImage(largeButtons);
    // A second call with the same cookie replaces the earlier target and strips.
    addIns_[cookie] = info;
    return kDevOk;
}

DevResult DevHostApplication::AddCommand(const std::string &nameAndTexts, const std::string &methodName,
                                         int bitmapIndex, long cookie)
{
    if (!OnWindowThread())
        return kDevWrongThread;
    if (!addIns_.count(cookie))
        return kDevFail;
    std::vector<std::string> texts = SplitLines(nameAndTexts);
    if (texts.size() != 4 || texts[0].empty() || methodName.empty())
        return kDevInvalidArg;
    // Add-ins and host share one set of names, and the first to take a name keeps it. DevSucceeded
    // is true for kDevFalse, so a caller must compare with kDevOk to notice the refusal.
    if (FindCommand(texts[0]) || std::count(std::begin(g_hostCommands), std::end(g_hostCommands), texts[0]))
        return kDevFalse;
    commands_.push_back({texts[0], texts[1], texts[2], texts[3], methodName, bitmapIndex, cookie});
    // Sent before the button is placed, so a listener hears of the command before ButtonAdded
    // names it.
    emit CommandAdded(QString::fromStdString(texts[0]));
    if (std::find(rememberedButtons_.begin(), rememberedButtons_.end(), texts[0]) != rememberedButtons_.end())
        PlaceButton(texts[0]);
    return kDevOk;
}

DevResult DevHostApplication::AddCommandBarButton(int buttonKind, const std::string &commandName, long cookie)
{
    if (!OnWindowThread())
        return kDevWrongThread;
    if (buttonKind != kDevButtonGlyph)
        return kDevInvalidArg;
    const Command *command = FindCommand(commandName);
    // The cookie must match too: an add-in can place buttons only for its own commands.
    if (!command || command->cookie != cookie)
        return kDevInvalidArg;
    PlaceButton(commandName);
    // The list keeps names whose add-in is not loaded in this run, so writing it back does not
    // lose their buttons. If the write fails, the button still stands for this run and the call
    // succeeds.
    if (std::find(rememberedButtons_.begin(), rememberedButtons_.end(), commandName) == rememberedButtons_.end()) {
        rememberedButtons_.push_back(commandName);
        if (!RegistryWriteString(kToolBarKey, kToolBarValue, JoinLines(rememberedButtons_)))
            PrintToOutputWindow("The toolbar could not be stored in the registry; the button of " + commandName +
                                " will be missing at the next start.");
    }
    return kDevOk;
}

void DevHostApplication::PlaceButton(const std::string &commandName)
{
    // A remembered button is already placed by AddCommand when the add-in asks for it, so the
    // second request must not add or announce it again.
    if (std::find(buttons_.begin(), buttons_.end(), commandName) != buttons_.end())
        return;
    buttons_.push_back(commandName);
    emit ButtonAdded(QString::fromStdString(commandName));
}

DevResult DevHostApplication::ExecuteCommand(const std::string &commandName)
{
    if (!OnWindowThread())
        return kDevWrongThread;
    // The host's own commands succeed without doing anything.
    if (std::count(std::begin(g_hostCommands), std::end(g_hostCommands), commandName))
        return kDevOk;
    const Command *command = FindCommand(commandName);
    if (!command)
        return kDevInvalidArg;
    auto info = addIns_.find(command->cookie);
    if (info == addIns_.end())
        return kDevFail;
    // The method may take the command away (by disconnecting): keep its name.
    std::string method = command->method;
    return info->second.commands->InvokeMethod(method);
}

DevResult DevHostApplication::EnableModeless(bool enable)
{
    if (!OnWindowThread())
        return kDevWrongThread;
    // This is a switch, not a count: one call with true undoes any number of calls with false.
    if (modeless_ != enable) {
        modeless_ = enable;
        emit ModelessChanged(enable);
    }
    return kDevOk;
}

DevResult DevHostApplication::PrintToOutputWindow(const std::string &line)
{
    // There is no thread check, because a Qt signal with the default connection type is queued
    // when the receiver lives in another thread.
    emit OutputLine(QString::fromStdString(line));
    return kDevOk;
}

DevResult DevHostApplication::ActiveProjectFullName(std::string &path)
{
    if (!OnWindowThread())
        return kDevWrongThread;
    // Assigned even when no project is open, so the caller's old text is cleared.
    path = project_;
    return path.empty() ? kDevFalse : kDevOk;
}

DevResult DevHostApplication::ActiveConfigurationName(std::string &name)
{
    if (!OnWindowThread())
        return kDevWrongThread;
    name = configuration_;
    return name.empty() ? kDevFalse : kDevOk;
}

IDevDebugger *DevHostApplication::Debugger()
{
    // The object stays owned by the application. Its own methods check the thread.
    return debugger_.get();
}

DevResult DevHostApplication::AdviseApplicationEvents(IDevApplicationEvents *sink, long &cookie)
{
    if (!OnWindowThread())
        return kDevWrongThread;
    return applicationSinks_.Advise(sink, cookie);
}

DevResult DevHostApplication::UnadviseApplicationEvents(long cookie)
{
    if (!OnWindowThread())
        return kDevWrongThread;
    return applicationSinks_.Unadvise(cookie);
}

// The pointer leads into commands_ and holds only until a command is added or removed. AddCommand
// keeps names unique, so the first match is the only one.
const DevHostApplication::Command *DevHostApplication::FindCommand(const std::string &name) const
{
    for (const Command &command : commands_)
        if (command.name == name)
            return &command;
    return nullptr;
}

QImage DevHostApplication::CommandImage(const std::string &name, bool large) const
{
    const Command *command = FindCommand(name);
    if (!command)
        return {};
    auto info = addIns_.find(command->cookie);
    if (info == addIns_.end())
        return {};
    // A strip that was never given, or a bitmapIndex beyond its end, gives a null image;
    // AddCommand does not check the index.
    return ImageOfStrip(large ? info->second.largeButtons : info->second.smallButtons, command->bitmapIndex);
}

std::size_t DevHostApplication::DebuggerSinkCount() const
{
    return debugger_->SinkCount();
}

void DevHostApplication::ForgetAddIn(long cookie)
{
    // The names are copied first because the signals go out after the commands are erased; a
    // listener that looks a name up then no longer finds it.
    std::vector<std::string> removed;
    for (const Command &command : commands_)
        if (command.cookie == cookie)
            removed.push_back(command.name);
    std::erase_if(commands_, [cookie](const Command &command) { return command.cookie == cookie; });
    for (const std::string &name : removed) {
        // Only the visible button goes. The name stays in rememberedButtons_, so the button
        // returns when the add-in is loaded again.
        std::erase(buttons_, name);
        emit CommandRemoved(QString::fromStdString(name));
    }
    addIns_.erase(cookie);
}

// The event is passed as a pointer to a member function, so one method serves every event in
// IDevApplicationEvents.
void DevHostApplication::FireApplicationEvent(DevResult (IDevApplicationEvents::*event)())
{
    applicationSinks_.Fire(event);
}
