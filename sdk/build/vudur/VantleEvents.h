// The add-in's sinks for the host's application and debugger events. The
// add-in needs none of them: each is accepted and nothing more happens.
#ifndef SDK_BUILD_VUDUR_VANTLEEVENTS_H
#define SDK_BUILD_VUDUR_VANTLEEVENTS_H

#include "sdk/build/devhost/DevHostApi.h"
#include "sdk/build/vudur/ThisLibrary.h"

class ApplicationEvents final : public IDevApplicationEvents {
public:
    DevResult WorkspaceOpen() override { return kDevOk; }
    DevResult WorkspaceClose() override { return kDevOk; }
    DevResult BeforeApplicationShutDown() override { return kDevOk; }

private:
    LibraryUse m_use;
};

class DebuggerEvents final : public IDevDebuggerEvents {
public:
    DevResult BreakpointHit() override { return kDevOk; }

private:
    LibraryUse m_use;
};

#endif
