/*
 * Builds an upgrade image from an OS image, an optional desktop and a list of executables.
 * BuildUpgradeImage first measures every input, then reads and checks them all in memory, and only
 * after that opens the output. It writes the OS image with its pool fields filled in, then the
 * pool header, then each executable through PlaceExecutable, which relocates it for a running ROM
 * address. Failures travel up as optional texts, where an empty optional means success, and end in
 * a BuildResult. The ROM size is compared last, once the output has been committed.
 */
#include "sdk/upgrade/korrel/ImageBuild.h"

#include "platform/byteorder.h"
#include "platform/readfile.h"
#include "platform/replacefile.h"
#include "sdk/build/builder/zlkformat.h"
#include "sdk/upgrade/upgformat.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char kFail[] = "FAIL !";

// One input file as the two passes see it.
struct InputFile {
    const char *kind; // as the log names it: "OFW", "Desktop", "Application"
    fs::path path;
    // Length found by Measure; ReadInput refuses the file if it has a different length by then.
    uint64_t measured = 0;
    // The whole file, changed in place later: the OS image gets its pool fields, and an executable
    // is relocated and swapped before it is written.
    std::vector<uint8_t> bytes;
};

std::string Hex(uint64_t value)
{
    // Room for the longest result: "0x", sixteen digits and the terminator take 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string SystemError(const char *what, const fs::path &path)
{
    // Reads errno, so it has to be called before anything else can overwrite the failed call's
    // value.
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

BuildResult Refused(const std::string &why)
{
    // For failures after all inputs were opened. A failure in Measure is returned as NotOpened
    // instead, without the "FAIL !" heading.
    return {BuildEnd::Failed, std::string(kFail) + "\n\n" + why};
}

// Opens the file, takes its length, closes it. A folder opens on Linux but
// is no input, so it fails here as it would have failed to open.
std::optional<std::string> Measure(InputFile &file, BuildView &view)
{
    int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SystemError("Cannot open", file.path);
    struct stat status;
    // Kept in a variable because close may change errno; it is put back afterwards for SystemError
    // to read.
    const int error = fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    if (error != 0) {
        close(fd);
        errno = error;
        return SystemError("Cannot open", file.path);
    }
    view.Log(std::string("Open ") + file.kind + " file: " + file.path.string());
    file.measured = uint64_t(status.st_size);
    view.Log(std::string(file.kind) + " file size: " + std::to_string(file.measured));
    close(fd);
    view.Log(std::string("Close ") + file.kind + " file: " + file.path.string());
    return std::nullopt;
}

std::optional<std::string> ReadInput(InputFile &file)
{
    if (ReadWholeFile(file.path, file.bytes) != FileStart::Read)
        return SystemError("Cannot read", file.path);
    // The header's length field was worked out from the first pass.
    if (file.bytes.size() != file.measured)
        return file.path.string() + " changed during the build";
    return std::nullopt;
}

std::optional<std::string> CheckOsImage(const InputFile &os)
{
    // Has to come first, since ReadHexField is given no length and could not notice a short file.
    if (os.bytes.size() < UPG_HEADER_SIZE)
        return os.path.string() + ": " + std::to_string(os.bytes.size()) + " bytes, shorter than the " +
               std::to_string(UPG_HEADER_SIZE) + "-byte header of an OS image";
    // Only an OS image built for the ROM's start can take a pool after it.
    const uint32_t address = ReadHexField(os.bytes.data(), UPG_ADDRESS_FIELD);
    if (address != UPG_ROM_BASE)
        return os.path.string() + ": the ROM address at " + std::to_string(UPG_ADDRESS_FIELD.offset) + " is " +
               Hex(address) + ", not " + Hex(UPG_ROM_BASE);
    return std::nullopt;
}

enum class IconEntries { None, Small, SmallAndLarge, Unexpected };

// The first one or two resource entries, as VerifyExecutable reads them;
// false when one of them lies outside the file.
bool ReadIconEntries(const std::vector<uint8_t> &file, IconEntries &found)
{
    if (file.size() < ZLK_HEADER_SIZE)
        return false;
    // Held in 64 bits so that adding to an offset near 0xFFFFFFFF cannot wrap round and pass the
    // check against the file size.
    const uint64_t first = GetBE32(&file[ZLKAreaOffsetField(ZLK_RES)]);
    if (first + ZLK_RESOURCE_ENTRY_SIZE > file.size())
        return false;
    const uint16_t type = GetBE16(&file[first]);
    if (type != ZLK_RES_SMALLICON) {
        found = type == ZLK_RES_END ? IconEntries::None : IconEntries::Unexpected;
        return true;
    }
    // An entry's length, stored 4 bytes into it, does not include the entry header, so the next
    // entry starts after header and data. A second entry of any type but the large icon still
    // counts as Small.
    const uint64_t second = first + ZLK_RESOURCE_ENTRY_SIZE + GetBE32(&file[first + 4]);
    if (second + ZLK_RESOURCE_ENTRY_SIZE > file.size())
        return false;
    found = GetBE16(&file[second]) == ZLK_RES_LARGEICON ? IconEntries::SmallAndLarge : IconEntries::Small;
    return true;
}

std::optional<std::string> CheckExecutable(const InputFile &executable)
{
    const std::vector<uint8_t> &file = executable.bytes;
    const std::string name = executable.path.string() + ": ";
    size_t entry = 0;
    switch (CheckRelocations(file.data(), file.size(), &entry)) {
    case RelocationFault::None:
        break;
    case RelocationFault::NoHeader:
        return name + std::to_string(file.size()) + " bytes, shorter than the " + std::to_string(ZLK_HEADER_SIZE) +
               "-byte header of an executable";
    case RelocationFault::TableOutside:
        return name + "its text relocation table (" + Hex(GetBE32(&file[ZLKAreaLengthField(ZLK_RELOCTEXT)])) +
               " bytes at " + Hex(GetBE32(&file[ZLKAreaOffsetField(ZLK_RELOCTEXT)])) +
               ") runs past the end of the file (" + Hex(file.size()) + " bytes)";
    case RelocationFault::WordOutside:
        return name + "text relocation entry " + std::to_string(entry) + " names a word outside the file";
    }
    // Every length the header and the resource list give lies in the file,
    // so a file cut short is never placed short.
    ZLKHeader header;
    // The result needs no test: a file too short for the header has been refused in the switch
    // above.
    ZLKDecodeHeader(file.data(), file.size(), header);
    if (header.fileLength > file.size())
        return name + "its header gives a length of " + Hex(header.fileLength) + " bytes, more than the file holds (" +
               Hex(file.size()) + " bytes)";
    std::vector<ZLKResourceEntry> resources;
    if (!ZLKReadResources(file.data(), file.size(), header.areas[ZLK_RES].offset, resources))
        return name + "its resource list (at " + Hex(header.areas[ZLK_RES].offset) + ") runs past the end of the file";
    static const char *const kAreaNames[ZLK_AREA_COUNT] = {"Crt0", "Text", "Data", "RelocText", "RelocData", "Res"};
    for (int area = 0; area < ZLK_AREA_COUNT; ++area) {
        const ZLKArea &at = header.areas[area];
        // Widened before adding: an offset of 0xFFFFFFF0 with a length of 0x20 gives 0x100000010
        // and is refused, where 32 bits would wrap to 0x10 and pass.
        if (uint64_t(at.offset) + at.length > file.size())
            return name + "its " + kAreaNames[area] + " area (" + Hex(at.length) + " bytes at " + Hex(at.offset) +
                   ") runs past the end of the file (" + Hex(file.size()) + " bytes)";
    }
    return std::nullopt;
}

// Relocates an executable for its ROM address, swaps it and appends it.
bool PlaceExecutable(InputFile &executable, uint32_t &romAddress, ReplacingFile &output, BuildView &view,
                     bool stepsProgress)
{
    const std::string kind = executable.kind, path = executable.path.string();
    view.Log("Verify " + kind + "...: " + path);
    VerifyExecutable(executable.bytes, view);
    view.Log("Relocate " + kind + "...: " + path);
    // Checked before the output was created, so this cannot refuse.
    RelocateExecutable(executable.bytes.data(), executable.bytes.size(), romAddress);
    // Comes after verifying and relocating, which work on the file's original byte order; from
    // here on the bytes are only fit for writing.
    SwapHalfwords(executable.bytes.data(), executable.bytes.size());
    if (!output.Write(executable.bytes.data(), executable.bytes.size()))
        return false;
    // The next executable starts right behind this one: after files of 0x2000 and 0x1800 bytes,
    // the third is relocated for the first address plus 0x3800.
    romAddress += uint32_t(executable.bytes.size());
    if (stepsProgress)
        view.StepProgress();
    view.Log("Build " + kind + ": " + path);
    return true;
}

BuildResult RomCheck(uint64_t length, const std::string &romSize)
{
    // Reaching the limit already counts as exceeding it: with a ROM size of "1" the limit is
    // 917504 bytes, so 917503 passes and 917504 does not.
    const bool exceeded = int64_t(length) >= RomSizeLimit(romSize);
    char size[64];
    std::snprintf(size, sizeof size, "Output file size = %.2f MB (0x%llX)", double(length) / 1048576.0,
                  static_cast<unsigned long long>(length));
    if (exceeded)
        return {BuildEnd::RomExceeded, std::string("ERROR ! ZLKUPG Size exceeded the ROM Size Limit !\n\n") + size};
    return {BuildEnd::Success, std::string("SUCCESS !\n\n") + size};
}

} // namespace

int64_t RomSizeLimit(const std::string &romSize)
{
    // Megabytes beyond any real ROM stop counting, so that the product
    // never overflows.
    constexpr int64_t kLargest = INT64_MAX / 1048576;
    int64_t megabytes = 0;
    // Reads the leading digits only: "4" gives 4194304 - 131072 = 4063232, and "12a" counts as 12.
    // Without any digit the result is -131072, which every length exceeds.
    for (char c : romSize) {
        if (c < '0' || c > '9')
            break;
        megabytes = std::min(kLargest, megabytes * 10 + (c - '0'));
    }
    return megabytes * 1048576 - 131072;
}

void VerifyExecutable(const std::vector<uint8_t> &executable, BuildView &view)
{
    ZLKHeader header;
    if (!ZLKDecodeHeader(executable.data(), executable.size(), header))
        return;
    view.Log("Ver: " + header.format);
    // Left unset when ReadIconEntries returns false, so the return below must come before any use.
    IconEntries icons;
    if (!ReadIconEntries(executable, icons))
        return;
    if (icons == IconEntries::Unexpected)
        view.Log("Small ICON Error");
    if (icons == IconEntries::Small || icons == IconEntries::SmallAndLarge)
        view.Log("Small ICON O.K.");
    if (icons == IconEntries::SmallAndLarge)
        view.Log("Large ICON O.K.");
}

BuildResult BuildUpgradeImage(const UpgradeInputs &inputs, BuildView &view)
{
    // The order matters: index 0 is the OS image, then the desktop if there is one, then the
    // applications as listed. The checks and the writing below rely on these positions.
    std::vector<InputFile> files;
    files.push_back({"OFW", inputs.os, 0, {}});
    if (inputs.replaceDesktop)
        files.push_back({"Desktop", inputs.desktop, 0, {}});
    for (const fs::path &application : inputs.applications)
        files.push_back({"Application", application, 0, {}});

    for (InputFile &file : files)
        if (std::optional<std::string> failure = Measure(file, view))
            return {BuildEnd::NotOpened, *failure};

    // Everything is read and checked before the output is touched.
    for (InputFile &file : files)
        if (std::optional<std::string> failure = ReadInput(file))
            return Refused(*failure);
    if (std::optional<std::string> fault = CheckOsImage(files[0]))
        return Refused(*fault);
    uint64_t poolLength = 0;
    for (size_t i = 1; i < files.size(); ++i) {
        if (std::optional<std::string> fault = CheckExecutable(files[i]))
            return Refused(*fault);
        poolLength += files[i].bytes.size();
    }
    for (const InputFile &file : files) {
        std::error_code error;
        // Compares the files themselves, so another spelling of the path or a link is caught too.
        // An output that does not exist yet gives false with an error code, and is accepted.
        if (fs::equivalent(inputs.output, file.path, error))
            return Refused(inputs.output.string() + " is the " + file.kind +
                           " file itself; the image needs an output file of its own");
    }
    InputFile &os = files[0];
    const uint64_t osSize = os.bytes.size();
    // Added up in 64 bits; passing this test also means that the casts of both sizes to 32 bits
    // below lose nothing.
    if (osSize + POOL_HEADER_SIZE + poolLength > UINT32_MAX)
        return Refused(inputs.output.string() + ": the image would be " +
                       std::to_string(osSize + POOL_HEADER_SIZE + poolLength) +
                       " bytes, more than its header can count");

    // Second pass: the header, the pool header, the desktop, the applications.
    const auto writeFailed = [&] { return Refused(SystemError("Cannot write", inputs.output)); };
    // Done in memory before the first write, so the OS image goes out with its final fields.
    WritePoolFields(os.bytes.data(), uint32_t(osSize), uint32_t(poolLength));
    ReplacingFile output;
    if (!output.Open(inputs.output) || !output.Write(os.bytes.data(), os.bytes.size()))
        return writeFailed();
    view.Log("Build 1K Header");
    const PoolHeaderBytes pool = StoredPoolHeader(inputs.replaceDesktop);
    if (!output.Write(pool.data(), pool.size()))
        return writeFailed();
    view.Log("Build Korrel Header");

    uint32_t romAddress = FirstPoolExecutableAddress(uint32_t(osSize));
    size_t next = 1;
    // next moves past the desktop only when there is one; otherwise files[1] is the first
    // application. The desktop does not step the bar, whose range is set just below and counts
    // applications only.
    if (inputs.replaceDesktop && !PlaceExecutable(files[next++], romAddress, output, view, false))
        return writeFailed();
    view.SetProgressRange(int(inputs.applications.size()));
    for (; next < files.size(); ++next)
        if (!PlaceExecutable(files[next], romAddress, output, view, true))
            return writeFailed();
    if (!output.Commit())
        return writeFailed();
    // Judged after Commit, so an image over the limit is reported as RomExceeded but its file
    // stays in place.
    return RomCheck(output.Length(), inputs.romSize);
}
