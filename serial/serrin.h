/* Serrin, the serial link library (libserrin.so): the exports that programs
 * bind at run time with dlopen/dlsym by these names.
 *
 * The plain port: SerrinInit2 opens a COM port and starts a reader thread
 * that hands every chunk of received bytes to the caller's RxProc;
 * ComSendData writes on it; SerrinTerminate2 closes it. One plain port per
 * process.
 *
 * The XMODEM object (clib/xmodem/xmodem.h): SerrinInit makes it, on its own
 * port, with a worker thread; MonitorChar sends a caller-built YMODEM header
 * block and then a file on the receiver's 'C'; sendOutHwUpg sends a buffer
 * at once; SerrinTerminate ends it. One XMODEM object per process. Its
 * events go to the caller's CallBackFun on the object's threads (see
 * clib/xmodem/xmodemmsg.h for the codes), with no lock of the library held:
 * a callback may call MonitorChar (from XMODEM_MSG_FILE_DONE) and
 * SerrinTerminate.
 *
 * No call ends the process or shows a box: a broken argument, an XMODEM
 * export called before SerrinInit, or a failing device makes the call fail
 * with its failure result and a line on standard error. */
#ifndef SERIAL_SERRIN_H
#define SERIAL_SERRIN_H

#include "clib/xmodem/xmodemmsg.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SERRIN_API __attribute__((visibility("default")))

/* The receive callback of the plain port, called on the reader thread with
 * each chunk read from the port: 1 to 81919 bytes, followed in the buffer by
 * a NUL that is not counted. The buffer is the library's and valid only
 * during the call. The library holds no lock around the call: RxProc may
 * call ComSendData, and SerrinTerminate2 (the reader then ends when RxProc
 * returns). Chunks come in order, the next only after RxProc has returned. */
typedef void (*RxProc)(const uint8_t *data, int32_t length);

/* Opens COM(comPort + 1), comPort 0 to 3, at 115200 baud when highSpeed is
 * not 0, else at 57600, with 8 data bits, no parity and 1 stop bit, and
 * starts the reader that calls rxProc. 1 opened; 0 when the port could not
 * be opened (missing, held by another process, comPort out of range, rxProc
 * null) or a plain port is already open in this process. */
SERRIN_API uint16_t SerrinInit2(uint16_t comPort, uint16_t highSpeed, RxProc rxProc);

/* Closes the plain port: the reader is stopped (when called from another
 * thread, only once a running RxProc has returned), unread input is
 * discarded (every send has left by then), the device is released. 1, also when no port is open. */
SERRIN_API uint16_t SerrinTerminate2(void);

/* Writes length bytes on the plain port and returns once they have left the
 * driver; concurrent senders take turns, each send whole. length on success;
 * 0 when no port is open, data is null, length is not above 0, the device
 * failed (the far end hung up, the adapter was unplugged) or the line did not
 * take the bytes within twice their time at the port's speed (ten bits a
 * byte) and a second; what was still queued then is discarded. */
SERRIN_API int32_t ComSendData(const void *data, int32_t length);

/* Makes a new XMODEM object for COM(comPort + 1), comPort 0 to 7, at 115200
 * baud when highSpeed is not 0, else 57600, 8 data bits, 1 stop bit, starts
 * its worker and opens its port. 1 when the port opened, else 0; the object
 * and its worker exist either way, until SerrinTerminate. An object made
 * before is ended first, port and worker. Not from inside a CallBackFun. */
SERRIN_API uint16_t SerrinInit(uint16_t comPort, uint16_t highSpeed);

/* As SerrinInit, always at 57600 baud; the first argument is not used. */
SERRIN_API uint16_t SerrinInitRecv(int32_t unused, uint16_t comPort);

/* Aborts the running task (a send puts CAN on the line and reports
 * XMODEM_MSG_USER_CANCEL and XMODEM_MSG_END), closes the port and ends the
 * worker. From another thread it returns once the worker has ended, and no
 * callback comes after that; from inside a CallBackFun the worker ends when
 * the callback returns. 1, also when there is nothing to end. */
SERRIN_API uint16_t SerrinTerminate(void);

/* Arms the header-and-file flow: keeps copies of block0 (133 bytes; required
 * when ch is 'C') and of length bytes of data (when length is not 0,
 * replacing the last copy), and waits for ch. On 'C' the header block goes
 * out as it is; the receiver's ACK starts the data as XMODEM-1K with an
 * 11000 ms start time-out (XMODEM_MSG_BEGIN ... XMODEM_MSG_END, then
 * XMODEM_MSG_FILE_DONE). A header whose name (byte 3) is 0 ends the batch:
 * 300 ms after it went out the object ends itself as SerrinTerminate does,
 * with no callback. Any other ch starts the data directly. The receiver's
 * CAN while waiting gives XMODEM_MSG_REMOTE_CANCEL and XMODEM_MSG_END on the
 * port's reader thread. 1 armed; 0, changing nothing, while a task runs or
 * when an argument is broken or no object exists. */
SERRIN_API uint16_t MonitorChar(uint8_t ch, const uint8_t *block0, const uint8_t *data, int32_t length,
                                CallBackFun cb);

/* Sends length bytes of data (which stay the caller's until XMODEM_MSG_END)
 * as XMODEM-1K with a 7777 ms start time-out; XMODEM_MSG_BEGIN comes on the
 * calling thread before it returns. comPort must be 0 or 1 and is not used
 * otherwise. The task number, above 0; 0 when an argument is broken or no
 * task could start. */
SERRIN_API uint16_t sendOutHwUpg(CallBackFun cb, uint16_t comPort, const uint8_t *data, int32_t length);

/* Opens the object's port again with its settings: 1, or 0 when it is open
 * already or cannot be opened. */
SERRIN_API uint16_t XmodemOpen(void);

/* Closes the object's port: 1, or 0 when it was not open. */
SERRIN_API uint16_t XmodemClose(void);

/* Moves the received bytes no task has taken (at most 8191) into buffer and
 * empties the receive buffer; their count. */
SERRIN_API uint16_t ComGetData(uint8_t *buffer);

/* Ends the running task at once, with nothing on the line and no callback. */
SERRIN_API void StopMonitor(void);

/* Nothing: the object's buffers are freed as its tasks end. */
SERRIN_API void FreeXModemBuf(void);

/* Waits for any received byte: cb then gets XMODEM_MSG_DATA with the bytes
 * that have arrived (on the worker thread, valid during the call), then
 * XMODEM_MSG_END, by which time the monitor has ended: from then on the next
 * MonitorComPort is armed, from inside that callback too. A CAN counts as
 * data here. 1 armed, 0 while a task runs, cb is null or no object exists. */
SERRIN_API uint16_t MonitorComPort(CallBackFun cb);

#ifdef __cplusplus
}
#endif

#endif
