/*
 * Turns a description of an m68k COFF file into its bytes and writes them out. LinkedProgram fills
 * a CoffFixture with three adjoining sections, which a caller may then alter; CoffBytes lays it
 * out and encodes it, and WriteCoff saves the result, whole or cut short. Overrides in the fixture
 * change what the headers say, not where the bytes lie.
 */
#include "sdk/build/builder/tests/coffwriter.h"

#include "platform/byteorder.h"
#include "testsupport/FileBytes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFileHeaderSize = 20, kSectionHeaderSize = 40, kRelocationSize = 10;
constexpr uint32_t kLinkBase = 0x10000000;

} // namespace

CoffFixture LinkedProgram(const std::vector<uint8_t> &code, const std::vector<uint32_t> &codeRelocations,
                          const std::vector<uint8_t> &data, const std::vector<uint32_t> &dataRelocations,
                          uint32_t bssSize)
{
    CoffFixture fixture;
    // The sections adjoin without padding: 6 bytes of code and 4 of data put .data at 0x10000006
    // and .bss at 0x1000000A.
    const uint32_t dataAddress = kLinkBase + uint32_t(code.size());
    fixture.sections = {
        {".text", kLinkBase, uint32_t(code.size()), code, {}, COFF_STYP_TEXT, {}, {}, {}},
        {".data", dataAddress, uint32_t(data.size()), data, {}, COFF_STYP_DATA, {}, {}, {}},
        {".bss", dataAddress + uint32_t(data.size()), bssSize, {}, {}, COFF_STYP_BSS, {}, {}, {}},
    };
    // These are linked addresses and go in unchanged, not as offsets into the section.
    for (uint32_t address : codeRelocations)
        fixture.sections[0].relocations.push_back({address});
    for (uint32_t address : dataRelocations)
        fixture.sections[1].relocations.push_back({address});
    return fixture;
}

std::vector<uint8_t> CoffBytes(const CoffFixture &fixture)
{
    const uint32_t count = uint32_t(fixture.sections.size());
    const uint32_t headersEnd = kFileHeaderSize + fixture.optionalHeaderSize + count * kSectionHeaderSize;

    // Where each section's raw data and relocation entries go.
    std::vector<uint32_t> rawAt(count), relocAt(count);
    // With the 28-byte optional header and three sections, the first raw data starts at 20 + 28 +
    // 3 * 40 = 168.
    uint32_t at = headersEnd;
    for (uint32_t i = 0; i < count; ++i) {
        rawAt[i] = fixture.sections[i].raw.empty() ? 0 : at;
        at += uint32_t(fixture.sections[i].raw.size());
    }
    for (uint32_t i = 0; i < count; ++i) {
        relocAt[i] = fixture.sections[i].relocations.empty() ? 0 : at;
        at += uint32_t(fixture.sections[i].relocations.size()) * kRelocationSize;
    }

    // Fields not set below, such as the time stamp and the symbol table pointer, stay zero.
    std::vector<uint8_t> bytes(at, 0);
    PutBE16(&bytes[0], COFF_M68K_MAGIC);
    PutBE16(&bytes[2], fixture.declaredSections.value_or(uint16_t(count)));
    PutBE16(&bytes[16], fixture.declaredOptionalHeaderSize.value_or(fixture.optionalHeaderSize));
    for (uint32_t i = 0; i < count; ++i) {
        const CoffSectionFixture &section = fixture.sections[i];
        uint8_t *header = &bytes[kFileHeaderSize + fixture.optionalHeaderSize + i * kSectionHeaderSize];
        std::memcpy(header, section.name.data(), std::min<size_t>(section.name.size(), 8));
        PutBE32(header + 8, section.address);
        PutBE32(header + 12, section.address);
        PutBE32(header + 16, section.size);
        PutBE32(header + 20, section.rawPointer.value_or(rawAt[i]));
        PutBE32(header + 24, section.relocPointer.value_or(relocAt[i]));
        PutBE16(header + 32, section.relocCount.value_or(uint16_t(section.relocations.size())));
        PutBE32(header + 36, section.flags);

        // A section without raw data or relocations has place 0, where the file header lies, but
        // then nothing is copied and the loop below does not run.
        std::copy(section.raw.begin(), section.raw.end(), bytes.begin() + rawAt[i]);
        uint8_t *entry = &bytes[relocAt[i]];
        for (const CoffRelocation &relocation : section.relocations) {
            PutBE32(entry, relocation.address);
            PutBE32(entry + 4, relocation.symbol);
            PutBE16(entry + 8, relocation.type);
            entry += kRelocationSize;
        }
    }
    return bytes;
}

void WriteCoff(const std::filesystem::path &path, const CoffFixture &fixture, size_t keepBytes)
{
    std::vector<uint8_t> bytes = CoffBytes(fixture);
    // Only a longer file may be resized: with the default keepBytes, SIZE_MAX, resize would throw.
    if (bytes.size() > keepBytes)
        bytes.resize(keepBytes);
    WriteBytes(path, bytes);
}
