/*
 * Passes jobs from a calling thread to a single worker thread through a first-in, first-out queue.
 * m_lock guards the queue, the done flags and m_ending, and m_changed wakes the worker as well as
 * plain waiters. A job must not use Call itself: it would wait for a job queued behind its own.
 */
#include "outlook/syncprogram/MirelleWorker.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <pthread.h>

// m_thread is declared last, so the lock, the condition and the queue exist before Run uses them.
MirelleWorker::MirelleWorker() : m_thread([this] { Run(); }) {}

MirelleWorker::~MirelleWorker()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::shared_ptr<MirelleWorker::Job> MirelleWorker::Queue(std::function<void()> job,
                                                         QAbstractEventDispatcher *waiter)
{
    auto queued = std::make_shared<Job>();
    queued->work = std::move(job);
    queued->waiter = waiter;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_jobs.push_back(queued);
    }
    m_changed.notify_all();
    return queued;
}

bool MirelleWorker::Done(const Job &job)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return job.done;
}

void MirelleWorker::Call(std::function<void()> job)
{
    const std::shared_ptr<Job> queued = Queue(std::move(job));
    std::unique_lock<std::mutex> hold(m_lock);
    // Other jobs and new entries notify too, so the wait tests this job's own flag.
    m_changed.wait(hold, [&] { return queued->done; });
}

void MirelleWorker::CallKeepingEvents(std::function<void()> job)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return Call(std::move(job));
    const std::shared_ptr<Job> queued = Queue(std::move(job), dispatcher);
    // Events, not an event loop of its own: a quit asked for meanwhile ends
    // the program's loop, never this wait.
    while (!Done(*queued))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void MirelleWorker::Drain()
{
    Call([] {});
}

void MirelleWorker::Run()
{
    pthread_setname_np(pthread_self(), "mirelle");
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_ending || !m_jobs.empty(); });
        // Reached with an empty queue only when ending; jobs still queued at that point are run
        // first.
        if (m_jobs.empty())
            return;
        std::shared_ptr<Job> job = m_jobs.front();
        m_jobs.pop_front();
        // Unlocked while the job runs, so further jobs can be queued meanwhile.
        hold.unlock();
        job->work();
        hold.lock();
        job->done = true;
        m_changed.notify_all();
        if (job->waiter) {
            // The waiting thread may be asleep in its event loop.
            hold.unlock();
            // Woken after done is set, so the loop in CallKeepingEvents finds it set.
            job->waiter->wakeUp();
            hold.lock();
        }
    }
}
