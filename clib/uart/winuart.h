// The plain port of the link: one of the PC's first four COM ports, whose
// received chunks go to the caller's receive function on a reader thread of
// the port's own, and whose writes are synchronous. It knows nothing of the
// bytes' meaning.
#ifndef CLIB_UART_WINUART_H
#define CLIB_UART_WINUART_H

#include "clib/uart/ttyport.h"
#include "clib/uart/ttyreader.h"

#include <cstdint>

// COM1 to COM4.
#define PORT_TOTAL 4

class WinUart {
public:
    // Opens COM(port + 1) raw with no parity and starts the reader, which
    // calls receive with every chunk. 1 when open, 0 when the port cannot be
    // opened (missing, held by another process, broken arguments: reported
    // on standard error) or this object is already open.
    int Open(int port, int dataBits, int stopBits, int baud, TtyReader::Receive receive);

    // Writes all len bytes and returns once they have left the driver.
    // Writers on several threads take turns, each write whole. False when
    // the port is not open, the arguments are broken, the device failed or
    // the line did not take the bytes within its drain limit (ttydevice.h).
    bool Write(const void *data, int32_t len);

    // Stops the reader (from any thread, its own included), discards unread
    // input and closes the device. Nothing happens when it is not open.
    void Close();

private:
    TtyPort m_port;
};

#endif
