// A peer's script (the handheld's side of a run, say) on a thread of its
// own while the test's thread handles the window's events; meanwhile the
// test's own step runs each time the events have been handled. For window
// tests (they link Qt6::Test).
#ifndef TESTSUPPORT_PEERTHREAD_H
#define TESTSUPPORT_PEERTHREAD_H

#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

// False when the script has not ended within the bound (it is still waited for).
inline bool RunPeerBesideTheWindow(const std::function<void()> &script, const std::function<void()> &step = {},
                                   int withinMs = 120000)
{
    std::atomic<bool> done = false;
    std::thread peer([&] {
        script();
        done = true;
    });
    const bool ended = QTest::qWaitFor(
        [&] {
            if (step)
                step();
            return done.load();
        },
        withinMs);
    peer.join();
    return ended;
}

#endif
