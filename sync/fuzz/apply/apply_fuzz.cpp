// Fuzz target for storing the handheld's blocks: each input is one
// SyncSetToPC call on a fresh copy of a small user folder (note, expense and
// to-do tables with change logs, counters and lists), then the PC's side of
// the same table's turn (its deleted table, edited and new records, each
// acknowledged). Any crash or sanitizer report is a finding, and so is a
// broken promise (checked below; a broken one aborts): a result other than 1
// or 0 on these healthy files, an index file left behind when the turn has
// ended, a call answered 0 that changed a file, or an edited or new row left
// in the log after the PC's side has sent them all.
//
// Input: byte 0 picks the kind (1 + byte % 3), byte 1 the table (byte % 8,
// so 0 and 7 name none); the rest is the block.
#include "sync/Function.h"

#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "platform/byteorder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kUser[] = "Fuzz";
fs::path g_template;
fs::path g_user;

void Check(bool promise)
{
    if (!promise)
        abort();
}

// A record image: the values given, each a 16-bit length in the table, then
// padded to even.
Bytes Image(const std::vector<Bytes> &values)
{
    Bytes image(2 * values.size());
    for (size_t f = 0; f < values.size(); ++f) {
        PutBE16(&image[2 * f], uint16_t(values[f].size()));
        image.insert(image.end(), values[f].begin(), values[f].end());
        if (values[f].size() % 2)
            image.push_back(0);
    }
    return image;
}

Bytes Number32(uint32_t value)
{
    Bytes bytes(4);
    PutBE32(bytes.data(), value);
    return bytes;
}

Bytes Number16(uint16_t value)
{
    Bytes bytes(2);
    PutBE16(bytes.data(), value);
    return bytes;
}

Bytes Text(const std::string &text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

void WriteBytes(const fs::path &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                               std::streamsize(bytes.size()));
}

void MakeTable(const fs::path &user, int module, const std::vector<Bytes> &images, const std::vector<ModifyEntry> &log)
{
    const PIMModuleFiles *files = FindPIMModule(module);
    const fs::path folder = user / files->pszFolder;
    fs::create_directories(folder);
    DMInitial();
    const fs::path table = folder / files->pszDatabase;
    Check(DMDBCreate(table.c_str(), files->pSchema, files->wFieldCount) >= 0);
    DMCS *records = DMDBOpen(table.c_str());
    for (const Bytes &image : images)
        Check(DMAppend(records) >= 0 && _DMWrite_68k_Image(records, image.data(), DWORD(image.size())) >= 0 &&
              DMFlush(records) >= 0);
    DMDBClose(records);
    const fs::path changes = folder / MODIFY_DM_NAME;
    Check(DMDBCreate(changes.c_str(), ModifyTableField, 2) >= 0);
    DMCS *rows = DMDBOpen(changes.c_str());
    for (const ModifyEntry &row : log)
        Check(AppendModifyEntry(rows, ModifyKind(row.ModifyType), row.UID));
    DMDBClose(rows);
    DMTerminate();
    WriteBytes(folder / ID_FILE_NAME, {0x10, 0x00, 0x00, 0x80, 0x01, 0x01});
}

void MakeTemplate(const fs::path &user)
{
    MakeTable(user, PIM_NOTE,
              {Image({Number32(7), Text("Seven"), Number16(2)}), Image({Number32(0x80000003), Text("Mine"), Number16(3)}),
               Image({Number32(9), Text(""), Number16(0)})},
              {{EDITED_TABLE, 7}, {DELETED_TABLE, 12}, {NEW_TABLE, 0x80000003}});
    Bytes groups(5120, 0);
    for (uint16_t slot : {1, 2, 3, 255}) {
        PutLE16(&groups[20 * slot], slot);
        groups[20 * slot + 2] = 'A' + slot % 26;
    }
    WriteBytes(user / "Note" / GROUP_FILE_NAME, groups);
    MakeTable(user, PIM_TODO,
              {Image({Number32(5), Text("Call"), Text(""), Text("P"), Number16(2), Text("3"), Text("2024/05/17")})},
              {{EDITED_TABLE, 5}});
    MakeTable(user, PIM_MONEY, {Image({Number32(4), {}, {}, {}, {}, {}, {}, {}, {}, Number16(1)})}, {});
    WriteBytes(user / "Money" / CUS_TYPE_FILE_NAME, Bytes(790, 'A'));
}

std::map<std::string, Bytes> Snapshot(const fs::path &folder)
{
    std::map<std::string, Bytes> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), folder).string()] = Bytes(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

bool IndexLeft(const fs::path &folder)
{
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".ndx" || extension == ".Ndx" || extension == ".NDX")
            return true;
    }
    return false;
}

// The PC's side of a table's turn as the state machine runs it, each block
// acknowledged; every edited and new row is gone afterwards (sent, or
// dropped for want of its record).
void SendPCSide(uint16_t table)
{
    uint32_t length = 0;
    const uint8_t *block = nullptr;
    const int deleted = SyncGetFromPC(&length, &block, table, DELETED_TABLE);
    Check(deleted == 1 || deleted == 0);
    if (deleted == 1)
        Check(SyncGetOK(table, DELETED_TABLE) >= 0);
    // A row dropped for want of its record ends a pass as the last row
    // does; the folder's few rows are all gone within a few passes.
    for (uint32_t kind : {EDITED_TABLE, NEW_TABLE}) {
        for (int pass = 0; pass < 8; ++pass) {
            int sent = 0;
            for (int rows = 0; (sent = SyncGetFromPC(&length, &block, table, kind)) != 0 && rows < 16; ++rows) {
                Check(sent == 1 && length > 0 && block != nullptr);
                Check(SyncGetOK(table, kind) == 1);
            }
            Check(sent == 0);
        }
    }
    if (!FindPIMModule(table))
        return;
    DMInitial();
    const fs::path log = g_user / FindPIMModule(table)->pszFolder / MODIFY_DM_NAME;
    if (DMCS *rows = DMDBOpen(log.c_str())) {
        for (WORD r = 0; r < DMGetRecordCount(rows); ++r) {
            ModifyEntry entry{};
            Check(DMSeek(rows, r, DMSEEK_SET) >= 0 && ReadModifyEntry(rows, entry) >= 0);
            Check(entry.ModifyType != EDITED_TABLE && entry.ModifyType != NEW_TABLE);
        }
        DMDBClose(rows);
    }
    DMTerminate();
}

std::map<std::string, Bytes> g_before;
fs::path g_folder;

void RemoveFolder()
{
    std::error_code error;
    fs::remove_all(g_folder, error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char folder[] = "/tmp/tidewell_apply_fuzz.XXXXXX";
    Check(mkdtemp(folder) != nullptr);
    setenv("ZELKOR_HOME", folder, 1);
    g_folder = folder;
    std::atexit(RemoveFolder);
    g_template = fs::path(folder) / "template";
    g_user = fs::path(folder) / kUser;
    MakeTemplate(g_template);
    g_before = Snapshot(g_template);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t kind = 1 + data[0] % 3;
    const auto table = uint16_t(data[1] % 8);
    fs::remove_all(g_user);
    fs::copy(g_template, g_user, fs::copy_options::recursive);
    CurrentRun().UseUserFolder(kUser);

    const int result = SyncSetToPC(uint32_t(size - 2), data + 2, table, kind);

    Check(result == 1 || result == 0);
    CurrentRun().EndTurn();
    Check(!IndexLeft(g_user));
    if (result == 0)
        Check(Snapshot(g_user) == g_before);
    SendPCSide(table);
    Check(!IndexLeft(g_user));
    SyncEnd();
    return 0;
}
