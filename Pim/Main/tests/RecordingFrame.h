// A module frame that writes down what the main window asks of it, for the
// window's tests: one line per action, "SetUp 6 <module folder> <user
// folder>", "Start 6", "End 6", "New 6" ... Its record actions are enabled
// at set-up and disabled at the end, as a real frame's are; a test may run
// something inside a record handler (OnNew ...).
#ifndef PIM_MAIN_TESTS_RECORDINGFRAME_H
#define PIM_MAIN_TESTS_RECORDINGFRAME_H

#include "Pim/Main/ModuleFrames.h"
#include "Pim/Main/tests/LorvaneFixture.h"

#include <QAction>
#include <functional>
#include <string>
#include <vector>

inline std::vector<std::string> g_frameLog;
inline std::function<void()> g_onNew;

class TRecordingFrame : public TModuleFrame {
public:
    TRecordingFrame(PIMModule module, QWidget *parent) : TModuleFrame(module, parent) {}

protected:
    void SetUpExecute() override
    {
        Log("SetUp " + ModuleFolder.string() + " " + UserFolder.string());
        for (QAction *action : {New, Edit, Delete})
            action->setEnabled(true);
    }
    void StartExecute() override { Log("Start"); }
    void EndExecute() override
    {
        Log("End");
        for (QAction *action : {New, Edit, Delete})
            action->setEnabled(false);
    }
    void NewExecute() override
    {
        Log("New");
        if (g_onNew)
            g_onNew();
    }
    void EditExecute() override { Log("Edit"); }
    void DeleteExecute() override { Log("Delete"); }

private:
    void Log(const std::string &what)
    {
        const std::string::size_type space = what.find(' ');
        g_frameLog.push_back(what.substr(0, space) + " " + std::to_string(Module()) +
                             (space == std::string::npos ? "" : what.substr(space)));
    }
};

template <PIMModule module>
TModuleFrame *NewRecordingFrame(QWidget *parent)
{
    return new TRecordingFrame(module, parent);
}

inline const ModuleFrameTable kRecordingFrames = {
    NewRecordingFrame<PIM_NOTE>,  NewRecordingFrame<PIM_SCHEDULE>, NewRecordingFrame<PIM_MONEY>,
    NewRecordingFrame<PIM_TODO>,  NewRecordingFrame<PIM_EMAIL>,    NewRecordingFrame<PIM_ADDRESS>,
};

// Takes the log written so far, leaving it empty.
inline std::vector<std::string> TakeFrameLog()
{
    std::vector<std::string> log;
    log.swap(g_frameLog);
    return log;
}

// The window on recording frames, with an empty log.
class RecordingFixture : public LorvaneFixture {
protected:
    RecordingFixture()
    {
        g_frameLog.clear();
        g_onNew = nullptr;
    }
    ~RecordingFixture() override
    {
        form.reset();
        g_onNew = nullptr;
    }

    TPIMForm &Open(int module) { return OpenForm(module, kRecordingFrames); }

    // What SetUp writes down for a module of a user's folder.
    std::string SetUpLine(PIMModule module, const std::string &user) const
    {
        const std::filesystem::path folder = data / user;
        return "SetUp " + std::to_string(module) + " " + PIMModuleFolder(folder, module).string() + " " +
               folder.string();
    }
};

#endif
