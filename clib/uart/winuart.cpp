/*
 * Checks the arguments, then leaves opening, locking and reading to the TtyPort it owns.
 */
#include "clib/uart/winuart.h"

#include "clib/uart/uartlog.h"

#include <cerrno>

int WinUart::Open(int port, int dataBits, int stopBits, int baud, TtyReader::Receive receive)
{
    // Only upper bounds are checked for sizes and rate; values too low come back from TtyOpen as
    // EINVAL.
    if (!UART_CHECK(0 <= port && PORT_TOTAL > port && 8 >= dataBits && 2 >= stopBits && 115200 >= baud && receive))
        return 0;
    if (m_port.Open(port, baud, dataBits, stopBits, std::move(receive)))
        return 1;
    if (errno == EALREADY)
        UartReport("COM%d: this port object is already open", port + 1);
    else
        UartReport("COM%d (%s): cannot open: %m", port + 1, m_port.Device().c_str());
    return 0;
}

bool WinUart::Write(const void *data, int32_t len)
{
    return m_port.Write(data, len);
}

void WinUart::Close()
{
    m_port.Close();
}
