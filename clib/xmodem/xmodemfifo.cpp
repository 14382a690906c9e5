/*
 * Keeps waiting bytes in a vector whose front is the oldest, alternating between filling it and
 * letting the handler take from it.
 */
#include "clib/xmodem/xmodemfifo.h"

#include <algorithm>

namespace {

const size_t kWaitingMax = FIFO_SIZE - 1;

} // namespace

XmodemFifo::XmodemFifo()
{
    m_bytes.reserve(FIFO_SIZE);
}

void XmodemFifo::Append(const uint8_t *data, size_t length, const Handler &handler)
{
    size_t appended = 0;
    do {
        // With 8000 bytes waiting and 500 arriving, the first part is 191; if the handler then
        // takes 1000, the next round appends the other 309.
        const size_t part = std::min(kWaitingMax - m_bytes.size(), length - appended);
        m_bytes.insert(m_bytes.end(), data + appended, data + appended + part);
        appended += part;
        Offer(handler);
        // Full with bytes the handler leaves: the rest of the chunk goes.
    } while (appended < length && m_bytes.size() < kWaitingMax);
}

void XmodemFifo::Offer(const Handler &handler)
{
    if (m_bytes.empty())
        return;
    const size_t taken = std::min(handler(m_bytes.data(), m_bytes.size()), m_bytes.size());
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(taken));
}

size_t XmodemFifo::MoveOut(uint8_t *buffer)
{
    const size_t count = m_bytes.size();
    std::copy(m_bytes.begin(), m_bytes.end(), buffer);
    m_bytes.clear();
    return count;
}
