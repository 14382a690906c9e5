// A serial device as the link uses it: held exclusively (TIOCEXCL and a
// flock, so no second process, root included, gets the port through this
// layer), a raw line that passes every byte value (no parity, no flow
// control, no echo, no line editing, no translation), and writes that
// deliver every byte before they return, or fail once the line has stopped
// taking them: no call here waits without a deadline.
#ifndef CLIB_UART_TTYDEVICE_H
#define CLIB_UART_TTYDEVICE_H

#include <chrono>
#include <cstddef>

using SerialClock = std::chrono::steady_clock;

// Opens device at baud (a standard rate up to 115200) with dataBits (5 to 8)
// and stopBits (1 or 2), and discards whatever both queues held. Returns the
// descriptor (non-blocking, close-on-exec, never the controlling terminal),
// or -1 with errno set: EBUSY when another holder has the device, EINVAL for
// a rate or size the line cannot take, ENOTTY when it is no serial device.
int TtyOpen(const char *device, int baud, int dataBits, int stopBits);

// Waits until fd is ready for events (POLLIN, POLLOUT) or until deadline.
// Returns the events that came (POLLHUP, POLLERR and POLLNVAL included), 0
// when the deadline came first, -1 with errno set when the wait failed.
int TtyWaitUntil(int fd, short events, SerialClock::time_point deadline);

// How long byteCount bytes may take to leave the driver at baud: twice the
// line's own time for them (ten bits a byte) and a second, so a line that
// moves, however slowly its far end reads, never reaches it.
std::chrono::milliseconds TtyDrainLimit(size_t byteCount, int baud);

// Writes all len bytes, through partial writes and interruptions, then waits
// until they have left the driver; the line runs at baud. False, with errno
// set, when the device fails (the far end hung up, the adapter was
// unplugged), or with ETIMEDOUT when the bytes have not left within
// TtyDrainLimit(len, baud): then what is still queued is discarded, so that
// a later write does not go out behind it.
bool TtyWrite(int fd, const void *data, size_t len, int baud);

// Discards what was received and not read, gives up the exclusive hold and
// closes.
void TtyClose(int fd);

#endif
