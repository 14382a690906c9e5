// The device behind each serial port of the old system. Port index 0 to 7
// (COM1 to COM8) is /dev/ttyS0 to /dev/ttyS7 unless the registry file names
// another device in its [Ports] section (COM1=/dev/ttyUSB0). Every program
// that opens a port asks here.
#ifndef PLATFORM_PORTNAME_H
#define PLATFORM_PORTNAME_H

#include <string>

// Empty for an index outside 0..7.
std::string SerialPortDevice(int portIndex);

#endif
