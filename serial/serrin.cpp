// The exports of the plain port: each forwards to the process's one plain
// port object, which the library holds between SerrinInit2 and
// SerrinTerminate2.
#include "serial/serrin.h"

#include "clib/uart/ttyreader.h"
#include "clib/uart/uartlog.h"
#include "clib/uart/winuart.h"

#include <memory>
#include <mutex>

namespace {

struct PlainPortHolder {
    std::mutex lock; // guards port, never held while a port opens or closes
    std::shared_ptr<WinUart> port;

    // At unload or exit no reader thread may go on running library code.
    ~PlainPortHolder()
    {
        if (port)
            port->Close();
        JoinRetiredReaders();
    }
};

PlainPortHolder g_plain;

std::shared_ptr<WinUart> CurrentPort()
{
    std::lock_guard<std::mutex> hold(g_plain.lock);
    return g_plain.port;
}

} // namespace

uint16_t SerrinInit2(uint16_t comPort, uint16_t highSpeed, RxProc rxProc)
{
    auto port = std::make_shared<WinUart>();
    {
        std::lock_guard<std::mutex> hold(g_plain.lock);
        if (g_plain.port) {
            UartReport("SerrinInit2: a port is already open; SerrinTerminate2 closes it");
            return 0;
        }
        // Held before it opens, so an RxProc that answers its first chunk
        // at once finds the port.
        g_plain.port = port;
    }
    int status = port->Open(comPort, 8, 1, highSpeed ? 115200 : 57600, TtyReader::Receive(rxProc));
    if (!status) {
        std::lock_guard<std::mutex> hold(g_plain.lock);
        if (g_plain.port == port)
            g_plain.port.reset();
    }
    return static_cast<uint16_t>(status);
}

uint16_t SerrinTerminate2(void)
{
    std::shared_ptr<WinUart> port;
    {
        std::lock_guard<std::mutex> hold(g_plain.lock);
        port.swap(g_plain.port);
    }
    // Outside the lock: closing waits for a running RxProc, which may itself
    // call into the library.
    if (port)
        port->Close();
    JoinRetiredReaders();
    return 1;
}

int32_t ComSendData(const void *data, int32_t length)
{
    std::shared_ptr<WinUart> port = CurrentPort();
    if (!port) {
        UartReport("ComSendData: no port is open");
        return 0;
    }
    return port->Write(data, length) ? length : 0;
}
