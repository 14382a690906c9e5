// The plain port of the link: one of the PC's first four COM ports, whose
// received chunks go to the caller's receive function on a reader thread of
// the port's own, and whose writes are synchronous. It knows nothing of the
// bytes' meaning.
#ifndef CLIB_UART_WINUART_H
#define CLIB_UART_WINUART_H

#include "clib/uart/ttyreader.h"

#include <cstdint>
#include <mutex>

// COM1 to COM4.
#define PORT_TOTAL 4

class WinUart {
public:
    WinUart() = default;
    ~WinUart();
    WinUart(const WinUart &) = delete;
    WinUart &operator=(const WinUart &) = delete;

    // Opens COM(port + 1) raw with no parity and starts the reader, which
    // calls receive with every chunk. 1 when open, 0 when the port cannot be
    // opened (missing, held by another process, broken arguments: reported
    // on standard error) or this object is already open.
    int Open(int port, int dataBits, int stopBits, int baud, TtyReader::Receive receive);

    // Writes all len bytes and returns once they have left the driver.
    // Writers on several threads take turns, each write whole. False when
    // the port is not open, the arguments are broken or the device failed.
    bool Write(const void *data, int32_t len);

    // Stops the reader (from any thread, its own included), discards both
    // queues and closes the device. Nothing happens when it is not open.
    void Close();

private:
    std::mutex m_lock;      // opening and closing
    std::mutex m_writeLock; // the descriptor as writers see it, and the line
    int m_fd = -1;
    int m_port = -1;
    TtyReader m_reader;
};

#endif
