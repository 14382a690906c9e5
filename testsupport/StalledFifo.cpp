#include "testsupport/StalledFifo.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

StalledFifo::StalledFifo(std::filesystem::path path, std::chrono::seconds patience) : m_path(std::move(path))
{
    if (mkfifo(m_path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + m_path.string());
    m_guard = std::thread([this, patience] {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_stopped.wait_for(hold, patience, [this] { return m_stop; }))
            return;
        // From now on a reader waiting in open gets its writer, and at once
        // the end; a later one too, until the test is over.
        do {
            const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
        } while (!m_stopped.wait_for(hold, std::chrono::milliseconds(100), [this] { return m_stop; }));
    });
}

StalledFifo::~StalledFifo()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_stopped.notify_all();
    m_guard.join();
}
