/*
 * Builds the units as plain byte vectors or fixed byte fields, each number put at its offset by
 * the PutLE and PutBE helpers. The sync info is little-endian, while the deleted-ids block and the
 * record images are big-endian. RecordImage gathers one byte vector per field through chained
 * calls, and nothing is laid out until bytes() runs.
 */
#include "testsupport/HandheldUnits.h"

#include "platform/byteorder.h"

#include <algorithm>
#include <cstring>

SyncInfo HandheldSyncInfo(uint16_t version, int32_t lastSync, std::string_view name, std::string_view serial)
{
    // Version at 0, last sync at 6, name in 20 bytes at 10, serial in 32 at
    // 30; bytes 2 to 5 stay zero.
    SyncInfo info;
    PutLE16(info.bytes, version);
    PutLE32(info.bytes + 6, uint32_t(lastSync));
    // A longer name is cut at 20 bytes and then has no NUL after it, so it cannot run into the
    // serial at 30.
    memcpy(info.bytes + 10, name.data(), std::min<size_t>(name.size(), 20));
    memcpy(info.bytes + 30, serial.data(), std::min<size_t>(serial.size(), 32));
    return info;
}

std::vector<uint8_t> DeletedIdsBlock(unsigned table, const std::vector<uint32_t> &ids)
{
    // Head (table, sections, head size, total), one descriptor (kind 1,
    // offset, length, count), then the ids.
    const uint32_t head = 24;
    // Four bytes per id: two ids make length 8, a block of 32 bytes, and ids at 24 and 28.
    const uint32_t length = uint32_t(4 * ids.size());
    std::vector<uint8_t> block(head + length);
    PutBE16(&block[0], uint16_t(table));
    PutBE16(&block[2], 1);
    PutBE32(&block[4], head);
    PutBE32(&block[8], head + length);
    PutBE16(&block[12], 1);
    PutBE32(&block[14], head);
    PutBE32(&block[18], length);
    PutBE16(&block[22], uint16_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        PutBE32(&block[head + 4 * i], ids[i]);
    return block;
}

RecordImage &RecordImage::Number32(uint32_t value)
{
    std::vector<uint8_t> bytes(4);
    PutBE32(bytes.data(), value);
    return Bytes(bytes);
}

RecordImage &RecordImage::Number16(uint16_t value)
{
    std::vector<uint8_t> bytes(2);
    PutBE16(bytes.data(), value);
    return Bytes(bytes);
}

RecordImage &RecordImage::Text(std::string_view text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return Bytes(bytes);
}

RecordImage &RecordImage::Bytes(const std::vector<uint8_t> &value)
{
    m_values.push_back(value);
    return *this;
}

std::vector<uint8_t> RecordImage::bytes() const
{
    std::vector<uint8_t> image(2 * m_values.size());
    for (size_t f = 0; f < m_values.size(); ++f) {
        PutBE16(&image[2 * f], uint16_t(m_values[f].size()));
        image.insert(image.end(), m_values[f].begin(), m_values[f].end());
        // The pad byte is not counted in the length: "Call Ann" with its NUL is written as 9 but
        // takes 10 bytes.
        if (m_values[f].size() % 2)
            image.push_back(0);
    }
    return image;
}
