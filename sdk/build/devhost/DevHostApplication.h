// The host's application and debugger objects as the add-ins see them
// (IDevApplication): the add-ins' infos, their commands and toolbar buttons,
// the event sinks, the modeless state, the active project and configuration.
// It owns no window: it tells the window through its signals. Toolbar
// buttons are remembered under HKEY_CURRENT_USER\Software\DevHost\AddInToolBar
// and come back whenever their command is added again, as an IDE keeps its
// toolbars between sessions.
// Threads: every call on the thread the object lives on (the window thread),
// except PrintToOutputWindow; a call from another thread gets kDevWrongThread.
#ifndef SDK_BUILD_DEVHOST_DEVHOSTAPPLICATION_H
#define SDK_BUILD_DEVHOST_DEVHOSTAPPLICATION_H

#include "sdk/build/devhost/DevHostApi.h"
#include "sdk/build/devhost/SinkTable.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DevHostApplication : public QObject, public IDevApplication {
    Q_OBJECT
public:
    struct Command {
        std::string name;
        std::string buttonText;
        std::string statusTip;
        std::string toolTip;
        std::string method;
        int bitmapIndex = 0;
        long cookie = 0;
    };

    DevHostApplication();
    ~DevHostApplication() override;

    DevResult SetAddInInfo(void *instance, IDevCommandTarget *commands, DevButtonStrip smallButtons,
                           DevButtonStrip largeButtons, long cookie) override;
    DevResult AddCommand(const std::string &nameAndTexts, const std::string &methodName, int bitmapIndex,
                         long cookie) override;
    DevResult AddCommandBarButton(int buttonKind, const std::string &commandName, long cookie) override;
    DevResult ExecuteCommand(const std::string &commandName) override;
    DevResult EnableModeless(bool enable) override;
    DevResult PrintToOutputWindow(const std::string &line) override;
    DevResult ActiveProjectFullName(std::string &path) override;
    DevResult ActiveConfigurationName(std::string &name) override;
    IDevDebugger *Debugger() override;
    DevResult AdviseApplicationEvents(IDevApplicationEvents *sink, long &cookie) override;
    DevResult UnadviseApplicationEvents(long cookie) override;

    // For the window and the add-in loader, on the window thread.
    const std::vector<Command> &Commands() const { return commands_; }
    const Command *FindCommand(const std::string &name) const;
    // The commands with a button on the add-in toolbar, left to right.
    const std::vector<std::string> &ToolBarButtons() const { return buttons_; }
    // The command's image from its add-in's strip of that size; null when
    // there is none.
    QImage CommandImage(const std::string &name, bool large) const;
    bool ModelessEnabled() const { return modeless_; }
    std::size_t ApplicationSinkCount() const { return applicationSinks_.Size(); }
    std::size_t DebuggerSinkCount() const;

    // Drops an add-in's info and commands, once it is disconnected or has
    // refused its connection.
    void ForgetAddIn(long cookie);
    void SetActiveProject(const std::string &path) { project_ = path; }
    void SetActiveConfiguration(const std::string &name) { configuration_ = name; }
    // Sends the event (&IDevApplicationEvents::WorkspaceOpen ...) to every sink.
    void FireApplicationEvent(DevResult (IDevApplicationEvents::*event)());

signals:
    void CommandAdded(const QString &name);
    void CommandRemoved(const QString &name);
    void ButtonAdded(const QString &name);
    void ModelessChanged(bool enabled);
    // Emitted on the caller's thread: connect it queued, so lines from every
    // thread reach the window in the order they were printed.
    void OutputLine(const QString &line);

private:
    struct AddInInfo {
        IDevCommandTarget *commands = nullptr;
        QImage smallButtons;
        QImage largeButtons;
    };
    class DebuggerObject;

    bool OnWindowThread() const;
    void PlaceButton(const std::string &commandName);

    std::map<long, AddInInfo> addIns_;
    std::vector<Command> commands_;
    std::vector<std::string> buttons_;
    std::vector<std::string> rememberedButtons_;
    SinkTable<IDevApplicationEvents> applicationSinks_;
    bool modeless_ = true;
    std::string project_;
    std::string configuration_;
    std::unique_ptr<DebuggerObject> debugger_;
};

#endif
