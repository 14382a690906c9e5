// Pim.dat.
#include "Pim/Main/PIMSettings.h"

#include "Pim/Data/GbkName.h"
#include "Pim/Data/SettingsFile.h"
#include "Pim/Users/UserList.h"
#include "platform/byteorder.h"

#include <vector>

namespace {

// Each offset is the end of the field before it: 0, 20, 44, 48 and 52. The last field takes 2
// bytes, so the assertion stops the build if a size change moves the total away from 54.
constexpr std::size_t kNameAt = 0;
constexpr std::size_t kFolderAt = kNameAt + USER_NAME_SIZE;
constexpr std::size_t kHeightAt = kFolderAt + USER_PATH_SIZE;
constexpr std::size_t kWidthAt = kHeightAt + 4;
constexpr std::size_t kModuleAt = kWidthAt + 4;
static_assert(kModuleAt + 2 == PIM_SETTINGS_SIZE);

} // namespace

std::array<uint8_t, PIM_SETTINGS_SIZE> EncodePIMSettings(const PIMSettings &settings)
{
    std::array<uint8_t, PIM_SETTINGS_SIZE> bytes{};
    StoreCp936Name(reinterpret_cast<char *>(&bytes[kNameAt]), USER_NAME_SIZE, settings.userName);
    StoreCp936Name(reinterpret_cast<char *>(&bytes[kFolderAt]), USER_PATH_SIZE, settings.userFolder);
    // The casts to unsigned keep the bit pattern, so a module of -1 is stored as FF FF and decodes
    // to -1 again.
    PutLE32(&bytes[kHeightAt], uint32_t(settings.height));
    PutLE32(&bytes[kWidthAt], uint32_t(settings.width));
    PutLE16(&bytes[kModuleAt], uint16_t(settings.module));
    return bytes;
}

// Numbers come back just as the bytes hold them, with no range check, so a caller must bound the
// size and the module number before using them.
PIMSettings DecodePIMSettings(const std::array<uint8_t, PIM_SETTINGS_SIZE> &bytes)
{
    PIMSettings settings;
    settings.userName = FieldText(reinterpret_cast<const char *>(&bytes[kNameAt]), USER_NAME_SIZE);
    settings.userFolder = FieldText(reinterpret_cast<const char *>(&bytes[kFolderAt]), USER_PATH_SIZE);
    settings.height = int32_t(GetLE32(&bytes[kHeightAt]));
    settings.width = int32_t(GetLE32(&bytes[kWidthAt]));
    settings.module = int16_t(GetLE16(&bytes[kModuleAt]));
    return settings;
}

std::optional<PIMSettings> ReadPIMSettings(const std::filesystem::path &file)
{
    // One byte more than the layout, so a longer file is seen as such.
    std::vector<uint8_t> read;
    // Short means the file ended before the 55 bytes asked for. A 54-byte file is short with 54
    // bytes read and passes; 53 bytes fail the size test, and 55 or more are not short.
    if (ReadSettingsFile(file, PIM_SETTINGS_SIZE + 1, read) != SettingsRead::Short ||
        read.size() != PIM_SETTINGS_SIZE)
        return std::nullopt;
    std::array<uint8_t, PIM_SETTINGS_SIZE> bytes;
    std::copy(read.begin(), read.end(), bytes.begin());
    return DecodePIMSettings(bytes);
}

bool WritePIMSettings(const std::filesystem::path &file, const PIMSettings &settings)
{
    const std::array<uint8_t, PIM_SETTINGS_SIZE> bytes = EncodePIMSettings(settings);
    return ReplaceSettingsFile(file, bytes.data(), bytes.size());
}
