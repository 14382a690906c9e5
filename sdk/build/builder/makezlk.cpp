// makezlk2 and makezlk: turn a linked m68k COFF file and up to four icon
// bitmaps into a handheld executable (.zlk) and write the C-array listing
// (.ary) of its code and data. One source, two builds: ZLK_COLOR_ICONS is 1
// for makezlk2 (format "2.0", colour icons) and 0 for makezlk (format "1.1").
//
// Started by make, so the exit code is what counts: 0 when both files were
// written, 1 for usage, argument and file errors, -1 when the executable's
// length cannot be learned. Both files are written beside their targets and
// take their places only once both are complete, the executable first: a
// failed run leaves what was there before, never an empty or partial file
// that make would take for an up-to-date build, and a run stopped between
// the two renames leaves a new executable beside an older listing, never an
// older executable that a new listing would seem to describe. Temporary files
// a killed run left beside the targets go at the next run.
#include "platform/readfile.h"
#include "platform/tempfile.h"
#include "sdk/build/builder/coffread.h"
#include "sdk/build/builder/monoicon.h"
#include "sdk/build/builder/zlkformat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---- The two builds ----

#if ZLK_COLOR_ICONS
const char kBannerVersion[] = "v1.7";
const ZLKFormatInfo &Format() { return ZLKFormat20(); }
constexpr int kFullForm = 17;
constexpr int kShortForm = 15;
const char kUsage[] = "Usage: %s [COFF] [ARRAY] [ZLK] [FILENAME] [APPNAME] [VERSION] [DATE] [COMMENT] [LANGUAGE] "
                      "[SCRN WIDTH] [SCRN HEIGHT] [SMALL ICON] [LARGE ICON] [CPU] [GROUP] [SMALL COLOR ICON] "
                      "[LARGE COLOR ICON]\n";
#else
const char kBannerVersion[] = "v1.6";
const ZLKFormatInfo &Format() { return ZLKFormat11(); }
constexpr int kFullForm = 15;
constexpr int kShortForm = 13;
const char kUsage[] = "Usage: %s [COFF] [ARRAY] [ZLK] [FILENAME] [APPNAME] [VERSION] [DATE] [COMMENT] [LANGUAGE] "
                      "[SCRN WIDTH] [SCRN HEIGHT] [SMALL ICON] [LARGE ICON] [CPU] [GROUP]\n";
#endif

// ---- Arguments ----

enum Position {
    POS_COFF = 1, POS_ARRAY, POS_ZLK, POS_FILENAME, POS_APPNAME, POS_VERSION, POS_DATE, POS_COMMENT,
    POS_LANGUAGE, POS_SCRNWIDTH, POS_SCRNHEIGHT, POS_SMALLICON, POS_LARGEICON, POS_CPU, POS_GROUP,
    POS_SMALLCICON, POS_LARGECICON,
};

// The header texts given on the command line, in the order their lengths
// are checked, with the fields that bound them.
struct TextArgument {
    Position position;
    ZLKTextField field;
    std::string ZLKHeader::*member;
};

const TextArgument kTextArguments[] = {
    {POS_FILENAME, ZLK_FILENAME, &ZLKHeader::fileName}, {POS_APPNAME, ZLK_APPNAME, &ZLKHeader::appName},
    {POS_VERSION, ZLK_VERSION, &ZLKHeader::version},    {POS_DATE, ZLK_DATE, &ZLKHeader::date},
    {POS_COMMENT, ZLK_COMMENT, &ZLKHeader::comment},    {POS_LANGUAGE, ZLK_LANGUAGE, &ZLKHeader::language},
    {POS_CPU, ZLK_CPU, &ZLKHeader::cpu},                {POS_GROUP, ZLK_GROUP, &ZLKHeader::group},
};

// The icons in the order they are read, which is also the order of their
// resource entries.
struct IconKind {
    ZLKResourceType type;
    bool color;
    const char *name;    // in the warnings
    const char *title;   // in the size line
    const char *refused; // the size a refused mono icon is said to lack
};

const IconKind kIconKinds[] = {
    {ZLK_RES_SMALLICON, false, "small", "Small", "16x16"},
    {ZLK_RES_LARGEICON, false, "large", "Large", "32x32"},
    {ZLK_RES_SMALLCICON, true, "small color", "Small Color", nullptr},
    {ZLK_RES_LARGECICON, true, "large color", "Large Color", nullptr},
};

