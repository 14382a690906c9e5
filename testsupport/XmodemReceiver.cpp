/*
 * Plays the receiver's side of an XMODEM transfer over a pseudo-terminal. ReceiveFile sends the
 * start byte, then loops over ReadFrame, which splits one block into its fields and checks it with
 * Crc16 or Sum. ReceiveFile answers each frame with ACK or NAK, or gives up.
 */
#include "testsupport/XmodemReceiver.h"

uint16_t XmodemReceiver::Crc16(const uint8_t *data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            bool in = (data[i] >> bit) & 1;
            bool top = (crc & 0x8000) != 0;
            crc = static_cast<uint16_t>(crc << 1);
            // The polynomial is applied when the data bit and the bit shifted out differ, so no
            // zero bits need appending to the data.
            if (in != top)
                crc ^= 0x1021;
        }
    }
    return crc;
}

uint8_t XmodemReceiver::Sum(const uint8_t *data, size_t length)
{
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += data[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

XmodemReceiver::Frame XmodemReceiver::ReadFrame(bool crc, std::chrono::milliseconds within)
{
    Frame frame;
    frame.bytes = m_line.Receive(1, within);
    if (frame.bytes.empty())
        return frame;
    frame.kind = frame.bytes[0];
    if (frame.kind != SOH && frame.kind != STX)
        return frame;
    const size_t size = frame.kind == STX ? 1024 : 128;
    // Number, complement, data and check: 2 + 128 + 2 = 132 bytes after SOH with a CRC. The wait
    // starts afresh for them.
    const size_t rest = 2 + size + (crc ? 2 : 1);
    std::vector<uint8_t> tail = m_line.Receive(rest, within);
    frame.bytes.insert(frame.bytes.end(), tail.begin(), tail.end());
    if (tail.size() != rest)
        return frame;
    frame.complete = true;
    frame.number = tail[0];
    frame.complement = tail[1];
    frame.data.assign(tail.begin() + 2, tail.begin() + 2 + static_cast<std::ptrdiff_t>(size));
    const uint8_t *check = tail.data() + 2 + size;
    // The CRC comes high byte first: 0x12 0x34 is 0x1234.
    if (crc)
        frame.checkGood = Crc16(frame.data.data(), size) == ((check[0] << 8) | check[1]);
    else
        frame.checkGood = Sum(frame.data.data(), size) == check[0];
    return frame;
}

std::optional<std::vector<uint8_t>> XmodemReceiver::ReceiveFile(bool crc, std::vector<uint8_t> *numbers,
                                                                std::chrono::milliseconds within)
{
    std::vector<uint8_t> file;
    uint8_t expected = 1;
    Send(crc ? CRC_START : NAK);
    for (;;) {
        Frame frame = ReadFrame(crc, within);
        if (frame.kind == EOT) {
            Send(ACK);
            return file;
        }
        // Silence ends here too, as kind is then 0.
        if (frame.kind != SOH && frame.kind != STX)
            return std::nullopt;
        if (!frame.complete)
            return std::nullopt;
        // Block 1 must carry 254 as its complement.
        if (!frame.checkGood || frame.complement != static_cast<uint8_t>(255 - frame.number)) {
            Send(NAK);
            continue;
        }
        // A repeat of the last block is acknowledged again but not stored, so the sender can move
        // on without doubling data.
        if (frame.number == expected) {
            file.insert(file.end(), frame.data.begin(), frame.data.end());
            if (numbers)
                numbers->push_back(frame.number);
            // Wraps from 255 to 0; the cast below then makes expected - 1 equal 255 again.
            ++expected;
        } else if (frame.number != static_cast<uint8_t>(expected - 1)) {
            return std::nullopt; // out of step: neither the next block nor a repeat
        }
        Send(ACK);
    }
}
