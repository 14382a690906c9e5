// The add-in's connection object (ProgID ZLKOLK.Connect): Outlook's five
// IDTExtensibility2 calls, passed on to one OutVudUr made at first use.
// Connection hooks it; disconnection and the start of a shutdown unhook and
// release it; the other two do nothing. A failure is reported on standard
// error and returned as kAddInFail. The host's thread.
#ifndef OUTLOOK_VUDUR_CONNECT_H
#define OUTLOOK_VUDUR_CONNECT_H

#include "outlook/model/AddIn.h"
#include "outlook/vudur/OutVudUr.h"

#include <functional>
#include <memory>

class Connect final : public Outlook::IDTExtensibility2 {
public:
    Connect();
    ~Connect() override;

    Outlook::AddInResult OnConnection(const std::shared_ptr<Outlook::Application> &application,
                                      Outlook::ext_ConnectMode connectMode,
                                      const std::shared_ptr<Outlook::COMAddIn> &addInInst,
                                      Outlook::CustomArray &custom) override;
    Outlook::AddInResult OnDisconnection(Outlook::ext_DisconnectMode removeMode, Outlook::CustomArray &custom) override;
    Outlook::AddInResult OnAddInsUpdate(Outlook::CustomArray &custom) override;
    Outlook::AddInResult OnStartupComplete(Outlook::CustomArray &custom) override;
    Outlook::AddInResult OnBeginShutdown(Outlook::CustomArray &custom) override;

    // How many Connect objects are alive (DllCanUnloadNow).
    static int Alive();

private:
    OutVudUr &Tracker();
    Outlook::AddInResult Unhook(const char *call);
    static Outlook::AddInResult Guarded(const char *call, const std::function<void()> &work);

    std::unique_ptr<OutVudUr> m_tracker;
};

#endif
