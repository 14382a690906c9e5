// A FIFO that no one writes, standing under a file's name as a damaged or
// hostile folder might hold it. Code that opens it to read the plain way
// would wait for ever for a writer; after a while a guard keeps opening and
// closing the writing end, so such code ends (reading nothing) and fails its
// test instead of hanging it.
#ifndef TESTSUPPORT_STALLEDFIFO_H
#define TESTSUPPORT_STALLEDFIFO_H

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

class StalledFifo {
public:
    // Makes the FIFO; throws std::runtime_error when it cannot be made.
    explicit StalledFifo(std::filesystem::path path, std::chrono::seconds patience = std::chrono::seconds(20));
    // Stops the guard; the FIFO stays for the test's folder to take.
    ~StalledFifo();
    StalledFifo(const StalledFifo &) = delete;
    StalledFifo &operator=(const StalledFifo &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::mutex m_lock;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_guard;
};

#endif
