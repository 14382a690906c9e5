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
    memcpy(info.bytes + 10, name.data(), std::min<size_t>(name.size(), 20));
    memcpy(info.bytes + 30, serial.data(), std::min<size_t>(serial.size(), 32));
    return info;
}

std::vector<uint8_t> DeletedTableBlock(unsigned table, const std::vector<HandheldSection> &sections)
{
    // Head (table, sections, head size, total), a descriptor per section
    // (kind, offset, length, count), then the data.
    const uint32_t head = uint32_t(12 + 12 * sections.size());
    std::vector<uint8_t> block(head);
    PutBE16(&block[0], uint16_t(table));
    PutBE16(&block[2], uint16_t(sections.size()));
    PutBE32(&block[4], head);
    for (size_t i = 0; i < sections.size(); ++i) {
        uint8_t *descriptor = &block[12 + 12 * i];
        PutBE16(descriptor, sections[i].kind);
        PutBE32(descriptor + 2, uint32_t(block.size()));
        PutBE32(descriptor + 6, uint32_t(sections[i].data.size()));
        PutBE16(descriptor + 10, sections[i].count);
        block.insert(block.end(), sections[i].data.begin(), sections[i].data.end());
    }
    PutBE32(&block[8], uint32_t(block.size()));
    return block;
}

std::vector<uint8_t> DeletedIdsBlock(unsigned table, const std::vector<uint32_t> &ids)
{
    HandheldSection section{1, uint16_t(ids.size()), std::vector<uint8_t>(4 * ids.size())};
    for (size_t i = 0; i < ids.size(); ++i)
        PutBE32(&section.data[4 * i], ids[i]);
    return DeletedTableBlock(table, {section});
}

std::vector<uint8_t> PatchedBE16(std::vector<uint8_t> block, size_t at, uint16_t value)
{
    PutBE16(&block[at], value);
    return block;
}

std::vector<uint8_t> PatchedBE32(std::vector<uint8_t> block, size_t at, uint32_t value)
{
    PutBE32(&block[at], value);
    return block;
}

namespace {

void AppendText(std::vector<uint8_t> &data, std::string_view text, size_t size)
{
    const size_t at = data.size();
    data.resize(at + size, 0);
    memcpy(&data[at], text.data(), std::min(text.size(), size));
}

void AppendNumber(std::vector<uint8_t> &data, uint16_t number)
{
    data.push_back(uint8_t(number >> 8));
    data.push_back(uint8_t(number));
}

} // namespace

HandheldSection NamedSection(uint16_t kind, const std::vector<NamedEntry> &entries)
{
    HandheldSection section{kind, uint16_t(entries.size()), {}};
    for (const NamedEntry &entry : entries) {
        AppendNumber(section.data, entry.number);
        AppendText(section.data, entry.name, 18);
    }
    return section;
}

HandheldSection CurrencySection(const std::vector<CurrencyEntry> &entries)
{
    HandheldSection section{4, uint16_t(entries.size()), {}};
    for (const CurrencyEntry &entry : entries) {
        AppendNumber(section.data, entry.number);
        AppendText(section.data, entry.name, 18);
        AppendText(section.data, entry.symbol, 4);
        AppendText(section.data, entry.rate, 8);
    }
    return section;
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
        if (m_values[f].size() % 2)
            image.push_back(0);
    }
    return image;
}
