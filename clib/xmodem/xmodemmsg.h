/* What the XMODEM engine tells its caller: the event codes and the callback
 * that receives them. Plain C, as the library's exports hand both on. */
#ifndef CLIB_XMODEM_XMODEMMSG_H
#define CLIB_XMODEM_XMODEMMSG_H

#include <stdint.h>

#define XMODEM_MSG_BEGIN 0          /* a task starts, on the thread that starts it */
#define XMODEM_MSG_FAIL 1           /* never sent by this engine; callers handle it */
#define XMODEM_MSG_CANCEL 2         /* a receive could not keep its data; CAN was sent */
#define XMODEM_MSG_DATA 3           /* a send put a block on the line (length 1024) */
#define XMODEM_MSG_BLOCK_TIMEOUT 4  /* a receive asks again for a block that did not come */
#define XMODEM_MSG_BAD_BLOCK 5      /* a receive refused a block */
#define XMODEM_MSG_REMOTE_CANCEL 6  /* the other side sent CAN */
#define XMODEM_MSG_TIMEOUT 7        /* the other side stayed silent past the deadline */
#define XMODEM_MSG_RETRYOVER 8      /* the ninth NAK for one block; CAN was sent */
#define XMODEM_MSG_USER_CANCEL 9    /* the caller aborted the task; CAN was sent */
#define XMODEM_MSG_END 10           /* every task ends with it */
#define XMODEM_MSG_BLOCK_STORED 11  /* a receive kept a block */
#define XMODEM_MSG_FILE_DONE 13     /* the receiver acknowledged the end of the file */

/* Called with an XMODEM_MSG_ code; data and length mean something only where
 * the code says so (else null and 0). */
typedef void (*CallBackFun)(int32_t msg, const uint8_t *data, int32_t length);

#endif