// Where each icon's path stands: the short form of makezlk2 names its colour
// icons where the full form has CPU and GROUP.
int IconPosition(ZLKResourceType type, int argumentCount)
{
    switch (type) {
    case ZLK_RES_SMALLICON:
        return POS_SMALLICON;
    case ZLK_RES_LARGEICON:
        return POS_LARGEICON;
    case ZLK_RES_SMALLCICON:
        return argumentCount == kFullForm ? POS_SMALLCICON : POS_CPU;
    default:
        return argumentCount == kFullForm ? POS_LARGECICON : POS_GROUP;
    }
}

// ---- Files ----

// An output file written beside its target, put in the target's place by
// Commit; removed unless committed.
class PendingOutput {
public:
    explicit PendingOutput(std::string target) : m_target(std::move(target)) {}
    ~PendingOutput()
    {
        if (m_file)
            std::fclose(m_file);
        if (!m_temp.empty())
            unlink(m_temp.c_str());
    }
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

    bool Create()
    {
        int fd = CreateTempBeside(m_target, m_temp);
        if (fd < 0) {
            m_temp.clear();
            return false;
        }
        m_file = fdopen(fd, "wb");
        if (!m_file)
            close(fd);
        return m_file != nullptr;
    }

    const std::string &Target() const { return m_target; }
    FILE *File() const { return m_file; }

    // An empty area may come with no buffer at all, which fwrite must not see.
    bool Write(const void *bytes, size_t length)
    {
        return length == 0 || std::fwrite(bytes, 1, length, m_file) == length;
    }

    bool WriteZeros(uint64_t length)
    {
        static const uint8_t zeros[64 * 1024] = {};
        for (; length > 0; length -= std::min<uint64_t>(length, sizeof zeros)) {
            if (!Write(zeros, std::min<uint64_t>(length, sizeof zeros)))
                return false;
        }
        return true;
    }

    // Everything buffered reaches the file; false when it could not.
    bool Close()
    {
        FILE *file = m_file;
        m_file = nullptr;
        return std::fclose(file) == 0;
    }

    bool Commit()
    {
        if (std::rename(m_temp.c_str(), m_target.c_str()) != 0)
            return false;
        m_temp.clear();
        return true;
    }

private:
    std::string m_target;
    std::filesystem::path m_temp;
    FILE *m_file = nullptr;
};

int FileNotFound(const std::string &path)
{
    std::printf("Fatal: file not found '%s'\n", path.c_str());
    return 1;
}

