// The command object: the target of the add-in's two commands, made at
// connection and released at disconnection. It keeps the host's application
// for its whole life, connects the two event sinks while it lives, holds
// the applications the last scan of the active project found, and runs the
// builds (BuildRunner.h); destroyed during a build, it stops the build and
// waits for the build's worker before it goes.
// Called on the host's window thread.
#ifndef SDK_BUILD_VUDUR_COMMANDS_H
#define SDK_BUILD_VUDUR_COMMANDS_H

#include "sdk/build/devhost/DevHostApi.h"
#include "sdk/build/vudur/ApplicationRecord.h"
#include "sdk/build/vudur/BuildRunner.h"
#include "sdk/build/vudur/ThisLibrary.h"
#include "sdk/build/vudur/VantleEvents.h"

#include <memory>

// The methods the host runs by name.
class ICommands : public IDevCommandTarget {
public:
    virtual DevResult BuildCommandMethod() = 0;
    virtual DevResult StopBuildCommandMethod() = 0;

protected:
    ~ICommands() = default;
};

class Commands final : public ICommands {
public:
    // Connects the application-events sink at the application and the
    // debugger-events sink at its debugger.
    explicit Commands(IDevApplication *application);
    // Disconnects what is still connected.
    ~Commands();
    Commands(const Commands &) = delete;
    Commands &operator=(const Commands &) = delete;

    // Takes both sinks off the host and releases them.
    void DisconnectSinks();

    IDevApplication *Application() const { return m_application; }
    const ApplicationList &Applications() const { return m_applications; }

    DevResult InvokeMethod(const std::string &methodName) override;
    // Saves the workspace; unless a build runs, scans the active project and
    // shows the build dialog on a copy of the applications found, until
    // Build or Rebuild starts a build, or Cancel or closing ends it. Clean
    // cleans the checked applications and shows the dialog again.
    DevResult BuildCommandMethod() override;
    // Stops a running build.
    DevResult StopBuildCommandMethod() override;

private:
    IDevApplication *m_application;
    std::unique_ptr<ApplicationEvents> m_applicationEvents;
    long m_applicationEventsCookie = 0;
    IDevDebugger *m_debugger = nullptr;
    std::unique_ptr<DebuggerEvents> m_debuggerEvents;
    long m_debuggerEventsCookie = 0;
    ApplicationList m_applications;
    LibraryUse m_use;
    // Last, so it goes first: no line is written after the rest has gone.
    BuildRunner m_runner;
};

#endif
