/*
 * Decides a sender's next step from one input at a time and returns it as an action. Start must
 * come first, since a fresh or ended object ignores every input. Feed then moves from waiting for
 * the start to waiting for each block's answer and last for that of EOT, with every way out going
 * through End. The current block stays built in m_block until an ACK replaces it, so a repeat
 * needs no source data.
 */
#include "clib/xmodem/xmodemsend.h"

#include "clib/xmodem/xmodemmsg.h"

void XmodemSend::Start(const uint8_t *data, size_t length, size_t blockSize)
{
    m_state = SendState::WaitStart;
    m_data = data;
    m_length = length;
    m_position = 0;
    m_blockSize = blockSize;
    m_number = 1;
    m_crc = false;
    m_retries = 0;
    m_blockLength = XmodemBuildBlock(m_block, m_number, m_data, m_length, m_blockSize, m_crc);
}

SendAction XmodemSend::End(SendAction action)
{
    m_state = SendState::Ended;
    action.ends = true;
    action.timer = SendTimer::Clear;
    return action;
}

// A NAK: the same again, until the ninth in a row.
SendAction XmodemSend::Resend(SendAction action)
{
    if (++m_retries >= XMODEM_RETRY_LIMIT) {
        action.line = SendLine::Cancel;
        action.report = XMODEM_MSG_RETRYOVER;
        return End(action);
    }
    // m_block still holds the last data block after EOT, so the state has to choose what is
    // repeated.
    action.line = m_state == SendState::WaitEotAnswer ? SendLine::Eot : SendLine::Block;
    action.timer = SendTimer::BlockAnswer;
    return action;
}

SendAction XmodemSend::Feed(SendInput input)
{
    SendAction action;
    if (m_state == SendState::Ended)
        return action;
    switch (input) {
    case SendInput::Deadline:
        action.report = XMODEM_MSG_TIMEOUT;
        return End(action);
    case SendInput::RemoteCancel:
        action.report = XMODEM_MSG_REMOTE_CANCEL;
        return End(action);
    case SendInput::Abort:
        action.line = SendLine::Cancel;
        action.report = XMODEM_MSG_USER_CANCEL;
        return End(action);
    case SendInput::Ack:
        // The untouched action keeps the old deadline, so stray ACKs cannot prolong the wait.
        if (m_state == SendState::WaitStart)
            return action;
        if (m_state == SendState::WaitEotAnswer) {
            action.fileDone = true;
            return End(action);
        }
        // This may pass m_length: 1500 bytes in blocks of 1024 give 1024, then 2048, which brings
        // EOT. Testing before the build keeps the unsigned m_length - m_position from wrapping.
        m_position += m_blockSize;
        m_retries = 0;
        action.timer = SendTimer::BlockAnswer;
        if (m_position >= m_length) {
            m_state = SendState::WaitEotAnswer;
            action.line = SendLine::Eot;
            return action;
        }
        ++m_number; // wraps from 255 to 0
        m_blockLength = XmodemBuildBlock(m_block, m_number, m_data + m_position, m_length - m_position, m_blockSize,
                                         m_crc);
        action.line = SendLine::Block;
        action.report = XMODEM_MSG_DATA;
        return action;
    case SendInput::Nak:
        if (m_state == SendState::WaitStart) {
            m_state = SendState::WaitAnswer;
            m_retries = 0;
        }
        return Resend(action);
    case SendInput::CrcStart:
        // After EOT there is no block to send again: the receiver has yet
        // to answer EOT.
        if (m_state == SendState::WaitEotAnswer)
            return action;
        // A later 'C' leaves m_retries alone, so it does not restart the count of NAKs.
        if (m_state == SendState::WaitStart) {
            m_state = SendState::WaitAnswer;
            m_retries = 0;
        }
        m_crc = true;
        m_blockLength = XmodemSetCheck(m_block, m_blockSize, m_crc);
        action.line = SendLine::Block;
        action.report = XMODEM_MSG_DATA;
        action.timer = SendTimer::BlockAnswer;
        return action;
    }
    return action;
}
