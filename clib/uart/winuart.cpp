#include "clib/uart/winuart.h"

#include "clib/uart/ttydevice.h"
#include "clib/uart/uartlog.h"
#include "platform/portname.h"

#include <cerrno>
#include <string>

WinUart::~WinUart()
{
    Close();
}

int WinUart::Open(int port, int dataBits, int stopBits, int baud, TtyReader::Receive receive)
{
    if (!UART_CHECK(0 <= port && PORT_TOTAL > port && 8 >= dataBits && 2 >= stopBits && 115200 >= baud && receive))
        return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_fd >= 0) {
        UartReport("COM%d: this port object is already open", m_port + 1);
        return 0;
    }
    std::string device = SerialPortDevice(port);
    int fd = TtyOpen(device.c_str(), baud, dataBits, stopBits);
    if (fd < 0) {
        UartReport("COM%d (%s): cannot open: %m", port + 1, device.c_str());
        return 0;
    }
    {
        // Before the reader starts: its first chunk may already be answered.
        std::lock_guard<std::mutex> writing(m_writeLock);
        m_fd = fd;
        m_port = port;
    }
    if (!m_reader.Start(fd, std::move(receive))) {
        UartReport("COM%d (%s): cannot start the reader: %m", port + 1, device.c_str());
        std::lock_guard<std::mutex> writing(m_writeLock);
        TtyClose(m_fd);
        m_fd = -1;
        return 0;
    }
    return 1;
}

bool WinUart::Write(const void *data, int32_t len)
{
    if (!UART_CHECK(data && 0 < len))
        return false;
    std::lock_guard<std::mutex> writing(m_writeLock);
    if (m_fd < 0) {
        UartReport("no port is open to send on");
        return false;
    }
    if (!TtyWrite(m_fd, data, static_cast<size_t>(len))) {
        UartReport("COM%d: write failed: %m", m_port + 1);
        return false;
    }
    return true;
}

void WinUart::Close()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_reader.Stop();
    std::lock_guard<std::mutex> writing(m_writeLock);
    if (m_fd < 0)
        return;
    TtyClose(m_fd);
    m_fd = -1;
}
