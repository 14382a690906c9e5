/*
 * Stores a user's last sync time as a small binary value and appends text entries to a log. The
 * time passes through the settings file helpers, while the log is written directly with QFile.
 * Failures come back as return values; no message is shown here.
 */
#include "sync/QuaylinkFiles.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/SettingsFile.h"
#include "platform/byteorder.h"

#include <QFile>
#include <QLocale>

#include <vector>

int32_t ReadLastSyncTime(const std::filesystem::path &userFolder)
{
    std::vector<uint8_t> bytes;
    if (ReadSettingsFile(userFolder / QUAYLINK_INI_NAME, 4, bytes) != SettingsRead::Whole)
        return 0;
    return static_cast<int32_t>(GetLE32(bytes.data()));
}

bool WriteLastSyncTime(const std::filesystem::path &userFolder, int32_t seconds)
{
    uint8_t bytes[4];
    // The cast keeps the bit pattern, so a negative time survives the round trip: -1 is stored as
    // four FF bytes and reads back as -1.
    PutLE32(bytes, static_cast<uint32_t>(seconds));
    return ReplaceSettingsFile(userFolder / QUAYLINK_INI_NAME, bytes, sizeof bytes);
}

QString QuaylinkLogEntry(const QDateTime &when, const QString &tableName, const QString &message)
{
    const QLocale locale = QLocale::system();
    const QString stamp =
        locale.toString(when.date(), QLocale::ShortFormat) + ' ' + locale.toString(when.time(), QLocale::LongFormat);
    return stamp + " : " + tableName + ' ' + message + " \n";
}

bool AppendQuaylinkLog(const std::filesystem::path &logFile, const QString &tableName, const QString &message)
{
    QFile file(QFile::decodeName(QByteArray::fromStdString(logFile.string())));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray entry = QuaylinkLogEntry(QDateTime::currentDateTime(), tableName, message).toUtf8();
    // The count is of UTF-8 bytes, not characters, and a partial write is reported as failure.
    return file.write(entry) == entry.size();
}
