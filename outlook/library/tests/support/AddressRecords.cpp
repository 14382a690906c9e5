/*
 * Builds handheld address records for tests and takes record images apart again. AddressRecord
 * collects one value per field, where ValueOf decides whether a text gets a NUL, and hands the
 * list to ImageOf. ImageValues goes the other way by the length table alone, and TextOf cuts a
 * value back to its text.
 */
#include "outlook/library/tests/support/AddressRecords.h"

#include "platform/byteorder.h"
#include "testsupport/HandheldUnits.h"

namespace {

bool IsTypeField(AddrField field)
{
    return field == ADDR_SHOWNTHNO || field == ADDR_PHONETYPE || field == ADDR_SHOWNTHNOH ||
           field == ADDR_HPHONETYPE;
}

} // namespace

std::string ValueOf(AddrField field, const std::string &text)
{
    return IsTypeField(field) ? text : text + std::string(1, '\0');
}

Bytes AddressRecord(uint32_t id, const AddressTexts &texts, uint16_t group)
{
    std::vector<std::string> values(ADDR_FIELD_COUNT);
    // High byte first: id 0x80000001 gives the bytes 80 00 00 01.
    values[ADDR_UNIQUEID] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    values[ADDR_GROUP] = {char(group >> 8), char(group)};
    values[ADDR_HOMEOFFICE] = std::string("2\0", 2);
    AddressTexts all = {{ADDR_SHOWNTHNO, "1"}, {ADDR_PHONETYPE, "111"}, {ADDR_SHOWNTHNOH, "1"},
                        {ADDR_HPHONETYPE, "111"}};
    // The texts given come after the defaults, so a type field passed by the caller replaces its
    // "1" or "111".
    for (const auto &[field, text] : texts)
        all[field] = text;
    for (WORD field = ADDR_LASTNAME; field < ADDR_FIELD_COUNT; ++field) {
        const auto given = all.find(AddrField(field));
        values[field] = ValueOf(AddrField(field), given == all.end() ? std::string() : given->second);
    }
    return ImageOf(values);
}

Bytes ImageOf(const std::vector<std::string> &values)
{
    RecordImage image;
    for (const std::string &value : values)
        image.Bytes(Bytes(value.begin(), value.end()));
    return image.bytes();
}

std::optional<std::vector<std::string>> ImageValues(const Bytes &image, size_t fieldCount)
{
    if (image.size() < 2 * fieldCount)
        return std::nullopt;
    std::vector<std::string> values;
    size_t at = 2 * fieldCount;
    for (size_t field = 0; field < fieldCount; ++field) {
        const size_t length = GetBE16(&image[2 * field]);
        // Values are padded to an even length, so one of 3 bytes takes 4, and the pad byte must
        // lie within the image too.
        if (at + length + (length & 1) > image.size())
            return std::nullopt;
        values.emplace_back(image.begin() + long(at), image.begin() + long(at + length));
        at += length + (length & 1);
    }
    if (at != image.size())
        return std::nullopt;
    return values;
}

std::string TextOf(const std::string &value)
{
    // Without a NUL, find gives npos and the whole value comes back.
    return value.substr(0, value.find('\0'));
}
