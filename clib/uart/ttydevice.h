// A serial device as the link uses it: held exclusively (TIOCEXCL and a
// flock, so no second process, root included, gets the port through this
// layer), a raw line that passes every byte value (no parity, no flow
// control, no echo, no line editing, no translation), and writes that
// deliver every byte before they return.
#ifndef CLIB_UART_TTYDEVICE_H
#define CLIB_UART_TTYDEVICE_H

#include <cstddef>

// Opens device at baud (a standard rate up to 115200) with dataBits (5 to 8)
// and stopBits (1 or 2), and discards whatever both queues held. Returns the
// descriptor (non-blocking, close-on-exec, never the controlling terminal),
// or -1 with errno set: EBUSY when another holder has the device, EINVAL for
// a rate or size the line cannot take, ENOTTY when it is no serial device.
int TtyOpen(const char *device, int baud, int dataBits, int stopBits);

// Writes all len bytes, through partial writes and interruptions, then waits
// until they have left the driver. False, with errno set, when the device
// fails (the far end hung up, the adapter was unplugged).
bool TtyWrite(int fd, const void *data, size_t len);

// Discards both queues, gives up the exclusive hold and closes.
void TtyClose(int fd);

#endif
