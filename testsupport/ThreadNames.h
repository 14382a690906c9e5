// The threads of this process by the names their library gave them, to see
// that a library's threads have ended. Nothing signals a thread's end to the
// outside, so WaitForThreadsNamed looks again and again, within a bound.
#ifndef TESTSUPPORT_THREADNAMES_H
#define TESTSUPPORT_THREADNAMES_H

#include <chrono>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <string>
#include <thread>

// The name of the calling thread, as its library gave it.
inline std::string ThisThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

inline int ThreadsNamed(const std::string &name)
{
    int count = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string seen;
        if (std::getline(comm, seen) && seen == name)
            ++count;
    }
    return count;
}

// True once count threads of that name are left, false when the bound passed.
inline bool WaitForThreadsNamed(const std::string &name, int count,
                                std::chrono::milliseconds within = std::chrono::seconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + within;
    while (ThreadsNamed(name) != count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

#endif
