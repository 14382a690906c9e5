/*
 * Loads the first three sections of a linked COFF file from an open descriptor into a CoffProgram.
 * ReadLinkedCoff takes the file's length once, then follows the file header to the section headers
 * and from there to raw data and relocations. Every one of these reads goes through
 * CoffFile::read, which checks the range against that length and leaves the reason for a refusal
 * in the caller's string. Reads name their own offsets, so the descriptor's position neither
 * matters nor moves.
 */
#include "sdk/build/builder/coffread.h"

#include "platform/byteorder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File header fields.
constexpr uint32_t kSectionCountField = 2;  // u16
// Field positions count from the start of the header they belong to, not from the start of the
// file.
constexpr uint32_t kOptionalSizeField = 16; // u16
// Section header fields.
constexpr uint32_t kSectionSizeField = 16;  // u32
constexpr uint32_t kRawPointerField = 20;   // u32
constexpr uint32_t kRelocPointerField = 24; // u32
constexpr uint32_t kRelocCountField = 32;   // u16
constexpr uint32_t kSectionsNeeded = 3;

struct SectionHeader {
    uint32_t size, rawPointer, relocPointer;
    uint16_t relocCount;
};

// Borrows the descriptor and the reason string: it does not close the one, and the other must
// outlive it.
class CoffFile {
public:
    CoffFile(int fd, uint64_t length, std::string &why) : m_fd(fd), m_length(length), m_why(why) {}

    // Reads length bytes at offset; false with the reason when they cannot
    // all be read, or with `outside` when they do not all lie in the file.
    bool read(uint64_t offset, uint64_t length, std::vector<uint8_t> &bytes, const char *outside)
    {
        // Checked before the buffer grows, so a false size in a header cannot cause a huge
        // allocation. Callers pass values of at most 32 bits, so the 64-bit sum cannot wrap. In a
        // 100-byte file, 10 bytes at offset 90 pass and 11 are refused.
        if (offset + length > m_length) {
            m_why = outside;
            return false;
        }
        bytes.resize(length);
        uint64_t got = 0;
        while (got < length) {
            // pread may return fewer bytes than asked for, so each round continues after what has
            // already arrived.
            ssize_t n = pread(m_fd, bytes.data() + got, length - got, off_t(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                m_why = std::string("read error: ") + std::strerror(errno);
                return false;
            }
            // The range did fit the length taken earlier, so an end here means the file has shrunk
            // since.
            if (n == 0) {
                m_why = "the file ended before all of it was read";
                return false;
            }
            got += uint64_t(n);
        }
        return true;
    }

    bool relocations(const SectionHeader &section, std::vector<uint32_t> &addresses, const char *outside)
    {
        std::vector<uint8_t> entries;
        if (!read(section.relocPointer, uint64_t(section.relocCount) * COFF_RELOCATION_SIZE, entries, outside))
            return false;
        addresses.clear();
        // Only the first four bytes of each 10-byte entry are used. A count of 3 reads 30 bytes
        // and takes addresses at 0, 10 and 20.
        for (size_t at = 0; at < entries.size(); at += COFF_RELOCATION_SIZE)
            addresses.push_back(GetBE32(&entries[at]));
        return true;
    }

private:
    int m_fd;
    uint64_t m_length;
    std::string &m_why;
};

} // namespace

bool ReadLinkedCoff(int fd, CoffProgram &program, std::string &why)
{
    struct stat status;
    if (fstat(fd, &status) != 0) {
        why = std::string("read error: ") + std::strerror(errno);
        return false;
    }
    program.fileLength = uint64_t(status.st_size);
    CoffFile file(fd, program.fileLength, why);

    std::vector<uint8_t> header;
    if (!file.read(0, COFF_FILE_HEADER_SIZE, header, "the file is shorter than a COFF file header"))
        return false;
    const uint16_t sectionCount = GetBE16(&header[kSectionCountField]);
    // More than three sections are accepted, but those after the third are not looked at.
    if (sectionCount < kSectionsNeeded) {
        why = std::to_string(sectionCount) + " sections declared, at least " + std::to_string(kSectionsNeeded) +
              " needed";
        return false;
    }
    // The optional header is skipped by the size it declares.
    const uint64_t optionalSize = GetBE16(&header[kOptionalSizeField]);

    std::vector<uint8_t> headers;
    // With an optional header of 28 bytes, the section headers start at 48 and their 120 bytes
    // need a file of at least 168.
    if (!file.read(COFF_FILE_HEADER_SIZE + optionalSize, kSectionsNeeded * COFF_SECTION_HEADER_SIZE, headers,
                   "the section headers run past the end of the file"))
        return false;
    SectionHeader sections[kSectionsNeeded];
    for (uint32_t i = 0; i < kSectionsNeeded; ++i) {
        const uint8_t *at = &headers[i * COFF_SECTION_HEADER_SIZE];
        sections[i] = {GetBE32(at + kSectionSizeField), GetBE32(at + kRawPointerField),
                       GetBE32(at + kRelocPointerField), GetBE16(at + kRelocCountField)};
    }
    const SectionHeader &code = sections[0], &data = sections[1], &bss = sections[2];

    // Uninitialised data has no bytes to load, so its size is all that is kept.
    program.bssSize = bss.size;
    // The chain stops at the first failure, so `why` names that one. The program may be partly
    // filled by then and must not be used after false.
    return file.read(code.rawPointer, code.size, program.code,
                     "the code section's raw data runs past the end of the file") &&
           file.read(data.rawPointer, data.size, program.data,
                     "the data section's raw data runs past the end of the file") &&
           file.relocations(code, program.codeRelocations,
                            "the code section's relocation entries run past the end of the file") &&
           file.relocations(data, program.dataRelocations,
                            "the data section's relocation entries run past the end of the file");
}
