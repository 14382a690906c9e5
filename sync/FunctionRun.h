// The run state of the sync data layer, shared by its units: one run at a
// time, on the thread that runs the link, without a lock (sync/Function.h).
// SyncStart sets it, SyncEnd clears it.
#ifndef SYNC_FUNCTIONRUN_H
#define SYNC_FUNCTIONRUN_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The run's user folder exactly as Users.dm stores it (code page 936);
// nothing outside a run. Always a name the platform allows.
extern std::optional<std::string> UserFolder;

// The one heap block the data layer hands out; each operation that builds
// or copies a block replaces it. Empty when there is none.
extern std::vector<uint8_t> BlockBuffer;

// Gives the block's memory back.
void FreeBlockBuffer();

// Forgets what every table's last block carried (the run ends).
void ForgetHandedOut();

// Where the run's user folder lies; nothing outside a run.
std::optional<std::filesystem::path> RunUserFolderPath();

// The folder of a module table in the run's user folder, made (with the
// user folder) when missing. Nothing outside a run, for a table outside 1 to
// 6, or when a folder cannot be made.
std::optional<std::filesystem::path> MakeRunModuleFolder(uint16_t table);

#endif
