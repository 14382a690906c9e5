/*
 * Ties a descriptor from TtyOpen to a reader thread under two mutexes. Open and Close hold m_lock
 * for their whole run and take m_writeLock inside it, so that order must stay; Write and IsOpen
 * take m_writeLock alone. The descriptor outlives the reader: Start comes after TtyOpen, Stop
 * before TtyClose.
 */
#include "clib/uart/ttyport.h"

#include "clib/uart/ttydevice.h"
#include "clib/uart/uartlog.h"
#include "platform/portname.h"

#include <cerrno>

TtyPort::~TtyPort()
{
    Close();
}

bool TtyPort::Open(int port, int baud, int dataBits, int stopBits, TtyReader::Receive receive)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_fd >= 0) {
        errno = EALREADY;
        return false;
    }
    m_device = SerialPortDevice(port);
    int fd = TtyOpen(m_device.c_str(), baud, dataBits, stopBits);
    if (fd < 0)
        return false;
    {
        // Before the reader starts: its first chunk may already be answered.
        std::lock_guard<std::mutex> writing(m_writeLock);
        m_fd = fd;
        m_port = port;
        m_baud = baud;
    }
    if (!m_reader.Start(fd, std::move(receive))) {
        // Saved because TtyClose may change errno before the caller reads it.
        int error = errno;
        std::lock_guard<std::mutex> writing(m_writeLock);
        TtyClose(m_fd);
        m_fd = -1;
        errno = error;
        return false;
    }
    return true;
}

bool TtyPort::Write(const void *data, int32_t len)
{
    if (!UART_CHECK(data && 0 < len))
        return false;
    std::lock_guard<std::mutex> writing(m_writeLock);
    if (m_fd < 0) {
        UartReport("no port is open to send on");
        return false;
    }
    if (!TtyWrite(m_fd, data, static_cast<size_t>(len), m_baud)) {
        UartReport("COM%d: write failed: %m", m_port + 1);
        return false;
    }
    return true;
}

bool TtyPort::Close()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Before m_writeLock is taken: a receive call may be inside Write, and Stop waits for it to
    // return.
    m_reader.Stop();
    std::lock_guard<std::mutex> writing(m_writeLock);
    if (m_fd < 0)
        return false;
    TtyClose(m_fd);
    m_fd = -1;
    return true;
}

bool TtyPort::IsOpen()
{
    std::lock_guard<std::mutex> writing(m_writeLock);
    return m_fd >= 0;
}
