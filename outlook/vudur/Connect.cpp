/*
 * Turns each call of the host into work on one lazily made tracker, run inside Guarded so that a
 * std::exception ends as a result code instead of crossing into the host. OnConnection makes the
 * tracker and hooks it; OnDisconnection and OnBeginShutdown share Unhook, which destroys it again.
 * A count of living objects, shared by all instances, tells the library whether it is still in
 * use.
 */
#include "outlook/vudur/Connect.h"

#include <atomic>
#include <cstdio>
#include <exception>

namespace {

std::atomic<int> g_alive{0};

} // namespace

Connect::Connect()
{
    ++g_alive;
}

Connect::~Connect()
{
    --g_alive;
}

int Connect::Alive()
{
    return g_alive.load();
}

OutVudUr &Connect::Tracker()
{
    if (!m_tracker)
        m_tracker = std::make_unique<OutVudUr>();
    return *m_tracker;
}

Outlook::AddInResult Connect::Guarded(const char *call, const std::function<void()> &work)
{
    try {
        work();
        return Outlook::kAddInOk;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ZLKOLK: %s failed: %s\n", call, error.what());
    }
    return Outlook::kAddInFail;
}

Outlook::AddInResult Connect::OnConnection(const std::shared_ptr<Outlook::Application> &application,
                                           Outlook::ext_ConnectMode, const std::shared_ptr<Outlook::COMAddIn> &,
                                           Outlook::CustomArray &)
{
    return Guarded("OnConnection", [&] { Tracker().HookOutlook(application); });
}

// When a second call follows the first, m_tracker is empty, so Tracker() makes a fresh one that
// has nothing to release.
Outlook::AddInResult Connect::Unhook(const char *call)
{
    return Guarded(call, [this] {
        Tracker().UnhookOutlook();
        m_tracker.reset();
    });
}

Outlook::AddInResult Connect::OnDisconnection(Outlook::ext_DisconnectMode, Outlook::CustomArray &)
{
    return Unhook("OnDisconnection");
}

Outlook::AddInResult Connect::OnBeginShutdown(Outlook::CustomArray &)
{
    return Unhook("OnBeginShutdown");
}

Outlook::AddInResult Connect::OnAddInsUpdate(Outlook::CustomArray &)
{
    return Outlook::kAddInOk;
}

Outlook::AddInResult Connect::OnStartupComplete(Outlook::CustomArray &)
{
    return Outlook::kAddInOk;
}
