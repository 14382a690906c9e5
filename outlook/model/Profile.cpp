/*
 * Reads and writes the store's small settings file. ReadProfile splits the text into lines,
 * collects the three keys it knows and checks them together at the end, so a caller gets a
 * complete profile or an exception. WriteProfile puts out the same keys, with the counter in the
 * form IsHex16 accepts.
 */
#include "outlook/model/Profile.h"

#include "outlook/model/Error.h"
#include "outlook/model/StoredText.h"
#include "platform/readfile.h"
#include "platform/replacefile.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace Outlook {

namespace {

// Lower-case digits are refused.
bool IsHex16(std::string_view text)
{
    if (text.size() != 16)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

std::string HexDigits16(uint64_t value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(16, '0');
    // Filled from the last digit back, four bits at a time, so leading zeros stay: 255 gives
    // fourteen zeros and FF.
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[size_t(i)] = kDigits[value & 15];
    return text;
}

Profile ReadProfile(const std::filesystem::path &store)
{
    const std::filesystem::path file = store / PROFILE_FILE_NAME;
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(file, bytes) != FileStart::Read)
        throw Error("Cannot read " + file.string() + ": " + std::strerror(errno) + ".");
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    Profile profile;
    std::optional<std::string> storeId, lastEntry;
    bool haveUser = false;
    for (std::string_view line : TextLines(text)) {
        size_t equals = line.find('=');
        // Passes over the [Store] heading and blank lines; unknown keys are ignored further down.
        if (equals == std::string_view::npos)
            continue;
        // Split at the first '=', so a value may hold more of them. If a key appears twice, the
        // later line wins.
        std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "UserName") {
            profile.userName = value;
            haveUser = true;
        } else if (key == "StoreID") {
            storeId = value;
        } else if (key == "LastEntry") {
            lastEntry = value;
        }
    }
    // UserName may be empty but must be present, hence the separate flag.
    if (!haveUser || !storeId || !IsHex16(*storeId) || !lastEntry || !IsHex16(*lastEntry))
        throw Error(file.string() + " is damaged: it needs UserName, StoreID and LastEntry.");
    profile.storeId = *storeId;
    // Sixteen checked hex digits fit 64 bits exactly, so stoull cannot throw here.
    profile.lastEntry = std::stoull(*lastEntry, nullptr, 16);
    return profile;
}

void WriteProfile(const std::filesystem::path &store, const Profile &profile)
{
    const std::string text = "[Store]\nUserName=" + profile.userName + "\nStoreID=" + profile.storeId +
                             "\nLastEntry=" + HexDigits16(profile.lastEntry) + "\n";
    const std::filesystem::path file = store / PROFILE_FILE_NAME;
    if (!ReplaceFileContents(file, text.data(), text.size()))
        throw Error("Cannot write " + file.string() + ": " + std::strerror(errno) + ".");
}

} // namespace Outlook
