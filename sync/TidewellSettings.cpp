/*
 * Keeps the port and speed settings as integers in the registry file; values are checked when
 * read, not when written.
 */
#include "sync/TidewellSettings.h"

#include "platform/registry.h"

namespace {
const char kComPort[] = "COMPort";
const char kBaudRate[] = "BaudRate";
const int kDefaultPort = 1;
const int kPortCount = 4;
} // namespace

int ReadComPortSetting()
{
    std::optional<int> stored = RegistryReadInt(TIDEWELL_KEY, kComPort);
    if (!stored || *stored < 0 || *stored >= kPortCount)
        return kDefaultPort;
    return *stored;
}

bool WriteComPortSetting(int portIndex)
{
    return RegistryWriteInt(TIDEWELL_KEY, kComPort, portIndex);
}

int ReadBaudRateSetting()
{
    std::optional<int> stored = RegistryReadInt(TIDEWELL_KEY, kBaudRate);
    // An empty optional never equals a number, so a missing value is not taken for 115200, whose
    // stored value is 0.
    if (stored == BAUD_RATE_115200)
        return BAUD_RATE_115200;
    return BAUD_RATE_57600;
}

bool WriteBaudRateSetting(int baudRate)
{
    return RegistryWriteInt(TIDEWELL_KEY, kBaudRate, baudRate);
}
