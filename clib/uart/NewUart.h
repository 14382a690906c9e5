// The XMODEM engine's port: one of COM1 to COM8, set to the engine's speed,
// 8 or 7 data bits, no parity and 1 or 2 stop bits, held exclusively, with
// writes that drain (ttyport.h). Its reader hands every chunk received to
// the receive function the engine gives when it opens the port, so each
// port feeds the engine that opened it and no other.
//
// Where asked to show messages it writes them on standard error, as
// "serrin: NewUart Error: " and the message; it shows no box.
#ifndef CLIB_UART_NEWUART_H
#define CLIB_UART_NEWUART_H

#include "clib/uart/ttyport.h"
#include "clib/uart/ttyreader.h"

#include <cstdint>
#include <mutex>

// COM1 to COM8.
#define NEWUART_PORT_TOTAL 8

class NewUart {
public:
    // Stores the settings for the first opening; the port starts closed.
    NewUart(int port, int baud, int dataBits, int stopBits);

    // Stores the settings for the next opening; an open port keeps its own.
    void SetSettings(int port, int baud, int dataBits, int stopBits);

    // Opens the port with the stored settings and starts the reader, which
    // calls receive with every chunk. 1 when opened; 0 when it is open
    // already ("COM has been Openned!") or the device cannot be opened
    // ("COM can not open!"), the message shown only when showMessages.
    int Open(bool showMessages, TtyReader::Receive receive);

    // Stops the reader (waiting for a receive call in progress), discards
    // unread input and closes the device: 1. 0 when it was not open ("COM has
    // not Openned!" when showMessages).
    int Close(bool showMessages);

    // Writes all len bytes (data not null, len above 0) and returns once
    // they have left the driver. False when the port is not open, the
    // device failed or the line did not take the bytes within its drain
    // limit (ttydevice.h); reported on standard error.
    bool Write(const void *data, int32_t len) { return m_line.Write(data, len); }

    bool IsOpen() { return m_line.IsOpen(); }

private:
    std::mutex m_settingsLock;
    int m_port;
    int m_baud;
    int m_dataBits;
    int m_stopBits;
    TtyPort m_line;
};

#endif
