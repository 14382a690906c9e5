// The command object.
#include "sdk/build/vudur/Commands.h"

#include "sdk/build/vudur/BuildDialog.h"
#include "sdk/build/vudur/BuildOutput.h"
#include "sdk/build/vudur/ProjectScan.h"

namespace {

// Receives the host's two commands by name and carries them out. A build command saves the files,
// scans the active project, and loops over one dialog until a build is started or the dialog is
// left; the runner then works on in its own thread after the command has returned. The stop
// command acts on that same runner. The event sinks are connected in the constructor and must be
// taken off the host before they are freed.
struct MethodEntry {
    const char *name;
    DevResult (ICommands::*method)();
};

const MethodEntry kMethods[] = {
    {"BuildCommandMethod", &ICommands::BuildCommandMethod},
    {"StopBuildCommandMethod", &ICommands::StopBuildCommandMethod},
};

} // namespace

Commands::Commands(IDevApplication *application) : m_application(application), m_runner(application)
{
    m_applicationEvents = std::make_unique<ApplicationEvents>();
    // A sink that could not be connected is dropped at once, so a non-null pointer means its
    // cookie is valid and DisconnectSinks may use it.
    if (!DevSucceeded(m_application->AdviseApplicationEvents(m_applicationEvents.get(), m_applicationEventsCookie)))
        m_applicationEvents.reset();
    m_debugger = m_application->Debugger();
    if (m_debugger) {
        m_debuggerEvents = std::make_unique<DebuggerEvents>();
        if (!DevSucceeded(m_debugger->AdviseDebuggerEvents(m_debuggerEvents.get(), m_debuggerEventsCookie)))
            m_debuggerEvents.reset();
    }
}

Commands::~Commands()
{
    DisconnectSinks();
}

void Commands::DisconnectSinks()
{
    // Each sink is taken off the host before it is freed, so the host is not left calling a dead
    // object. The reset makes a second call, such as the destructor's, do nothing.
    if (m_applicationEvents) {
        m_application->UnadviseApplicationEvents(m_applicationEventsCookie);
        m_applicationEvents.reset();
    }
    if (m_debuggerEvents) {
        m_debugger->UnadviseDebuggerEvents(m_debuggerEventsCookie);
        m_debuggerEvents.reset();
    }
}

DevResult Commands::InvokeMethod(const std::string &methodName)
{
    // The name must match exactly, case included; an unlisted one gives kDevUnknownName.
    for (const MethodEntry &entry : kMethods)
        if (methodName == entry.name)
            return (this->*entry.method)();
    return kDevUnknownName;
}

DevResult Commands::BuildCommandMethod()
{
    m_application->ExecuteCommand("FileSaveAll");
    m_application->ExecuteCommand("WorkspaceSave");
    // Saving has already happened here, so the command still saves during a build but opens no
    // dialog.
    if (m_runner.Running())
        return kDevOk;
    m_application->PrintToOutputWindow(SaveLine());
    std::string project, configuration;
    if (m_application->ActiveProjectFullName(project) != kDevOk || project.empty() ||
        m_application->ActiveConfigurationName(configuration) != kDevOk || configuration.empty())
        return kDevOk;

    // The early returns lie above this call, so each disabling is matched by the enabling below.
    m_application->EnableModeless(false);
    if (ScanProjectFile(project, configuration, m_applications)) {
        // One dialog for the whole command: shown again after a clean, it
        // keeps its checks and the settings changed in it.
        BuildDialog dialog(m_applications);
        for (;;) {
            const int result = dialog.exec();
            if (result == BUILD_RESULT || result == REBUILD_RESULT) {
                m_runner.Start(dialog.SelectedNames(), dialog.SelectedDirectories(), result == REBUILD_RESULT);
                break;
            }
            if (result != CLEAN_RESULT)
                break;
            // This blocks until the cleans have ended, then the loop shows the dialog again.
            m_runner.CleanApplications(dialog.SelectedNames(), dialog.SelectedDirectories());
        }
    }
    m_application->EnableModeless(true);
    return kDevOk;
}

DevResult Commands::StopBuildCommandMethod()
{
    m_application->EnableModeless(false);
    m_runner.Stop();
    m_application->EnableModeless(true);
    return kDevOk;
}
