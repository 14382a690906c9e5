// The one thread that runs every call of the Outlook sync library, in the
// order the calls are made, so that all of a run's Outlook work happens on
// the thread that started it. The main thread hands each call over and
// waits for it: for a quick call it only waits; for a slow one (the start,
// a re-key, the end of a run) it goes on running its events meanwhile, so
// the window, its timers and the received chunks are served.
//
// Threads: Call and CallKeepingEvents on the main thread (they may be
// nested: a call made while the events of another wait run is queued
// behind it); the jobs run on the worker, named "mirelle". The destructor
// runs what is queued, then ends the worker.
#ifndef OUTLOOK_SYNCPROGRAM_MIRELLEWORKER_H
#define OUTLOOK_SYNCPROGRAM_MIRELLEWORKER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QAbstractEventDispatcher;

class MirelleWorker {
public:
    MirelleWorker();
    ~MirelleWorker();
    MirelleWorker(const MirelleWorker &) = delete;
    MirelleWorker &operator=(const MirelleWorker &) = delete;

    // Runs the job on the worker after every job queued before it; returns
    // once it has run.
    void Call(std::function<void()> job);
    // The same, the calling thread's events running while it waits.
    void CallKeepingEvents(std::function<void()> job);
    // Returns once every job queued so far has run.
    void Drain();

private:
    struct Job {
        std::function<void()> work;
        // Woken once the job is done; none for a plain wait.
        QAbstractEventDispatcher *waiter = nullptr;
        bool done = false;
    };
    std::shared_ptr<Job> Queue(std::function<void()> job, QAbstractEventDispatcher *waiter = nullptr);
    bool Done(const Job &job);
    void Run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_ending = false;
    std::thread m_thread;
};

#endif
