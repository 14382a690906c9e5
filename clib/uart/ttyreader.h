// The reader thread of a serial device: it waits in poll, reads what has
// arrived (at most RECEIVED_QUEUE_SIZE - 1 bytes at a time) and hands that
// chunk, followed in its buffer by a NUL that is not counted, to a receive
// function. A hang-up (the far end closed, the adapter unplugged) ends the
// thread quietly: no more calls, no spinning.
//
// Stop may be called from any thread, the reader's own included (from inside
// the receive function): the reader then ends when the function returns and
// is joined later by JoinRetiredReaders, so no thread is left running code
// of this library once it is unloaded.
#ifndef CLIB_UART_TTYREADER_H
#define CLIB_UART_TTYREADER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// The reader's buffer: a chunk is at most one byte less, for the NUL.
#define RECEIVED_QUEUE_SIZE 81920

class TtyReader {
public:
    using Receive = std::function<void(const uint8_t *data, int32_t length)>;

    TtyReader() = default;
    ~TtyReader();
    TtyReader(const TtyReader &) = delete;
    TtyReader &operator=(const TtyReader &) = delete;

    // Starts reading fd, which stays the caller's, on a thread named
    // "serial reader". False (errno set) when it could not be started.
    bool Start(int fd, Receive receive);

    // After Stop the receive function is not called again; from another
    // thread, Stop returns only once a running call has returned. The caller
    // may close the descriptor as soon as Stop returns.
    void Stop();

private:
    struct Shared;
    static void ReadUntilStopped(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

// Joins the readers that were stopped from inside their own receive function
// (all but the calling thread).
void JoinRetiredReaders();

#endif
