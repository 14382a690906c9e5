// Registry values in an INI file through QSettings.
#include "platform/registry.h"

#include "platform/readfile.h"
#include "platform/replacefile.h"
#include "platform/userdirs.h"

#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <system_error>
#include <vector>

namespace {

// QSettings separates groups with '/'; the old key paths use '\' and may start
// with one ("\software\tidewell").
QString GroupOf(const std::string &keyPath)
{
    QStringList parts = QString::fromStdString(keyPath).split(QRegularExpression("[\\\\/]"), Qt::SkipEmptyParts);
    return parts.join('/');
}

std::optional<QString> SettingsKey(const std::string &keyPath, const std::string &valueName)
{
    QString group = GroupOf(keyPath);
    if (group.isEmpty() || valueName.empty() || valueName.find_first_of("\\/") != std::string::npos)
        return std::nullopt;
    return group + '/' + QString::fromStdString(valueName);
}

QString FileName()
{
    return QString::fromStdString(RegistryFilePath().string());
}

// Whether the file reads as INI, judged on a copy of its bytes under a name
// never used before: QSettings keeps what it parsed of a file by name and
// does not read a file again whose size and time are unchanged, so a second
// look at the file itself (or at a copy under a name used before) would not
// see its fault.
QSettings::Status ParseStatus(const std::filesystem::path &file)
{
    std::vector<uint8_t> bytes;
    const FileStart read = ReadWholeFile(file, bytes);
    if (read == FileStart::NotOpened && errno == ENOENT)
        return QSettings::NoError; // a new file
    if (read != FileStart::Read)
        return QSettings::AccessError;
    static std::atomic<unsigned> checks{0};
    std::filesystem::path copy = file;
    copy += "." + std::to_string(getpid()) + "." + std::to_string(checks++) + ".check";
    QSettings::Status status = QSettings::AccessError;
    if (ReplaceFileContents(copy, bytes.data(), bytes.size())) {
        QSettings parsed(QString::fromStdString(copy.string()), QSettings::IniFormat);
        parsed.allKeys();
        status = parsed.status();
    }
    std::error_code error;
    std::filesystem::remove(copy, error);
    return status;
}

// QSettings rewrites a file it cannot parse from what it made of it, and the
// rest is lost: such a file is named on standard error and left as it is.
bool ReadyToWrite()
{
    const QSettings::Status status = ParseStatus(RegistryFilePath());
    if (status == QSettings::NoError)
        return true;
    std::fprintf(stderr, "registry: %s %s; it is left as it is and nothing is written to it\n",
                 RegistryFilePath().c_str(),
                 status == QSettings::FormatError ? "is not a readable INI file" : "cannot be read and checked");
    return false;
}

std::optional<QVariant> Read(const std::string &keyPath, const std::string &valueName)
{
    std::optional<QString> key = SettingsKey(keyPath, valueName);
    if (!key)
        return std::nullopt;
    QSettings settings(FileName(), QSettings::IniFormat);
    QVariant value = settings.value(*key);
    if (!value.isValid())
        return std::nullopt;
    return value;
}

bool Write(const std::string &keyPath, const std::string &valueName, const QVariant &value)
{
    std::optional<QString> key = SettingsKey(keyPath, valueName);
    if (!key)
        return false;
    std::error_code error;
    std::filesystem::create_directories(RegistryFilePath().parent_path(), error);
    if (error)
        return false;
    if (!ReadyToWrite())
        return false;
    QSettings settings(FileName(), QSettings::IniFormat);
    settings.setValue(*key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

std::filesystem::path RegistryFilePath()
{
    return ConfigHome() / "zelkor" / "registry.ini";
}

bool RegistryKeyExists(const std::string &keyPath)
{
    QString group = GroupOf(keyPath);
    if (group.isEmpty())
        return false;
    QSettings settings(FileName(), QSettings::IniFormat);
    settings.beginGroup(group);
    return !settings.childKeys().isEmpty() || !settings.childGroups().isEmpty();
}

std::optional<int> RegistryReadInt(const std::string &keyPath, const std::string &valueName)
{
    std::optional<QVariant> value = Read(keyPath, valueName);
    if (!value)
        return std::nullopt;
    bool ok = false;
    int number = value->toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<std::string> RegistryReadString(const std::string &keyPath, const std::string &valueName)
{
    std::optional<QVariant> value = Read(keyPath, valueName);
    if (!value)
        return std::nullopt;
    return value->toString().toStdString();
}

bool RegistryWriteInt(const std::string &keyPath, const std::string &valueName, int value)
{
    return Write(keyPath, valueName, value);
}

bool RegistryWriteString(const std::string &keyPath, const std::string &valueName, const std::string &value)
{
    return Write(keyPath, valueName, QString::fromStdString(value));
}

namespace {

// The children of a key that QSettings lists: its values or its sub-keys.
std::vector<std::string> ChildNames(const std::string &keyPath, QStringList (QSettings::*children)() const)
{
    std::vector<std::string> names;
    QString group = GroupOf(keyPath);
    if (group.isEmpty())
        return names;
    QSettings settings(FileName(), QSettings::IniFormat);
    settings.beginGroup(group);
    for (const QString &name : (settings.*children)())
        names.push_back(name.toStdString());
    return names;
}

} // namespace

std::vector<std::string> RegistryValueNames(const std::string &keyPath)
{
    return ChildNames(keyPath, &QSettings::childKeys);
}

std::vector<std::string> RegistrySubKeys(const std::string &keyPath)
{
    return ChildNames(keyPath, &QSettings::childGroups);
}

bool RegistryRemoveKey(const std::string &keyPath)
{
    QString group = GroupOf(keyPath);
    if (group.isEmpty())
        return false;
    if (!std::filesystem::exists(RegistryFilePath()))
        return true;
    if (!ReadyToWrite())
        return false;
    QSettings settings(FileName(), QSettings::IniFormat);
    settings.remove(group);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
