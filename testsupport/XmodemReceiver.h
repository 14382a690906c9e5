// The receiving end of an XMODEM transfer, played on the far end of a
// pseudo-terminal as a handheld plays it: it sends 'C', NAK, ACK or CAN when
// told to and reads what the sender puts on the line frame by frame, or runs
// a whole receive that acknowledges every good block at once. It checks the
// frames with a CRC-16 and a sum of its own, apart from the sender's code.
#ifndef TESTSUPPORT_XMODEMRECEIVER_H
#define TESTSUPPORT_XMODEMRECEIVER_H

#include "testsupport/PseudoLine.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class XmodemReceiver {
public:
    static constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18,
                             CRC_START = 'C';

    // What one read found on the line. kind is the first byte (SOH, STX,
    // EOT, CAN or anything else), 0 when nothing came in time; a block has
    // all its bytes read, the others only their first.
    struct Frame {
        uint8_t kind = 0;
        uint8_t number = 0;
        uint8_t complement = 0;
        std::vector<uint8_t> data;
        bool checkGood = false;          // the block's CRC (or sum) matches its data
        std::vector<uint8_t> bytes;      // everything read, as it came
        bool complete = false;           // the block came whole in time
    };

    explicit XmodemReceiver(PseudoLine &line) : m_line(line) {}

    void Send(uint8_t control) { m_line.Send({control}); }
    void Send(const std::vector<uint8_t> &bytes) { m_line.Send(bytes); }

    // Reads the next frame; a block ends in a CRC-16 when crc, else a sum.
    Frame ReadFrame(bool crc, std::chrono::milliseconds within = std::chrono::seconds(10));

    // A whole receive: starts with 'C' (crc) or NAK, acknowledges each good
    // block (a repeated one too, keeping it once), asks again for a bad one
    // with NAK, and acknowledges EOT. The blocks' data, padding included;
    // nullopt when the sender cancels, sends something else or goes silent.
    // numbers, when given, gets the number of each block kept.
    std::optional<std::vector<uint8_t>> ReceiveFile(bool crc, std::vector<uint8_t> *numbers = nullptr,
                                                    std::chrono::milliseconds within = std::chrono::seconds(10));

    // Its own checks: the XMODEM CRC-16 (0x1021 from 0, bit by bit) and the
    // 8-bit sum.
    static uint16_t Crc16(const uint8_t *data, size_t length);
    static uint8_t Sum(const uint8_t *data, size_t length);

private:
    PseudoLine &m_line;
};

#endif
