#include "sdk/build/builder/tests/sampleprogram.h"

#include "platform/byteorder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

std::vector<uint8_t> SampleCode()
{
    std::vector<uint8_t> code = {
        0x2E, 0x7C, 0x10, 0x00, 0x00, 0x64, // 00 movea.l #end of bss,sp
        0x41, 0xF9, 0x10, 0x00, 0x00, 0x5A, // 06 lea bss.l,a0
        0x70, 0x09,                         // 0C moveq #9,d0
        0x42, 0x18,                         // 0E clr.b (a0)+
        0x51, 0xC8, 0xFF, 0xFC,             // 10 dbra d0,0E
        0x48, 0x79, 0x10, 0x00, 0x00, 0x54, // 14 pea data.l
        0x4E, 0xB9, 0x10, 0x00, 0x00, 0x4C, // 1A jsr main.l
        0x58, 0x8F,                         // 20 addq.l #4,sp
        0x4E, 0x4F,                         // 22 trap #15
        0x60, 0xFE,                         // 24 bra.s 24
    };
    while (code.size() < 0x40) { // 26 nop ...
        code.push_back(0x4E);
        code.push_back(0x71);
    }
    const char marker[] = "End of crt0"; // 40, with its zero byte
    code.insert(code.end(), marker, marker + sizeof marker);
    const uint8_t main[] = {
        0x20, 0x39, 0x10, 0x00, 0x00, 0x54, // 4C main: move.l data.l,d0
        0x4E, 0x75,                         // 52 rts
    };
    code.insert(code.end(), main, main + sizeof main);
    return code;
}

std::vector<uint8_t> SampleData()
{
    return {0x10, 0x00, 0x00, 0x5A, 0x00, 0x64}; // 54 dc.l bss; 58 dc.w end of bss
}

CoffFixture SampleProgram()
{
    CoffFixture fixture = LinkedProgram(SampleCode(), {0x10000002, 0x10000008, 0x10000016, 0x1000001C, 0x1000004E},
                                        SampleData(), {0x10000054, 0x10000058}, SAMPLE_BSS_SIZE);
    fixture.sections[1].relocations[1].type = COFF_R_RELWORD;
    return fixture;
}

std::vector<std::string> SampleHeaderArguments()
{
    return {"SAMPLE.zlk", "Sample", "1.0", "2024/05/17", "Sample program", "ENGLISH", "160", "160", "", "",
            "3",          "Tools"};
}

namespace {

void PutText(std::vector<uint8_t> &file, size_t offset, const char *text)
{
    std::memcpy(&file[offset], text, std::strlen(text));
}

// The parts both executables share; Res is left to the caller.
std::vector<uint8_t> SampleExecutable(const char *format, const char *cpu, const char *group, uint32_t resLength)
{
    const uint32_t length = 400 + resLength;
    std::vector<uint8_t> file(length, 0);
    PutText(file, 0, "ZLK");
    PutText(file, 4, format);
    PutBE32(&file[8], length);
    PutText(file, 12, "SAMPLE.zlk");
    PutText(file, 25, "Sample");
    PutText(file, 44, "1.0");
    PutText(file, 52, "2024/05/17");
    PutText(file, 64, "Sample program");
    PutText(file, 172, cpu);
    PutText(file, 174, group);
    PutText(file, 192, "ENGLISH");
    PutBE16(&file[224], 160);
    PutBE16(&file[226], 160);
    const uint32_t areas[] = {
        0x114, 0x4C, // Crt0: the code up to the marker's zero byte
        0x160, 0x08, // Text: main
        0x168, 0x10, // Data: 6 bytes of data, 10 of bss
        0x178, 0x10, // RelocText: four entries
        0x188, 0x08, // RelocData: two entries
        0x190, resLength,
    };
    for (size_t i = 0; i < std::size(areas); ++i)
        PutBE32(&file[228 + 4 * i], areas[i]);

    const std::vector<uint8_t> code = SampleCode(), data = SampleData();
    std::copy(code.begin(), code.end(), file.begin() + 276);
    std::copy(data.begin(), data.end(), file.begin() + 360);
    // 366: ten zero bytes of bss.
    const uint32_t relocations[] = {0x08, 0x16, 0x1C, 0x4E, 0x10000054, 0x10000058};
    for (size_t i = 0; i < std::size(relocations); ++i)
        PutBE32(&file[376 + 4 * i], relocations[i]);
    return file;
}

} // namespace

std::vector<uint8_t> SampleExecutable20()
{
    std::vector<uint8_t> file = SampleExecutable("2.0", "3", "Tools", 40);
    const uint16_t types[] = {2, 1, 4, 3}; // each of length 0; then the zero entry
    for (size_t i = 0; i < std::size(types); ++i)
        PutBE16(&file[400 + 8 * i], types[i]);
    return file;
}

std::vector<uint8_t> SampleExecutable11()
{
    std::vector<uint8_t> file = SampleExecutable("1.1", "2", "Demo", 24);
    PutBE16(&file[400], 2);
    PutBE16(&file[408], 1);
    return file;
}
