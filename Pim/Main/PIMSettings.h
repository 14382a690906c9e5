// Pim.dat in the data folder: the desktop's last user, window size and
// module, kept between runs. Exactly 54 bytes, numbers little-endian:
//
//   0  20  user name, code page 936, NUL-terminated, NUL-padded
//   20 24  the user's folder as Users.dm stores it, the same way
//   44  4  signed: window height in pixels
//   48  4  signed: window width in pixels
//   52  2  signed: module number (1 to 6, -1 for none)
//
// The file is outside input: a file of any other length counts as missing,
// and the caller checks the name against the user list and takes the folder
// from there, never from this file.
#ifndef PIM_MAIN_PIMSETTINGS_H
#define PIM_MAIN_PIMSETTINGS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

inline constexpr char PIM_DAT_NAME[] = "Pim.dat";
inline constexpr std::size_t PIM_SETTINGS_SIZE = 54;

struct PIMSettings {
    std::string userName;    // stored form; cut to 19 bytes on a character boundary when written
    std::string userFolder;  // stored form; cut to 23 bytes the same way
    int32_t height = 0;
    int32_t width = 0;
    int16_t module = -1;
};

std::array<uint8_t, PIM_SETTINGS_SIZE> EncodePIMSettings(const PIMSettings &settings);
PIMSettings DecodePIMSettings(const std::array<uint8_t, PIM_SETTINGS_SIZE> &bytes);

// The settings in file; nothing when it is missing, unreadable or not
// exactly 54 bytes long.
std::optional<PIMSettings> ReadPIMSettings(const std::filesystem::path &file);

// Replaces file with the settings (a crash leaves the old file or the new
// one). False when nothing could be written.
bool WritePIMSettings(const std::filesystem::path &file, const PIMSettings &settings);

#endif
