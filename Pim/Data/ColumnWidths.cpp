/*
 * Reads and writes the column widths of a module's list, four little-endian bytes for each width.
 * One table of defaults per module also fixes how many widths there are. Reading starts from those
 * defaults and replaces them with the values in range that the file holds, so a caller gets a full
 * set whatever state the file is in.
 */
#include "Pim/Data/ColumnWidths.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/SettingsFile.h"
#include "platform/byteorder.h"

namespace {

struct ModuleWidths {
    std::vector<int32_t> defaults;
    size_t resetWhenShort;  // trailing values that take their default after a short file
};

// A new module needs both its table and its case here; without the case it counts as unknown and
// has no widths.
const ModuleWidths *WidthsOf(int module)
{
    static const ModuleWidths address{{100, 100, 90, 90, 80, 80, 75}, 0};
    static const ModuleWidths email{{80, 80, 80, 200, 80, 185}, 1};
    static const ModuleWidths money{{90, 70, 80, 80, 80, 75, 50, 185}, 2};
    static const ModuleWidths note{{300, 80, 185}, 1};
    static const ModuleWidths schedule{{100, 80, 80, 200, 60}, 0};
    static const ModuleWidths todo{{70, 80, 200, 80, 80, 185}, 1};
    switch (module) {
    case PIM_ADDRESS: return &address;
    case PIM_EMAIL: return &email;
    case PIM_MONEY: return &money;
    case PIM_NOTE: return &note;
    case PIM_SCHEDULE: return &schedule;
    case PIM_TODO: return &todo;
    default: return nullptr;
    }
}

}  // namespace

size_t ColumnWidthCount(int module)
{
    const ModuleWidths *widths = WidthsOf(module);
    return widths ? widths->defaults.size() : 0;
}

std::vector<int32_t> ReadColumnWidths(const std::filesystem::path &path, int module)
{
    const ModuleWidths *module_widths = WidthsOf(module);
    if (!module_widths)
        return {};
    std::vector<int32_t> widths = module_widths->defaults;
    std::vector<uint8_t> bytes;
    SettingsRead result = ReadSettingsFile(path, widths.size() * 4, bytes);
    if (result != SettingsRead::Whole && result != SettingsRead::Short)
        return widths;
    // A damaged width would hide a column or make it wider than any screen.
    for (size_t i = 0; (i + 1) * 4 <= bytes.size(); ++i)
        if (int32_t width = int32_t(GetLE32(bytes.data() + i * 4)); width >= 0 && width <= MAX_COLUMN_WIDTH)
            widths[i] = width;
    if (result == SettingsRead::Short) {
        size_t n = widths.size();
        // For PIM_MONEY, n is 8 and the last 2 are reset: a file of 28 bytes holds seven widths,
        // but the one read into widths[6] goes back to 50, and widths[7] keeps 185.
        for (size_t i = n - module_widths->resetWhenShort; i < n; ++i)
            widths[i] = module_widths->defaults[i];
    }
    return widths;
}

bool WriteColumnWidths(const std::filesystem::path &path, std::span<const int32_t> widths)
{
    std::vector<uint8_t> bytes(widths.size() * 4);
    for (size_t i = 0; i < widths.size(); ++i)
        PutLE32(bytes.data() + i * 4, uint32_t(widths[i]));
    return ReplaceSettingsFile(path, bytes.data(), bytes.size());
}
