/* Serrin, the serial link library (libserrin.so): the exports that programs
 * bind at run time with dlopen/dlsym by these names.
 *
 * The plain port: SerrinInit2 opens a COM port and starts a reader thread
 * that hands every chunk of received bytes to the caller's RxProc;
 * ComSendData writes on it; SerrinTerminate2 closes it. One plain port per
 * process. No call ends the process: a broken argument or a failing device
 * makes the call fail with its failure result and a line on standard error. */
#ifndef SERIAL_SERRIN_H
#define SERIAL_SERRIN_H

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

#ifdef __cplusplus
}
#endif

#endif
