// Serial port index to device path.
#include "platform/portname.h"

#include "platform/registry.h"

// A missing or empty registry value falls back to the built-in name: index 2 reads COM3, else
// gives /dev/ttyS2.
std::string SerialPortDevice(int portIndex)
{
    if (portIndex < 0 || portIndex > 7)
        return {};
    std::optional<std::string> device = RegistryReadString("Ports", "COM" + std::to_string(portIndex + 1));
    if (device && !device->empty())
        return *device;
    return "/dev/ttyS" + std::to_string(portIndex);
}
