// The XMODEM engine's receive FIFO: what the port's reader hands over waits
// here, oldest first, until the active task's receive handler takes it or
// MoveOut empties it.
//
// The bound holds what waits, not what passes: each chunk is offered to the
// handler as it is appended, so a task that takes every byte it is given (a
// send reading past line noise to the receiver's 'C') sees the whole of a
// chunk however large. Only the bytes the handler leaves count; beyond
// FIFO_SIZE - 1 of them the newest are dropped.
//
// No lock of its own: the engine calls it under its lock.
#ifndef CLIB_XMODEM_XMODEMFIFO_H
#define CLIB_XMODEM_XMODEMFIFO_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#define FIFO_SIZE 8192

class XmodemFifo {
public:
    // Looks at waiting bytes from the oldest and returns how many it took
    // (from the front); it leaves the rest by returning fewer.
    using Handler = std::function<size_t(const uint8_t *bytes, size_t count)>;

    XmodemFifo();

    // Appends length bytes, offering the waiting bytes to handler as they
    // come in; what does not fit once the handler leaves bytes is dropped.
    void Append(const uint8_t *data, size_t length, const Handler &handler);

    // Offers the waiting bytes to handler once, as a task starts or steps.
    void Offer(const Handler &handler);

    // Moves the waiting bytes (fewer than FIFO_SIZE) into buffer; their count.
    size_t MoveOut(uint8_t *buffer);

    size_t size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

#endif
