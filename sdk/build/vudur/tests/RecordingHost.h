// A host that records what an add-in asks of it, for tests of the add-in
// through its exports. It refuses the commands named in refusedCommands;
// Output window lines may come from any thread.
#ifndef SDK_BUILD_VUDUR_TESTS_RECORDINGHOST_H
#define SDK_BUILD_VUDUR_TESTS_RECORDINGHOST_H

#include "sdk/build/devhost/DevHostApi.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class RecordingHost : public IDevApplication, public IDevDebugger {
public:
    struct AddInInfo {
        void *instance;
        // Not owned: the add-in deletes its command object on disconnection or release, and the
        // pointer must not be used after that.
        IDevCommandTarget *commands;
        DevButtonStrip smallButtons;
        DevButtonStrip largeButtons;
        long cookie;
    };
    struct CommandCall {
        std::string nameAndTexts;
        std::string method;
        int bitmapIndex;
        long cookie;
        // Compares member by member, so a test can hold the whole recorded list, order included,
        // against the calls it expects.
        bool operator==(const CommandCall &) const = default;
    };
    struct ButtonCall {
        int buttonKind;
        std::string command;
        long cookie;
        bool operator==(const ButtonCall &) const = default;
    };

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
    // The debugger is this same object, so it needs no release and its sinks end up in
    // debuggerSinks here.
    IDevDebugger *Debugger() override { return this; }
    DevResult AdviseApplicationEvents(IDevApplicationEvents *sink, long &cookie) override;
    DevResult UnadviseApplicationEvents(long cookie) override;
    DevResult AdviseDebuggerEvents(IDevDebuggerEvents *sink, long &cookie) override;
    DevResult UnadviseDebuggerEvents(long cookie) override;

    // What the Output window got so far.
    std::vector<std::string> Lines() const;

    // Set by the test.
    std::set<std::string> refusedCommands;
    // ActiveProjectFullName gives this path as it stands; while it is empty the call answers
    // kDevFalse. The configuration works the same way.
    std::string project;
    std::string configuration;

    // Recorded.
    std::vector<AddInInfo> infos;
    std::vector<CommandCall> commands;
    std::vector<ButtonCall> buttons;
    std::vector<std::string> executed;
    std::vector<bool> modeless;
    // The sinks advised and not yet taken off, by cookie. The pointers are borrowed from the
    // add-in; an entry that remains after its release points at nothing.
    std::map<long, IDevApplicationEvents *> applicationSinks;
    std::map<long, IDevDebuggerEvents *> debuggerSinks;
    // Counts the unadvise calls of both kinds whose cookie their map did not hold, such as a
    // second removal of one sink.
    int unknownUnadvises = 0;

private:
    // Mutable, so that Lines() can take the lock although it is const.
    mutable std::mutex m_linesLock;
    std::vector<std::string> m_lines;
    // Starts apart from the connection cookies the tests use (1, 3 and 7): an add-in that
    // unadvised with its connection cookie would remove nothing and be counted in
    // unknownUnadvises.
    long m_nextSinkCookie = 100;
};

#endif
