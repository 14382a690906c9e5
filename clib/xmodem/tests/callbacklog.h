// What an engine told its CallBackFun, for the test thread to wait on: every
// code in order, the length it came with and the thread it came on (its id
// and its name). A hook
// runs inside the callback after the code is noted, to call the engine from
// there as programs do.
#ifndef CLIB_XMODEM_TESTS_CALLBACKLOG_H
#define CLIB_XMODEM_TESTS_CALLBACKLOG_H

#include "clib/xmodem/xmodemmsg.h"
#include "testsupport/ThreadNames.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CallbackLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int32_t> codes;
    std::vector<int32_t> lengths;
    std::vector<std::thread::id> threads;
    std::vector<std::string> threadNames;
    std::function<void(int32_t)> hook;

    void Reset()
    {
        std::lock_guard<std::mutex> hold(lock);
        codes.clear();
        lengths.clear();
        threads.clear();
        threadNames.clear();
        hook = nullptr;
    }

    void SetHook(std::function<void(int32_t)> newHook)
    {
        std::lock_guard<std::mutex> hold(lock);
        hook = std::move(newHook);
    }

    void Take(int32_t msg, int32_t length)
    {
        std::function<void(int32_t)> call;
        {
            std::lock_guard<std::mutex> hold(lock);
            codes.push_back(msg);
            lengths.push_back(length);
            threads.push_back(std::this_thread::get_id());
            threadNames.push_back(ThisThreadName());
            call = hook;
            changed.notify_all();
        }
        if (call)
            call(msg);
    }

    std::vector<int32_t> Codes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return codes;
    }

    std::vector<std::string> ThreadNames()
    {
        std::lock_guard<std::mutex> hold(lock);
        return threadNames;
    }

    // True once code has come count times.
    bool WaitForCode(int32_t code, long count = 1, std::chrono::milliseconds within = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, within, [&] { return std::count(codes.begin(), codes.end(), code) >= count; });
    }
};

inline CallbackLog g_callbacks;

inline void Record(int32_t msg, const uint8_t *, int32_t length)
{
    g_callbacks.Take(msg, length);
}

#endif
