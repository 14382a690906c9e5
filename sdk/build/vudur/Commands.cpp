// The command object.
#include "sdk/build/vudur/Commands.h"

#include "sdk/build/vudur/BuildDialog.h"
#include "sdk/build/vudur/ProjectScan.h"

namespace {

struct MethodEntry {
    const char *name;
    DevResult (ICommands::*method)();
};

const MethodEntry g_methods[] = {
    {"BuildCommandMethod", &ICommands::BuildCommandMethod},
    {"StopBuildCommandMethod", &ICommands::StopBuildCommandMethod},
};

} // namespace

Commands::Commands(IDevApplication *application) : application_(application)
{
    applicationEvents_ = std::make_unique<ApplicationEvents>();
    if (!DevSucceeded(application_->AdviseApplicationEvents(applicationEvents_.get(), applicationEventsCookie_)))
        applicationEvents_.reset();
    debugger_ = application_->Debugger();
    if (debugger_) {
        debuggerEvents_ = std::make_unique<DebuggerEvents>();
        if (!DevSucceeded(debugger_->AdviseDebuggerEvents(debuggerEvents_.get(), debuggerEventsCookie_)))
            debuggerEvents_.reset();
    }
}

Commands::~Commands()
{
    DisconnectSinks();
}

void Commands::DisconnectSinks()
{
    if (applicationEvents_) {
        application_->UnadviseApplicationEvents(applicationEventsCookie_);
        applicationEvents_.reset();
    }
    if (debuggerEvents_) {
        debugger_->UnadviseDebuggerEvents(debuggerEventsCookie_);
        debuggerEvents_.reset();
    }
}

DevResult Commands::InvokeMethod(const std::string &methodName)
{
    for (const MethodEntry &entry : g_methods)
        if (methodName == entry.name)
            return (this->*entry.method)();
    return kDevUnknownName;
}

DevResult Commands::BuildCommandMethod()
{
    application_->ExecuteCommand("FileSaveAll");
    application_->ExecuteCommand("WorkspaceSave");
    std::string project, configuration;
    if (application_->ActiveProjectFullName(project) != kDevOk || project.empty() ||
        application_->ActiveConfigurationName(configuration) != kDevOk || configuration.empty())
        return kDevOk;

    application_->EnableModeless(false);
    if (ScanProjectFile(project, configuration, applications_)) {
        BuildDialog dialog(applications_);
        dialog.exec();
    }
    application_->EnableModeless(true);
    return kDevOk;
}

DevResult Commands::StopBuildCommandMethod()
{
    return kDevOk;
}