int CannotWrite(const std::string &path)
{
    std::printf("Fatal: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

// ---- The build ----

struct Icon {
    ZLKResourceType type;
    std::vector<uint8_t> data; // empty: absent
};

// Step 9: reads and converts one icon, printing its line. False (after the
// fatal line) when its file cannot be opened or read.
bool LoadIcon(const IconKind &kind, const std::string &path, Icon &icon)
{
    icon.type = kind.type;
    if (path.empty()) {
        std::printf("Warning ! No %s ICON.\n", kind.name);
        return true;
    }
    // One byte more than a colour icon may have tells a file that is too long.
    std::vector<uint8_t> bytes;
    FileStart result = ReadFileStart(path, kind.color ? ICON_FILE_LIMIT + 1 : ICON_FILE_LIMIT, bytes);
    if (result == FileStart::NotOpened) {
        FileNotFound(path);
        return false;
    }
    if (result == FileStart::ReadFailed) {
        std::printf("Fatal: cannot read '%s': %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    if (!kind.color) {
        if (ConvertMonoIcon(bytes, icon.data))
            std::printf("%s ICON. Size=0x%x\n", kind.title, unsigned(icon.data.size()));
        else
            std::printf("Warning ! The ICON is not a %s, 2 colors bitmap file.\n", kind.refused);
    } else if (bytes.size() > ICON_FILE_LIMIT) {
        std::printf("Warning ! The %s ICON is larger than %u bytes.\n", kind.name, unsigned(ICON_FILE_LIMIT));
    } else {
        icon.data = std::move(bytes);
        std::printf("%s ICON. Size=0x%x\n", kind.title, unsigned(icon.data.size()));
    }
    return true;
}

void PrintLayout(uint64_t coffLength, const ZLKHeader &header, const CoffProgram &program)
{
    const ZLKArea *area = header.areas;
    std::printf("File Size = %llu(0x%08llx)\n", (unsigned long long)coffLength, (unsigned long long)coffLength);
    std::printf("Crt0      (Offset,Size) = (0x%08x, 0x%08x)\n", area[ZLK_CRT0].offset, area[ZLK_CRT0].length);
    std::printf("Text      (Offset,Size) = (0x%08x, 0x%08x)\n", area[ZLK_TEXT].offset, area[ZLK_TEXT].length);
    std::printf("Data      (Offset(bss),Size(data,bss)) \n    = (0x%08x(0x%08x), 0x%08x(0x%08x,0x%08x))\n",
                area[ZLK_DATA].offset, area[ZLK_DATA].offset + unsigned(program.data.size()),
                area[ZLK_DATA].length, unsigned(program.data.size()), program.bssSize);
    std::printf("RelocText (Offset,Size) = (0x%08x, 0x%08x)\n", area[ZLK_RELOCTEXT].offset,
                area[ZLK_RELOCTEXT].length);
    std::printf("RelocData (Offset,Size) = (0x%08x, 0x%08x)\n", area[ZLK_RELOCDATA].offset,
                area[ZLK_RELOCDATA].length);
    std::printf("Res       (Offset,Size) = (0x%08x, 0x%08x)\n", area[ZLK_RES].offset, area[ZLK_RES].length);
}

// Step 15: everything but the final header.
bool WriteExecutableBody(PendingOutput &zlk, const ZLKHeader &header, const CoffProgram &program,
                         const std::vector<uint32_t> &relocText, const std::vector<Icon> &icons)
{
    uint8_t bytes[ZLK_HEADER_SIZE];
    ZLKEncodeHeader(header, bytes);
    const std::vector<uint8_t> textTable = ZLKTableBytes(relocText);
    const std::vector<uint8_t> dataTable = ZLKTableBytes(program.dataRelocations);
    if (!zlk.Write(bytes, ZLK_HEADER_SIZE) || !zlk.Write(program.code.data(), program.code.size()) ||
        !zlk.Write(program.data.data(), program.data.size()) || !zlk.WriteZeros(program.bssSize) ||
        !zlk.Write(textTable.data(), textTable.size()) || !zlk.Write(dataTable.data(), dataTable.size()))
        return false;
    for (const Icon &icon : icons) {
        ZLKEncodeResourceEntry(icon.type, uint32_t(icon.data.size()), bytes);
        if (!zlk.Write(bytes, ZLK_RESOURCE_ENTRY_SIZE) || !zlk.Write(icon.data.data(), icon.data.size()))
            return false;
    }
    ZLKEncodeResourceEntry(ZLK_RES_END, 0, bytes);
    return zlk.Write(bytes, ZLK_RESOURCE_ENTRY_SIZE);
}

int Build(int argc, char **argv)
{
    // 1, 2: banner and argument count.
    std::printf("Zelkor (R) PDA Execution File(.ZLK) Build Utility, Version: %s\n", kBannerVersion);
    std::printf("Copyright (C) Zelkor Data System Inc. All rights reserved.\n\n\n");
    std::printf("ZLK Format Version: v%s\n", Format().versionText);
    const int argumentCount = argc - 1;
    if (argumentCount != kFullForm && argumentCount != kShortForm) {
        std::printf(kUsage, argv[0]);
        return 1;
    }
    std::vector<std::string> args(argv, argv + argc);

    // 3, 4: paths and header texts end at a carriage return; texts must fit
    // their fields (CPU and GROUP too, when given).
    for (int position = POS_ARRAY; position <= POS_LANGUAGE; ++position)
        args[position] = args[position].substr(0, args[position].find('\r'));
    for (const TextArgument &text : kTextArguments) {
        if (text.position >= POS_CPU && argumentCount != kFullForm)
            continue;
        if (args[text.position].size() > text.field.longest()) {
            std::printf("Argument %d must be smaller than or equal to %u characters\n", int(text.position),
                        text.field.longest());
            return 1;
        }
    }

    // 5: the header's texts and screen size.
    ZLKHeader header;
    header.cpu = "2";
    header.group = "Demo";
    for (const TextArgument &text : kTextArguments) {
        if (text.position < POS_CPU || argumentCount == kFullForm)
            header.*text.member = args[text.position];
    }
    header.screenWidth = uint16_t(std::strtol(args[POS_SCRNWIDTH].c_str(), nullptr, 10));
    header.screenHeight = uint16_t(std::strtol(args[POS_SCRNHEIGHT].c_str(), nullptr, 10));

    // 6: the input, then the two outputs.
    int coff = open(args[POS_COFF].c_str(), O_RDONLY | O_CLOEXEC);
    if (coff < 0)
        return FileNotFound(args[POS_COFF]);
    RemoveLeftoverTemps(args[POS_ARRAY]);
    RemoveLeftoverTemps(args[POS_ZLK]);
    PendingOutput ary(args[POS_ARRAY]), zlk(args[POS_ZLK]);
    if (!ary.Create() || !zlk.Create()) {
        close(coff);
        return FileNotFound(ary.File() ? zlk.Target() : ary.Target());
    }

    // 7, 8, 11, 12: the sections and their relocation entries.
    CoffProgram program;
    std::string why;
    const bool coffRead = ReadLinkedCoff(coff, program, why);
    close(coff);
    if (!coffRead) {
        std::printf("Fatal: '%s' is not a usable COFF file: %s\n", args[POS_COFF].c_str(), why.c_str());
        return 1;
    }

    // 9: the icons.
    const ZLKFormatInfo &format = Format();
    std::vector<Icon> icons(format.resourceCount);
    uint32_t resLength = ZLKEmptyResLength(format);
    for (uint32_t i = 0; i < format.resourceCount; ++i) {
        const IconKind &kind = *std::find_if(std::begin(kIconKinds), std::end(kIconKinds),
                                             [&](const IconKind &k) { return k.type == format.resourceOrder[i]; });
        if (!LoadIcon(kind, args[IconPosition(kind.type, argumentCount)], icons[i]))
            return 1;
        resLength += uint32_t(icons[i].data.size());
    }

    // 13, 14: the layout, known before anything is written.
    const std::vector<uint32_t> relocText = ZLKTextRelocations(program.codeRelocations);
    ZLKSizes sizes;
    sizes.codeSize = uint32_t(program.code.size());
    sizes.crt0Size = ZLKCrt0Size(program.code.data(), sizes.codeSize);
    sizes.dataSize = uint32_t(program.data.size());
    sizes.bssSize = program.bssSize;
    sizes.relocTextCount = uint32_t(relocText.size());
    sizes.relocDataCount = uint32_t(program.dataRelocations.size());
    sizes.resLength = resLength;
    if (!ZLKComputeLayout(sizes, header)) {
        std::printf("Fatal: '%s' is not a usable COFF file: its sections do not fit in an executable\n",
                    args[POS_COFF].c_str());
        return 1;
    }
    if (!ZLKProgramFits(sizes)) {
        std::printf("Fatal: '%s' is not a usable COFF file: code 0x%x, data 0x%x and bss 0x%x bytes, at least the "
                    "0x%llx a handheld program may hold\n",
                    args[POS_COFF].c_str(), sizes.codeSize, sizes.dataSize, sizes.bssSize,
                    static_cast<unsigned long long>(ZLK_PROGRAM_LIMIT));
        return 1;
    }

    // 10: the listing.
    if (!ZLKWriteArray(ary.File(), "code", program.code.data(), sizes.codeSize) ||
        !ZLKWriteArray(ary.File(), "data", program.data.data(), sizes.dataSize) ||
        !ZLKWriteArray(ary.File(), "bss", nullptr, sizes.bssSize) || !ary.Close())
        return CannotWrite(ary.Target());

    // 15, 16: the executable with a blank magic, version and length, then
    // its header again once the length is known.
    header.fileLength = 0;
    if (!WriteExecutableBody(zlk, header, program, relocText, icons))
        return CannotWrite(zlk.Target());
    long length = std::ftell(zlk.File());
    if (length < 0) {
        std::printf("Ftell Error !!\n");
        return -1;
    }
    header.magic = ZLK_MAGIC_TEXT;
    header.format = format.versionText;
    header.fileLength = uint32_t(length);
    uint8_t bytes[ZLK_HEADER_SIZE];
    ZLKEncodeHeader(header, bytes);
    if (std::fseek(zlk.File(), 0, SEEK_SET) != 0 || !zlk.Write(bytes, ZLK_HEADER_SIZE) || !zlk.Close())
        return CannotWrite(zlk.Target());
    if (!zlk.Commit())
        return CannotWrite(zlk.Target());
    if (!ary.Commit())
        return CannotWrite(ary.Target());

    // 17: the layout.
    PrintLayout(program.fileLength, header, program);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return Build(argc, argv);
}
