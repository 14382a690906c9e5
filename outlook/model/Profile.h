// profile.ini of a store: the user's name, the store id and the last
// EntryID counter issued. A small INI file of our own:
//   [Store]
//   UserName=<UTF-8 text>
//   StoreID=<16 upper-case hex digits>
//   LastEntry=<16 upper-case hex digits>
// Read and written whole; callers keep the counter under the store's lock.
#ifndef OUTLOOK_MODEL_PROFILE_H
#define OUTLOOK_MODEL_PROFILE_H

#include <cstdint>
#include <filesystem>
#include <string>

namespace Outlook {

inline constexpr const char *PROFILE_FILE_NAME = "profile.ini";

struct Profile {
    std::string userName;   // UTF-8, as stored
    std::string storeId;    // 16 upper-case hex digits
    uint64_t lastEntry = 0; // the counter of the last EntryID issued
};

// Throws Outlook::Error when the file is missing, unreadable or damaged.
Profile ReadProfile(const std::filesystem::path &store);

// Replaces the file whole; throws Outlook::Error when it cannot.
void WriteProfile(const std::filesystem::path &store, const Profile &profile);

// 16 upper-case hex digits of a number.
std::string HexDigits16(uint64_t value);

} // namespace Outlook

#endif
