// Size.dat, the column widths of a module's list: signed 32-bit
// little-endian pixel widths in column order, the last one the width of the
// preview panel where the module has one.
#ifndef PIM_DATA_COLUMNWIDTHS_H
#define PIM_DATA_COLUMNWIDTHS_H

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// How many widths the module keeps; 0 for an unknown module.
size_t ColumnWidthCount(int module);

// Widths outside 0 to this are damage and read as the column's default.
inline constexpr int32_t MAX_COLUMN_WIDTH = 8192;

// The module's widths. A missing or unreadable file gives the defaults; a
// short one gives what it holds, with the defaults for what it does not and
// for the values the module always resets after a short file (its preview
// panel; for expenses also the place column). Empty for an unknown module.
std::vector<int32_t> ReadColumnWidths(const std::filesystem::path &path, int module);

bool WriteColumnWidths(const std::filesystem::path &path, std::span<const int32_t> widths);

#endif
