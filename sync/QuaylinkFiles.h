// The sync program's two files of its own.
//
// Quaylink.ini, in a user's data folder: exactly 4 bytes, the time of the
// last completed sync as a signed 32-bit little-endian count of seconds
// since 1970-01-01 00:00 UTC. A missing, unreadable or short file reads as 0
// (never synced); writing replaces the whole file, never leaving half of one.
//
// Quaylink.log, in the data folder: a text file that each entry is appended
// to as "<date> <time> : <TABLE> <message> \n", the date in the user's short
// format and the time in the long one.
#ifndef SYNC_QUAYLINKFILES_H
#define SYNC_QUAYLINKFILES_H

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>

inline constexpr char QUAYLINK_LOG_NAME[] = "Quaylink.log";

int32_t ReadLastSyncTime(const std::filesystem::path &userFolder);
bool WriteLastSyncTime(const std::filesystem::path &userFolder, int32_t seconds);

// One log entry's text, with the date and time of when as the system's
// locale writes them.
QString QuaylinkLogEntry(const QDateTime &when, const QString &tableName, const QString &message);

// Appends the entry for now to the log file; false when it cannot be written.
bool AppendQuaylinkLog(const std::filesystem::path &logFile, const QString &tableName, const QString &message);

#endif
