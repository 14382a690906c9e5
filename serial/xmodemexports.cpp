// The exports of the XMODEM object: each forwards to the process's one
// engine (clib/xmodem/xmodem.h), which the library holds from SerrinInit to
// the next SerrinInit or the library's unloading.
#include "serial/serrin.h"

#include "clib/uart/uartlog.h"
#include "clib/xmodem/xmodem.h"

#include <memory>
#include <mutex>
#include <utility>

namespace {

// sendOutHwUpg's receiver has this long to start.
const int kUpgradeStartTimeoutMs = 7777;
const int kOneKilobyteBlocks = 1;

struct XmodemHolder {
    // Guards engine only; never held while the engine is called, since a
    // callback may come back into the library meanwhile.
    std::mutex lock;
    std::shared_ptr<CXmodem> engine;
};

XmodemHolder g_xmodem;

// The current engine for an export; null, with a line on standard error,
// before SerrinInit.
std::shared_ptr<CXmodem> Engine(const char *exportName)
{
    std::lock_guard<std::mutex> hold(g_xmodem.lock);
    if (!g_xmodem.engine)
        UartReport("%s: no XMODEM object; SerrinInit makes it", exportName);
    return g_xmodem.engine;
}

uint16_t MakeEngine(uint16_t comPort, int baud)
{
    auto engine = std::make_shared<CXmodem>(SERRIN_XMODEM_PROFILE);
    std::shared_ptr<CXmodem> previous;
    {
        std::lock_guard<std::mutex> hold(g_xmodem.lock);
        previous = std::exchange(g_xmodem.engine, engine);
    }
    // The previous object lets go of its port before the new one opens it.
    if (previous)
        previous->Shutdown();
    previous.reset();
    if (!engine->SetPortSettings(comPort, baud, 8, 1))
        return 0;
    return static_cast<uint16_t>(engine->OpenPort(false));
}

} // namespace

uint16_t SerrinInit(uint16_t comPort, uint16_t highSpeed)
{
    return MakeEngine(comPort, highSpeed ? 115200 : 57600);
}

uint16_t SerrinInitRecv(int32_t, uint16_t comPort)
{
    return MakeEngine(comPort, 57600);
}

uint16_t SerrinTerminate(void)
{
    std::shared_ptr<CXmodem> engine;
    {
        std::lock_guard<std::mutex> hold(g_xmodem.lock);
        engine = g_xmodem.engine;
    }
    // The object stays: exports after this are refused by it, not crashed.
    if (engine)
        engine->Shutdown();
    return 1;
}

uint16_t MonitorChar(uint8_t ch, const uint8_t *block0, const uint8_t *data, int32_t length, CallBackFun cb)
{
    std::shared_ptr<CXmodem> engine = Engine("MonitorChar");
    if (!engine)
        return 0;
    // The engine would still take the copies; a running send must keep
    // the flow it was armed with.
    if (engine->TaskActive())
        return 0;
    return static_cast<uint16_t>(engine->MonitorChar(ch, block0, data, length, cb));
}

uint16_t sendOutHwUpg(CallBackFun cb, uint16_t comPort, const uint8_t *data, int32_t length)
{
    if (!UART_CHECK(0 == comPort || 1 == comPort) || !UART_CHECK(cb && data && 0 < length))
        return 0;
    std::shared_ptr<CXmodem> engine = Engine("sendOutHwUpg");
    if (!engine)
        return 0;
    int task = engine->SendEx(cb, data, length, kOneKilobyteBlocks, kUpgradeStartTimeoutMs);
    // The task number as the 16-bit result, never 0 for a task that started.
    return static_cast<uint16_t>(task > 0 ? (task - 1) % 0xFFFF + 1 : 0);
}

uint16_t XmodemOpen(void)
{
    std::shared_ptr<CXmodem> engine = Engine("XmodemOpen");
    return engine ? static_cast<uint16_t>(engine->OpenPort(false)) : 0;
}

uint16_t XmodemClose(void)
{
    std::shared_ptr<CXmodem> engine = Engine("XmodemClose");
    return engine ? static_cast<uint16_t>(engine->ClosePort(false)) : 0;
}

uint16_t ComGetData(uint8_t *buffer)
{
    std::shared_ptr<CXmodem> engine = Engine("ComGetData");
    return engine ? static_cast<uint16_t>(engine->ReadFifo(buffer)) : 0;
}

void StopMonitor(void)
{
    if (std::shared_ptr<CXmodem> engine = Engine("StopMonitor"))
        engine->EndMonitor();
}

void FreeXModemBuf(void)
{
}

uint16_t MonitorComPort(CallBackFun cb)
{
    if (!UART_CHECK(cb))
        return 0;
    std::shared_ptr<CXmodem> engine = Engine("MonitorComPort");
    return engine ? static_cast<uint16_t>(engine->MonitorArrival(cb)) : 0;
}
