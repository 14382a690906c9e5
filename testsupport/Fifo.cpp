// The FIFO of a test.
#include "testsupport/Fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

Fifo::Fifo(std::filesystem::path path) : m_path(std::move(path))
{
    if (mkfifo(m_path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + m_path.string());
    // Without O_NONBLOCK this open would wait until a writer opens the other end.
    m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        throw std::runtime_error("open " + m_path.string());
}

Fifo::~Fifo()
{
    close(m_fd);
}

std::string Fifo::ReadAll()
{
    std::string text;
    for (;;) {
        pollfd entry{m_fd, POLLIN, 0};
        // The ten seconds apply to each wait, not to the whole read. A timeout or an error returns
        // what has come so far.
        if (poll(&entry, 1, 10000) <= 0)
            return text;
        char chunk[256];
        ssize_t n = read(m_fd, chunk, sizeof chunk);
        // Zero means that the writer has closed its end.
        if (n <= 0)
            return text;
        text.append(chunk, n);
    }
}
