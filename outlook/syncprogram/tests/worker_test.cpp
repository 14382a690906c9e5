// The worker that runs the Outlook sync library's calls: one thread of its
// own, the calls in the order made, the caller's events running only while
// a slow call is waited for.
#include "outlook/syncprogram/MirelleWorker.h"

#include "testsupport/DialogDriver.h"
#include "testsupport/ThreadNames.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A flag one thread raises and another waits for, within a bound.
class Latch {
public:
    void Raise()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_raised = true;
        }
        m_changed.notify_all();
    }
    bool Wait(std::chrono::milliseconds within = 10s)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, within, [this] { return m_raised; });
    }
    bool Raised()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_raised;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_raised = false;
};

class WorkerTest : public ::testing::Test {
protected:
    WorkerTest() { EnsureApplication(); }
};

TEST_F(WorkerTest, CallsRunInOrderOnTheWorkersOwnThread)
{
    MirelleWorker worker;
    std::vector<std::string> ran;
    const std::thread::id caller = std::this_thread::get_id();
    worker.Call([&] {
        EXPECT_NE(std::this_thread::get_id(), caller);
        EXPECT_EQ(ThisThreadName(), "mirelle");
        ran.push_back("first");
    });
    worker.CallKeepingEvents([&] { ran.push_back("second"); });
    worker.Call([&] { ran.push_back("third"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(ThreadsNamed("mirelle"), 1);
}

// A slow call waited for with the events running: a timer of the caller's
// fires while the call is still inside the library.
TEST_F(WorkerTest, TheCallersEventsRunWhileASlowCallLasts)
{
    MirelleWorker worker;
    Latch timerFired;
    QTimer::singleShot(0, [&] { timerFired.Raise(); });
    bool sawTheTimer = false;
    worker.CallKeepingEvents([&] { sawTheTimer = timerFired.Wait(); });
    EXPECT_TRUE(sawTheTimer);
}

// A quick call is only waited for: nothing of the caller's runs meanwhile.
TEST_F(WorkerTest, AQuickCallRunsNoEvents)
{
    MirelleWorker worker;
    Latch timerFired;
    QTimer::singleShot(0, [&] { timerFired.Raise(); });
    bool firedMeanwhile = true;
    worker.Call([&] { firedMeanwhile = timerFired.Wait(300ms); });
    EXPECT_FALSE(firedMeanwhile);
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerFired.Raised());
}

// A call made from the events of a slow call's wait runs after it, and
// both waits end.
TEST_F(WorkerTest, ACallMadeDuringAnotherRunsAfterIt)
{
    MirelleWorker worker;
    std::vector<std::string> ran;
    Latch secondQueued;
    QTimer::singleShot(0, [&] {
        secondQueued.Raise();
        worker.CallKeepingEvents([&] { ran.push_back("second"); });
    });
    worker.CallKeepingEvents([&] {
        EXPECT_TRUE(secondQueued.Wait());
        ran.push_back("first");
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST_F(WorkerTest, TheThreadEndsWithTheWorker)
{
    {
        MirelleWorker worker;
        worker.Drain();
        EXPECT_EQ(ThreadsNamed("mirelle"), 1);
    }
    EXPECT_EQ(ThreadsNamed("mirelle"), 0);
}

} // namespace
