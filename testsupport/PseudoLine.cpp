#include "testsupport/PseudoLine.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <unistd.h>

PseudoLine::PseudoLine()
{
    char name[256];
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    m_device = name;
}

PseudoLine::~PseudoLine()
{
    HangUp();
    if (m_slave >= 0)
        close(m_slave);
}

void PseudoLine::Send(const std::vector<uint8_t> &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t written = write(m_master, bytes.data() + sent, bytes.size() - sent);
        if (written < 0 && errno != EINTR)
            throw std::runtime_error("cannot write into the pseudo-terminal");
        if (written > 0)
            sent += static_cast<size_t>(written);
    }
}

std::vector<uint8_t> PseudoLine::Receive(size_t count, std::chrono::milliseconds within)
{
    std::vector<uint8_t> bytes;
    auto deadline = std::chrono::steady_clock::now() + within;
    while (bytes.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd in = {m_master, POLLIN, 0};
        if (poll(&in, 1, static_cast<int>(left.count())) <= 0)
            continue;
        uint8_t chunk[4096];
        ssize_t got = read(m_master, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

void PseudoLine::HangUp()
{
    if (m_master >= 0)
        close(m_master);
    m_master = -1;
}

bool PseudoLine::PortClosed(std::chrono::milliseconds within)
{
    if (m_slave >= 0)
        close(m_slave);
    m_slave = -1;
    // With no slave descriptor left anywhere, the master reports a hang-up.
    pollfd hangUp = {m_master, 0, 0};
    return poll(&hangUp, 1, static_cast<int>(within.count())) == 1 && (hangUp.revents & POLLHUP);
}
