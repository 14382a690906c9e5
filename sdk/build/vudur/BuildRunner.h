// The build runner: make on each selected application's makefile, one after
// another, on a worker thread, through outcap so that the output lands in
// NAME.tmp beside the makefile, from where the worker copies each complete
// line (rewritten, see BuildOutput.h) to the host's Output window as it
// arrives. The clean of a rebuild goes first for each application; a clean
// alone runs on the caller's thread and is waited for.
//
// Every tool starts in the application's folder, in a process group of its
// own, with the folder of this library first in PATH (outcap, makezlk and
// makezlk2 lie there). The run counter says what the worker does: the
// number of applications while it runs, 0 when idle or stopped, -1 once the
// runner is being destroyed (nothing more is written then). A stop ends the
// running tool's whole process group.
//
// Threads: every member on the host's window thread; the worker calls only
// the host's Output call, which may be called from any thread.
#ifndef SDK_BUILD_VUDUR_BUILDRUNNER_H
#define SDK_BUILD_VUDUR_BUILDRUNNER_H

#include "sdk/build/devhost/DevHostApi.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BuildRunner {
public:
    explicit BuildRunner(IDevApplication *application);
    // Marks the run as ended (-1), stops the running tool's group and waits
    // for the worker, so the library can be unloaded afterwards.
    ~BuildRunner();
    BuildRunner(const BuildRunner &) = delete;
    BuildRunner &operator=(const BuildRunner &) = delete;

    // Whether a build runs (the run counter is above 0).
    bool Running() const;

    // Starts the worker on the applications (names and their folders, in
    // list order), each cleaned first when rebuild is set. A worker that is
    // still finishing a stopped run is waited for first.
    void Start(std::vector<std::string> names, std::vector<std::string> directories, bool rebuild);

    // Ends a running build: the tool's group is stopped, the lines it left
    // are still copied, and the run ends with "Stop Build".
    void Stop();

    // Cleans each application in turn on this thread, each clean waited
    // for, and writes its Clean and Deleting lines.
    void CleanApplications(const std::vector<std::string> &names, const std::vector<std::string> &directories);

private:
    void Work(bool rebuild);
    // One application: its Build line, its captured lines and how it ended.
    void BuildApplication(const std::string &name, const std::string &directory, bool rebuild);
    // Runs the clean and waits for it to end, whatever its exit code; a run
    // that ends first stops it.
    void RunClean(const std::string &name, const std::string &directory);
    // Waits one poll interval, or less when the run ends.
    void WaitForTick();
    // Wakes the worker after the run counter changed.
    void Wake();
    // To the Output window, unless the runner is being destroyed.
    void Print(const std::string &line);
    // The counter back to 0, unless the runner is being destroyed.
    void EndRun();

    IDevApplication *m_application;
    std::string m_searchPath;
    std::vector<std::string> m_names;
    std::vector<std::string> m_directories;
    std::atomic<int> m_runCounter{0};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::thread m_worker;
};

#endif
