// An open serial port of the link: the device behind one COM index, held by
// this object, a reader thread that hands over every chunk received, and
// writes that leave whole and take turns. The plain port and the XMODEM port
// layer are both built on it; what they report is their own.
#ifndef CLIB_UART_TTYPORT_H
#define CLIB_UART_TTYPORT_H

#include "clib/uart/ttyreader.h"

#include <cstdint>
#include <mutex>
#include <string>

class TtyPort {
public:
    TtyPort() = default;
    ~TtyPort();
    TtyPort(const TtyPort &) = delete;
    TtyPort &operator=(const TtyPort &) = delete;

    // Opens the device of COM(port + 1) raw with no parity at baud, dataBits
    // and stopBits, and starts the reader, which calls receive with every
    // chunk. False with errno set when it cannot (EALREADY: this object is
    // open; the device's own error otherwise); Device() then names what was
    // tried.
    bool Open(int port, int baud, int dataBits, int stopBits, TtyReader::Receive receive);

    // Writes all len bytes (data not null, len above 0) and returns once
    // they have left the driver, or fails within the line's drain limit
    // (ttydevice.h). Writers on several threads take turns, each write
    // whole. A failure is reported on standard error; false also when the
    // port is not open.
    bool Write(const void *data, int32_t len);

    // Stops the reader (from any thread, its own included), waits for a
    // write in progress, discards unread input and closes the device. False
    // when it was not open.
    bool Close();

    bool IsOpen();
    const std::string &Device() const { return m_device; }

private:
    std::mutex m_lock;      // opening and closing
    std::mutex m_writeLock; // the descriptor as writers see it, and the line
    int m_fd = -1;
    int m_port = -1;
    int m_baud = 0;
    std::string m_device;
    TtyReader m_reader;
};

#endif
