/*
 * Holds both ends of a pseudo-terminal: the test reads and writes the master, and the port opens
 * the slave by its name. Receive and AwaitHangUp poll the master against a fixed deadline. For a
 * hang-up to be seen, CloseSlave must have been called first, since the descriptor held here keeps
 * the line up.
 */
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
    CloseSlave();
}

void PseudoLine::CloseSlave()
{
    if (m_slave >= 0)
        close(m_slave);
    m_slave = -1;
}

termios PseudoLine::Settings() const
{
    termios settings = {};
    // Asking through the master works after CloseSlave too.
    if (tcgetattr(m_master, &settings) != 0)
        throw std::runtime_error("cannot read the pseudo-terminal's settings");
    return settings;
}

void PseudoLine::Send(const std::vector<uint8_t> &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t written = write(m_master, bytes.data() + sent, bytes.size() - sent);
        if (written < 0 && errno != EINTR)
            throw std::runtime_error("cannot write into the pseudo-terminal");
        // A write may take only part of the bytes; the loop goes on from there, and an interrupted
        // write is repeated.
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
        // A timeout or a signal goes back to the deadline check, which alone decides when to give
        // up.
        if (poll(&in, 1, static_cast<int>(left.count())) <= 0)
            continue;
        uint8_t chunk[4096];
        // Reads no more than is still wanted, so bytes beyond count stay in the line for the next
        // call.
        ssize_t got = read(m_master, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

bool PseudoLine::AwaitHangUp(std::chrono::milliseconds within, std::vector<uint8_t> &arrived)
{
    auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd in = {m_master, POLLIN, 0};
        // Time already used up becomes a poll of 0 ms, which still picks up bytes or a hang-up
        // that is waiting; a negative value would wait without limit.
        int ready = poll(&in, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        uint8_t chunk[4096];
        ssize_t got = read(m_master, chunk, sizeof chunk);
        if (got > 0)
            arrived.insert(arrived.end(), chunk, chunk + got);
        else if (got == 0 || errno != EINTR)
            return true; // with no slave held, the master reads end of line (EIO)
    }
}

void PseudoLine::HangUp()
{
    if (m_master >= 0)
        close(m_master);
    m_master = -1;
}
