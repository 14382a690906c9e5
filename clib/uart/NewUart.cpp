/*
 * Puts stored settings, range checks and messages around a TtyPort, which does the opening,
 * reading and closing. SetSettings only changes the stored values, and Open copies them before it
 * uses them. Open and Close return 1 or 0, and showMessages decides only whether a failure of the
 * line is reported.
 */
#include "clib/uart/NewUart.h"

#include "clib/uart/uartlog.h"

#include <cerrno>

NewUart::NewUart(int port, int baud, int dataBits, int stopBits)
    : m_port(port), m_baud(baud), m_dataBits(dataBits), m_stopBits(stopBits)
{
}

void NewUart::SetSettings(int port, int baud, int dataBits, int stopBits)
{
    std::lock_guard<std::mutex> hold(m_settingsLock);
    m_port = port;
    m_baud = baud;
    m_dataBits = dataBits;
    m_stopBits = stopBits;
}

int NewUart::Open(bool showMessages, TtyReader::Receive receive)
{
    int port, baud, dataBits, stopBits;
    {
        // Copies all four under the lock, so a concurrent SetSettings cannot mix old and new
        // values.
        std::lock_guard<std::mutex> hold(m_settingsLock);
        port = m_port;
        baud = m_baud;
        dataBits = m_dataBits;
        stopBits = m_stopBits;
    }
    // Ports count from 0, so 7 is COM8.
    if (!UART_CHECK(0 <= port && NEWUART_PORT_TOTAL > port && receive))
        return 0;
    if (m_line.Open(port, baud, dataBits, stopBits, std::move(receive)))
        return 1;
    if (showMessages) {
        if (errno == EALREADY)
            UartReport("NewUart Error: COM has been Openned!");
        else
            UartReport("NewUart Error: COM can not open! (COM%d, %s: %m)", port + 1, m_line.Device().c_str());
    }
    return 0;
}

int NewUart::Close(bool showMessages)
{
    if (m_line.Close())
        return 1;
    if (showMessages)
        UartReport("NewUart Error: COM has not Openned!");
    return 0;
}
