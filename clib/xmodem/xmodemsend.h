// One send of a buffer as XMODEM blocks: the sender's states and one
// transition function, fed what the receiver answered, what the caller asked
// and what the clock said. It touches no line and no thread: the engine puts
// on the line what an action names, reports its codes and sets its timer.
//
// The receiver starts the send with 'C' (CRC-16 for the whole transfer) or
// NAK (8-bit sums; that NAK counts as the first retry); an ACK before the
// start is no start and is ignored. Each ACK brings the next block, after
// the last one EOT, and the ACK of EOT ends the file. A NAK sends the block
// (or EOT) again, and the ninth NAK in a row cancels; a 'C' later on sends
// the block again with its CRC and keeps CRC-16 from then on.
#ifndef CLIB_XMODEM_XMODEMSEND_H
#define CLIB_XMODEM_XMODEMSEND_H

#include "clib/xmodem/xmodemblock.h"

#include <cstddef>
#include <cstdint>

enum class SendState : uint8_t { WaitStart, WaitAnswer, WaitEotAnswer, Ended };

// In the order the engine takes them when several are pending.
enum class SendInput : uint8_t { Deadline, RemoteCancel, Abort, Ack, Nak, CrcStart };

// What goes on the line: nothing, the current block, EOT, or CAN twice (a
// receiver ignores a single one, which line noise can make).
enum class SendLine : uint8_t { Nothing, Block, Eot, Cancel };

// The deadline after the action: kept, cleared, or the block-answer time-out
// from now.
enum class SendTimer : uint8_t { Keep, Clear, BlockAnswer };

struct SendAction {
    SendLine line = SendLine::Nothing;
    int32_t report = -1;   // an XMODEM_MSG_ code while the task is still on, -1 none
    bool ends = false;     // then the task ends (XMODEM_MSG_END)
    bool fileDone = false; // the receiver acknowledged the end of the file
    SendTimer timer = SendTimer::Keep;
};

// Nine NAKs for one block cancel the send.
inline constexpr int XMODEM_RETRY_LIMIT = 9;

class XmodemSend {
public:
    // Starts sending length bytes (above 0) of data, which must outlive the
    // send, in blocks of blockSize (128 or 1024): block 1 is built with the
    // 8-bit sum, and the sender waits for the receiver's start.
    void Start(const uint8_t *data, size_t length, size_t blockSize);

    // The transition: the next state is State() afterwards.
    SendAction Feed(SendInput input);

    SendState State() const { return m_state; }
    // The current block as it goes on the line.
    const uint8_t *Block() const { return m_block; }
    size_t BlockLength() const { return m_blockLength; }
    bool Crc() const { return m_crc; }
    int Retries() const { return m_retries; }

private:
    SendAction End(SendAction action);
    SendAction Resend(SendAction action);

    SendState m_state = SendState::Ended;
    const uint8_t *m_data = nullptr;
    size_t m_length = 0;
    size_t m_position = 0; // where the current block's data starts
    size_t m_blockSize = 1024;
    uint8_t m_number = 1;
    bool m_crc = false;
    int m_retries = 0;
    uint8_t m_block[XMODEM_BLOCK_MAX] = {};
    size_t m_blockLength = 0;
};

#endif
