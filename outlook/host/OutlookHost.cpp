// OutlookHost: the stand-in's Outlook process. It opens the store the
// registry names, holds its host.lock, loads the registered add-ins, raises
// the Items events of whatever changes the store's files (another program,
// a copy by hand, or its own inspectors), and plays the user's windows from
// the lines on its standard input (HostCommands.h), answering each on
// standard output. It ends at SIGTERM, SIGINT, SIGHUP or "quit", after
// OnBeginShutdown and OnDisconnection to every add-in.
//
//   OutlookHost [--no-explorer]      run (with one explorer unless told not to)
//   OutlookHost --register NAME      DllRegisterServer of lib<NAME>.so beside it
//   OutlookHost --unregister NAME    DllUnregisterServer of the same
//
// Standard output: "ready STORE" once it runs, then one answer per command.
// Exit code 0 after a shutdown, 1 when it cannot run (no store, another host
// on the store, a watch that cannot be set) or a registration failed.
#include "outlook/host/HostAddIns.h"
#include "outlook/host/HostCommands.h"
#include "outlook/host/StoreWatcher.h"
#include "outlook/model/Application.h"
#include "outlook/model/Error.h"
#include "outlook/model/Explorers.h"
#include "outlook/model/Store.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace {

void Say(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int Usage()
{
    std::cerr << "usage: OutlookHost [--no-explorer]\n"
                 "       OutlookHost --register NAME | --unregister NAME\n";
    return 1;
}

// The signals that end the host, taken as events on a descriptor.
int SignalDescriptor()
{
    sigset_t endingSignals;
    sigemptyset(&endingSignals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&endingSignals, signal);
    if (sigprocmask(SIG_BLOCK, &endingSignals, nullptr) != 0)
        return -1;
    return signalfd(-1, &endingSignals, SFD_NONBLOCK | SFD_CLOEXEC);
}

void RaiseChanges(Outlook::Application &application, StoreWatcher &watcher)
{
    watcher.ReadEvents();
    for (const StoreChange &change : watcher.TakeChanges()) {
        try {
            if (change.event == Outlook::ItemEvent::Add)
                application.RaiseItemAdd(change.folder, change.entryId);
            else
                application.RaiseItemChange(change.folder, change.entryId);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "Outlook host: the event of %s was not raised: %s\n", change.entryId.c_str(),
                         error.what());
        }
    }
    if (watcher.FenceWaiting())
        watcher.RemoveFence();
}

// The complete lines in buffer, taken out of it; at the end of the input
// the rest is a line too.
std::vector<std::string> TakeLines(std::string &buffer, bool ended)
{
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = buffer.find('\n', start)) != std::string::npos) {
        lines.push_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    buffer.erase(0, start);
    if (ended && !buffer.empty()) {
        lines.push_back(buffer);
        buffer.clear();
    }
    for (std::string &line : lines)
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    return lines;
}

int Run(bool withExplorer)
{
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = SignalDescriptor();
    if (signalFd < 0) {
        std::fprintf(stderr, "Outlook host: cannot take signals: %s\n", std::strerror(errno));
        return 1;
    }
    std::shared_ptr<Outlook::Application> application;
    try {
        application = Outlook::Application::Create();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Outlook host: %s\n", error.what());
        return 1;
    }
    const std::filesystem::path &store = application->StorePath();
    Outlook::HostLock lock;
    if (!lock.TryTake(store)) {
        if (std::optional<pid_t> other = Outlook::RunningHost(store))
            std::fprintf(stderr, "Outlook host: another host (process %d) runs on the store %s.\n", int(*other),
                         store.c_str());
        else
            std::fprintf(stderr, "Outlook host: cannot take %s/host.lock: %s\n", store.c_str(), std::strerror(errno));
        return 1;
    }
    std::unique_ptr<StoreWatcher> watcher;
    try {
        watcher = std::make_unique<StoreWatcher>(store);
    } catch (const std::system_error &error) {
        std::fprintf(stderr, "Outlook host: %s\n", error.what());
        return 1;
    }
    if (withExplorer)
        application->Explorers()->Add();
    HostAddIns addIns;
    addIns.Start(application);
    RaiseChanges(*application, *watcher);
    Say("ready " + store.string());

    std::string input;
    int inputFd = STDIN_FILENO;
    for (bool running = true; running;) {
        pollfd ready[3] = {{watcher->Descriptor(), POLLIN, 0}, {signalFd, POLLIN, 0}, {inputFd, POLLIN, 0}};
        if (poll(ready, inputFd >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "Outlook host: %s\n", std::strerror(errno));
            break;
        }
        if (ready[0].revents)
            RaiseChanges(*application, *watcher);
        if (ready[1].revents)
            break;
        if (inputFd >= 0 && ready[2].revents) {
            char chunk[4096];
            const ssize_t length = read(inputFd, chunk, sizeof chunk);
            if (length < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            const bool ended = length <= 0;  // the input ends; the host runs on
            if (!ended)
                input.append(chunk, size_t(length));
            else
                inputFd = -1;
            for (const std::string &line : TakeLines(input, ended)) {
                if (line.empty())
                    continue;
                HostCommandResult result = RunHostCommand(*application, line);
                Say(result.answer);
                if (result.quit) {
                    running = false;
                    break;
                }
            }
        }
    }
    addIns.Shutdown();
    close(signalFd);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Run(true);
    if (args.size() == 1 && args[0] == "--no-explorer")
        return Run(false);
    if (args.size() == 2 && (args[0] == "--register" || args[0] == "--unregister"))
        return RunAddInRegistration(args[1], args[0] == "--unregister", std::cout);
    return Usage();
}
